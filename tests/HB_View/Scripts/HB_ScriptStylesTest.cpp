/*
 * Checks that controls which differ from their property defaults in the same way share one style,
 * and how styles and their uses are written as script lines. A test builds a small tree of
 * StyledControl objects, changes their fields directly and then lets styleLines walk the tree. The
 * text comes back as a string, while the style table stays with the caller, so both can be
 * checked.
 */
#include "Scripts/HB_ScriptStyles.h"

#include "Support/ViewCoreTestRig.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// A control with one property of each kind.
class StyledControl : public viewcoretest::TestControl
{
  public:
    StyledControl(HB_ViewMan* viewMan, const char* name) : viewcoretest::TestControl(viewMan) { setName(name); }
    // The descriptors hold pointers to the fields below, so a test can assign a field and the next
    // walk sees the new value. The result is the number of descriptors filled in.
    int getProperties(HB_View_Property::Descriptor* d) override
    {
        namespace P = HB_View_Property;
        d[0] = describe(P::kFloat, "size", &size, 9.f);
        d[0].precision = 0.001f;
        d[1] = describe(P::kText, "text", text, 0.f);
        d[1].textCapacity = sizeof text;
        // Defaults are floats whatever the kind, so 1 stands for true here and 0 for the first
        // choice of align.
        d[2] = describe(P::kBoolean, "frame", &frame, 1.f);
        d[3] = describe(P::kInteger, "align", &align, 0.f);
        d[3].choices = kAlignNames;
        return 4;
    }

    // The fields start out equal to the defaults declared above, so an untouched control has
    // nothing to write.
    float size = 9.f;
    char text[64] = {};
    bool frame = true;
    int32_t align = 0;

  private:
    // The descriptor takes this array without a length, so the empty last name marks its end. A
    // value is an index into it: 2 is written as "right".
    static constexpr HB_Name32 kAlignNames[] = {"left", "center", "right", ""};
    static HB_View_Property::Descriptor describe(int32_t type, const char* name, void* value, float byDefault)
    {
        HB_View_Property::Descriptor d;
        d.type = type;
        std::strcpy(d.name, name);
        d.value = value;
        d.defaultValue = byDefault;
        return d;
    }
};

std::string styleLines(std::vector<HB_ScriptStyles::Style>& table, HB_ViewControl* first)
{
    char buffer[4096] = {};
    // The stream is given one byte less than the zeroed buffer holds, so the text stays terminated
    // even if it fills up.
    FILE* file = fmemopen(buffer, sizeof buffer - 1, "w");
    HB_ScriptStyles::writeStylesOfTree(table, first, file);
    // Closing flushes the stream into the buffer, so it has to come before the buffer is read.
    std::fclose(file);
    return buffer;
}

} // namespace

TEST(HB_ScriptStyles, SharedChangesBecomeOneStyle)
{
    HB_ViewMan viewMan;
    auto* a = new StyledControl(&viewMan, "A");
    viewMan.addTopControl(a, false);
    auto* b = new StyledControl(&viewMan, "B");
    auto* c = new StyledControl(&viewMan, "C");
    auto* d = new StyledControl(&viewMan, "D");
    auto* plain = new StyledControl(&viewMan, "Plain");
    // The walk goes down before it goes sideways: C, a child of B, is written before D, which is
    // the next child of A.
    a->addChildControl(b);
    a->addChildControl(plain);
    b->addChildControl(c);
    a->addChildControl(d);
    for (StyledControl* control : {a, b, c, d})
    {
        control->size = 12.5f;
        control->align = 2;
    }
    // D now has the two shared changes and one more. Styles are shared only for the same set of
    // changes, so D gets a full style of its own and does not build on A's.
    d->frame = false;

    std::vector<HB_ScriptStyles::Style> table;
    // A style takes the name of the first control that needs it, and the id in a STYLE line is its
    // place in the table: 0 for A's, 1 for D's. Properties still at their default are left out,
    // and so is Plain as a whole.
    EXPECT_EQ(styleLines(table, a), "\nADD_STYLE of='A'"
                                    "\nS_PROPERTY style='A' name='size' id='0' value='12.50000'"
                                    "\nS_PROPERTY style='A' name='align' id='0' value='right'"
                                    "\nSTYLE control='A' style='A' id='0'"
                                    "\nSTYLE control='B' style='A' id='0'"
                                    "\nSTYLE control='C' style='A' id='0'"
                                    "\nADD_STYLE of='D'"
                                    "\nS_PROPERTY style='D' name='size' id='0' value='12.50000'"
                                    "\nS_PROPERTY style='D' name='frame' id='0' value='NO'"
                                    "\nS_PROPERTY style='D' name='align' id='0' value='right'"
                                    "\nSTYLE control='D' style='D' id='1'");
    ASSERT_EQ(table.size(), 2u);
    // A, B and C use the first style; D is counted in the second.
    EXPECT_EQ(table[0].useCount, 3);
}

TEST(HB_ScriptStyles, TextsCompareWholeAndUnsavedControlsWriteNothing)
{
    HB_ViewMan viewMan;
    auto* a = new StyledControl(&viewMan, "A");
    viewMan.addTopControl(a, false);
    auto* b = new StyledControl(&viewMan, "B");
    auto* shown = new StyledControl(&viewMan, "Shown");
    auto* playing = new StyledControl(&viewMan, "Playing");
    a->addSibling(b);
    a->addSibling(shown);
    a->addSibling(playing);
    // The two texts agree in their first 35 characters and differ only after that, so a comparison
    // that stopped earlier would merge them into one style. With the ending they are 39 characters
    // long and fit the 64 byte field.
    const std::string common(35, 'x');
    std::strcpy(a->text, (common + "-one").c_str());
    std::strcpy(b->text, (common + "-two").c_str());
    std::strcpy(shown->text, "t");
    // With these flags a control is left out of the output even though its text differs from the
    // default; clearing the edit flags below has the same effect.
    shown->setSelectionFlags(false, true, false);
    std::strcpy(playing->text, "t");
    playing->setEditFlags(0);

    std::vector<HB_ScriptStyles::Style> table;
    const std::string lines = styleLines(table, a);
    // The two entries are those of A and B, so a control that is skipped leaves nothing in the
    // table either.
    EXPECT_EQ(table.size(), 2u);
    EXPECT_NE(lines.find("value='" + common + "-two'"), std::string::npos);
    EXPECT_EQ(lines.find("Shown"), std::string::npos);
    EXPECT_EQ(lines.find("Playing"), std::string::npos);
}
