/*
 * Drags a module name over the grid and checks both what the grid announces and what it then does.
 * Each drag fills a clipboard, a window point and a source state, and hands its session to
 * evaluateDrop, which returns the label and moves the focus to the module under the point.
 * handleDrop follows evaluateDrop on the same session, and the block the grid sends shows the
 * result. A drag that is not dropped ends with dragExited, which clears the focus.
 */
#include "Controls/Grid/GridTestRig.h"

#include "Exchange/HB_ClipboardTypes.h"
#include "Exchange/HB_DragDrop.h"

#include <gtest/gtest.h>

using gridtest::GridRig;
using gridtest::makeBlock;

namespace
{

constexpr uint32_t kDropOnBit = 0x1, kDropHiddenBit = 0x2;

// A drag from the module selector carrying one module name, over a window point.
struct ModuleNameDrag
{
    ModuleNameDrag(const char* name, vecT<float> at)
    {
        HB_Clipboard::Item item;
        item.addValue(name, HB_Clipboard::kShortModuleName);
        core.clipboard().addItem(std::move(item));
        core.setPosition(at);
        core.setSourceState(1);
    }
    HB_DragDrop::SessionCore core;
    // Holds the address of core, so core has to be declared first, and a copied drag would still
    // point at the original's core.
    HB_DragDrop::Session session{&core};
};

} // namespace

TEST(HB_View_GridDrops, AModuleNameDragNamesWhatItWillDo)
{
    GridRig g;
    g.deliver(makeBlock(4, 4, {{0, 0, "Osc1", kDropOnBit}, {2, 3, "Filter1", kDropHiddenBit}, {1, 1, "Osc2", kDropHiddenBit}}));
    g.initialise();
    ModuleNameDrag overHidden("Filter1", g.cellCentre(1, 1));
    HB_DragDrop::DropEvaluation e = g.grid->evaluateDrop(overHidden.session);
    EXPECT_EQ(e.label, "Install Module {module}");
    EXPECT_EQ(e.value, "Filter1");
    EXPECT_EQ(e.name, "module");
    EXPECT_EQ(e.count, 1);
    ModuleNameDrag overModule("Filter1", g.cellCentre(0, 0));
    e = g.grid->evaluateDrop(overModule.session);
    EXPECT_EQ(e.label, "Replace Module Osc1 with Filter1");
    EXPECT_EQ(g.grid->getFocus(), (HB_View_Grid::ModuleCoord{0, 0}));
    g.grid->dragExited(overModule.session);
    EXPECT_EQ(g.grid->getFocus(), HB_View_Grid::kNoCoord);
}

TEST(HB_View_GridDrops, DroppingAModuleNameInstallsItInTheCell)
{
    GridRig g(gridtest::withSelector());
    g.deliver(makeBlock(4, 4, {{0, 0, "Osc1", kDropOnBit}, {2, 3, "Filter1", kDropHiddenBit}}));
    g.initialise();
    ModuleNameDrag drag("Filter1", g.cellCentre(0, 0));
    g.grid->evaluateDrop(drag.session);
    EXPECT_TRUE(g.grid->handleDrop(drag.session));
    const GridStructure sent = g.sentBlock();
    EXPECT_STREQ(sent.at(0, 0).name, "Filter1");
    // The mask keeps on, hidden and the four lane bits 0x100 to 0x800. Filter1 lands in channel 0,
    // so it reads lane 1: 0x100 | 0x1 = 0x101, with its hidden bit gone.
    EXPECT_EQ(sent.at(0, 0).flags & 0xF03u, 0x101u);
    EXPECT_STREQ(sent.at(2, 3).name, "Osc1");
    EXPECT_EQ(sent.at(2, 3).flags & 3u, kDropHiddenBit) << "the replaced module is free again";
    EXPECT_EQ(g.grid->getSelection(), (std::vector<std::string>{"Filter1"}));
    ModuleNameDrag unknown("Nothing", g.cellCentre(1, 1));
    g.grid->evaluateDrop(unknown.session);
    EXPECT_FALSE(g.grid->handleDrop(unknown.session));
}
