/*
 * Covers the oscillator's module interface: its parameter table, the addresses behind the
 * parameters, its child modules, and the events that arm a voice. The tests keep references to the
 * rig's live parameter block and voice, so what a call changes can be read straight from them.
 * Flags are cleared by hand before a step, since a flag left over from construction or an earlier
 * event would hide a call that did nothing.
 */
#include "Oscillator/OscillatorTestRig.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using osctest::Osc;
using osctest::OscRig;

namespace
{

// One expected parameter description. Type and flags are raw numbers rather than named constants,
// so a changed constant is noticed too.
struct OscParamRow
{
    int index;
    const char* key;
    float defaultValue;
    uint32_t type;
    uint32_t flags;
};

// Lists part of the 42 parameters; PiMSrc, for one, has no row and is only checked through its
// link. WvPlot's type 260 is 0x104: its low byte is 4, the type of CurveMD, with one more bit
// above it.
constexpr OscParamRow kOscParamRows[] = {
    {Osc::kPSrc, "PSrc", 0, 0, 0x20014},    {Osc::kPitch, "Pitch", 0, 1, 0x0F},
    {Osc::kPiMDpt, "PiMDpt", 0, 1, 0x0F},   {Osc::kPos, "Pos", 0, 1, 0x0F},
    {Osc::kVol, "Vol", 50, 1, 0x0F},        {Osc::kPan, "Pan", 0, 1, 0x0F},
    {Osc::kWidth, "Width", 50, 1, 0x0F},    {Osc::kCurveMD, "CurveMD", 1, 4, 0x20000100},
    {Osc::kListen, "Listen", 0, 0, 0x180},  {Osc::kWvPlot, "WvPlot", 1, 260, 0x400},
    {Osc::kWvUpd, "WvUpd", 0, 3, 0},        {Osc::kPlotSrc, "PlotSrc", 1, 0, 0},
    {Osc::kSource, "Source", 0, 0, 0x84},   {Osc::kRender, "Render", 0, 0, 0xA4},
    {Osc::kReso, "Reso", 1, 0, 0x04},       {Osc::kVoices, "Voices", 1, 0, 0x04},
    {Osc::kDetune, "Detune", 0, 1, 0x0F},   {Osc::kHrmncs, "Hrmncs", 7, 0, 0x04},
    {Osc::kSpecMod, "SpecMod", 0, 0, 0x04}, {Osc::kSpecSrc, "SpecSrc", 0, 0, 0x14},
    {Osc::kRepSeed, "RepSeed", 0, 1, 0x0F}, {Osc::kCluster, "Cluster", 0, 1, 0x0F},
    {Osc::kPhsRst, "PhsRst", 1, 0, 0x04},   {Osc::kCrvMath, "CrvMath", 0, 0, 0x84},
    {Osc::kPhasOff, "PhasOff", 0, 1, 0x0F}, {Osc::kDCBlock, "DCBlock", 0, 0, 0x84},
};

} // namespace

TEST(OscModule, ParameterTable)
{
    OscRig rig;
    EXPECT_EQ(rig.osc->getNumParameters(), 42);
    for (const OscParamRow& row : kOscParamRows)
    {
        const HB_parameter* info = rig.osc->getParamInfo(row.index);
        ASSERT_NE(info, nullptr) << row.key;
        EXPECT_STREQ(info->shortName, row.key);
        EXPECT_EQ(info->defaultValue, row.defaultValue) << row.key;
        EXPECT_EQ(info->type, row.type) << row.key;
        EXPECT_EQ(info->flags, row.flags) << row.key;
    }
    // The links form a chain: the modulation source names its depth, and the depth names the pitch
    // it acts on.
    EXPECT_STREQ(rig.osc->getParamInfo(Osc::kPiMSrc)->linkedName, "PiMDpt");
    EXPECT_STREQ(rig.osc->getParamInfo(Osc::kPiMDpt)->linkedName, "Pitch");
    EXPECT_EQ(rig.osc->getParamInfo(Osc::kDetune)->unit, kUnitCent);
    EXPECT_STREQ(rig.osc->getParamInfo(Osc::kSpecMod)->menuName, "OscAddFXMenu");
    // Valid indices run from 0 to 41, so 42 is the first one past the end and yields null.
    EXPECT_EQ(rig.osc->getParamInfo(42), nullptr);
    const HB_Name32* names = nullptr;
    EXPECT_EQ(rig.osc->getOptionNames(Osc::kReso, &names), 3);
    EXPECT_STREQ(names[2], "200Hz");
    EXPECT_EQ(rig.osc->getOptionNames(Osc::kHrmncs, &names), 12);
    EXPECT_STREQ(names[11], "1024");
    // Pitch is a continuous value without options, which is reported as a count of zero.
    EXPECT_EQ(rig.osc->getOptionNames(Osc::kPitch, &names), 0);
}

TEST(OscModule, ParameterPointers)
{
    OscRig rig;
    Osc::Params& p = rig.params();
    // The plot has no address to read or write a value through; its record comes from
    // getParameterData instead. CurveMD is the reverse, with an address but no data.
    EXPECT_EQ(rig.osc->getParameterPointer(Osc::kWvPlot), nullptr);
    EXPECT_NE(rig.osc->getParameterPointer(Osc::kWvUpd), nullptr);
    EXPECT_NE(rig.osc->getParameterPointer(Osc::kCurveMD), nullptr);
    EXPECT_EQ(rig.osc->getParameterPointer(42), nullptr);
    EXPECT_EQ(rig.osc->getParameterPointer(-1), nullptr);
    EXPECT_EQ(rig.osc->getParameterPointer(Osc::kDCBlock), &p.dcBlock);
    EXPECT_EQ(rig.osc->getParameterPointer(Osc::kPhsRst), &p.phaseReset);
    EXPECT_EQ(rig.osc->getParameterPointer(Osc::kHrmRng), &p.harmonicRange);
    EXPECT_NE(rig.osc->getParameterData(Osc::kWvPlot), nullptr); // only the wave plot has data
    EXPECT_EQ(rig.osc->getParameterData(Osc::kCurveMD), nullptr);
    // init pointed the block at the geometry and its guide buffers
    EXPECT_EQ(p.geometry, rig.osc->getGeometry());
    // The block holds the address of the geometry's own buffer, not a copy, so a guide edit is
    // visible through it at once. The rows lie one after another, which lets a single pointer to
    // the first element reach every guide.
    EXPECT_EQ(p.guideWaves, &rig.osc->getGeometry()->guideWave[0][0]);
    EXPECT_EQ(p.fx[1].guideTables, &rig.osc->getGeometry()->guideTable[0][0]);
}

TEST(OscModule, ChildrenAndEffectSlots)
{
    // Oscillator index 2 appears as number 3 in the names of its children.
    OscRig rig(48000.f, 2);
    Quenta3_OscGeometry* geometry = rig.osc->getGeometry();
    ASSERT_NE(geometry, nullptr);
    EXPECT_STREQ(geometry->getName(), "O3Geo1: Osc3 Geometry 1");
    EXPECT_EQ(geometry->getNumCurves(), 16);
    EXPECT_EQ(geometry->getNumGuides(), 3);
    ParameterContainerModule* fx1 = rig.osc->getSlotContainer(0);
    ParameterContainerModule* fx2 = rig.osc->getSlotContainer(1);
    EXPECT_STREQ(fx1->getName(), "Osc3FX1");
    EXPECT_STREQ(fx2->getName(), "Osc3FX2");
    EXPECT_EQ(fx1->getNumParameters(), 20);
    EXPECT_STREQ(fx1->getParamInfo(19)->shortName, "Bypass");
    Osc::Params& p = rig.params();
    // The slot containers hand out addresses inside the oscillator's own block: container 0 maps
    // to fx[0] and container 1 to fx[1]. Mixing them up would make one slot's controls change the
    // other effect.
    EXPECT_EQ(fx2->getParameterPointer(Q3_OscFXSlot::kFX), &p.fx[1].fx);
    EXPECT_EQ(fx1->getParameterPointer(Q3_OscFXSlot::kBypass), &p.fx[0].bypass);
    EXPECT_EQ(fx1->getParameterPointer(Q3_OscFXSlot::kDXDir), &p.fx[0].deltaDirection);
    // The capture has to exist before the call that logs. Index 20 is one past Bypass at 19, so it
    // returns null and leaves an alert.
    LogCapture log;
    EXPECT_EQ(fx1->getParameterPointer(20), nullptr);
    EXPECT_TRUE(log.contains("ALERT: End of Quenta3_Oscillator::getParameterPointerForContainer"));
}

TEST(OscModule, EventsArmTheVoice)
{
    OscRig rig;
    Osc::Voice& v = rig.voice();
    v.restart = v.needsInit = 0;
    int32_t voice = 0, state = 0;
    float a = 0.f, b = 0.f;
    // State 0 must not arm the voice; only the opening gate with state 1 sets both flags.
    rig.osc->handleGateFields(&voice, &state, &a, &b, nullptr);
    EXPECT_EQ(v.restart, 0);
    state = 1;
    rig.osc->handleGateFields(&voice, &state, &a, &b, nullptr);
    EXPECT_EQ(v.restart, 1);
    EXPECT_EQ(v.needsInit, 1);
    voice = 40; // no such voice: ignored
    rig.osc->handleGateFields(&voice, &state, &a, &b, nullptr);

    // Cleared again because the gate above has set both flags, which would satisfy the checks that
    // follow.
    v.restart = v.needsInit = 0;
    HB_MidiEvent event;
    uint32_t time = 0;
    event.type = kMidiEventVoiceReset;
    // The events differ in one field at a time: a reset with id -1 and a note-on with id 0 are
    // both declined, and only the reset with id 0 is taken.
    event.id = -1;
    EXPECT_FALSE(rig.osc->handleEvent(&event, &time));
    event.type = kMidiEventNoteOn;
    event.id = 0;
    EXPECT_FALSE(rig.osc->handleEvent(&event, &time));
    event.type = kMidiEventVoiceReset;
    EXPECT_TRUE(rig.osc->handleEvent(&event, &time));
    EXPECT_EQ(v.restart, 1);
    // A voice reset restarts the voice without asking for a new initialisation, unlike the gate,
    // which asks for both.
    EXPECT_EQ(v.needsInit, 0);
}

TEST(OscModule, SampleRateStepRearmsEveryVoice)
{
    OscRig rig;
    Osc::Voice& v = rig.voice();
    v.restart = v.needsInit = 0;
    rig.osc->activate();
    EXPECT_EQ(v.restart, 1);
    EXPECT_EQ(v.needsInit, 1);
    // Activation also puts the seeds back to their own indices, so seed 0 is 0 and seed 3 is 3.
    EXPECT_EQ(v.seeds[0], 0u);
    EXPECT_EQ(v.seeds[3], 3u);
}

TEST(OscModule, PreProcessWithoutGeometryChangeKeepsTheMorph)
{
    OscRig rig;
    // One block runs first so that changes pending from the setup are dealt with; otherwise the
    // next preProcess could raise the flag for them.
    rig.block();
    rig.voice().curvesChanged = 0;
    rig.osc->preProcess(&rig.engine.globals);
    EXPECT_EQ(rig.voice().curvesChanged, 0);
    rig.set(Osc::kCrvMath, 1); // a new curve-maths mode re-reads the curves
    rig.osc->preProcess(&rig.engine.globals);
    EXPECT_EQ(rig.voice().curvesChanged, 1);
}
