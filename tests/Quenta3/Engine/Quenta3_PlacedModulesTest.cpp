// Every module a musician places into either grid of the start-up sound, as the editor places it (the
// module's hidden cell exchanged with the cell below the grid's first module, made active and reading
// its column), starts where it sounds: the held note still reaches the outputs, and through a filter
// its fundamental. Measured from the rendered samples against the same note without the module.

#include "Engine/Midi/HB_MidiEvent.h"
#include "Model/HB_GridCircuit.h"
#include "Model/HB_GridStructure.h"
#include "Quenta3_EngineTestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{

constexpr float kRate = 48000.f;
constexpr int kKey = 57;

struct PlacedRig
{
    PlacedRig()
    {
        // the start-up sound with short envelopes, so each note ends before the next module's
        rig.set("Env1", "Attack", 0.f);
        rig.set("Env1", "Release", 0.f);
    }
    // The left output of a note held for a second, from its middle on.
    std::vector<float> playNote()
    {
        std::vector<float> out;
        rig.engine.queueMidiEventFields(kMidiEventNoteOn, 0, 0, float(kKey), 100.f);
        for (int b = 0; b < 188; ++b)
        {
            rig.render(256, kRate);
            if (b >= 94) out.insert(out.end(), rig.left.begin(), rig.left.end());
        }
        rig.engine.queueMidiEventFields(kMidiEventNoteOn, 0, 0, float(kKey), 0.f);
        for (int b = 0; b < 400; ++b) // the release and any tail the module leaves
            rig.render(256, kRate);
        return out;
    }
    GridStructure structure(const char* grid)
    {
        GridStructure s{};
        const HB_parameter* p = rig.engine.findParameter(grid, "Grid");
        if (const void* v = p ? rig.engine.getParameterValueComplex(p->paramNumber) : nullptr)
            std::memcpy(&s, v, sizeof s);
        return s;
    }
    void apply(const char* grid, const GridStructure& s)
    {
        rig.engine.setParameterValueComplex(rig.engine.findParameter(grid, "Grid")->paramNumber, &s, 0);
        for (int b = 0; b < 4; ++b) // the idle work maps what was placed
        {
            rig.engine.idle(50.f);
            rig.render(256, kRate);
        }
    }
    q3enginetest::EngineRig rig;
};

// Level of the sound at f (a Hann-windowed DFT bin over the whole block).
double levelAt(const std::vector<float>& x, double f)
{
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(x.size() - 1));
        re += x[i] * hann * std::cos(2.0 * M_PI * f * double(i) / kRate);
        im -= x[i] * hann * std::sin(2.0 * M_PI * f * double(i) / kRate);
    }
    return std::hypot(re, im);
}

std::string nameOf(const GridCell& cell)
{
    return std::string(cell.name, strnlen(cell.name, sizeof cell.name));
}

} // namespace

TEST(Quenta3PlacedModules, EveryModulePlacedIntoEitherGridKeepsTheNoteSoundingAndAFilterPassesItsFundamental)
{
    PlacedRig r;
    // the start-up sound's oscillator plays an octave below the key
    const double fundamental = 440.0 * std::exp2((kKey - 12 - 69) / 12.0);
    const std::vector<float> reference = r.playNote();
    const double alone = levelAt(reference, fundamental), aloneRms = q3enginetest::blockRms(reference);
    ASSERT_GT(alone, 1.0) << "the start-up sound plays";
    int placed = 0;
    for (const char* grid : {"Grid", "FXGrid"})
    {
        const GridStructure home = r.structure(grid);
        ASSERT_EQ(home.tag, GridStructure::kTag) << grid;
        for (int from = 0; from < GridStructure::kNumCells; ++from)
        {
            const GridCell& cell = home.cells[from];
            if (cell.name[0] == 0 || !(cell.flags & 0x2u) || (cell.flags & HB_GridCircuit::kCellActive)) continue;
            // as the editor installs it: exchanged with the cell below the first, active, reading column 0
            GridStructure s = home;
            constexpr int kTarget = GridStructure::kMaxColumns; // row 1, column 0
            s.cells[from].flags = (s.cells[from].flags & ~0xF03u) | HB_GridCircuit::kCellActive |
                                  HB_GridCircuit::kCellInputColumn0;
            std::swap(s.cells[from], s.cells[kTarget]);
            r.apply(grid, s);
            const std::vector<float> played = r.playNote();
            const double level = levelAt(played, fundamental), rms = q3enginetest::blockRms(played);
            const std::string name = nameOf(s.cells[kTarget]);
            EXPECT_GT(rms, aloneRms * 0.03) << name << " placed into " << grid << " keeps the note sounding at "
                                            << 20.0 * std::log10(rms / aloneRms) << " dB";
            // a filter starts open: the saw's fundamental passes it
            if (name.rfind("Filter", 0) == 0)
            {
                EXPECT_GT(level, alone * 0.5) << name << " placed into " << grid << " passes "
                                              << 20.0 * std::log10(level / alone) << " dB of the fundamental";
            }
            r.apply(grid, home);
            ++placed;
        }
    }
    EXPECT_GT(placed, 60) << "the free modules of both grids";
}
