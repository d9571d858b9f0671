#pragma once
/* Wavetable blend kernels: render a bank of single-cycle wavetable lanes into two-channel frames.

   Each lane has a phase (in 1/2048 of a cycle, whatever the table length), a phase increment
   per sample and a gain per output channel that ramps from the last block's value to this
   block's. Tables are read with linear interpolation; while the oscillator swaps tables the
   kernels crossfade from table A to table B sample by sample.

   The oscillator owns the State, asks selectKernel before every block, calls the kernel and then
   advances the blend itself. The kernels keep no state of their own: lanes are processed four at
   a time in SSE vectors, the per-lane arrays hold the lane count rounded up to 4, and the extra
   lanes are computed like real ones (kernel 1 reads a group whose lanes 1 to 3 have no gain for
   lane 0 alone, with the same results). Each sample outputs the value computed at the end of the
   previous sample, so a block begins with the value the previous block left in lastA / lastB.

   Tables hold size + 1 readable floats (the last repeats the first); sizes are powers of two,
   and every read index is masked by size - 1. A size that is not a power of two is logged and
   the block is skipped. Nothing allocates, locks or throws. */

#include <cstdint>

namespace HB_WaveBlend
{

struct State
{
    int32_t sizeA{0}, sizeB{0}; // table lengths, powers of two
    // per lane, 16-byte aligned, lane count rounded up to a multiple of 4:
    float* phase{nullptr};     // 1/2048 cycle; stored back unwrapped
    float* increment{nullptr}; // phase advance per sample
    float* gain1Old{nullptr};  // channel 1 gain reached at the end of the previous block
    float* gain1New{nullptr};  // channel 1 gain to reach at the end of this block
    float* gain2Old{nullptr};
    float* gain2New{nullptr};
    float* lastA{nullptr}; // table A at the lane's current phase: the next block's first output
    float* lastB{nullptr};
    float blend{0.f};     // 0: table A alone, 1: table B alone
    float blendStep{0.f}; // change of blend per sample
    int32_t kernelId{0};  // 1, 2 or 3: the kernel selectKernel chose last
};

// Adds n frames of (channel 1, channel 2) into frames. reset: start from silence, last values
// count as 0 and the gains start at their new values.
using Kernel = void (*)(State& state, const float* tableA, const float* tableB, int laneCount, int n,
                        float* frames, bool reset) noexcept;

// Table A alone, whatever the blend (kernel 1).
void singleTable(State& state, const float* tableA, const float* tableB, int laneCount, int n, float* frames,
                 bool reset) noexcept;

// A and B at the same index, crossfaded (kernel 2); needs sizeA == sizeB.
void twoTables(State& state, const float* tableA, const float* tableB, int laneCount, int n, float* frames,
               bool reset) noexcept;

// A and B each at its own scale, crossfaded (kernel 3).
void twoTableSizes(State& state, const float* tableA, const float* tableB, int laneCount, int n,
                   float* frames, bool reset) noexcept;

// Two channels a kernel adds to: out1[i] = in1[i] + channel 1 of frame i, likewise channel 2, the
// frame summed as in frames that start at 0. Channel 1 of a sample is written before channel 2 of
// it is read, so out1 may be in2.
struct Channels
{
    const float* in1{nullptr};
    const float* in2{nullptr};
    float* out1{nullptr};
    float* out2{nullptr};
};

// Table A alone (kernel 1) into channels, for one group of lanes of which only lane 0 has gain;
// false, with nothing done, for any other lanes.
bool singleLaneToChannels(State& state, const float* tableA, int laneCount, int n, const Channels& channels,
                          bool reset) noexcept;

// singleLaneToChannels, not reset, for a group its caller keeps as the kernels leave it, with
// lanes 1 to 3 silent and each new gain the very bits of its old one: the same sound and state
// without asking again what the caller knows (nor working out gain ramps that hold still). A size
// that is not a power of two is logged and the block skipped.
void heldFirstLaneToChannels(State& state, const float* tableA, int n, const Channels& channels) noexcept;

// heldFirstLaneToChannels for table A of kSize samples (as state.sizeA must say): the same sound
// and state, with the scalings and the index mask known when compiled. Built for 2048.
template <int32_t kSize>
void heldFirstLaneToChannels(State& state, const float* tableA, int n, const Channels& channels) noexcept;
extern template void heldFirstLaneToChannels<2048>(State&, const float*, int, const Channels&) noexcept;

// Kernel 1 while the blend rests at exactly 0 or 1, else 2 for equal sizes, else 3; stores kernelId.
Kernel selectKernel(State& state) noexcept;

} // namespace HB_WaveBlend
