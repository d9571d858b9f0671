#pragma once
/* UniversalFourPoleFilter: the implicit solver of four coupled saturating one-pole stages with a
   saturating feedback path, behind the Ladder (and later the Cascade, Impossible C and Expanse)
   filter types.

   Every field is a four-lane float vector: lane 0 the left, lane 1 the right channel, lanes 2
   and 3 exact copies of lanes 0 and 1 (the caller writes duplicated inputs and every operation
   is lane-wise, so the copies never diverge). Saturators of two quantities share one vector
   operation by packing lanes 0-1 of one and 0-1 of the other. A record that stands for four
   centred records (the ...Lanes ticks) holds one voice per lane instead, and saturates each
   quantity on its own: every lane sees the same operations as its record's solve alone.

   One tick per (oversampled) sample: a first guess extrapolated from the last two solutions,
   then Newton steps on the residuals of the topology until both channels converge to a tolerance
   relative to the signal level, at most 49 steps. The step solves the cyclic bidiagonal Jacobian
   in closed form with one reciprocal of its determinant. Failures (a near-singular Jacobian, no
   convergence) are logged at most once every 51 occurrences per record and the sample is
   committed anyway, so a record always recovers once its states are finite again.

   Audio thread of the owning voice only; no allocation, no lock. */

#include <cstdint>
#include <xmmintrin.h>

class UniversalFourPoleFilter
{
  public:
    typedef float Vec __attribute__((vector_size(16)));

    static constexpr int32_t kMaxSteps = 49;
    static constexpr int32_t kReportInterval = 51; // failures between two reports
    static constexpr float kRefRate = 192000.f;    // rate of the cutoff tables, Hz
    static constexpr float kSatLimit = 64.f;       // sat is 1 to single precision beyond

    // Lane-wise; sat(x) = p / sqrt(1 + p^2), p = x + 0.16489087 x^3 + 0.0098546799 x^5, with x
    // limited to +-64 where the curve is 1 to single precision (beyond it p^2 overflows).
    static Vec sat(Vec x) noexcept
    {
        // max, then min: a NaN argument stays NaN
        x = _mm_min_ps(splat(kSatLimit), _mm_max_ps(splat(-kSatLimit), x));
        const Vec x2 = x * x;
        const Vec p = x + 0.16489087f * x * x2 + 0.0098546799f * x * x2 * x2;
        return p / Vec(_mm_sqrt_ps(1.f + p * p));
    }
    static float sat(float x) noexcept;
    static Vec splat(float v) noexcept { return Vec{v, v, v, v}; }
    static Vec pair(float left, float right) noexcept { return Vec{left, right, left, right}; }

    // Prepares the rate-dependent fields for the oversampled rate (Hz) and clears the solution.
    void setSampleRate(float rate) noexcept;
    // Feedback high-pass frequency (Hz); recomputes its coefficient.
    void setFeedbackHighPass(float hz) noexcept;
    // Stage bias V and sat(V), feedback bias X and sat(X).
    void setBias(float v, float vs, float x, float y) noexcept;
    // A voice reset: states, solution and high-pass state cleared; changes and level kept.
    void reset() noexcept;

    // One sample each; x holds (left, right, left, right); return E4.
    Vec tickLadderLP(Vec x) noexcept;
    Vec tickLadderBP(Vec x) noexcept;
    Vec tickLadderHP(Vec x) noexcept;
    // Four centred records' ticks in one solve: lane k of this record stands for records[k] (a
    // centred record holds the same bits in every lane), and each lane steps exactly as its record
    // would alone: a lane that has converged keeps its solution while the others step on. The
    // step counts and failure reports go to each lane's record. x holds one input per lane.
    Vec tickLadderLPLanes(Vec x, UniversalFourPoleFilter* const (&records)[4]) noexcept;
    Vec tickLadderBPLanes(Vec x, UniversalFourPoleFilter* const (&records)[4]) noexcept;
    Vec tickLadderHPLanes(Vec x, UniversalFourPoleFilter* const (&records)[4]) noexcept;
    // Tests and benches: false keeps the four-record ticks off 256-bit registers where the
    // processor has AVX2 (the same bits either way).
    static void allowWideLanes(bool allowed) noexcept;
    // Lane k of every field the solve reads from lane 0 of records[k]; the cutoff fields G, Z, A
    // and B alone, as a kernel writes them per group; and back: the states and solution of lane k
    // into every lane of records[k].
    void gatherLanes(const UniversalFourPoleFilter* const (&records)[4]) noexcept;
    void gatherCutoffLanes(const UniversalFourPoleFilter* const (&records)[4]) noexcept;
    void scatterLanes(UniversalFourPoleFilter* const (&records)[4]) const noexcept;
    // Whether every lane of the states, the solution and the recent inputs holds lane 0's bits.
    bool centred() const noexcept;
    // The high-pass topology's cutoff: clamps and stores the note, stores Z, writes G.
    void setLadderHPCutoff(Vec cutoffNote, Vec resonance) noexcept;
    // A kernel's cutoff: stores both channels' notes limited to 0..maxNote (NaN gives 0) and the
    // resonance value z; the kernel then writes its coefficients from `note`.
    void setClampedNotes(float left, float right, float z) noexcept;

    // The Cascade topologies: unbiased stages that saturate the difference of input and output.
    Vec tickCascadeLP(Vec x) noexcept;
    Vec tickCascadeBP(Vec x) noexcept;
    Vec tickCascadeHP(Vec x) noexcept;
    // Their four centred records' ticks in one solve, as the Ladder ones above.
    Vec tickCascadeLPLanes(Vec x, UniversalFourPoleFilter* const (&records)[4]) noexcept;
    Vec tickCascadeBPLanes(Vec x, UniversalFourPoleFilter* const (&records)[4]) noexcept;
    Vec tickCascadeHPLanes(Vec x, UniversalFourPoleFilter* const (&records)[4]) noexcept;
    // The Impossible C topologies: every stage saturates its input sum offset by the bias A.
    Vec tickImpossibleLP(Vec x) noexcept;
    Vec tickImpossibleBP(Vec x) noexcept;
    Vec tickImpossibleHP(Vec x) noexcept;
    // Their four centred records' ticks in one solve, as the Ladder ones above.
    Vec tickImpossibleLPLanes(Vec x, UniversalFourPoleFilter* const (&records)[4]) noexcept;
    Vec tickImpossibleBPLanes(Vec x, UniversalFourPoleFilter* const (&records)[4]) noexcept;
    Vec tickImpossibleHPLanes(Vec x, UniversalFourPoleFilter* const (&records)[4]) noexcept;
    // The Expanse topology: the Impossible C low-pass with exponential stages, g (e^(u - A) - 1).
    Vec tickExpanse(Vec x) noexcept;
    // Its four centred records' ticks in one solve, as the Ladder ones above.
    Vec tickExpanseLanes(Vec x, UniversalFourPoleFilter* const (&records)[4]) noexcept;
    // The Impossible C high-pass cutoff of a clamped note: writes fc, ratio, g, A and B, returns g.
    Vec setImpossibleHPCoefficients(Vec cutoffNote) noexcept;

    // Lane-wise saturators of the Impossible C stages (a sinh fit of degree 7) and of its rest
    // value (degree 9), p / sqrt(1 + p^2); and the Expanse stages' exponential, e^u with the
    // power of two kept inside the float range (NaN gives the low end).
    static Vec sat7(Vec x) noexcept;
    static Vec sat9(Vec x) noexcept;
    static Vec expanseExp(Vec u) noexcept;

    float state(int32_t stage, int32_t lane) const noexcept { return S[stage][lane]; }
    float estimate(int32_t stage, int32_t lane) const noexcept { return E[stage][lane]; }

    // Owned by the voice's thread; the kernel writes G, note and Z before every tick.
    Vec S[4]{};                           // integrator states
    Vec E[4]{};                           // the last accepted solution: stage outputs
    Vec D[4]{};                           // last change of the solution, for the first guess
    Vec level = splat(1.f);               // smoothed peak of the states, sets the tolerance
    Vec hpState{};                        // feedback high-pass (low-pass topology)
    Vec gHp = splat(0.001f);              // tan(pi fHp / rate)
    Vec hpNorm = splat(1.f);              // 1 / (1 + gHp)
    Vec G{};                              // stage cutoff coefficient
    Vec T = splat(1.f);                   // feedback saturator gain
    Vec K = splat(1.f);                   // resonance scale
    Vec refRate = splat(kRefRate);        // Hz
    Vec V{};                              // stage saturator bias
    Vec Vs{};                             // sat(V)
    Vec noteOffset{};                     // 12 log2(192000 / rate), semitones
    Vec X{};                              // feedback saturator bias (low-pass)
    Vec Y{};                              // sat(X)
    Vec note = splat(69.f);               // cutoff note last written, clamped
    Vec Z{};                              // resonance value
    Vec rate = splat(kRefRate);           // the oversampled rate, Hz
    Vec maxNote = splat(150.f);           // highest note a kernel may write
    Vec maxFreq{};                        // Hz of maxNote
    Vec maxRatio{};                       // maxFreq / rate
    Vec fHp = splat(50.f);                // feedback high-pass, Hz
    int32_t iterations = 0;               // Newton steps of the current tick
    Vec h[4]{};                           // the last four inputs, newest first
    int32_t reportCounter = 0;            // convergence failures since the last report, 0..50
    int32_t determinantReportCounter = 0; // near-singular Jacobians since the last report, 0..50
    Vec fc{};                             // Impossible C high-pass cutoff, Hz
    Vec ratio{};                          // fc / refRate
    Vec g{};                              // Impossible C and Expanse stage coefficient
    Vec A{};                              // their stage bias
    Vec B{};                              // the stage saturator's rest value at A

  private:
    struct SolveStart;
    SolveStart beginSolve(Vec x) noexcept;
    template <class Topology> Vec solve(Vec x) noexcept;
    template <class Topology> Vec solveLanes(Vec x, UniversalFourPoleFilter* const (&records)[4]) noexcept;
    template <class Topology>
    Vec solveLanesWide(Vec x, UniversalFourPoleFilter* const (&records)[4]) noexcept;
    static bool wideLanes() noexcept;
    template <class Topology, class Newton>
    Vec finishSolve(const SolveStart& start, const Newton& n) noexcept;
    // from's lanes left and right as this record's channels
    void reportConvergenceFailure(const UniversalFourPoleFilter& from, int32_t left, int32_t right) noexcept;
    void reportSmallDeterminant() noexcept;
};
