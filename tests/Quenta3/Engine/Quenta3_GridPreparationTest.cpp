// A grid module's memory is mapped on the main thread when the module is placed, not at init: the
// second reverb's pool, a modulation effect's delay rings, the voices of a filter, a comb and a
// modal resonator (and the resonator's table sets) and an oscillator's voice records stay untouched
// (the voices unbuilt) in a fresh engine, and a module placed later by a state, a preset or
// "setCell" sounds exactly as one prepared from the start.

#include "Core/System/HB_RealTimeThread.h"
#include "Effects/ModFX/Quenta3_StereoEffect.h"
#include "Effects/Modal/Quenta3_HB_ModalResonator.h"
#include "Engine/Midi/HB_MidiEvent.h"
#include "Model/HB_ModuleInfo.h"
#include "Model/HB_PageMapping.h"
#include "Model/HB_SimpleAudioObject.h"
#include "Oscillator/Quenta3_Oscillator.h"
#include "Quenta3_EngineTestRig.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using q3enginetest::EngineRig;

namespace
{

struct Span
{
    const void* begin;
    size_t bytes;
};

// The memory a module's render writes first: the reverb's pool, the modulation effect's rings.
std::vector<Span> poolOf(HB_AudioObject* m)
{
    const HB_AudioObject::SharedMemoryRecord* record = m->getSharedMemoryRecord();
    if (!record || !record->data) return {};
    return {{record->data, HB_PageMapping::roundUpToHugePages(static_cast<size_t>(record->size))}};
}
std::vector<Span> ringsOf(HB_AudioObject* m)
{
    auto* fx = static_cast<Quenta3_StereoEffectImpl*>(m);
    std::vector<Span> spans;
    for (int32_t v = 0; v < fx->getNumVoices(); ++v)
    {
        auto* voice = static_cast<Quenta3_StereoEffectImpl::VoiceType*>(fx->getVoice(v));
        for (const Q3_BBDLine* line : voice->state().elements)
            spans.push_back({line->ring(), sizeof(float) * static_cast<size_t>(line->capacity())});
    }
    return spans;
}

// The whole pages of every voice object, past the slot's header.
std::vector<Span> voicesOf(HB_AudioObject* m)
{
    auto* simple = static_cast<HB_SimpleAudioObject*>(m);
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    std::vector<Span> spans;
    for (int32_t slot = 0; HB_SimpleAudioObject::VoiceHeader* header = simple->getVoiceHeader(slot); ++slot)
    {
        const auto begin = reinterpret_cast<uintptr_t>(header) + HB_SimpleAudioObject::kVoiceHeaderSize;
        const uintptr_t first = (begin + page - 1) & ~(page - 1);
        const uintptr_t end = (begin + static_cast<uintptr_t>(simple->getVoiceSize())) & ~(page - 1);
        if (end > first) spans.push_back({reinterpret_cast<const void*>(first), end - first});
    }
    return spans;
}

// The pages of the part every renderer writes (tables and state) of the records the oscillator maps
// ahead; the flags of every record lie in it too.
std::vector<Span> oscillatorVoicesOf(HB_AudioObject* m)
{
    auto* osc = static_cast<Quenta3_Oscillator*>(m);
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    std::vector<Span> spans;
    for (int32_t v = 0; v < std::min(osc->getVoiceSlots(), Quenta3_Oscillator::kVoicesMappedAhead); ++v)
    {
        const auto begin = reinterpret_cast<uintptr_t>(osc->voiceAt(v));
        const uintptr_t first = (begin + page - 1) & ~(page - 1);
        const uintptr_t end = (begin + offsetof(Quenta3_Oscillator::Voice, fxState)) & ~(page - 1);
        if (end > first) spans.push_back({reinterpret_cast<const void*>(first), end - first});
    }
    return spans;
}

// Voices are built when the module is prepared, and allocate their pool or rings then.
std::vector<Span> voicesAndPoolOf(HB_AudioObject* m)
{
    std::vector<Span> spans = voicesOf(m);
    for (const Span& pool : poolOf(m))
        spans.push_back(pool);
    return spans;
}
std::vector<Span> voicesAndRingsOf(HB_AudioObject* m)
{
    std::vector<Span> spans = voicesOf(m);
    for (const Span& ring : ringsOf(m))
        spans.push_back(ring);
    return spans;
}

enum class Grid
{
    kFX,
    kVoice
};

// A grid module the start-up patch leaves out, set up to sound.
struct Unplaced
{
    const char* key;
    Grid grid;
    std::vector<Span> (*memory)(HB_AudioObject*);
    void (*setUp)(EngineRig&);
};
const Unplaced kUnplaced[] = {
    {"Rev2", Grid::kFX, &voicesAndPoolOf,
     [](EngineRig& rig)
     {
         rig.set("Rev2", "Algo", 1.f); // the plate, on the pool
         rig.set("Rev2", "DryWet", 80.f);
         rig.set("Rev2", "Decay", 70.f);
     }},
    {"ModFX2", Grid::kFX, &voicesAndRingsOf,
     [](EngineRig& rig)
     {
         rig.set("ModFX2", "Mode", 0.f); // "Analog": the bucket-brigade rings
         rig.set("ModFX2", "drywet", 70.f);
         rig.set("ModFX2", "depth", 60.f);
     }},
    {"Filter2", Grid::kVoice, &voicesOf,
     [](EngineRig& rig)
     {
         rig.set("Filter2", "Cut", 70.f);
         rig.set("Filter2", "Res", 60.f);
     }},
    {"Comb1", Grid::kVoice, &voicesOf, [](EngineRig& rig) { rig.set("Comb1", "FB", 70.f); }},
    {"Modal1", Grid::kVoice, &voicesOf,
     [](EngineRig& rig)
     {
         rig.set("Modal1", "Decay", 60.f);
         rig.set("Modal1", "MatchAg", 2.f); // "Morph": its morpher prepared for the density's modes
         rig.set("Modal1", "Blend", 40.f);
     }},
    {"Osc2", Grid::kVoice, &oscillatorVoicesOf,
     [](EngineRig& rig)
     {
         rig.set("Osc2", "Vol", 80.f);
         rig.set("Osc2", "Pitch", 7.f);  // a fifth above the first oscillator
         rig.set("Osc2", "Render", 1.f); // additive: its partials' part mapped when placed
         rig.set("Osc2", "PhsRst", 0.f); // random start phases, from each voice's seeds
     }},
};

HB_GridCircuit* gridOf(EngineRig& rig, const Unplaced& u)
{
    return u.grid == Grid::kFX ? rig.engine.getFXGrid() : rig.engine.getVoiceGrid();
}

HB_AudioObject* module(EngineRig& rig, const Unplaced& u)
{
    return HB_AudioObject::findByKey(gridOf(rig, u), u.key);
}

// The resident share of a module's first-written memory (0 to 1).
double residentShare(EngineRig& rig, const Unplaced& u)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    size_t resident = 0, all = 0;
    for (const Span& span : u.memory(module(rig, u)))
    {
        const auto first = reinterpret_cast<uintptr_t>(span.begin) & ~(page - 1);
        const auto end = reinterpret_cast<uintptr_t>(span.begin) + span.bytes;
        std::vector<unsigned char> pages((end - first + page - 1) / page);
        EXPECT_EQ(mincore(reinterpret_cast<void*>(first), end - first, pages.data()), 0);
        for (unsigned char p : pages)
            resident += p & 1;
        all += pages.size();
    }
    EXPECT_GT(all, 0u) << u.key;
    return all ? static_cast<double>(resident) / static_cast<double>(all) : -1.0;
}

int32_t moduleInfoIndex(EngineRig& rig, const char* key)
{
    for (int32_t i = 0; i < 512; ++i)
        if (const HB_ModuleInfo* info = rig.engine.getModuleInfo(i); info && std::strcmp(info->key, key) == 0)
            return i;
    return -1;
}

// An effect in the FX grid's first cell; a voice module in its home cell, below the column's
// oscillator, both active.
void place(EngineRig& rig, const Unplaced& u)
{
    if (u.grid == Grid::kFX)
        return rig.engine.getFXGrid()->setCell(0, 0, moduleInfoIndex(rig, u.key), 0, 0, 1);
    HB_GridCircuit* grid = rig.engine.getVoiceGrid();
    const GridStructure& layout = grid->getCurrentStructure();
    for (int32_t r = 0; r < layout.GridRows; ++r)
        for (int32_t c = 0; c < layout.GridChannels; ++c)
            if (std::string(layout.at(r, c).name, strnlen(layout.at(r, c).name, 8)) == u.key)
            {
                grid->setCellActive(0, c, 1);
                grid->setCellActive(r, c, 1);
                return;
            }
    ADD_FAILURE() << u.key << " has no home cell";
}

// What waits for placement besides the memory, each part built or not: a module's voice objects,
// a modal resonator's table sets.
std::vector<bool> partsBuilt(EngineRig& rig, const Unplaced& u)
{
    std::vector<bool> built;
    if (auto* simple = dynamic_cast<HB_SimpleAudioObject*>(module(rig, u)))
        built.push_back(simple->getNumVoices() > 0);
    if (auto* modal = dynamic_cast<Quenta3_HB_ModalResonatorImpl*>(module(rig, u)))
        built.push_back(modal->hasTables());
    return built;
}
bool noneBuilt(EngineRig& rig, const Unplaced& u)
{
    const std::vector<bool> built = partsBuilt(rig, u);
    return std::find(built.begin(), built.end(), true) == built.end();
}
bool allBuilt(EngineRig& rig, const Unplaced& u)
{
    const std::vector<bool> built = partsBuilt(rig, u);
    return std::find(built.begin(), built.end(), false) == built.end();
}

std::string stateText(Quenta3_AudioMan& engine)
{
    int32_t length = 0;
    const char* block = engine.getStateInfo(&length, 0, nullptr);
    return std::string(block, static_cast<size_t>(std::max(length, 0)));
}

// A chord through the grid and its tail, block by block, left then right.
std::vector<float> playChord(EngineRig& rig)
{
    std::vector<float> out;
    for (int32_t block = 0; block < 60; ++block)
    {
        if (block == 1)
            for (int32_t key : {48, 55, 64})
                rig.engine.queueMidiEventFields(kMidiEventNoteOn, 0, 37, key, 100);
        if (block == 20)
            for (int32_t key : {48, 55, 64})
                rig.engine.queueMidiEventFields(kMidiEventNoteOff, 0, 5, key, 0);
        rig.render(256);
        out.insert(out.end(), rig.left.begin(), rig.left.end());
        out.insert(out.end(), rig.right.begin(), rig.right.end());
    }
    return out;
}

size_t firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) return i;
    return a.size() == b.size() ? a.size() : std::min(a.size(), b.size());
}

void onAudioThread(const std::function<void()>& work)
{
    std::thread audio(
        [&]
        {
            HB_RealTime::Scope role(HB_RealTime::Role::kAudio);
            work();
        });
    audio.join();
}

} // namespace

TEST(GridPreparation, AFreshEngineMapsThePlacedReverbAndLeavesUnplacedModulesUntouched)
{
    EngineRig rig; // the start-up patch runs Reverb 1 in the FX grid
    const Unplaced placed{"Rev1", Grid::kFX, &poolOf, nullptr};
    EXPECT_EQ(residentShare(rig, placed), 1.0);
    for (const Unplaced& u : kUnplaced)
    {
        EXPECT_EQ(residentShare(rig, u), 0.0) << u.key;
        EXPECT_TRUE(noneBuilt(rig, u)) << u.key;
    }
    rig.readyToPlay();
    for (const Unplaced& u : kUnplaced)
        EXPECT_EQ(residentShare(rig, u), 0.0) << u.key << ": rendering without it maps nothing";
}

// Each road places the module after activation; the eager engine had its memory mapped at init.
TEST(GridPreparation, AModulePlacedLaterSoundsAsOneMappedAtInit)
{
    for (const Unplaced& u : kUnplaced)
    {
        EngineRig source;
        source.readyToPlay();
        place(source, u);
        u.setUp(source);
        const std::string state = stateText(source.engine);
        std::string older = state; // a preset file carries no mark line
        if (older.rfind("#Check=", 0) == 0) older.erase(0, older.find('\n') + 1);
        TempFolder folder;
        const std::string preset = folder.path() + "/Placed.vqp";
        std::ofstream(preset, std::ios::binary | std::ios::trunc) << older;

        struct Road
        {
            const char* name;
            std::function<void(EngineRig&)> place;
        };
        const Road roads[] = {
            {"state", [&](EngineRig& rig)
             { ASSERT_TRUE(rig.engine.setStateInfo(state.data(), static_cast<int32_t>(state.size()), 0)); }},
            {"preset", [&](EngineRig& rig) { ASSERT_TRUE(rig.engine.loadPreset(preset.c_str())); }},
            {"setCell",
             [&](EngineRig& rig)
             {
                 u.setUp(rig);
                 place(rig, u);
             }},
        };
        EngineRig without; // the module heard: its placement changes the sound
        without.readyToPlay();
        const std::vector<float> unplacedSound = playChord(without);
        for (const Road& road : roads)
        {
            EngineRig eager;
            module(eager, u)->prepareToRun();
            ASSERT_EQ(residentShare(eager, u), 1.0) << u.key;
            eager.readyToPlay();
            road.place(eager);

            EngineRig placed;
            placed.readyToPlay();
            ASSERT_EQ(residentShare(placed, u), 0.0) << u.key << " " << road.name;
            road.place(placed);
            EXPECT_EQ(residentShare(placed, u), 1.0)
                << u.key << " " << road.name << ": mapped before it runs";
            EXPECT_TRUE(allBuilt(placed, u)) << u.key << " " << road.name;

            const std::vector<float> expected = playChord(eager);
            const std::vector<float> got = playChord(placed);
            EXPECT_GT(q3enginetest::blockRms(expected), 1e-4f) << u.key << " " << road.name;
            EXPECT_EQ(firstDifference(expected, got), expected.size()) << u.key << " " << road.name;
            EXPECT_NE(firstDifference(expected, unplacedSound), expected.size()) << u.key << " " << road.name;
        }
    }
}

// A placement on a real-time thread maps nothing there: the module stays silent, writing none of
// that memory, until the main thread's idle maps it.
TEST(GridPreparation, APlacementOnTheAudioThreadWaitsForTheIdle)
{
    for (const Unplaced& u : kUnplaced)
    {
        EngineRig rig;
        rig.readyToPlay();
        u.setUp(rig);
        onAudioThread([&] { place(rig, u); });
        HB_AudioObject* m = module(rig, u);
        EXPECT_FALSE(m->isPreparedToRun()) << u.key;
        EXPECT_EQ(residentShare(rig, u), 0.0) << u.key;
        EXPECT_TRUE(noneBuilt(rig, u)) << u.key << ": built on the audio thread";
        onAudioThread(
            [&]
            {
                rig.engine.queueMidiEventFields(kMidiEventNoteOn, 0, 0, 60, 100);
                for (int32_t block = 0; block < 4; ++block)
                    rig.render(256);
            });
        EXPECT_EQ(residentShare(rig, u), 0.0) << u.key << ": its first blocks touched the memory";
        EXPECT_TRUE(noneBuilt(rig, u)) << u.key;
        rig.engine.idle(50.f);
        EXPECT_TRUE(m->isPreparedToRun()) << u.key;
        EXPECT_EQ(residentShare(rig, u), 1.0) << u.key;
        EXPECT_TRUE(allBuilt(rig, u)) << u.key;
    }
}

// Placed on a real-time thread and prepared by the idle, a module sounds as one whose memory was
// ready when the audio thread placed it.
TEST(GridPreparation, AModulePreparedByTheIdleSoundsAsOneReadyAtPlacement)
{
    for (const Unplaced& u : kUnplaced)
    {
        EngineRig eager;
        module(eager, u)->prepareToRun();
        EngineRig idled;
        for (EngineRig* rig : {&eager, &idled})
        {
            rig->readyToPlay();
            u.setUp(*rig);
            onAudioThread([&] { place(*rig, u); });
            rig->engine.idle(50.f);
        }
        ASSERT_TRUE(module(idled, u)->isPreparedToRun()) << u.key;
        const std::vector<float> expected = playChord(eager);
        const std::vector<float> got = playChord(idled);
        EXPECT_GT(q3enginetest::blockRms(expected), 1e-4f) << u.key;
        EXPECT_EQ(firstDifference(expected, got), expected.size()) << u.key;
    }
}

// A profile requested while the resonator is unplaced is loaded by its placement, as an idle
// would load it for a resonator ready from the start: its first chord rings at the profile's modes.
TEST(GridPreparation, AModalResonatorPlacedLaterPlaysTheProfileRequestedBefore)
{
    const Unplaced& modal = kUnplaced[4];
    ASSERT_STREQ(modal.key, "Modal1");

    EngineRig eager;
    module(eager, modal)->prepareToRun();
    EngineRig placed;
    for (EngineRig* rig : {&eager, &placed}) // each points the user's folders at its own: the last wins
    {
        const std::string profiles = rig->folder.path() + "/data/ostrel/Quenta3/Modal Profiles";
        std::filesystem::create_directories(profiles);
        std::ofstream(profiles + "/bell.qvmodal", std::ios::binary) << "1;0;1\n2.76;-3;1\n5.4;-6;1\n";
    }
    for (EngineRig* rig : {&eager, &placed})
    {
        rig->readyToPlay();
        modal.setUp(*rig);
        rig->set("Modal1", "MatchAg", 1.f); // "Interpolate"
        rig->set("Modal1", "Blend", 0.f);   // profile A alone
        HB_SampleFileDescriptor d;
        d.clear();
        std::strncpy(d.path, "bell.qvmodal", sizeof(d.path) - 1);
        module(*rig, modal)->setParameterComplex(0, &d, sizeof(d));
        rig->engine.idle(50.f); // loads it for the prepared resonator only
        place(*rig, modal);
    }
    const std::vector<float> expected = playChord(eager);
    EngineRig defaults; // the same resonator on its default profiles
    module(defaults, modal)->prepareToRun();
    defaults.readyToPlay();
    modal.setUp(defaults);
    defaults.set("Modal1", "MatchAg", 1.f);
    defaults.set("Modal1", "Blend", 0.f);
    place(defaults, modal);
    EXPECT_NE(firstDifference(expected, playChord(defaults)), expected.size()) << "the profile is heard";
    const std::vector<float> got = playChord(placed);
    EXPECT_EQ(firstDifference(expected, got), expected.size());
}
