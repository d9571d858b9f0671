// The modal resonator placed below Osc 1 of the start-up sound, as the editor places it, at the
// values it waits with: its held note sits near the oscillator's own level and clears full scale.
// A patch that stores the resonator's levels plays them as stored.

#include "../../Engine/Quenta3_EngineTestRig.h"
#include "Engine/Midi/HB_MidiEvent.h"
#include "Model/HB_GridCircuit.h"
#include "Model/HB_GridStructure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{

constexpr float kRate = 48000.f;
constexpr int32_t kBlock = 256;

struct Played
{
    double rmsDb = -240.0; // the held note's second half
    double peakDb = -240.0;
};

double toDb(double x)
{
    return 20.0 * std::log10(std::max(x, 1e-12));
}

struct PlacedModalRig
{
    GridStructure structure()
    {
        GridStructure s{};
        const HB_parameter* p = rig.engine.findParameter("Grid", "Grid");
        if (const void* v = p ? rig.engine.getParameterValueComplex(p->paramNumber) : nullptr)
            std::memcpy(&s, v, sizeof s);
        return s;
    }
    // The module's waiting cell exchanged with the one below the grid's first module, active and
    // reading column 0: where the editor puts a module chosen for that cell.
    void place(const char* module)
    {
        GridStructure s = structure();
        constexpr int kTarget = GridStructure::kMaxColumns; // row 1, column 0
        for (int from = 0; from < GridStructure::kNumCells; ++from)
            if (std::strncmp(s.cells[from].name, module, sizeof s.cells[from].name) == 0)
            {
                s.cells[from].flags = (s.cells[from].flags & ~0xF03u) | HB_GridCircuit::kCellActive |
                                      HB_GridCircuit::kCellInputColumn0;
                std::swap(s.cells[from], s.cells[kTarget]);
                rig.engine.setParameterValueComplex(rig.engine.findParameter("Grid", "Grid")->paramNumber, &s,
                                                    0);
                for (int b = 0; b < 4; ++b) // the idle work maps what was placed
                {
                    rig.engine.idle(50.f);
                    rig.render(kBlock, kRate);
                }
                return;
            }
        ADD_FAILURE() << module << " waits in no cell of the voice grid";
    }
    Played play(int key)
    {
        rig.engine.queueMidiEventFields(kMidiEventNoteOn, 0, 0, float(key), 100.f);
        std::vector<float> held;
        Played p;
        for (int b = 0; b < 188; ++b) // a second held
        {
            rig.render(kBlock, kRate);
            for (const std::vector<float>* side : {&rig.left, &rig.right})
                for (float x : *side)
                    p.peakDb = std::max(p.peakDb, toDb(std::abs(x)));
            if (b >= 94) held.insert(held.end(), rig.left.begin(), rig.left.end());
        }
        rig.engine.queueMidiEventFields(kMidiEventNoteOn, 0, 0, float(key), 0.f);
        for (int b = 0; b < 400; ++b)
            rig.render(kBlock, kRate);
        p.rmsDb = toDb(q3enginetest::blockRms(held));
        return p;
    }
    q3enginetest::EngineRig rig;
};

} // namespace

// The start-up sound's detuned stack gives the level a musician first hears; the Init patch's single
// steady tone rings the resonator's one mode hardest, and still clears full scale.
TEST(ModalPlacedLevel, APlacedResonatorAtItsWaitingValuesSitsBesideOscOneWithoutClipping)
{
    struct Case
    {
        bool init;
        int key;
        double withinDb; // of Osc 1 alone; 0: only the peak is asked for
    };
    const Case cases[] = {
        {false, 45, 4.0}, {false, 69, 4.0}, {false, 93, 0.0}, {true, 45, 0.0}, {true, 93, 0.0}};
    for (const char* module : {"Modal1", "Modal2"})
        for (const Case& c : cases)
        {
            PlacedModalRig r;
            if (c.init) r.rig.engine.applyInitState(nullptr);
            r.rig.set("Env1", "Release", 0.f);
            const Played alone = r.play(c.key);
            ASSERT_GT(alone.rmsDb, -40.0) << "the patch plays";
            r.place(module);
            const Played placed = r.play(c.key);
            const std::string where = std::string(module) +
                                      (c.init ? " after Init" : " in the start-up sound") + " at key " +
                                      std::to_string(c.key);
            if (c.withinDb > 0.0)
            {
                EXPECT_NEAR(placed.rmsDb, alone.rmsDb, c.withinDb) << where;
            }
            EXPECT_LT(placed.peakDb, -1.0) << where;
            EXPECT_GT(placed.rmsDb, alone.rmsDb - 12.0) << where << ": still heard";
        }
}

// A patch saved with the resonator placed stores its volume; loaded into a fresh engine it plays
// the stored value, not the one a newly placed module waits with.
TEST(ModalPlacedLevel, AStoredVolumeIsPlayedAsStored)
{
    PlacedModalRig saved;
    saved.rig.set("Env1", "Release", 0.f);
    saved.place("Modal1");
    const Played waiting = saved.play(57);
    saved.rig.set("Modal1", "Volume", 50.f);
    const Played stored = saved.play(57);
    int32_t length = 0;
    const char* block = saved.rig.engine.getStateInfo(&length, 0, nullptr);
    const std::string state(block, static_cast<size_t>(std::max(length, 0)));

    PlacedModalRig loaded;
    ASSERT_TRUE(loaded.rig.engine.setStateInfo(state.data(), static_cast<int32_t>(state.size())));
    EXPECT_EQ(loaded.rig.get("Modal1", "Volume"), 50.f);
    const Played again = loaded.play(57);
    EXPECT_NEAR(again.rmsDb, stored.rmsDb, 0.1);
    EXPECT_GT(stored.rmsDb - waiting.rmsDb, 10.0) << "the stored volume, not the waiting one";
}
