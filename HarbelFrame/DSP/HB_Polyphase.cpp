#include "DSP/HB_Polyphase.h"

#include "Core/HB_STD_Log.h"

#include <cstdint>
#include <cstring>
#include <emmintrin.h>

namespace
{

// Half-band allpass coefficients; even indexes feed the even branch, odd indexes the odd one.
constexpr float kSetA[12] = {0.016774667f, 0.06501319f, 0.13902149f, 0.2309413f,  0.3325011f, 0.43649423f,
                             0.5376611f,   0.632961f,   0.7214184f,  0.80378085f, 0.8821858f, 0.95996875f};
constexpr float kSetB[12] = {0.036681503f, 0.13654763f, 0.27463177f, 0.42313862f, 0.561099f,   0.67754006f,
                             0.76974183f,  0.83988965f, 0.8922608f,  0.931542f,   0.96209455f, 0.9878164f};
constexpr float kSetS[4] = {0.12073212f, 0.39036217f, 0.66320205f, 0.8907868f};

constexpr int kLongSections = 6;  // sets A and B
constexpr int kShortSections = 2; // set S

// Section k as lane vectors: c(2k) on the even lanes 0 and 1, c(2k+1) on the odd lanes 2 and 3.
template <int Sections> struct LaneCoefficients
{
    alignas(16) float c[Sections][4];
};

template <int Sections> constexpr LaneCoefficients<Sections> spread(const float (&set)[2 * Sections])
{
    LaneCoefficients<Sections> lanes{};
    for (int k = 0; k < Sections; ++k)
    {
        lanes.c[k][0] = lanes.c[k][1] = set[2 * k];
        lanes.c[k][2] = lanes.c[k][3] = set[2 * k + 1];
    }
    return lanes;
}

constexpr LaneCoefficients<kLongSections> kLanesA = spread<kLongSections>(kSetA);
constexpr LaneCoefficients<kLongSections> kLanesB = spread<kLongSections>(kSetB);
constexpr LaneCoefficients<kShortSections> kLanesS = spread<kShortSections>(kSetS);

// One 2x stage with its history held in registers while a block runs through it.
template <int Sections> struct Stage
{
    __m128 c[Sections];
    __m128 out[Sections]; // previous output of each section
    __m128 prevIn;        // previous input of the first section
    float (*history)[4];

    Stage(float (*h)[4], const LaneCoefficients<Sections>& lanes) noexcept : history(h)
    {
        prevIn = _mm_loadu_ps(h[0]);
        for (int k = 0; k < Sections; ++k)
        {
            c[k] = _mm_load_ps(lanes.c[k]);
            out[k] = _mm_loadu_ps(h[k + 1]);
        }
    }

    ~Stage()
    {
        _mm_storeu_ps(history[0], prevIn);
        for (int k = 0; k < Sections; ++k)
            _mm_storeu_ps(history[k + 1], out[k]);
    }

    // y = c (x - y1) + x1 per section; section k+1's previous input is section k's previous output.
    __m128 step(__m128 x) noexcept
    {
        __m128 input = x;
        __m128 previousInput = prevIn;
        // unrolled, so the sections' histories stay in registers instead of a round trip
        // through memory on every step's critical path
#pragma GCC unroll 8
        for (int k = 0; k < Sections; ++k)
        {
            const __m128 previousOutput = out[k];
            const __m128 y = _mm_add_ps(_mm_mul_ps(c[k], _mm_sub_ps(input, previousOutput)), previousInput);
            out[k] = y;
            previousInput = previousOutput;
            input = y;
        }
        prevIn = x;
        return input;
    }

    // The odd branch of the previous pair (lanes 2 and 3 of the last output), moved to lanes 0 and 1.
    __m128 keptOdd() const noexcept
    {
        return _mm_movehl_ps(out[Sections - 1], out[Sections - 1]);
    }
};

// Stage 0 of the way up: base-rate arrays to 2n frames.
template <int Sections>
void upFromArrays(float (*h)[4], const LaneCoefficients<Sections>& lanes, float* out, const float* left,
                  const float* right, int n) noexcept
{
    Stage<Sections> stage(h, lanes);
    for (int i = 0; i < n; ++i)
        _mm_store_ps(out + 4 * i, stage.step(_mm_setr_ps(left[i], right[i], left[i], right[i])));
}

// A later stage of the way up: m frames at the start of buf become 2m frames in place.
template <int Sections>
void upInPlace(float (*h)[4], const LaneCoefficients<Sections>& lanes, float* buf, int m) noexcept
{
    // spread each frame (L, R) to (L, R, L, R); from the end so no frame is overwritten unread
    for (int i = m - 1; i >= 0; --i)
    {
        const __m128 frame = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(buf + 2 * i)));
        _mm_store_ps(buf + 4 * i, _mm_movelh_ps(frame, frame));
    }
    Stage<Sections> stage(h, lanes);
    for (int i = 0; i < m; ++i)
        _mm_store_ps(buf + 4 * i, stage.step(_mm_load_ps(buf + 4 * i)));
}

// A stage of the way down before the last: 2m frames become m frames packed at the start of buf.
void downInPlace(float (*h)[4], const LaneCoefficients<kLongSections>& lanes, float* buf, int m) noexcept
{
    Stage<kLongSections> stage(h, lanes);
    for (int i = 0; i < m; ++i)
    {
        const __m128 kept = stage.keptOdd();
        const __m128 sum = _mm_add_ps(stage.step(_mm_load_ps(buf + 4 * i)), kept);
        _mm_storel_pi(reinterpret_cast<__m64*>(buf + 2 * i), sum);
    }
}

// The last stage of the way down: 2n frames to the base-rate arrays, scaled by 1/factor.
void downToArrays(float (*h)[4], const LaneCoefficients<kLongSections>& lanes, float* left, float* right,
                  const float* buf, int n, float scale) noexcept
{
    Stage<kLongSections> stage(h, lanes);
    const __m128 gain = _mm_set1_ps(scale);
    for (int i = 0; i < n; ++i)
    {
        const __m128 kept = stage.keptOdd();
        const __m128 sum = _mm_mul_ps(_mm_add_ps(stage.step(_mm_load_ps(buf + 4 * i)), kept), gain);
        alignas(16) float frame[4];
        _mm_store_ps(frame, sum);
        left[i] = frame[0];
        right[i] = frame[1];
    }
}

// Number of 2x stages for a factor, or -1 when the factor is not implemented.
int stagesOf(int factor) noexcept
{
    switch (factor)
    {
    case 1:
        return 0;
    case 2:
        return 1;
    case 4:
        return 2;
    case 8:
        return 3;
    case 16:
        return 4;
    case 32:
        return 5;
    default:
        return -1;
    }
}

bool isAligned(const float* p) noexcept
{
    return (reinterpret_cast<uintptr_t>(p) & 15u) == 0;
}

// The framework's assertion line, logged instead of thrown: this runs inside a render.
void logBadAlignment() noexcept
{
    HB_STD::debugPrint("%s", HB_ASSERT_TEXT("bad memory alignment"));
}

} // namespace

void HB_Polyphase::reset() noexcept
{
    std::memset(mUp, 0, sizeof(mUp));
    std::memset(mDown, 0, sizeof(mDown));
}

void HB_Polyphase::upsampleBlock(float* out, const float* left, const float* right, int n,
                                 int stages) noexcept
{
    if (n <= 0) return;
    if (stages == 0)
    {
        interleave(n, left, right, out);
        return;
    }
    if (stages <= 3)
    {
        upFromArrays(mUp[0].v, kLanesS, out, left, right, n);
        for (int s = 1; s < stages; ++s)
            upInPlace(mUp[s].v, kLanesS, out, n << s);
    }
    else
    {
        upFromArrays(mUp[0].v, kLanesA, out, left, right, n);
        for (int s = 1; s < stages; ++s)
            upInPlace(mUp[s].v, kLanesA, out, n << s);
    }
}

void HB_Polyphase::downsampleBlock(float* left, float* right, float* in, int n, int stages) noexcept
{
    if (n <= 0) return;
    if (stages == 0)
    {
        const float* src = in;
        deInterleave(n, src, left, right);
        return;
    }
    const LaneCoefficients<kLongSections>& lanes = stages <= 3 ? kLanesB : kLanesA;
    for (int s = stages - 1; s > 0; --s)
        downInPlace(mDown[s].v, lanes, in, n << s);
    downToArrays(mDown[0].v, lanes, left, right, in, n, 1.0f / float(1 << stages));
}

void HB_Polyphase::upsample_Interleave(float* out, const float* left, const float* right, int n,
                                       int factor) noexcept
{
    upsampleWithResetAt(out, left, right, n, factor, -1);
}

void HB_Polyphase::downsample_DeInterleave(float* left, float* right, float* in, int n, int factor) noexcept
{
    downsampleWithResetAt(left, right, in, n, factor, -1);
}

void HB_Polyphase::upsampleWithResetAt(float* out, const float* left, const float* right, int n, int factor,
                                       int resetPos) noexcept
{
    int stages = stagesOf(factor);
    if (stages < 0)
    {
        HB_STD::debugPrint(
            "The given oversampling factor %d has not been implemented for upsample_Interleave()", factor);
        stages = 0;
    }
    if (n <= 0) return;
    if (stages > 0 && !isAligned(out))
    {
        logBadAlignment();
        return;
    }
    if (resetPos < 0 || resetPos >= n)
    {
        upsampleBlock(out, left, right, n, stages);
        return;
    }
    upsampleBlock(out, left, right, resetPos, stages);
    std::memset(mUp, 0, sizeof(mUp));
    upsampleBlock(out + (2 * resetPos << stages), left + resetPos, right + resetPos, n - resetPos, stages);
}

void HB_Polyphase::downsampleWithResetAt(float* left, float* right, float* in, int n, int factor,
                                         int resetPos) noexcept
{
    int stages = stagesOf(factor);
    if (stages < 0)
    {
        HB_STD::debugPrint(
            "The given oversampling factor %d has not been implemented for downsample_DeInterleave()",
            factor);
        stages = 0;
    }
    if (n <= 0) return;
    if (stages > 0 && !isAligned(in))
    {
        logBadAlignment();
        return;
    }
    if (resetPos < 0 || resetPos >= n)
    {
        downsampleBlock(left, right, in, n, stages);
        return;
    }
    downsampleBlock(left, right, in, resetPos, stages);
    std::memset(mDown, 0, sizeof(mDown));
    downsampleBlock(left + resetPos, right + resetPos, in + (2 * resetPos << stages), n - resetPos, stages);
}

void HB_Polyphase::interleave(int n, const float* left, const float* right, float* out) noexcept
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m128 l = _mm_loadu_ps(left + i), r = _mm_loadu_ps(right + i);
        _mm_storeu_ps(out + 2 * i, _mm_unpacklo_ps(l, r));
        _mm_storeu_ps(out + 2 * i + 4, _mm_unpackhi_ps(l, r));
    }
    for (; i < n; ++i)
    {
        out[2 * i] = left[i];
        out[2 * i + 1] = right[i];
    }
}

void HB_Polyphase::deInterleave(int n, const float*& src, float*& left, float*& right) noexcept
{
    if (n <= 0) return;
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m128 a = _mm_loadu_ps(src + 2 * i), b = _mm_loadu_ps(src + 2 * i + 4);
        _mm_storeu_ps(left + i, _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_storeu_ps(right + i, _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    for (; i < n; ++i)
    {
        left[i] = src[2 * i];
        right[i] = src[2 * i + 1];
    }
    src += 2 * n;
    left += n;
    right += n;
}
