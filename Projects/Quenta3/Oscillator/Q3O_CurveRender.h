#pragma once
/* Q3O_CurveRender: one curve record rendered as a single-cycle wave (2048 samples, 2y - 1 of the
   curve's Y) or as a table of 1024 values, one per harmonic, read off a logarithmic X axis
   (harmonic h at X = log2(h) / 10).

   Users build one on the stack, set the mode, attach a curve and the engine's globalData and
   render; it owns nothing. Exact mode solves x(t) = X per sample with lanes of 16, 8 or 4 chosen
   by globalData::instructionSet (kernels compiled per target and picked at run time; a level the
   processor lacks, and the levels 1 to 4 that name none, take the widest it has); level 0 solves
   one position at a time. The line modes draw at most 64 or 4 chords per segment.

   Degenerate curves (fewer than two points, no X extent, values that are not finite) render as
   silence. Nothing allocates or locks; any thread may render while the curve stays unchanged. */

#include "Curves/UnoSpline_Array.h"

#include <cstdint>

class globalData;

// A source of waves and harmonic tables; selector and position serve providers other than the
// curve renderer.
class Q3O_WavetableProvider
{
  public:
    virtual void renderWave(int32_t selector, float* out, float position) noexcept = 0;
    virtual void renderSpectrum(int32_t selector, float* out, float position) noexcept = 0;
    virtual void attach(const void* source, globalData* g) noexcept = 0;

  protected:
    ~Q3O_WavetableProvider() = default; // never destroyed through the interface
};

namespace Q3O
{
inline constexpr int kWaveLength = 2048;
inline constexpr int kTableLength = 1024;
// entry h - 1 = log2(h) / 10
extern const float (&harmonicPositions)[kTableLength];
} // namespace Q3O

class Q3O_CurveRender : public Q3O_WavetableProvider
{
  public:
    enum RenderMode : int32_t
    {
        Exact = 0,
        FineLines = 1,
        CoarseLines = 2,
    };
    static constexpr float kExactTolerance = 1e-5f;
    static constexpr float kScalarTableTolerance = 1e-6f;
    static constexpr int kNewtonLimit = 20;
    static constexpr int kBisectionLimit = 50;

    void setMode(int32_t newMode) noexcept { mode = newMode; }
    void attach(const void* source, globalData* g) noexcept override;
    void renderWave(int32_t selector, float* out, float position) noexcept override;
    void renderSpectrum(int32_t selector, float* out, float position) noexcept override;

    // The kernels, public for tests and benchmarks.
    static void renderWaveLines(const UnoSpline::Array& curve, float* out, int chordCap) noexcept;
    static void renderSpectrumLines(const UnoSpline::Array& curve, const float* positions, int count,
                                    float* out, int chordCap, float gain, float offset) noexcept;
    // level: an instructionSet value.
    static void renderWaveExact(const UnoSpline::Array& curve, float* out, int32_t level) noexcept;
    static void renderSpectrumExact(const UnoSpline::Array& curve, const float* positions, int count,
                                    float* out, int32_t level) noexcept;
    // Lanes the exact wave renderer uses for a level on this processor: 16, 8, 4, or 1 (scalar).
    static int waveLanesForLevel(int32_t level) noexcept;
    // The widest level this processor runs: 8, 7, 6 or 5.
    static int32_t widestLevel() noexcept;

  private:
    const UnoSpline::Array* curve = nullptr; // not owned
    globalData* globals = nullptr;           // not owned; read for instructionSet only
    int32_t mode = Exact;
};
