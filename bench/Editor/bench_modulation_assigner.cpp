// Modulation assigners on the GUI timer: one tick of 16 idle assigners over a matrix of 32 slots and
// 200 bound modulation clients (the signature walk runs every 15 to 30 ticks, so most ticks cost a
// counter), and one tick of a highlighted assigner refreshing the depths of its clients.
#include "../../tests/HB_View/Support/ViewCoreTestRig.h"
#include "Controls/Modulation/HB_View_ModAssigner.h"
#include "Controls/Modulation/HB_View_ModClient.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace
{

// Times the timer calls of modulation assigners against a matrix made of ordinary bridge
// parameters. AssignerBench fills the bridge, puts the clients and the assigners under one root
// and ticks the view manager until the start-up work is over. One benchmark then calls timer() on
// all 16 assigners, the other switches one assigner's highlight on and ticks that one alone. The
// order in which parameters are added matters, because ids are computed from it and not stored.
const int32_t kKinds[] = {0, 1, 2, 5};
// The 4 is the length of kKinds and has to follow it. Both tables sit at namespace scope, so the
// pointers handed to setup() outlive every client.
const HB_PortDescriptor kPorts[] = {{0, "Value", 4, kKinds}};

// A modulation client reduced to one port. The constructor declares the port through setup(),
// which has to happen before the rig connects port 0.
class BenchClient : public HB_View_ModClient
{
  public:
    BenchClient(HB_ViewMan* viewMan, HB_Rect bounds) : HB_View_ModClient(viewMan, &bounds)
    {
        setup(0, 1, kPorts, 0, nullptr, 0, nullptr, 0, nullptr, false);
        setVisible(true);
    }
    const char* getTypeName() const override { return "BenchClient"; }
};

// Uses one name for both name fields. The flags are added to those the constructor set, so the
// default of 0 changes nothing.
HB_parameter intParameter(const char* name, float minimum, float maximum, float byDefault, uint32_t flags = 0)
{
    HB_parameter p(name, name, k_int, kUnitGeneric, minimum, maximum, byDefault);
    p.flags |= flags;
    return p;
}

// 200 modulatable parameters in module 1, then "MM1".."MM32", each slot routing source (k % 16) + 1
// to parameter k * 6 + 1; 16 assigners of sources 1..16 and one client per parameter.
struct AssignerBench
{
    AssignerBench()
    {
        // These go in first so that parameter i has id i, which the clients' binding and the
        // matrix targets below both rely on.
        for (int i = 0; i < 200; ++i)
        {
            HB_parameter p = viewcoretest::floatParameter(("P" + std::to_string(i)).c_str(), 0.f, 1.f);
            p.flags |= kParamFlagMidiLearnable;
            bridge.add(p, 1, 0.f);
        }
        for (int k = 0; k < 32; ++k)
        {
            bridge.addModule(("MM" + std::to_string(k + 1)).c_str());
            // Computed, not taken from addModule(): "MM1" is module 2 and "MM32" is 33, which
            // counts on ids 0 and 1 being in use before the first call.
            const int32_t id = 2 + k;
            bridge.add(intParameter("Active", 0, 1, 1), id, 1.f);
            // With 32 slots and 16 sources, each source feeds two slots: k = 0 and k = 16 both get
            // source 1.
            bridge.add(intParameter("Source", 0, 40, 0, 0x94), id, static_cast<float>(k % 16 + 1));
            bridge.add(intParameter("Via", 0, 40, 0, 0x94), id, 0.f);
            bridge.add(viewcoretest::floatParameter("ViaDpt", -100.f, 100.f), id, 0.f);
            // The target is a parameter id: slot 0 aims at 1, slot 16 at 97, slot 31 at 187. All
            // are different and below 200, so each slot's target has a client bound to it.
            bridge.add(HB_parameter("Dest1", "Target1", k_target, kUnitGeneric, -1.f, 100000.f, -1.f), id,
                       static_cast<float>(k * 6 + 1));
            bridge.add(viewcoretest::floatParameter("Depth1", -100.f, 100.f), id, 10.f);
            for (const char* stem : {"Curve1", "Qntze1", "Rect1", "SH1", "Slew1"}) bridge.add(intParameter(stem, 0, 5, 0), id, 0.f);
        }
        viewMan = std::make_unique<HB_ViewMan>(&bridge, 0, nullptr);
        root = new viewcoretest::TestControl(viewMan.get(), {0.f, 0.f, 1200.f, 800.f});
        viewMan->addTopControl(root, false);
        for (int i = 0; i < 200; ++i)
        {
            auto* client = new BenchClient(viewMan.get(), {static_cast<float>(i % 20) * 60.f, static_cast<float>(i / 20) * 60.f, 50.f, 50.f});
            root->addChildControl(client);
            client->connectParameterPort(0, bridge.getParamInfo(i, false));
        }
        for (int s = 0; s < 16; ++s)
        {
            const HB_Rect bounds{static_cast<float>(s) * 70.f, 700.f, 64.f, 12.f};
            auto* assigner = new HB_View_ModAssigner(viewMan.get(), &bounds);
            // Sources count from 1, so assigner 0 stands for source 1, the one that slots 0 and 16
            // use.
            assigner->setSourceIndex(s + 1);
            root->addChildControl(assigner);
            assigners[s] = assigner;
        }
        viewMan->setEditMode(false);
        viewMan->updateTimerChain();
        // Forty ticks exceed the longest interval of 30 between signature walks, so the first walk
        // does not fall into the measured loop.
        for (int i = 0; i < 40; ++i) viewMan->timerTick(); // every assigner has its signature
    }
    ~AssignerBench() { viewMan->beforeDelete(); }

    // Declared before the view manager, so the bridge is destroyed after it.
    viewcoretest::TableBridge bridge;
    std::unique_ptr<HB_ViewMan> viewMan;
    viewcoretest::TestControl* root = nullptr;
    HB_View_ModAssigner* assigners[16] = {};
};

void BM_TickOf16IdleAssigners(benchmark::State& state)
{
    AssignerBench bench;
    for (auto _ : state)
    {
        // Calling the assigners directly leaves out the rest of a view manager tick, such as the
        // timers of the 200 clients.
        for (HB_View_ModAssigner* a : bench.assigners) a->timer();
        benchmark::DoNotOptimize(bench.assigners[0]->getMatrixSignature());
    }
}
BENCHMARK(BM_TickOf16IdleAssigners)->Unit(benchmark::kMicrosecond);

void BM_TickOfAHighlightedAssigner(benchmark::State& state)
{
    AssignerBench bench;
    HB_View_ModAssigner* a = bench.assigners[0];
    // Highlighting and the first tick after it are done outside the loop, so that only repeated
    // refreshes are timed.
    a->updateMatrixClients(true);
    a->timer();
    for (auto _ : state)
    {
        a->timer();
        benchmark::DoNotOptimize(a->getMatrixClients().size());
    }
    // Reports how many clients the refresh covers, without which the time per tick cannot be
    // compared between runs.
    state.counters["clients"] = static_cast<double>(a->getMatrixClients().size());
}
BENCHMARK(BM_TickOfAHighlightedAssigner)->Unit(benchmark::kMicrosecond);

} // namespace
