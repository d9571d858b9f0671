// The tool palette: a palette of 112 items in 7 groups laid out and drawn in one frame (time per
// frame), and one animation tick while one cell fades out and its neighbour glides into its place
// (time per tick and how many cells the tick painted: only the moving ones).
#include "../../tests/HB_View/Support/ViewCoreTestRig.h"
#include "Controls/Generic/Palette/HB_View_Palette.h"
#include "Drawing/HB_Graphic.h"
#include "Drawing/HB_X11_Context.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{

const char kChoices[][32] = {"Low", "Mid", "High", ""};
// 7 groups of 16 make the 112 items. The icon list is sized from the same two constants, so
// changing one keeps both in step, but not the benchmark's name.
constexpr int kGroups = 7, kPerGroup = 16;

// A counting icon, so the tick reports the cells it painted.
class CountedIcon : public HB_Graphic
{
  public:
    explicit CountedIcon(HB_ViewMan* viewMan) : HB_Graphic(viewMan, 0) {}
    void draw(HB_Context* context, const HB_Rect& rect, HB_Colour*, HB_Colour*, float, float, float) override
    {
        ++draws;
        // Insets the fill by 3 on each side, so a 22 wide cell gets a 16 wide icon. The passed
        // colours are ignored and the context's current one is used.
        context->fillRect({rect.x + 3.f, rect.y + 3.f, rect.w - 6.f, rect.h - 6.f});
    }
    // Only ever counts up, so a reader takes the difference between two moments.
    int64_t draws = 0;
};

class BenchTools : public viewcoretest::TestControl, public iPaletteClient
{
  public:
    // Needs one icon per item, 112 in all, because the list is indexed by the item's overall
    // position without a check.
    BenchTools(HB_ViewMan* viewMan, const std::vector<HB_Graphic*>& icons) : TestControl(viewMan)
    {
        static const int32_t kKinds[] = {2, 3, 4, 5, 6, 7};
        for (int g = 0; g < kGroups; ++g)
        {
            mGroupNames.push_back("Group " + std::to_string(g));
            for (int k = 0; k < kPerGroup; ++k)
            {
                PaletteItem item;
                // Unique as long as a group has no more than 100 items: item 5 of group 3 gets
                // 305.
                item.id = g * 100 + k;
                item.group = g;
                std::snprintf(item.name, sizeof item.name, "Item %d", k);
                item.kind = kKinds[k % 6];
                item.visible = item.enabled = true;
                item.graphicValue = 1.f;
                item.choiceNames = kChoices;
                // The index of the last of the three choices, "High", counted from 0.
                item.maximum = 2;
                item.label = k % 3 == 0 ? 1 : 0;
                // Only even positions get an icon, 8 per group and 56 in all; the counter
                // icons_in_palette relies on this half. Item 4 of group 2 takes icon 2 * 16 + 4 =
                // 36.
                item.graphic = k % 2 == 0 ? icons[static_cast<size_t>(g * kPerGroup + k)] : nullptr;
                mPaletteItems.push_back(item);
            }
        }
    }
    const char* getTypeName() const override { return "BenchTools"; }
    // Hands out the live list, so a caller can change an item in place. The benchmark below calls
    // layoutItems after such a change to have the palette take it up.
    std::vector<PaletteItem>& items() { return mPaletteItems; }
};

struct PaletteBench
{
    PaletteBench()
    {
        bridge.publish();
        viewMan = std::make_unique<HB_ViewMan>(&bridge, 0, nullptr);
        viewMan->registerControls();
        viewMan->getAnimationManager().setSpeed(1); // "Fast"
        auto* root = new viewcoretest::TestControl(viewMan.get(), {0.f, 0.f, 400.f, 900.f});
        root->setName("root");
        viewMan->addTopControl(root, false);
        viewMan->setContext(&context);
        // The icons come before the tools, whose constructor stores pointers to them in the items.
        for (int i = 0; i < kGroups * kPerGroup; ++i)
        {
            icons.push_back(new CountedIcon(viewMan.get()));
            viewMan->addGraphic(icons.back());
        }
        tools = new BenchTools(viewMan.get(), std::vector<HB_Graphic*>(icons.begin(), icons.end()));
        root->addChildControl(tools);
        // Six times 22 plus 2 gives a width of 134; the bottom edge at 870 stays inside the 900
        // high context.
        const HB_Rect bounds{10.f, 10.f, 6 * 22.f + 2.f, 860.f};
        palette = new HB_View_Palette(viewMan.get(), &bounds);
        root->addChildControl(palette);
        palette->setEditFlags(0);
        for (int i = 0; i < 8; ++i)
        {
            // Held by unique_ptr so that each colour keeps its address while the vector grows; the
            // palette is given the raw pointers.
            colours.push_back(std::make_unique<HB_Colour>());
            colours.back()->setRGBA(0.2f + 0.1f * static_cast<float>(i), 0.3f, 0.4f, 1.f);
            palette->setColour(colours.back().get(), i);
        }
        palette->connectClient(tools, true);
        viewMan->updateTimerChain();
    }
    // Runs while all members still exist, so the manager can let go of its controls and the
    // context before any of them is destroyed.
    ~PaletteBench()
    {
        viewMan->beforeDelete();
        viewMan->setContext(nullptr);
    }
    int64_t iconDraws() const
    {
        int64_t n = 0;
        for (const CountedIcon* icon : icons)
            n += icon->draws;
        return n;
    }
    viewcoretest::TableBridge bridge;
    HB_X11_Context context{400, 900};
    std::unique_ptr<HB_ViewMan> viewMan;
    std::vector<std::unique_ptr<HB_Colour>> colours;
    std::vector<CountedIcon*> icons; // owned by the view manager's graphic list
    BenchTools* tools = nullptr;
    HB_View_Palette* palette = nullptr;
};

void BM_Palette112ItemsLayoutAndDraw(benchmark::State& state)
{
    PaletteBench b;
    for (auto _ : state)
    {
        // Laid out again on every pass, so the time covers layout and drawing together and not a
        // repaint of a finished layout.
        b.palette->layoutItems();
        b.palette->draw(&b.context, b.palette->getBounds());
    }
    // The display list is taken to hold one entry per group besides the items, so 119 entries are
    // reported as 112.
    state.counters["items"] = static_cast<double>(b.palette->getDisplayList().size() - kGroups);
}
BENCHMARK(BM_Palette112ItemsLayoutAndDraw)->Unit(benchmark::kMillisecond);

void BM_PaletteAnimationTick(benchmark::State& state)
{
    PaletteBench b;
    // Lets the animations and repaints of the set-up run out before anything is counted.
    for (int i = 0; i < 60; ++i)
        b.viewMan->timerTick();
    int64_t painted = 0, ticks = 0;
    bool hidden = false;
    for (auto _ : state)
    {
        state.PauseTiming();
        // every 12 ticks one cell leaves or comes back: its neighbours glide over
        if (ticks % 12 == 0)
        {
            // Flips at ticks 0, 12, 24 and so on: hidden first, then shown again. Item 2 is at an
            // even position of group 0, so the cell that fades has an icon and is counted.
            hidden = !hidden;
            b.tools->items()[2].visible = !hidden;
            b.palette->layoutItems();
            b.viewMan->timerTick(); // the layout's own repaint is not an animation tick
        }
        // Read after the layout's repaint, so the difference taken below holds only what the timed
        // tick painted.
        const int64_t before = b.iconDraws();
        state.ResumeTiming();
        b.viewMan->timerTick();
        state.PauseTiming();
        painted += b.iconDraws() - before;
        ++ticks;
        // The timer has to be running again when the pass ends, since the next one starts by
        // pausing it.
        state.ResumeTiming();
    }
    state.counters["icons_per_tick"] = static_cast<double>(painted) / static_cast<double>(ticks);
    // The icon count of a full repaint, 7 * 16 / 2 = 56, as the figure to compare icons_per_tick
    // with.
    state.counters["icons_in_palette"] = static_cast<double>(kGroups * kPerGroup / 2);
}
BENCHMARK(BM_PaletteAnimationTick)->Unit(benchmark::kMicrosecond);

} // namespace
