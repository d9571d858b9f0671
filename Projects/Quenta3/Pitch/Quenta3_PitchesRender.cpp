// The pitch module's per-voice pipeline, one value per control frame of 4 samples: key, tuning
// and transposition, quantiser with microtuning, glide, Modify, wheel, calibration, vibrato and
// modulation, written as (pitch - 60) / 60. Audio thread or voice worker; allocates nothing.

#include "Core/Log/HB_SystemInfo.h"
#include "DSP/HB_FastPow2.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_Circuit.h"
#include "Modulation/Quenta3_ModulatorSupport.h"
#include "Pitch/Quenta3_Pitches.h"
#include "Voices/Circuits/HB_AbstractBufferedVoiceCircuit.h"
#include "Voices/Manager/HB_VoiceManager.h"
#include "Voices/Midi/HB_MPE_GlobalChannelProcessor.h"
#include "Voices/Tuning/HB_MicroTuningModule.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

namespace
{

constexpr int kMaxFrames = 16;

// Four frames (one tick) at a time: a call's frames come in whole ticks.
typedef float Floats4 __attribute__((vector_size(16)));

void fillFrames(float* to, int frames, float value) noexcept
{
    const Floats4 four = {value, value, value, value};
    for (int k = 0; k < frames; k += 4)
        std::memcpy(to + k, &four, sizeof(four));
}

// Pitches far outside any key range are limited before the conversion, which would be undefined.
int nearestInt(float x) noexcept
{
    if (!(x > -1e6f)) return -1000000; // NaN too
    if (x > 1e6f) return 1000000;
    const float t = x + 0.5f;
    const int i = static_cast<int>(t); // toward zero, exact: |t| < 2^24
    return static_cast<float>(i) > t ? i - 1 : i;
}

float finiteOr(float v, float fallback) noexcept
{
    return std::isfinite(v) ? v : fallback;
}

// One period of sin(2 pi k / 2048), the vibrato wave.
const std::array<float, Quenta3_Pitches::kSineLength>& sineTable() noexcept
{
    static const std::array<float, Quenta3_Pitches::kSineLength> table = []
    {
        std::array<float, Quenta3_Pitches::kSineLength> t{};
        for (int k = 0; k < Quenta3_Pitches::kSineLength; ++k)
            t[static_cast<size_t>(k)] = static_cast<float>(std::sin(2.0 * std::numbers::pi * k / 2048.0));
        return t;
    }();
    return table;
}

// Pitch in semitones of a frequency, floored at 0.0001 Hz.
float pitchOfFrequency(float hz) noexcept
{
    return 12.0f * std::log2(std::max(hz, 0.0001f) / 440.0f) + 69.0f;
}

float frequencyOfPitch(float pitch) noexcept
{
    return 440.0f * HB_Pitch::fastPow2((pitch - 69.0f) / 12.0f);
}

// For the module-wide values every voice writes on every call: storing only a change keeps their
// cache line shared among the lanes instead of moving it from core to core each time.
template <class T> void storeChanged(std::atomic<T>& to, T value) noexcept
{
    if (to.load(std::memory_order_relaxed) != value) to.store(value, std::memory_order_relaxed);
}

} // namespace

// The pipeline of one call of one voice.
struct Q3_PitchRender
{
    using P = Quenta3_Pitches;

    P& module;
    P::Voice& voice;
    circuitModule& record;
    globalData& g;
    const P::Params& own;      // the (modulated) block
    const P::Params& fallback; // PG1's values for this voice, or own
    int voiceIndex;
    int frames;
    int q0; // first control value of the call

    // The frame rows are left unset: each step writes a call's frames before any reads them.
    Q3_PitchRender(P& m, P::Voice& v, circuitModule& r, globalData& gd, const P::Params& o,
                   const P::Params& f, int index, int n, int first) noexcept
        : module(m), voice(v), record(r), g(gd), own(o), fallback(f), voiceIndex(index), frames(n), q0(first)
    {
    }

    // section blocks
    const P::Params& tuning() const { return own.tuAct != 0 ? own : fallback; }
    const P::Params& quantizer() const { return own.qtzAct != 0 ? own : fallback; }
    const P::Params& wheel() const { return own.pwAct != 0 ? own : fallback; }
    const P::Params& calibration() const { return own.dftAct != 0 ? own : fallback; }
    const P::Params& modulation() const { return own.modAct != 0 ? own : fallback; }
    const P::Params& glide() const { return own.gldAct != 0 ? own : fallback; }
    const P::Params& vibrato() const { return own.vibrAct != 0 ? own : fallback; }

    // frame inputs
    float key[kMaxFrames], wheelValue[kMaxFrames], trig[kMaxFrames], gate[kMaxFrames], mod[kMaxFrames];
    float source[kMaxFrames];
    bool triggered[kMaxFrames]{};
    int keys[8]{}; // by "SrcKey"; 0 unused
    bool monophonic = false;
    int heldCount = 0;
    // Which inputs hold the same bits in every frame of the call: key, wheel and modulation rows
    // (pitchInputsConstant), trigger and gate rows (scanInputsConstant).
    bool pitchInputsConstant = false, scanInputsConstant = false;
    bool untriggered = false; // no frame of the call triggers

    // quantiser caches, empty at the start of each call
    int lastRounded = -100000, lastNote = 0;
    int lastTuned = -100000;
    float lastTunedPitch = 0.0f;

    // The call's values of a source row (q0 + frames never passes 16), or null for no row.
    const float* row(int32_t index) const noexcept
    {
        if (g.modSignals == nullptr || index <= 0 || index >= g.modSignalCount) return nullptr;
        return g.modSignals[index] + q0;
    }

    bool holdsOneValue(const float* from) const noexcept { return Q3Mod::holdsOneValue(from, frames); }

    // Answers whether the row holds the same bits in every frame (a row that does not may still
    // read as one value).
    bool readRow(int32_t index, float* to) const noexcept
    {
        const float* from = row(index);
        const bool same = from == nullptr || holdsOneValue(from);
        if (same)
            fillFrames(to, frames, from != nullptr ? finiteOr(from[0], 0.0f) : 0.0f);
        else
            for (int k = 0; k < frames; ++k)
                to[k] = finiteOr(from[k], 0.0f);
        return same;
    }

    void readInputs() noexcept
    {
        bool same = readRow(module.mSources[P::kKeyFollow], key);
        for (int k = 0; k < (same ? 1 : frames); ++k)
            key[k] = std::clamp(60.0f * key[k] + 60.0f, -1e6f, 1e6f);
        if (same) fillFrames(key, frames, key[0]);
        same &= readRow(module.mSources[P::kPitchWheel], wheelValue);
        same &= readRow(modulation().modSrc, mod);
        pitchInputsConstant = same;
        const bool trigSame = readRow(module.mSources[P::kTrigger], trig);
        scanInputsConstant = trigSame && readRow(module.mSources[P::kGate], gate);
        if (!trigSame) readRow(module.mSources[P::kGate], gate);
        untriggered =
            trigSame ? trig[0] != 1.0f : std::none_of(trig, trig + frames, [](float t) { return t == 1.0f; });
    }

    // The held notes change only between sub-blocks, on the audio thread: each voice works out the
    // keys again after a change instead of walking every held note in every call.
    void readHeldKeys() noexcept
    {
        keys[1] = keys[3] = 1000;
        keys[2] = keys[4] = -1;
        if (module.mCircuit == nullptr) return;
        HB_VoiceManager::Control& control = module.mCircuit->getVoiceManager();
        HB_VoiceManager::AVoiceLogic* logic = control.getLogic();
        monophonic = logic != nullptr && logic->isMonophonic();
        P::HeldKeys& held = voice.held;
        const uint64_t stamp = control.getHeldChanges() + 1;
        if (held.stamp != stamp)
        {
            summariseHeldNotes(control, held);
            held.stamp = stamp;
        }
        heldCount = held.count;
        if (!monophonic) storeChanged(module.mLegato, heldCount > 1 ? 1.0f : 0.0f);
        if (heldCount > 0) storeChanged(module.mOldestKey, held.oldest);
        std::copy(held.keys, held.keys + 4, keys + 1);
    }

    void summariseHeldNotes(HB_VoiceManager::Control& control, P::HeldKeys& held) const noexcept
    {
        held.count = static_cast<int32_t>(control.getNumHeldNotes());
        int k4[5] = {0, 1000, -1, 1000, -1}; // indexed as keys
        for (int i = 0; i < held.count; ++i)
        {
            const HB_VoiceManager::HeldNote* note = control.getHeldNote(static_cast<uint32_t>(i));
            if (note == nullptr) continue;
            const int k = note->key;
            if (i == 0) held.oldest = k; // the list is oldest first
            if (k < k4[1])
            {
                if (k4[1] != 1000) k4[3] = k4[1];
                k4[1] = k;
            }
            else if (k != k4[1] && k < k4[3])
                k4[3] = k;
            if (k > k4[2])
            {
                if (k4[2] != -1) k4[4] = k4[2];
                k4[2] = k;
            }
            else if (k != k4[2] && k > k4[4])
                k4[4] = k;
        }
        std::copy(k4 + 1, k4 + 5, held.keys);
    }

    // Source keys per frame; triggers move the module's trigger keys at once. With a constant key
    // and no trigger every frame takes the first one's key.
    void selectSourceKeys() noexcept
    {
        const int selected = pitchInputsConstant && untriggered ? 1 : frames;
        const int32_t which = std::clamp(tuning().srcKey, 0, 7);
        keys[5] = module.mCircuit != nullptr ? module.mOldestKey.load(std::memory_order_relaxed) : -1;
        bool replaced = false;
        const auto readTriggerKeys = [&]
        {
            keys[6] = module.mFirstKey.load(std::memory_order_relaxed);
            keys[7] = module.mPreviousKey.load(std::memory_order_relaxed);
        };
        readTriggerKeys();
        for (int k = 0; k < selected; ++k)
        {
            triggered[k] = trig[k] == 1.0f;
            if (triggered[k])
            {
                module.mPreviousKey.store(module.mLastTriggerKey.load(std::memory_order_relaxed),
                                          std::memory_order_relaxed);
                module.mLastTriggerKey.store(static_cast<int32_t>(key[k]), std::memory_order_relaxed);
                if (module.mCircuit != nullptr && heldCount == 1)
                    module.mFirstKey.store(static_cast<int32_t>(key[k]), std::memory_order_relaxed);
                readTriggerKeys();
            }
            if (which == 0)
            {
                source[k] = key[k];
                continue;
            }
            if (replaced || keys[which] < 0 || keys[which] > 127) replaced = true;
            source[k] = replaced ? static_cast<float>(nearestInt(key[k])) : static_cast<float>(keys[which]);
        }
        if (selected == 1) fillFrames(source, frames, source[0]);
    }

    void scanGlide() noexcept
    {
        const P::Params& gl = glide();
        voice.glide.beginCall(gl.gldCrv);
        const bool mpeKeys = module.mMpe != nullptr && tuning().srcKey == 0;
        // the scan writes none of these: one reading serves the call
        const bool keyChangeCounts = !mpeKeys || !module.mMpe->isMpeActive();
        const bool legato = module.mLegato.load(std::memory_order_relaxed) > 0.5f;
        const float lastGlidePitch = module.mLastGlidePitch.load(std::memory_order_relaxed);
        // with constant inputs the frames after the first find neither a new key nor a rising trigger
        const int scanned = pitchInputsConstant && scanInputsConstant && untriggered ? 1 : frames;
        for (int k = 0; k < scanned; ++k)
            voice.glide.scanFrame(k, source[k], trig[k], gate[k], keyChangeCounts, legato, lastGlidePitch,
                                  gl.gldTrg);
    }

    // per-call settings, prepared by prepareCall
    Q3_PitchGlide::Settings glideSettings{};
    float wheelUp = 2.0f, wheelDown = -2.0f;
    float vibratoIncrement = 0.0f;
    int32_t quantizePosition = 0; // "QtzPos" limited to 0..4
    int32_t quantizeKeys = 0;     // "QtzKeys" as stored; 0: every key, and the fraction kept
    int32_t modifyType = 0;       // "TuFTyp"
    int32_t calibrationType = 0;  // "DftTyp"
    float slotOffset = 0.0f;      // this voice's spread of the plain calibration

    void prepareCall() noexcept
    {
        quantizePosition = std::clamp(quantizer().qtzPos, 0, 4);
        quantizeKeys = quantizer().qtzKeys;
        modifyType = tuning().tuFTyp;
        calibrationType = calibration().dftTyp;
        const P* table = own.dftAct != 0 || module.mMain == nullptr ? &module : module.mMain;
        slotOffset = voiceIndex >= 0 ? table->mSlotOffsets[voiceIndex] : 0.0f;
        const P::Params& gl = glide();
        const double rate = g.sampleRateD > 0.0 ? g.sampleRateD : static_cast<double>(g.sampleRate);
        glideSettings = {Q3_PitchGlide::timeForAmount(gl.gldAmt),
                         std::clamp(static_cast<double>(finiteOr(gl.gldRng, 100.0f)) / 100.0, 0.0, 1.0),
                         gl.gldMde, gl.gldTrg, rate * 0.25};
        const P::Params& w = wheel();
        const float bend =
            module.mMpe != nullptr ? module.mMpe->bendRange.load(std::memory_order_relaxed) : 2.0f;
        wheelUp = std::clamp(w.pwRngUp, 0, P::kNumSemitones) == P::kNumSemitones
                      ? bend
                      : P::semitonesForIndex(w.pwRngUp);
        wheelDown = std::clamp(w.pwRngDown, 0, P::kNumSemitones) == P::kNumSemitones
                        ? -bend
                        : P::semitonesForIndex(w.pwRngDown);
        vibratoIncrement = P::vibratoIncrement(vibrato().vibRate, g.sampleRate);
    }

    float glideStep(int k, float v) noexcept
    {
        const Q3_PitchGlide::Settings& s = glideSettings;
        const float result = voice.glide.step(k, v, s);
        if (record.voice == g.lastVoice && record.displayFlag != 0)
            module.mLastGlidePitch.store(result, std::memory_order_relaxed);
        return result;
    }

    int quantize(float y) noexcept
    {
        const int32_t stored = std::clamp(quantizeKeys, 0, 4095);
        const int32_t bits = stored == 0 ? 4095 : stored;
        const int r = std::isfinite(y) ? std::clamp(nearestInt(y), -100000, 100000) : 0;
        if (r < 1) return 0;
        if (r == lastRounded) return lastNote;
        int n = r;
        while (n >= 1 && (bits & (1 << (n % 12))) == 0)
            --n;
        n = std::clamp(n, 0, 160);
        lastRounded = r;
        lastNote = n;
        return n;
    }

    float tuned(int n) noexcept
    {
        voice.tunedNote = static_cast<int16_t>(n);
        if (module.mTuning == nullptr) return static_cast<float>(n);
        if (n != lastTuned)
        {
            lastTuned = n;
            lastTunedPitch = finiteOr(module.mTuning->getNotePitch(n), static_cast<float>(n));
        }
        return lastTunedPitch;
    }

    float fraction(float y) const noexcept
    {
        return quantizeKeys == 0 ? y - static_cast<float>(nearestInt(y)) : 0.0f;
    }

    float modifyTarget() const noexcept
    {
        const float amount = finiteOr(own.tpFine, 0.0f);
        switch (tuning().tuFTyp)
        {
        case P::kFiveHertz:
            return amount / 10.0f;
        case P::kBeats:
            return amount * static_cast<float>(g.tempo) / 240.0f;
        case P::kMultiply:
        {
            const float m = amount > 1.0f ? amount : (amount < -1.0f ? -1.0f / amount : 1.0f);
            return 12.0f * std::log2(m);
        }
        default:
            return amount / 100.0f;
        }
    }

    float applyModify(float pitch) noexcept
    {
        const float value = voice.modify.advance();
        if (modifyType == P::kFiveHertz || modifyType == P::kBeats)
            return pitchOfFrequency(frequencyOfPitch(pitch) + value);
        return pitch + value;
    }

    float applyWheel(float pitch, int k) const noexcept
    {
        const float wv = wheelValue[k];
        if (wv > 0.0f) pitch += wv * wheelUp;
        if (wv < 0.0f) pitch -= wv * wheelDown;
        return pitch;
    }

    float drift(float amount) noexcept
    {
        const float frameRate = g.sampleRate > 0.0f ? g.sampleRate : 48000.0f;
        const auto move = [&](float& phase, float& previous, float& current, float speed)
        {
            phase += speed / frameRate;
            if (phase < 1.0f) return;
            phase -= 1.0f;
            previous = current;
            voice.random ^= voice.random << 13;
            voice.random ^= voice.random >> 7;
            voice.random ^= voice.random << 17;
            current = static_cast<float>(2.0 * static_cast<double>(voice.random) * 0x1p-64 - 1.0);
        };
        move(voice.fastPhase, voice.fastPrevious, voice.fastCurrent, 24.0f);
        move(voice.slowPhase, voice.slowPrevious, voice.slowCurrent, 0.4f);
        const float slow = voice.slowPrevious + voice.slowPhase * (voice.slowCurrent - voice.slowPrevious);
        const float fast = voice.fastPrevious + voice.fastPhase * (voice.fastCurrent - voice.fastPrevious);
        return (0.2f * slow + 0.05f * fast) * amount;
    }

    float applyCalibration(float pitch) noexcept
    {
        const float amount = voice.calibration.advance();
        switch (calibrationType)
        {
        case P::kHypercalibrate:
            return module.mCleaner.processNote(voiceIndex, record.displayFlag, pitch, amount);
        case P::kDestabilize:
            return pitch + drift(amount);
        default:
            return pitch + amount * 5.0f * slotOffset;
        }
    }

    float vibratoPhase() const noexcept { return P::wrapVibratoPhase(voice.vibratoPhase); }

    void advanceVibrato(float phase) noexcept
    {
        voice.vibratoPhase = P::nextVibratoPhase(phase, vibratoIncrement);
    }

    float applyVibrato(float pitch) noexcept
    {
        const float depth = voice.vibratoDepth.advance();
        const float phase = vibratoPhase();
        if (depth != 0.0f) // the phase runs on without depth; only the reading is skipped
        {
            const auto& sine = sineTable();
            const int i = std::clamp(static_cast<int>(phase), 0, 2047);
            const float a = sine[static_cast<size_t>(i)];
            const float b = sine[static_cast<size_t>((i + 1) & 2047)];
            pitch += depth * (a + (b - a) * (phase - static_cast<float>(i)));
        }
        advanceVibrato(phase);
        return pitch;
    }

    void onTrigger() noexcept
    {
        if (module.mCircuit == nullptr) return;
        module.mCleaner.clearVoice(voiceIndex);
        if (std::fabs(voice.vibratoPhase) > 0.00001f) voice.vibratoPhase = 0.0f;
    }

    // Steps 12 to 19 for one frame; the key-based types.
    float keyPitch(int k, float s, float tr, float rs) noexcept
    {
        const int32_t position = quantizePosition;
        const float x = source[k];
        const bool modulatedHere = position >= 2;
        const float mc = modulatedHere ? voice.modDepth.advance() : 0.0f;
        float pitch = 0.0f;
        if (position == 4)
        {
            const float y = glideStep(k, mc * mod[k] + (x - 60.0f) * s + 60.0f + tr);
            pitch = fraction(y) + tuned(quantize(y)) + rs;
        }
        else
        {
            const bool transposed = position == 1 || position == 3;
            float y = transposed ? (x - 60.0f) * s + 60.0f + tr : x;
            if (position >= 2) y += mc * mod[k];
            const float glided = glideStep(k, tuned(quantize(y)));
            pitch =
                transposed ? fraction(y) + glided + rs : (fraction(y) + glided - 60.0f) * s + 60.0f + tr + rs;
        }
        return pitch;
    }

    // A steady call: constant key, wheel and modulation, no trigger, settled ramps, no vibrato depth,
    // a calibration without state and a glide at rest (or none). Every frame repeats the arithmetic
    // of the one before on the same values and leaves the voice as it found it, but for the vibrato
    // phase and a ramp's -0.
    bool isSteady(bool fixed) const noexcept
    {
        if (!pitchInputsConstant || !untriggered || calibrationType == P::kHypercalibrate ||
            calibrationType == P::kDestabilize)
            return false;
        if (voice.modDepth.step != 0.0f || voice.calibration.step != 0.0f || voice.modify.step != 0.0f ||
            voice.vibratoDepth.step != 0.0f || voice.vibratoDepth.current != 0.0f)
            return false;
        const Q3_PitchGlide& gl = voice.glide;
        return fixed || (gl.progress == 1.0 && gl.glideStartFrame == Q3_PitchGlide::kNone &&
                         gl.jumpFrame == Q3_PitchGlide::kNone);
    }

    // The frames a call works out one by one: every frame, or in a steady call the first; the second
    // too when a ramp holds -0, which the first zero step turns into +0.
    int framesToCompute(bool fixed) const noexcept
    {
        if (!isSteady(fixed)) return frames;
        const auto negativeZero = [](const P::Ramp& r)
        { return std::bit_cast<uint32_t>(r.current) == 0x80000000u; };
        return negativeZero(voice.modDepth) || negativeZero(voice.calibration) ||
                       negativeZero(voice.modify) || negativeZero(voice.vibratoDepth)
                   ? 2
                   : 1;
    }

    // The frames after `from` as the steady call would compute them: the value of frame from - 1
    // and the vibrato phase moving on.
    void repeatFrames(int from, float* out) noexcept
    {
        for (int k = from; k < frames; ++k)
            advanceVibrato(vibratoPhase());
        if (out == nullptr || from == frames) return;
        const float last = out[from - 1];
        int k = from;
        for (; (k & 3) != 0; ++k)
            out[k] = last;
        fillFrames(out + k, frames - k, last);
    }

    void run() noexcept
    {
        prepareCall();
        readInputs();
        readHeldKeys();
        selectSourceKeys();
        const P::Params& tun = tuning();
        const int32_t type = std::clamp(tun.tuType, 0, 6);
        const bool fixed = type >= P::kHertz;
        if (!fixed) scanGlide();
        const float value = finiteOr(tun.tuVal, 0.0f);
        const float s = type == P::kKey ? finiteOr(tun.keyFol, 100.0f) / 100.0f : 1.0f;
        const float r =
            type == P::kOvertone ? value + 1.0f : (type == P::kUndertone ? 1.0f / (value + 1.0f) : 1.0f);
        const float rs = 12.0f * std::log2(r);
        const float tr = P::semitonesForIndex(tun.transp);
        static constexpr float kFixedScale[4] = {1.0f, 10.0f, 100.0f, 1000.0f};
        const bool modulatedAtEnd = fixed || quantizePosition < 2;
        float* out = module.getFirstModulationOutput() > 0 &&
                             module.getFirstModulationOutput() < g.modSignalCount && g.modSignals != nullptr
                         ? g.modSignals[module.getFirstModulationOutput()] + q0
                         : nullptr;
        const int computed = framesToCompute(fixed);
        for (int k = 0; k < computed; ++k)
        {
            if (triggered[k]) onTrigger();
            float pitch =
                fixed ? pitchOfFrequency(value * kFixedScale[type - P::kHertz]) : keyPitch(k, s, tr, rs);
            pitch = applyModify(pitch);
            pitch = applyWheel(pitch, k);
            pitch = applyCalibration(pitch);
            pitch = applyVibrato(pitch);
            if (modulatedAtEnd) pitch += voice.modDepth.advance() * mod[k];
            if (out != nullptr) out[k] = std::isfinite(pitch) ? (pitch - 60.0f) / 60.0f : 0.0f;
        }
        repeatFrames(computed, out);
        if (monophonic && record.voice == g.lastVoice && record.displayFlag != 0)
            module.mLegato.store(voice.glide.lastGate, std::memory_order_relaxed);
    }
};

float Quenta3_Pitches::vibratoIncrement(float rate, float sampleRate) noexcept
{
    const float frameRate = (sampleRate > 0.0f ? sampleRate : 48000.0f) * 0.25f;
    const float f = vibratoFrequency(finiteOr(rate, 75.0f));
    return 2048.0f * std::min(std::max(f, 1e-10f), frameRate / 2.0f) / frameRate;
}

void Quenta3_Pitches::renderVoice(int32_t* startPtr, int32_t* countPtr, circuitModule* record,
                                  globalData* g) noexcept
{
    if (record == nullptr || g == nullptr || startPtr == nullptr || countPtr == nullptr) return;
    auto* module = static_cast<Quenta3_Pitches*>(record->module);
    const int start = std::clamp(*startPtr, 0, 4);
    const int count = std::clamp(*countPtr, 0, 4 - start);
    if (module == nullptr || record->voiceData == nullptr || record->dataBlock == nullptr) return;
    const int v = record->voice;
    if (v < 0 || v >= kMaxVoices || !module->mMemos || count == 0)
    {
        renderCall(start, count, *record, *g);
        return;
    }
    // a host block's first call and its later ones differ in what they read (the key says how)
    const bool firstInBlock = static_cast<const Voice*>(record->voiceData)->block != module->mBlocks;
    VoiceMemos& memos = module->mMemos[static_cast<size_t>(v)];
    SteadyMemo& memo = memos.call[firstInBlock ? 0 : 1];
    if (memo.resting && HB_SystemInfo::hasAvx2())
        leaveOutStanding(memo, memos.state, start, count, *record, *g);
    else
        renderMeasured(memo, memos.state, start, count, *record, *g);
}

void Quenta3_Pitches::renderCall(int start, int count, circuitModule& r, globalData& gd) noexcept
{
    circuitModule* record = &r;
    globalData* g = &gd;
    auto* module = static_cast<Quenta3_Pitches*>(record->module);
    auto* voice = static_cast<Voice*>(record->voiceData);
    auto* block = static_cast<const Params*>(record->dataBlock);
    const int v = record->voice;
    const bool stored = v >= 0 && v < kMaxVoices;

    const Params* fallback = block;
    if (module->mMain != nullptr && stored)
        fallback = &module->mMain->mStore[v];
    else if (module->mMain == nullptr && stored)
        module->mStore[v] = *block;
    if (!module->mEnabled.load(std::memory_order_relaxed) || count == 0) return;

    const int frames = 4 * count;
    voice->frames = static_cast<int16_t>(frames);
    Q3_PitchRender pipe{*module, *voice, *record, *g, *block, *fallback, stored ? v : -1, frames, start * 4};
    const bool firstInBlock = voice->block != module->mBlocks;
    const int ramp = firstInBlock ? 0 : frames;
    voice->modDepth.begin(pipe.modulation().modDpt, ramp);
    voice->calibration.begin(finiteOr(pipe.calibration().dftAmt, 0.0f) / 100.0f, ramp);
    voice->vibratoDepth.begin(finiteOr(pipe.vibrato().vibDpt, 0.0f) / 100.0f, ramp);
    voice->modify.begin(pipe.modifyTarget(), ramp);

    const uint64_t previous = voice->timeStamp;
    voice->timeStamp = g->totalTicks;
    if (previous + 4 < g->totalTicks || firstInBlock) voice->glide.lastGate = 0.0f;

    const float rate = g->sampleRate > 0.0f ? g->sampleRate : 48000.0f;
    const float t = std::max(finiteOr(block->dftTim, 50.0f) * 0.02f, 0.0001f);
    const float a = 1.0f / (t * t);
    module->mCleaner.setFilter(v, 1.0f - std::exp(-2.0f * a * 2.f * std::numbers::pi_v<float> / rate));

    pipe.run();
    voice->block = module->mBlocks;
}
