/*
 * Drives a modulation table through a scripted view rig and checks which source selectors it
 * lists, how its menus and cells change them, and what it writes back to the script. Each test
 * builds a ModTableRig, which fills a bridge with numbered "Src" selectors and "Dpt" depths and
 * then parses the control's script. Tests change values either behind the table's back, by writing
 * to the bridge and ticking the rig, or through clicks, drags and menus aimed with cell(). Results
 * are read from the bridge values, the table's rows and the undo steps.
 */
#include "Controls/Tables/HB_View_ModulationTable.h"

#include "Controls/Tables/ModulationTableColumns.h"
#include "Model/HB_ModuleInfo.h"
#include "Support/ViewTestRig.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace
{

// Source value 12 is named "LFO 1", every other value k "Src k".
class SourceNamesBridge : public RigBridge
{
  public:
    // Naming applies to parameters flagged as modulation sources; the rest, depths included, keep
    // the rig's own text. The value is cut to a whole number first, so 3.0 gives "Src 3", the name
    // that kWatch3 refers to.
    HB_ValueToString::ValueString getValueStringForValue(int32_t index, HB_ParamValue value,
                                                         int32_t alternative) override
    {
        const HB_parameter* p = getParamInfo(index, false);
        if (!p || !(p->flags & kParamFlagModSource))
            return RigBridge::getValueStringForValue(index, value, alternative);
        const int k = static_cast<int>(value.toFloat());
        const std::string text = k == 12 ? "LFO 1" : "Src " + std::to_string(k);
        return HB_ValueToString::ValueString(text, "", "{value}");
    }
};

// Selectors with the given maxima and values, each with a depth parameter unless depth is false.
struct SourceSelectorRow
{
    float maximum;
    float value;
    bool depth = true;
};

// The rig keeps a pointer to the bridge member, so an instance must stay where it was built and
// must not be copied or moved.
struct ModTableRig
{
    explicit ModTableRig(const std::vector<SourceSelectorRow>& selectors, const std::string& lines = "")
    {
        ViewTestRig::Options options;
        options.bridge = &bridge;
        options.parameters = [selectors](RigBridge& b)
        {
            std::strncpy(b.getModuleInfo(1)->longName, "Osc1", 23);
            for (size_t i = 0; i < selectors.size(); ++i)
            {
                const std::string n = std::to_string(i + 1);
                HB_parameter source(("Src" + n).c_str(), ("Source " + n).c_str(), k_int, kUnitGeneric, 0.f,
                                    selectors[i].maximum, 0.f);
                // The link is set even when depth is false. Such a selector then names a depth
                // parameter that was not added, which is the case the '-' cell covers.
                source = source.withFlags(kParamFlagModSource).withLinkedName(("Dpt" + n).c_str());
                b.add(source, 1, selectors[i].value);
                if (selectors[i].depth)
                    b.add(HB_parameter(("Dpt" + n).c_str(), ("Depth " + n).c_str(), k_float, kUnitGeneric,
                                       -1.f, 1.f, 0.f),
                          1, 0.f);
            }
        };
        rig = std::make_unique<ViewTestRig>(
            "CONTROL type='ModulationTable' name='MT' parent='root' bounds='5 5 400 200'\n"
            "PROPERTY control='MT' name='maxDisplayedRows' id='0' value='4'\n"
            "PROPERTY control='MT' name='gapYRow' id='0' value='2'\n"
            "PROPERTY control='MT' name='headerOffsetY' id='0' value='16'\n"
            "PROPERTY control='MT' name='rowHeightFactor' id='0' value='1.6'\n" +
                lines,
            560, 260, options);
        table = rig->controlAs<HB_View_ModulationTable>("MT");
    }
    void setSource(const char* selector, float value)
    {
        // Writes the value without telling the table, which therefore notices it at its next
        // periodic update. The selector must be one of the names added by the constructor, "Src1"
        // upwards.
        bridge.values[size_t(bridge.indexOf(selector))] = value;
    }
    vecT<float> cell(int column, int line)
    {
        const AbstractTableColumn* c = table->getColumns()[size_t(column)];
        return {table->getBounds().x + c->getX() + c->getWidth() / 2.f,
                table->getBounds().y + table->getHeaderOffsetY() + float(line) * table->getRowPitch() +
                    table->getRowHeight() / 2.f};
    }
    std::string script()
    {
        char* text = nullptr;
        size_t size = 0;
        FILE* file = open_memstream(&text, &size);
        table->outputProperties(file);
        // The stream's buffer and size are final only once it is closed, so the string is built
        // after this. The buffer comes from malloc and has to be freed here.
        std::fclose(file);
        std::string result(text, size);
        std::free(text);
        return result;
    }

    // Declared before the rig so that it is destroyed after it; the rig uses the bridge for its
    // whole life.
    SourceNamesBridge bridge;
    std::unique_ptr<ViewTestRig> rig;
    HB_View_ModulationTable* table = nullptr;
};

const char* kWatch3 = "PROPERTY control='MT' name='watchedModSource' id='1' value='Src 3'\n";

} // namespace

TEST(HB_View_ModulationTable, RowsFollowTheSelectorsOnEverySixteenthTick)
{
    ModTableRig t({{41, 3}, {41, 3}, {41, 0}}, kWatch3);
    ASSERT_EQ(t.table->getWatchedSource(), 3);
    EXPECT_EQ(t.table->getNumRows(), 2);
    t.setSource("Src2", 5); // elsewhere: the host or another control
    // Counts from the construction of the rig: after 15 ticks the old two rows remain, and the
    // 16th drops Src2. An extra tick in the setup would shift this and break the check.
    t.rig->tick(15);
    EXPECT_EQ(t.table->getNumRows(), 2);
    t.rig->tick(1);
    ASSERT_EQ(t.table->getNumRows(), 1);
    EXPECT_STREQ(t.table->getRows()[0].selector->shortName, "Src1");
    t.setSource("Src3", 3);
    t.rig->tick(16);
    EXPECT_EQ(t.table->getNumRows(), 2);
}

TEST(HB_View_ModulationTable, SelectorsThatCannotReachTheSourceAreNotListed)
{
    // A selector's maximum is itself not a usable source. To reach source 3 it needs a maximum of
    // at least 4, so Src2 with 3 is left out and Src3 with 4 is listed. Current values play no
    // part, as all are 0.
    ModTableRig t({{41, 0}, {3, 0}, {4, 0}}, kWatch3);
    std::vector<std::string> listed;
    for (const auto& entry : t.table->getParameterList())
        listed.push_back(entry.selector->shortName);
    EXPECT_EQ(listed, (std::vector<std::string>{"Src1", "Src3"}));
}

TEST(HB_View_ModulationTable, WatchedSourceIsChosenByNameSavedAndRestored)
{
    std::string saved;
    {
        ModTableRig t({{41, 0}});
        // With no property in the script nothing is watched, which reads as -1, distinct from
        // source 0.
        EXPECT_EQ(t.table->getWatchedSource(), -1);
        t.table->performEditMenu({10.f, 10.f}, true);
        const auto sources = t.rig->menuItems("Mod Source");
        ASSERT_EQ(sources.size(), 41u); // 0 to 40
        EXPECT_EQ(sources[12], "LFO 1");
        ASSERT_TRUE(t.rig->chooseMenu("LFO 1", "Mod Source"));
        EXPECT_EQ(t.table->getWatchedSource(), 12);
        saved = t.script();
        EXPECT_NE(saved.find("PROPERTY control='MT' name='watchedModSource' id='1' value='LFO 1'"),
                  std::string::npos);
    }
    // Feeds the saved text, from the property line onwards, into a fresh table. It relies on that
    // line being present, since substr throws when find returns npos.
    ModTableRig restored({{41, 0}},
                         saved.substr(saved.find("PROPERTY control='MT' name='watchedModSource'")) + "\n");
    EXPECT_EQ(restored.table->getWatchedSource(), 12);
}

TEST(HB_View_ModulationTable, BadSourceNamesLeaveTheWatchedSourceAlone)
{
    struct Case
    {
        const char* name;
        std::string value;
        int32_t watched;
        bool logged;
    };
    // A name is looked up after its leading blanks are skipped. One that matches no source, or is
    // too long at 65 characters, is logged and leaves the value at -1.
    const Case cases[] = {
        {"leading blanks", "   Src 3", 3, false},
        {"unknown", "Src 99", -1, true},
        {"over 39 characters", "Src 3" + std::string(60, 'x'), -1, true},
        {"source 0 writes no line", "Src 0", 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Must exist before the rig, because the property is parsed, and the error logged, while
        // the rig is being constructed.
        LogCapture log;
        ModTableRig t({{41, 0}},
                      "PROPERTY control='MT' name='watchedModSource' id='1' value='" + c.value + "'\n");
        EXPECT_EQ(t.table->getWatchedSource(), c.watched);
        EXPECT_EQ(log.contains("ERROR: mod source"), c.logged);
        if (c.watched <= 0)
        {
            EXPECT_EQ(t.script().find("watchedModSource"), std::string::npos);
        }
    }
}

TEST(HB_View_ModulationTable, ChooserAssignsAFreeSelectorAndDeleteFreesIt)
{
    // Src1 is taken by another source, Src2 is free and Src3 already carries the watched source,
    // so one row is listed.
    ModTableRig t({{41, 7}, {41, 0}, {41, 3}}, kWatch3);
    t.table->setShowAddRow(true);
    ASSERT_EQ(t.table->getNumRows(), 1);
    t.rig->clickAt(t.cell(0, 1));
    EXPECT_EQ(t.rig->menuItems("Osc1"),
              (std::vector<std::string>{"Source 1 (Src 7)", "Source 2", "Source 3 (Src 3)"}));
    for (int32_t n = 1; n <= t.rig->viewMan().getNativeMenuCount(); ++n)
    {
        const HB_NativeMenuEntry* e = t.rig->viewMan().getNativeMenuEntry(n);
        if (e->title && std::string(e->title).rfind("Source", 0) == 0)
        {
            // Selectors in use stay visible but disabled, including Source 3, which already has
            // the watched source. Picking one would overwrite an existing assignment.
            EXPECT_EQ((e->flags & kNativeMenuDisabled) != 0, std::string(e->title) != "Source 2") << e->title;
        }
    }
    const size_t undoBefore = t.rig->undoSteps().size();
    ASSERT_TRUE(t.rig->chooseMenu("Source 2", "Osc1"));
    // Choosing an entry writes the watched source, 3, into that selector as a single undo step.
    // The rows follow at once, without a tick, and the add row closes.
    EXPECT_EQ(t.bridge.values[size_t(t.bridge.indexOf("Src2"))], 3.f);
    EXPECT_EQ(t.rig->undoSteps().size(), undoBefore + 1);
    EXPECT_EQ(t.rig->undoSteps().back(), "Change Parameter");
    EXPECT_EQ(t.table->getNumRows(), 2);
    EXPECT_FALSE(t.table->getShowAddRow());

    t.rig->clickAt(t.cell(3, 0));
    EXPECT_EQ(t.bridge.values[size_t(t.bridge.indexOf("Src3"))], 0.f);
    EXPECT_EQ(t.table->getNumRows(), 1);
}

TEST(HB_View_ModulationTable, DepthDragsMoveTheDepthWithOneUndoStep)
{
    ModTableRig t({{41, 3}, {41, 3, false}},
                  kWatch3 +
                      std::string("COLOUR name='cellFrame' rgba='8090a0ff'\n"
                                  "COLOUR name='meter' rgba='ff8000ff'\n"
                                  "COLOUR name='handle' rgba='f0f0f0ff'\n"
                                  "PROPERTY control='MT' name='colours' id='1' value='cellFrame'\n"
                                  "PROPERTY control='MT' name='colours' id='13' value='cellFrame'\n"
                                  "PROPERTY control='MT' name='colours' id='14' value='handle'\n"
                                  "PROPERTY control='MT' name='colours' id='15' value='meter'\n"
                                  "PROPERTY control='MT' name='offsetXRowIndex' id='0' value='40'\n"
                                  "PROPERTY control='MT' name='valueBarHeightShrink' id='0' value='1'\n"));
    ASSERT_EQ(t.table->getNumRows(), 2);
    const size_t undoBefore = t.rig->undoSteps().size();
    t.rig->dragFromTo(t.cell(1, 0), {t.cell(1, 0).x + 20.f, t.cell(1, 0).y});
    // sensitivity 0.25: a quarter percent of the range (2) per pixel, sideways
    EXPECT_NEAR(t.bridge.values[size_t(t.bridge.indexOf("Dpt1"))], 0.1f, 1e-5f);
    EXPECT_EQ(t.rig->undoSteps().size(), undoBefore + 1);
    // Column 2 is dragged vertically: 20 pixels up add another 0.1 to the 0.1 left by the first
    // drag.
    t.rig->dragFromTo(t.cell(2, 0), {t.cell(2, 0).x, t.cell(2, 0).y - 20.f});
    EXPECT_NEAR(t.bridge.values[size_t(t.bridge.indexOf("Dpt1"))], 0.2f, 1e-5f);
    t.table->setShowAddRow(true);
    // The picture depends on the steps before it: the depth stands at 0.2, the second row has no
    // depth and the add row is shown.
    t.rig->expectImage("tests/data/HB_View/Tables/modulation-table.png");

    auto* depth =
        static_cast<ModulationTable_DragDepthInteraction*>(t.table->getColumns()[1]->getInteraction());
    EXPECT_TRUE(depth->hasNoValue(1)) << "a selector without a depth shows '-'";
    const vecT<float> p{};
    // Row 1 has no depth to move, so the press is refused and no drag becomes active.
    EXPECT_FALSE(depth->mouseDown(&p, 0, 1));
    EXPECT_FALSE(depth->isActive());
}

TEST(HB_View_ModulationTable, FollowersTakeTheMastersSourceAndListFromIt)
{
    ModTableRig t(
        {{41, 3}, {41, 3}, {41, 3}, {41, 3}, {41, 3}, {41, 3}},
        kWatch3 +
            std::string("CONTROL type='ModulationTable' name='MF' parent='root' bounds='5 120 400 200'\n"
                        "PROPERTY control='MF' name='maxDisplayedRows' id='0' value='4'\n"
                        "PROPERTY control='MF' name='masterTable' id='1' value='MT'\n"));
    auto* follower = t.rig->controlAs<HB_View_ModulationTable>("MF");
    EXPECT_EQ(follower->getWatchedSource(), 3);
    follower->updateRows();
    EXPECT_EQ(follower->getNumRows(), 6);
    // Six rows match and the master shows four, so the follower's first line is absolute row 4 and
    // it has 6 - 4 = 2 rows to show. getNumRows still counts the whole list.
    EXPECT_EQ(follower->toAbsoluteRow(0), 4);
    EXPECT_EQ(follower->getNumShownRows(), 2);
}
