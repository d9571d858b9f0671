// The snapshot dial: selecting another snapshot re-points the ports of every control bound to one
// of its 64 listed parameters (message 69 to all controls). 64 entries with 8 snapshots each, one
// bound control per entry among 256 controls in the editor; time per selection.
#include "../../tests/HB_View/Support/ViewCoreTestRig.h"
#include "Controls/Generic/Dials/HB_View_SnapshotDial.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{

constexpr int kEntries = 64, kSnapshots = 8, kControls = 256;

void BM_SelectSnapshotOf64Entries(benchmark::State& state)
{
    viewcoretest::TableBridge bridge;
    bridge.add(viewcoretest::floatParameter("Pos", 0.f, kSnapshots), 1, 0.f);
    std::vector<int32_t> bases;
    for (int e = 0; e < kEntries; ++e)
        for (int s = 0; s < kSnapshots; ++s)
        {
            const std::string name = "E" + std::to_string(e) + "S" + std::to_string(s);
            const int32_t id = bridge.add(viewcoretest::floatParameter(name.c_str(), 0.f, 1.f), 1, 0.f);
            if (s == 0) bases.push_back(id);
        }
    bridge.publish();
    HB_ViewMan viewMan(&bridge, 0, nullptr);
    const HB_Rect bounds{0.f, 0.f, 129.f, 129.f};
    auto* dial = new HB_View_SnapshotDial(&viewMan, &bounds);
    viewMan.addTopControl(dial, false);
    for (int32_t base : bases)
    {
        dial->addEntry(base);
        dial->setEntryOffset(dial->getEntryCount() - 1, base + 1);
    }
    for (int c = 0; c < kControls; ++c)
    {
        auto* control = new viewcoretest::TestControl(&viewMan);
        viewMan.addTopControl(control, false);
        if (c < kEntries)
            control->connectParameterPort(viewcoretest::TestControl::kValue,
                                          bridge.getParamInfo(bases[static_cast<size_t>(c)], false));
    }
    int32_t k = 0;
    for (auto _ : state)
    {
        k = (k + 1) % kSnapshots;
        dial->selectSnapshot(k);
    }
    state.SetLabel("per selection; goal < 1 ms");
}
BENCHMARK(BM_SelectSnapshotOf64Entries)->Unit(benchmark::kMicrosecond);

} // namespace
