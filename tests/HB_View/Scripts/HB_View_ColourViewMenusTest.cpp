/*
 * Exercises the colour view's commands: hex texts and whole gradients through the clipboard,
 * adding, sorting and deleting gradient elements, renaming and deleting colours, and the undo
 * records they leave. Each case uses its own ColourViewRig, which bundles view manager, clipboard
 * and view. A gradient is a colour with further elements, and the colour itself is element 0. Some
 * commands take the colour as an argument while others act on the selected one, which has to be
 * chosen first. Pastes and deletions stay pending until they are committed, so the tests commit
 * before they undo.
 */
#include "Scripts/HB_View_ColourView.h"

#include "Core/Objects/HB_UndoObject.h"
#include "Scripts/HB_ColourTexts.h"
#include "Support/ColourViewTestRig.h"
#include "ViewMan/Undo/HB_UndoHistory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

using colourviewtest::ColourViewRig;

namespace
{

std::array<int, 4> menuTestBytes(const HB_Colour& c)
{
    // Adding a half rounds to the nearest byte, so a channel stored a hair below 127 / 255 still
    // reads as 127.
    const auto b = [](float v) { return static_cast<int>(v * 255.f + 0.5f); };
    return {b(c.getRed()), b(c.getGreen()), b(c.getBlue()), b(c.getAlpha())};
}

bool colourMenuHasTitle(const std::vector<std::string>& titles, const std::string& title)
{
    return std::find(titles.begin(), titles.end(), title) != titles.end();
}

// Counts the records of the last step in the history, or gives 0 when there is none. The step is
// itself the first record and the others are its children, so a change to three elements counts as
// 1 + 2.
int undoStepRecords(HB_ViewMan& viewMan)
{
    HB_UndoObject* step = viewMan.getUndo().getHistory();
    while (step && step->next())
        step = step->next();
    int n = step ? 1 : 0;
    for (HB_UndoObject* child = step ? step->firstChild() : nullptr; child; child = child->next())
        ++n;
    return n;
}

} // namespace

TEST(HB_View_ColourViewMenus, HexTextsCopyPremultipliedAndPasteStraight)
{
    // Copying multiplies the channels by the alpha: white with alpha 7F gives 255 * 127 / 255 =
    // 127, so 7F in every place.
    const std::tuple<uint32_t, const char*> copies[] = {{0xFF0000FFu, "FF0000FF"}, {0xFFFFFF7Fu, "7F7F7F7F"}};
    for (const auto& [rgba, text] : copies)
    {
        ColourViewRig rig;
        rig.view->copyHexColour(rig.colour("c", rgba));
        EXPECT_EQ(rig.clipboardText(), text);
    }
    // Pasting takes the channels as written and does not divide them by the alpha, so 7F7F7F7F
    // stays 127 throughout.
    const std::tuple<const char*, std::array<int, 4>> pastes[] = {
        {"7F7F7F7F", {127, 127, 127, 127}},
        {"F00", {255, 15, 15, 255}},
        {"not hex", {1, 2, 3, 255}}, // unchanged, but recorded
    };
    for (const auto& [text, bytes] : pastes)
    {
        ColourViewRig rig;
        HB_Colour* c = rig.colour("c", 0x010203FFu);
        rig.putText(text);
        rig.view->pasteHexColour(c);
        EXPECT_EQ(menuTestBytes(*c), bytes) << text;
        // The paste leaves its record pending and does not commit it, so it is looked for there
        // and not in the history.
        ASSERT_NE(rig.viewMan.getUndo().getPending(), nullptr);
        EXPECT_STREQ(rig.viewMan.getUndo().getPending()->getName(), "Paste Hex Colour");
    }
}

TEST(HB_View_ColourViewMenus, TheMenuOffersPasteOnlyForMatchingTexts)
{
    struct Case
    {
        const char* clipboard;
        bool hex, gradient;
    };
    // Hex digits may be followed by other text after a blank, but five digits are no colour. A
    // gradient needs at least two stops: a single "FF0000FF@0" counts neither as a gradient nor as
    // a plain hex colour.
    const Case cases[] = {
        {"FF00FF and more", true, false},
        {"FF00F", false, false},
        {"FF0000FF@0", false, false},
        {"FF0000FF@0\n000000FF@1", false, true},
    };
    for (const Case& c : cases)
    {
        ColourViewRig rig;
        rig.view->selectColour(rig.colour("single"));
        rig.putText(c.clipboard);
        // The entries depend on the clipboard at the moment the menu is built, so the text has to
        // be put there first.
        rig.view->performContextMenu({0.f, 0.f}, 2);
        EXPECT_EQ(colourMenuHasTitle(rig.viewMan.titles, "Paste Hex"), c.hex) << c.clipboard;
        EXPECT_EQ(colourMenuHasTitle(rig.viewMan.titles, "Paste Full Gradient"), c.gradient) << c.clipboard;
    }
}

TEST(HB_View_ColourViewMenus, ANewGradientCopiesWhiteToBlack)
{
    ColourViewRig rig;
    rig.view->newGradient();
    HB_Colour* g = rig.view->getCurrentColour();
    ASSERT_NE(g, nullptr);
    // rfind with position 0 can only match at the start, which makes this a test for the prefix;
    // what follows the prefix is left open.
    EXPECT_EQ(std::string(g->getName()).rfind("Gradient ", 0), 0u);
    EXPECT_EQ(std::string(g->getElement(1)->getName()).rfind("Colour ", 0), 0u);
    rig.view->copyFullGradient();
    // Each stop is written as eight hex digits, an at sign and its location, with a line break
    // between stops and none after the last.
    EXPECT_EQ(rig.clipboardText(), "FFFFFFFF@0\n000000FF@1");
}

TEST(HB_View_ColourViewMenus, ColoursGroupByTheirNamePrefix)
{
    ColourViewRig rig;
    for (const char* name : {"Lead", "bass-2", "Bass-1", "defaultBackground", "DefaultBackground"})
        rig.colour(name);
    // These flags mark the colour as one that is not saved, and the menu leaves it out.
    rig.colour("Unsaved")->setSelectionFlags(true, true, false);
    rig.view->performContextMenu({0.f, 0.f}, 2);
    const std::vector<std::string>& t = rig.viewMan.titles;
    // The menu begins with its command entries, so the comparison starts at the first colour
    // group.
    const auto tail = std::find(t.begin(), t.end(), "Default");
    ASSERT_NE(tail, t.end());
    // Sorting ignores case: the defaultBackground group comes before Lead, although a capital L
    // precedes a small d in byte order. A group is spelled like its first member, here Bass after
    // Bass-1.
    EXPECT_EQ(std::vector<std::string>(tail, t.end()),
              (std::vector<std::string>{"Default", "Default/defaultBackground", "Bass", "Bass/Bass-1", "Bass/bass-2",
                                        "defaultBackground", "defaultBackground/DefaultBackground", "Lead"}));
    // only names beginning with "default" as written go to "Default"; the shared prefix makes a group
    rig.viewMan.choose("Lead");
    EXPECT_STREQ(rig.view->getCurrentColour()->getName(), "Lead");
}

TEST(HB_View_ColourViewMenus, DeletingElementsKeepsTheGradientAndItsLastTwo)
{
    ColourViewRig rig;
    HB_Colour* g = rig.gradient("Sky", 3);
    rig.view->selectColour(g);
    // Noted before the deletion, since these values are about to move.
    const float r1 = g->getElement(1)->getRed(), l1 = g->getElement(1)->getLocation();
    // Element 0 is the gradient object itself and cannot be taken out. The values of element 1
    // move into it, so the object, its name and pointers to it stay valid.
    rig.view->deleteGradientElement(0);
    EXPECT_EQ(rig.viewMan.getColour("Sky"), g);
    EXPECT_EQ(g->getNumElements(), 2);
    EXPECT_EQ(g->getRed(), r1);
    EXPECT_EQ(g->getLocation(), l1);
    // With two elements left, a deletion does nothing, whether the index is in range or not.
    for (int index : {0, 1, 5, -1})
        rig.view->deleteGradientElement(index);
    EXPECT_EQ(g->getNumElements(), 2);
}

TEST(HB_View_ColourViewMenus, GradientElementsAreAddedSortedAndPasted)
{
    ColourViewRig rig;
    rig.view->selectColour(rig.colour("Plain", 0xFF0000FFu));
    rig.view->addGradientElement(false, 0.5f); // turn into gradient: the colour stays element 0
    HB_Colour* g = rig.view->getCurrentColour();
    ASSERT_EQ(g->getNumElements(), 2);
    EXPECT_EQ(g->getElement(1)->getLocation(), 0.5f);
    // The added element starts as a copy of the colour, so turning a colour into a gradient does
    // not change how it looks.
    EXPECT_EQ(menuTestBytes(*g->getElement(1)), menuTestBytes(*g));

    // The stops are out of order on purpose, and the last two lines are malformed; they are
    // skipped, so three elements remain.
    rig.putText("00FF00FF@1\n0000FFFF@0\nFF0000FF@0.5\n@\nx@y");
    rig.view->pasteFullGradient();
    ASSERT_EQ(g->getNumElements(), 3);
    EXPECT_EQ(g->getLocation(), 1.f); // the text's order stays
    rig.view->sortGradientElements();
    // Sorting moves values between elements, so the gradient object now carries the blue stop from
    // location 0 and the green one from location 1 comes last.
    EXPECT_EQ(menuTestBytes(*g), (std::array<int, 4>{0, 0, 255, 255}));
    EXPECT_EQ(g->getElement(2)->getLocation(), 1.f);

    std::string many;
    // Dividing by 19 spreads the twenty stops from 0 to 1 with both ends included.
    for (int i = 0; i < 20; ++i)
        many += "FFFFFFFF@" + std::to_string(i / 19.0) + "\n";
    rig.putText(many);
    rig.view->setMainEditor(true);
    rig.view->pasteFullGradient(); // more elements than the sixteen slider rows
    EXPECT_EQ(g->getNumElements(), 20);
    EXPECT_EQ(rig.view->getBounds().h, 2000.f);
}

TEST(HB_View_ColourViewMenus, DeletingAGradientRecordsEveryElementInOneStep)
{
    ColourViewRig rig;
    HB_Colour* g = rig.gradient("Sky", 3);
    const float grey = g->getElement(2)->getRed();
    rig.view->deleteColour(g);
    rig.viewMan.commitPendingUndo();
    // One record for each of the three elements, all in one step, so a single undo brings the
    // whole gradient back.
    EXPECT_EQ(undoStepRecords(rig.viewMan), 3);
    // The colour object is not destroyed. It is renamed, switched off for output and made fully
    // transparent, which is why the pointer can still be used here and undo can put the values
    // back.
    EXPECT_STREQ(g->getName(), "- deleted -");
    EXPECT_FALSE(g->getElement(2)->isOutputEnabled());
    EXPECT_EQ(g->getElement(2)->getAlpha(), 0.f);
    rig.viewMan.undo();
    EXPECT_STREQ(g->getName(), "Sky");
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(g->getElement(i)->isOutputEnabled()) << i;
        EXPECT_TRUE(g->getElement(i)->getSelectionFlag()) << i;
        EXPECT_EQ(g->getElement(i)->getAlpha(), 1.f) << i;
    }
    EXPECT_EQ(g->getElement(2)->getRed(), grey);

    // an unsaved colour is not deleted
    HB_Colour* loose = rig.colour("loose");
    loose->setSelectionFlags(true, true, false);
    rig.view->deleteColour(loose);
    EXPECT_STREQ(loose->getName(), "loose");
    // The refused deletion leaves no record behind either.
    EXPECT_EQ(rig.viewMan.getUndo().getPending(), nullptr);
}

TEST(HB_View_ColourViewMenus, UndoingAFullPasteRestoresOnlyTheGradientsOwnValues)
{
    ColourViewRig rig;
    HB_Colour* g = rig.gradient("Sky", 3);
    // A red of its own, unlike either pasted stop, shows that undo restores the old value.
    g->setRGBA(1.f, 0.f, 0.f, 1.f);
    rig.view->selectColour(g);
    rig.putText("00FF00FF@0.25\n0000FFFF@1");
    rig.view->pasteFullGradient();
    rig.viewMan.commitPendingUndo();
    ASSERT_STREQ(rig.viewMan.getUndo().getHistory()->getName(), "Paste Full Gradient");
    rig.viewMan.undo();
    EXPECT_EQ(menuTestBytes(*g), (std::array<int, 4>{255, 0, 0, 255}));
    // The paste had moved the first stop to 0.25, so the location has to be restored along with
    // the colour.
    EXPECT_EQ(g->getLocation(), 0.f);
    EXPECT_EQ(g->getNumElements(), 2); // the removed elements stay removed
}

// Undo and redo after elements that earlier records named were destroyed: run under the address
// sanitizer, a write into a freed element fails these.
TEST(HB_View_ColourViewMenus, RecordsOfDestroyedElementsAreSkipped)
{
    // Three ways to lose an element for which a record exists: deleting the last one, pasting two
    // stops over three, and deleting element 0, where values move up first.
    const std::function<void(ColourViewRig&, HB_Colour*)> removals[] = {
        [](ColourViewRig& rig, HB_Colour*) { rig.view->deleteGradientElement(2); },
        [](ColourViewRig& rig, HB_Colour*) {
            rig.putText("00FF00FF@0\n0000FFFF@1");
            rig.view->pasteFullGradient();
        },
        [](ColourViewRig& rig, HB_Colour*) { rig.view->deleteGradientElement(0); },
    };
    for (const auto& remove : removals)
    {
        ColourViewRig rig;
        rig.view->setMainEditor(true);
        HB_Colour* g = rig.gradient("Sky", 3);
        rig.view->selectColour(g);
        rig.putText("123456FF");
        // These pastes leave records that name elements 1 and 2, the ones the removals below
        // affect.
        rig.view->pasteHexColour(g->getElement(1));
        rig.view->pasteHexColour(g->getElement(2));
        rig.viewMan.commitPendingUndo();
        remove(rig, g);
        rig.viewMan.commitPendingUndo();
        // The first undo takes back the removal and the second reaches the paste records, whose
        // elements may be gone by now. Redo then passes over the same records in the other
        // direction.
        rig.viewMan.undo();
        rig.viewMan.undo();
        rig.viewMan.redo();
        rig.viewMan.redo();
        rig.viewMan.undo();
        EXPECT_EQ(rig.viewMan.getColour("Sky"), g);
    }
}

TEST(HB_View_ColourViewMenus, RenamingKeepsThirtyOneCharactersAndSameNamesRecordNothing)
{
    // The last field tells whether an undo step is expected. A name of 32 characters loses its
    // last one, since 31 are kept.
    const std::tuple<std::string, std::string, bool> cases[] = {
        {"Knob Red", "Knob Red", false},
        {"Knob Blue", "Knob Blue", true},
        {std::string(32, 'x'), std::string(31, 'x'), true},
    };
    for (const auto& [typed, kept, recorded] : cases)
    {
        ColourViewRig rig;
        HB_Colour* c = rig.colour("Knob Red");
        rig.view->selectColour(c);
        rig.view->performContextMenu({0.f, 0.f}, 2);
        EXPECT_TRUE(colourMenuHasTitle(rig.viewMan.titles, "Rename Knob Red"));
        rig.view->renameColourTo(c, typed.c_str());
        EXPECT_EQ(std::string(c->getName()), kept);
        // No commit is made in between, so a rename has to reach the history by itself.
        EXPECT_EQ(rig.viewMan.getUndo().getHistory() != nullptr, recorded) << typed;
        if (recorded) { EXPECT_STREQ(rig.viewMan.getUndo().getHistory()->getName(), "Rename Colour"); }
    }
}

TEST(HB_View_ColourViewMenus, SkinNamesThatAreLongOrRepeatedStayUsable)
{
    ColourViewRig rig;
    const std::string longName(40, 'L');
    HB_Colour* longColour = rig.colour(longName.c_str());
    HB_Colour* first = rig.colour("Pad-1");
    HB_Colour* twin = rig.colour("Pad-1");
    rig.view->performContextMenu({0.f, 0.f}, 2);
    const std::vector<std::string>& t = rig.viewMan.titles;
    EXPECT_EQ(std::count(t.begin(), t.end(), "Pad"), 1);
    // Two colours with the same name are both listed in a single group, so neither hides the
    // other.
    EXPECT_EQ(std::count(t.begin(), t.end(), "Pad/Pad-1"), 2);
    EXPECT_TRUE(colourMenuHasTitle(t, std::string(31, 'L')));
    // The menu shows the long name cut to 31 characters, and choosing that shortened entry still
    // finds the right colour.
    rig.viewMan.choose(std::string(31, 'L'));
    EXPECT_EQ(rig.view->getCurrentColour(), longColour);

    colourviewtest::FixturePalette palette;
    rig.view->attachPalette(&palette);
    std::vector<HB_GuiObject*> cells;
    // Items below the first cell id are not colour cells, and cells without an object are empty;
    // both are left out of the count.
    for (const PaletteItem& item : rig.view->getPaletteItems())
        if (item.id >= HB_View_ColourView::kFirstCell && item.object) cells.push_back(item.object);
    EXPECT_EQ(cells.size(), 3u);
    // The cells are compared by object, as the names of these two cannot tell them apart.
    EXPECT_NE(std::find(cells.begin(), cells.end(), first), cells.end());
    EXPECT_NE(std::find(cells.begin(), cells.end(), twin), cells.end());
    // The palette is a local that is destroyed before the rig, so the view has to let go of it
    // first.
    rig.view->detachPalette();
}
