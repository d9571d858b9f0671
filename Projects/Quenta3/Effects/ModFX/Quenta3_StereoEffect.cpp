/*
 * Hosts the three modulation engines: the voice feeds one of them per block and finishes the
 * sound, while the module describes the parameters and their display. processBlock copies the
 * cleaned input aside, reloads the working values, resets the engines if something asked for it,
 * runs the chosen one and applies width and mix. The engines, elements and delay lines all meet in
 * the one state block that the voice owns. attach, reset and a Model change only raise a pending
 * flag for the engines' final reset, which happens in the next block once fresh values are loaded.
 */
#include "Effects/ModFX/Quenta3_StereoEffect.h"

#include "Core/Text/HB_NoteNames.h"
#include "Core/Log/HB_STD_Log.h"
#include "Effects/Frame/Quenta3_EffectFrame.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_Circuit.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <utility>

using namespace Quenta3_StereoEffect;
using Quenta3_EffectFrame::finiteOr;
using Voice = Quenta3_StereoEffectImpl::Quenta3_StereoEffectVoice;

namespace
{

// Expands to one constructor call per index; the index itself is discarded and only sets how many
// lines are built.
template <size_t... I> std::array<HB_SampleDelay, kElements> stereoEffectLines(std::index_sequence<I...>)
{
    return {{((void)I, HB_SampleDelay(kLineSize))...}};
}

} // namespace

namespace Quenta3_StereoEffect
{

// Meant for m in 0 .. 1, which processBlock ensures by clamping, since the short polynomials drift
// away from sine and cosine further out. At m = 0.5 both gains are about 0.707, so their squares
// add up to 1; at m = 0 the result is exactly wet 0, dry 1.
void equalPowerGains(float m, float& wet, float& dry) noexcept
{
    const float x = m * std::numbers::pi_v<float> / 2.f;
    const float x2 = x * x;
    wet = x * (1.f +
               x2 * (-0.166666672f + x2 * (0.00833333377f + x2 * (-0.000198412701f + x2 * 2.75573188e-6f))));
    dry = 1.f + x2 * (-0.5f + x2 * (0.0416666418f +
                                    x2 * (-0.00138883968f + x2 * (2.47609005e-5f + x2 * -2.60500002e-7f))));
}

} // namespace Quenta3_StereoEffect

// ---------------------------------------------------------------------------------------------
// The voice

Voice::Quenta3_StereoEffectVoice(Quenta3_StereoEffectImpl*)
    : mLines(stereoEffectLines(std::make_index_sequence<kElements>())), mChorus(&mState), mFlanger(&mState),
      mPhaser(&mState)
{
    // The state points into this very voice, and the engines hold the state's address, so a voice
    // must stay where it was built.
    for (int32_t j = 0; j < kElements; ++j)
    {
        mState.elements[j] = &mElements[j];
        mState.lines[j] = &mLines[size_t(j)];
    }
    mState.lfos.restart();
}

void Voice::clearElementsAndLines() noexcept
{
    for (Q3_BBDLine& e : mElements)
        e.reset();
    for (HB_SampleDelay& line : mLines)
        line.clear();
}

// Mix and width are absent here because processBlock sets them itself, with a ramp length of 0
// while a reset is pending.
void Voice::clearRamps() noexcept
{
    mState.centre.clear();
    mState.depth.clear();
    mState.clearSlotRamps();
    mState.feedback.clear();
    mState.feedbackState[0] = mState.feedbackState[1] = 0.f;
}

void Voice::attach(globalData* g)
{
    mState.globals = g;
    mState.lfos.restart();
    mState.resampler.reset();
    const float rate = mState.sampleRate();
    for (Q3_StereoSvf& f : mState.antiAlias)
    {
        f.setRate(rate);
        f.clear();
    }
    mState.feedbackHighPass.setRate(rate);
    mState.feedbackHighPass.clear();
    clearRamps();
    clearElementsAndLines();
    mPhaser.attach();
    // The engines' own resets read the working values, so they wait until processBlock has loaded
    // them.
    mResetPending = true;
    if (owner && owner->isRunWanted()) mapRings(); // rebuilt after the module was prepared
}

void Voice::mapRings() noexcept
{
    for (Q3_BBDLine& e : mElements)
        e.mapRing();
}

// The engine resets here still see the values of the last block, so the pending flag has them
// repeated with the new ones.
void Voice::reset() noexcept
{
    HB_STD::debugPrint("Quenta3_StereoEffectVoice::reset ()");
    clearElementsAndLines();
    clearRamps();
    mChorus.reset();
    mFlanger.reset();
    mPhaser.reset();
    mState.feedbackState[0] = mState.feedbackState[1] = 0.f;
    mResetPending = true;
}

void Voice::parameterChanged(int32_t index) noexcept
{
    // A Model change arrives here on the rendering thread, before the next block, so clearing
    // the elements and lines never overlaps a block.
    if (index != kModel) return;
    clearElementsAndLines();
    mResetPending = true;
}

void Voice::resetEngines(int32_t effect) noexcept
{
    // chorus and flanger share the first elements: the engine that runs now is reset last
    if (effect != kChorus)
    {
        mChorus.reset();
        mFlanger.reset();
    }
    else
    {
        mFlanger.reset();
        mChorus.reset();
    }
    mPhaser.reset();
    mState.depth.clear();
    mResetPending = false;
}

// Width blends each side towards the mid and leaves the sum of the sides unchanged: with L = 1, R
// = 0 and w = 0.5 the mid is 0.5 and the sides become 0.75 and 0.25. At w = 0 both sides carry the
// mid.
void Voice::widthAndMix(float* outL, float* outR, int32_t n, bool mix) noexcept
{
    for (int32_t i = 0; i < n; ++i)
    {
        const float w = mState.width.advance();
        // Taken before outL is overwritten, as both sides need the original pair.
        const float mid = (outL[i] + outR[i]) * 0.5f;
        outL[i] = outL[i] * w + (1.f - w) * mid;
        outR[i] = outR[i] * w + (1.f - w) * mid;
    }
    // The phaser has already advanced the mix ramp once per sample in its own dry/wet blend, so it
    // must not advance again here.
    if (!mix) return;
    for (int32_t i = 0; i < n; ++i)
    {
        float wet, dry;
        equalPowerGains(mState.mix.advance(), wet, dry);
        outL[i] = outL[i] * wet + mDry[0][i] * dry;
        outR[i] = outR[i] * wet + mDry[1][i] * dry;
    }
}

void Voice::processBlock(int32_t start, int32_t count) noexcept
{
    Quenta3_EffectFrame::StereoBlock io;
    if (!Quenta3_EffectFrame::findStereoBlock(record, globals, start, count, io)) return;
    // The record's own data block takes precedence over the module's; with neither, the block is
    // left alone.
    const void* block = record->dataBlock ? record->dataBlock : owner->getDataBlock();
    if (!block) return;
    // mDry holds kMaxBlock samples, so a longer request is processed only up to that length.
    const int32_t n = std::min(io.n, kMaxBlock);
    // A single NaN or infinity would circulate in the feedback paths without end, so such samples
    // become 0. The copy also keeps the dry signal intact when input and output share buffers.
    for (int32_t i = 0; i < n; ++i)
    {
        mDry[0][i] = finiteOr(io.inL[i], 0.f);
        mDry[1][i] = finiteOr(io.inR[i], 0.f);
    }
    // With the input already in the outputs, the return on a zero rate and the default case below
    // both pass the sound through.
    std::copy(mDry[0], mDry[0] + n, io.outL);
    std::copy(mDry[1], mDry[1] + n, io.outR);

    mState.globals = globals;
    const float rate = mState.sampleRate();
    if (rate == 0.f) return; // no usable rate yet: the input passes unchanged
    // The phaser chains keep their own rate and take a new one only after attach; the flanger's
    // reset passes it to the filters.
    if (rate != mLastRate)
    {
        mLastRate = rate;
        mPhaser.attach();
        mResetPending = true;
    }
    // Needed every block, since the engines overwrite these values with their converted forms.
    loadWorkingValues(*static_cast<const Data*>(block), mState.values);
    // Read before resetEngines lowers the flag. An Effect change is noticed only further down, so
    // on its own it leaves the mix and width ramps at full block length.
    const int32_t rampSamples = mResetPending ? 0 : n;
    mState.mix.set(std::clamp(finiteOr(mState.values[kDryWet], 0.f) / 100.f, 0.f, 1.f), rampSamples);
    mState.width.set(std::clamp(finiteOr(mState.values[kWidth], 0.f) / 100.f, 0.f, 1.f), rampSamples);

    const int32_t effect = static_cast<int32_t>(mState.values[kEffect]);
    if (effect != mLastEffect)
    {
        mLastEffect = effect;
        mResetPending = true;
    }
    if (mResetPending) resetEngines(effect);
    // Clearing needs both a dead tail and a silent input, and comes before the engine runs, so
    // this block already starts from cleared signal stores.
    if (mResidue.hasDied(kLineSize) && Quenta3_TailResidue::silent(mDry[0], mDry[1], n)) clearSignal();

    switch (effect)
    {
    case kChorus:
        mChorus.process(mDry[0], mDry[1], io.outL, io.outR, n);
        break;
    case kFlanger:
        mFlanger.process(mDry[0], mDry[1], io.outL, io.outR, n);
        break;
    case kPhaser:
        mPhaser.process(mDry[0], mDry[1], io.outL, io.outR, n);
        break;
    default: // outside 0 .. 2: no engine, the copy of the input stays
        break;
    }
    widthAndMix(io.outL, io.outR, n, effect != kPhaser);
    // Follows the engine, whose writes it collects, and precedes finishBlock, which closes the
    // block's account.
    noteSignal();
    mResidue.finishBlock(n);
}

// ORing the raw bits gives 0 only if every value is +0; a tiny denormal or a -0 still leaves a bit
// set. What went into the delay lines is covered by writtenBits, so the long buffers need no scan.
void Voice::noteSignal() noexcept
{
    uint32_t bits = mState.writtenBits | mPhaser.stateBits() | mChorus.lowCutBits();
    for (const Q3_StereoSvf& f : mState.antiAlias)
        for (int32_t lane = 0; lane < 2; ++lane)
            bits |= std::bit_cast<uint32_t>(f.ic1[lane]) | std::bit_cast<uint32_t>(f.ic2[lane]);
    for (int32_t lane = 0; lane < 2; ++lane)
        bits |= std::bit_cast<uint32_t>(mState.feedbackHighPass.ic1[lane]) |
                std::bit_cast<uint32_t>(mState.feedbackHighPass.ic2[lane]) |
                std::bit_cast<uint32_t>(mState.feedbackState[lane]);
    for (const Q3_BBDLine& e : mElements)
        bits |= e.signalBits();
    mResidue.noteBits(bits);
    // Starts the next block's collection afresh; otherwise one loud block would count for ever.
    mState.writtenBits = 0;
}

// Has to empty every store that noteSignal looks at, plus the delay lines and the resampler. An
// engine that gains a new signal state needs it added in both places.
void Voice::clearSignal() noexcept
{
    for (Q3_BBDLine& e : mElements)
        e.clearSignal();
    for (HB_SampleDelay& line : mLines)
        line.clear();
    for (Q3_StereoSvf& f : mState.antiAlias)
        f.clear();
    mState.feedbackHighPass.clear();
    mState.feedbackState[0] = mState.feedbackState[1] = 0.f;
    mState.resampler.reset();
    mPhaser.clearChains();
    mChorus.clearLowCut();
    mResidue.cleared();
}

// ---------------------------------------------------------------------------------------------
// The module

Quenta3_StereoEffectImpl::Quenta3_StereoEffectImpl(HB_AudioMan* owner, const char* name)
    : HB_AudioObjectTmpl(owner, name)
{
    setModuleProperties(kAOFlagActiveSwitch | kAOFlagGateEvents | kAOFlagSplittable, kNumParams, 2, 0, 0);
    setMeasured(true); // timed from the start, until the CPU reporter says otherwise
}

// The base class maps its memory first, then each voice its rings. The cast relies on every voice
// of this module being a VoiceType.
void Quenta3_StereoEffectImpl::mapRunMemory()
{
    HB_AudioObjectTmpl::mapRunMemory();
    for (int32_t i = 0; i < getNumVoices(); ++i)
        static_cast<VoiceType*>(getVoice(i))->mapRings();
}

const HB_parameter* Quenta3_StereoEffectImpl::parameterTable()
{
    constexpr uint32_t kReal = 0xf;
    // built once, on first use from any thread
    static const HB_parameter table[kNumParams] = {
        HB_parameter("ctrDly", "Center Delay", k_float, kUnitGeneric, 0, 100, 30).withFlags(0xe000f),
        HB_parameter("depth", "LFO Mod Depth", k_float, kUnitGeneric, 0, 100, 30).withFlags(kReal),
        HB_parameter("speed", "LFO Rate", k_float, kUnitGeneric, -5, 5, 0).withFlags(kReal),
        HB_parameter("lfoShp", "LFO Shape", k_float, kUnitGeneric, 0, 100, 50).withFlags(kReal),
        HB_parameter("tpSync", "Time Base", k_int, kUnitGeneric, -2, 3, -1).withFlags(0x4),
        HB_parameter("Mode", "Model", k_int, kUnitGeneric, 0, 1, 0).withFlags(0x84),
        HB_parameter("drywet", "Dry/Wet Mix", k_float, kUnitMix, 0, 100, 50).withFlags(kReal),
        HB_parameter("width", "Width", k_float, kUnitGeneric, 0, 100, 100).withFlags(kReal),
        HB_parameter("phsOff", "LFO Phase Offset", k_float, kUnitGeneric, 0, 100, 50).withFlags(kReal),
        HB_parameter("lowCut", "Low Cut", k_float, kUnitCustom, 0, 100, 0).withFlags(kReal),
        HB_parameter("fdbck", "Feedback", k_float, kUnitGeneric, 0, 100, 0).withFlags(kReal),
        HB_parameter("invFdbk", "Invert Feedback", k_int, kUnitGeneric, 0, 1, 0).withFlags(0x4),
        HB_parameter("freq", "Frequency", k_float, kUnitCustom, 0, 100, 50).withFlags(kReal),
        HB_parameter("order", "Order", k_int, kUnitGeneric, 0, 5, 3).withFlags(0x4),
        HB_parameter("nvoic", "Voices", k_int, kUnitGeneric, 0, 5, 0).withFlags(0x4),
        HB_parameter("noiz", "Noise Floor", k_float, kUnitGeneric, -100, 100, 0).withFlags(0x100010b),
        HB_parameter("effect", "Effect", k_int, kUnitGeneric, 0, 2, 0).withFlags(0x4),
    };
    return table;
}

// Does no range check: index must lie in 0 .. kNumParams - 1.
int32_t Quenta3_StereoEffectImpl::storageOffset(int32_t index) noexcept
{
    static constexpr int32_t kOffsets[kNumParams] = {
        offsetof(Data, centerDelay), offsetof(Data, depth),    offsetof(Data, rate),
        offsetof(Data, shape),       offsetof(Data, timeBase), offsetof(Data, model),
        offsetof(Data, dryWet),      offsetof(Data, width),    offsetof(Data, phaseOffset),
        offsetof(Data, lowCut),      offsetof(Data, feedback), offsetof(Data, invertFeedback),
        offsetof(Data, frequency),   offsetof(Data, order),    offsetof(Data, voices),
        offsetof(Data, noiseFloor),  offsetof(Data, effect)};
    return kOffsets[index];
}

// Returns the number of names, or 0 for a parameter without a list, in which case *names is left
// untouched. The tables are static, so the pointer stays valid.
int32_t Quenta3_StereoEffectImpl::optionNames(int32_t index, const HB_Name32** names) noexcept
{
    static constexpr HB_Name32 kTimeBases[6] = {"0.1s", "1s", "1/4", "1/1", "1/4 D", "1/4 T"};
    // Entry i must read 4 i + 4, the stage count the phaser derives from Order.
    static constexpr HB_Name32 kOrders[6] = {"4", "8", "12", "16", "20", "24"};
    // Has to agree with kPhaserVoiceCounts in the phaser's prepareParameters.
    static constexpr HB_Name32 kVoiceCounts[6] = {"2", "3", "4", "5", "10", "16"};
    static constexpr HB_Name32 kModels[kNumModels] = {"Analog", "Digital"};
    static constexpr HB_Name32 kEffects[kNumEffects] = {"Chorus", "Flanger", "Phaser"};
    switch (index)
    {
    case kTimeBase:
        *names = kTimeBases;
        return 6;
    case kOrder:
        *names = kOrders;
        return 6;
    case kVoices:
        *names = kVoiceCounts;
        return 6;
    case kModel:
        *names = kModels;
        return kNumModels;
    case kEffect:
        *names = kEffects;
        return kNumEffects;
    default:
        return 0;
    }
}

// Repeats the engines' conversions for display, so a changed curve there has to be changed here as
// well.
HB_ValueToString::ValueString Quenta3_StereoEffectImpl::getValueString(int32_t index, HB_ParamValue value)
{
    const float v = finiteOr(value.toFloat(), 0.f);
    switch (index)
    {
    case kFrequency:
        // Same curve as the phaser's centre frequency: 0 shows 80 Hz, 50 about 566 Hz and 100
        // shows 4000 Hz.
        return HB_ValueToString::HertzConverter().convertFloat(80.f * std::pow(50.f, v * 0.01f), 0);
    case kLowCut:
        // Runs from 45 Hz at 0 to 2010 Hz at 100, slowly at first: 50 gives only about 279 Hz.
        return HB_ValueToString::HertzConverter().convertFloat(
            45.f + 1965.f * std::expm1(4.f * v * 0.01f) / std::expm1(4.f), 0);
    case kRate:
        // The rate is a power of two, so 0 shows x 1.00 and -1 shows x 0.50.
        return HB_ValueToString::ValueString("x " + formatFixed(2, static_cast<float>(std::exp2(double(v)))),
                                             "", "{value} {unit}");
    default:
        return HB_ValueToString::ValueString();
    }
}
