#pragma once
// A stereo signal and the block-by-block render the module rigs share: a module runs one block
// of at most 64 samples at a time in a test engine, reading its input from two channels and
// leaving its output in two channels, which are collected here.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

struct Stereo
{
    std::vector<float> left, right;
    size_t size() const { return left.size(); }
};

inline Stereo silence(size_t samples)
{
    return Stereo{std::vector<float>(samples, 0.f), std::vector<float>(samples, 0.f)};
}

inline bool allFinite(const Stereo& s)
{
    for (size_t i = 0; i < s.size(); ++i)
        if (!std::isfinite(s.left[i]) || !std::isfinite(s.right[i])) return false;
    return true;
}

namespace stereorender
{

inline constexpr int kBlock = 64;

// samples samples, block by block: runBlock(at, n) renders the n samples (at most 64) from
// sample at into outLeft and outRight, which are copied into the result.
template <class RunBlock>
Stereo renderBlocks(size_t samples, const float* outLeft, const float* outRight, RunBlock runBlock)
{
    Stereo out = silence(samples);
    for (size_t at = 0; at < samples; at += kBlock)
    {
        const size_t n = std::min<size_t>(kBlock, samples - at);
        runBlock(at, static_cast<int>(n));
        std::memcpy(&out.left[at], outLeft, sizeof(float) * n);
        std::memcpy(&out.right[at], outRight, sizeof(float) * n);
    }
    return out;
}

// The same for a module that reads in from inLeft and inRight: each block's part of in is
// written there before runBlock(n) runs it.
template <class RunBlock>
Stereo processBlocks(const Stereo& in, float* inLeft, float* inRight, const float* outLeft,
                     const float* outRight, RunBlock runBlock)
{
    return renderBlocks(in.size(), outLeft, outRight,
                        [&](size_t at, int n)
                        {
                            std::memcpy(inLeft, &in.left[at], sizeof(float) * static_cast<size_t>(n));
                            std::memcpy(inRight, &in.right[at], sizeof(float) * static_cast<size_t>(n));
                            runBlock(n);
                        });
}

} // namespace stereorender
