/*
 * Drives the matrix filter module through its own interface and checks its parameter table, texts,
 * hints, type matrix and data sizes against fixed expectations. Most tests build a fresh
 * FilterRig, whose engine records the parameter sets, callbacks and lookups the module causes.
 * What the module derives in parameterChanged or receiveMessage is read back from those records
 * with engineValueOf, not from the parameter record. Tests that write params().Mode directly
 * bypass parameterChanged, so they exercise only the call that follows. Audio is rendered only in
 * the last test, to count lookups.
 */
#include "Filter/MatrixFilterTestRig.h"

#include "Engine/Manager/HB_EngineMessages.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace matrixfiltertest;
using namespace Quenta3_MatrixFilter;

namespace
{

// One expected parameter description. Rows are looked up by index, so their order in the table
// does not matter.
struct ParamRow
{
    int32_t index;
    const char* shortName;
    const char* longName;
    // Only the low byte of the module's type word is compared with this, so higher bits may differ
    // without failing the test.
    uint32_t type;
    float minimum, maximum, defaultValue;
    uint32_t flags;
    uint32_t extraFlags;
};

constexpr ParamRow kModuleParamRows[] = {
    {kParamMode, "Mode", "Mode", k_int, 0, 104, 1, 0xa4, 0x1},
    {kParamCoord, "Coord", "Coord", k_complex, 0, 8, 0, 0x80, 0},
    {kParamMatrix, "Matrix", "Matrix", k_complex, 0, 632, 0, 0x20000100, 0},
    {kParamType, "Typ", "Type", k_int, 0, 19, 0, 0x24, 0},
    {kParamCutoff, "Cut", "Cutoff", k_float, 0, 150, 150, 0xf, 0},
    {kParamResonance, "Res", "Resonance", k_float, 0, 100, 0, 0xf, 0},
    {kParamDrive, "Drv", "Drive", k_float, 0, 100, 0, 0xf, 0},
    {kParamGain, "Gain", "Gain", k_float, -24, 24, 0, 0xf, 0},
    {kParamModDepth1, "FM1", "Mod Depth 1", k_float, -150, 150, 0, 0xf, 0},
    {kParamModSource1, "FS1", "Mod Source 1", k_int, 0, 0, 0, 0x14, 0},
    {kParamModDepth2, "FM2", "Mod Depth 2", k_float, -150, 150, 0, 0xf, 0},
    {kParamModSource2, "FS2", "Mod Source 2", k_int, 0, 0, 0, 0x14, 0},
    {kParamPitchSource, "KeySrc", "Pitch Source", k_int, 0, 0, 0, 0x20014, 0},
    {kParamKeyFollow, "KeyScl", "Key Follow", k_float, 0, 100, 0, 0xf, 0},
    {kParamFmAmount, "filtFM", "FM Amount", k_float, -150, 150, 0, 0xf, 0},
    {kParamStage1Type, "s1FT", "Stage 1 Filter Type", k_int, 0, 12, 12, 0x80, 0},
    {kParamStage2Type, "s2FT", "Stage 2 Filter Type", k_int, 0, 12, 9, 0x80, 0},
    {kParamOversample, "OSam", "Oversample 2^x", k_int, 0, 4, 0, 0x80, 0},
    {kParamMenuPin, "MenuPin", "MenuPin", k_int, 0, 1, 0, 0x20000100, 0x1},
    {kParamStageBias, "SBias", "Stage Bias", k_float, 0, 100, 0, 0x3, 0},
    {kParamFeedbackBias, "FBBias", "Feedback Bias", k_float, -100, 100, 0, 0x3, 0},
};

// Value the module last sent to the engine for one of its parameters. The engine records
// engine-wide indexes, so the module's first index is added to the local one. A later set
// overrides an earlier one, and -1 means nothing was sent, which works because the values expected
// from these tests are never negative.
float engineValueOf(const FilterRig& rig, int32_t local)
{
    const int32_t wanted = rig.module->getFirstParameterIndex() + local;
    float value = -1.f;
    for (const auto& [index, v] : rig.engine.sets)
        if (index == wanted) value = v;
    return value;
}

} // namespace

TEST(MatrixFilterModule, DescribesItsTwentyOneParameters)
{
    FilterRig rig;
    EXPECT_EQ(rig.module->getNumParameters(), kNumParams);
    for (const ParamRow& row : kModuleParamRows)
    {
        const HB_parameter* p = rig.module->getParamInfo(row.index);
        ASSERT_NE(p, nullptr) << row.shortName;
        EXPECT_STREQ(p->shortName, row.shortName);
        EXPECT_STREQ(p->longName, row.longName);
        EXPECT_EQ(p->type & 0xff, row.type) << row.shortName;
        EXPECT_EQ(p->minValue, row.minimum) << row.shortName;
        EXPECT_EQ(p->maxValue, row.maximum) << row.shortName;
        EXPECT_EQ(p->defaultValue, row.defaultValue) << row.shortName;
        EXPECT_EQ(p->flags, row.flags) << row.shortName;
        EXPECT_EQ(p->extraFlags, row.extraFlags) << row.shortName;
        EXPECT_NE(rig.module->getParameterPointer(row.index), nullptr) << row.shortName;
    }
    EXPECT_EQ(rig.module->getParamInfo(kParamCutoff)->unit, kUnitCustom);
    EXPECT_STREQ(rig.module->getParamInfo(kParamModDepth1)->linkedName, "Cut");
    EXPECT_STREQ(rig.module->getParamInfo(kParamModSource2)->linkedName, "FM2");
    EXPECT_EQ(rig.module->getDataSize(), 76);
    EXPECT_EQ(rig.module->getLatency(), 0);
    EXPECT_EQ(rig.module->getNumInputs(), 2);
    EXPECT_EQ(rig.module->getNumOutputs(), 1);
}

TEST(MatrixFilterModule, RefusesParameterIndexesOutsideItsTable)
{
    FilterRig rig;
    // The nearest invalid index on each side of the table, then one far beyond it.
    for (int32_t index : {int32_t{-1}, int32_t{kNumParams}, int32_t{1000}})
    {
        EXPECT_EQ(rig.module->getParamInfo(index), nullptr) << index;
        EXPECT_EQ(rig.module->getParameterPointer(index), nullptr) << index;
    }
}

TEST(MatrixFilterModule, StoresParametersInTheRecordAndTheModule)
{
    FilterRig rig;
    Parameter& p = rig.params();
    EXPECT_EQ(rig.module->getParameterPointer(kParamMode), &p.Mode);
    EXPECT_EQ(rig.module->getParameterPointer(kParamStage1Type), &p.s1FT);
    EXPECT_EQ(rig.module->getParameterPointer(kParamStage2Type), &p.s2FT);
    EXPECT_EQ(rig.module->getParameterPointer(kParamFeedbackBias), &p.FBBias);
    // The matrix parameter points at the type matrix that getTypeMatrix returns, not into the
    // parameter record.
    EXPECT_EQ(rig.module->getParameterPointer(kParamMatrix), Q3MatrixFilterImpl::getTypeMatrix());
    // s2FT precedes s1FT
    EXPECT_LT(reinterpret_cast<char*>(&p.s2FT), reinterpret_cast<char*>(&p.s1FT));
}

TEST(MatrixFilterModule, ListsTypeAndResponseNames)
{
    FilterRig rig;
    const HB_Name32* names = nullptr;
    // 105 names cover modes 0 to 104, the range given in the parameter table; the stage lists
    // below have 13 names for responses 0 to 12.
    ASSERT_EQ(rig.module->getOptionNames(kParamMode, &names), 105);
    EXPECT_STREQ(names[0], "Linear LP 6 dB");
    EXPECT_STREQ(names[16], "Excite BP 12/6 dB");
    EXPECT_STREQ(names[48], "Ladder LP 24 dB");
    EXPECT_STREQ(names[61], "Impossible C BP 12 dB");
    EXPECT_STREQ(names[66], "Expanse LP 24 dB");
    EXPECT_STREQ(names[84], "Yellow LP 12 dB");
    EXPECT_STREQ(names[104], "Phaser 12 Pole");
    ASSERT_EQ(rig.module->getOptionNames(kParamStage1Type, &names), 13);
    EXPECT_STREQ(names[0], "lp12");
    EXPECT_STREQ(names[12], "none");
    ASSERT_EQ(rig.module->getOptionNames(kParamStage2Type, &names), 13);
    // A parameter without options must return 0 and leave the caller's pointer as it was, so the
    // previous list is kept here for comparison.
    const HB_Name32* untouched = names;
    EXPECT_EQ(rig.module->getOptionNames(kParamCutoff, &names), 0);
    EXPECT_EQ(names, untouched);
}

TEST(MatrixFilterModule, ModeSetsBothStageResponsesAndResetsEveryVoice)
{
    struct Case
    {
        int32_t mode;
        float stage1, stage2;
    };
    // Stage values index the stage response names, where 0 is "lp12" and 12 is "none". Mode 3
    // therefore gives two lp12 sections, while mode 0 gives 12 and 9, leaving the first stage out
    // and filtering in the second alone.
    const Case cases[] = {{2, 9, 0}, {16, 9, 2}, {81, 0, 0}, {3, 0, 0}, {47, 2, 2}, {0, 12, 9}, {104, 0, 0}};
    for (const Case& c : cases)
    {
        FilterRig rig;
        // Cleared first, so a 1 afterwards can only come from the mode change and not from setting
        // up the rig.
        rig.module->getVoiceHeader(0)->resetRequested = 0;
        int32_t index = kParamMode;
        float value = static_cast<float>(c.mode);
        rig.module->parameterChanged(&index, &value, nullptr);
        EXPECT_EQ(engineValueOf(rig, kParamStage1Type), c.stage1) << c.mode;
        EXPECT_EQ(engineValueOf(rig, kParamStage2Type), c.stage2) << c.mode;
        EXPECT_EQ(rig.module->getVoiceHeader(0)->resetRequested, 1) << c.mode;
    }
}

TEST(MatrixFilterModule, OtherParametersNeitherDeriveNorReset)
{
    FilterRig rig;
    rig.module->getVoiceHeader(0)->resetRequested = 0;
    int32_t index = kParamStage1Type;
    float value = 3.f;
    rig.module->parameterChanged(&index, &value, nullptr);
    // Also relies on building the rig leaving no recorded sets behind.
    EXPECT_TRUE(rig.engine.sets.empty());
    EXPECT_EQ(rig.module->getVoiceHeader(0)->resetRequested, 0);
}

TEST(MatrixFilterModule, NonFiniteOrHugeModeDerivesNothingBroken)
{
    FilterRig rig;
    int32_t index = kParamMode;
    // NaN must send nothing at all, so the stage values checked further down can only come from
    // the huge mode.
    float nan = std::nanf("");
    rig.module->parameterChanged(&index, &nan, nullptr);
    EXPECT_TRUE(rig.engine.sets.empty());
    // Far outside the int32 range, where a plain float-to-int conversion is undefined in C++. The
    // module must still end with valid responses, here 0 and 0, as mode 104 gives.
    float huge = 1e30f;
    rig.module->parameterChanged(&index, &huge, nullptr);
    EXPECT_EQ(engineValueOf(rig, kParamStage1Type), 0.f);
    EXPECT_EQ(engineValueOf(rig, kParamStage2Type), 0.f);
}

TEST(MatrixFilterModule, RemapsTypeSixtyOneOfOlderStates)
{
    struct Case
    {
        int32_t revision;
        int32_t mode;
        bool remapped;
    };
    // Mode 61 becomes 66 only for revisions 1 to 18854. The rows test both ends: 18854 and 1
    // remap, 18855 and 0 do not, and neighbouring mode 60 stays as it is even in an old state.
    const Case cases[] = {{18854, 61, true}, {1, 61, true},      {18855, 61, false},
                          {0, 61, false},    {18854, 60, false}, {22175, 61, false}};
    for (const Case& c : cases)
    {
        FilterRig rig;
        rig.params().Mode = c.mode;
        // Must exist before the message is sent, or the log line written while handling it would
        // be missed.
        LogCapture log;
        rig.module->receiveMessage(nullptr, HB_Message_StateSet, c.revision, nullptr);
        EXPECT_EQ(engineValueOf(rig, kParamMode), c.remapped ? 66.f : -1.f) << c.revision << " " << c.mode;
        EXPECT_EQ(log.contains("Setting State with prior Expanse Filter"), c.remapped) << c.revision;
        EXPECT_EQ(rig.engine.callbacks.empty(), !c.remapped) << "the host hears of the remap";
    }
}

TEST(MatrixFilterModule, CutoffTextIsTheNoteAsFrequency)
{
    FilterRig rig;
    // Cutoff is a note number with 69 at 440 Hz and 12 steps to the octave: 45 is two octaves
    // lower, 110 Hz, and 150 is about 47.4 kHz, hence the kHz unit.
    auto text = [&](float value)
    { return rig.module->getValueString(kParamCutoff, HB_ParamValue::fromFloat(value)).toString(); };
    EXPECT_EQ(text(69.f), "440 Hz");
    EXPECT_EQ(text(45.f), "110 Hz");
    EXPECT_EQ(text(57.f), "220 Hz");
    EXPECT_NE(text(150.f).find("kHz"), std::string::npos);
    EXPECT_EQ(rig.module->getValueString(kParamCutoff, HB_ParamValue::fromInt(69)).toString(), "440 Hz");
    EXPECT_EQ(rig.module->getValueString(kParamResonance, HB_ParamValue::fromFloat(3.f)).toString(), "");
}

TEST(MatrixFilterModule, CpuHintsFollowTheFamilyOfTheType)
{
    FilterRig rig;
    struct Case
    {
        int32_t mode;
        const char* hint; // null: no hint
    };
    const Case cases[] = {
        {84, "Filter 1: The Yellow filter is very hungry. Try using SVF for polyphonic sounds. "},
        {78, "Filter 1: Try using the Middrive or the Linear filter. "},
        {48, "Filter 1: Try using Vanilla Filter. "},
        {62, "Filter 1: Try using Vanilla Filter. "},
        {74, "Filter 1: Try using Vanilla Filter. "},
        {0, nullptr},
        {20, nullptr},
        {47, nullptr},
        {82, nullptr},
        {90, nullptr},
        {104, nullptr},
        {105, nullptr},
        {-3, nullptr}};
    // One rig serves all rows, so the hint must follow the current Mode on each call; the null
    // rows come after the ones with text and would expose a hint that stuck. Modes 105 and -3 lie
    // outside the type list and must give null.
    for (const Case& c : cases)
    {
        rig.params().Mode = c.mode;
        const char* hint = rig.module->getCpuHint();
        if (!c.hint)
            EXPECT_EQ(hint, nullptr) << c.mode;
        else
            EXPECT_STREQ(hint, c.hint) << c.mode;
    }
}

TEST(MatrixFilterModule, EachInstanceKeepsItsOwnHintText)
{
    FilterRig first(48000.f, 0, "Filter1: Filter 1");
    FilterRig second(48000.f, 0, "Filter5: Filter 5");
    first.params().Mode = 84;
    second.params().Mode = 48;
    // Both pointers are fetched before either text is compared. With a buffer shared between
    // instances, the second call would overwrite the text behind the first pointer.
    const char* a = first.module->getCpuHint();
    const char* b = second.module->getCpuHint();
    EXPECT_STREQ(a, "Filter 1: The Yellow filter is very hungry. Try using SVF for polyphonic sounds. ");
    EXPECT_STREQ(b, "Filter 5: Try using Vanilla Filter. ");
}

TEST(MatrixFilterModule, TypeMatrixHoldsFamiliesByResponses)
{
    // Layout is the row count, the column count, then 13 * 12 = 156 cells row by row: 158 int32
    // values, or 632 bytes, equal to the maximum in the Matrix parameter's row.
    const int32_t* m = Q3MatrixFilterImpl::getTypeMatrix();
    EXPECT_EQ(m[0], 13);
    EXPECT_EQ(m[1], 12);
    // A positive cell is the type number plus one, so cell(6, 3), at m[77], holds 67 for type 66.
    // A negative cell names a substitute the same way: -50 stands for type 49.
    auto cell = [&](int row, int column) { return m[2 + row * 12 + column]; };
    EXPECT_EQ(cell(3, 0), -50); // Ladder LP 6: the nearest is type 49 "Ladder LP 12 dB"
    EXPECT_EQ(cell(0, 11), 12);
    EXPECT_EQ(cell(6, 3), 67);
    EXPECT_EQ(cell(12, 11), 105);
    // every type is named by exactly one positive cell
    std::vector<int> seen(105, 0);
    // Substitute cells are skipped, since they repeat a type that has its own positive cell
    // elsewhere.
    for (int i = 0; i < 156; ++i)
        if (m[2 + i] > 0) ++seen[static_cast<size_t>(m[2 + i] - 1)];
    for (int type = 0; type < 105; ++type)
        EXPECT_EQ(seen[static_cast<size_t>(type)], 1) << type;
}

TEST(MatrixFilterModule, SizesVoiceDataForTwoVoicesAndAByte)
{
    FilterRig rig;
    EXPECT_EQ(rig.module->getVoiceSize(), static_cast<int32_t>(sizeof(Q3MatrixFilterImpl::FVoice)));
    // The extra 4032 bytes count once per voice and the single byte once in total, so growing
    // FVoice by 16 bytes raises the result by 32.
    EXPECT_EQ(rig.module->getVoiceDataSize(), 2 * (rig.module->getVoiceSize() + 4032) + 1);
}

TEST(MatrixFilterModule, LooksUpTheTriggerSourceOnceForAllVoices)
{
    FilterRig rig(48000.f, 5);
    // Setting up the rig may already have looked the source up, so only the difference across
    // render counts.
    const int32_t before = rig.engine.lookups.load();
    rig.render(sineSignal(640, 0.1f, 440.f, 48000.f));
    EXPECT_EQ(rig.engine.lookups.load(), before) << "known after init: no lookup on the audio thread";

    FilterRig missing(48000.f, 0);
    const int32_t start = missing.engine.lookups.load();
    missing.render(sineSignal(128, 0.1f, 440.f, 48000.f));
    // The 128 samples add two lookups, one for every 64. A failed lookup is thus not remembered,
    // and a source that appears later can still be found.
    EXPECT_EQ(missing.engine.lookups.load(), start + 2) << "unknown: asked again every block";
}
