#pragma once
/* The Allpass (types 87 to 95) and Phaser (types 96 to 104) families: a chain of N first-order
   allpass stages (N = 4 to 12) whose output is fed back into its own input within the same
   sample, the loop solved in closed form. The Allpass types subtract the scaled output and output
   the chain; the Phaser types add it and output the mean of the chain's input and output, which
   turns the chain's 180-degree points into notches. Runs inside the in-place frame.

   One record per type. The 8- and 9-pole chains run in two-lane double precision (left, right),
   the others in four-lane single precision (lanes 2 and 3 ride along with silence). The loop's
   numerator and denominator are polynomials in the stored powers of the cutoff coefficient g. */

#include "Filter/Q3FilterFrame.h"
#include "Filter/UniversalFourPoleFilter.h"

#include <type_traits>

namespace MatrixFilterDSP
{

enum class ChainKind
{
    kAllpass, // u = x - fb y, output y
    kPhaser,  // u = x + fb y, output (u + y) / 2
};

template <int32_t N> struct AllpassChain
{
    typedef double Vec2 __attribute__((vector_size(16)));
    static constexpr bool kDouble = N == 8 || N == 9;
    using Vec = std::conditional_t<kDouble, Vec2, UniversalFourPoleFilter::Vec>;
    using Scalar = std::conditional_t<kDouble, double, float>;
    static constexpr int32_t kLanes = kDouble ? 2 : 4;
    // whether 1 / D is stored by the coefficient update or D is formed by the chain step
    static constexpr bool kStoredInverse = !(N == 6 || N == 8 || N == 11);

    // The running rate (Hz) in every lane; clears the stages.
    void prepare(float rate) noexcept;

    Vec s[N]{};       // stage states
    Vec power[N]{};   // g, g^2 .. g^N
    Vec inverseD{};   // 1 / D (stored members)
    Vec feedback{};   // fb for the Allpass types, -fb for the Phaser types
    Vec runRate = {}; // Hz
};

// Coefficient update of every lane from its cutoff note and resonance value: note limited to
// 0..150 and fb = 0.18 Z to 0..0.9 (NaN gives 0), the frequency to 0.3 of the rate.
template <int32_t N>
void setChainCoefficients(ChainKind kind, AllpassChain<N>& chain, const float notes[4], float z) noexcept;
// One sample of the chain on x (lanes as the record's); returns the kernel's result.
template <int32_t N>
typename AllpassChain<N>::Vec tickChain(ChainKind kind, AllpassChain<N>& chain,
                                        typename AllpassChain<N>::Vec x) noexcept;

// processAllpass4 ... processAllpass12, processPhaser4 ... processPhaser12.
template <int32_t N>
void runChain(ChainKind kind, AllpassChain<N>& chain, LadderFrame& frame, Ramps& ramps,
              const TypeConstants& constants, const KernelCall& call, bool fm) noexcept;

#define Q3_DECLARE_CHAIN(n)                                                                                  \
    extern template struct AllpassChain<n>;                                                                  \
    extern template void setChainCoefficients<n>(ChainKind, AllpassChain<n>&, const float*, float) noexcept; \
    extern template AllpassChain<n>::Vec tickChain<n>(ChainKind, AllpassChain<n>&,                           \
                                                      AllpassChain<n>::Vec) noexcept;                        \
    extern template void runChain<n>(ChainKind, AllpassChain<n>&, LadderFrame&, Ramps&,                      \
                                     const TypeConstants&, const KernelCall&, bool) noexcept;
Q3_DECLARE_CHAIN(4)
Q3_DECLARE_CHAIN(5)
Q3_DECLARE_CHAIN(6)
Q3_DECLARE_CHAIN(7)
Q3_DECLARE_CHAIN(8)
Q3_DECLARE_CHAIN(9)
Q3_DECLARE_CHAIN(10)
Q3_DECLARE_CHAIN(11)
Q3_DECLARE_CHAIN(12)
#undef Q3_DECLARE_CHAIN

} // namespace MatrixFilterDSP
