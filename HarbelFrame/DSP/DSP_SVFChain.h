#pragma once
/* The chained pair of zero-delay filters (DSP_SVF_ZeroDelay::runChain) as an inline template, for
   a caller that runs work of its own beside the filters' steps: its dependent chain then overlaps
   the filters' instead of following them. Each lane does tick's operations in its order, whatever
   runs beside. The caller compiles it with the encoding it chooses (DSP_SVF.cpp: plain SSE2 and
   VEX). */

#include "DSP/DSP_SVF.h"

#include <emmintrin.h>
#include <xmmintrin.h>

struct DSP_SVFChain
{

    [[gnu::always_inline]] static __m128 svfLanes(float first, float second) noexcept
    {
        return _mm_setr_ps(first, second, 0.f, 0.f);
    }

    // The two filters' states, first and second in that order.
    struct ChainState
    {
        float band[2], low[2], previous[2];
    };

    // The two filters step side by side, the first in lane 0 on sample i and the second in lane 1 on
    // the first's output of sample i - 2: each lane does tick's operations in its order. beside(i)
    // runs with the first filter's step of sample i.
    template <class Beside>
    [[gnu::always_inline]] static void
    chainSteps(const DSP_SVF_ZeroDelay::CoefficientBlock& a, const DSP_SVF_ZeroDelay::CoefficientBlock& b,
               ChainState& state, float* x, int32_t n, Beside& beside) noexcept
    {
        const __m128 inputScale = svfLanes(a.inputScale, b.inputScale), two = _mm_set1_ps(2.f);
        const __m128 g1 = svfLanes(a.G1, b.G1), g2 = svfLanes(a.G2, b.G2), g3 = svfLanes(a.G3, b.G3),
                     g4 = svfLanes(a.G4, b.G4);
        const __m128 inputMix = svfLanes(a.inputMix, b.inputMix), lowMix = svfLanes(a.lowMix, b.lowMix),
                     bandMix = svfLanes(a.bandMix, b.bandMix);
        __m128 band = svfLanes(state.band[0], state.band[1]), low = svfLanes(state.low[0], state.low[1]);
        __m128 previous = svfLanes(state.previous[0], state.previous[1]);
        const auto step = [&](__m128 in) __attribute__((always_inline))
        {
            const __m128 u =
                _mm_sub_ps(_mm_mul_ps(inputScale, _mm_add_ps(in, previous)), _mm_mul_ps(two, low));
            const __m128 newBand = _mm_add_ps(_mm_add_ps(band, _mm_mul_ps(g1, u)), _mm_mul_ps(g3, band));
            low = _mm_add_ps(_mm_add_ps(low, _mm_mul_ps(g2, u)), _mm_mul_ps(g4, band));
            band = newBand;
            previous = in;
            return _mm_add_ps(_mm_add_ps(_mm_mul_ps(inputMix, in), _mm_mul_ps(lowMix, low)),
                              _mm_mul_ps(bandMix, band));
        };
        // The second filter runs kLag samples behind the first: its input, the first's output, is then
        // ready long before it is read, so the two recursions overlap instead of the second waiting on
        // the first at every sample. Each filter's samples and operations are those of its ticks.
        constexpr int32_t kLag = 2;
        __m128 newer = _mm_setzero_ps(), older = _mm_setzero_ps(); // the last two steps' outputs
        // a step in which a lane has no sample of its own: that lane's state stays as it is
        const auto edge = [&](int32_t i) __attribute__((always_inline))
        {
            const bool firstRuns = i < n, secondRuns = i >= kLag;
            const __m128 keptBand = band, keptLow = low, keptPrevious = previous;
            const __m128 out = step(_mm_unpacklo_ps(_mm_set_ss(firstRuns ? x[i] : 0.f), older));
            if (!firstRuns)
            {
                band = _mm_move_ss(band, keptBand);
                low = _mm_move_ss(low, keptLow);
                previous = _mm_move_ss(previous, keptPrevious);
            }
            if (secondRuns)
                _mm_store_ss(x + i - kLag, _mm_shuffle_ps(out, out, _MM_SHUFFLE(1, 1, 1, 1)));
            else
            {
                band = _mm_move_ss(keptBand, band);
                low = _mm_move_ss(keptLow, low);
                previous = _mm_move_ss(keptPrevious, previous);
            }
            older = newer;
            newer = out;
        };
        int32_t i = 0;
        for (; i < kLag; ++i)
        {
            if (i < n) beside(i);
            edge(i);
        }
        for (; i < n; ++i)
        {
            beside(i);
            const __m128 out =
                step(_mm_unpacklo_ps(_mm_set_ss(x[i]), older)); // {x[i], first's output of i - 2}
            _mm_store_ss(x + i - kLag, _mm_shuffle_ps(out, out, _MM_SHUFFLE(1, 1, 1, 1)));
            older = newer;
            newer = out;
        }
        for (; i < n + kLag; ++i)
            edge(i);
        alignas(16) float lanes[3][4];
        _mm_store_ps(lanes[0], band);
        _mm_store_ps(lanes[1], low);
        _mm_store_ps(lanes[2], previous);
        state = {{lanes[0][0], lanes[0][1]}, {lanes[1][0], lanes[1][1]}, {lanes[2][0], lanes[2][1]}};
    }

    // beside(i) for no work at all
    struct NothingBeside
    {
        void operator()(int32_t) const noexcept {}
    };

    static ChainState takeState(const DSP_SVF_ZeroDelay& first, const DSP_SVF_ZeroDelay& second) noexcept
    {
        return {
            {first.mBand, second.mBand}, {first.mLow, second.mLow}, {first.mPrevInput, second.mPrevInput}};
    }

    static void giveState(DSP_SVF_ZeroDelay& first, DSP_SVF_ZeroDelay& second,
                          const ChainState& state) noexcept
    {
        first.mBand = state.band[0];
        second.mBand = state.band[1];
        first.mLow = state.low[0];
        second.mLow = state.low[1];
        first.mPrevInput = state.previous[0];
        second.mPrevInput = state.previous[1];
    }

    // runChain's samples and states, with beside(i) once for each sample i < n, in order.
    template <class Beside>
    [[gnu::always_inline]] static void runBeside(DSP_SVF_ZeroDelay& first, DSP_SVF_ZeroDelay& second,
                                                 float* x, int32_t n, Beside& beside) noexcept
    {
        if (n <= 0) return;
        ChainState state = takeState(first, second);
        chainSteps(*first.mBlock, *second.mBlock, state, x, n, beside);
        giveState(first, second, state);
    }
};
