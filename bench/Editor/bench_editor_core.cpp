// The editor core: refreshing every bound control after a preset load, and one publication into
// the port ring from a host thread.
#include "../../tests/HB_View/Support/ViewCoreTestRig.h"
#include "Core/Format/HB_STD_Format.h"
#include "ViewMan/Tick/HB_PortExecRing.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{

// 1000 parameters, each shown by two controls, as after a preset load: every value is new.
void BM_RefreshBoundParameters(benchmark::State& state)
{
    constexpr int kParameters = 1000;
    viewcoretest::TableBridge bridge;
    for (int i = 0; i < kParameters; ++i)
    {
        char name[16];
        HB_STD::sprintv(name, "P%d", i);
        bridge.add(viewcoretest::floatParameter(name, 0.f, 10.f), 1, 0.f);
    }
    HB_ViewMan viewMan(&bridge, 0, nullptr);
    for (int i = 0; i < 2 * kParameters; ++i)
    {
        auto* control = new viewcoretest::TestControl(&viewMan);
        viewMan.addTopControl(control, false);
        control->connectParameterPort(viewcoretest::TestControl::kValue, bridge.getParamInfo(i / 2, false));
    }
    float next = 0.f;
    for (auto _ : state)
    {
        next = next > 9.f ? 0.f : next + 0.5f;
        for (float& value : bridge.values) value = next;
        bridge.getFirstParameter();
        viewMan.drawDirtyRegions(nullptr);
    }
    state.SetItemsProcessed(state.iterations() * kParameters);
}
BENCHMARK(BM_RefreshBoundParameters)->Unit(benchmark::kMicrosecond);

void BM_RingPublication(benchmark::State& state)
{
    HB_PortExecRing ring;
    HB_ControlPort port;
    uint64_t published = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(ring.tryPublish(&port));
        if (++published % HB_PortExecRing::kCapacity == 0) ring.drain([](HB_ControlPort*) {});
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RingPublication);

} // namespace
