// The voice grid over the real engine, on screen: a test skin of the grid, its module selector in a
// scroll view and two racks; a drag with the real pointer (XTest) from a free module's button in the
// selector onto an empty cell installs that module there, in the engine's "Grid" block as on screen.
#include "ClapScreenRig.h"
#include "Controls/Basic/HB_StateButton.h"
#include "Controls/Grid/HB_View_Grid.h"
#include "Controls/Grid/HB_View_ModuleSelector.h"
#include "Drawing/HB_X11_Context.h"
#include "Exchange/HB_Dialog.h"
#include "HB_CLAP_Entry.h"
#include "HB_CLAP_Plugin.h"
#include "HB_CLAP_View_Interface.h"
#include "Support/ReferenceImage.h"
#include "TestSupport.h"
#include "X11SkinEditor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Builds a small editor from a skin written as text, runs it over a real plug-in instance and
// checks one drag from end to end. The skin binds the grid and the selector to the same engine
// parameter, so one install has to show in the engine's block, in the grid's copy and in the
// selector's button. The test takes a copy of the block, picks its source and target from live
// state, drags, then compares a second copy. The screen's pixels are compared last, once the state
// is known to be right.
constexpr int kGridScreenWidth = 560, kGridScreenHeight = 420;

// The voice grid on the left, the selector in a scroll view on the right, the module and modulator
// racks under them.
std::string gridScreenSkin()
{
    // Bounds are window coordinates, not offsets from the parent: the selector repeats its scroll
    // view's '320 10', and the test later expects its x to be 320.
    std::string skin = "COLOUR name='gBack' rgba='1c2026ff'\nCOLOUR name='gBorder' rgba='3a414cff'\n"
                       "COLOUR name='gModule' rgba='2f4f6fff'\nCOLOUR name='gModuleBorder' rgba='5f87afff'\n"
                       "COLOUR name='gSelect' rgba='d08a2eff'\nCOLOUR name='gOff' rgba='2a2e35ff'\n"
                       "COLOUR name='gText' rgba='e8eef5ff'\nCOLOUR name='gTextOff' rgba='7d8693ff'\n"
                       "COLOUR name='gLine' rgba='80c0ffff'\nCOLOUR name='gLine2' rgba='80ff9cff'\n"
                       "COLOUR name='gLine3' rgba='ff9c80ff'\nCOLOUR name='gLine4' rgba='d89cffff'\n"
                       "COLOUR name='sBack' rgba='22262dff'\nCOLOUR name='sHeader' rgba='2c323bff'\n"
                       "COLOUR name='sHeaderText' rgba='c8d0dcff'\nCOLOUR name='rBack' rgba='181b20ff'\n"
                       "CONTROL type='Grid' name='Grid' parent='root' bounds='10 10 300 300'\n";
    // Pairs of colour slot and colour name; 'gText' fills both slot 4 and slot 9.
    const std::pair<const char*, const char*> gridSlots[] = {
        {"0", "gBack"},  {"1", "gBorder"}, {"4", "gText"},   {"5", "gModule"},  {"6", "gModuleBorder"},
        {"8", "gSelect"}, {"9", "gText"},  {"10", "gTextOff"}, {"11", "gOff"},   {"17", "gLine"},
        {"18", "gLine2"}, {"19", "gLine3"}, {"20", "gLine4"}};
    for (const auto& [slot, colour] : gridSlots)
        skin += std::string("PROPERTY control='Grid' name='colours' id='") + slot + "' value='" + colour + "'\n";
    // The grid and the selector each get their own binding to 'Grid', so neither depends on the
    // other to learn of a change. The client properties come last, when the controls they name
    // have been declared.
    skin += "PARAMETER control='Grid' port='Grid Structure' module='Grid' parameter='Grid'\n"
            "PARAMETER control='Grid' port='Custom Order' module='Grid' parameter='C-Ord'\n"
            "CONTROL type='ScrollView' name='Scroll' parent='root' bounds='320 10 230 300'\n"
            "PROPERTY control='Scroll' name='Scroll Position' id='0' value='Overlay'\n"
            "CONTROL type='ModuleSelector' name='Selector' parent='Scroll' bounds='320 10 230 300'\n"
            "PROPERTY control='Selector' name='colours' id='0' value='sBack'\n"
            "PROPERTY control='Selector' name='colours' id='2' value='sHeader'\n"
            "PROPERTY control='Selector' name='colours' id='3' value='sHeaderText'\n"
            "PROPERTY control='Selector' name='module item spacing' id='0' value='6'\n"
            "PROPERTY control='Selector' name='layout line height' id='0' value='22'\n"
            "PARAMETER control='Selector' port='Grid Structure' module='Grid' parameter='Grid'\n"
            "PARAMETER control='Selector' port='Module Display Groups' module='VAzad' parameter='ModGrps'\n"
            "PARAMETER control='Selector' port='Default Grid Structure' module='Grid' parameter='DefGrid'\n"
            "CONTROL type='StackedRack' name='Modules' parent='root' bounds='10 320 270 90'\n"
            "PROPERTY control='Modules' name='colours' id='0' value='rBack'\n"
            "CONTROL type='StackedRack' name='Modulators' parent='root' bounds='290 320 260 90'\n"
            "PROPERTY control='Modulators' name='colours' id='0' value='rBack'\n"
            "PROPERTY control='Grid' name='clientRack' id='1' value='Modules'\n"
            "PROPERTY control='Grid' name='clientModRack' id='1' value='Modulators'\n"
            "PROPERTY control='Grid' name='clientModuleSelector' id='1' value='Selector'\n";
    return skin;
}

struct ClapGridScreen : claptest::ProductScreenTest
{
};

// Returns a copy, so a block taken before the drag stays as it was while the engine's changes. A
// parameter or value that isn't found gives an all-zero block, which is why the caller checks the
// tag first.
GridStructure engineBlock(HB_CLAP_View_Interface& bridge)
{
    GridStructure block{};
    const HB_parameter* p = bridge.findParameter("Grid", "Grid");
    if (const void* value = p ? bridge.getParameterValue(p->paramNumber) : nullptr)
        std::memcpy(&block, value, sizeof block);
    return block;
}

// The length is capped at the field's size, so a name that fills the array with no terminating
// zero is still read within bounds.
std::string cellName(const GridCell& cell)
{
    return std::string(cell.name, strnlen(cell.name, sizeof cell.name));
}

} // namespace

// The module and the cell are searched for instead of fixed, so the test needs only some free
// module and some empty cell in the default patch.
TEST_F(ClapGridScreen, ADragFromTheSelectorInstallsAFreeModuleIntoAnEmptyCell)
{
    // Declaration order matters: the editor holds a pointer to the bridge, and the bridge is built
    // on the rig's plug-in, so they must be destroyed in reverse.
    claptest::ProductRig rig;
    ASSERT_TRUE(rig.create());
    HB_CLAP_View_Interface bridge(rig.object());
    X11SkinEditor editor(&bridge, kGridScreenWidth, kGridScreenHeight, gridScreenSkin());
    X11_REQUIRE(editor.host);
    ASSERT_TRUE(editor.open());
    // Made after the editor has opened, so that it lies over the dialogs the editor installs on
    // opening.
    claptest::InstantAlerts alerts;
    editor.pump(5);
    auto* grid = dynamic_cast<HB_View_Grid*>(editor.find("Grid"));
    auto* selector = dynamic_cast<HB_View_ModuleSelector*>(editor.find("Selector"));
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(selector, nullptr);
    // Shows that the skin's 'clientModuleSelector' name was resolved to this very control.
    ASSERT_EQ(grid->getModuleSelectorClient(), selector);
    ASSERT_FALSE(selector->getGroups().empty()) << "the engine's display groups and default grid reached it";

    // the selector dragging modules out, slid in over its scroll view
    editor.viewMan->getAnimationManager().setSpeed(0);
    selector->setMode(HB_View_ModuleSelector::kModeDragging);
    selector->showAnimated();
    editor.pump(5);
    // The buttons' bounds serve as pointer targets below, so the selector must be at rest in its
    // place before they are read.
    ASSERT_EQ(selector->getBounds().x, 320.f);

    // a free module of the selector, an empty cell of the grid
    const GridStructure before = engineBlock(bridge);
    ASSERT_EQ(before.tag, GridStructure::kTag);
    std::string freeKey;
    for (const HB_View_ModuleSelector::Group& group : selector->getGroups())
        for (const HB_ModuleInfo* module : group.modules)
            if (HB_StateButton::Control* b = selector->buttonOf(module->key);
                freeKey.empty() && b && b->getState() == HB_View_ModuleSelector::kStateFree && b->isVisible() &&
                b->getBounds().y + b->getBounds().h < 300.f)
                freeKey = module->key;
    // The search keeps its first match. The scroll view ends at y = 310, so asking for a bottom
    // edge under 300 keeps the button inside the visible part, where the pointer can reach it.
    ASSERT_FALSE(freeKey.empty()) << "the default voice grid leaves modules free";
    HB_View_Grid::ModuleCoord empty = HB_View_Grid::kNoCoord;
    // Both loops stop once a row is set, which gives the first empty cell, row by row; a negative
    // row means none was found yet.
    for (int32_t r = 0; r < before.GridRows && empty.row < 0; ++r)
        for (int32_t c = 0; c < before.GridChannels && empty.row < 0; ++c)
            if (before.at(r, c).name[0] == 0) empty = {r, c};
    ASSERT_GE(empty.row, 0) << "the default voice grid has an empty cell";

    const HB_Rect from = selector->buttonOf(freeKey)->getBounds();
    const HB_Rect to = grid->cellRect(empty);
    const int x0 = int(std::lround(from.x + from.w / 2.f)), y0 = int(std::lround(from.y + from.h / 2.f));
    const int x1 = int(std::lround(to.x + to.w / 2.f)), y1 = int(std::lround(to.y + to.h / 2.f));
    // Pumping between the steps lets the editor handle the move before the press arrives.
    editor.host.movePointer(x0, y0);
    editor.pump(3);
    editor.host.button(1, true);
    editor.pump(3);
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // a drag starts once the press has lasted
    for (int step = 1; step <= 8; ++step)
    {
        // Multiplying before dividing keeps the path even and ends it exactly on the target. From
        // 400 to 100, step 1 gives 400 - 37 = 363 and step 8 gives 100.
        editor.host.movePointer(x0 + (x1 - x0) * step / 8, y0 + (y1 - y0) * step / 8);
        editor.pump(4);
    }
    editor.host.button(1, false);
    editor.pump(10);

    const GridStructure after = engineBlock(bridge);
    EXPECT_EQ(cellName(after.at(empty.row, empty.channel)), freeKey);
    // Only the two lowest bits count: flags of 0x5 would pass, 0x3 would not.
    EXPECT_EQ(after.at(empty.row, empty.channel).flags & 0x3u, 0x1u) << "active";
    // Compares every byte, padding included, so the view's block has to be a bytewise copy of the
    // engine's.
    EXPECT_EQ(std::memcmp(&after, &grid->getBlock(), sizeof after), 0) << "the view shows the engine's block";
    // The same button was free when it was picked, so this shows the change reached the selector
    // too.
    EXPECT_EQ(selector->buttonOf(freeKey)->getState(), HB_View_ModuleSelector::kStatePlaced);

    // what the screen shows
    editor.window.connection().sync();
    const std::vector<uint32_t> shown =
        editor.window.window()->readPixels({0, 0, kGridScreenWidth, kGridScreenHeight});
    // The copy below indexes by the full screen size, so a short read has to stop the test here.
    ASSERT_EQ(shown.size(), size_t(kGridScreenWidth) * kGridScreenHeight);
    HB_X11_Context picture(kGridScreenWidth, kGridScreenHeight);
    // The pixels read are packed at the screen's width, while the picture has its own stride, so
    // each row's start is worked out separately for the two.
    for (int row = 0; row < kGridScreenHeight; ++row)
        for (int column = 0; column < kGridScreenWidth; ++column)
            picture.getPixels()[size_t(row) * picture.getStride() + column] = shown[size_t(row) * kGridScreenWidth + column];
    expectImage(picture, "tests/data/HB_View/Controls/Grid/screen-voice-grid-drag-install.png", 2);
}
