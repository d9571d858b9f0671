#pragma once
/* The additive spectral modifiers ("SpecMod"): each keeps, per voice, a table of 1024 frequency
   ratios (entry k belongs to partial k, harmonic k + 1 of the plain series) and pulls the
   additive renderer's partial frequencies towards ratio * w by the spectral distortion amount.
   The table is rebuilt only when its inputs change or the renderer raises its reset mark (voice
   start, trigger, a new "SpecMod").

   Threads: the instances belong to the oscillator and are shared by its voices; apply runs on the
   thread that renders the voice and writes only the voice's tuner state. The random modifiers'
   ratio tables T1 and T2 are built at construction, so voices only read them. */

#include <atomic>
#include <cstdint>

class Q3O_CurveMorph;

// The oscillator's spectral parameters, "SpecCrv" on.
struct Q3_AdditiveSpectralParams
{
    int32_t specCurve; // 0 guide, 1 curve
    float specMorph;   // 0..100
    float cluster;     // 0..100
    float repeatSeed;  // 0..100
    int32_t harmonicRange;
    const float* guideWaves;  // the geometry's three guides of 2048 samples
    const float* guideTables; // and of 1024 harmonics
};

// One voice's ratios and the inputs they were made from.
struct Q3_AdditiveTunerState
{
    static constexpr int kPartials = 1024;
    float ratio[kPartials];
    float guide[kPartials];
    int32_t specCurve;
    float specMorph;
    float repeatSeed;
    int32_t clusterMode;
    float cluster;
    int32_t harmonicRange;
};

class Q3_AdditiveHarmonicTuner
{
  public:
    static constexpr int kPartials = Q3_AdditiveTunerState::kPartials;

    virtual void generate(const Q3_AdditiveSpectralParams& params,
                          Q3_AdditiveTunerState& state) const noexcept = 0;
    // Regenerates when due, then frequency[k] += (ratio[k] w - frequency[k]) d for all 1024.
    virtual void apply(float* frequencies, const Q3_AdditiveSpectralParams& params,
                       Q3_AdditiveTunerState& state, bool reset, float omega, float amount) const noexcept;
    // 1024 values: the curve's spectral reading ("SpecCrv" 1) or the spectral guides (0).
    virtual void renderGuideSpectrum(const Q3_AdditiveSpectralParams& params, float* out,
                                     float morph) const noexcept;
    virtual void attachCurveMorph(Q3O_CurveMorph* provider) noexcept
    {
        mProvider.store(provider, std::memory_order_relaxed);
    }

  protected:
    Q3_AdditiveHarmonicTuner() = default;
    ~Q3_AdditiveHarmonicTuner() = default;
    // Whether the table must be rebuilt although no reset mark is raised.
    virtual bool isStale(const Q3_AdditiveSpectralParams& params,
                         Q3_AdditiveTunerState& state) const noexcept = 0;

    std::atomic<Q3O_CurveMorph*> mProvider{nullptr}; // set once by the owner
};

class Q3_AdditiveExpansion : public Q3_AdditiveHarmonicTuner
{
  public:
    void generate(const Q3_AdditiveSpectralParams& params,
                  Q3_AdditiveTunerState& state) const noexcept override;

  protected:
    bool isStale(const Q3_AdditiveSpectralParams& params,
                 Q3_AdditiveTunerState& state) const noexcept override;
};

class Q3_AdditiveCompression : public Q3_AdditiveHarmonicTuner
{
  public:
    void generate(const Q3_AdditiveSpectralParams& params,
                  Q3_AdditiveTunerState& state) const noexcept override;

  protected:
    bool isStale(const Q3_AdditiveSpectralParams& params,
                 Q3_AdditiveTunerState& state) const noexcept override;
};

class Q3_AdditiveGuideTuner : public Q3_AdditiveHarmonicTuner
{
  public:
    void generate(const Q3_AdditiveSpectralParams& params,
                  Q3_AdditiveTunerState& state) const noexcept override;

  protected:
    bool isStale(const Q3_AdditiveSpectralParams& params,
                 Q3_AdditiveTunerState& state) const noexcept override;
};

// "Harmonic Clusters" (mode 0), "Log Clusters" (1), "Noisy Clusters" (2: the plain series).
class Q3_AdditiveCluster : public Q3_AdditiveHarmonicTuner
{
  public:
    void setMode(int32_t mode) noexcept { mMode = mode; }
    int32_t getMode() const noexcept { return mMode; }
    void generate(const Q3_AdditiveSpectralParams& params,
                  Q3_AdditiveTunerState& state) const noexcept override;
    // Pattern m (0..10) of a mode, entries 1..1023 (entry 0 is 1).
    static void pattern(int32_t mode, int32_t m, float* out) noexcept;

  protected:
    bool isStale(const Q3_AdditiveSpectralParams& params,
                 Q3_AdditiveTunerState& state) const noexcept override;

  private:
    int32_t mMode = 0;
};

// The tables of the two random modifiers: T1 spans 0.5..2, T2 1/16..16; one guard entry each.
struct Q3_AdditiveRatioTables
{
    Q3_AdditiveRatioTables() noexcept;
    float t1[257];
    float t2[257];
};

// "Chaos Patterns": a generator of its own seeded from "RepSeed", so a seed always gives one table.
class Q3_AdditiveRepeatableRandomics : public Q3_AdditiveHarmonicTuner
{
  public:
    void generate(const Q3_AdditiveSpectralParams& params,
                  Q3_AdditiveTunerState& state) const noexcept override;

  protected:
    bool isStale(const Q3_AdditiveSpectralParams& params,
                 Q3_AdditiveTunerState& state) const noexcept override;

  private:
    Q3_AdditiveRatioTables mTables;
};

// "Wild Randomness": the shared noise generator; a new table at every reset mark only.
class Q3_AdditiveRandomHarmonics : public Q3_AdditiveHarmonicTuner
{
  public:
    void generate(const Q3_AdditiveSpectralParams& params,
                  Q3_AdditiveTunerState& state) const noexcept override;

  protected:
    bool isStale(const Q3_AdditiveSpectralParams&, Q3_AdditiveTunerState&) const noexcept override
    {
        return false;
    }

  private:
    Q3_AdditiveRatioTables mTables;
};
