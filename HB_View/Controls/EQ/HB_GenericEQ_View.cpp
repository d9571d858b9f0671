/*
 * Binds the EQ's ports, keeps their values in mBands and derives the handle positions from them.
 * When an engine description arrives, connectFromDescription looks its parameters up by module and
 * short name; without one, initialize builds the layouts from the value texts of the EQ Mode
 * parameter. Values enter through setParameterValue, which the timer also calls for modulated
 * values that moved. mInitState is 0 when a setup is due, 1 once initialize has been entered and 2
 * after a finished setup. mDescription points into the engine module's memory, so it is dropped
 * when its port is bound anew.
 */
#include "Controls/EQ/HB_GenericEQ_View.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Interface/HB_View_Interface.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{

// Port descriptors keep the addresses of these arrays, so they need static storage.
const int32_t kFloatKinds[] = {k_float};
const int32_t kMeterKinds[] = {k_meter};
const int32_t kIntegerKinds[] = {k_int};
const int32_t kDescriptionKinds[] = {static_cast<int32_t>(k_complex | (12u << 8))}; // 3076

// Fills kMaxBands consecutive descriptors from first on. Band numbers in names start at 1: base
// "Freq" with suffix " M" gives "Freq band1 M" at index 25. snprintf cuts a name that is too long
// for its field.
void describeBandPorts(HB_PortDescriptor* ports, int first, const char* base, const char* suffix,
                       const int32_t* kinds)
{
    for (int b = 0; b < HB_View_GenericEQ_View::kMaxBands; ++b)
    {
        HB_PortDescriptor& d = ports[first + b];
        d.index = first + b;
        std::snprintf(d.name, sizeof d.name, "%s band%d%s", base, b + 1, suffix);
        d.numKinds = 1;
        d.kinds = kinds;
    }
}

void describePort(HB_PortDescriptor* ports, int index, const char* name, const int32_t* kinds)
{
    HB_PortDescriptor& d = ports[index];
    d.index = index;
    std::snprintf(d.name, sizeof d.name, "%s", name);
    d.numKinds = 1;
    d.kinds = kinds;
}

const HB_PortDescriptor* portTable()
{
    using S = HB_GenericEQ_BandState;
    // Built once, on the first call, and shared by all views. The groups cover indexes 0 to 78
    // without a gap; a port added to the enum needs its line here, or its descriptor stays zeroed.
    static const std::array<HB_PortDescriptor, S::kNumPorts> table = []
    {
        std::array<HB_PortDescriptor, S::kNumPorts> t{};
        describeBandPorts(t.data(), S::kPortFreq, "Freq", "", kFloatKinds);
        describeBandPorts(t.data(), S::kPortGain, "Gain", "", kFloatKinds);
        describeBandPorts(t.data(), S::kPortQ, "Q", "", kFloatKinds);
        describePort(t.data(), S::kPortOutputGain, "Output Gain", kFloatKinds);
        describeBandPorts(t.data(), S::kPortFreqM, "Freq", " M", kMeterKinds);
        describeBandPorts(t.data(), S::kPortGainM, "Gain", " M", kMeterKinds);
        describeBandPorts(t.data(), S::kPortQM, "Q", " M", kMeterKinds);
        describePort(t.data(), S::kPortOutputGainM, "Output Gain M", kMeterKinds);
        describePort(t.data(), S::kPortEqMode, "EQ Mode", kIntegerKinds);
        describePort(t.data(), S::kPortEqActions, "EQ Actions", kIntegerKinds);
        describePort(t.data(), S::kPortDescription, "EQ Description", kDescriptionKinds);
        describePort(t.data(), S::kPortDescriptionChanged, "EQ Description Changed", kIntegerKinds);
        describeBandPorts(t.data(), S::kPortFilterType, "Filter Type", "", kIntegerKinds);
        describePort(t.data(), S::kPortSelectedBand, "Selected Band", kIntegerKinds);
        describeBandPorts(t.data(), S::kPortPan, "Pan", "", kFloatKinds);
        describeBandPorts(t.data(), S::kPortStereoShift, "StereoFreqShift", "", kFloatKinds);
        return t;
    }();
    return table.data();
}

const HB_Name32 kColourNames[HB_View_GenericEQ_View::kNumColourSlots] = {
    "Background",       "Border",        "Value",       "Meter",       "EQ_Handle1",  "EQ_Handle2",
    "EQ_Handle3",       "EQ_Handle4",    "EQ_Handle5",  "EQ_Handle6",  "EQ_Handle7",  "EQ_Handle8",
    "EQ_HandleOutline", "EQ_HandleText", "EQ_Fill1",    "EQ_Fill2",    "EQ_Fill3",    "EQ_Fill4",
    "EQ_Fill5",         "EQ_Fill6",      "EQ_Fill7",    "EQ_Fill8",    "EQ_Outline1", "EQ_Outline2",
    "EQ_Outline3",      "EQ_Outline4",   "EQ_Outline5", "EQ_Outline6", "EQ_Outline7", "EQ_Outline8",
    "EQ_NeutralLine",   "GainHanlde"};
const HB_Name32 kGraphicNames[HB_View_GenericEQ_View::kNumGraphicSlots] = {
    "Background", "Peaking (SVG-Anim)", "Shelving (SVG-Anim)", "Bandpass (SVG-Anim)", "Highpass (SVG-Anim)"};

} // namespace

HB_ViewControl* HB_View_GenericEQ_View::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_GenericEQ_View(viewMan, bounds);
}

HB_View_GenericEQ_View::HB_View_GenericEQ_View(HB_ViewMan* viewMan, const HB_Rect* bounds)
    : HB_FontControl(viewMan, bounds), mScratch(std::make_unique<UnoSpline::Array>()),
      mMorph(std::make_unique<UnoSpline::PointByPoint_Morph>()),
      mMorphData(std::make_unique<UnoSpline::UNO_MorphLogic::morphData>())
{
    setNumberedName("EQ_Generic_View");
    setup(0, kNumPorts, portTable(), 0, nullptr, kNumColourSlots, kColourNames, kNumGraphicSlots,
          kGraphicNames, true);
    mHandleSizes.fill({10.f, 10.f});
    // The morph gets a plain pointer; the view remains the owner of the data.
    mMorph->setMorphData(mMorphData.get());
    // Needed here because a virtual call made in the base constructor would not reach this class's
    // setBounds, so the scales have to be taken from the initial bounds.
    updateScale();
    setTimerActive(true); // the modulated values are polled
}

HB_View_GenericEQ_View::~HB_View_GenericEQ_View() = default;

int HB_View_GenericEQ_View::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    using namespace HB_View_Property;
    // The base class writes its descriptors first and returns their count, so the view's own start
    // at d + n. The caller's array must have room for both sets. The descriptors carry the
    // addresses of the members they describe.
    const int n = HB_FontControl::getPropertyDescriptors(d);
    const Descriptor own[] = {
        describe("MeterLineWidth", kFloat, nullptr, &mMeterLineWidth, 0.01f, 10.f, 0.1f, 0.01f),
        describe("NeutralLineWidth", kFloat, nullptr, &mNeutralLineWidth, 0.01f, 10.f, 0.1f, 0.01f),
        describe("HandleSize", kFloat, nullptr, &mHandleSize, 5.f, 20.f, 10.f, 0.1f),
        describe("BandOutlineWidth", kFloat, nullptr, &mBandOutlineWidth, 0.01f, 10.f, 0.1f, 0.01f),
        describe("HandleInactiveAlpha", kFloat, nullptr, &mHandleInactiveAlpha, 0.f, 1.f, 0.5f, 0.01f),
        describe("BandOutlineAlpha", kFloat, nullptr, &mBandOutlineAlpha, 0.f, 1.f, 0.5f, 0.01f),
        describe("HandleHighlightAlpha", kFloat, nullptr, &mHandleHighlightAlpha, 0.f, 0.3f, 0.1f, 0.01f),
        describe("BandOutlineCompleteEQ", kBoolean, nullptr, &mBandOutlineCompleteEQ, 0.f, 1.f, 0.f, 1.f),
        describe("HandleOffAlpha", kFloat, nullptr, &mHandleOffAlpha, 0.f, 1.f, 0.4f, 0.01f),
        describe("BandDrawStereo", kBoolean, nullptr, &mBandDrawStereo, 0.f, 1.f, 0.f, 1.f),
    };
    std::copy(std::begin(own), std::end(own), d + n);
    return n + static_cast<int>(std::size(own));
}

// --- geometry ---

void HB_View_GenericEQ_View::updateScale()
{
    const HB_Rect& b = getBounds();
    // Both factors are 1 at the design size; positions elsewhere are written in design units and
    // multiplied by them.
    mScaleX = b.w / kDesignWidth;
    mScaleY = b.h / kDesignHeight;
}

void HB_View_GenericEQ_View::setBounds(bool withSelection, float left, float top, float right, float bottom)
{
    // The base call comes first because updateScale reads the bounds it sets.
    HB_FontControl::setBounds(withSelection, left, top, right, bottom);
    updateScale();
}

void HB_View_GenericEQ_View::scaleBy(bool withSiblings, bool withSelection, float sx, float sy)
{
    // Same order as in setBounds: the scales are taken from the bounds after the base class has
    // changed them.
    HB_FontControl::scaleBy(withSiblings, withSelection, sx, sy);
    updateScale();
}

float HB_View_GenericEQ_View::axisLeft() const
{
    // Frequency value 0 sits here, 10 design units inside the left edge.
    return getBounds().x + 10.f * mScaleX;
}

float HB_View_GenericEQ_View::centreY() const
{
    const HB_Rect& b = getBounds();
    // The middle of the pixel rows, counted from 0: a height of 101 gives b.y + 50.
    return b.y + (b.h - 1.f) / 2.f;
}

int HB_View_GenericEQ_View::bandCount() const
{
    // bandCount is a public field of mBands, so it is bounded again here before it can serve as a
    // limit for the eight-element arrays.
    return std::clamp(mBands.bandCount, 0, kMaxBands);
}

// In mode 0 a low-pass or high-pass has no gain that shapes its curve, so the handle's height
// stands for Q instead. band must lie within the arrays; it is not checked here.
bool HB_View_GenericEQ_View::editsQ(int band) const
{
    const int32_t type = mBands.bandType[static_cast<size_t>(band)];
    return mBands.eqMode == 0 && (type == kGenericEQ_LowPass || type == kGenericEQ_HighPass);
}

// Height above the centre line in design units. Q 50 is the centre and Q 100 lifts by 50;
// otherwise a gain of 6 lifts by 12 and -6 lowers by 12.
float HB_View_GenericEQ_View::handleLift(int band) const
{
    const auto b = static_cast<size_t>(band);
    return editsQ(band) ? mBands.q[b] - 50.f : 2.f * mBands.gain[b];
}

vecT<float> HB_View_GenericEQ_View::handleCentre(int band) const
{
    const auto b = static_cast<size_t>(band);
    // Window y grows downwards, hence the minus for a positive lift. At scale 1, frequency value
    // 36 (440 Hz) lies 72 units right of axisLeft.
    return {axisLeft() + 2.f * mBands.freq[b] * mScaleX, centreY() - handleLift(band) * mScaleY};
}

// --- values ---

const void* HB_View_GenericEQ_View::getPortParameterValue(int i)
{
    using S = HB_GenericEQ_BandState;
    // The addresses returned below point into mBands, so a reader sees what store wrote last;
    // timer uses those of the modulated values as the held side of its comparison.
    const auto band = [i](int first) { return static_cast<size_t>(i - first); };
    if (i >= S::kPortFreq && i < S::kPortGain) return &mBands.freq[band(S::kPortFreq)];
    if (i >= S::kPortGain && i < S::kPortQ) return &mBands.gain[band(S::kPortGain)];
    if (i >= S::kPortQ && i < S::kPortOutputGain) return &mBands.q[band(S::kPortQ)];
    if (i == S::kPortOutputGain) return &mBands.outputGain;
    if (i >= S::kPortFreqM && i < S::kPortGainM) return &mBands.freqM[band(S::kPortFreqM)];
    if (i >= S::kPortGainM && i < S::kPortQM) return &mBands.gainM[band(S::kPortGainM)];
    if (i >= S::kPortQM && i < S::kPortOutputGainM) return &mBands.qM[band(S::kPortQM)];
    if (i == S::kPortOutputGainM) return &mBands.outputGainM;
    if (i >= S::kPortPan && i < S::kPortPan + 7) return &mBands.pan[band(S::kPortPan)];
    return nullptr;
}

// Takes one port value. The description port carries a record pointer and is handled first,
// because its bytes must not be read as a float; the other ports pass the null and finite checks
// before the value reaches mBands.
void HB_View_GenericEQ_View::setParameterValue(int i, const void* value)
{
    using S = HB_GenericEQ_BandState;
    HB_FontControl::setParameterValue(i, value);
    if (i == S::kPortDescription)
    {
        // value is the address of a record pointer, so it is dereferenced once. A null value or a
        // null record clears mDescription and leaves the existing connections as they are.
        const auto* record = value ? *static_cast<const HB_GenericEQ_Description* const*>(value) : nullptr;
        mDescription = record;
        if (record)
        {
            mInitState = 0;
            connectFromDescription(record);
        }
        return;
    }
    if (!value) return;
    float v = *static_cast<const float*>(value);
    if (!std::isfinite(v)) return; // nothing to draw at; the last good value stays
    const HB_parameter* parameter = getParamInfo(i);
    // Only meter values are held to their parameter's range; others are stored as they come.
    if (parameter && parameter->type == k_meter) v = std::clamp(v, parameter->minValue, parameter->maxValue);
    if (i == S::kPortDescriptionChanged)
    {
        // descriptionChanged stands first in the condition so that it records the new state even
        // when there is no description to connect.
        if (mBands.descriptionChanged(v) && mDescription)
        {
            HB_STD::debugPrint("EqDescription changed, reinitializing!");
            mInitState = 0;
            connectFromDescription(mDescription);
        }
        return;
    }
    // The description ports have returned above, so among the declared ports only EQ Actions ends
    // in the log line.
    if (!mBands.store(i, v))
        HB_STD::debugPrint("HB_View_GenericEQ_View::setParameterValue(): Unhandled inNumPort %d", i);
}

bool HB_View_GenericEQ_View::connectParameterPort(int i, const HB_parameter* parameter)
{
    // the record lives in the module: once the port lets go (the module goes away) or is bound anew,
    // the old address is no longer the view's to read; a new binding delivers the new one
    if (i == HB_GenericEQ_BandState::kPortDescription) mDescription = nullptr;
    // Called after the clearing, not before: a record delivered during this call would otherwise
    // be lost.
    return HB_FontControl::connectParameterPort(i, parameter);
}

void HB_View_GenericEQ_View::setEqMode(int32_t mode)
{
    mBands.setEqMode(mode);
}

void HB_View_GenericEQ_View::addFilterConfigurationForName(int32_t id, const char* name)
{
    HB_STD::debugPrint("addFilterConfigurationForName is called with id %d and string %s", id, name);
    HB_GenericEQ_NamedLayout layout = filterConfigurationForName(id, name ? name : "");
    // An unknown name adds nothing and leaves mBandPassLayout untouched; the id is simply missing
    // from mConfigurations.
    if (!layout.configuration)
    {
        HB_STD::debugPrint("Error: no configuration found for mode: %s.", name ? name : "");
        return;
    }
    // Raised for the whole view by one band-pass layout, and not lowered by layouts added after
    // it.
    if (layout.setsBandPassFlag) mBandPassLayout = true;
    HB_STD::debugPrint("adding configuration for id %d, %s", id, name);
    // Moves ownership into the view's list; layout.configuration is null afterwards.
    mConfigurations.push_back(std::move(layout.configuration));
}

// Connects the parameters a description lists and ends in state 2. Without a view interface no
// port is connected, but mBands still takes the band count and the index function from the record.
void HB_View_GenericEQ_View::connectFromDescription(const HB_GenericEQ_Description* description)
{
    HB_View_Interface* viewInterface = getViewMan() ? getViewMan()->getViewInterface() : nullptr;
    if (!description) return;
    const char* module = description->moduleName ? description->moduleName : "";
    // The list names no kPortDescription, so connectParameterPort does not clear mDescription
    // during the loop. It does name the changed flag: its first value, or a repeated one, makes
    // descriptionChanged answer false, so connecting it does not start another round.
    for (const HB_GenericEQ_BandState::Connection& c : mBands.connect(*description))
    {
        // only the short name of the record's parameter is used: the editor's own record is connected
        const HB_parameter* found =
            viewInterface ? viewInterface->findParameter(module, c.parameter->shortName) : nullptr;
        // A parameter the interface does not find leaves its port with the binding it had.
        if (found) connectParameterPort(c.port, found);
    }
    mInitState = 2;
}

// Sets the view up from the description if there is one, else from the EQ Mode parameter.
void HB_View_GenericEQ_View::initialize()
{
    if (mInitState == 1) return;
    // Set before the work begins, so a call that comes back here while the body runs returns at
    // once.
    mInitState = 1;
    if (mDescription)
    {
        connectFromDescription(mDescription);
        return;
    }
    const HB_parameter* mode = getParamInfo(HB_GenericEQ_BandState::kPortEqMode);
    if (!mode)
    {
        HB_STD::debugPrint("no ports yet?");
        // The mode stays -1, but going through setEqMode also refreshes gainCurveMode and the
        // gainApplies flags.
        if (mBands.eqMode < 0) setEqMode(-1);
        return;
    }
    HB_View_Interface* viewInterface = getViewMan() ? getViewMan()->getViewInterface() : nullptr;
    // The low byte of a type is its kind; higher bits may carry more, as in kDescriptionKinds, so
    // they are masked off.
    const bool integer = (mode->type & 0xffu) == k_int;
    // Both ends of the range are included, and a value serves as the id of its layout: a range of
    // 0 to 5 looks up six names with ids 0 to 5.
    if (integer && viewInterface)
        for (auto v = static_cast<int32_t>(mode->minValue); v <= static_cast<int32_t>(mode->maxValue); ++v)
        {
            // the layout's name is the value's text, cut to 31 bytes
            std::string name =
                viewInterface->getValueStringForValue(mode->paramNumber, HB_ParamValue::fromInt(v), 0).value;
            // The min matters: resize with a larger count would pad a short name with zero bytes.
            name.resize(std::min<size_t>(name.size(), 31));
            addFilterConfigurationForName(v, name.c_str());
        }
    mInitState = 2;
    // Applies only while no mode has been stored, so a value already delivered by the port wins. A
    // default of 2 gives floor(2.5) = 2; a parameter that is not an integer gives floor(-0.6) =
    // -1, still unset.
    if (mBands.eqMode < 0)
        setEqMode(static_cast<int32_t>(std::floor((integer ? mode->defaultValue : -1.1f) + 0.5f)));
}

bool HB_View_GenericEQ_View::timerRestsWhileHidden() const
{
    // The timer is what carries modulated values into setParameterValue, so it goes on running
    // while hidden if one of those ports is watched.
    return !anyPortWatched(HB_GenericEQ_BandState::kPortFreqM, HB_GenericEQ_BandState::kPortOutputGainM);
}

void HB_View_GenericEQ_View::timer()
{
    HB_View_Interface* viewInterface = getViewMan() ? getViewMan()->getViewInterface() : nullptr;
    if (!viewInterface) return;
    // Walks the modulated frequency, gain and Q ports of the eight bands, 25 to 48.
    for (int port = HB_GenericEQ_BandState::kPortFreqM; port < HB_GenericEQ_BandState::kPortOutputGainM;
         ++port)
    {
        const HB_parameter* parameter = getParamInfo(port);
        // A port with no parameter bound has no number to ask the interface for.
        if (!parameter) continue;
        const auto* value =
            static_cast<const float*>(viewInterface->getParameterValue(parameter->paramNumber));
        // The value stored last time, compared with the engine's current one below; a changed
        // value takes the same path as one from outside, with its finite check and clamping.
        const auto* held = static_cast<const float*>(getPortParameterValue(port));
        // an unchanged meter asks for no redraw, so an idle editor stays idle
        if (value && held && *value != *held) setParameterValue(port, value);
    }
}
