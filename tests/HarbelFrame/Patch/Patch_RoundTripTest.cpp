// Writing the host state and reading it back restores every parameter that the patch text carries,
// numbers and complex values alike, in an engine of several modules with a grid.

#include "Model/HB_GridCircuit.h"
#include "Patch/HB_ModSourceTables.h"
#include "PatchReaderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{

using patchtest::floatParam;
using patchtest::intParam;

// One parameter of each kind that is written differently: plain number, named option, source
// selector, text, bytes and reference. Lck and Inst are there because a restore sets them and a
// load does not. Position 1 must stay Mode, since the rig gives its option names by that number.
std::vector<HB_parameter> oscillatorParameters()
{
    return {floatParam("Cut", -12, 12, 0),
            intParam("Mode", 0, 2, 0, 0x4000),
            intParam("Src", 0, 12, 0, HB_ModSourceTables::kModSourceSelector),
            floatParam("Lck", 0, 1, 0, kParamFlagLocked),
            intParam("Inst", 0, 9, 0, kParamFlagNoPreset),
            patchtest::textParam("Txt", 32),
            patchtest::bytesParam("Blob", 64, 0x8000000),
            patchtest::bytesParam("Words", 32),
            patchtest::targetParam("Ref")};
}

struct RoundTripRig
{
    RoundTripRig()
        : pe(
              [this](enginetest::TestAudioMan& e)
              {
                  // Two modules with the same parameters, so a value that landed in the wrong
                  // section would show up as a difference.
                  for (const char* name : {"Osc1: Oscillator 1", "Osc2: Oscillator 2"})
                  {
                      auto* osc = new patchtest::PatchModule(&e, name, oscillatorParameters());
                      osc->nameOptions(1, {"Sine", "Saw", "Square Wave"});
                      e.addModule(osc);
                  }
                  e.addModule(new patchtest::PatchModule(
                      &e, "LFO1: LFO 1", {floatParam("Rate", 0, 50, 1), floatParam("Dpt", 0, 100, 0)}, 2));
                  grid = new HB_GridCircuit(&e, "FXGrid: FX Grid", 2, 0, 4, 4);
                  e.addModule(grid);
                  for (const char* name : {"Dly1: Delay 1", "Rev1: Reverb 1"})
                  {
                      auto* cell = new patchtest::PatchModule(&e, name, {floatParam("Mix", 0, 100, 50)});
                      // The delay and the reverb are handed to the grid and not to the engine, so
                      // they get the engine's host here by a call of their own.
                      grid->add(cell);
                      cell->setHost(e.getHost());
                  }
              })
    {
    }

    // Parameters a patch text carries: not hidden, not flagged 0x400, not meters; the CPU
    // reporter's texts are reports it writes itself, not settings.
    std::vector<int32_t> carried()
    {
        const int32_t reporter = pe.engine.findModuleIndex("CPU Rep");
        std::vector<int32_t> out;
        for (int32_t i = 0; i < pe.paraMan().getParameterCount(); ++i)
        {
            const HB_parameter& p = *pe.paraMan().getParameterRecord(i);
            // The low byte of the type is the kind of parameter. Higher bits may be set as well,
            // so the kind is compared only after masking.
            if ((p.type & 0xff) != k_meter && !(p.flags & (kParamFlagHidden | kParamFlagNoKeyboard)) &&
                p.moduleNumber != reporter)
                out.push_back(i);
        }
        return out;
    }

    // A value of the parameter's range that the text writes exactly (two decimals), chosen by
    // round: every round gives another one.
    float valueFor(const HB_parameter& p, int32_t round)
    {
        const float span = p.maxValue - p.minValue;
        if ((p.type & 0xff) == k_target) return static_cast<float>(round % 5); // parameters 0..4
        // Whole numbers walk through the range and wrap: with 0 to 12, round 0 gives 1 and round 1
        // gives 2, with 0 to 1 they give 1 and 0. A range narrower than 1 has just one value,
        // which then is the same in each round.
        if ((p.type & 0xff) == k_int)
            return span < 1.f
                       ? p.minValue
                       : p.minValue + static_cast<float>((round + 1) % (static_cast<int32_t>(span) + 1));
        // A quarter of the range in even rounds and three quarters in odd ones: Cut from -12 to 12
        // gets -6 in round 0 and 6 in round 1.
        const float raw = p.minValue + span * (0.25f + 0.5f * static_cast<float>(round % 2));
        return std::round(raw * 100.f) / 100.f;
    }

    // Goes through the engine's own setters: numbers through the plain one, complex values through
    // the one that takes a pointer and a size.
    void setEverything(int32_t round)
    {
        for (int32_t i : carried())
        {
            const HB_parameter& p = *pe.paraMan().getParameterRecord(i);
            if ((p.type & 0xff) != k_complex)
            {
                pe.engine.setParameterValue(i, false, valueFor(p, round));
                continue;
            }
            // The grid takes a structure that names its cells, so it gets a valid layout and not a
            // byte pattern.
            if (std::strcmp(p.shortName, "Grid") == 0)
            {
                setGrid(round);
                continue;
            }
            // For a complex parameter the maximum is its size in bytes.
            const int32_t size = static_cast<int32_t>(p.maxValue);
            std::vector<uint8_t> bytes(static_cast<size_t>(size), 0);
            // Parameters of this type get a terminated text, with the rest of the buffer left at
            // zero, and the others a byte pattern. Every seventh byte of the pattern, starting
            // with the first, is zero, so a writer that stopped at a zero would lose data. The
            // other bytes grow by one from round to round: k 1 and i 10 give 23, then 24.
            if ((p.type & 0xffff) == 0x604)
                std::snprintf(reinterpret_cast<char*>(bytes.data()), bytes.size(), "text %d-%d", i, round);
            else
                for (int32_t k = 0; k < size; ++k)
                    bytes[static_cast<size_t>(k)] = static_cast<uint8_t>(k % 7 == 0 ? 0 : k * 13 + i + round);
            pe.engine.setParameterValueComplex(i, bytes.data(), size);
        }
    }

    // Round 0 puts the delay above the reverb, round 1 the other way round.
    void setGrid(int32_t round)
    {
        // Starts from the current structure, so what lies outside the cells keeps its value. The
        // cells are cleared first, or names from the round before would remain.
        GridStructure layout = grid->getCurrentStructure();
        std::memset(layout.cells, 0, sizeof(layout.cells));
        const char* first = round % 2 == 0 ? "Dly1" : "Rev1";
        const char* second = round % 2 == 0 ? "Rev1" : "Dly1";
        // Copying with a length of 8 fills the bytes behind the four letters with zeros.
        std::strncpy(layout.at(0, 0).name, first, 8);
        layout.at(0, 0).flags = HB_GridCircuit::kCellActive | HB_GridCircuit::kCellInputColumn0;
        std::strncpy(layout.at(1, 0).name, second, 8);
        layout.at(1, 0).flags = HB_GridCircuit::kCellActive | HB_GridCircuit::kCellInputColumn0;
        pe.engine.setParameterValueComplex(pe.index("FXGrid", "Grid"), &layout, sizeof(layout));
    }

    // Both vectors run in step with carried(): entry k belongs to the k-th carried parameter. A
    // parameter that is not complex has an empty byte list there, which keeps the positions equal.
    struct Snapshot
    {
        std::vector<float> values;
        std::vector<std::vector<uint8_t>> bytes;
    };
    Snapshot take()
    {
        Snapshot s;
        for (int32_t i : carried())
        {
            const HB_parameter& p = *pe.paraMan().getParameterRecord(i);
            s.values.push_back(pe.engine.getParameterValue(i, false));
            std::vector<uint8_t> bytes;
            // The bytes are copied out, so later changes in the engine do not alter a snapshot
            // already taken. A null pointer leaves the list empty.
            if ((p.type & 0xff) == k_complex)
                if (const auto* data = static_cast<const uint8_t*>(pe.engine.getParameterValueComplex(i)))
                    bytes.assign(data, data + static_cast<size_t>(p.maxValue));
            s.bytes.push_back(bytes);
        }
        return s;
    }

    // Stands before pe for the same reason as in the reader's rig: the callback given to pe sets
    // it, and its nullptr must not be stored afterwards.
    HB_GridCircuit* grid = nullptr;
    patchtest::PatchEngine pe;
};

} // namespace

TEST(PatchRoundTrip, EveryCarriedParameterComesBackExactly)
{
    RoundTripRig rig;
    rig.setEverything(0);
    const RoundTripRig::Snapshot before = rig.take();

    int32_t length = 0;
    const char* block = rig.pe.engine.getStateInfo(&length, 0, nullptr);
    ASSERT_GT(length, 0);
    // Copied by length, since zero bytes must not end it, and before the values change, so the
    // text is the one of round 0 whatever the engine does with its block later.
    const std::string state(block, static_cast<size_t>(length));
    ASSERT_NE(state.find("$$$$"), std::string::npos) << "the complex values travel in the section";

    rig.setEverything(1);
    const RoundTripRig::Snapshot changed = rig.take();
    // Mode 1, because the locked and instance parameters are among those compared and an ordinary
    // load would leave them at round 1.
    rig.pe.engine.setStateInfo(state.data(), length, 1);
    const RoundTripRig::Snapshot after = rig.take();

    const std::vector<int32_t> ids = rig.carried();
    // Counts what round 1 really changed. Without this, a restore that did nothing could pass on
    // parameters that had kept their value.
    int32_t differed = 0;
    for (size_t k = 0; k < ids.size(); ++k)
    {
        const HB_parameter& p = *rig.pe.paraMan().getParameterRecord(ids[k]);
        EXPECT_EQ(after.values[k], before.values[k]) << p.longName;
        EXPECT_EQ(after.bytes[k], before.bytes[k]) << p.longName;
        differed += changed.values[k] != before.values[k] || changed.bytes[k] != before.bytes[k];
    }
    EXPECT_GT(differed, static_cast<int32_t>(ids.size()) / 2) << "the change touched the parameters";
    // Round 0 puts the delay on top, so after round 1 had swapped the two the restored layout must
    // name it first again.
    EXPECT_EQ(std::string(rig.grid->getCurrentStructure().at(0, 0).name), "Dly1");
}

TEST(PatchRoundTrip, ALoadKeepsLockedAndInstanceParameters)
{
    RoundTripRig rig;
    rig.setEverything(0);
    int32_t length = 0;
    const char* block = rig.pe.engine.getStateInfo(&length, 0, nullptr);
    const std::string state(block, static_cast<size_t>(length));
    // Round 1 moves Lck from 0.25 to 0.75 and Inst from 1 to 2, so keeping them differs from
    // taking them out of the text.
    rig.setEverything(1);
    const float locked = rig.pe.value("Osc1", "Lck");
    const float instance = rig.pe.value("Osc2", "Inst");
    rig.pe.engine.setStateInfo(state.data(), length, 0);
    EXPECT_EQ(rig.pe.value("Osc1", "Lck"), locked);
    EXPECT_EQ(rig.pe.value("Osc2", "Inst"), instance);
    // Cut carries no such flag and returns to its value of round 0, which is -6. This shows that
    // the load took place.
    EXPECT_EQ(rig.pe.value("Osc1", "Cut"), rig.valueFor(*rig.pe.engine.findParameter("Osc1", "Cut"), 0));
}
