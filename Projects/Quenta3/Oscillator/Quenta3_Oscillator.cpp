/*
 * Declares the parameters of the oscillator and its two effect slots, builds its child modules and
 * manages the voice records that the renderers work on. Changes travel as flags: a parameter
 * change, or new curves or curve maths found in preProcess, raises a generation counter and marks
 * the voices, while activation and gates ask them to restart. The bulky parts of a record are
 * mapped on the main thread only for the settings in use. Until voicesReady holds, events and
 * changes leave the records alone, and mapRunMemory later writes the state they skipped.
 */
#include "Oscillator/Quenta3_Oscillator.h"

#include "Core/System/HB_RealTimeThread.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_Circuit.h"
#include "Model/HB_GridCircuit.h"
#include "Model/HB_PageMapping.h"
#include "Model/HB_ValueMenu.h"
#include "Oscillator/Q3O_WaveSpectrum.h"
#include "Oscillator/Quenta3_OscGeometry.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <type_traits>

using Osc = Quenta3_Oscillator;

namespace
{

constexpr uint32_t kSelector = kParamFlagModSource | kParamFlagAutomatable; // 0x14
constexpr uint32_t kModulatable = 0x0F;

// The range is 0 to maximum inclusive, so maximum is the last option and not the option count: the
// 12 harmonics names go with a maximum of 11. The default follows the maximum in the argument
// list.
HB_parameter intParam(const char* key, const char* name, int32_t maximum, int32_t value, uint32_t flags)
{
    return HB_parameter(key, name, k_int, kUnitGeneric, 0.f, static_cast<float>(maximum),
                        static_cast<float>(value))
        .withFlags(flags);
}

HB_parameter floatParam(const char* key, const char* name, float minimum, float maximum, float value)
{
    return HB_parameter(key, name, k_float, kUnitGeneric, minimum, maximum, value).withFlags(kModulatable);
}

// Maximum and default are both 0, so the row itself says nothing about how many sources there are.
// The linked name is the key of the depth row that belongs to it: PosSrc names PosDpt, and PosDpt
// in turn names Pos.
HB_parameter selector(const char* key, const char* name, const char* depth, uint32_t flags = kSelector)
{
    return intParam(key, name, 0, 0, flags).withLinkedName(depth);
}

// The range is symmetric and as wide as the upper limit of the target, so a full depth can cross
// its whole span in either direction: Volume, 0 to 100, gets a depth of -100 to 100. The default
// of 0 leaves the target unmodulated.
HB_parameter oscillatorDepth(const char* key, const char* name, float range, const char* target)
{
    return floatParam(key, name, -range, range, 0.f).withLinkedName(target);
}

// Built once per process; rows in parameter order.
std::vector<HB_parameter> buildOscillatorTable()
{
    // A row's position is its parameter index. getParamInfo looks rows up by it and kParamOffsets
    // is laid out in the same order, so a row inserted here needs an entry at the same place there
    // and a matching index constant.
    std::vector<HB_parameter> t;
    t.push_back(selector("PSrc", "Pitch Source", "", 0x20014));
    t.push_back(floatParam("Pitch", "Tune", -48.f, 48.f, 0.f));
    t.push_back(selector("PiMSrc", "Tune Mod Source", "PiMDpt"));
    t.push_back(oscillatorDepth("PiMDpt", "Tune Mod Depth", 48.f, "Pitch"));
    t.push_back(floatParam("Pos", "Curve Morph", 0.f, 100.f, 0.f));
    t.push_back(selector("PosSrc", "Morph Mod Src", "PosDpt"));
    t.push_back(oscillatorDepth("PosDpt", "Morph Mod Dpt", 100.f, "Pos"));
    t.push_back(floatParam("Vol", "Volume", 0.f, 100.f, 50.f));
    t.push_back(selector("VolSrc", "VolMod Src", "VolDpt"));
    t.push_back(oscillatorDepth("VolDpt", "VolMod Dpt", 100.f, "Vol"));
    t.push_back(floatParam("Pan", "Pan", -100.f, 100.f, 0.f));
    t.push_back(selector("PanSrc", "PanMod Src", "PanDpt"));
    t.push_back(oscillatorDepth("PanDpt", "PanMod Dpt", 100.f, "Pan"));
    t.push_back(floatParam("Width", "Width", 0.f, 100.f, 50.f));
    t.push_back(selector("WidSrc", "WidthMod Src", "WidDpt"));
    t.push_back(oscillatorDepth("WidDpt", "WidthMod Dpt", 100.f, "Width"));
    // The upper limit of this row is the descriptor's size in bytes. The data is the member
    // mDescriptor, not a field of the parameter block, so its entry in kParamOffsets is kNone.
    t.push_back(HB_parameter("CurveMD", "ModuleDescriptor", k_complex, kUnitGeneric, 0.f,
                             static_cast<float>(Osc::kDescriptorBytes), 1.f)
                    .withFlags(0x20000100));
    t.push_back(intParam("Listen", "Listen", 1, 0, 0x180));
    t.push_back(HB_parameter("WvPlot", "Wave Plot", k_complex | 0x100, kUnitGeneric, 0.f, 8584.f, 1.f)
                    .withFlags(kParamFlagNoKeyboard));
    t.push_back(HB_parameter("WvUpd", "Wave Update", k_meter, kUnitGeneric, 0.f, 1.f, 0.f));
    t.push_back(intParam("PlotSrc", "Plot Source", 3, 1, 0));
    t.push_back(intParam("Domain", "Plot Domain", 1, 0, 0));
    t.push_back(intParam("Source", "Osc Source", 1, 0, 0x84));
    t.push_back(intParam("Render", "Renderer", 1, 0, 0xA4));
    t.push_back(intParam("Reso", "Resolution", 2, 1, 0x04));
    // Built directly because intParam starts its range at 0, while unison needs at least one
    // voice.
    t.push_back(HB_parameter("Voices", "Unison", k_int, kUnitGeneric, 1.f, 16.f, 1.f).withFlags(0x04));
    t.push_back(floatParam("Detune", "Detune", -100.f, 100.f, 0.f).withUnit(kUnitCent));
    t.push_back(intParam("Hrmncs", "Harmonics", 11, 7, 0x04));
    HB_ValueMenu::add("OscAddFXMenu", {{0, "Expansion"},
                                       {1, "Compression"},
                                       {-1, "-"},
                                       {2, "Curve"},
                                       {-1, "-"},
                                       {3, "Harmonic Clusters"},
                                       {4, "Log Clusters"},
                                       {-1, "-"},
                                       {6, "Chaos Patterns"},
                                       {7, "Wild Randomness"}});
    HB_parameter specMod = intParam("SpecMod", "Spectral Modifier", 7, 0, 0x04);
    specMod.setMenuName("OscAddFXMenu");
    // 0xDF is 11011111 in binary, one bit for each of the options 0 to 7 with bit 5 cleared. The
    // menu above leaves out value 5 as well, so the mask and the menu have to be changed together.
    specMod.allowedMask[0] = 0xDF; // "Noisy Clusters" stays valid but is not offered
    specMod.hasMask = 1;
    t.push_back(specMod);
    t.push_back(floatParam("SpecDis", "Spectral Distortion", 0.f, 100.f, 0.f));
    t.push_back(selector("SpecSrc", "Spectral Dist Src", "SpecDpt"));
    t.push_back(oscillatorDepth("SpecDpt", "Spectral Dist Dpt", 100.f, "SpecDis"));
    t.push_back(floatParam("SpecNos", "Additive Noise", 0.f, 100.f, 0.f));
    t.push_back(floatParam("RepSeed", "Random Seed", 0.f, 100.f, 0.f));
    t.push_back(intParam("HrmRng", "Spectral Dist Range", 4, 0, 0x04));
    t.push_back(intParam("SpecCrv", "Spectral Curve Src", 1, 0, 0x04));
    t.push_back(floatParam("SpecMrf", "Spec Curve Morph", 0.f, 100.f, 0.f));
    t.push_back(floatParam("Cluster", "Cluster Select", 0.f, 100.f, 0.f));
    t.push_back(intParam("PhsRst", "Phase Reset", 1, 1, 0x04));
    t.push_back(intParam("CrvMath", "Curve Maths", 2, 0, 0x84));
    t.push_back(floatParam("PhasOff", "Phase Offset", 0.f, 100.f, 0.f));
    t.push_back(intParam("DCBlock", "DC Block", 1, 0, 0x84));
    return t;
}

// The local static is built on the first call, and C++ guarantees that concurrent first calls
// build it once. getParamInfo hands out pointers to its rows, so the vector must not grow or
// shrink afterwards.
std::vector<HB_parameter>& oscillatorTable()
{
    static std::vector<HB_parameter> table = buildOscillatorTable();
    return table;
}

// The effect slot's container table, in the container's parameter order.
std::vector<HB_parameter> buildSlotTable()
{
    // Runs once per process along with the table, because slotTable keeps the result in a static.
    // The FX row below refers to the menu by its name.
    Q3_OscFXBank::registerMenu();
    std::vector<HB_parameter> t;
    // the oscillator hears of a change: a slot's effect state is mapped when it gets an effect
    HB_parameter fx = intParam("FX", "FX Select", 21, 0, kParamFlagAutomatable | kParamFlagNotifyModule);
    fx.setMenuName("OscFXMenu");
    t.push_back(fx);
    t.push_back(floatParam("Value", "Value", 0.f, 100.f, 0.f));
    t.push_back(selector("Source", "Mod Source", "Depth"));
    t.push_back(oscillatorDepth("Depth", "Mod Depth", 100.f, "Value"));
    t.push_back(floatParam("Emphss", "Emphasis", 0.f, 100.f, 0.f).withFlags(0x3));
    t.push_back(floatParam("Morph", "Curve Morph", 0.f, 100.f, 0.f));
    t.push_back(intParam("Curve", "Curve Source", 1, 0, 0x4));
    t.push_back(selector("Trigger", "Trigger Source", "", 0xE0014));
    t.push_back(floatParam("Center", "Center", 0.f, 100.f, 0.f));
    t.push_back(intParam("Filter", "Filter Type", 2, 0, 0x4));
    t.push_back(intParam("Polarty", "Polarity", 1, 0, 0x4));
    t.push_back(intParam("Wrapity", "Wrap Type", 4, 0, 0x4));
    t.push_back(intParam("Xfer", "Transfer", 5, 0, 0x4));
    t.push_back(intParam("Overtne", "Overtone Set", 3, 0, 0x4));
    t.push_back(intParam("ZoomTyp", "Zoom Type", 1, 0, 0x4));
    t.push_back(intParam("DxIndex", "Delta Index", 8, 0, 0x4));
    t.push_back(intParam("MapType", "Mapping Type", 3, 0, 0x4));
    t.push_back(intParam("TneType", "Tone Type", 3, 0, 0x4));
    t.push_back(intParam("DXDir", "Delta Direction", 1, 0, 0x4));
    t.push_back(intParam("Bypass", "Bypass", 1, 0, 0x84));
    return t;
}

// The slots receive this vector's data together with a separate count, Q3_OscFXSlot::kNumParams,
// so the number of rows must equal that constant.
std::vector<HB_parameter>& slotTable()
{
    static std::vector<HB_parameter> table = buildSlotTable();
    return table;
}

// Entry i is the byte offset, within Q3_OscFXSlot, of the parameter in row i of the slot table.
// getParameterPointer adds it to the address of the slot. If a row were added to only one of the
// two, the parameters after it would read and write a neighbouring field.
constexpr size_t kSlotOffsets[Q3_OscFXSlot::kNumParams] = {offsetof(Q3_OscFXSlot, fx),
                                                           offsetof(Q3_OscFXSlot, value),
                                                           offsetof(Q3_OscFXSlot, source),
                                                           offsetof(Q3_OscFXSlot, depth),
                                                           offsetof(Q3_OscFXSlot, emphasis),
                                                           offsetof(Q3_OscFXSlot, morph),
                                                           offsetof(Q3_OscFXSlot, curve),
                                                           offsetof(Q3_OscFXSlot, trigger),
                                                           offsetof(Q3_OscFXSlot, center),
                                                           offsetof(Q3_OscFXSlot, filter),
                                                           offsetof(Q3_OscFXSlot, polarity),
                                                           offsetof(Q3_OscFXSlot, wrapType),
                                                           offsetof(Q3_OscFXSlot, transfer),
                                                           offsetof(Q3_OscFXSlot, overtone),
                                                           offsetof(Q3_OscFXSlot, zoomType),
                                                           offsetof(Q3_OscFXSlot, deltaIndex),
                                                           offsetof(Q3_OscFXSlot, mapType),
                                                           offsetof(Q3_OscFXSlot, toneType),
                                                           offsetof(Q3_OscFXSlot, deltaDirection),
                                                           offsetof(Q3_OscFXSlot, bypass)};

// Parameter index -> field of the block; SIZE_MAX where the value lives elsewhere.
constexpr size_t kNone = static_cast<size_t>(-1);
// Three entries are kNone: 16 (CurveMD), 18 (WvPlot) and 19 (WvUpd). The first and last are served
// from members, and WvPlot has no pointer at all. The list must have an entry for each parameter:
// C++ fills missing ones with 0, which would silently alias the field at offset 0 instead of
// reporting no field.
constexpr size_t kParamOffsets[Osc::kNumParams] = {offsetof(Osc::Params, pitchSource),
                                                   offsetof(Osc::Params, pitch),
                                                   offsetof(Osc::Params, pitchModSource),
                                                   offsetof(Osc::Params, pitchModDepth),
                                                   offsetof(Osc::Params, position),
                                                   offsetof(Osc::Params, positionSource),
                                                   offsetof(Osc::Params, positionDepth),
                                                   offsetof(Osc::Params, volume),
                                                   offsetof(Osc::Params, volumeSource),
                                                   offsetof(Osc::Params, volumeDepth),
                                                   offsetof(Osc::Params, pan),
                                                   offsetof(Osc::Params, panSource),
                                                   offsetof(Osc::Params, panDepth),
                                                   offsetof(Osc::Params, width),
                                                   offsetof(Osc::Params, widthSource),
                                                   offsetof(Osc::Params, widthDepth),
                                                   kNone,
                                                   offsetof(Osc::Params, listen),
                                                   kNone,
                                                   kNone,
                                                   offsetof(Osc::Params, plotSource),
                                                   offsetof(Osc::Params, domain),
                                                   offsetof(Osc::Params, source),
                                                   offsetof(Osc::Params, render),
                                                   offsetof(Osc::Params, resolution),
                                                   offsetof(Osc::Params, voices),
                                                   offsetof(Osc::Params, detune),
                                                   offsetof(Osc::Params, harmonics),
                                                   offsetof(Osc::Params, specMod),
                                                   offsetof(Osc::Params, specDistortion),
                                                   offsetof(Osc::Params, specSource),
                                                   offsetof(Osc::Params, specDepth),
                                                   offsetof(Osc::Params, specNoise),
                                                   offsetof(Osc::Params, repeatSeed),
                                                   offsetof(Osc::Params, harmonicRange),
                                                   offsetof(Osc::Params, specCurve),
                                                   offsetof(Osc::Params, specMorph),
                                                   offsetof(Osc::Params, cluster),
                                                   offsetof(Osc::Params, phaseReset),
                                                   offsetof(Osc::Params, curveMaths),
                                                   offsetof(Osc::Params, phaseOffset),
                                                   offsetof(Osc::Params, dcBlock)};

// Option lists of the list parameters.
const HB_Name32 kListenNames[] = {"Live", "Edit"};
// In these lists a name's position is the parameter value, so reordering one changes what stored
// settings mean. PlotSrc defaults to 1, which is "Osc Wave postFX". Each list needs one name more
// than the maximum given in its table row.
const HB_Name32 kPlotSourceNames[] = {"Osc Wave preFX", "Osc Wave postFX", "FX1 Guide/Curve",
                                      "FX2 Guide/Curve"};
const HB_Name32 kDomainNames[] = {"Time", "Frequency"};
const HB_Name32 kSourceNames[] = {"Curve Geometry", "Curve Spectrum"};
const HB_Name32 kRenderNames[] = {"Wavetable", "Additive Synth"};
const HB_Name32 kResolutionNames[] = {"2kHz", "800Hz", "200Hz"};
// The value is an index into this list and not a harmonic count: the default 7 stands for 256
// harmonics and the maximum 11 for 1024.
const HB_Name32 kHarmonicsNames[] = {"16",  "32",  "48",  "64",  "96",  "128",
                                     "192", "256", "384", "512", "768", "1024"};
// The same index selects the tuner in getAdditiveTuner, where 3, 4 and 5 are the three cluster
// modes. All eight names are needed here although the menu offers seven, since a stored value of 5
// still has to be shown.
const HB_Name32 kSpecModNames[] = {"Expansion",    "Compression",    "Curve",          "Harmonic Clusters",
                                   "Log Clusters", "Noisy Clusters", "Chaos Patterns", "Wild Randomness"};
const HB_Name32 kRangeNames[] = {"Full Spectrum", "One Octave", "Four Octaves", "Ordered", "One Harmonic"};
const HB_Name32 kPhaseResetNames[] = {"Random", "Reset"};
const HB_Name32 kCurveMathsNames[] = {"Precise", "Fast", "Rough"};

// The slot selectors' value lists.
const HB_Name32 kCurveSourceNames[] = {"Guide", "Curve"};
const HB_Name32 kFilterNames[] = {"Lowpass", "Bandpass", "Highpass"};
const HB_Name32 kPolarityNames[] = {"Unipolar", "Bipolar"};
const HB_Name32 kWrapNames[] = {"Mirror", "Rotate", "Multiply", "Clip", "Softclip"};
const HB_Name32 kTransferNames[] = {"Linear", "Abs", "Square", "Sqr Abs", "Exp", "Exp-"};
const HB_Name32 kOvertoneNames[] = {"Odd", "Even", "Octaves", "Fundamental"};
const HB_Name32 kZoomNames[] = {"Zoom In", "Zoom Out"};
const HB_Name32 kDeltaIndexNames[] = {"Equal",        "Modulator +1", "Modulator +2",
                                      "Modulator +3", "Modulator +4", "Carrier +1",
                                      "Carrier +2",   "Carrier +3",   "Carrier +4"};
const HB_Name32 kMappingNames[] = {"RePhase", "Phase Offset", "ValueGrade", "DrawStortion"};
const HB_Name32 kToneNames[] = {"Brilliance", "Smoothness", "Compression", "Expansion"};
const HB_Name32 kDeltaDirectionNames[] = {"Wave \xE2\x80\xA2 Sine", "Sine \xE2\x80\xA2 Wave"};
const HB_Name32 kBypassNames[] = {"Active", "Bypassed"};

// The array length is deduced from the argument, so the count passed on cannot drift from the list
// when a name is added.
template <size_t n>
void attachNames(ParameterContainerModule& slot, const HB_Name32 (&list)[n], int32_t index)
{
    slot.setOptionNames(list, static_cast<int32_t>(n), {index});
}

void attachSlotNames(ParameterContainerModule& slot)
{
    // The effect names come from the bank as a pointer and a count known only at run time, which
    // is why they bypass attachNames and its fixed-size arrays.
    const HB_Name32* fxNames = nullptr;
    const int32_t count = Q3_OscFXBank::optionNames(&fxNames);
    slot.setOptionNames(fxNames, count, {Q3_OscFXSlot::kFX});
    attachNames(slot, kCurveSourceNames, Q3_OscFXSlot::kCurve);
    attachNames(slot, kFilterNames, Q3_OscFXSlot::kFilter);
    attachNames(slot, kPolarityNames, Q3_OscFXSlot::kPolarty);
    attachNames(slot, kWrapNames, Q3_OscFXSlot::kWrapity);
    attachNames(slot, kTransferNames, Q3_OscFXSlot::kXfer);
    attachNames(slot, kOvertoneNames, Q3_OscFXSlot::kOvertne);
    attachNames(slot, kZoomNames, Q3_OscFXSlot::kZoomTyp);
    attachNames(slot, kDeltaIndexNames, Q3_OscFXSlot::kDxIndex);
    attachNames(slot, kMappingNames, Q3_OscFXSlot::kMapType);
    attachNames(slot, kToneNames, Q3_OscFXSlot::kTneType);
    attachNames(slot, kDeltaDirectionNames, Q3_OscFXSlot::kDXDir);
    attachNames(slot, kBypassNames, Q3_OscFXSlot::kBypass);
}

// The caller may pass null for names when it wants only the count.
template <size_t n> int32_t oscillatorAnswer(const HB_Name32 (&list)[n], const HB_Name32** names)
{
    if (names) *names = list;
    return static_cast<int32_t>(n);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction

// the plot voice comes as zeroed bytes, which is its value-initialised state
static_assert(std::is_trivially_default_constructible_v<Quenta3_Oscillator::Voice> &&
              std::is_trivially_destructible_v<Quenta3_Oscillator::Voice>);

// Sets up the parts that all voices share. The address of the member mCurveMorph is given to each
// effect and each tuner, and the one morpher serves both mCurveMorph and the geometry, so the
// oscillator must stay at its address for as long as they are in use.
Quenta3_Oscillator::Quenta3_Oscillator(HB_AudioMan* owner, const char* name, int32_t index,
                                       int32_t pitchOffset)
    : HB_AudioObject(owner, name), mIndex(index), mPitchOffset(pitchOffset),
      mPlotWave(std::make_unique<float[]>(kWaveLength)), mOwnFFT(std::make_unique<HB_FFT>(HB_FFT::kNoPlans)),
      mPlotRecord(std::make_unique<HB_DataGraphWavePlot>()),
      mPlotVoice(static_cast<PlotVoice*>(
          HB_STD::trackedCalloc(sizeof(PlotVoice), alignof(PlotVoice), __FILE__, __LINE__))),
      mMorpher(std::make_unique<HB_UnorderedSpline_CurveMorph<16>>())
{
    // the wave's transforms, planned here on the main thread: the builds run on voice workers
    mOwnFFT->prepareTransforms(Q3O_WaveSpectrum::kOrder);
    // The engine's transforms of the same order are planned as well. Without an owner only the
    // oscillator's private FFT is prepared.
    if (owner != nullptr) owner->prepareTransforms(Q3O_WaveSpectrum::kOrder);
    mCurveMorph.setMorpher(mMorpher.get());
    // the effects and the spectral tuners read this oscillator's curve source, which never changes
    for (int32_t fx = 1; fx <= Q3_OscFXBank::kCount; ++fx)
        mEffects.get(fx)->attach(&mCurveMorph);
    // Modes 0 to 7 reach eight different tuners, mode 0 through the default branch of
    // getAdditiveTuner. A further spectral mode needs this bound raised, or its tuner would have
    // no curve source.
    for (int32_t mode = 0; mode <= 7; ++mode)
        getAdditiveTuner(mode)->attachCurveMorph(&mCurveMorph);
    setModuleProperties(kTypeFlags, kNumParams, kNumChannels, 0, 0);
    // Names count from 1: index 0 gives "O1Geo1: Osc1 Geometry 1" and the slots Osc1FX1 and
    // Osc1FX2.
    const int number = index + 1;
    char childName[64]; // names are cut to the module's 32 bytes
    std::snprintf(childName, sizeof(childName), "O%dGeo1: Osc%d Geometry 1", number, number);
    mGeometry = new Quenta3_OscGeometry(owner, childName);
    mGeometry->setPreparedMorph(mMorpher.get());
    add(mGeometry);
    fillDescriptor();
    initPlotRecord();
    // The zeroed record would hold position 0, which is a valid Curve Morph value; -1 lies outside
    // that range.
    mPlotVoice->voice.lastPosition = -1.0f;
    mPlotVoice->voice.phaseResetMode = 0;
    for (int slot = 0; slot < 2; ++slot)
    {
        std::snprintf(childName, sizeof(childName), "Osc%dFX%d", number, slot + 1);
        // The container is given this oscillator as its host. The container overloads of
        // getParameterPointer and lockParameter recognise it later by comparing its address with
        // mSlots.
        mSlots[slot] = new ParameterContainerModule(owner, childName, this, slotTable().data(),
                                                    Q3_OscFXSlot::kNumParams);
        attachSlotNames(*mSlots[slot]);
        add(mSlots[slot]);
    }
}

Quenta3_Oscillator::~Quenta3_Oscillator() = default;

// Puts the geometry and its guide buffers into the data block, for the oscillator and for both
// slots, then resets the state that belongs to the voice records. Without a data block or geometry
// the pointers are left as they are and the rest still runs.
void Quenta3_Oscillator::init()
{
    auto* params = static_cast<Params*>(getDataBlock());
    if (params != nullptr && mGeometry != nullptr)
    {
        params->geometry = mGeometry;
        // This points at the first float of a two-dimensional array whose rows are contiguous:
        // guide g starts at g * Q3O::kWaveLength here, and at g * Q3O::kTableLength in the tables.
        params->guideWaves = &mGeometry->guideWave[0][0];
        params->guideTables = &mGeometry->guideTable[0][0];
        for (Q3_OscFXSlot& slot : params->fx)
        {
            slot.guideWaves = params->guideWaves;
            slot.guideTables = params->guideTables;
        }
    }
    // mClusters[0] to [2] get modes 0 to 2, which getAdditiveTuner hands out for the spectral
    // modes 3 to 5.
    for (int32_t mode = 0; mode < 3; ++mode)
        mClusters[mode].setMode(mode);
    HB_AudioMan* owner = getOwner();
    mTriggerSource = owner != nullptr ? owner->findModulationSource("Trigger") : 0;
    // The mask is cleared before mapping, since mapVoiceParts skips the parts it already lists and
    // would otherwise leave the records of this init untouched.
    mMappedParts = 0;
    if (voicesReady() || isRunWanted()) mapVoiceParts(kPartCommon | partsInUse());
}

// An oscillator outside a grid circuit is ready from the start, while one held by a grid circuit
// has to be prepared first. Events, gates, parameter changes and the placeholder renderer check
// this before they touch a record. mapVoiceParts does not check, so its callers must know that
// mapping is wanted.
bool Quenta3_Oscillator::voicesReady() const noexcept
{
    return isPreparedToRun() || !HB_GridCircuit::holds(*this);
}

// Main thread, before the render runs this oscillator: its records get what init, the parameters
// and activate would have written into them meanwhile.
void Quenta3_Oscillator::mapRunMemory()
{
    HB_AudioObject::mapRunMemory();
    if (!HB_GridCircuit::holds(*this)) return; // mapped and marked at init and activate
    mapVoiceParts(kPartCommon | partsInUse());
    // The loop is written out because forEachVoice returns early while voicesReady is false, which
    // can still be the case here. It covers all voice slots, whereas the mapping above stops at
    // kVoicesMappedAhead.
    for (int32_t v = 0; v < getVoiceSlots(); ++v)
        if (Voice* voice = voiceAt(v))
        {
            startOver(*voice, v);
            voice->curvesChanged = 1;
        }
    mCurveGeneration.fetch_add(1, std::memory_order_relaxed);
}

// From here on getProcessFunction answers with the real renderer instead of renderOncePrepared,
// and the message announces that change. Outside a grid circuit the answer never depended on the
// preparation, so nothing is sent.
void Quenta3_Oscillator::preparedToRun()
{
    if (HB_GridCircuit::holds(*this))
        broadcastMessage(0, HB_Message_ProcessChanged, getModuleID(), getDataBlock());
}

namespace
{

// A byte range of a voice record.
struct VoicePart
{
    // Offsets from the start of the record, with end exclusive.
    size_t begin, end;
};
using OscVoice = Quenta3_Oscillator::Voice;
// The two slot states sit back to back in fxState, so the second begins one sizeof after the
// first.
constexpr size_t kSlotBegin[2] = {offsetof(OscVoice, fxState),
                                  offsetof(OscVoice, fxState) + sizeof(Q3_OscFXState)};
// Splits a slot state in two: the bytes before this offset are mapped only when the slot has an
// effect, those from it onward are mapped with the common parts. A field moved across lastEffect
// changes sides.
constexpr size_t kSlotStateOffset = offsetof(Q3_OscFXState, lastEffect); // after the effect's work area
// what every renderer writes: the tables and the voice's state, the slots' state fields, the tail
constexpr VoicePart kCommonParts[] = {{0, kSlotBegin[0]},
                                      {kSlotBegin[0] + kSlotStateOffset, kSlotBegin[1]},
                                      {kSlotBegin[1] + kSlotStateOffset, offsetof(OscVoice, tuner)},
                                      {offsetof(OscVoice, phaseResetMode), sizeof(OscVoice)}};
constexpr VoicePart kSlotWork[2] = {{kSlotBegin[0], kSlotBegin[0] + kSlotStateOffset},
                                    {kSlotBegin[1], kSlotBegin[1] + kSlotStateOffset}};
// Covers the fields from tuner up to, but not including, phaseResetMode. startFresh clears the
// same range by the same two fields, so this relies on their order in Voice, and a field added
// between them counts as additive-only.
constexpr VoicePart kAdditivePart = {offsetof(OscVoice, tuner), offsetof(OscVoice, phaseResetMode)};
// The common, slot and additive ranges together cover the record from its first byte to its last
// without overlapping. This check pins the second slot state directly against tuner, so that no
// unrelated field can slip in between and be counted among the slot's state fields.
static_assert(kSlotBegin[1] + sizeof(Q3_OscFXState) == offsetof(OscVoice, tuner));

void mapVoicePart(uint8_t* record, VoicePart part) noexcept
{
    HB_PageMapping::mapNow(record + part.begin, part.end - part.begin);
}

} // namespace

// The voice memory comes as zero pages mapped at first touch; a first chord's voices build their
// tables at once, so theirs are mapped on the main thread. The effect slots' work areas and the
// additive renderer's partials (together three fifths of a record) are mapped only once the
// settings use them: a plain wavetable voice never writes them.
void Quenta3_Oscillator::mapVoiceParts(uint8_t parts) noexcept
{
    // Only parts not yet mapped are worked on, which makes repeated calls cheap. If the mask holds
    // kPartCommon and the call asks for kPartCommon | kPartSlot0, just the work area of the first
    // slot is mapped.
    const uint8_t missing = parts & ~mMappedParts;
    if (missing == 0) return;
    // Voices from kVoicesMappedAhead upward are left to first-touch mapping.
    const int32_t ready = std::min(getVoiceSlots(), kVoicesMappedAhead);
    for (int32_t v = 0; v < ready; ++v)
    {
        auto* record = reinterpret_cast<uint8_t*>(voiceAt(v));
        if (record == nullptr) continue;
        if ((missing & kPartCommon) != 0)
            for (VoicePart part : kCommonParts)
                mapVoicePart(record, part);
        for (int slot = 0; slot < 2; ++slot)
            if ((missing & (kPartSlot0 << slot)) != 0) mapVoicePart(record, kSlotWork[slot]);
        if ((missing & kPartAdditive) != 0) mapVoicePart(record, kAdditivePart);
    }
    // One mask stands for all voices mapped ahead, not one per voice, so it is updated only after
    // the loop has gone through them. Bits are added here and never removed; only init clears
    // them.
    mMappedParts |= missing;
}

// Reports the optional parts alone, so callers that also need the common ones add kPartCommon
// themselves. With the additive renderer and an effect in the second slot only, the result is
// kPartAdditive | (kPartSlot0 << 1). Without a data block nothing counts as in use.
uint8_t Quenta3_Oscillator::partsInUse() noexcept
{
    const auto* params = static_cast<const Params*>(getDataBlock());
    if (params == nullptr) return 0;
    uint8_t parts = params->render == 1 ? kPartAdditive : 0;
    for (int slot = 0; slot < 2; ++slot)
        if (params->fx[slot].fx != 0) parts |= static_cast<uint8_t>(kPartSlot0 << slot);
    return parts;
}

// A state, preset or editor change arrives on the main thread, before the voices play it. Host
// automation arrives on the audio thread, which maps nothing: the new part's pages are then mapped
// by their first writes.
void Quenta3_Oscillator::prepareVoiceParts(uint8_t parts) noexcept
{
    if (HB_RealTime::onRealTimeThread()) return; // mMappedParts belongs to the main thread
    if (!voicesReady()) return;                  // the preparation maps the parts then in use
    mapVoiceParts(parts);
}

// ---------------------------------------------------------------------------------------------
// Parameters

const HB_parameter* Quenta3_Oscillator::getParamInfo(int32_t index)
{
    // The sign is tested before the cast, because a negative index would turn into a huge size_t.
    if (index < 0 || index >= kNumParams) return nullptr;
    return &oscillatorTable()[static_cast<size_t>(index)];
}

// Integer parameters that are not listed here, such as Voices and DCBlock, take the default branch
// and report no names, just as the float parameters do.
int32_t Quenta3_Oscillator::getOptionNames(int32_t index, const HB_Name32** names)
{
    switch (index)
    {
    case kListen:
        return oscillatorAnswer(kListenNames, names);
    case kPlotSrc:
        return oscillatorAnswer(kPlotSourceNames, names);
    case kDomain:
        return oscillatorAnswer(kDomainNames, names);
    case kSource:
        return oscillatorAnswer(kSourceNames, names);
    case kRender:
        return oscillatorAnswer(kRenderNames, names);
    case kReso:
        return oscillatorAnswer(kResolutionNames, names);
    case kHrmncs:
        return oscillatorAnswer(kHarmonicsNames, names);
    case kSpecMod:
        return oscillatorAnswer(kSpecModNames, names);
    case kHrmRng:
        return oscillatorAnswer(kRangeNames, names);
    case kPhsRst:
        return oscillatorAnswer(kPhaseResetNames, names);
    case kCrvMath:
        return oscillatorAnswer(kCurveMathsNames, names);
    default:
        if (names) *names = nullptr;
        return 0;
    }
}

void* Quenta3_Oscillator::getParameterPointer(int32_t index)
{
    // These two live in members, so they are answered even without a data block. They have to be
    // tested before the offset table, where both are marked kNone and would come back as null.
    if (index == kCurveMD) return &mDescriptor;
    if (index == kWvUpd) return &mWaveUpdate;
    // The range tests stand before the lookup so that the table is never read out of bounds.
    if (index < 0 || index >= kNumParams || kParamOffsets[index] == kNone) return nullptr;
    auto* block = static_cast<uint8_t*>(getDataBlock());
    return block != nullptr ? block + kParamOffsets[index] : nullptr;
}

void* Quenta3_Oscillator::getParameterPointer(ParameterContainerModule* container, int32_t index)
{
    // The container is matched by address; one that belongs to neither slot gives -1 and ends in
    // the alert below.
    const int slot = container == mSlots[0] ? 0 : (container == mSlots[1] ? 1 : -1);
    auto* params = static_cast<Params*>(getDataBlock());
    if (slot < 0 || index < 0 || index >= Q3_OscFXSlot::kNumParams || params == nullptr)
    {
        HB_STD::debugPrint("ALERT: End of Quenta3_Oscillator::getParameterPointerForContainer");
        return nullptr;
    }
    return reinterpret_cast<uint8_t*>(&params->fx[slot]) + kSlotOffsets[index];
}

void Quenta3_Oscillator::lockParameter(ParameterContainerModule* container, int32_t* index, float* value,
                                       float*)
{
    // The setting is judged by the value passed in and not by the data block. Below 0.5 it means
    // option 0, no effect, and then the slot's work area is not needed.
    if (index == nullptr || value == nullptr || *index != Q3_OscFXSlot::kFX || *value < 0.5f) return;
    for (int slot = 0; slot < 2; ++slot)
        if (container == mSlots[slot]) prepareVoiceParts(static_cast<uint8_t>(kPartSlot0 << slot));
}

// Any parameter change marks the voices, whichever index it carries. The additive part is
// requested only when Render goes to 1, with 0.5 as the dividing line; switching back to the
// wavetable needs no work, because mapped parts stay mapped.
void Quenta3_Oscillator::parameterChanged(int32_t* index, float* value, float*)
{
    if (index != nullptr && value != nullptr && *index == kRender && *value >= 0.5f)
        prepareVoiceParts(kPartAdditive);
    markVoicesChanged();
}

HB_ProcessFunction Quenta3_Oscillator::getProcessFunction(globalData*)
{
    // The placeholder tests readiness again on each call, so the oscillator begins to sound once
    // it is prepared, even if this function is not asked a second time.
    if (!voicesReady()) return &Quenta3_Oscillator::renderOncePrepared;
    return renderFunction();
}

HB_ProcessFunction Quenta3_Oscillator::renderFunction() const noexcept
{
    // The cast is there because getDataBlock is not const; the block is only read. Without a block
    // the wavetable renderer is chosen.
    const auto* params = static_cast<const Params*>(const_cast<Quenta3_Oscillator*>(this)->getDataBlock());
    if (params != nullptr && params->render == 1) return &Quenta3_Oscillator::renderAdditive;
    return &Quenta3_Oscillator::renderWavetable;
}

// A placement on a real-time thread runs the cell before the idle prepares it: it stays silent,
// touching no record, until then.
void Quenta3_Oscillator::renderOncePrepared(int32_t* start, int32_t* count, circuitModule* record,
                                            globalData* g) noexcept
{
    const auto* self = record != nullptr ? static_cast<const Quenta3_Oscillator*>(record->module) : nullptr;
    if (self == nullptr || !self->voicesReady()) return;
    // The renderer is looked up on each call, so a change of the Render parameter takes effect
    // here without a new getProcessFunction.
    self->renderFunction()(start, count, record, g);
}

// Never returns null: values outside 1 to 7, such as -1 or 8, fall back to the expansion tuner
// along with 0. Mode 5, "Noisy Clusters", gives mClusters[2].
Q3_AdditiveHarmonicTuner* Quenta3_Oscillator::getAdditiveTuner(int32_t index) noexcept
{
    switch (index)
    {
    case 1:
        return &mCompression;
    case 2:
        return &mGuideTuner;
    case 3:
    case 4:
    case 5:
        return &mClusters[index - 3];
    case 6:
        return &mChaos;
    case 7:
        return &mWild;
    default:
        return &mExpansion;
    }
}

// ---------------------------------------------------------------------------------------------
// Voices and events

void Quenta3_Oscillator::forEachVoice(void (*apply)(Voice&, int32_t)) noexcept
{
    // The callback is a plain function pointer, so only functions and lambdas without captures
    // fit. Slots without a record are passed over.
    if (!voicesReady()) return; // the preparation writes what this would
    for (int32_t v = 0; v < getVoiceSlots(); ++v)
        if (Voice* voice = voiceAt(v)) apply(*voice, v);
}

void Quenta3_Oscillator::markVoicesChanged() noexcept
{
    // The generation advances even while the records are not ready and forEachVoice does nothing,
    // so a change made in that time still shows in the counter.
    mCurveGeneration.fetch_add(1, std::memory_order_relaxed);
    forEachVoice([](Voice& voice, int32_t) { voice.curvesChanged = 1; });
}

// The sample-rate step: every voice starts over.
void Quenta3_Oscillator::activate()
{
    prepareVoiceParts(partsInUse());
    forEachVoice(&startOver);
}

// Touches only the flags and seeds. The costly clearing of the tables is put off by silentStart
// until the voice receives its next gate, where handleGateFields does it for that one voice.
void Quenta3_Oscillator::startOver(Voice& voice, int32_t index) noexcept
{
    voice.needsInit = 1;
    voice.restart = 1;
    voice.silentStart = 1;
    resetSeeds(voice, index);
}

bool Quenta3_Oscillator::handleEvent(HB_MidiEvent* event, uint32_t*)
{
    // A voice reset with a valid sign counts as handled and returns true even when its id is
    // beyond the voice slots or the records are not ready; it then simply has no effect.
    if (event == nullptr || event->type != kMidiEventVoiceReset || event->id < 0) return false;
    if (event->id < getVoiceSlots() && voicesReady())
        if (Voice* voice = voiceAt(event->id)) voice->restart = 1;
    return true;
}

void Quenta3_Oscillator::handleGateFields(int32_t* voice, int32_t* state, float*, float*, void*)
{
    // Only state 1 restarts the voice; other states leave the record as it is.
    if (voice == nullptr || state == nullptr || *state != 1) return;
    if (*voice < 0 || *voice >= getVoiceSlots() || !voicesReady()) return;
    if (Voice* v = voiceAt(*voice))
    {
        v->needsInit = 1;
        v->restart = 1;
        // silentStart is raised by startOver and lowered by startFresh, so the clearing runs on
        // the first gate after a start-over and later gates keep the tables already built.
        if (v->silentStart) startFresh(*v, *voice, (partsInUse() & kPartAdditive) != 0);
    }
}

// What the renderers read of a voice, as a new engine has it: silent tables and nothing built from
// them, gains from zero, the start-over's seeds and, where the additive renderer uses them, no
// partials.
void Quenta3_Oscillator::startFresh(Voice& voice, int32_t index, bool additive) noexcept
{
    std::memset(voice.tables, 0, sizeof(voice.tables));
    // The validity flags go down together with the tables; if they stayed set, the silent tables
    // would pass for finished ones.
    voice.tablesValid = 0;
    voice.builtValid = 0;
    voice.tablesEqual = 0;
    std::memset(voice.gainsLeft, 0, sizeof(voice.gainsLeft));
    std::memset(voice.gainsRight, 0, sizeof(voice.gainsRight));
    resetSeeds(voice, index);
    if (additive) // only mapped once the additive renderer plays
        std::memset(reinterpret_cast<uint8_t*>(&voice) + offsetof(Voice, tuner), 0,
                    offsetof(Voice, phaseResetMode) - offsetof(Voice, tuner));
    voice.silentStart = 0;
}

// Gives each voice four seeds of its own: voice 0 gets 0 to 3, voice 3 gets 12 to 15. They depend
// on the index alone, so a start-over brings back the same starting seeds.
void Quenta3_Oscillator::resetSeeds(Voice& voice, int32_t index) noexcept
{
    for (uint32_t k = 0; k < 4; ++k)
        voice.seeds[k] = 4u * static_cast<uint32_t>(index) + k;
}

void Quenta3_Oscillator::preProcess(globalData* g) noexcept
{
    auto* params = static_cast<Params*>(getDataBlock());
    if (mGeometry == nullptr) HB_STD::debugPrint("preProcess() Curves1 == nullptr!");
    const bool changed = mGeometry != nullptr && mGeometry->takeCurvesChanged();
    // Clamped to the three CrvMath options, so an out-of-range stored value cannot reach the curve
    // morph. Without a data block it is 0, "Precise".
    const int32_t maths = params != nullptr ? std::clamp(params->curveMaths, 0, 2) : 0;
    // New curves and a new maths setting both lead to a fresh attach and a rebuild in the voices.
    // The maths value last applied is remembered so that a block in which neither has changed
    // skips all of this.
    if (changed || maths != mCurveMathsApplied)
    {
        mCurveMathsApplied = maths;
        mCurveMorph.setCurveMaths(maths);
        mCurveMorph.attach(mGeometry, g);
        markVoicesChanged();
    }
    // the audio thread alone counts: a load and a store, without a locked add every block
    mPreparations.store(mPreparations.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

// Leaves a trace of rendering for the plot: the last position and a count of renders. The tick
// count is widened to 64 bits before the multiplication, so large values do not overflow; tick 100
// becomes position 1600. Several lanes may pass the count test at the same moment and push it
// slightly beyond kPlotMinimumRenders.
void Quenta3_Oscillator::noteRendered(const globalData& g) noexcept
{
    // every voice of a block, on several lanes, notes the same position: only the first writes
    const int64_t position = static_cast<int64_t>(g.totalTicks) * 16;
    // Relaxed order is enough, since lanes that race here store the same number and no other data
    // is published through it.
    if (mLastRenderPosition.load(std::memory_order_relaxed) != position)
        mLastRenderPosition.store(position, std::memory_order_relaxed);
    // the plot asks only whether the threshold is reached: past it, no locked add per call
    if (mRenderCount.load(std::memory_order_relaxed) < kPlotMinimumRenders)
        mRenderCount.fetch_add(1, std::memory_order_relaxed);
}
