// Gate events through the whole product engine: the voice circuit sends one gate record per voice
// whose note starts or ends, in the sub-block of the note event, and the modules that take gate
// events act on them (measured from the rendered output where the sound shows it).

#include "Engine/Manager/HB_EngineMessages.h"
#include "Engine/Midi/HB_MidiEvent.h"
#include "Modulation/Quenta3_MSEG.h"
#include "Quenta3_EngineTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

constexpr int32_t kGateBlock = 64;
constexpr float kGateEnvelope1 = 5.f; // "Amp1Src": "Envelope 1"

// Sits first in the engine's gate chain and records what reaches the modules.
struct GateSpy : HB_GateEventChain
{
    bool handleGate(HB_GateEvent* gate, void*) override
    {
        gates.push_back(*gate);
        return false;
    }
    std::vector<HB_GateEvent> gates;
};

struct GateRig
{
    GateRig()
    {
        rig.readyToPlay(kGateBlock);
        globalData& g = *rig.engine.getGlobalData();
        spy.setNextGateChain(g.gateSink);
        g.gateSink = &spy;
    }
    ~GateRig() { rig.engine.getGlobalData()->gateSink = spy.getNextGateChain(); }
    void key(float note, float velocity, uint32_t stamp = 0)
    {
        rig.engine.queueMidiEventFields(kMidiEventNoteOn, 0, stamp, note, velocity);
    }
    void play(int32_t blocks)
    {
        for (int32_t b = 0; b < blocks; ++b)
            rig.render(kGateBlock);
    }
    float level(int32_t blocks)
    {
        std::vector<float> all;
        for (int32_t b = 0; b < blocks; ++b)
        {
            rig.render(kGateBlock);
            all.insert(all.end(), rig.left.begin(), rig.left.end());
        }
        return q3enginetest::blockRms(all);
    }
    q3enginetest::EngineRig rig;
    GateSpy spy;
};

} // namespace

TEST(Quenta3GateEvents, NotesOpenAndCloseTheGatesOfTheirVoices)
{
    GateRig r;
    r.rig.set("Logic1", "Voices", 1.f); // one note at a time: the second ends the first
    r.play(4);
    r.key(60.f, 127.f, 10);
    r.play(1);
    ASSERT_EQ(r.spy.gates.size(), 1u);
    const HB_GateEvent on = r.spy.gates[0];
    EXPECT_EQ(on.state, HB_GateEvent::kGateOn) << "a note on a silent voice";
    EXPECT_EQ(on.voice, 0);
    EXPECT_FLOAT_EQ(on.value, 1.f) << "the velocity, 0..1";
    EXPECT_EQ(on.value2, 60.f);
    EXPECT_EQ(on.key, 60);
    EXPECT_EQ(on.channel, 0);

    r.key(64.f, 64.f); // the one voice's note goes, the new one starts on a fresh voice
    r.play(1);
    ASSERT_EQ(r.spy.gates.size(), 3u);
    EXPECT_EQ(r.spy.gates[1].state, HB_GateEvent::kGateOff);
    EXPECT_EQ(r.spy.gates[1].voice, 0);
    EXPECT_EQ(r.spy.gates[2].state, HB_GateEvent::kGateOn);
    EXPECT_EQ(r.spy.gates[2].key, 64);
    EXPECT_NEAR(r.spy.gates[2].value, 64.f / 127.f, 1e-6f);
    const int32_t second = r.spy.gates[2].voice;

    r.key(64.f, 0.f);
    r.play(1);
    ASSERT_EQ(r.spy.gates.size(), 4u);
    EXPECT_EQ(r.spy.gates[3].state, HB_GateEvent::kGateOff);
    EXPECT_EQ(r.spy.gates[3].voice, second);

    r.key(64.f, 0.f); // a note that is not playing closes nothing
    r.key(72.f, 0.f);
    r.play(1);
    EXPECT_EQ(r.spy.gates.size(), 4u);
}

TEST(Quenta3GateEvents, AChordGivesEachVoiceItsOwnGate)
{
    GateRig r;
    for (float note : {60.f, 64.f, 67.f})
        r.key(note, 100.f);
    r.play(2);
    ASSERT_EQ(r.spy.gates.size(), 3u);
    std::vector<int32_t> voices, keys;
    for (const HB_GateEvent& g : r.spy.gates)
    {
        EXPECT_EQ(g.state, HB_GateEvent::kGateOn);
        voices.push_back(g.voice);
        keys.push_back(g.key);
    }
    std::sort(voices.begin(), voices.end());
    EXPECT_EQ(std::unique(voices.begin(), voices.end()), voices.end()) << "three voices";
    EXPECT_EQ(keys, (std::vector<int32_t>{60, 64, 67}));
    r.rig.engine.queueMidiEventFields(kMidiEventAllSoundOff, 0, 0, 123.f, 0.f);
    r.play(1);
    ASSERT_EQ(r.spy.gates.size(), 6u) << "all sound off closes every gate";
    for (size_t i = 3; i < 6; ++i)
        EXPECT_EQ(r.spy.gates[i].state, HB_GateEvent::kGateOff);
}

TEST(Quenta3GateEvents, AnEnvelopeTriggeredOnlyByGateEventsStartsAtEveryNote)
{
    GateRig r;
    r.rig.set("GridAmp", "Amp1Src", kGateEnvelope1);
    r.rig.set("Env1", "Attack", 0.f);
    r.rig.set("Env1", "Sustain", 100.f);
    r.rig.set("Env1", "Release", 0.f);
    // a trigger source that never rises: only the voice circuit's gate events start the envelope
    const int32_t hold = r.rig.engine.findModulationSource("Hold Pedal");
    ASSERT_GT(hold, 0);
    r.rig.set("Env1", "TrigSrc", static_cast<float>(hold));
    ASSERT_EQ(r.rig.get("Env1", "TrigSrc"), static_cast<float>(hold));
    r.play(64);
    for (int32_t note = 0; note < 2; ++note)
    {
        // delivered at the start of the next sub-block (the engine delays events by 7 samples)
        r.key(60.f, 100.f, kGateBlock - static_cast<uint32_t>(r.rig.engine.getEventDelay()));
        EXPECT_GT(r.level(40), 0.01f) << "note " << note << " sounds";
        r.key(60.f, 0.f);
        r.play(40);
        EXPECT_LT(r.level(8), 1e-4f) << "note " << note << " ended";
    }
}

TEST(Quenta3GateEvents, TheFirstKeyDownAndTheLastKeyUpReachASingleMseg)
{
    GateRig r;
    auto* mseg = dynamic_cast<Quenta3_MSEG*>(r.rig.engine.findModuleByName("MSEG1"));
    ASSERT_NE(mseg, nullptr);
    r.rig.set("MSEG1", "Trigger", 1.f); // "Single": one shared state in the first voice
    r.key(60.f, 100.f);
    r.play(1);
    EXPECT_EQ(mseg->getVoiceState(0)->gate, 1) << "the first key down starts the shared state";
    r.key(64.f, 100.f);
    r.key(60.f, 0.f);
    r.play(1);
    EXPECT_EQ(mseg->getVoiceState(0)->gate, 1) << "a key is still held";
    r.key(64.f, 0.f);
    r.play(1);
    EXPECT_EQ(mseg->getVoiceState(0)->gate, 0) << "the last key up closes it";
}

// A key struck again while its note still rings in its release restarts the same voice (gate
// state 3), and an envelope that only gate events start begins again from that point, wherever
// the note falls in the engine's sub-block.
TEST(Quenta3GateEvents, ARestrikeRestartsTheSoundingVoiceAnywhereInTheSubBlock)
{
    for (uint32_t offset : {0u, 24u, 50u})
    {
        SCOPED_TRACE(offset);
        GateRig r;
        r.rig.set("GridAmp", "Amp1Src", kGateEnvelope1);
        r.rig.set("Env1", "Attack", 0.f);
        r.rig.set("Env1", "Sustain", 100.f);
        r.rig.set("Env1", "Release", 50.f); // long: the voice still sounds at the restrike
        const int32_t hold = r.rig.engine.findModulationSource("Hold Pedal");
        ASSERT_GT(hold, 0);
        r.rig.set("Env1", "TrigSrc", static_cast<float>(hold));
        r.rig.set("Logic1", "DblNote", 2.f); // "Never allow": the key's sounding voice takes it again
        r.rig.set("Logic1", "VoAloc", 0.f);
        r.play(64);
        const uint32_t stamp = kGateBlock - static_cast<uint32_t>(r.rig.engine.getEventDelay()) + offset;
        r.key(60.f, 100.f, stamp);
        const float held = r.level(40);
        ASSERT_GT(held, 0.01f);
        r.key(60.f, 0.f);
        r.play(200);
        const float released = r.level(4);
        ASSERT_LT(released, 0.8f * held) << "the release is on its way";
        ASSERT_GT(released, 1e-4f) << "and still sounding";
        const size_t before = r.spy.gates.size();
        r.key(60.f, 100.f, stamp);
        r.play(2);
        ASSERT_EQ(r.spy.gates.size(), before + 1);
        EXPECT_EQ(r.spy.gates.back().state, HB_GateEvent::kGateRestart);
        r.play(8);
        EXPECT_GT(r.level(8), 0.9f * held) << "the envelope started again";
    }
}

// A 2-in-1 mixer in the voice grid whose volume follows the velocity takes a new note's level at
// its gate-on at once, instead of gliding there from the previous note's over the first block.
TEST(Quenta3GateEvents, A2In1MixerSnapsToTheNewNotesLevelAtGateOn)
{
    GateRig r;
    r.rig.set("Logic1", "VoAloc", 0.f); // the one voice plays both notes
    r.rig.engine.getVoiceGrid()->setCellActive(4, 0, 1); // "Mix1" below "Osc1"
    r.rig.set("Mix1", "vol1", 0.f);
    r.rig.set("Mix1", "vol1MD", 100.f);
    r.rig.set("Mix1", "vol1MB", static_cast<float>(r.rig.engine.findModulationSource("Velocity")));
    r.play(64);
    r.key(60.f, 127.f);
    r.play(40);
    r.key(60.f, 0.f);
    r.play(40);
    ASSERT_LT(r.level(4), 1e-5f) << "the first note has ended";
    r.key(60.f, 16.f);
    std::vector<float> x;
    for (int32_t b = 0; b < 8; ++b)
    {
        r.rig.render(kGateBlock);
        x.insert(x.end(), r.rig.left.begin(), r.rig.left.end());
    }
    ASSERT_EQ(r.spy.gates.back().state, HB_GateEvent::kGateOn);
    const auto onset = std::find_if(x.begin(), x.end(), [](float s) { return std::fabs(s) > 1e-5f; });
    ASSERT_LT(std::distance(x.begin(), onset), 2 * kGateBlock) << "a late onset";
    auto peak = [](auto from, auto to)
    {
        float p = 0.f;
        for (auto it = from; it != to; ++it)
            p = std::max(p, std::fabs(*it));
        return p;
    };
    const float start = peak(onset, onset + kGateBlock);
    const float later = peak(x.end() - 4 * kGateBlock, x.end());
    ASSERT_GT(later, 1e-4f);
    EXPECT_LT(start, 1.5f * later) << "no glide down from the first note's level: " << start << " " << later;
}
