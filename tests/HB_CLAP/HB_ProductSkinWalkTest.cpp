// The product's editor as a user meets it, in a host's window with the real pointer (XTest): what
// the voice page's racks show when it opens, and the walk over the module set: every module that a
// grid's module selector offers is installed by clicks (an empty cell, then the module's button)
// and its panel shows in the grid's rack.
#include "ClapScreenRig.h"
#include "Controls/Basic/HB_StateButton.h"
#include "Controls/Basic/HB_View_Knob.h"
#include "Controls/Basic/HB_View_ValueDisplay.h"
#include "Controls/Displays/HB_View_Display.h"
#include "Controls/Grid/HB_View_Grid.h"
#include "Controls/Grid/HB_View_ModuleSelector.h"
#include "Controls/Racks/HB_View_StackedRack.h"
#include "Core/Objects/HB_GuiObject.h"
#include "HB_CLAP_Entry.h"
#include "HB_CLAP_Plugin.h"
#include "HB_CLAP_View_Interface.h"
#include "Platform/clap/ClapGui.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/X11/HB_X11_ViewMan.h"
#include "X11TestRig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr uint32_t kCellActive = 0x1, kCellHidden = 0x2; // a grid cell's flags

struct ProductWalk : claptest::ProductScreenTest
{
    void SetUp() override
    {
        claptest::ProductScreenTest::SetUp();
        if (HasFatalFailure()) return;
        X11_REQUIRE(screen);
        rig = std::make_unique<claptest::ProductRig>();
        ASSERT_TRUE(rig->create());
        ASSERT_TRUE(rig->activate(48000.0, 512)); // the engine takes an edited grid in its render
        gui = rig->ext<clap_plugin_gui>(CLAP_EXT_GUI);
        ASSERT_NE(gui, nullptr);
        clap_window window{CLAP_WINDOW_API_X11, {}};
        window.x11 = screen.parentId();
        ASSERT_TRUE(gui->create(rig->plugin, CLAP_WINDOW_API_X11, false));
        ASSERT_TRUE(gui->set_parent(rig->plugin, &window));
        ASSERT_TRUE(gui->show(rig->plugin));
        std::this_thread::sleep_for(HB_X11_ViewMan::kFirstTickDelay + std::chrono::milliseconds(50));
        settle();
        viewMan = rig->object()->getViewInterface()->getViewMan();
        ASSERT_NE(viewMan, nullptr);
    }
    void TearDown() override
    {
        if (gui && rig) gui->destroy(rig->plugin);
        rig.reset(); // the plug-in goes before the entry
        claptest::ProductScreenTest::TearDown();
    }
    void tick()
    {
        rig->process(256);
        screen.host.sync();
        rig->ext<clap_plugin_timer_support>(CLAP_EXT_TIMER_SUPPORT)->on_timer(rig->plugin, 7);
    }
    // Host timer ticks and render blocks over a little more than the editor's animations last (200 ms).
    void settle()
    {
        for (int round = 0; round < 16; ++round)
        {
            tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
    }
    HB_ViewControl* find(const char* name) const
    {
        return dynamic_cast<HB_ViewControl*>(HB_GuiObject::findByName(viewMan->getRootControl(), name));
    }
    // The item names of a rack's members, in their order.
    std::vector<std::string> members(const char* rackName) const
    {
        std::vector<std::string> names;
        if (auto* rack = dynamic_cast<HB_View_StackedRack*>(find(rackName)))
            for (HB_ViewControl* member : rack->getMembers())
                names.emplace_back(rack->extractItemName(member->getName()));
        return names;
    }

    void click(const HB_Rect& r)
    {
        screen.movePointer(static_cast<int>(std::lround(r.x + r.w / 2.f)), static_cast<int>(std::lround(r.y + r.h / 2.f)));
        settle();
        screen.button(1, true); // a quick click: a press held longer drags the module out
        tick();
        screen.button(1, false);
        settle();
    }
    // The wheel over a scroll view until a control inside it lies wholly in its window.
    void scrollInto(const HB_ViewControl& control, const HB_ViewControl& scroll)
    {
        const HB_Rect& s = scroll.getBounds();
        for (int turn = 0; turn < 40 && control.getBounds().y + control.getBounds().h > s.y + s.h; ++turn)
        {
            screen.movePointer(static_cast<int>(s.x + s.w / 2.f), static_cast<int>(s.y + s.h / 2.f));
            screen.button(5, true);
            screen.button(5, false);
            settle();
        }
    }
    // Shows a page by its button in the page selector.
    void showPage(int x) { click({static_cast<float>(x) - 1.f, 17.f, 2.f, 2.f}); }

    // The real pointer drags from the control's centre by dy pixels, in small moves.
    void drag(const HB_ViewControl& control, int dy)
    {
        const HB_Rect& r = control.getBounds();
        const int x = static_cast<int>(std::lround(r.x + r.w / 2.f)), y = static_cast<int>(std::lround(r.y + r.h / 2.f));
        screen.movePointer(x, y);
        settle();
        screen.button(1, true);
        for (int step = 1; step <= 8; ++step)
        {
            screen.movePointer(x, y + dy * step / 8);
            tick();
        }
        screen.button(1, false);
        settle();
    }
    float valueOf(const HB_parameter& p) const
    {
        return rig->object()->getViewInterface()->getParameterValueBits(p.paramNumber);
    }

    // Every knob of a panel: its value display shows the engine's text, and a drag upward on a knob
    // in the window changes its parameter (the first of each panel, to keep the walk short).
    void expectKnobsEdit(const HB_ViewControl& panel, const HB_ViewControl& window)
    {
        bool dragged = false;
        std::vector<const HB_ViewControl*> order{&panel}; // depth first, in the skin's order
        for (size_t i = 0; i < order.size(); ++i)
        {
            std::vector<const HB_ViewControl*> children;
            for (HB_Tree* node = order[i]->getFirstChild(); node; node = node->getNextSibling())
                if (auto* child = dynamic_cast<HB_ViewControl*>(node)) children.push_back(child);
            order.insert(order.begin() + static_cast<std::ptrdiff_t>(i) + 1, children.begin(), children.end());
        }
        for (const HB_ViewControl* control : order)
        {
            if (auto* value = dynamic_cast<const HB_View_ValueDisplay*>(control))
            {
                EXPECT_FALSE(const_cast<HB_View_ValueDisplay*>(value)->getDisplayText().empty())
                    << panel.getName() << ": " << value->getName();
                ++valueTexts;
            }
            auto* knob = dynamic_cast<const HB_View_Knob*>(control);
            const HB_parameter* p = knob ? const_cast<HB_View_Knob*>(knob)->getParamInfo(HB_View_Knob::kPortValue) : nullptr;
            const HB_Rect& k = control->getBounds();
            const HB_Rect& w = window.getBounds();
            if (!p || dragged || k.y < w.y || k.y + k.h > w.y + w.h) continue;
            const float before = valueOf(*p);
            drag(*control, before >= p->maxValue ? 30 : -30);
            EXPECT_NE(valueOf(*p), before) << panel.getName() << ": a drag on " << control->getName();
            dragged = true;
        }
        EXPECT_TRUE(dragged) << panel.getName() << " shows no knob in its window";
    }
    int valueTexts = 0;

    // Installs each module of the selector's groups from first to last into the grid's empty cells
    // and checks its panel in the rack; modules already placed are only checked.
    void walk(const char* gridName, const char* selectorName, const char* rackName, size_t first, size_t last)
    {
        auto* grid = dynamic_cast<HB_View_Grid*>(find(gridName));
        auto* selector = dynamic_cast<HB_View_ModuleSelector*>(find(selectorName));
        auto* rack = find(rackName);
        ASSERT_TRUE(grid && selector && rack);
        const HB_ViewControl* scroll = HB_ViewControl::controlOf(rack->getParent());
        const HB_ViewControl* selectorScroll = HB_ViewControl::controlOf(selector->getParent());
        ASSERT_TRUE(scroll && selectorScroll);
        std::vector<std::string> keys;
        for (const HB_View_ModuleSelector::Group& group : selector->getGroups())
            for (const HB_ModuleInfo* module : group.modules) keys.emplace_back(module->key);
        ASSERT_GE(keys.size(), last) << gridName;
        for (size_t k = first; k < last && !HasFatalFailure(); ++k)
        {
            const std::string& key = keys[k];
            HB_StateButton::Control* button = selector->buttonOf(key);
            ASSERT_NE(button, nullptr) << key;
            if (button->getState() == HB_View_ModuleSelector::kStateFree)
            {
                // the first cell on screen that is empty or holds a hidden module
                const GridStructure& block = grid->getBlock();
                const HB_Rect& g = grid->getBounds();
                HB_View_Grid::ModuleCoord target = HB_View_Grid::kNoCoord;
                for (int32_t r = 0; r < block.GridRows && target.row < 0; ++r)
                    for (int32_t c = 0; c < block.GridChannels && target.row < 0; ++c)
                    {
                        const GridObject& cell = block.at(r, c);
                        const HB_Rect at = grid->cellRect({r, c});
                        if ((cell.name[0] == 0 || (cell.flags & kCellHidden)) && at.y + at.h <= g.y + g.h)
                            target = {r, c};
                    }
                ASSERT_GE(target.row, 0) << "no free cell left for " << key;
                click(grid->cellRect(target));
                scrollInto(*button, *selectorScroll);
                click(button->getBounds());
                const HB_View_Grid::ModuleCoord placed = grid->coordOf(key.c_str());
                EXPECT_TRUE(placed.row == target.row && placed.channel == target.channel) << key << " installed by its clicks";
                EXPECT_EQ(grid->getBlock().at(target.row, target.channel).flags & (kCellActive | kCellHidden), kCellActive)
                    << key << " is on and shown";
            }
            // the rack slides the panel in and scrolls to it; with the other members' animations
            // that can outlast one settling
            for (int round = 0; round < 8 && viewMan->getAnimationManager().isAnimating(const_cast<HB_ViewControl*>(scroll)); ++round)
                settle();
            const HB_ViewControl* panel = find(key.c_str());
            if (!panel)
            {
                withoutPanel.push_back(key);
                continue;
            }
            EXPECT_TRUE(panel->isVisible(true)) << key;
            expectNamedTypes(*panel, key);
            const HB_Rect& p = panel->getBounds();
            const HB_Rect& s = scroll->getBounds();
            // the rack scrolls the new panel into its window: at least half of it shows there (the
            // scroll can stop short while the rack still grows to take it)
            const float shown = std::min(p.y + p.h, s.y + s.h) - std::max(p.y, s.y);
            EXPECT_TRUE(shown >= 0.5f * std::min(p.h, s.h) && p.x >= s.x && p.x + p.w <= s.x + s.w)
                << key << "'s panel (" << p.y << " + " << p.h << ") lies in the rack's window (" << s.y << " + " << s.h << ")";
        }
    }

    // Every type display of a panel shows its value by name: a value list's entry, not a bare number
    // or nothing.
    void expectNamedTypes(const HB_ViewControl& panel, const std::string& key)
    {
        for (HB_Tree* node = panel.getFirstChild(); node; node = node->getNextSibling())
        {
            auto* control = dynamic_cast<HB_ViewControl*>(node);
            if (!control) continue;
            expectNamedTypes(*control, key);
            auto* display = dynamic_cast<HB_View_Display*>(control);
            const HB_parameter* p = display ? display->getParamInfo(HB_View_Display::kPortValue) : nullptr;
            // a count is its number, and so is the filters' oversampling exponent its caption states (2^x)
            const bool count = p && p->unit == kUnitGeneric && p->unitLabel[0] == 0 && p->minValue >= 1.f;
            const bool exponent = p && std::string(p->shortName) == "OSam";
            if (!p || (p->type & 0xFF) != k_int || (p->flags & kParamFlagModSource) || count || exponent) continue;
            // a list of numbers (harmonics) names its entries by number, but never by their index
            const float value = display->getShownValue();
            const std::string shown = display->getValueText(value);
            const bool named = shown.find_first_not_of("-0123456789") != std::string::npos ||
                               (p->unit == kUnitCustom && shown != std::to_string(std::lround(value)));
            EXPECT_TRUE(!shown.empty() && named) << key << ": " << display->getName() << " shows '" << shown << "'";
            ++namedTypes;
        }
    }

    std::vector<std::string> withoutPanel; // modules the walk installed that the skin has no panel for
    int namedTypes = 0;                    // type displays seen showing a name

    x11test::HostRig screen{1200, 600};
    std::unique_ptr<claptest::ProductRig> rig;
    const clap_plugin_gui* gui = nullptr;
    HB_ViewMan* viewMan = nullptr;
};

} // namespace

// The opening voice grid holds Osc1 alone; the modulator rack shows what the opening patch's
// selectors select (slot 1 Envelope 2, slot 12 LFO 1, the voice amplifier "GridAmp" Envelope 1),
// named as the engine names the selectors' values.
TEST_F(ProductWalk, TheOpeningRacksShowTheGridsModuleAndTheSourcesTheMatrixSelects)
{
    EXPECT_EQ(members("VoiceRack"), (std::vector<std::string>{"Osc1"}));
    EXPECT_EQ(members("ModRack"), (std::vector<std::string>{"LFO 1", "Envelope 1", "Envelope 2"}));
    for (const char* panel : {"Osc1", "Mod LFO 1", "Mod Envelope 1", "Mod Envelope 2"})
    {
        const HB_ViewControl* control = find(panel);
        ASSERT_NE(control, nullptr) << panel;
        EXPECT_TRUE(control->isVisible(true)) << panel;
    }
}

// Every module of the voice grid's selector: the oscillators, FM oscillators, noise, exciters,
// modal resonators, combs, filters, EQs, distortions, wavefolders, ring modulators, mixers and utilities.
TEST_F(ProductWalk, EveryVoiceModuleTheSelectorOffersOpensItsPanelInTheVoiceRack)
{
    walk("VoiceGrid", "VoiceSelector", "VoiceRack", 0, 42);
    EXPECT_TRUE(withoutPanel.empty()) << "no panel for " << ::testing::PrintToString(withoutPanel);
    EXPECT_GT(namedTypes, 0);
}

// The FX grid's 24 cells hold half the effects at a time: two walks, each from the opening state.
TEST_F(ProductWalk, TheFirstHalfOfTheEffectsOpenTheirPanelsInTheFXRack)
{
    showPage(744);
    ASSERT_TRUE(find("FXRack")->isVisible(true)) << "the FX page is shown";
    walk("FXGrid", "FXSelector", "FXRack", 0, 15);
}

TEST_F(ProductWalk, TheSecondHalfOfTheEffectsOpenTheirPanelsInTheFXRack)
{
    showPage(744);
    walk("FXGrid", "FXSelector", "FXRack", 15, 29);
}

// Each page's button shows that page alone.
TEST_F(ProductWalk, EachPageButtonShowsItsPageAlone)
{
    const struct
    {
        int x;
        const char* page;
    } pages[] = {{744, "FXPage"}, {844, "MatrixPage"}, {1044, "GlobalPage"}, {644, "VoicePage"}};
    for (const auto& shown : pages)
    {
        showPage(shown.x);
        for (const auto& other : pages)
            EXPECT_EQ(find(other.page)->isVisible(true), &other == &shown) << other.page << " after " << shown.page;
    }
}

// The Global page holds the voice-wide modules; each panel's values read as the engine writes
// them, and a drag on a knob changes its parameter.
TEST_F(ProductWalk, TheGlobalPagesPanelsShowTheirValuesAndTheirKnobsEdit)
{
    showPage(1044);
    for (const char* column : {"GlobalScroll1", "GlobalScroll2", "GlobalScroll3"})
    {
        const HB_ViewControl* scroll = find(column);
        ASSERT_NE(scroll, nullptr) << column;
        ASSERT_TRUE(scroll->isVisible(true)) << column;
    }
    for (const char* panel : {"GlobalMIDI", "GlobalPG1", "GlobalPG3"})
    {
        const HB_ViewControl* control = find(panel);
        ASSERT_NE(control, nullptr) << panel;
        expectKnobsEdit(*control, *HB_ViewControl::controlOf(control->getParent()->getParent()));
    }
    EXPECT_GT(valueTexts, 20);
}

// The oscillator's panel opens at its top, its curve editor on screen, and its knobs edit.
TEST_F(ProductWalk, TheOscillatorsPanelOpensAtItsTopWithItsCurveEditor)
{
    const HB_ViewControl* panel = find("Osc1");
    const HB_ViewControl* editor = find("Osc1VCurves");
    ASSERT_TRUE(panel && editor);
    const HB_ViewControl* window = HB_ViewControl::controlOf(find("VoiceRack")->getParent());
    EXPECT_NEAR(panel->getBounds().y, window->getBounds().y + 8.f, 1.f) << "its title shows";
    EXPECT_TRUE(editor->isVisible(true));
    EXPECT_LE(editor->getBounds().y + editor->getBounds().h, window->getBounds().y + window->getBounds().h);
    expectKnobsEdit(*panel, *window);
}
