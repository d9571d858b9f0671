#include "Pitch/PitchTestRig.h"

#include "AllocationCounter.h"
#include "Patch/HB_ModSourceName.h"
#include "TestSupport.h"
#include "Voices/Tuning/HB_MicroTuningModule.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>
#include <xmmintrin.h>

using pitchtest::kGateRow;
using pitchtest::kModRow;
using pitchtest::kTriggerRow;
using pitchtest::kWheelRow;
using pitchtest::PG;
using pitchtest::PitchRig;

TEST(PitchModule, OutputEncodesTheKey)
{
    PitchRig rig;
    rig.setKey(64.f);
    const float* out = rig.run(rig.pg[0], 0);
    for (int q = 0; q < 16; ++q)
        ASSERT_NEAR(out[q], (64.f - 60.f) / 60.f, 1e-6) << q;
    EXPECT_EQ(rig.pg[0]->getNumParameters(), 32);
    EXPECT_EQ(rig.pg[0]->getNumModulationOutputs(), 1);
}

TEST(PitchModule, ParameterTableKeysAndAliases)
{
    PitchRig rig;
    const PG* pg = rig.pg[0];
    struct Row
    {
        int index;
        const char* key;
        float defaultValue;
    } rows[] = {{PG::kTransp, "Transp", 26},   {PG::kTuType, "TuType", 0},     {PG::kKeyFol, "KeyFol", 100},
                {PG::kPWRngUp, "PWRng+", 28},  {PG::kPWRngDown, "PWRng-", 24}, {PG::kGldRng, "GldRng", 100},
                {PG::kVibRate, "VibRate", 75}, {PG::kDftTim, "DftTim", 50},    {PG::kQtzKeys, "QtzKeys", 0}};
    for (const Row& row : rows)
    {
        const HB_parameter* info = const_cast<PG*>(pg)->getParamInfo(row.index);
        EXPECT_STREQ(info->shortName, row.key);
        EXPECT_EQ(info->defaultValue, row.defaultValue) << row.key;
    }
    PG* m = rig.pg[0];
    EXPECT_STREQ(m->getParamInfo(PG::kTuType)->longName, "Tuning Type ");
    EXPECT_STREQ(m->getParamInfo(PG::kDftAct)->shortName + std::strlen("DftAct") + 1, "VibAct");
    EXPECT_STREQ(m->getParamInfo(PG::kDftTyp)->shortName + std::strlen("DftTyp") + 1, "VibSrc");
    EXPECT_STREQ(m->getParamInfo(PG::kModDpt)->linkedName, "Transp");
    EXPECT_EQ(m->getParamInfo(PG::kQtzKeys)->revision, 8200);
    EXPECT_EQ(m->getParamInfo(PG::kMainSrc)->flags, 0x110u);
    EXPECT_EQ(m->getParameterPointer(32), nullptr);
}

TEST(PitchModule, OptionLists)
{
    PitchRig rig;
    PG* m = rig.pg[0];
    const HB_Name32* names = nullptr;
    EXPECT_EQ(m->getOptionNames(PG::kTransp, &names), 53);
    EXPECT_STREQ(names[0], "-48");
    EXPECT_STREQ(names[26], "0");
    EXPECT_STREQ(names[52], "48");
    EXPECT_EQ(m->getOptionNames(PG::kPWRngDown, &names), 54);
    EXPECT_STREQ(names[53], "MPE");
    EXPECT_EQ(m->getOptionNames(PG::kGldItv, &names), 27);
    EXPECT_STREQ(names[26], "48");
    EXPECT_EQ(m->getOptionNames(PG::kQtzPos, &names), 5);
    EXPECT_STREQ(names[4], "Post Glide");
    for (int index : {4, 5, 7, 12, 15, 16, 18, 19, 21, 25, 28, 29, 30, 31})
        EXPECT_EQ(m->getOptionNames(index, &names), 0) << index;
}

TEST(PitchModule, TuningTypesAndTranspose)
{
    struct Case
    {
        int type;
        float value;
        float keyFollow;
        int transpose;
        float key;
        double expected;
    } cases[] = {
        {PG::kKey, 0.f, 100.f, 26, 72.f, 72.0},
        {PG::kKey, 0.f, 50.f, 26, 72.f, 66.0},
        {PG::kKey, 0.f, 100.f, 0, 72.f, 24.0},
        {PG::kKey, 0.f, 100.f, 52, 60.f, 108.0},
        {PG::kKey, 0.f, 100.f, 30, 60.f, 64.0},
        {PG::kKey, 0.f, 100.f, 99, 60.f, 108.0}, // stored out of range: the last entry
        {PG::kOvertone, 1.f, 100.f, 26, 60.f, 72.0},
        {PG::kUndertone, 3.f, 100.f, 26, 60.f, 60.0 - 24.0},
        {PG::kKilohertz, 24.f, 100.f, 26, 60.f, 12.0 * std::log2(24000.0 / 440.0) + 69.0},
        {PG::kHertz10, 4.4f, 100.f, 26, 60.f, 12.0 * std::log2(44.0 / 440.0) + 69.0},
        {PG::kHertz, 0.f, 100.f, 26, 60.f, 12.0 * std::log2(0.0001 / 440.0) + 69.0},
    };
    for (const Case& c : cases)
    {
        PitchRig rig;
        rig.set(PG::kTuType, static_cast<float>(c.type));
        rig.set(PG::kTuVal, c.value);
        rig.set(PG::kKeyFol, c.keyFollow);
        rig.set(PG::kTransp, static_cast<float>(c.transpose));
        rig.setKey(c.key);
        rig.run(rig.pg[0], 0);
        EXPECT_NEAR(rig.pitchAt(rig.pg[0]), c.expected, 2e-3) << "type " << c.type << " value " << c.value;
    }
}

TEST(PitchModule, PitchWheelRanges)
{
    struct Case
    {
        bool mpe;
        int up, down;
        float wheel;
        float expected;
    } cases[] = {
        {false, 28, 24, 1.f, 62.f}, {false, 28, 24, -1.f, 58.f}, {false, 28, 24, 0.5f, 61.f},
        {false, 52, 0, 1.f, 108.f}, {false, 52, 0, -1.f, 12.f},  {false, 53, 53, -1.f, 58.f},
        {true, 53, 53, -1.f, 12.f}, {true, 53, 53, 1.f, 108.f},  {false, 99, 24, 1.f, 62.f},
    };
    for (const Case& c : cases)
    {
        PitchRig rig(4, c.mpe);
        rig.set(PG::kPWRngUp, static_cast<float>(c.up));
        rig.set(PG::kPWRngDown, static_cast<float>(c.down));
        rig.setWheel(c.wheel);
        rig.run(rig.pg[0], 0);
        EXPECT_NEAR(rig.pitchAt(rig.pg[0]), c.expected, 1e-4)
            << c.mpe << " " << c.up << " " << c.down << " " << c.wheel;
    }
}

TEST(PitchModule, Quantiser)
{
    struct Case
    {
        int keys;
        float key;
        float expected;
    } cases[] = {{0, 61.4f, 61.4f}, {1, 61.4f, 60.f},   {1, 0.4f, 0.f},
                 {0, 170.f, 160.f}, {0x10, 66.f, 64.f}, {5000, 61.f, 61.f}};
    for (const Case& c : cases)
    {
        PitchRig rig;
        rig.set(PG::kQtzKeys, static_cast<float>(c.keys));
        rig.setKey(c.key);
        const float* out = rig.run(rig.pg[0], 0);
        for (int q = 0; q < 16; ++q)
            ASSERT_NEAR(out[q] * 60.f + 60.f, c.expected, 1e-4) << c.keys << " " << c.key << " frame " << q;
    }
}

TEST(PitchModule, ModifyTypes)
{
    struct Case
    {
        int type;
        float amount;
        float expected;
    } cases[] = {{PG::kCents, 50.f, 69.5f},
                 {PG::kMultiply, -2.f, 57.f},
                 {PG::kMultiply, 0.4f, 69.f},
                 {PG::kMultiply, 2.f, 81.f},
                 {PG::kFiveHertz, 50.f, 69.f + 12.f * std::log2(445.f / 440.f)}};
    for (const Case& c : cases)
    {
        PitchRig rig;
        rig.set(PG::kTuFTyp, static_cast<float>(c.type));
        rig.set(PG::kTpFine, c.amount);
        rig.setKey(69.f);
        rig.run(rig.pg[0], 0);
        EXPECT_NEAR(rig.pitchAt(rig.pg[0]), c.expected, 1e-3) << c.type << " " << c.amount;
    }
}

// A linked module with every switch off follows PG1 for the same voice; PG1's switches change
// nothing.
TEST(PitchModule, LinkedModulesFollowThePitchOne)
{
    PitchRig rig;
    rig.set(PG::kTransp, 31.f);
    rig.set(PG::kKeyFol, 80.f);
    rig.set(PG::kQtzKeys, 0x91);
    rig.set(PG::kPWRngUp, 40.f);
    rig.set(PG::kDftAmt, 60.f);
    rig.set(PG::kVibDpt, 40.f);
    rig.set(PG::kModDpt, 3.f);
    rig.set(PG::kModSrc, static_cast<float>(kModRow));
    std::fill_n(rig.row(kModRow), 16, 0.5f);
    rig.setWheel(0.3f);
    for (int voice = 0; voice < 3; ++voice)
    {
        rig.setKey(55.f + 7.f * voice);
        rig.run(rig.pg[0], voice);
        const std::vector<float> pg1(rig.output(rig.pg[0]), rig.output(rig.pg[0]) + 16);
        for (int m = 1; m < 4; ++m)
        {
            rig.run(rig.pg[m], voice);
            for (int q = 0; q < 16; ++q)
                ASSERT_NEAR(rig.output(rig.pg[m])[q], pg1[q], 2e-6) << "PG" << m + 1 << " voice " << voice;
        }
    }
    // a switched-on section of PG2 uses its own values
    rig.set(rig.pg[1], PG::kTuAct, 1.f);
    rig.run(rig.pg[0], 0);
    rig.run(rig.pg[1], 0);
    EXPECT_GT(std::fabs(rig.pitchAt(rig.pg[1]) - rig.pitchAt(rig.pg[0])), 1.f);
}

// The graph leaves a call out while getEmptyCall names it: only a disabled linked module's call
// writes nothing, and each change of the answer moves the routing count the graph waits for.
TEST(PitchModule, OnlyADisabledLinkedModulesCallIsEmpty)
{
    PitchRig rig;
    const auto switchOutputs = [&](uint32_t used)
    {
        rig.engine.globals.activeSignals[0] = rig.engine.globals.activeSignals[1] = used;
        rig.engine.countRoutingChange(); // as a changed usage word counts
        const uint64_t before = rig.engine.getRoutingChanges();
        rig.nextBlock();
        return rig.engine.getRoutingChanges() - before;
    };
    rig.nextBlock();
    rig.run(rig.pg[1], 0);
    EXPECT_EQ(switchOutputs(0u), 3u);              // one count per linked module
    EXPECT_EQ(rig.pg[0]->getEmptyCall(), nullptr); // it keeps the linked modules' values moving
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(rig.pg[i]->getEmptyCall(), &PG::renderVoice) << i;

    PG& linked = *rig.pg[1];
    const auto* voice = static_cast<const uint8_t*>(linked.getSlotVoiceData(0));
    const std::vector<uint8_t> state(voice, voice + linked.getVoiceDataSize());
    const std::vector<float> output(rig.output(&linked), rig.output(&linked) + 16);
    rig.setKey(72.f);
    rig.run(&linked, 0);
    EXPECT_EQ(std::vector<uint8_t>(voice, voice + linked.getVoiceDataSize()), state);
    EXPECT_EQ(std::vector<float>(rig.output(&linked), rig.output(&linked) + 16), output);

    EXPECT_EQ(switchOutputs(~0u), 3u);
    EXPECT_EQ(linked.getEmptyCall(), nullptr);
    EXPECT_EQ(switchOutputs(~0u), 0u); // the same answer counts nothing
}

TEST(PitchModule, ModulationDepthJumpsAtTheBlockStartAndRampsAfter)
{
    PitchRig rig;
    rig.set(PG::kModSrc, static_cast<float>(kModRow));
    std::fill_n(rig.row(kModRow), 16, 1.f);
    rig.run(rig.pg[0], 0, 2); // first call of the block: no ramp
    rig.set(PG::kModDpt, 12.f);
    rig.nextBlock();
    const float* out = rig.run(rig.pg[0], 0, 2);
    EXPECT_NEAR(out[0] * 60.f + 60.f, 72.f, 1e-4);
    rig.set(PG::kModDpt, 0.f);
    out = rig.run(rig.pg[0], 0, 2); // same block: ramps over the call's 8 frames
    EXPECT_NEAR(out[0] * 60.f + 60.f, 72.f - 1.5f, 1e-3);
    EXPECT_NEAR(out[7] * 60.f + 60.f, 60.f, 1e-3);
}

TEST(PitchModule, SourceKeyWithoutHeldKeysIsTheVoiceKey)
{
    for (int which = 1; which <= 5; ++which)
    {
        PitchRig rig;
        rig.set(PG::kSrcKey, static_cast<float>(which));
        rig.setKey(67.f);
        rig.run(rig.pg[0], 0);
        EXPECT_NEAR(rig.pitchAt(rig.pg[0]), 67.f, 1e-4) << which;
    }
}

TEST(PitchModule, PreviousKeyFollowsTriggers)
{
    PitchRig rig;
    rig.set(PG::kSrcKey, 7.f); // "Previous"
    rig.setKey(64.f);
    rig.row(kTriggerRow)[0] = 1.f;
    rig.run(rig.pg[0], 0);
    rig.nextBlock();
    rig.setKey(70.f);
    std::fill_n(rig.row(kTriggerRow), 16, 0.f);
    rig.row(kTriggerRow)[0] = 1.f;
    rig.run(rig.pg[0], 1);
    EXPECT_NEAR(rig.pitchAt(rig.pg[0]), 64.f, 1e-4);
}

TEST(PitchModule, UncalibrateDetunesEachVoiceBySlot)
{
    PitchRig rig(8);
    const float values[] = {0.f, 0.008f, -0.01f, 0.01f, -0.032f, 0.024f};
    for (int m = 0; m < 4; ++m)
    {
        rig.set(rig.pg[m], PG::kDftAct, 1.f);
        rig.set(rig.pg[m], PG::kDftAmt, 100.f);
    }
    for (int v = 0; v < 4; ++v)
    {
        for (PG* module : rig.pg)
            rig.run(module, v);
        EXPECT_NEAR(rig.pitchAt(rig.pg[0]), 60.f + 5.f * values[v], 1e-4) << v;
        EXPECT_NEAR(rig.pitchAt(rig.pg[1]), 60.f - 5.f * values[v + 2], 1e-4) << v;
    }
    EXPECT_NEAR(rig.pg[2]->getSlotOffset(0), -0.0065f, 1e-7); // value 35, walking down
    EXPECT_NEAR(rig.pg[3]->getSlotOffset(0), 0.0125f, 1e-7);  // minus value 31
}

TEST(PitchModule, SlotNumberFromTheName)
{
    moduletest::TestEngine engine;
    LogCapture log;
    PG five(&engine, "PG5: Pitches 5", "Pitch 5");
    five.computeSlotOffsets();
    EXPECT_FALSE(log.contains("WARNING"));
    EXPECT_EQ(five.getSlotOffset(1), 0.008f);
    PG zero(&engine, "PG0: Pitches 0", "Pitch 0");
    zero.computeSlotOffsets();
    EXPECT_TRUE(log.contains("WARNING: Pitch Module 'PG0: Pitches 0' does not have a SlotNumber"));
    EXPECT_EQ(zero.getSlotOffset(1), 0.008f);
}

TEST(PitchModule, SelfTestsPassSilently)
{
    LogCapture log;
    EXPECT_TRUE(PG::TestRandomOrderArrays());
    EXPECT_TRUE(PG::TestNoMatchingIndices());
    EXPECT_EQ(log.text(), "");
    PitchRig rig; // init runs both
    EXPECT_FALSE(log.contains("WARNING"));
    EXPECT_FALSE(log.contains("Array"));
    EXPECT_FALSE(log.contains("Conflict"));
}

TEST(PitchModule, LabelsAndValueTexts)
{
    PitchRig rig;
    HB_ModSourceName label{};
    rig.pg[1]->getModulationSourceLabel(0, &label);
    EXPECT_STREQ(label.label, "Pitch 2");
    EXPECT_EQ(label.flags, 13u);
    EXPECT_EQ(label.valueCount, 1);

    rig.set(PG::kTuFTyp, static_cast<float>(PG::kMultiply));
    EXPECT_EQ(rig.pg[0]->getValueString(PG::kTpFine, HB_ParamValue::fromFloat(0.4f)).toString(), "x 1");
    EXPECT_EQ(rig.pg[0]->getValueString(PG::kTpFine, HB_ParamValue::fromFloat(-3.f)).toString(), "x -3");
    rig.set(PG::kTuFTyp, static_cast<float>(PG::kBeats));
    EXPECT_EQ(rig.pg[0]->getValueString(PG::kTpFine, HB_ParamValue::fromFloat(1.5f)).toString(), "1.5 Beats");
    EXPECT_NEAR(PG::vibratoFrequency(0.f), 0.025f, 0.001f);
    EXPECT_NEAR(PG::vibratoFrequency(75.f), 4.4f, 0.05f);
    EXPECT_NEAR(PG::vibratoFrequency(100.f), 24.9f, 0.1f);
    const std::string rate =
        rig.pg[0]->getValueString(PG::kVibRate, HB_ParamValue::fromFloat(75.f)).toString();
    EXPECT_NE(rate.find("Hz"), std::string::npos) << rate;
}

TEST(PitchModule, VibratoSwingsByItsDepth)
{
    PitchRig rig;
    rig.set(PG::kVibDpt, 100.f); // one semitone
    rig.set(PG::kVibRate, 100.f);
    float low = 1000.f, high = -1000.f;
    for (int block = 0; block < 200; ++block)
    {
        rig.run(rig.pg[0], 0);
        for (int q = 0; q < 16; ++q)
        {
            low = std::min(low, rig.pitchAt(rig.pg[0], q));
            high = std::max(high, rig.pitchAt(rig.pg[0], q));
        }
        rig.nextBlock();
    }
    EXPECT_NEAR(high, 61.f, 0.01f);
    EXPECT_NEAR(low, 59.f, 0.01f);
}

// The vibrato phase moved over many frames at once (the rest's stamp) is the phase moved one frame
// at a time, each frame's wrap and step in turn, bit for bit: from phases in range, at and beyond
// its ends, far beyond them and not numbers, by steps within (0, 2048) that end short of the wrap
// or just past it, at its ends, past them, negative, denormal and not numbers, with and without
// flushing denormals.
TEST(PitchModule, VibratoPhaseOverManyFramesIsThePhaseFrameByFrame)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float phases[] = {1000.f,  0.f,   -0.f,   2047.9f,  2048.f, 2049.f, -1.f,
                            -1e-10f, 1e30f, -1e30f, nan,      inf,    -inf,   1e-40f,
                            4095.9f, 1.f,   1999.f, 2046.99f, 2001.f, 1967.f, 2040.f};
    // over 16 frames from 1999: a step of 3 ends short of the wrap, 3.2 wraps at the last frame;
    // from 2040 steps of 0.5 reach 2048 itself, where the wrap begins
    const float steps[] = {0.f,  1e-40f, 0.01f, 0.2133f, 100.f, 2047.99f, 2048.f,   3000.f, -1.f,
                           -0.f, nan,    inf,   1e-7f,   3.f,   3.2f,     5.33333f, 0.5f};
    const unsigned int csr = _mm_getcsr();
    for (const unsigned int flush : {0u, 0x8040u}) // FTZ and DAZ, as the render sets them
    {
        _mm_setcsr(csr | flush);
        for (const float phase : phases)
            for (const float step : steps)
                for (const int32_t frames : {0, 1, 2, 3, 16, 17, 64})
                {
                    float oneByOne = phase;
                    for (int32_t k = 0; k < frames; ++k)
                        oneByOne = PG::advanceVibratoPhase(oneByOne, step, 1);
                    const float atOnce = PG::advanceVibratoPhase(phase, step, frames);
                    EXPECT_EQ(std::bit_cast<uint32_t>(atOnce), std::bit_cast<uint32_t>(oneByOne))
                        << "from " << phase << " by " << step << " over " << frames << " frames, flush "
                        << flush;
                }
        _mm_setcsr(csr);
    }
}

TEST(PitchModule, DestabilizeDriftsWithinItsAmount)
{
    PitchRig rig;
    rig.set(PG::kDftTyp, static_cast<float>(PG::kDestabilize));
    rig.set(PG::kDftAmt, 100.f);
    float low = 1000.f, high = -1000.f;
    for (int block = 0; block < 3000; ++block)
    {
        rig.run(rig.pg[0], 0);
        low = std::min(low, rig.pitchAt(rig.pg[0]));
        high = std::max(high, rig.pitchAt(rig.pg[0]));
        rig.nextBlock();
    }
    EXPECT_GT(high - low, 0.01f);
    EXPECT_LE(high, 60.25f);
    EXPECT_GE(low, 59.75f);
}

TEST(PitchModule, HypercalibrateTunesATriad)
{
    PitchRig rig(4);
    rig.set(PG::kDftTyp, static_cast<float>(PG::kHypercalibrate));
    rig.set(PG::kDftAmt, 100.f);
    rig.set(PG::kDftTim, 0.f); // fastest smoothing
    const float keys[3] = {60.f, 64.f, 67.f};
    for (int block = 0; block < 200; ++block)
    {
        for (int v = 0; v < 3; ++v)
        {
            rig.setKey(keys[v]);
            rig.run(rig.pg[0], v);
        }
        rig.nextBlock();
    }
    rig.setKey(64.f);
    rig.run(rig.pg[0], 1);
    EXPECT_NEAR(rig.pitchAt(rig.pg[0]) - 64.f, 12.f * std::log2(1.25f) - 4.f, 0.01f);
    // once the voices stop registering their notes the corrections clear, and stay clear
    rig.nextBlock(); // analyses the note of the last call
    EXPECT_NE(rig.pg[0]->getCleaner().getCorrection(1), 0.f);
    for (int block = 0; block < 3; ++block)
    {
        rig.nextBlock();
        EXPECT_EQ(rig.pg[0]->getCleaner().getCorrection(1), 0.f) << block;
    }
}

TEST(PitchModule, BadInputStaysSafe)
{
    PitchRig rig(4, false, false); // no trigger source
    rig.set(PG::kSrcKey, 40.f);
    rig.set(PG::kTuType, -3.f);
    rig.set(PG::kQtzPos, 17.f);
    rig.set(PG::kDftTyp, 9.f);
    rig.set(PG::kTpFine, std::nanf(""));
    rig.set(PG::kModSrc, 9999.f);
    rig.setKey(std::nanf(""));
    const float* out = rig.run(rig.pg[0], 0);
    for (int q = 0; q < 16; ++q)
        EXPECT_TRUE(std::isfinite(out[q]));
    // a voice number beyond the module's 32 keeps its own values and skips the per-voice tables
    circuitModule record{};
    record.module = rig.pg[1];
    record.voiceData = rig.pg[1]->getSlotVoiceData(0);
    record.dataBlock = rig.pg[1]->getDataBlock();
    record.voice = 40;
    int32_t start = 0, count = 4;
    PG::renderVoice(&start, &count, &record, &rig.engine.globals);
}

TEST(PitchModule, RendersWithoutAllocating)
{
    if (!AllocationCounter::available()) GTEST_SKIP() << "the address sanitizer counts allocations itself";
    PitchRig rig;
    rig.set(PG::kDftTyp, static_cast<float>(PG::kHypercalibrate));
    rig.set(PG::kGldAmt, 40.f);
    rig.set(PG::kVibDpt, 20.f);
    AllocationCounter::start();
    for (int block = 0; block < 16; ++block)
    {
        for (PG* module : rig.pg)
            rig.run(module, block & 3);
        rig.nextBlock();
    }
    EXPECT_EQ(AllocationCounter::stop(), 0);
}

namespace
{

// Every note a quarter tone sharp; counts its look-ups.
class PitchQuarterToneTuning : public IMicroTuningProvider
{
  public:
    float getNotePitch(int32_t note) noexcept override
    {
        ++lookups;
        return static_cast<float>(note) + 0.5f;
    }
    int lookups = 0;
};

} // namespace

TEST(PitchModule, TuningProviderRetunesTheQuantisedNote)
{
    PitchRig rig;
    PitchQuarterToneTuning tuning;
    rig.pg[0]->setTuningProvider(&tuning);
    rig.setKey(61.25f); // the fraction stays, the note is retuned
    const float* out = rig.run(rig.pg[0], 0);
    for (int q = 0; q < 16; ++q)
        ASSERT_NEAR(out[q] * 60.f + 60.f, 61.75f, 1e-4) << q;
    EXPECT_EQ(tuning.lookups, 1); // cached for the call
}

// A call whose inputs hold still works out two frames and repeats the second. A second rig whose
// wheel row differs in bits only (-0 in one frame) takes every frame one by one; both give the same
// bits through key changes, glides, ramps within a block and vibrato depth coming and going.
TEST(PitchModule, StillInputsRenderAsFrameByFrame)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int32_t, float>> params;
    };
    const Case cases[] = {
        {"defaults", {}},
        {"glide", {{PG::kGldAmt, 40.f}}},
        {"glide after the quantiser", {{PG::kGldAmt, 30.f}, {PG::kQtzPos, 4.f}, {PG::kQtzKeys, 0x91}}},
        {"modify, calibration, modulation",
         {{PG::kTpFine, 30.f}, {PG::kDftAmt, 50.f}, {PG::kModSrc, kModRow}, {PG::kModDpt, 2.f}}},
        {"five hertz", {{PG::kTuFTyp, PG::kFiveHertz}, {PG::kTpFine, 3.f}}},
        {"hertz", {{PG::kTuType, PG::kHertz}, {PG::kTuVal, 220.f}}},
        {"ramps at -0",
         {{PG::kDftAmt, -0.f}, {PG::kTpFine, -0.f}, {PG::kModSrc, kModRow}, {PG::kModDpt, -0.f}}},
    };
    for (const Case& c : cases)
    {
        PitchRig still, stepped;
        for (PitchRig* rig : {&still, &stepped})
        {
            for (const auto& [index, value] : c.params)
                rig->set(index, value);
            std::fill_n(rig->row(kModRow), 16, 0.25f);
        }
        stepped.row(kWheelRow)[5] = -0.0f;
        for (int block = 0; block < 60; ++block)
        {
            for (PitchRig* rig : {&still, &stepped})
            {
                if (block == 10) rig->setKey(67.f);
                if (block == 30 || block == 45) rig->set(PG::kVibDpt, block == 30 ? 50.f : 0.f);
            }
            for (int call = 0; call < 2; ++call)
                for (int voice = 0; voice < 2; ++voice)
                {
                    if (block == 20 && call == 1) // ramps over the call
                        for (PitchRig* rig : {&still, &stepped})
                            rig->set(PG::kDftAmt, 80.f + static_cast<float>(voice));
                    const float* a = still.run(still.pg[0], voice, 2);
                    const float* b = stepped.run(stepped.pg[0], voice, 2);
                    for (int q = 0; q < 8; ++q)
                        ASSERT_EQ(std::bit_cast<uint32_t>(a[q]), std::bit_cast<uint32_t>(b[q]))
                            << c.name << ", block " << block << " call " << call << " voice " << voice
                            << " frame " << q;
                }
            still.nextBlock();
            stepped.nextBlock();
        }
    }
}

// A steady module offers its rest only while no trigger is in its trigger row: a trigger at any of
// the sixteen control values refuses it.
TEST(PitchRest, ATriggerAnywhereInItsRowRefusesTheRest)
{
    PitchRig rig;
    for (int block = 0; block < 8; ++block)
    {
        rig.run(rig.pg[0], 0);
        rig.nextBlock();
    }
    circuitModule record{};
    record.module = rig.pg[0];
    record.voiceData = rig.pg[0]->getSlotVoiceData(0);
    record.dataBlock = rig.pg[0]->getDataBlock();
    record.displayFlag = 1;
    const HB_RestRun rest = rig.pg[0]->getRestRun();
    uint8_t key[512];
    ASSERT_GE(rest.key(record, rig.engine.globals, key, sizeof(key)), 0)
        << "the settled module offers no rest";
    for (int q = 0; q < 16; ++q)
    {
        rig.row(kTriggerRow)[q] = 1.f;
        EXPECT_EQ(rest.key(record, rig.engine.globals, key, sizeof(key)), -1) << "trigger at value " << q;
        rig.row(kTriggerRow)[q] = 0.f;
    }
}

namespace
{

// The trigger row of block b: a trigger at block 15, then its fade, which rises past the scan's
// threshold once at block 20 and ends in zeros after block 25.
void writeFadingTriggerRow(float* row, int block)
{
    for (int q = 0; q < 16; ++q)
    {
        const int since = 16 * (block - 15) + q;
        row[q] = block < 15 || block > 25 ? 0.f : 0.95f * std::pow(0.9f, static_cast<float>(since));
    }
    if (block == 15) row[0] = 1.f;
    if (block == 20) row[8] = 0.7f;
}

} // namespace

// A sounding voice's steady calls are left out once a measured call changed nothing but the stamp.
// A second rig whose wheel row flips between +0 and -0 (the same pitch, a different rest key) makes
// every call; both must give the same bits and leave the same voice state through key changes,
// glides, a trigger and its fade, vibrato depth coming and going, a parameter edit, shorter calls
// and several per block.
TEST(PitchRest, LeftOutSoundingCallsGiveTheBitsOfMadeOnes)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int32_t, float>> params;
        bool restsWhileFading; // settled at the trigger: calls over its fade are left out
    };
    const Case cases[] = {
        {"defaults", {}, true},
        {"glide", {{PG::kGldAmt, 40.f}}, false},
        {"modify and calibration", {{PG::kTpFine, 30.f}, {PG::kDftAmt, 50.f}}, true},
        {"vibrato rate", {{PG::kVibRate, 90.f}}, true},
    };
    for (const Case& c : cases)
    {
        PitchRig resting, made;
        for (PitchRig* rig : {&resting, &made})
            for (const auto& [index, value] : c.params)
                rig->set(index, value);
        uint64_t leftOutBeforeFade = 0;
        for (int block = 0; block < 80; ++block)
        {
            if (block == 17) leftOutBeforeFade = resting.pg[0]->getSteadyCallsLeftOut();
            if (block == 25 && c.restsWhileFading)
            {
                EXPECT_GT(resting.pg[0]->getSteadyCallsLeftOut(), leftOutBeforeFade + 4u) << c.name;
            }
            for (PitchRig* rig : {&resting, &made})
            {
                writeFadingTriggerRow(rig->row(kTriggerRow), block);
                if (block == 10) rig->setKey(67.f);
                if (block == 30 || block == 45) rig->set(PG::kVibDpt, block == 30 ? 50.f : 0.f);
                if (block == 55) rig->set(PG::kTransp, 30.f);
            }
            // from block 65 on, two calls of two ticks each per block: a block's first call and its
            // later one, which starts at the third tick
            const int32_t units = block < 65 ? 4 : 2;
            for (int call = 0; call < (block < 65 ? 2 : 4); ++call)
            {
                const int voice = call % 2;
                const int32_t start = call < 2 ? 0 : 2;
                made.row(kWheelRow)[5] = (block + call) % 2 ? -0.0f : 0.0f;
                const float* a = resting.run(resting.pg[0], voice, units, start);
                const float* b = made.run(made.pg[0], voice, units, start);
                for (int q = 4 * start; q < 4 * (start + units); ++q)
                    ASSERT_EQ(std::bit_cast<uint32_t>(a[q]), std::bit_cast<uint32_t>(b[q]))
                        << c.name << ", block " << block << " voice " << voice << " frame " << q;
                ASSERT_EQ(std::memcmp(resting.pg[0]->getSlotVoiceData(voice),
                                      made.pg[0]->getSlotVoiceData(voice), sizeof(PG::Voice)),
                          0)
                    << c.name << ", block " << block << " voice " << voice;
            }
            resting.nextBlock();
            made.nextBlock();
        }
        EXPECT_GT(resting.pg[0]->getSteadyCallsLeftOut(), 10u) << c.name;
        EXPECT_EQ(made.pg[0]->getSteadyCallsLeftOut(), 0u) << c.name;
    }
}

// Each input a sounding voice's steady memo stands for, changed once its calls are left out: the
// first call that meets the change is made (of PG1, and of PG2, which takes PG1's values), and both
// give the bits of a rig that makes every call. Nothing changed, or a trigger row that only fades,
// leave the calls out. With every row of the key one level, which the memo compares without its
// copies of the rows, and with a modulation row of two values.
TEST(PitchRest, EveryInputOfTheMemoMakesTheCallThatMeetsItsChange)
{
    struct Case
    {
        const char* name;
        std::function<void(PitchRig&)> change;
        bool leftOut[2]; // PG1's call, PG2's
    };
    auto voiceState = [](PitchRig& r) -> PG::Voice& { return *static_cast<PG::Voice*>(r.pg[0]->getSlotVoiceData(0)); };
    const Case cases[] = {
        {"nothing", [](PitchRig&) {}, {true, true}},
        {"a fading trigger row", [](PitchRig& r) { r.row(kTriggerRow)[3] = 0.25f; }, {true, true}},
        {"key row", [](PitchRig& r) { r.row(pitchtest::kKeyRow)[15] = 0.125f; }, {false, false}},
        {"wheel row", [](PitchRig& r) { r.row(kWheelRow)[0] = 0.1f; }, {false, false}},
        {"gate row", [](PitchRig& r) { r.row(kGateRow)[7] = 0.75f; }, {false, false}},
        {"modulation row", [](PitchRig& r) { r.row(kModRow)[2] = 0.5f; }, {false, false}},
        // the key's last rows gone: what stays is the start of the memo's key
        {"the gate and modulation rows missing",
         [](PitchRig& r) { r.engine.globals.modSignalCount = kGateRow; },
         {false, false}},
        {"PG1's block, which PG2 takes", [](PitchRig& r) { r.set(PG::kTpFine, 1.f); }, {false, false}},
        {"PG2's own block", [](PitchRig& r) { r.set(r.pg[1], PG::kVibRate, 20.f); }, {true, false}},
        {"PG1's voice state", [&](PitchRig& r) { voiceState(r).random ^= 1u; }, {false, true}},
        {"sample rate", [](PitchRig& r) { r.engine.globals.sampleRate = 44100.f; }, {false, false}},
        {"tempo", [](PitchRig& r) { r.engine.globals.tempo = 90.0; }, {false, false}},
        {"the engine's exact sample rate",
         [](PitchRig& r) { r.engine.globals.sampleRateD = 44100.0; },
         {false, false}},
        {"MPE wheel range", [](PitchRig& r) { r.mpe->bendRange.store(24.f); }, {false, false}},
        {"MPE switched on", [](PitchRig& r) { r.mpe->isOn.store(true); }, {false, false}},
        {"the voice on display", [](PitchRig& r) { r.engine.globals.lastVoice = 1; }, {false, false}},
        // no output used: the modules' next look at their usage finds them off
        {"the modules switched off",
         [](PitchRig& r)
         {
             r.engine.globals.activeSignals[0] = r.engine.globals.activeSignals[1] = 0u;
             r.engine.countRoutingChange();
             for (PG* module : r.pg)
                 module->prepareBlock();
         },
         {false, false}},
        {"the tuning of the voice's note", [](PitchRig& r) { r.tuning.shift = 0.25f; }, {false, false}},
        // a value past the scan's threshold that is no trigger: the row stands in the key again
        {"a trigger row rising", [](PitchRig& r) { r.row(kTriggerRow)[9] = 0.75f; }, {false, false}},
        // two triggers of PG1's second voice, the second over another key: the previous key moves
        {"PG1's previous key",
         [](PitchRig& r)
         {
             for (const float key : {67.f, 60.f})
             {
                 r.setKey(key);
                 r.row(kTriggerRow)[0] = 1.f;
                 r.run(r.pg[0], 1);
                 r.row(kTriggerRow)[0] = 0.f;
             }
         },
         {false, true}},
        // PG1's second voice shown over another key: the glide pitch the voices share moves
        {"PG1's shown glide pitch",
         [](PitchRig& r)
         {
             r.engine.globals.lastVoice = 1;
             r.setKey(67.f);
             r.run(r.pg[0], 1);
             r.setKey(60.f);
             r.engine.globals.lastVoice = 0;
         },
         {false, true}},
    };
    for (const bool levels : {true, false})
        for (const Case& c : cases)
        {
            const std::string name = std::string(c.name) + (levels ? "" : ", a modulation row of two values");
            PitchRig resting(4, true), made(4, true);
            for (PitchRig* rig : {&resting, &made})
            {
                rig->useTuning();
                rig->set(PG::kModSrc, static_cast<float>(kModRow));
                std::fill_n(rig->row(kModRow), 16, 0.25f);
                if (!levels) rig->row(kModRow)[11] = 0.375f;
            }
            for (int block = 0; block < 16; ++block)
            {
                if (block == 12)
                    for (PitchRig* rig : {&resting, &made})
                        c.change(*rig);
                made.row(kWheelRow)[5] =
                    block % 2 ? -0.0f : 0.0f; // the same pitch, another key: never left out
                for (int m = 0; m < 2; ++m)
                {
                    const uint64_t before = resting.pg[m]->getSteadyCallsLeftOut();
                    const float* a = resting.run(resting.pg[m], 0);
                    const float* b = made.run(made.pg[m], 0);
                    for (int q = 0; q < 16; ++q)
                        ASSERT_EQ(std::bit_cast<uint32_t>(a[q]), std::bit_cast<uint32_t>(b[q]))
                            << name << ", block " << block << " PG" << m + 1 << " value " << q;
                    ASSERT_EQ(std::memcmp(resting.pg[m]->getSlotVoiceData(0), made.pg[m]->getSlotVoiceData(0),
                                          sizeof(PG::Voice)),
                              0)
                        << name << ", block " << block << " PG" << m + 1;
                    const bool leftOut = resting.pg[m]->getSteadyCallsLeftOut() != before;
                    if (block == 11)
                    {
                        ASSERT_TRUE(leftOut) << name << ": PG" << m + 1 << " never rests";
                    }
                    if (block == 12)
                    {
                        EXPECT_EQ(leftOut, c.leftOut[m]) << name << ": PG" << m + 1;
                    }
                }
                resting.nextBlock();
                made.nextBlock();
            }
            EXPECT_EQ(made.pg[0]->getSteadyCallsLeftOut() + made.pg[1]->getSteadyCallsLeftOut(), 0u) << name;
        }
}

// A parameter edit met by a resting voice that sat out the blocks since, or met in the block of the
// edit, makes its call; an edit undone by the time the voice meets it leaves the call out, and one
// that only a later call of a block met and that was undone before the next block makes that call
// again. What stands for the voice's block must hold per voice and per memo: a copy or count
// shared by the voices must not stand for a voice that did not see it move. PG1's second voice
// (two calls of two ticks a block, each with its memo) against a rig that makes every call; the
// first voice runs every block.
TEST(PitchRest, AParameterEditMakesTheCallOfAVoiceThatSatItOut)
{
    const float rate = PitchRig().pg[0]->getParamInfo(PG::kVibRate)->defaultValue;
    enum When
    {
        kAtTheStart,
        kBeforeTheLaterCall,
        kAfterIt
    };
    struct Edit
    {
        int block;
        When when;
        float value; // of the vibrato rate, which moves the phase a left-out call stamps
    };
    struct Case
    {
        const char* name;
        std::vector<Edit> edits;
        int meets;    // the second voice sits out the blocks from 12 to this one
        bool leftOut; // its first call there
    };
    const Case cases[] = {
        {"sat out", {{12, kAtTheStart, 90.f}}, 14, false},
        {"met in its block", {{12, kAtTheStart, 90.f}}, 12, false},
        {"undone in the next block", {{12, kAtTheStart, 90.f}, {13, kAtTheStart, rate}}, 15, true},
        {"a later call's, undone in its block",
         {{12, kBeforeTheLaterCall, 90.f}, {12, kAfterIt, rate}},
         12,
         true},
    };
    for (const Case& c : cases)
    {
        PitchRig resting, made;
        const auto edit = [&](int block, When when)
        {
            for (const Edit& e : c.edits)
                if (e.block == block && e.when == when)
                    for (PitchRig* rig : {&resting, &made})
                        rig->set(PG::kVibRate, e.value);
        };
        for (int block = 0; block <= c.meets + 1; ++block)
        {
            edit(block, kAtTheStart);
            made.row(kWheelRow)[5] = block % 2 ? -0.0f : 0.0f; // the same pitch, another key
            const auto call = [&](int voice, int32_t units, int32_t start)
            {
                const uint64_t before = resting.pg[0]->getSteadyCallsLeftOut();
                const float* a = resting.run(resting.pg[0], voice, units, start);
                const float* b = made.run(made.pg[0], voice, units, start);
                for (int q = 4 * start; q < 4 * (start + units); ++q)
                    EXPECT_EQ(std::bit_cast<uint32_t>(a[q]), std::bit_cast<uint32_t>(b[q]))
                        << c.name << ", block " << block << " voice " << voice << " value " << q;
                EXPECT_EQ(std::memcmp(resting.pg[0]->getSlotVoiceData(voice),
                                      made.pg[0]->getSlotVoiceData(voice), sizeof(PG::Voice)),
                          0)
                    << c.name << ", block " << block << " voice " << voice;
                return resting.pg[0]->getSteadyCallsLeftOut() != before;
            };
            call(0, 4, 0);
            if (block < 12 || block >= c.meets)
            {
                const bool leftOut = call(1, 2, 0);
                edit(block, kBeforeTheLaterCall);
                call(1, 2, 2);
                edit(block, kAfterIt);
                if (block == 11)
                {
                    EXPECT_TRUE(leftOut) << c.name << ": the second voice never rests";
                }
                if (block == c.meets)
                {
                    EXPECT_EQ(leftOut, c.leftOut) << c.name;
                }
            }
            resting.nextBlock();
            made.nextBlock();
        }
    }
}

// The tuning module asked inline by the resting calls: a change of its answer for the voice's note
// makes the call that meets it, with the new pitch; an answer that stays leaves the calls out.
TEST(PitchRest, TheTuningModulesAnswerMakesTheCallThatMeetsItsChange)
{
    struct Case
    {
        const char* name;
        void (*change)(HB_MicroTuningModule::Data&);
        bool leftOut;
        float pitch; // the voice's pitch after the change
    };
    const Case cases[] = {
        {"nothing", [](HB_MicroTuningModule::Data&) {}, true, 60.5f},
        {"another note's entry", [](HB_MicroTuningModule::Data& d) { d.table[61] = 70.f; }, true, 60.5f},
        {"the note's entry", [](HB_MicroTuningModule::Data& d) { d.table[60] = 60.25f; }, false, 60.25f},
        {"the table switched off", [](HB_MicroTuningModule::Data& d) { d.mode = 0; }, false, 60.f},
    };
    for (const Case& c : cases)
    {
        PitchRig rig(4, false, true, true);
        HB_MicroTuningModule::Data& data = rig.useTuningModule();
        data.mode = 1;
        for (int32_t note = 0; note < HB_MicroTuningModule::kNumNotes; ++note)
            data.table[note] = static_cast<float>(note) + 0.5f;
        for (int block = 0; block < 14; ++block)
        {
            if (block == 12) c.change(data);
            const uint64_t before = rig.pg[0]->getSteadyCallsLeftOut();
            rig.run(rig.pg[0], 0);
            const bool leftOut = rig.pg[0]->getSteadyCallsLeftOut() != before;
            if (block == 11)
            {
                ASSERT_TRUE(leftOut) << c.name << ": never rests";
            }
            if (block == 12)
            {
                EXPECT_EQ(leftOut, c.leftOut) << c.name;
                EXPECT_FLOAT_EQ(rig.pitchAt(rig.pg[0]), c.pitch) << c.name;
            }
            rig.nextBlock();
        }
    }
}
