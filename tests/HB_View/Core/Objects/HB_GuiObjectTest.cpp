/*
 * Tests the base object of the view tree: its naming and numbering, its parent, child and sibling
 * links, and the properties that are read from and written to script text. PropertyObject offers
 * one table of descriptors pointing at its own fields. Property_string looks up an entry by name
 * and stores parsed text in the field, and outputProperties goes through the same table and writes
 * the values that differ from their defaults. Range, default and text size in the table therefore
 * steer both directions.
 */
#include "Core/Objects/HB_GuiObject.h"

#include "ViewMan/Core/HB_ViewMan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{

// The position of a name is its value, so Star is 2. The range of the Shape property reaches 5,
// and values from 3 up have no name and appear as numbers.
const HB_Name32 kGuiShapeNames[] = {"Square", "Round", "Star", ""};

// An object with one property of each kind.
class PropertyObject : public HB_GuiObject
{
  public:
    PropertyObject() : HB_GuiObject(nullptr) { setName("Knob"); }

    // Each entry carries kind, name, choice names, address of the field, minimum, maximum,
    // default, step and, for text, the size of the buffer. The addresses point into this object,
    // so it must outlive any use of the table. The return value has to match the number of entries
    // filled, and their order is the order of the written lines.
    int getProperties(HB_View_Property::Descriptor* d) override
    {
        using namespace HB_View_Property;
        d[0] = {kFloat, "Gain", nullptr, &gain, 0.f, 10.f, 1.f, 0.001f, 0};
        d[1] = {kFloat, "Pan", nullptr, &pan, -1.f, 1.f, 0.f, 0.01f, 0};
        d[2] = {kInteger, "Shape", kGuiShapeNames, &shape, 0.f, 5.f, 1.f, 1.f, 0};
        d[3] = {kInteger, "Steps", nullptr, &steps, 0.f, 100.f, 4.f, 1.f, 0};
        d[4] = {kText, "Label", nullptr, label, 0.f, 0.f, 0.f, 0.f, sizeof label};
        d[5] = {kBoolean, "Inverted", nullptr, &inverted, 0.f, 1.f, 0.f, 1.f, 0};
        return 6;
    }

    float gain = 1.f, pan = 0.f;
    int32_t shape = 1, steps = 4;
    char label[8] = "hi";
    bool inverted = false;
};

// Writes to a temporary file because the output function needs a FILE. The rewind is required
// between writing and reading on one stream, and c is an int so that EOF differs from every
// character.
std::string writtenGuiProperties(PropertyObject& object)
{
    FILE* file = std::tmpfile();
    HB_View_Property::outputProperties(file, &object, "PROPERTY", "control", object.getName(), 3);
    std::rewind(file);
    std::string text;
    for (int c; (c = std::fgetc(file)) != EOF;)
        text += static_cast<char>(c);
    std::fclose(file);
    return text;
}

} // namespace

TEST(HB_GuiObject, NamesAreNumberedAndCut)
{
    HB_ViewMan viewMan;
    // Brings the counter to a known value, so that the number in the name can be predicted.
    while (viewMan.getObjectCounter() < 17)
        viewMan.nextObjectNumber();
    HB_GuiObject control(&viewMan);
    control.setNumberedName("Control");
    EXPECT_STREQ(control.getName(), "Control 17");
    // Object and name together used up a single number, 17.
    EXPECT_EQ(viewMan.getObjectCounter(), 18u);
    control.setName("0123456789012345678901234567890123456789");
    // 40 characters are cut to 31, which leaves one byte of a 32 byte name for the terminator.
    EXPECT_EQ(std::strlen(control.getName()), 31u);
    // Without a view manager there is no counter to draw from, and the number stays 0.
    HB_GuiObject loose(nullptr);
    EXPECT_EQ(loose.getObjectNumber(), 0);
    EXPECT_EQ(loose.getFlags(), 0x100400u);
}

TEST(HB_GuiObject, SelectionFlagsReachTheSubtreeNotTheSiblings)
{
    auto* parent = new HB_GuiObject(nullptr);
    auto* child = new HB_GuiObject(nullptr);
    auto* grandChild = new HB_GuiObject(nullptr);
    auto* sibling = new HB_GuiObject(nullptr);
    parent->add(child);
    child->add(grandChild);
    // The sibling hangs on the parent's own level, so a walk over the subtree must not follow that
    // link from the starting object, only from its descendants.
    parent->addSibling(sibling);
    parent->setSelectionFlags(false, true, false);
    for (HB_GuiObject* o : {parent, child, grandChild})
    {
        EXPECT_FALSE(o->getSelectionFlag());
        EXPECT_FALSE(o->isOutputEnabled());
    }
    EXPECT_TRUE(sibling->getSelectionFlag());
    EXPECT_TRUE(sibling->isOutputEnabled());
    grandChild->setName("Deep");
    EXPECT_EQ(HB_GuiObject::findByName(parent, "Deep"), grandChild);
    EXPECT_EQ(HB_GuiObject::findByName(parent, "Nowhere"), nullptr);
    delete parent; // takes its subtree and its sibling
}

TEST(HB_GuiObject, PropertiesAreReadFromScriptText)
{
    const struct
    {
        const char* name;
        const char* text;
        const char* expectShape;
        bool expectInverted;
    } cases[] = {
        {"Inverted", "YES", nullptr, true}, {"Inverted", "yes", nullptr, false},
        {"Shape", "Star", "2", false},      {"Shape", "3", "3", false},
        {"Shape", "3x", "1", false},        {"Shape", "9", "1", false}, // above max: the default
        {"Unknown", "7", "1", false},
    };
    // The word for true is matched with its case, so "yes" leaves false. A choice accepts a name
    // or a plain number; "3x" is neither and ends at 1. Shape starts at 1, which is also its
    // default.
    for (const auto& c : cases)
    {
        PropertyObject o;
        HB_View_Property::Property_string(&o, c.name, c.text);
        if (c.expectShape)
        {
            EXPECT_EQ(std::to_string(o.shape), c.expectShape) << c.name << "=" << c.text;
        }
        EXPECT_EQ(o.inverted, c.expectInverted) << c.name << "=" << c.text;
    }
    PropertyObject o;
    HB_View_Property::Property_string(&o, "Gain", "2.5");
    HB_View_Property::Property_string(&o, "Steps", "12");
    EXPECT_FLOAT_EQ(o.gain, 2.5f);
    EXPECT_EQ(o.steps, 12);
    // a text longer than its field is cut, never written past it
    HB_View_Property::Property_string(&o, "Label", "a label far too long");
    // The field has 8 bytes: seven characters and the terminator.
    EXPECT_STREQ(o.label, "a label");
    EXPECT_EQ(findNameIndex(kGuiShapeNames, ""), 0);
    EXPECT_EQ(findNameIndex(kGuiShapeNames, "Round"), 1);
}

TEST(HB_GuiObject, PropertiesDifferingFromTheirDefaultsAreWritten)
{
    PropertyObject o;
    // In a fresh object each number and the flag equal their defaults, so only the text is
    // written.
    EXPECT_EQ(writtenGuiProperties(o), "\nPROPERTY control='Knob' name='Label' id='3' value='hi'");
    o.gain = 2.f;
    o.pan = 0.25f;
    o.shape = 2;
    o.steps = 7;
    o.inverted = true;
    // The number of decimals varies by property: Gain has five, Pan two. Shape is written by its
    // choice name, not as 2.
    EXPECT_EQ(writtenGuiProperties(o), "\nPROPERTY control='Knob' name='Gain' id='3' value='2.00000'"
                                    "\nPROPERTY control='Knob' name='Pan' id='3' value='0.25'"
                                    "\nPROPERTY control='Knob' name='Shape' id='3' value='Star'"
                                    "\nPROPERTY control='Knob' name='Steps' id='3' value='7'"
                                    "\nPROPERTY control='Knob' name='Label' id='3' value='hi'"
                                    "\nPROPERTY control='Knob' name='Inverted' id='3' value='YES'");
    o.shape = 4; // past the choice list: the number
    o.gain = 1.f;
    o.pan = 0.f;
    o.steps = 4;
    o.inverted = false;
    EXPECT_EQ(writtenGuiProperties(o), "\nPROPERTY control='Knob' name='Shape' id='3' value='4'"
                                    "\nPROPERTY control='Knob' name='Label' id='3' value='hi'");
}
