#pragma once
/* Quenta3_OscFX: the oscillator effects. An effect reshapes one voice's single-cycle wave (2048
   samples) or its spectrum (cosine amplitudes of harmonics 0..1023, then their sine amplitudes;
   entry 0 DC, entry 1024 Nyquist) once per wave update, between the curve reading and the band
   limit. Each oscillator has two slots ("Osc<n>FX1", "Osc<n>FX2") and owns one instance of every
   effect; the instances are shared by the oscillator's voices and hold nothing that one voice
   writes: a voice's memory lives in its state block for the slot.

   Threads: process, reset and updateModulation run on the thread that renders the voice, several
   voices of one oscillator at once; an instance's own members are written only at construction
   (attach among it: the oscillator hands every effect its curve source once). */

#include <atomic>
#include <cstdint>

class Q3O_CurveMorph;
class globalData;

// One effect slot's values inside the oscillator's parameter block (96 bytes).
struct Q3_OscFXSlot
{
    enum Param : int32_t
    {
        kFX,
        kValue,
        kSource,
        kDepth,
        kEmphss,
        kMorph,
        kCurve,
        kTrigger,
        kCenter,
        kFilter,
        kPolarty,
        kWrapity,
        kXfer,
        kOvertne,
        kZoomTyp,
        kDxIndex,
        kMapType,
        kTneType,
        kDXDir,
        kBypass,
        kNumParams
    };
    int32_t fx;
    float value;
    int32_t source;
    float depth;
    float emphasis;
    float morph;
    int32_t curve;
    int32_t trigger;
    int32_t bypass;
    float center;
    int32_t filter;
    int32_t polarity;
    int32_t wrapType;
    int32_t deltaIndex;
    int32_t deltaDirection;
    int32_t transfer;
    int32_t overtone;
    int32_t zoomType;
    int32_t mapType;
    int32_t toneType;
    const float* guideWaves;  // the geometry's three guides of 2048 samples
    const float* guideTables; // and of 1024 harmonics
};
static_assert(sizeof(Q3_OscFXSlot) == 96);

class Q3_OscFX;

// One voice's memory for one slot.
struct Q3_OscFXState
{
    static constexpr int kWorkSize = 4096;
    alignas(16) float work[kWorkSize];
    const Q3_OscFX* lastEffect; // the effect that processed this block last
    int32_t restartPending;
    float updateRate; // wave updates per second
    float sampleRate;
    float lastTrigger;
    bool triggerConsumed;
    bool triggerPending;
};

// Per-update decay factors: entry i decays by 2^-10 in 2^(0.14 i) ms at the update rate, entry
// 100 holds. Tables for the renderers' rates (200, 800, 2000 and the plot's 2400 updates per
// second) are built once and never written again, so voices on several threads only read them.
class Q3_OscFXDecay
{
  public:
    // decay(x) at the update rate: 0 at x <= 0, 1 at x >= 1, interpolated between.
    static float lookup(float x, float updateRate) noexcept;

  private:
    static float entry(int i, float updateRate) noexcept;
};

class Q3_OscFX
{
  public:
    static constexpr int kWave = 2048;
    static constexpr int kHalf = 1024;

    virtual int32_t getDomain() const noexcept = 0; // 1 spectrum, 0 wave
    virtual const char* getName() const noexcept = 0;
    virtual void reset(const Q3_OscFXSlot& slot, Q3_OscFXState& state) const noexcept;
    // The state's pending trigger, taken: a taken trigger makes the next rise wait for a value
    // above 0.2.
    virtual bool latchTrigger(const Q3_OscFXSlot& slot, Q3_OscFXState& state) const noexcept;
    // Trigger detection over one render call (units of 16 samples from first).
    virtual void updateModulation(const globalData& g, int32_t first, int32_t units, const Q3_OscFXSlot& slot,
                                  Q3_OscFXState& state) const noexcept;
    // data: the wave or the spectrum by getDomain, changed in place; amount 0..1; limit: the
    // harmonics below the band limit; guidePlot: 2048 floats or null.
    virtual void process(float* data, const Q3_OscFXSlot& slot, Q3_OscFXState& state, float* guidePlot,
                         float amount, float limit) const noexcept = 0;
    // True when process's result is a function of the data, the slot's values, the amount and the
    // limit alone: no state block, guide, curve, rate or random draw. Its wave may then be reused.
    virtual bool dependsOnlyOnInputs() const noexcept { return false; }
    // 2048 guide values; mapping 1 maps -1..1 to 0..1; raw receives the unmapped values.
    virtual void renderGuide(const Q3_OscFXSlot& slot, float* out, float* raw, int32_t mapping,
                             float morph) const noexcept;
    // 1024 spectral guide values; plot receives the 2048-point guide.
    virtual void renderGuideSpectrum(const Q3_OscFXSlot& slot, float* out, float* plot,
                                     float morph) const noexcept;
    virtual void attach(Q3O_CurveMorph* provider) noexcept;

    // A 2048-entry table X read at position p, interpolated and wrapped around the cycle;
    // positions that are not numbers, or too far out to carry a fraction, read X[0].
    static float readTable(const float* X, double p) noexcept;

  protected:
    Q3_OscFX() = default;
    ~Q3_OscFX() = default;

    Q3O_CurveMorph* provider() const noexcept { return mProvider.load(std::memory_order_relaxed); }

    // set once by the owner before any voice runs; read without ordering
    std::atomic<Q3O_CurveMorph*> mProvider{nullptr};
};

// The 21 effects of one oscillator, by "FX" index 1..21.
class Q3_OscFXBank
{
  public:
    static constexpr int32_t kCount = 21;

    Q3_OscFXBank();
    ~Q3_OscFXBank();
    Q3_OscFXBank(const Q3_OscFXBank&) = delete;
    Q3_OscFXBank& operator=(const Q3_OscFXBank&) = delete;

    // Null for 0 and any index outside 1..21.
    Q3_OscFX* get(int32_t index) const noexcept;

    // The "FX" option list: 22 entries, "none" first, inside a table of 40 names.
    static int32_t optionNames(const char (**names)[32]) noexcept;
    // Registers the value menu "OscFXMenu" (once per process).
    static void registerMenu();

  private:
    struct Instances;
    Instances* mInstances;
};
