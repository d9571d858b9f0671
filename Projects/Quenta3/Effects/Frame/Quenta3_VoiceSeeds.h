#pragma once
/* The two seed tables from which the comb filter and the noise module seed their voices by the
   voice's construction number (taken modulo 42): a fixed table of distinct words and the
   arithmetic sequence 0xB7A507C3 + i * 0x846E6300 (mod 2^32). Constant data; any thread. */

#include <cstdint>

namespace Quenta3_VoiceSeeds
{

inline constexpr int32_t kCount = 42;

// Entry i mod 42 of the fixed table (0x3FF4A272, 0x2EB094F2, ...); negative i counts as 0.
uint32_t fixedSeed(int64_t i) noexcept;
// Entry i mod 42 of the sequence (3081045955, 1007905475, ...).
uint32_t sequenceSeed(int64_t i) noexcept;

} // namespace Quenta3_VoiceSeeds
