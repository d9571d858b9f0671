#pragma once
/* The noise module's parameters and the span frame that all nine colours share.

   A span is a run of whole 16-sample groups of one block between two trigger points. Its frame
   (HB_NoiseSpan.cpp) derives the span's gains, duration, rate and jitter from the parameters and
   their modulation, ramps the four output gains across it, runs the shape envelope per internal
   sample and offers the standard Filter 1 low-pass and Filter 2 high-pass. The colours
   (HB_NoiseGenerators.cpp) supply the random source, the per-group coefficients and the filters
   after the source; renderSpan picks one by "Type".

   Random sources: every colour keeps its own linear congruential states, seeded from the
   colour's start values. They live in each voice (the sequence jumped ahead by the voice's seed
   index), so voices on different workers never share a generator and no two voices play the
   same noise.

   Everything here runs on the thread that renders the owning voice. */

#include "Effects/Frame/Quenta3_EffectFrame.h"

#include <cstdint>

class globalData;

namespace HB_Noise
{

// Parameter indexes: persisted in presets, never renumber.
enum Parameters : int32_t
{
    kKeySource,
    kType,
    kShape,
    kFilter1,
    kF1Source,
    kF1Depth,
    kFilter2,
    kF2Source,
    kF2Depth,
    kKeyVelZones,
    kVolume,
    kVolumeSource,
    kVolumeDepth,
    kPan,
    kPanSource,
    kPanDepth,
    kPoly,
    kWidth,
    kDuration,
    kDurationSource,
    kDurationDepth,
    kRate,
    kRateSource,
    kRateDepth,
    kJitter,
    kJitterSource,
    kJitterDepth,
    kTrigger,
    kNumParams
};
static_assert(kNumParams == 28);

enum Type : int32_t
{
    kWhite,
    kPink,
    kDigital,
    kCrackles,
    kStatic,
    kVelvet,
    kGrey,
    kGreen,
    kLowBit,
    kNumTypes
};

enum Shape : int32_t
{
    kConstant,
    kMultiHit,
    kMultiRise,
    kMultiBump,
    kMultiPulse,
    kSingleHit,
    kSingleRise,
    kSingleBump,
    kSinglePulse,
    kNumShapes
};

// Stored in this order (storage words 0..30).
struct Data
{
    int32_t type;
    float f1;
    int32_t f1Source;
    float f1Depth, f2;
    int32_t f2Source;
    float f2Depth;
    uint32_t zones[4]; // KeyVelZones: key positions, key levels, velocity positions, velocity levels
    float volume;
    int32_t volumeSource;
    float volumeDepth, pan;
    int32_t panSource;
    float panDepth;
    int32_t poly;
    float width;
    int32_t shape;
    float duration;
    int32_t durationSource;
    float durationDepth, rate;
    int32_t rateSource;
    float rateDepth, jitter;
    int32_t jitterSource;
    float jitterDepth;
    int32_t keySource, trigger;
};
static_assert(sizeof(Data) == 31 * 4);

// Unity gain everywhere: key 0, 69, 81, 82 and velocity 63, 64, 126, 127, all levels 127.
inline constexpr uint32_t kDefaultZones[4] = {0x00455152u, 0x7F7F7F7Fu, 0x3F407E7Fu, 0x7F7F7F7Fu};

// The frame's power of two: k the nearest whole number to x - 0.5, t = x - k.
float noiseExp2(float x) noexcept;
// Hz of the "Rate" value 0..100 without modulation: 110 * 2^((0.8 v - 24 - 69) / 12).
float rateHz(float value) noexcept;
// Rate factor 2^round(log2(48000 / rate)), as a power of two exponent within -4..3.
int32_t rateFactorExponent(float rate) noexcept;
// The low-pass coefficient of note a at internal period l: a1 of y = a1 y + (1 - a1) x.
float onePoleCoefficient(float note, float period) noexcept;
// A draw of the linear congruential generator read as [-1, 1) (unit) or [1, 2) (one plus).
float lcgUnit(uint32_t& x) noexcept;
float lcgOnePlus(uint32_t& x) noexcept;
// x stepped n times at once.
uint32_t lcgJump(uint32_t x, uint64_t n) noexcept;

// The colours' own generator states, one set per voice.
struct ColourRandom
{
    uint32_t whiteA, whiteB, pink, crackles, staticA, staticB, velvetSign, velvetInterval, greyA, greyB,
        green;
    void seed(int32_t voice) noexcept; // the start values, jumped ahead by voice * 2^24 draws
};

// The two-section equaliser state of Grey and Green: per section, left and right states.
struct EqualiserState
{
    Quenta3_EffectFrame::SvfState left[2], right[2];
    void clear() noexcept;
    float magnitude() const noexcept; // sum of |s1| over sections and sides
};

// Everything a voice keeps for its noise.
struct VoiceNoise
{
    // filter memories: A high-pass input, A high-pass output, B high-pass input, B high-pass
    // output, A low-pass, spare, B low-pass, spare (each colour says how it uses them)
    float memory[8]{};
    bool reset{true};
    bool retrigger{false};
    bool gate{false};
    uint32_t word1{0}, word2{0}; // XOR-Weyl state and counter (Digital, Low Bit); Velvet countdowns
    uint32_t envelopeRandom{0};
    float clockPhase{0.f};
    float zoneGain{1.f};
    float gains[4]{}; // A to left, A to right, B to left, B to right
    float phase{0.f}, period{1.f}, jitterOffset{0.f};
    int32_t lastType{-1};
    int32_t rowPeriod[11]{}, rowCountA[11]{}, rowCountB[11]{};
    float rowA[11]{}, rowB[11]{};
    float lowBitSignA{1.f}, lowBitSignB{1.f};
    float rowSumA{0.f}, rowSumB{0.f};
    float levelA{0.f}, levelB{0.f}; // Digital and Low Bit
    EqualiserState grey, green;
    ColourRandom random{};

    // The set-up of a voice with seed index s (rows, countdowns, random words).
    void setUp(int32_t seedIndex) noexcept;
};

// One span for a colour, as renderSpan hands it over.
struct SpanArgs
{
    const Data* p;
    const globalData* g;
    int32_t n;          // host samples, a multiple of 16 (shorter spans render nothing)
    int32_t firstValue; // modulation value index of the span's first sample (4 start + first / 4)
    int32_t modIndex;   // the value that stands for the span
    float* left;        // n * factor internal samples each
    float* right;
    float factor; // internal samples per host sample: a power of two, 1/16 .. 8
    float h;      // internal rate
    float l;      // 1 / h
    int32_t note, velocity;
};

// Renders one span of the colour of p->type (above 8: White) into the target buffers.
void renderColour(VoiceNoise& v, const SpanArgs& a) noexcept;

} // namespace HB_Noise

namespace HB_Noise
{

// The frame of one span: set-up, gain ramp, shape envelope.
struct SpanFrame
{
    int32_t shape{0};
    float duration{0.f}; // e
    float targets[4]{};  // V, without the zone gain
    float steps[4]{};    // per internal sample, with the zone gain
    float hitDecay{1.f}; // R
    float jitter{0.f};   // J
    float envStep{0.f};  // r
    int32_t samples{0};  // internal samples of the span

    // Starts the span of colour type with gain constant K; false when it is silent (the
    // targets then hold zeros and nothing else is to be done).
    bool begin(VoiceNoise& v, const SpanArgs& a, int32_t type, float K) noexcept;
    // After the span: gains on their targets, the reset done.
    void end(VoiceNoise& v) const noexcept;
    // The envelope value of the next internal sample; advances the gains.
    float next(VoiceNoise& v) noexcept;
};

// The value of a source at a value index (0 without a usable source).
float modulation(const globalData* g, int32_t source, int32_t index) noexcept;
// lambda1 and lambda2 of group i of a span.
float lambda1(const SpanArgs& a, int32_t group) noexcept;
float lambda2(const SpanArgs& a, int32_t group) noexcept;

// Filter 1 (one-pole low-pass) and Filter 2 (one-pole high-pass on the low-pass output) of White,
// Pink, Grey and Green for one group.
struct StandardFilters
{
    float a1{0.f};
    float aHp{0.f}, cHp{0.f};
    void set(const SpanArgs& a, int32_t group) noexcept;
    // memory: low-pass, previous low-pass, high-pass output
    float process(float x, float& lp, float& lpPrevious, float& y) const noexcept
    {
        lpPrevious = lp;
        lp = a1 * lp + (1.f - a1) * x;
        y = aHp * y + cHp * (lp - lpPrevious);
        return y;
    }
};

} // namespace HB_Noise
