// Hidden controls and the timer chain: a control that only polls what it shows rests while hidden
// and, shown again by any road, shows the engine's current value in the very tick that paints it;
// a timer with effects beyond its own picture (a pane polling a meter as its layer memory) runs
// hidden too, and a hidden pane's requests from other threads reach it through the tick; an EQ
// view rests hidden only while nothing watches the modulated values it polls.
#include "Controls/EQ/HB_GenericEQ_View.h"
#include "Controls/Racks/HB_View_Pane.h"
#include "Controls/Sliders/HB_View_Meter.h"
#include "Support/ViewTestRig.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

namespace
{

// A meter that keeps the value its last painting showed.
class PaintedMeter : public HB_View_Meter
{
  public:
    using HB_View_Meter::HB_View_Meter;
    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds) { return new PaintedMeter(viewMan, bounds); }
    void draw(HB_Context* context, const HB_Rect& area) override
    {
        painted = getShownValue();
        HB_View_Meter::draw(context, area);
    }
    float painted = -1.f;
};

// A pane of two layers over the meter, which lies on the second; the pane's layer memory is either
// a plain parameter (set from the host's thread) or a meter the pane polls.
std::string skin(const char* layerMemory)
{
    return std::string("CONTROL type='Pane' name='Pages' parent='root' bounds='0 0 200 100'\n"
                       "PROPERTY control='Pages' name='layer' id='0' value='Main'\n"
                       "PROPERTY control='Pages' name='layer' id='1' value='Levels'\n"
                       "CONTROL type='PaintedMeter' name='Level' parent='Pages' bounds='10 10 100 12'\n"
                       "PARAMETER control='Level' port='Meter Value' module='Osc1' parameter='Lvl'\n"
                       "PARAMETER control='Pages' port='LayerMem' module='Osc1' parameter='") +
           layerMemory + "'\n";
}

struct ChainRig
{
    explicit ChainRig(const char* layerMemory) : rig(skin(layerMemory), 300, 200, options())
    {
        pages = rig.controlAs<HB_View_Pane>("Pages");
        level = rig.controlAs<PaintedMeter>("Level");
        level->setLayerMask(2);
        pages->setVisible(true); // the first layer: the meter hidden
        rig.tick();
    }
    static ViewTestRig::Options options()
    {
        ViewTestRig::Options o;
        o.parameters = [](RigBridge& b)
        {
            b.add(HB_parameter("Lvl", "Level", k_meter, kUnitGeneric, 0.f, 1.f, 0.f), 1, 0.f);
            b.add(HB_parameter("Page", "Page", k_int, kUnitGeneric, 0.f, 1.f, 0.f), 1, 0.f);
            b.add(HB_parameter("PgMeter", "PgMeter", k_meter, kUnitGeneric, 0.f, 1.f, 0.f), 1, 0.f);
        };
        o.controlTypes.push_back(HB_ControlTypeInfo{"PaintedMeter", 64, 12, 0x1100, PaintedMeter::create});
        return o;
    }
    void engineWrites(const char* parameter, float value)
    {
        rig.bridge().values[static_cast<size_t>(rig.bridge().indexOf(parameter))] = value;
    }
    bool onChain(const HB_ViewControl* control)
    {
        for (HB_ViewControl* c = rig.viewMan().getTimerChainHead(); c; c = c->getTimerNext())
            if (c == control) return true;
        return false;
    }
    ViewTestRig rig;
    HB_View_Pane* pages = nullptr;
    PaintedMeter* level = nullptr;
};

void requestLayerFromHostThread(HB_View_Pane* pane, float layer)
{
    std::thread host([&] { pane->setParameterValue(HB_View_Pane::kLayerMemory, &layer); });
    host.join();
}

TEST(HB_TimerChainVisibility, AControlShownAgainPaintsTheCurrentValueInTheTickThatShowsIt)
{
    struct Case
    {
        const char* road;
        const char* layerMemory;
        std::function<void(ChainRig&, int layer)> show; // shows (1) or hides (0) the meter's layer
    };
    const Case cases[] = {
        {"the pane switched between two ticks", "Page", [](ChainRig& r, int layer) { r.pages->switchToLayer(layer); }},
        {"a layer request from the host's thread, taken by the pane's timer", "Page",
         [](ChainRig& r, int layer) { requestLayerFromHostThread(r.pages, static_cast<float>(layer)); }},
        {"the pane's meter layer memory, polled by its timer", "PgMeter",
         [](ChainRig& r, int layer) { r.engineWrites("PgMeter", static_cast<float>(layer)); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.road);
        ChainRig r(c.layerMemory);
        ASSERT_NE(r.level, nullptr);
        c.show(r, 1);
        r.engineWrites("Lvl", 0.25f);
        r.rig.tick();
        ASSERT_TRUE(r.level->isVisible());
        EXPECT_EQ(r.level->painted, 0.25f);

        c.show(r, 0);
        r.rig.tick();
        ASSERT_FALSE(r.level->isVisible());
        EXPECT_FALSE(r.onChain(r.level)) << "hidden, the meter leaves the chain";
        r.engineWrites("Lvl", 0.75f);
        r.rig.tick(3);
        EXPECT_EQ(r.level->getShownValue(), 0.25f) << "a hidden meter is not polled";

        c.show(r, 1);
        r.rig.tick();
        ASSERT_TRUE(r.level->isVisible());
        EXPECT_TRUE(r.onChain(r.level));
        EXPECT_EQ(r.level->painted, 0.75f) << "the tick that shows the meter paints the engine's value";

        r.engineWrites("Lvl", 0.5f);
        r.rig.tick();
        EXPECT_EQ(r.level->painted, 0.5f) << "shown, it polls on every tick";
    }
}

// A pane hidden with everything around it still follows its layer memory, so its children stand
// on the engine's layer when it shows again: with a plain parameter its timer rests and the host's
// request reaches it through the tick, a meter it keeps polling.
TEST(HB_TimerChainVisibility, AHiddenPaneStillFollowsItsLayerMemory)
{
    struct Case
    {
        const char* road;
        const char* layerMemory;
        std::function<void(ChainRig&)> select; // asks for the second layer
        bool runsHidden;
    };
    const Case cases[] = {
        {"a layer request from the host's thread", "Page",
         [](ChainRig& r) { requestLayerFromHostThread(r.pages, 1.f); }, false},
        {"its meter layer memory", "PgMeter", [](ChainRig& r) { r.engineWrites("PgMeter", 1.f); }, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.road);
        ChainRig r(c.layerMemory);
        ASSERT_NE(r.pages, nullptr);
        r.pages->setVisible(false);
        r.rig.tick();
        EXPECT_EQ(r.onChain(r.pages), c.runsHidden);
        c.select(r);
        r.rig.tick();
        EXPECT_EQ(r.pages->getCurrentLayer(), 1) << "the hidden pane took the layer";
        EXPECT_FALSE(r.level->isVisible()) << "its children stay hidden with it";

        r.engineWrites("Lvl", 0.75f);
        r.pages->setVisible(true);
        r.rig.tick();
        EXPECT_TRUE(r.level->isVisible());
        EXPECT_EQ(r.level->painted, 0.75f);
    }
}

// A hidden EQ view polls its modulated values only while a listen port or an exec waits on one of
// their ports, since setting the port reaches them; a watcher that comes or goes while the view is
// hidden moves it onto or off the chain, and shown again it holds the engine's value in the tick
// that shows it.
TEST(HB_TimerChainVisibility, AHiddenEQViewPollsOnlyWhileItsModulatedValuesAreWatched)
{
    using S = HB_GenericEQ_BandState;
    struct Case
    {
        const char* watcher;
        std::function<void(HB_View_GenericEQ_View&, std::vector<float>& seen)> watch; // what the exec saw
        std::function<void(HB_View_GenericEQ_View&)> unwatch;
        bool watched;
        std::vector<float> seen;
    };
    const Case cases[] = {
        {"nothing", [](HB_View_GenericEQ_View&, std::vector<float>&) {}, [](HB_View_GenericEQ_View&) {}, false, {}},
        {"a linked listen port", [](HB_View_GenericEQ_View& v, std::vector<float>&) { v.changePortNotifyCount(S::kPortFreqM, true); },
         [](HB_View_GenericEQ_View& v) { v.changePortNotifyCount(S::kPortFreqM, false); }, true, {}},
        {"an exec",
         [](HB_View_GenericEQ_View& v, std::vector<float>& seen)
         {
             HB_ViewControl::addPortExec(*v.getPort(S::kPortQM + 2), {[&v, &seen](HB_ViewMan*)
                                                                     {
                                                                         seen.push_back(*static_cast<const float*>(v.getPortParameterValue(S::kPortQM + 2)));
                                                                         return HB_Exec::Repeat::Done;
                                                                     },
                                                                     1, HB_Exec::Mode::LatestOnly});
         },
         [](HB_View_GenericEQ_View& v) { HB_ViewControl::removePortExec(*v.getPort(S::kPortQM + 2), 1); }, true, {20.f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.watcher);
        ViewTestRig::Options o;
        o.parameters = [](RigBridge& b)
        {
            b.add(HB_parameter("F1M", "F1M", k_meter, kUnitGeneric, 0.f, 100.f, 0.f), 1, 10.f);
            b.add(HB_parameter("Q3M", "Q3M", k_meter, kUnitGeneric, 0.f, 100.f, 0.f), 1, 10.f);
        };
        ViewTestRig rig("CONTROL type='GenericEQ_View' name='EQ' parent='root' bounds='10 10 221 117'\n"
                        "PARAMETER control='EQ' port='Freq band1 M' module='Osc1' parameter='F1M'\n"
                        "PARAMETER control='EQ' port='Q band3 M' module='Osc1' parameter='Q3M'\n",
                        300, 200, o);
        auto* view = rig.controlAs<HB_View_GenericEQ_View>("EQ");
        ASSERT_NE(view, nullptr);
        const auto held = [view](int port) { return *static_cast<const float*>(view->getPortParameterValue(port)); };
        const auto onChain = [&rig, view]
        {
            for (HB_ViewControl* k = rig.viewMan().getTimerChainHead(); k; k = k->getTimerNext())
                if (k == view) return true;
            return false;
        };
        const auto engineWrites = [&rig](float value)
        {
            for (const char* name : {"F1M", "Q3M"}) rig.bridge().values[static_cast<size_t>(rig.bridge().indexOf(name))] = value;
        };
        rig.tick();
        ASSERT_EQ(held(S::kPortFreqM), 10.f);
        view->setVisible(false);
        rig.tick();
        EXPECT_FALSE(onChain()) << "hidden and unwatched, the view rests";

        std::vector<float> seen;
        c.watch(*view, seen);
        const bool watched = c.watched;
        engineWrites(20.f);
        rig.tick(2);
        EXPECT_EQ(onChain(), watched);
        EXPECT_EQ(held(S::kPortFreqM), watched ? 20.f : 10.f);
        EXPECT_EQ(held(S::kPortQM + 2), watched ? 20.f : 10.f);
        EXPECT_EQ(seen, c.seen) << "an exec follows the hidden view";

        c.unwatch(*view);
        rig.tick();
        EXPECT_FALSE(onChain()) << "its last watcher gone, the view rests again";
        engineWrites(30.f);
        rig.tick(2);
        EXPECT_EQ(held(S::kPortFreqM), watched ? 20.f : 10.f);

        view->setVisible(true);
        rig.tick();
        EXPECT_TRUE(onChain());
        EXPECT_EQ(held(S::kPortFreqM), 30.f) << "shown again, the view holds the engine's value in the tick that shows it";
        EXPECT_EQ(held(S::kPortQM + 2), 30.f);
    }
}

} // namespace
