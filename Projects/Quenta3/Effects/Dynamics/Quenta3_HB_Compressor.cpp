#include "Effects/Dynamics/Quenta3_HB_Compressor.h"

#include "Core/Params/HB_Types.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_Circuit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

using namespace Quenta3_EffectFrame;

namespace Quenta3_HB_Compressor
{

float ratioOf(float v) noexcept
{
    if (v <= 50.f) return 1.f + 0.02f * v;
    if (v <= 90.f) return 0.2f * v - 8.f;
    return 3.f * v - 260.f;
}

float compressorCurve(float levelDb, float thresholdDb, float ratio) noexcept
{
    const float over = levelDb - thresholdDb;
    if (over <= -3.f) return levelDb;
    if (over >= 3.f) return thresholdDb + over / ratio;
    return levelDb + (over + 3.f) * (over + 3.f) * (1.f / ratio - 1.f) / 12.f;
}

int32_t lookaheadSamples(float rate) noexcept
{
    return rate > 0.f && std::isfinite(rate) ? static_cast<int32_t>(rate * 0.001f) : 0;
}

float coefficientFor(float ms, float rate) noexcept
{
    return std::exp(-4.6051702f / (ms * rate / 1000.f + 1e-10f));
}

void Ramp::set(float newTarget, int32_t n, bool jump) noexcept
{
    target = newTarget;
    step = jump || n <= 0 ? 0.f : (newTarget - value) / static_cast<float>(n);
    if (step == 0.f || newTarget + step == newTarget) value = newTarget, step = 0.f;
}

void Crossfade::set(float newTarget, int32_t n, bool jump) noexcept
{
    if (jump || n <= 0)
    {
        value = target = newTarget;
        step = 0.f;
    }
    else if (newTarget != target || (step == 0.f && value != newTarget))
    {
        target = newTarget;
        step = (newTarget - value) / static_cast<float>(n);
    }
}

float Crossfade::advance() noexcept
{
    value += step;
    if ((step > 0.f && value >= target) || (step < 0.f && value <= target)) value = target, step = 0.f;
    return value;
}

namespace
{
// 2^(0.16562499 x) with the exponent rounded from y - 0.5: decibels to a factor, 0 below -120
float compressorDecibels(float db) noexcept
{
    if (!(db >= -120.f)) return 0.f;
    return fastExp2Nearest(0.16562499f * std::min(db, 600.f));
}
} // namespace

} // namespace Quenta3_HB_Compressor

using namespace Quenta3_HB_Compressor;
using Voice = Quenta3_HB_CompressorImpl::Quenta3_HB_CompressorVoice;

// ---------------------------------------------------------------------------------------------
// The voice

Voice::Quenta3_HB_CompressorVoice(Quenta3_HB_CompressorImpl* module) noexcept : mModule(module)
{
}

void Voice::setSampleRate(float rate)
{
    if (!(rate > 0.f) || !std::isfinite(rate)) return;
    mHoldLength = static_cast<int32_t>(rate * 0.03f);
    int32_t b = 2048;
    while (20.f * static_cast<float>(b) < rate)
        b *= 2;
    mDelayMemory.assign(2 * static_cast<size_t>(b), 0.f);
    mDelay[0].setup(mDelayMemory.data(), b, b);
    mDelay[1].setup(mDelayMemory.data() + b, b, b);
    mDelayRate = rate;
    mLookahead = std::min(lookaheadSamples(rate), b - 1);
    mReset = true;
}

void Voice::reset() noexcept
{
    const float fs = globals && globals->sampleRate > 0.f ? globals->sampleRate : 48000.f;
    const float fc = std::clamp(2.f * fs, 1.f, 384000.f);
    mRmsCoefficient = 1.f - std::exp(-2.f * std::numbers::pi_v<float> * std::min(fc / 2.f, 2.5f) / fc);
    for (auto& lane : mHighState)
        lane[0] = lane[1] = 0.f;
    if (!mDelayMemory.empty())
    {
        mDelay[0].clear();
        mDelay[1].clear();
    }
    mReset = true;
}

Voice::Setup Voice::prepare(const Data& p, int32_t start, int32_t n, const float* inL,
                            const float* inR) noexcept
{
    const float fs = globals->sampleRate;
    Setup s{};
    s.limiter = p.mode == kLimiter;
    const float attackMs =
        s.limiter ? 0.01f : 250.f * std::pow(std::clamp(p.attack, 0.f, 100.f) / 100.f, 4.f) + 0.01f;
    mPeakRise = coefficientFor(0.01f, 2.f * fs);
    mPeakFall = coefficientFor(70.f, 2.f * fs);
    s.riseGain = coefficientFor(s.limiter ? 1.f : 0.05f, fs);
    s.fallGain = coefficientFor(s.limiter ? 15.f : 1.5f, fs);
    const float releaseMs = 2500.f * std::pow(std::clamp(p.release, 0.f, 100.f) / 100.f, 4.f) + 1.f;
    s.attack = coefficientFor(attackMs, fs);
    s.release = coefficientFor(releaseMs, fs);
    // detector source: the side-chain pair, checked against the engine's channels (silence when
    // it lies outside), or the input
    const bool useSide = s.limiter ? p.routingLimiter == 1 : p.routingCompressor == 2;
    s.detectL = inL;
    s.detectR = inR;
    if (useSide)
    {
        const int32_t c = p.sideChannel;
        const bool valid = c >= 0 && c + 1 < globals->numChannels;
        static const float kSilence[kBlockSamples] = {};
        s.detectL = valid ? globals->busScratch + c * kBlockSamples + start * kTickSamples : kSilence;
        s.detectR = valid ? s.detectL + kBlockSamples : kSilence;
    }
    const bool jump = mReset || n <= 0;
    mRatio.set(ratioOf(std::clamp(finiteOr(p.ratio, 50.f), 0.f, 100.f)), n, jump);
    mThreshold.set(finiteOr(p.threshold, -6.f), n, jump);
    mOutput.set(finiteOr(p.output, 0.f), n, jump);
    mInput.set(s.limiter ? finiteOr(p.input, 0.f) : 0.f, n, jump);
    mBlend.set(s.limiter ? 0.f : 1.f, 10 * n, jump);
    // the detector highpass at the corner the "Cutoff" text shows (the parameter value in hertz)
    const float g = std::tan(std::numbers::pi_v<float> * std::clamp(finiteOr(p.cutoff, 0.f), 0.f, 100.f) / (2.f * fs));
    s.k = 1.6f;
    s.c1 = g / ((g + s.k) * g + 1.f);
    s.c2 = (-s.k - g) * s.c1;
    s.c3 = g * s.c1;
    return s;
}

float Voice::detect(const Setup& s, bool rms, float gi, int32_t frame) noexcept
{
    float e = 0.f;
    for (int32_t lane = 0; lane < 2; ++lane)
    {
        float x = finiteOr(mWork[2 * frame + lane] * gi, 0.f);
        if (!s.limiter)
        {
            float& s1 = mHighState[lane][0];
            float& s2 = mHighState[lane][1];
            const float u = x - s2;
            const float d1 = s.c2 * s1 + s.c1 * u, d2 = s.c1 * s1 + s.c3 * u;
            const float band = s1 + d1, low = s2 + d2;
            s1 = band + d1;
            s2 = low + d2;
            x = x - s.k * band - low;
        }
        e = std::max(e, std::fabs(x));
    }
    mPeak = (mPeak - e) * (e > mPeak ? mPeakRise : mPeakFall) + e;
    mMeanSquare += mRmsCoefficient * (e * e - mMeanSquare);
    return rms && !s.limiter ? std::sqrt(mMeanSquare) : mPeak;
}

float Voice::reduce(const Setup& s, float levelDb) noexcept
{
    const float threshold = mThreshold.value, ratio = mRatio.value;
    const float y = s.limiter ? std::min(levelDb, threshold) : compressorCurve(levelDb, threshold, ratio);
    float a = 1.f - compressorDecibels(y - levelDb + 1e-10f);
    if (s.limiter)
    {
        if (a > mHeld || ++mHoldCount >= mHoldLength)
        {
            mHeld = a;
            mHoldCount = 0;
        }
        a = mHeld;
    }
    const float m = std::fabs(a);
    mEnvelope = (mEnvelope - m) * (m > mEnvelope ? s.attack : s.release) + m;
    const float w = std::fabs(1.f - mEnvelope);
    mGain = (mGain - w) * (w > mGain ? s.riseGain : s.fallGain) + w;
    return mGain;
}

void Voice::processBlock(int32_t start, int32_t count) noexcept
{
    StereoBlock io;
    if (!findStereoBlock(record, globals, start, count, io)) return;
    const float fs = globals->sampleRate;
    if (!(fs > 0.f) || !std::isfinite(fs)) return; // the output keeps what the grid holds
    const void* block = record->dataBlock ? record->dataBlock : owner->getDataBlock();
    if (!block) return;
    const Data& p = *static_cast<const Data*>(block);
    const int32_t n = io.n;
    const Setup s = prepare(p, start, n, io.inL, io.inR);
    float detectL[kBlockSamples], detectR[kBlockSamples];
    for (int32_t i = 0; i < n; ++i)
    {
        detectL[i] = finiteOr(s.detectL[i], 0.f);
        detectR[i] = finiteOr(s.detectR[i], 0.f);
    }
    mResampler.upsampleWithResetAt(mWork, detectL, detectR, n, 2, -1);
    // the lines exist once the main thread has sized them for this rate; until then the delayed
    // path reads the undelayed signal
    const bool delayReady = !mDelayMemory.empty() && mDelayRate == fs;
    const bool rms = p.detector == 1;
    for (int32_t i = 0; i < n; ++i)
    {
        mRatio.advance();
        mThreshold.advance();
        const float output = mOutput.advance(), input = mInput.advance(), beta = mBlend.advance();
        const float gi = std::exp(0.11512925464970228f * input);
        const float x[2] = {finiteOr(io.inL[i], 0.f) * gi, finiteOr(io.inR[i], 0.f) * gi};
        const float first = std::max(detect(s, rms, gi, 2 * i), 0.f);
        const float level = std::max(first, detect(s, rms, gi, 2 * i + 1));
        const float levelDb = 8.685889638065037f * std::log(level + 1e-10f);
        const float gain = reduce(s, levelDb);
        mModule->setMeters(levelDb, 8.685889638065037f * std::log(gain + 1e-10f));
        const float g = compressorDecibels(output);
        float delayed[2] = {x[0], x[1]};
        if (delayReady)
            for (int32_t side = 0; side < 2; ++side)
            {
                mDelay[side].write(x[side]);
                delayed[side] = mDelay[side].read(mLookahead);
            }
        io.outL[i] = beta * x[0] * gain * g + (1.f - beta) * delayed[0] * gain * g;
        io.outR[i] = beta * x[1] * gain * g + (1.f - beta) * delayed[1] * gain * g;
    }
    if (count > 0) mReset = false;
}

// ---------------------------------------------------------------------------------------------
// The module

Quenta3_HB_CompressorImpl::Quenta3_HB_CompressorImpl(HB_AudioMan* owner, const char* name)
    : HB_AudioObjectTmpl(owner, name)
{
    setModuleProperties(0x1040050, kNumParams, 2, 0, 0);
}

void* Quenta3_HB_CompressorImpl::getParameterPointer(int32_t index)
{
    // the editor reads the meters as plain reals (lock-free atomics of the same layout)
    static_assert(std::atomic<float>::is_always_lock_free && sizeof(std::atomic<float>) == sizeof(float));
    if (index == kInMeter || index == kGrMeter) return reinterpret_cast<float*>(&mMeters[index - kInMeter]);
    return HB_AudioObjectTmpl::getParameterPointer(index);
}

void Quenta3_HB_CompressorImpl::setMeters(float inDb, float reductionDb) noexcept
{
    mMeters[0].store(inDb, std::memory_order_relaxed);
    mMeters[1].store(reductionDb, std::memory_order_relaxed);
}

int32_t Quenta3_HB_CompressorImpl::getLatency()
{
    const auto* d = static_cast<const Data*>(getDataBlock());
    const globalData* g = getOwnerGlobalData();
    if (!d || d->mode == kCompressor || !g) return 0;
    return lookaheadSamples(g->sampleRate);
}

void Quenta3_HB_CompressorImpl::setSideChainBuffer(int32_t channel)
{
    if (auto* d = static_cast<Data*>(getDataBlock())) d->sideChannel = channel; // checked in every block
}

HB_ValueToString::ValueString Quenta3_HB_CompressorImpl::getValueString(int32_t index, HB_ParamValue value)
{
    const float v = value.toFloat();
    const float q = std::pow(std::clamp(finiteOr(v, 0.f), 0.f, 100.f) / 100.f, 4.f);
    switch (index)
    {
    case kRatio:
        return HB_ValueToString::RatioConverter().convertFloat(
            ratioOf(std::clamp(finiteOr(v, 0.f), 0.f, 100.f)), 0);
    case kAttack:
        return HB_ValueToString::MillisecondsConverter().convertFloat(250.f * q + 0.01f, 0);
    case kRelease:
        return HB_ValueToString::MillisecondsConverter().convertFloat(2500.f * q + 1.f, 0);
    case kCutoff:
        // the corner the detector highpass really uses
        if (!(v > 0.f)) return HB_ValueToString::ValueString("Off", "", "{value} {unit}");
        return HB_ValueToString::HertzConverter().convertFloat(v, 0);
    default:
        return HB_AudioObjectTmpl::getValueString(index, value);
    }
}

const HB_parameter* Quenta3_HB_CompressorImpl::parameterTable()
{
    constexpr uint32_t kReal = 0xf, kChoice = 0x4;
    // built once, on first use from any thread
    static const HB_parameter table[kNumParams] = {
        HB_parameter("Thrsh", "Threshold", k_float, kUnitDecibel, -60, 0, -6).withFlags(0xe000f),
        HB_parameter("Ratio", "Ratio", k_float, kUnitCustom, 0, 100, 50).withFlags(kReal),
        HB_parameter("Att", "Attack", k_float, kUnitCustom, 0, 100, 20).withFlags(kReal),
        HB_parameter("Rel", "Release", k_float, kUnitCustom, 0, 100, 40).withFlags(kReal),
        HB_parameter("outp", "Output Gain", k_float, kUnitDecibel, -24, 24, 0).withFlags(kReal),
        HB_parameter("inp", "Input Gain", k_float, kUnitDecibel, -24, 24, 0).withFlags(kReal),
        HB_parameter("freq", "Cutoff", k_float, kUnitCustom, 0, 100, 20).withFlags(kReal),
        HB_parameter("routc", "Routing Compressor", k_int, kUnitGeneric, 0, 2, 0).withFlags(kChoice),
        HB_parameter("routl", "Routing Limiter", k_int, kUnitGeneric, 0, 1, 0).withFlags(kChoice),
        HB_parameter("imode", "Input", k_int, kUnitGeneric, 0, 1, 0).withFlags(kChoice),
        HB_parameter("cmode", "Compression Mode", k_int, kUnitGeneric, 0, 1, 0).withFlags(kChoice),
        HB_parameter("inMeter", "Input Meter", k_meter, kUnitGeneric, -60, 0, 1).withFlags(0),
        HB_parameter("grMeter", "Gain Reduction", k_meter, kUnitGeneric, -60, 0, 1).withFlags(0),
    };
    return table;
}

int32_t Quenta3_HB_CompressorImpl::storageOffset(int32_t index) noexcept
{
    static constexpr int32_t kOffsets[kNumParams] = {offsetof(Data, threshold),
                                                     offsetof(Data, ratio),
                                                     offsetof(Data, attack),
                                                     offsetof(Data, release),
                                                     offsetof(Data, output),
                                                     offsetof(Data, input),
                                                     offsetof(Data, cutoff),
                                                     offsetof(Data, routingCompressor),
                                                     offsetof(Data, routingLimiter),
                                                     offsetof(Data, detector),
                                                     offsetof(Data, mode),
                                                     -1,
                                                     -1};
    return kOffsets[index];
}

int32_t Quenta3_HB_CompressorImpl::optionNames(int32_t index, const HB_Name32** names) noexcept
{
    static constexpr HB_Name32 kRoutingsC[3] = {"Feedforward", "Feedback", "Sidechain"};
    static constexpr HB_Name32 kRoutingsL[2] = {"Input", "Sidechain"};
    static constexpr HB_Name32 kDetectors[2] = {"Peak", "RMS"};
    static constexpr HB_Name32 kModes[2] = {"Compressor", "Limiter"};
    switch (index)
    {
    case kRoutingCompressor:
        return *names = kRoutingsC, 3;
    case kRoutingLimiter:
        return *names = kRoutingsL, 2;
    case kDetector:
        return *names = kDetectors, 2;
    case kMode:
        return *names = kModes, 2;
    default:
        return 0;
    }
}
