/*
 * Renders a pitched resonator for one voice at a time and describes its parameters to the host
 * engine. processBlock finds the stereo buffers, splits the first block at a trigger and hands
 * each stretch to render, which sets up rates, filters, oversamples, runs the kernel of the chosen
 * mode and converts back. mRunning ties the steps together: whatever clears it makes the next
 * render start from silence, and render sets it again as its last step. The module part builds the
 * voices, gives each its number and maps parameter indexes to table rows, storage offsets and
 * option names.
 */
#include "Effects/Comb/HB_CombFilter.h"

#include "Core/Params/HB_Types.h"
#include "Effects/Frame/Quenta3_EffectParameters.h"
#include "Effects/Frame/Quenta3_VoiceSeeds.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_Circuit.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>

using namespace Quenta3_EffectFrame;
using namespace HB_CombFilter;

namespace HB_CombFilter
{

namespace
{

// Each start value lies between 0.1 and 0.9, the band TapDrift::advance steers the tap back into.
constexpr float kTapStartTable[kTapStarts] = {
    0.156734f, 0.733634f, 0.348784f, 0.584679f, 0.223412f, 0.824576f, 0.423879f, 0.625899f,
    0.367563f, 0.167802f, 0.545780f, 0.715323f, 0.434525f, 0.206778f, 0.615904f, 0.892115f,
    0.522353f, 0.334562f, 0.720459f, 0.109687f, 0.673623f, 0.446573f, 0.819087f};

// shared by every comb voice of every instance; relaxed: it only picks start values
std::atomic<uint32_t> sTapStartIndex{0};

// Factors for the squared detune, by unit. Unit 0 stays on pitch; a four-unit mode uses just the
// first four: 0, 1, -1 and 0.5.
constexpr float kDetuneSpread[kUnits] = {0.f, 1.f, -1.f, 0.5f, -0.5f, 0.25f, -0.25f, -0.75f};

} // namespace

int32_t oversampling(float rate) noexcept
{
    return rate < 64000.f ? 2 : 1;
}

// The reverb answers 6 at any rate. The other modes depend on the oversampling alone: 4 at 48000,
// 0 at 96000.
int32_t latency(int32_t mode, float rate) noexcept
{
    if (mode == kReverb) return 6;
    return oversampling(rate) == 2 ? 4 : 0;
}

// Halves partial to 0..4 and blends the frequency ratios of the two whole structures around it.
// With partial 3, k 3 and 4 units, p is 1.5: the upper structure gives floor(12 / 4) = 3, the
// lower floor(6 / 4) = 1, so the ratio is 1 + 1.5 + 0.5 = 3, about 19.02 semitones. The ratio
// never falls below 1, so the logarithm stays at 0 or above; unit 0 has offset 0 in every
// structure.
float partialOffset(float partial, int32_t k, int32_t units) noexcept
{
    const float p = std::clamp(finiteOr(partial, 0.f), 0.f, 8.f) * 0.5f;
    const float f = std::floor(p), c = std::ceil(p), t = p - f;
    const float ratio = 1.f + t * std::floor(2.f * c * float(k) / float(units)) +
                        (1.f - t) * std::floor(2.f * f * float(k) / float(units));
    return 12.f * std::log2(ratio);
}

// A straight line over the units whose louder end has gain 1 before the division. For 4 units,
// tilt 50 runs from 1 down to 0.5 and tilt -50 from 0.5 up to 1; both are then halved by sqrt(4).
// units must be at least 2, as units - 1 is a divisor.
float tiltGain(float tilt, int32_t k, int32_t units) noexcept
{
    const float t = std::clamp(finiteOr(tilt, 0.f), -100.f, 100.f) / 100.f;
    const float first = t < 0.f ? 1.f + t : 1.f;
    return (first - t / float(units - 1) * float(k)) / std::sqrt(float(units));
}

float nextTapStart() noexcept
{
    return kTapStartTable[sTapStartIndex.fetch_add(1, std::memory_order_relaxed) % kTapStarts];
}

// Moves the tap along straight segments of random length and slope, then smooths the result. It is
// called once per rendered stretch, so a segment ends at the first call that takes the counter
// below zero.
float TapDrift::advance(int32_t n, float fs, bool restart, HB_FastRandom& random) noexcept
{
    if (restart)
    {
        position = smoothed = nextTapStart();
        // Below zero for any n from 0 up, so a restart goes straight on to draw its first segment.
        counter = -1 - n;
    }
    else
        counter -= n;
    if (counter < 0)
    {
        // The length is drawn before the slope; swapping the two draws would change the path that
        // a given seed produces. A draw of 0.5 at 44100 gives 1000 + 1000 = 2000 samples.
        const float r1 = random.next();
        const int32_t length = static_cast<int32_t>(1000.f * fs / 44100.f) +
                               static_cast<int32_t>(r1 * std::trunc(2000.f * fs / 44100.f));
        // Added rather than assigned, so the samples by which the last segment overran are taken
        // off the new one.
        counter += length;
        slope = (random.next() - 0.5f) / 30000.f;
        // Keeps the tap in 0.1..0.9: outside the band the slope is pointed back inwards, inside it
        // the slope is flipped if the segment would end beyond an edge.
        if (position > 0.9f)
            slope = -std::fabs(slope);
        else if (position < 0.1f)
            slope = std::fabs(slope);
        else if (const float end = position + float(length) * slope; end < 0.1f || end > 0.9f)
            slope = -slope;
    }
    position += float(n) * slope;
    // One-pole smoothing of 0.999 per sample, taken n samples at once: for n = 64 the old value
    // keeps about 0.938 of its weight.
    const float p = std::pow(0.999f, float(n));
    smoothed = (1.f - p) * position + p * smoothed;
    return smoothed;
}

} // namespace HB_CombFilter

using Voice = HB_CombFilterImpl::VellCombFilterVoice;

// ---------------------------------------------------------------------------------------------
// The voice

Voice::VellCombFilterVoice(HB_CombFilterImpl* module, int32_t number)
    : mModule(module), mUnitLines(static_cast<float*>(HB_STD::trackedCalloc(
                           sizeof(float) * Q3Comb::kUnitSamples * kUnits, 16, __FILE__, __LINE__)))
{
    // The allocation can fail; the units are then given no line memory. Otherwise unit k owns the
    // k-th stretch of kUnitSamples floats, which lives as long as the voice.
    if (float* lines = mUnitLines.get())
        for (int32_t k = 0; k < kUnits; ++k)
            mUnits[k].setLineMemory(lines + k * Q3Comb::kUnitSamples);
    mRandom.state = Quenta3_VoiceSeeds::fixedSeed(number);
    mRandom.counter = Quenta3_VoiceSeeds::sequenceSeed(number);
    const globalData* g = module ? module->getOwnerGlobalData() : nullptr;
    // Without global data or a positive rate the reverb pool is sized for 48000, so it has a size
    // before any render.
    setSampleRate(g && g->sampleRate > 0.f ? g->sampleRate : 48000.f);
}

// Reserves for the oversampled rate: 96000 for a host rate of 48000 and for one of 96000. A rate
// of zero or below leaves the pool as it is. The unit lines have a fixed size and are not touched.
void Voice::setSampleRate(float rate)
{
    if (rate > 0.f) mReverb.reserve(float(oversampling(rate)) * rate);
}

void Voice::reset() noexcept
{
    // Matches no real factor, so the next prepareRate sets the resonators up again even when the
    // new rate keeps the factor, as 44100 and 48000 do. No audio memory is cleared here; the next
    // render does that.
    mFactor = -1;
    mRunning = false;
    mDcRate = 0.f; // the blockers are set up again for the rate of the next block
}

void Voice::event(int32_t type, float, float) noexcept
{
    if (type == 1) mRunning = false;
}

// Value of a modulation source at one index of its signal. Source 0 or below, a source past the
// count and a non-finite value all read as 0, so the depth terms in controls() drop out.
float Voice::modValue(int32_t source, int32_t modIndex) const noexcept
{
    if (!globals || !globals->modSignals || source <= 0 || source >= globals->modSignalCount) return 0.f;
    return finiteOr(globals->modSignals[source][std::clamp(modIndex, 0, 15)], 0.f);
}

// Turns stored parameters plus modulation into kernel units. Percentages become fractions, so
// volume 50 with depth 100 and a source at 0.25 gives 0.75. Pan -100..100 maps to 0..1 around 0.5,
// and modulation may push it past either end. finiteOr wraps whole sums: one bad term replaces the
// complete value by its default.
Q3Comb::Controls Voice::controls(const Data& p, int32_t modIndex) const noexcept
{
    Q3Comb::Controls c;
    // With no tune and no modulation the pitch is 84; a key source value of 0.5 adds 30, giving
    // 114.
    const float pitch = 60.0000038f * modValue(p.keySource, modIndex) + finiteOr(p.tune, 0.f) + 84.f +
                        finiteOr(p.tuneDepth, 0.f) * modValue(p.tuneSource, modIndex);
    c.pitch = std::clamp(finiteOr(pitch, 84.f), -100.f, 250.f); // lines clamp long before either end
    c.detune = finiteOr(p.detune, 0.f) / 100.f;
    c.damp = finiteOr(p.damp / 100.f + p.dampDepth / 100.f * modValue(p.dampSource, modIndex), 0.f);
    c.feedback =
        finiteOr(p.feedback / 100.f + p.feedbackDepth / 100.f * modValue(p.feedbackSource, modIndex), 0.f);
    c.volume = finiteOr(p.volume / 100.f + p.volumeDepth / 100.f * modValue(p.volumeSource, modIndex), 0.f);
    c.panCentre =
        finiteOr(0.5f + p.pan * 0.005f + p.panDepth / 100.f * modValue(p.panSource, modIndex), 0.5f);
    c.width = finiteOr(p.width * 0.005f, 0.f);
    c.dry = finiteOr(p.dry / 100.f, 0.f);
    c.distort = finiteOr(p.distort / 100.f, 0.f);
    c.tone = finiteOr(p.tone, 0.f);
    c.flavour = finiteOr(p.flavour, 0.f);
    c.ratio = finiteOr(p.ratio, 50.f);
    c.diffuse = finiteOr(p.diffuse, 0.f);
    c.pitchOffset = finiteOr(p.pitchOffset, 0.f);
    c.resonance = finiteOr(p.resonance, 50.f);
    return c;
}

// Keeps two set-ups apart: the DC blocker follows the host rate, the resonators follow the
// oversampling factor. Both are skipped while nothing changed, so calling this for every render is
// cheap.
void Voice::prepareRate(float rate, int32_t factor) noexcept
{
    if (rate != mDcRate)
    {
        mDcRate = rate;
        mDc.c.set(static_cast<float>(Q3Comb::noteCoefficient(Q3Comb::rateNoteOffset(rate))), 2.f);
    }
    if (factor == mFactor) return;
    mOversampledRate = float(factor) * rate;
    mReverb.setSampleRate(mOversampledRate); // places lines on the pool sized ahead; never allocates
    mReverb.dirty = false;
    mReverb.envelope[0] = mReverb.envelope[1] = 0.f;
    // New line lengths make the old contents meaningless, so the caller is told to clear. render
    // must therefore test mRunning after this call, not before.
    mRunning = false;
    mFactor = factor;
}

void Voice::clearAll() noexcept
{
    mDc.clear();
    mOversampler.reset();
    for (Q3Quenta2CombFilter& unit : mUnits)
        unit.reset();
    // The reverb is cleared just when marked dirty, which spares a restart in the other modes the
    // work of wiping its lines.
    if (mReverb.dirty)
    {
        mReverb.clear();
        mReverb.dirty = false;
        mReverb.envelope[0] = mReverb.envelope[1] = 0.f;
    }
}

// Writes the dry part to the output buffers, then adds each unit on top. n counts host-rate
// samples for the tap drift, N oversampled ones for the audio.
void Voice::runComplex(const Data& p, const Q3Comb::Controls& c, int32_t units, int32_t n, int32_t N) noexcept
{
    // the dry part comes from the unfiltered input: unit 0 high-passes the input in place
    if (!mRunning || N == 0)
        mDry.jump(c.dry);
    else
        mDry.setTarget(c.dry, N);
    for (int32_t i = 0; i < N; ++i)
    {
        const float dry = mDry.advance();
        mOutL[i] = mOverL[i] * dry;
        mOutR[i] = mOverR[i] * dry;
    }
    // Detune 50 arrives as 0.5 and gives a spread of 0.25: unit 1 goes up a quarter semitone, unit
    // 2 down by the same.
    const float spread = c.detune * c.detune; // the square loses the sign
    const float fs = globals->sampleRate;
    const Q3Comb::Io io{mOverL, mOverR, mUnitL, mUnitR, N, mOversampledRate};
    for (int32_t k = 0; k < units; ++k)
    {
        const float offset = kDetuneSpread[k] * spread + partialOffset(p.partial, k, units);
        // Unit 0 has a fixed tap of 1 and takes no random numbers. The others draw from the
        // voice's one generator in unit order, so the loop order is part of the result.
        const float tap = k == 0 ? 1.f : mDrift[k].advance(n, fs, !mRunning, mRandom);
        // Unit 0 has to run first: the units after it read the input that it has filtered in
        // place.
        mUnits[k].processComplex(io, c, offset, tap, tiltGain(p.partialTilt, k, units), k == 0);
        for (int32_t i = 0; i < N; ++i)
        {
            mOutL[i] += mUnitL[i];
            mOutR[i] += mUnitR[i];
        }
    }
}

// Renders n host samples from offset with a single set of control values, those at modIndex. n
// must not exceed kBlockSamples, the size of the local buffers. With n at 0 or below, or no data
// block, it returns before touching output or state.
void Voice::render(const StereoBlock& io, int32_t offset, int32_t n, int32_t modIndex) noexcept
{
    if (n <= 0) return;
    const void* block = record->dataBlock ? record->dataBlock : owner->getDataBlock();
    if (!block) return;
    const Data& p = *static_cast<const Data*>(block);
    const float rate = globals->sampleRate;
    const int32_t factor = oversampling(rate), N = n * factor;
    prepareRate(rate, factor);
    if (!mRunning) clearAll();

    float left[kBlockSamples], right[kBlockSamples];
    for (int32_t i = 0; i < n; ++i)
    {
        // A non-finite sample is replaced by 0 before the filter, since it would otherwise stay in
        // the filter's feedback state.
        left[i] = mDc.s[0].highPass(mDc.c, finiteOr(io.inL[offset + i], 0.f));
        right[i] = mDc.s[1].highPass(mDc.c, finiteOr(io.inR[offset + i], 0.f));
    }
    mOversampler.upsample_Interleave(mWork, left, right, n, factor);
    for (int32_t i = 0; i < N; ++i)
    {
        mOverL[i] = mWork[2 * i];
        mOverR[i] = mWork[2 * i + 1];
    }
    std::fill(mOutL, mOutL + N, 0.f);
    std::fill(mOutR, mOutR + N, 0.f);

    const Q3Comb::Controls c = controls(p, modIndex);
    const Q3Comb::Io kernel{mOverL, mOverR, mOutL, mOutR, N, mOversampledRate};
    // Stored modes out of range are pulled to the nearest end: -1 runs simple, 9 runs reverb.
    const int32_t mode = std::clamp(p.mode, 0, kNumModes - 1);
    int32_t used = 1; // units the mode ran
    switch (mode)
    {
    case kSimple:
        mUnits[0].processSimple(kernel, c);
        break;
    case kComplex4:
    case kComplex8:
        used = mode == kComplex4 ? 4 : 8;
        runComplex(p, c, used, n, N);
        break;
    case kDissonant:
        mUnits[0].processDissonant(kernel, c);
        break;
    case kBlown:
        mUnits[0].processBlown(kernel, c);
        break;
    default:
        // No comb unit ran, so the loop at the end resets all eight.
        used = 0;
        mReverb.process(kernel, c, mRunning);
        break;
    }
    for (int32_t i = 0; i < N; ++i)
    {
        // Clipping happens at the oversampled rate, ahead of the downsampler, so that its filter
        // can remove overtones above the host band.
        mWork[2 * i] = Q3Comb::softClip(mOutL[i]);
        mWork[2 * i + 1] = Q3Comb::softClip(mOutR[i]);
    }
    mOversampler.downsample_DeInterleave(io.outL + offset, io.outR + offset, mWork, n, factor);
    // units the mode left out start from silence when a mode change brings them in
    for (int32_t k = used; k < kUnits; ++k)
        mUnits[k].reset();
    // Set last, because runComplex and the reverb read the old value to tell a fresh start from a
    // continuing sound.
    mRunning = true;
}

// Renders a block in one go, or in two when the first block after start() holds a trigger. Later
// blocks are not searched, and a block without stereo buffers leaves mFirstBlock set for the next
// one.
void Voice::processBlock(int32_t start, int32_t count) noexcept
{
    StereoBlock io;
    if (!findStereoBlock(record, globals, start, count, io)) return;
    int32_t done = 0;
    const int32_t trigger = mModule->triggerSource();
    if (trigger > 0 && mFirstBlock && count > 0 && globals->modSignals && trigger < globals->modSignalCount)
    {
        const float* values = globals->modSignals[trigger] + start * kValuesPerTick;
        for (int32_t i = 0; i < count * kValuesPerTick; ++i)
            if (values[i] == 1.f)
            {
                // Value i takes effect at sample 4 * i. With start 1 and i 2, the first 8 samples
                // are rendered with index 5, the last value before the trigger. A trigger at i 0
                // has nothing ahead of it.
                if (i > 0) render(io, 0, 4 * i, start * 4 - 1 + i);
                mRunning = false; // the resonators restart from silence at the trigger
                done = 4 * i;
                break;
            }
    }
    // The remainder uses the block's last control value: index 15 for start 0 and count 4. It also
    // covers the whole block when no trigger was found, as done is then 0.
    render(io, done, io.n - done, (start + count) * 4 - 1);
    mFirstBlock = false;
}

// ---------------------------------------------------------------------------------------------
// The module

HB_CombFilterImpl::HB_CombFilterImpl(HB_AudioMan* owner, const char* name) : HB_AudioObjectTmpl(owner, name)
{
    setModuleProperties(kAOFlagActiveSwitch | kAOFlagGateEvents | kAOFlagSplittable, kNumParams, 2, 0, 0);
}

void HB_CombFilterImpl::init()
{
    HB_AudioObjectTmpl::init();
    // Without an owner the source stays 0, which processBlock takes as no trigger.
    if (HB_AudioMan* engine = getOwner()) mTriggerSource = engine->findModulationSource("Trigger");
}

// Can be asked before data or global data exist: it then assumes mode 0 and rate 0, which counts
// as 2x oversampling and gives 4.
int32_t HB_CombFilterImpl::getLatency()
{
    const auto* data = static_cast<const Data*>(getDataBlock());
    const globalData* g = getOwnerGlobalData();
    return latency(data ? data->mode : 0, g ? g->sampleRate : 0.f);
}

// Builds the voice in memory supplied by the caller, which must have room and alignment for it.
// The running number picks the random seeds, so voices of one module get their numbers in order of
// construction.
HB_SimpleAudioObject::Voice* HB_CombFilterImpl::constructVoice(void* place)
{
    return new (place) VellCombFilterVoice(this, mVoiceCounter++);
}

// Row i describes Parameter i, so rows must keep the enum's order; storageOffset is indexed the
// same way.
const HB_parameter* HB_CombFilterImpl::parameterTable()
{
    using namespace Quenta3_EffectParameters;
    // built once, on first use from any thread
    static const HB_parameter table[kNumParams] = {
        HB_parameter("KeySrc", "Pitch Source", k_int, kUnitGeneric, 0, 0, 0).withFlags(0x20014),
        HB_parameter("Mode", "Mode", k_int, kUnitGeneric, 0, 5, 0).withFlags(0x4),
        realParameter("Damp", "Damp", 0, 100, 0),
        sourceParameter("DmpSrc", "Damp Mod Source", "DmpDpt"),
        realParameter("DmpDpt", "Damp Mod Depth", -100, 100, 0).withLinkedName("Damp"),
        realParameter("FB", "Feedback", -100, 100, 0),
        sourceParameter("FBSrc", "Feedback Mod Source", "FBDpt"),
        realParameter("FBDpt", "Feedback Mod Depth", -100, 100, 0).withLinkedName("FB"),
        realParameter("Tune", "Tune", -24, 24, 0),
        sourceParameter("TMSrc", "Tune Mod Source", "TMDpt"),
        realParameter("TMDpt", "Tune Mod Depth", -24, 24, 0).withLinkedName("Tune"),
        realParameter("Detn", "Detune", -100, 100, 0, kUnitCent),
        realParameter("Dry", "Dry", 0, 100, 0),
        realParameter("Vol", "Volume", 0, 100, 50),
        sourceParameter("VolSc", "Volume Mod Source", "VolDt"),
        realParameter("VolDt", "Volume Mod Depth", -100, 100, 0).withLinkedName("Vol"),
        realParameter("Pan", "Pan", -100, 100, 0),
        sourceParameter("PanSc", "Pan Mod Source", "PanDt"),
        realParameter("PanDt", "Pan Mod Depth", -100, 100, 0).withLinkedName("Pan"),
        realParameter("PolW", "Width", 0, 100, 50),
        realParameter("Dist", "Distort", 0, 100, 0),
        realParameter("DDrive", "Distortion Drive", 0, 100, 0),
        realParameter("Tone", "Tone", 0, 100, 0),
        realParameter("Flavour", "Flavour", -100, 100, 0),
        realParameter("Partial", "Partial Structure", 0, 8, 0),
        realParameter("PTilt", "Partial Tilt", -100, 100, 0),
        realParameter("Ratio", "Ratio", 0, 100, 50),
        realParameter("Diffuse", "Diffusion", -100, 100, 0),
        realParameter("POffset", "Pitch Offset", 0, 100, 0),
        realParameter("BPRes", "Resonance", 0, 100, 50),
    };
    return table;
}

// Byte offset into Data by Parameter index, which must be 0..29 as it is not checked. The list
// follows the enum, not the struct: kFlavour (23) gives 96 and kRatio (26) gives 92, because ratio
// is stored ahead of flavour.
int32_t HB_CombFilterImpl::storageOffset(int32_t index) noexcept
{
    static constexpr int32_t kOffsets[kNumParams] = {offsetof(Data, keySource),
                                                     offsetof(Data, mode),
                                                     offsetof(Data, damp),
                                                     offsetof(Data, dampSource),
                                                     offsetof(Data, dampDepth),
                                                     offsetof(Data, feedback),
                                                     offsetof(Data, feedbackSource),
                                                     offsetof(Data, feedbackDepth),
                                                     offsetof(Data, tune),
                                                     offsetof(Data, tuneSource),
                                                     offsetof(Data, tuneDepth),
                                                     offsetof(Data, detune),
                                                     offsetof(Data, dry),
                                                     offsetof(Data, volume),
                                                     offsetof(Data, volumeSource),
                                                     offsetof(Data, volumeDepth),
                                                     offsetof(Data, pan),
                                                     offsetof(Data, panSource),
                                                     offsetof(Data, panDepth),
                                                     offsetof(Data, width),
                                                     offsetof(Data, distort),
                                                     offsetof(Data, distortionDrive),
                                                     offsetof(Data, tone),
                                                     offsetof(Data, flavour),
                                                     offsetof(Data, partial),
                                                     offsetof(Data, partialTilt),
                                                     offsetof(Data, ratio),
                                                     offsetof(Data, diffuse),
                                                     offsetof(Data, pitchOffset),
                                                     offsetof(Data, resonance)};
    return kOffsets[index];
}

int32_t HB_CombFilterImpl::optionNames(int32_t index, const HB_Name32** names) noexcept
{
    static constexpr HB_Name32 kModes[kNumModes] = {"simple",    "complex4", "complex8",
                                                    "dissonant", "blown",    "reverb"};
    // Other parameters have no option list: the answer is 0 and names is left unwritten. The
    // strings follow the order of Mode, so a name's position is the stored value.
    if (index != kMode) return 0;
    *names = kModes;
    return kNumModes;
}
