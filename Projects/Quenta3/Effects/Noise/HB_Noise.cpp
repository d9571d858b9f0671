/*
 * Adds generated noise to a voice's stereo signal and describes the module's parameters to the
 * host framework. For each block the voice watches its trigger source and cuts the block where it
 * fires; each piece is rendered with the state left by the one before, converted to the host rate
 * if needed and summed with the input. Requests to start over are only flagged by the other voice
 * calls and take effect at the next rendering. The parameter table, the storage offsets and the
 * option names are tied together by index, so they must change together.
 */
#include "Effects/Noise/HB_Noise.h"

#include "Core/Params/HB_Types.h"
#include "Effects/Frame/Quenta3_EffectParameters.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_Circuit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

using namespace Quenta3_EffectFrame;
using namespace HB_Noise;

using Voice = HB_NoiseImpl::HB_NoiseVoice;

// ---------------------------------------------------------------------------------------------
// The voice

Voice::HB_NoiseVoice(HB_NoiseImpl* module, int32_t seedIndex) noexcept : mModule(module)
{
    // The seed index comes from constructVoice and differs for each voice of a module, so voices
    // can be told apart by their noise generators.
    mNoise.setUp(seedIndex);
    mResampler.reset();
}

int32_t Voice::triggerSource(const Data& p) const noexcept
{
    // The clamp lets an out-of-range stored shape still choose a source. Shapes from kSingleHit up
    // listen to the user's trigger parameter, the others to the gate.
    return std::clamp(p.shape, 0, kNumShapes - 1) >= kSingleHit ? p.trigger : mModule->gateSource();
}

void Voice::processBlock(int32_t start, int32_t count) noexcept
{
    StereoBlock io;
    // Leaving early here or below keeps mRestartPending set, so a restart waits for the next block
    // that really renders.
    if (!findStereoBlock(record, globals, start, count, io)) return;
    // A data block on the record takes precedence over the owner's.
    const void* block = record->dataBlock ? record->dataBlock : owner->getDataBlock();
    if (!block) return;
    const Data& p = *static_cast<const Data*>(block);
    mBlockStart = start;
    const int32_t source = triggerSource(p);
    const bool usable = globals->modSignals && source >= 0 && source < globals->modSignalCount;
    // Stays null when the source index has no signal. The value then reads as 0, which is above
    // neither threshold, so nothing fires.
    const float* values = usable ? globals->modSignals[source] + start * kValuesPerTick : nullptr;
    const bool bipolar = globals->isBipolarSource(source);
    // Two thresholds keep a wavering signal from firing repeatedly: a unipolar source fires above
    // 0.5 and must drop below 0.4 before it can fire again, so a dip to 0.45 changes nothing.
    const float high = bipolar ? 0.f : 0.5f, low = bipolar ? -0.1f : 0.4f;
    if (mRestartPending)
    {
        mNoise.reset = true;
        mNoise.gate = false;
        // With the gate as source mHigh survives the restart, so a gate that stayed high does not
        // fire again. Any other source that is already high fires at the first boundary.
        if (source != mModule->gateSource()) mHigh = false;
    }
    int32_t spanStart = 0;
    // The trigger is looked at only every kTickSamples samples, so a pulse that falls between two
    // boundaries goes unnoticed.
    for (int32_t b = 0; b < io.n; b += kTickSamples)
    {
        const float t = values ? values[b / kValuesPerTick] : 0.f; // the value at the boundary
        const bool fire = t > high && !mHigh;
        if (fire) mHigh = true;
        if (t < low && mHigh) mHigh = false;
        if (!fire) continue;
        // The samples before the boundary must be rendered before the flags below are set, or the
        // new hit would start too early. With start 0 and a hit at b = 32, samples 0 to 31 use
        // value 7, the last one before the boundary. A hit at b = 0 has nothing to render first.
        if (b > spanStart)
            renderSpan(b - spanStart, spanStart, 4 * start + b / 4 - 1, io.inL, io.inR, io.outL, io.outR);
        mNoise.retrigger = mNoise.gate = true;
        spanStart = b;
    }
    // Renders what is left, which is the whole block if nothing fired. With start 0 and count 4 it
    // uses value 15.
    renderSpan(io.n - spanStart, spanStart, 4 * start + 4 * count - 1, io.inL, io.inR, io.outL, io.outR);
    mRestartPending = false;
}

void Voice::renderSpan(int32_t n, int32_t first, int32_t modIndex, const float* inL, const float* inR,
                       float* outL, float* outR) noexcept
{
    const void* block = record && record->dataBlock ? record->dataBlock : owner->getDataBlock();
    if (!block || !globals || n <= 0) return;
    const Data& p = *static_cast<const Data*>(block);
    // Another noise type starts from fresh state; the resampler is cleared along with it, so no
    // tail of the old noise leaks in.
    if (p.type != mNoise.lastType) mNoise.reset = true;
    if (mNoise.reset) mResampler.reset();

    const float rate = globals->sampleRate > 0.f ? globals->sampleRate : 48000.f;
    const int32_t exponent = rateFactorExponent(rate);
    const float factor = std::ldexp(1.f, exponent);
    // An exponent of 1 turns 64 host samples into 128 internal ones, an exponent of -1 into 32.
    // The result must not exceed kWorkSize.
    const int32_t internal = static_cast<int32_t>(float(n) * factor);
    // Noise may go straight to the output only if no rate conversion follows and the output is not
    // the input buffer; otherwise it would overwrite input that is still to be added.
    const bool direct = exponent == 0 && inL != outL;
    float* left = direct ? outL + first : mWorkL;
    float* right = direct ? outR + first : mWorkR;
    if (!direct)
    {
        std::fill(mWorkL, mWorkL + internal, 0.f);
        std::fill(mWorkR, mWorkR + internal, 0.f);
    }
    const float key = modulation(globals, mModule->keySource(), modIndex);
    // Source index 0 counts as no velocity source, and the voice then plays at full velocity.
    const float velocity =
        mModule->velocitySource() > 0 ? modulation(globals, mModule->velocitySource(), modIndex) : 1.f;
    // The initialisers are positional and must follow the member order of SpanArgs. The fourth is
    // the span's first modulation value, four per 16 samples: block start 0 and first = 32 give 8.
    // The last two map key -1, 0 and 1 to notes 0, 60 and 120, and velocity 0.5 to 64. mBlockStart
    // must already be set by processBlock.
    const SpanArgs args{&p,
                        globals,
                        n,
                        4 * mBlockStart + first / 4,
                        std::clamp(modIndex, 0, 15),
                        left,
                        right,
                        factor,
                        rate * factor,
                        1.f / (rate * factor),
                        static_cast<int32_t>(std::lround(60.f * key + 60.f)),
                        static_cast<int32_t>(std::lround(127.f * velocity))};
    renderColour(mNoise, args);

    if (exponent > 0) // generated above the host rate: down by the factor
    {
        // Interleaving first frees the work buffers, which then receive the n converted samples.
        for (int32_t i = 0; i < internal; ++i)
        {
            mInterleaved[2 * i] = mWorkL[i];
            mInterleaved[2 * i + 1] = mWorkR[i];
        }
        mResampler.downsample_DeInterleave(mWorkL, mWorkR, mInterleaved, n, 1 << exponent);
    }
    else if (exponent < 0) // below it: up
    {
        mResampler.upsample_Interleave(mInterleaved, mWorkL, mWorkR, internal, 1 << -exponent);
        for (int32_t i = 0; i < n; ++i)
        {
            mWorkL[i] = mInterleaved[2 * i];
            mWorkR[i] = mInterleaved[2 * i + 1];
        }
    }
    // The work buffers start at index 0 for each span while the outputs are indexed from the block
    // start, hence i - first. In direct mode the output already holds the noise, which is read
    // before the sum replaces it.
    for (int32_t i = first; i < first + n; ++i)
    {
        const float addL = direct ? outL[i] : mWorkL[i - first];
        const float addR = direct ? outR[i] : mWorkR[i - first];
        outL[i] = addL + inL[i];
        outR[i] = addR + inR[i];
    }
    mNoise.lastType = p.type;
}

// ---------------------------------------------------------------------------------------------
// The module

HB_NoiseImpl::HB_NoiseImpl(HB_AudioMan* owner, const char* name) : HB_AudioObjectTmpl(owner, name)
{
    setModuleProperties(kAOFlagActiveSwitch | kAOFlagGateEvents | kAOFlagSplittable, kNumParams, 2, 0, 0);
}

void HB_NoiseImpl::writeDefaultZones() noexcept
{
    // Does nothing while there is no data block.
    if (auto* data = static_cast<Data*>(getDataBlock()))
        std::memcpy(data->zones, kDefaultZones, sizeof(kDefaultZones));
}

void HB_NoiseImpl::init()
{
    writeDefaultZones();
    // Without an engine the source indices stay 0.
    if (HB_AudioMan* engine = getOwner())
    {
        mTriggerSource = engine->findModulationSource("Trigger");
        mGateSource = engine->findModulationSource("Gate");
        mKeySource = engine->findModulationSource("KeyFollow");
        mVelocitySource = engine->findModulationSource("Velocity");
    }
    HB_AudioObjectTmpl::init();
}

bool HB_NoiseImpl::setComplexParameterDefault(int32_t index)
{
    // False tells the caller that the index was not handled; the zones are the only parameter
    // given a default here.
    if (index != kKeyVelZones) return false;
    writeDefaultZones();
    return true;
}

HB_ValueToString::ValueString HB_NoiseImpl::getValueString(int32_t index, HB_ParamValue value)
{
    // Shows the rate in hertz instead of the stored 0 to 100; other parameters use the base
    // class's text.
    if (index == kRate) return HB_ValueToString::HertzConverter().convertFloat(rateHz(value.toFloat()), 0);
    return HB_AudioObjectTmpl::getValueString(index, value);
}

HB_SimpleAudioObject::Voice* HB_NoiseImpl::constructVoice(void* place)
{
    // The caller supplies memory that is large enough and aligned for HB_NoiseVoice, which holds
    // 16-byte aligned buffers. The counter only goes up, so a seed index is not reused within a
    // module.
    return new (place) HB_NoiseVoice(this, mVoicesConstructed++);
}

// Entries stand in parameter index order, the same order as kOffsets in storageOffset. The linked
// names repeat the short names of other entries, so renaming one means changing both.
const HB_parameter* HB_NoiseImpl::parameterTable()
{
    constexpr uint32_t kChoice = 0x4, kBroadcast = 0x20;
    using namespace Quenta3_EffectParameters;
    // built once, on first use from any thread
    static const HB_parameter table[kNumParams] = {
        HB_parameter("KeySrc", "Key Source", k_int, kUnitGeneric, 0, 0, 0).withFlags(0x10 | 0x20000),
        HB_parameter("Type", "Type", k_int, kUnitGeneric, 0, 8, 0).withFlags(kChoice | kBroadcast),
        HB_parameter("Shape", "Shape", k_int, kUnitGeneric, 0, 8, 0).withFlags(kChoice | kBroadcast),
        realParameter("F1", "Filter 1", 0, 100, 100),
        sourceParameter("F1Src", "F1 Mod Source", "F1Dpt"),
        realParameter("F1Dpt", "F1 Mod Depth", -100, 100, 0).withLinkedName("F1"),
        realParameter("F2", "Filter 2", 0, 100, 0),
        sourceParameter("F2Src", "F2 Mod Source", "F2Dpt"),
        realParameter("F2Dpt", "F2 Mod Depth", -100, 100, 0).withLinkedName("F2"),
        HB_parameter("KVsc", "KeyVelZones", k_complex, kUnitGeneric, 0, 16, 2),
        realParameter("Vol", "Volume", 0, 100, 50),
        sourceParameter("VolSc", "Volume Mod Source", "VolDt"),
        realParameter("VolDt", "Volume Mod Depth", -100, 100, 0).withLinkedName("Vol"),
        realParameter("Pan", "Pan", -100, 100, 0),
        sourceParameter("PanSc", "Pan Mod Source", "PanDt"),
        realParameter("PanDt", "Pan Mod Depth", -100, 100, 0).withLinkedName("Pan"),
        HB_parameter("Poly", "Poly", k_int, kUnitGeneric, 0, 1, 0).withFlags(kBroadcast),
        realParameter("PolW", "Width", 0, 100, 50),
        realParameter("Dense", "Duration", 0, 100, 50),
        sourceParameter("DenSrc", "Duration Mod Source", "DenDpt"),
        realParameter("DenDpt", "Duration Mod Depth", -100, 100, 0).withLinkedName("Dense"),
        realParameter("Frq", "Rate", 0, 100, 50, kUnitCustom),
        sourceParameter("FrqSrc", "Rate Mod Source", "FrqDpt"),
        realParameter("FrqDpt", "Rate Mod Depth", -100, 100, 0).withLinkedName("Frq"),
        realParameter("Jit", "Jitter", 0, 100, 0),
        sourceParameter("JitSrc", "Jitter Mod Source", "JitDpt"),
        realParameter("JitDpt", "Jitter Mod Depth", -100, 100, 0).withLinkedName("Jit"),
        HB_parameter("Trigger", "Trigger Source", k_int, kUnitGeneric, 0, 0, 0)
            .withFlags(kSourceFlags | 0xe0000),
    };
    return table;
}

int32_t HB_NoiseImpl::storageOffset(int32_t index) noexcept
{
    // Index 10, for example, is "Vol" in the table and volume here. An entry left out at the end
    // would compile and read as offset 0, the place of the first member listed only if that member
    // lies at the start of Data.
    static constexpr int32_t kOffsets[kNumParams] = {offsetof(Data, keySource),
                                                     offsetof(Data, type),
                                                     offsetof(Data, shape),
                                                     offsetof(Data, f1),
                                                     offsetof(Data, f1Source),
                                                     offsetof(Data, f1Depth),
                                                     offsetof(Data, f2),
                                                     offsetof(Data, f2Source),
                                                     offsetof(Data, f2Depth),
                                                     offsetof(Data, zones),
                                                     offsetof(Data, volume),
                                                     offsetof(Data, volumeSource),
                                                     offsetof(Data, volumeDepth),
                                                     offsetof(Data, pan),
                                                     offsetof(Data, panSource),
                                                     offsetof(Data, panDepth),
                                                     offsetof(Data, poly),
                                                     offsetof(Data, width),
                                                     offsetof(Data, duration),
                                                     offsetof(Data, durationSource),
                                                     offsetof(Data, durationDepth),
                                                     offsetof(Data, rate),
                                                     offsetof(Data, rateSource),
                                                     offsetof(Data, rateDepth),
                                                     offsetof(Data, jitter),
                                                     offsetof(Data, jitterSource),
                                                     offsetof(Data, jitterDepth),
                                                     offsetof(Data, trigger)};
    // The index is not checked, so it must lie between 0 and kNumParams - 1.
    return kOffsets[index];
}

// Returns the number of names and points names at them. For a parameter without options it returns
// 0 and leaves names untouched.
int32_t HB_NoiseImpl::optionNames(int32_t index, const HB_Name32** names) noexcept
{
    // A name's place in the list is the stored parameter value, so reordering changes what
    // existing settings display.
    static constexpr HB_Name32 kTypes[kNumTypes] = {"White ", "Pink", "Digital", "Crackles", "Static",
                                                    "Velvet", "Grey", "Green",   "Low Bit"};
    static constexpr HB_Name32 kShapes[kNumShapes] = {"Constant",    "Multi Hit",   "Multi Rise",
                                                      "Multi Bump",  "Multi Pulse", "Single Hit",
                                                      "Single Rise", "Single Bump", "Single Pulse"};
    switch (index)
    {
    case kType:
        // The comma operator stores the list first and then returns the count.
        return *names = kTypes, kNumTypes;
    case kShape:
        return *names = kShapes, kNumShapes;
    default:
        return 0;
    }
}
