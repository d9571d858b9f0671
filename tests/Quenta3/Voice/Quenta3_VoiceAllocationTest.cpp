// Voice allocation end to end: the product's voice circuit with its poly voice logic selected and
// a small sine voice inside, driven through the circuit's event handling and block render. The
// checks read the circuit's voice queries, the voice manager, the handles and what each voice
// rendered.

#include "Voice/Quenta3_PolyVoiceLogic.h"
#include "Voices/Circuits/HB_SimpleBufferedVoiceCircuit.h"

#include "Voice_SimpleCircuitTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{

using Circuit = HB_SimpleBufferedVoiceCircuit;
using P = Quenta3_PolyVoiceLogic;
namespace VM = HB_VoiceManager;

constexpr int32_t kBlock = 64;
constexpr float kTriggerMark = 1.f; // a fresh trigger's quarter; the decay after it stays below

float keyFollowOf(int32_t key)
{
    return static_cast<float>(key - 60) * BufferedVoiceHandle::kKeyFollowPerSemitone;
}

// A sine at the key-follow pitch: full velocity while the gate is open, then a release tail of
// about seven sub-blocks, after which it reports the voice finished.
class SineVoice : public HB_AudioObject
{
  public:
    struct State
    {
        float phase; // 0..1
        float level;
        int32_t unused[2];
    };

    SineVoice(HB_AudioMan* owner, const Circuit* owningCircuit)
        : HB_AudioObject(owner, "Sine: Sine"), circuit(owningCircuit)
    {
        setModuleProperties(0, 0, 2, 0, 0);
    }
    int32_t getVoiceDataSize() override { return static_cast<int32_t>(sizeof(State)); }
    int32_t getDataSize() override { return 16; }
    bool wantsModulatedCopy() override { return false; }

    void process(int32_t* start, int32_t* count, circuitModule* record, globalData* g) noexcept override
    {
        auto* state = static_cast<State*>(record->voiceData);
        const float* key = row(g, Circuit::kKindKeyFollow);
        const float* gate = row(g, Circuit::kKindGate);
        const float* velocity = row(g, Circuit::kKindVelocity);
        if (!state || !key || !gate || !velocity || !g->busScratch) return;
        for (int32_t i = *start * 16; i < (*start + *count) * 16; ++i)
        {
            const int32_t q = i / 4;
            state->level = gate[q] > 0.5f ? velocity[q] : state->level * 0.98f;
            state->phase += 261.63f * std::exp2(key[q] * 5.f) * g->samplePeriod;
            state->phase -= std::floor(state->phase);
            const float sample = state->level * std::sin(6.2831853f * state->phase);
            g->busScratch[i] += sample;
            g->busScratch[kBlock + i] += 0.5f * sample;
        }
        const int32_t last = (*start + *count) * 4 - 1;
        if (gate[last] <= 0.5f && state->level < 1e-4f) record->switches |= circuitModule::kVoiceEndedBit;
    }

  private:
    const float* row(globalData* g, int32_t kind) const
    {
        const int32_t index = circuit->getKindIndex(kind);
        return g->modSignals && index > 0 && index < g->modSignalCount ? g->modSignals[index] : nullptr;
    }

    const Circuit* circuit;
};

// What the circuit tells about one voice.
struct VoiceView
{
    int32_t channel = -2;
    int32_t note = -2;
    int32_t held = -2;
    int32_t noteId = -2;
};

// The voice circuit as the product sets it up (silent voices cheap, no settle time, the shared
// voice queue), with "Logic1: Voice Logic" registered and selected and one sine voice module.
class AllocationRig
{
  public:
    explicit AllocationRig(int32_t voices = 4)
    {
        circuit = new Circuit(&engine, "Voice: Voice Circuit", 0, 2, voices);
        circuit->setSilentVoiceMode(Circuit::kSilentRenderLastVoice);
        circuit->setSettleTime(0.f);
        circuit->setSharedVoiceQueue(1);
        engine.addModule(circuit);
        logic = new P(&engine, "Logic1: Voice Logic");
        circuit->addVoiceLogic(logic);
        logic->setHost(engine.getHost());
        sine = new SineVoice(&engine, circuit);
        circuit->add(sine);
        sine->setHost(engine.getHost());
        engage();
        selectLogic();
    }

    // The parameter manager's write of a logic setting: store rounded, then notify.
    void set(int32_t parameter, float value)
    {
        *static_cast<int32_t*>(logic->getParameterPointer(parameter)) =
            static_cast<int32_t>(std::floor(value + 0.5f));
        int32_t local = parameter;
        logic->parameterChanged(&local, &value, nullptr);
    }

    void noteOn(int32_t key, uint32_t time = 0, int32_t channel = 0, float velocity = 100.f)
    {
        circuit->handleEventFields(kMidiEventNoteOn, channel, time, static_cast<float>(key), velocity);
    }
    void noteOff(int32_t key, uint32_t time = 0, int32_t channel = 0)
    {
        circuit->handleEventFields(kMidiEventNoteOn, channel, time, static_cast<float>(key), 0.f);
    }

    // One 64-sample block through the circuit's own process function.
    void render()
    {
        std::memset(engine.globals.busScratch, 0, sizeof(float) * engine.channelBuffers.size());
        int32_t start = 0;
        int32_t count = 4;
        HB_ProcessFunction process = circuit->getProcessFunction(&engine.globals);
        process(&start, &count, &record, &engine.globals);
        engine.globals.totalTicks += static_cast<uint64_t>(count);
    }
    void render(int32_t blocks)
    {
        for (int32_t b = 0; b < blocks; ++b)
            render();
    }

    VoiceView view(int32_t voice)
    {
        VoiceView v;
        EXPECT_TRUE(circuit->getChannelNoteAndNoteID(voice, &v.channel, &v.note, &v.held, &v.noteId))
            << voice;
        int32_t channel = -2, note = -2, held = -2;
        EXPECT_TRUE(circuit->getChannelAndNote(voice, &channel, &note, &held)) << voice;
        EXPECT_EQ(channel, v.channel) << voice;
        EXPECT_EQ(note, v.note) << voice;
        EXPECT_EQ(held, v.held) << voice;
        return v;
    }
    // Key of each held voice, -1 for a voice that holds nothing.
    std::vector<int32_t> heldKeys()
    {
        std::vector<int32_t> keys;
        for (int32_t v = 0; v < circuit->getVoiceCount(); ++v)
        {
            const VoiceView view = this->view(v);
            keys.push_back(view.held ? view.note : -1);
        }
        return keys;
    }

    BufferedVoiceHandle& handle(int32_t voice) { return *circuit->getHandle(voice); }
    VM::Control& control() { return circuit->getVoiceManager(); }
    uint32_t stackState(int32_t voice) { return handle(voice).stack->state; }

    // The voice's value of a modulation kind, one per quarter of the last block.
    std::vector<float> lane(int32_t voice, int32_t kind)
    {
        globalData* g = circuit->getVoiceGlobalData(voice);
        const int32_t index = circuit->getKindIndex(kind);
        if (!g || index <= 0 || index >= g->modSignalCount) return {};
        return std::vector<float>(g->modSignals[index], g->modSignals[index] + 16);
    }
    // Channel 0 of what the voice rendered in the last block.
    std::vector<float> output(int32_t voice)
    {
        auto* g = static_cast<ManagedGlobalData*>(circuit->getVoiceGlobalData(voice));
        const float* samples = g ? g->channel(0) : nullptr;
        return samples ? std::vector<float>(samples, samples + kBlock) : std::vector<float>(kBlock, 0.f);
    }
    int32_t voiceResets(int32_t voice)
    {
        int32_t n = 0;
        for (const HB_MidiEvent& e : engine.delivered)
            n += e.type == kMidiEventVoiceReset && e.id == voice ? 1 : 0;
        return n;
    }

    simplevoicetest::RigEngine engine;
    Circuit* circuit; // owned by the engine's tree
    P* logic;         // owned by the circuit
    SineVoice* sine;  // owned by the circuit
    std::vector<int32_t> gateFlags;
    circuitModule record{};

  private:
    void engage() { record = voicetest::engageVoiceTree(engine, gateFlags, circuit); }

    // The parameter manager's engage: "NVoices" at its default (every voice), then "Logic" set to
    // the first (only) registered logic.
    void selectLogic()
    {
        const int32_t nVoices = circuit->getNVoicesIndex();
        if (auto* cell = static_cast<int32_t*>(circuit->getParameterPointer(nVoices)))
            *cell = static_cast<int32_t>(circuit->getParamInfo(nVoices)->defaultValue);
        int32_t index = circuit->getBaseParameterCount() + HB_AbstractBufferedVoiceCircuit::kParamLogic;
        float value = 0.f;
        if (int32_t* cells = circuit->getExtraCells()) cells[HB_AbstractBufferedVoiceCircuit::kCellLogic] = 0;
        circuit->parameterChanged(&index, &value, nullptr);
    }
};

float peak(const std::vector<float>& samples, int32_t from = 0, int32_t to = kBlock)
{
    float p = 0.f;
    for (int32_t i = std::max(from, 0); i < std::min(to, static_cast<int32_t>(samples.size())); ++i)
        p = std::max(p, std::fabs(samples[static_cast<size_t>(i)]));
    return p;
}

// Quarters that carry a fresh trigger.
std::vector<int32_t> triggerQuarters(const std::vector<float>& trigger)
{
    std::vector<int32_t> quarters;
    for (int32_t q = 0; q < static_cast<int32_t>(trigger.size()); ++q)
        if (trigger[static_cast<size_t>(q)] == kTriggerMark) quarters.push_back(q);
    return quarters;
}

// The faded sound never rises above the sound it replaces and keeps its sign; `slack` covers the
// bend that brings it to zero at the cut (at most one step of the old sine).
void expectAtMost(const std::vector<float>& faded, const std::vector<float>& full, int32_t to, float slack,
                  const std::string& label)
{
    for (int32_t i = 0; i < to; ++i)
    {
        const float f = faded[static_cast<size_t>(i)];
        const float r = full[static_cast<size_t>(i)];
        EXPECT_LE(std::fabs(f), std::fabs(r) + slack) << label << " sample " << i;
        if (std::fabs(f) > slack)
        {
            EXPECT_GT(f * r, 0.f) << label << " sample " << i;
        }
    }
}

} // namespace

// ---------------------------------------------------------------- chord

TEST(Quenta3VoiceAllocation, AChordTakesOneVoicePerKeyAndReleasesThem)
{
    AllocationRig rig;
    ASSERT_EQ(rig.control().getLogic(), rig.logic);
    ASSERT_EQ(rig.control().getNumStacks(), 4u);
    EXPECT_EQ(rig.control().getLastStartVoice(), -1);

    const struct
    {
        int32_t key;
        uint32_t time;
    } chord[] = {{60, 0}, {64, 4}, {67, 8}};
    for (const auto& n : chord)
        rig.noteOn(n.key, n.time, 3);
    for (int32_t v = 0; v < 3; ++v)
    {
        const VoiceView view = rig.view(v);
        EXPECT_EQ(view.channel, 3) << v;
        EXPECT_EQ(view.note, chord[v].key) << v;
        EXPECT_EQ(view.held, 1) << v;
        EXPECT_EQ(view.noteId, v + 1) << v; // the voice manager's serials, from 1
        EXPECT_EQ(rig.stackState(v), VM::kStackRetriggered) << v;
    }
    EXPECT_EQ(rig.view(3).held, 0);
    EXPECT_EQ(rig.view(3).noteId, -1);
    EXPECT_EQ(rig.handle(3).sounding, 0);
    EXPECT_EQ(rig.control().getLastStartVoice(), 2);
    EXPECT_EQ(rig.control().getLastStartTime(), 8);
    EXPECT_EQ(rig.circuit->getLastVoice(), 2);
    EXPECT_EQ(rig.circuit->getLastVoiceTime(), 8);

    rig.render();
    for (int32_t v = 0; v < 3; ++v)
    {
        const int32_t q = static_cast<int32_t>(chord[v].time) / 4;
        const std::vector<float> key = rig.lane(v, Circuit::kKindKeyFollow);
        const std::vector<float> gate = rig.lane(v, Circuit::kKindGate);
        ASSERT_EQ(key.size(), 16u);
        for (int32_t k = q; k < 16; ++k)
        {
            EXPECT_FLOAT_EQ(key[static_cast<size_t>(k)], keyFollowOf(chord[v].key)) << v << " quarter " << k;
            EXPECT_EQ(gate[static_cast<size_t>(k)], 1.f) << v << " quarter " << k;
        }
        EXPECT_EQ(triggerQuarters(rig.lane(v, Circuit::kKindTrigger)), std::vector<int32_t>{q}) << v;
        EXPECT_GT(peak(rig.output(v)), 0.5f) << v;
        EXPECT_EQ(rig.circuit->getVoiceMeter(v), 1.f) << v;
    }
    EXPECT_EQ(peak(rig.output(3)), 0.f);
    EXPECT_EQ(rig.circuit->getVoiceMeter(3), 0.f);

    rig.noteOff(64, 20, 3);
    EXPECT_EQ(rig.heldKeys(), (std::vector<int32_t>{60, -1, 67, -1}));
    EXPECT_EQ(rig.stackState(1), VM::kStackReleased);
    EXPECT_EQ(rig.view(1).noteId, -1);
    rig.render();
    const std::vector<float> gate = rig.lane(1, Circuit::kKindGate);
    for (int32_t k = 0; k < 16; ++k)
        EXPECT_EQ(gate[static_cast<size_t>(k)], k < 5 ? 1.f : 0.f) << "quarter " << k;
    EXPECT_GT(peak(rig.output(1)), 0.f); // the release tail
    EXPECT_EQ(rig.circuit->getVoiceMeter(1), 0.f);
    EXPECT_EQ(rig.circuit->getVoiceMeter(0), 1.f);

    rig.noteOff(60, 0, 3);
    rig.noteOff(67, 0, 3);
    EXPECT_EQ(rig.heldKeys(), (std::vector<int32_t>{-1, -1, -1, -1}));
    EXPECT_EQ(rig.control().getNumHeldNotes(), 0u);
    rig.render(10);
    for (int32_t v = 0; v < 4; ++v)
    {
        EXPECT_EQ(rig.circuit->isVoiceSilent(&rig.handle(v)), 1) << v;
        EXPECT_EQ(rig.handle(v).sounding, 0) << v;
        EXPECT_EQ(peak(rig.output(v)), 0.f) << v;
    }

    // Every voice is silent again: the one that never played goes first.
    rig.noteOn(72, 0, 3);
    EXPECT_EQ(rig.control().getLastStartVoice(), 3);
    EXPECT_EQ(rig.heldKeys(), (std::vector<int32_t>{-1, -1, -1, 72}));
}

// ---------------------------------------------------------------- legato

TEST(Quenta3VoiceAllocation, LegatoGlidesOneVoiceWithoutRetriggerAndReturnsToTheHeldKey)
{
    AllocationRig rig;
    rig.set(P::kParamVoicing, P::kLegato);
    ASSERT_TRUE(rig.logic->isMonophonic());

    rig.noteOn(60);
    rig.render();
    EXPECT_EQ(triggerQuarters(rig.lane(0, Circuit::kKindTrigger)), std::vector<int32_t>{0});

    // A second key while the first is held: same voice, new key from its quarter, no trigger.
    rig.noteOn(64, 32);
    EXPECT_EQ(rig.control().getLastStartVoice(), 0);
    EXPECT_EQ(rig.control().getLastStartTime(), 32);
    EXPECT_EQ(rig.heldKeys(), (std::vector<int32_t>{64, -1, -1, -1}));
    EXPECT_EQ(rig.view(0).noteId, 2);
    EXPECT_EQ(rig.stackState(0), VM::kStackLegato);
    EXPECT_EQ(rig.handle(1).sounding, 0);
    EXPECT_EQ(rig.handle(0).fadePending, 0);
    rig.render();
    std::vector<float> key = rig.lane(0, Circuit::kKindKeyFollow);
    std::vector<float> gate = rig.lane(0, Circuit::kKindGate);
    for (int32_t q = 0; q < 16; ++q)
    {
        EXPECT_FLOAT_EQ(key[static_cast<size_t>(q)], keyFollowOf(q < 8 ? 60 : 64)) << "quarter " << q;
        EXPECT_EQ(gate[static_cast<size_t>(q)], 1.f) << "quarter " << q;
    }
    EXPECT_TRUE(triggerQuarters(rig.lane(0, Circuit::kKindTrigger)).empty());
    EXPECT_GT(peak(rig.output(0), 0, 32), 0.5f);
    EXPECT_GT(peak(rig.output(0), 32, kBlock), 0.5f);
    for (int32_t v = 1; v < 4; ++v)
        EXPECT_EQ(peak(rig.output(v)), 0.f) << v;

    // Releasing the second key returns the voice to the first, again without a trigger.
    rig.noteOff(64, 16);
    EXPECT_EQ(rig.heldKeys(), (std::vector<int32_t>{60, -1, -1, -1}));
    EXPECT_EQ(rig.view(0).noteId, 1);
    EXPECT_EQ(rig.stackState(0), VM::kStackLegato);
    rig.render();
    key = rig.lane(0, Circuit::kKindKeyFollow);
    gate = rig.lane(0, Circuit::kKindGate);
    for (int32_t q = 0; q < 16; ++q)
    {
        EXPECT_FLOAT_EQ(key[static_cast<size_t>(q)], keyFollowOf(q < 4 ? 64 : 60)) << "quarter " << q;
        EXPECT_EQ(gate[static_cast<size_t>(q)], 1.f) << "quarter " << q;
    }
    EXPECT_TRUE(triggerQuarters(rig.lane(0, Circuit::kKindTrigger)).empty());

    rig.noteOff(60, 0);
    EXPECT_EQ(rig.heldKeys(), (std::vector<int32_t>{-1, -1, -1, -1}));
    EXPECT_EQ(rig.stackState(0), VM::kStackReleased);
    rig.render(10);
    EXPECT_EQ(rig.circuit->isVoiceSilent(&rig.handle(0)), 1);
    EXPECT_EQ(rig.handle(0).sounding, 0);
}

// ---------------------------------------------------------------- more notes than voices

// Four voices; the keys are held on channel 0 and rendered for one block, some are released at
// sample 4, then `newKey` arrives at sample 8 with no fades ("Continue Stolen Voice").
TEST(Quenta3VoiceAllocation, StealPolicyChoosesTheVoiceThatTakesOrGivesWay)
{
    const struct
    {
        const char* label;
        float policy; // "StlPol"
        float voices; // "Voices": the voice limit
        std::vector<int32_t> keys;
        std::vector<int32_t> released;
        int32_t newKey;
        int32_t takes;
        int32_t choked; // -1: none
        std::vector<int32_t> heldAfter;
    } cases[] = {
        {"adaptive, all held: the nearest key is taken",
         2,
         8,
         {60, 64, 67, 71},
         {},
         68,
         2,
         -1,
         {60, 64, 68, 71}},
        {"closest, all held: the nearest key is taken",
         0,
         8,
         {60, 64, 67, 71},
         {},
         68,
         2,
         -1,
         {60, 64, 68, 71}},
        {"oldest, all held: the first started is taken",
         1,
         8,
         {60, 64, 67, 71},
         {},
         68,
         0,
         -1,
         {68, 64, 67, 71}},
        {"adaptive: a ringing voice goes before nearer held ones",
         2,
         8,
         {60, 64, 67, 71},
         {71},
         61,
         3,
         -1,
         {60, 64, 67, 61}},
        {"adaptive, limit 3: the oldest held voice is choked",
         2,
         3,
         {60, 64, 67},
         {},
         72,
         3,
         0,
         {-1, 64, 67, 72}},
        {"closest, limit 3: the held voice nearest the key is choked",
         0,
         3,
         {60, 64, 67},
         {},
         72,
         3,
         2,
         {60, 64, -1, 72}},
        {"adaptive, limit 3: the voice released first is choked",
         2,
         3,
         {60, 64, 67},
         {67, 60},
         58,
         3,
         2,
         {-1, 64, -1, 58}},
        {"closest, limit 3: the released voice nearest the key is choked",
         0,
         3,
         {60, 64, 67},
         {67, 60},
         58,
         3,
         0,
         {-1, 64, -1, 58}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        AllocationRig rig;
        rig.set(P::kParamVoices, c.voices);
        if (c.policy != 2) rig.set(P::kParamStealPolicy, c.policy);
        for (int32_t key : c.keys)
            rig.noteOn(key);
        rig.render();
        for (int32_t key : c.released)
            rig.noteOff(key, 4);
        const std::vector<int32_t> before = rig.heldKeys();

        rig.noteOn(c.newKey, 8);
        EXPECT_EQ(rig.control().getLastStartVoice(), c.takes);
        EXPECT_EQ(rig.control().getLastStartTime(), 8);
        EXPECT_EQ(rig.heldKeys(), c.heldAfter);
        EXPECT_EQ(rig.view(c.takes).noteId, static_cast<int32_t>(c.keys.size()) + 1);
        for (int32_t v = 0; v < 4; ++v)
        {
            EXPECT_EQ(rig.handle(v).fadePending, 0) << v;
            if (v == c.choked)
            {
                EXPECT_EQ(rig.stackState(v), VM::kStackChoked) << v;
                EXPECT_EQ(rig.handle(v).current.release, 0.f) << v; // a choke, not a release
            }
            else if (v != c.takes && before[static_cast<size_t>(v)] >= 0)
            {
                EXPECT_EQ(rig.view(v).note, before[static_cast<size_t>(v)]) << v; // untouched
            }
        }

        rig.render();
        const std::vector<float> key = rig.lane(c.takes, Circuit::kKindKeyFollow);
        const std::vector<float> gate = rig.lane(c.takes, Circuit::kKindGate);
        for (int32_t q = 2; q < 16; ++q)
        {
            EXPECT_FLOAT_EQ(key[static_cast<size_t>(q)], keyFollowOf(c.newKey)) << "quarter " << q;
            EXPECT_EQ(gate[static_cast<size_t>(q)], 1.f) << "quarter " << q;
        }
        EXPECT_EQ(triggerQuarters(rig.lane(c.takes, Circuit::kKindTrigger)), std::vector<int32_t>{2});
        if (c.choked >= 0)
        {
            const std::vector<float> chokedGate = rig.lane(c.choked, Circuit::kKindGate);
            for (int32_t q = 2; q < 16; ++q)
                EXPECT_EQ(chokedGate[static_cast<size_t>(q)], 0.f) << "choked, quarter " << q;
        }

        // Every key still down, released in turn: only voices playing that key let go; the keys
        // whose voice was taken or choked release nothing.
        std::vector<int32_t> expected = c.heldAfter;
        std::vector<int32_t> down;
        for (int32_t key : c.keys)
            if (std::find(c.released.begin(), c.released.end(), key) == c.released.end()) down.push_back(key);
        down.push_back(c.newKey);
        for (int32_t key : down)
        {
            rig.noteOff(key, 12);
            std::replace(expected.begin(), expected.end(), key, -1);
            EXPECT_EQ(rig.heldKeys(), expected) << "after releasing " << key;
        }
        EXPECT_EQ(rig.control().getNumHeldNotes(), 0u);
    }
}

// With "Steal with Min Latency" or "Min Clicking" a held voice that is taken fades its old note
// out over at most the mode's sub-blocks and starts the new note at the cut, inside the sub-block
// that cuts. A twin rig without the new note shows what the voices would have played.
TEST(Quenta3VoiceAllocation, AStolenVoiceFadesAndRestartsWithTheNewNoteAtTheCut)
{
    const struct
    {
        float mode; // "StlMod"
        int32_t fadeBlocks;
        uint32_t time;
    } cases[] = {{P::kStealMinLatency, 2, 0}, {P::kStealMinClicking, 8, 40}};
    const int32_t keys[] = {48, 55, 60, 64};
    const int32_t newKey = 50; // nearest to 48: voice 0 is taken
    // one step of the old sine at full velocity: what the bend to zero may add before the cut
    const float slack = 6.2831853f * 261.63f * std::exp2(-1.f) / 44100.f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE("StlMod " + std::to_string(c.mode));
        AllocationRig rig;
        AllocationRig twin;
        for (AllocationRig* r : {&rig, &twin})
        {
            r->set(P::kParamStealMode, c.mode);
            for (int32_t key : keys)
                r->noteOn(key);
            r->render(3);
        }
        ASSERT_TRUE(rig.control().isFadeEnabled());

        rig.noteOn(newKey, c.time);
        EXPECT_EQ(rig.control().getLastStartVoice(), 0);
        EXPECT_EQ(rig.control().getLastStartTime(), static_cast<int32_t>(c.time));
        EXPECT_EQ(rig.heldKeys(), (std::vector<int32_t>{newKey, 55, 60, 64}));
        EXPECT_EQ(rig.view(0).noteId, 5);
        EXPECT_EQ(rig.control().getHeldNote(0)->key, 48);
        EXPECT_EQ(rig.control().getHeldNote(0)->waiting, 1u); // its voice was taken
        EXPECT_EQ(rig.handle(0).fadePending, 1);
        EXPECT_EQ(rig.handle(0).restartAfterFade, 1);
        EXPECT_EQ(rig.handle(0).fadeBlockCount, c.fadeBlocks);
        for (int32_t v = 1; v < 4; ++v)
            EXPECT_EQ(rig.handle(v).fadePending, 0) << v;

        int32_t block = 0;
        bool restarted = false;
        while (!restarted && block < c.fadeBlocks + 1)
        {
            rig.render();
            twin.render();
            ++block;
            const std::string label = "block " + std::to_string(block);
            for (int32_t v = 1; v < 4; ++v)
                EXPECT_EQ(rig.output(v), twin.output(v)) << label << " voice " << v;
            const std::vector<float> out = rig.output(0);
            const std::vector<float> old = twin.output(0);
            const std::vector<float> key = rig.lane(0, Circuit::kKindKeyFollow);
            if (rig.handle(0).fadePending)
            {
                // still fading: the old note, lowered
                for (int32_t q = 0; q < 16; ++q)
                    EXPECT_FLOAT_EQ(key[static_cast<size_t>(q)], keyFollowOf(48))
                        << label << " quarter " << q;
                expectAtMost(out, old, kBlock, 0.f, label);
                EXPECT_GT(peak(out), 0.f) << label;
                EXPECT_EQ(rig.voiceResets(0), 0) << label;
                continue;
            }
            restarted = true;
            // the new note from the cut on: its key follow, its trigger at the cut's quarter
            for (int32_t q = 0; q < 16; ++q)
                EXPECT_FLOAT_EQ(key[static_cast<size_t>(q)], keyFollowOf(newKey))
                    << label << " quarter " << q;
            const std::vector<int32_t> marks = triggerQuarters(rig.lane(0, Circuit::kKindTrigger));
            ASSERT_EQ(marks.size(), 1u) << label;
            const int32_t first = marks[0] * 4;
            bool zeroAtCut = false;
            for (int32_t i = first; i < first + 4; ++i)
                zeroAtCut = zeroAtCut || out[static_cast<size_t>(i)] == 0.f;
            EXPECT_TRUE(zeroAtCut) << label << " cut in quarter " << marks[0];
            expectAtMost(out, old, first, slack, label);
            if (first + 8 < kBlock)
            {
                EXPECT_GT(peak(out, first + 4), 0.f) << label;
            }
            EXPECT_EQ(rig.voiceResets(0), 1) << label;
        }
        ASSERT_TRUE(restarted);
        EXPECT_LE(block, c.fadeBlocks);
        EXPECT_EQ(rig.handle(0).restartAfterFade, 0);
        EXPECT_EQ(rig.handle(0).restartOffset, 0);

        // the next block plays the new note at full level, without another trigger
        rig.render();
        twin.render();
        EXPECT_GT(peak(rig.output(0)), 0.4f);
        EXPECT_TRUE(triggerQuarters(rig.lane(0, Circuit::kKindTrigger)).empty());
        for (float g : rig.lane(0, Circuit::kKindGate))
            EXPECT_EQ(g, 1.f);
        for (int32_t v = 1; v < 4; ++v)
            EXPECT_EQ(rig.output(v), twin.output(v)) << "after the restart, voice " << v;
        EXPECT_EQ(rig.voiceResets(0), 1);

        // the stolen key releases nothing; the new key releases its voice
        rig.noteOff(48);
        EXPECT_EQ(rig.heldKeys(), (std::vector<int32_t>{newKey, 55, 60, 64}));
        rig.noteOff(newKey);
        EXPECT_EQ(rig.heldKeys(), (std::vector<int32_t>{-1, 55, 60, 64}));
    }
}

// With a fade mode and three voices allowed, the choked voice plays on unchanged until its cut,
// ends at zero within the release fade's sub-blocks and is then finished; the new note sounds on
// its own voice from the first block.
TEST(Quenta3VoiceAllocation, AChokedVoiceFadesOutAndFallsSilent)
{
    const int32_t keys[] = {48, 55, 60};
    // one step of the old sine at full velocity: what the bend to zero may add before the cut
    const float slack = 6.2831853f * 261.63f * std::exp2(-1.f) / 44100.f;
    for (float mode : {1.f, 2.f})
    {
        SCOPED_TRACE("StlMod " + std::to_string(mode));
        AllocationRig rig;
        AllocationRig twin;
        for (AllocationRig* r : {&rig, &twin})
        {
            r->set(P::kParamStealMode, mode);
            r->set(P::kParamVoices, 3);
            for (int32_t key : keys)
                r->noteOn(key);
            r->render(3);
        }

        rig.noteOn(67, 0);
        EXPECT_EQ(rig.control().getLastStartVoice(), 3);
        EXPECT_EQ(rig.heldKeys(), (std::vector<int32_t>{-1, 55, 60, 67}));
        EXPECT_EQ(rig.stackState(0), VM::kStackChoked);
        EXPECT_EQ(rig.handle(0).fadePending, 1);
        EXPECT_EQ(rig.handle(0).restartAfterFade, 0);
        EXPECT_EQ(rig.handle(0).fadeBlockCount, 2); // the release fade's length
        EXPECT_EQ(rig.handle(3).fadePending, 0);

        int32_t block = 0;
        do
        {
            rig.render();
            twin.render();
            ++block;
            const std::string label = "block " + std::to_string(block);
            for (int32_t v = 1; v < 3; ++v)
                EXPECT_EQ(rig.output(v), twin.output(v)) << label << " voice " << v;
            EXPECT_GT(peak(rig.output(3)), 0.4f) << label;
            expectAtMost(rig.output(0), twin.output(0), kBlock, slack, label);
        } while (rig.handle(0).fadePending && block < 3);
        EXPECT_EQ(rig.handle(0).fadePending, 0);
        EXPECT_LE(block, 2);
        EXPECT_EQ(rig.output(0).back(), 0.f);
        EXPECT_EQ(rig.voiceResets(0), 0); // a choke does not restart the voice
        EXPECT_EQ(rig.circuit->isVoiceSilent(&rig.handle(0)), 1);
        EXPECT_EQ(rig.handle(0).sounding, 0);

        rig.render();
        EXPECT_EQ(peak(rig.output(0)), 0.f);
        // the choked key releases nothing
        rig.noteOff(48);
        EXPECT_EQ(rig.heldKeys(), (std::vector<int32_t>{-1, 55, 60, 67}));
    }
}

// A note event in the first quarter of a block must not bring back the trigger that the previous
// block had in that quarter: a legato key would attack again, a release would pulse.
TEST(Quenta3VoiceAllocation, AnEventInThePreviousBlocksTriggerQuarterAddsNoTrigger)
{
    const struct
    {
        const char* label;
        int32_t voicing;
        bool release; // else a second, legato key
    } cases[] = {{"legato key", P::kLegato, false}, {"release", P::kPoly, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        AllocationRig rig;
        rig.set(P::kParamVoicing, static_cast<float>(c.voicing));
        rig.noteOn(60, 0);
        rig.render();
        ASSERT_EQ(triggerQuarters(rig.lane(0, Circuit::kKindTrigger)), std::vector<int32_t>{0});
        if (c.release)
            rig.noteOff(60, 0);
        else
            rig.noteOn(64, 0);
        EXPECT_EQ(rig.control().getLastStartVoice(), 0);
        rig.render();
        EXPECT_TRUE(triggerQuarters(rig.lane(0, Circuit::kKindTrigger)).empty());
    }
}
