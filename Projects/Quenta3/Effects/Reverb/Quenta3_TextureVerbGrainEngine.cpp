/*
 * Each call of process adds one sample of every running grain to left and right, drops grains that
 * have finished, and then starts at most one new grain. Grains are taken from a block allocated
 * once and move as pointers between a free list and an active list, so starting one needs no
 * allocation. A start distance behind the write position is worked out for each grain from speed,
 * length, scatter and position, and its length is cut so that it ends before meeting that
 * position. The settings and the write index are plain shared fields, read afresh on each call.
 */
#include "Effects/Reverb/Quenta3_TextureVerbGrainEngine.h"

#include "Core/System/HB_STD_Memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>

namespace Quenta3_TextureVerb
{

namespace
{

// Entry 1023 is sin^2(pi / 2) = 1 and the last entry is practically zero, while entry 0 is small
// but not zero.
struct BaseTable
{
    float v[kWindowSize];
    BaseTable()
    {
        for (int32_t i = 0; i < kWindowSize; ++i)
        {
            const double s = std::sin(std::numbers::pi * double(i + 1) / double(kWindowSize));
            v[i] = static_cast<float>(s * s);
        }
    }
};

// halves away from zero
int32_t roundAway(double x) noexcept
{
    // Clamped before the cast, because converting a float beyond the int32_t range is undefined.
    return static_cast<int32_t>(std::clamp(std::round(x), -2e9, 2e9));
}

int32_t wrapIndex(int64_t i, int32_t length) noexcept
{
    // The C++ remainder keeps the dividend's sign, so -3 with length 8 gives -3 and then 5. The
    // 64-bit argument lets callers add offsets without overflow. length must be above zero.
    const int64_t m = i % length;
    return static_cast<int32_t>(m < 0 ? m + length : m);
}

float windowAt(const float* window, float phase) noexcept
{
    // At the last entry the neighbour index is clamped as well, so phase 2047 returns that entry
    // without reading past the table.
    const int32_t h = std::clamp(static_cast<int32_t>(phase), 0, kWindowSize - 1);
    const float f = phase - float(h);
    return window[h] + (window[std::min(h + 1, kWindowSize - 1)] - window[h]) * f;
}

} // namespace

const float* baseWindow() noexcept
{
    static const BaseTable table; // built once, on first use from any thread
    return table.v;
}

void buildGrainWindow(WindowTable& table, float shape) noexcept
{
    const float s = std::isfinite(shape) ? std::clamp(shape, 0.f, 1.f) : 0.5f;
    // b is where the peak falls within the grain. Keeping it off 0 and 1 keeps both divisors
    // below, b and 1 - b, above zero.
    const float b = std::clamp(s, 0.01f, 0.99f);
    // The exponent grows from 1 at shape 0.75 to 5 at shape 1, which holds the rise back until
    // late. c mirrors it for shapes below 0.25, where 1 / c makes the fall drop early.
    const float rise = s > 0.75f ? (s - 0.75f) * 16.f + 1.f : 1.f;
    const float c = s < 0.25f ? (0.25f - s) * 16.f + 1.f : 1.f;
    const float* base = baseWindow();
    for (int32_t i = 0; i < kWindowSize; ++i)
    {
        const float x = float(i) / float(kWindowSize - 1);
        float k;
        // The rise is stretched over base entries 0 to 1023 and the fall over 1024 to 2047. With
        // shape 0.75, x = 0.375 is half of the rise and reads entry 511.5.
        if (x <= b)
            k = std::pow(x / b, rise) * 1023.f;
        else
        {
            float t = (x - b) / (1.f - b);
            if (s < 0.25f) t = std::pow(t, 1.f / c);
            k = t * 1023.f + 1024.f;
        }
        table.window[i] = windowAt(base, std::clamp(k, 0.f, float(kWindowSize - 1)));
    }
}

GrainEngine::GrainEngine(int32_t bufferSize, GrainBuffer* buffer, WindowTable* windows)
    : mBuffer(buffer), mWindows(windows), mBufferLength(bufferSize)
{
    // If this fails, mGrains stays null and process returns without output.
    void* memory = HB_MALLOC(sizeof(Grain) * kMaxGrains);
    if (!memory) return;
    mGrains = static_cast<Grain*>(memory);
    for (int32_t i = 0; i < kMaxGrains; ++i)
    {
        Grain* g = new (mGrains + i) Grain();
        g->buffer = buffer ? buffer->samples : nullptr;
        // Masking replaces a modulo only when the size is a power of two.
        g->mask = bufferSize - 1;
        std::memset(g->window, 0, sizeof(g->window));
        mFree[mFreeCount++] = g;
    }
}

GrainEngine::~GrainEngine()
{
    // Grain holds plain values and a pointer it does not own, so the memory is released without
    // running destructors.
    if (mGrains) HB_FREE(mGrains);
}

void GrainEngine::setBufferLength(int32_t length) noexcept
{
    mBufferLength = std::max(1, length);
    if (!mGrains) return;
    for (int32_t i = 0; i < kMaxGrains; ++i)
    {
        // Running grains get the new mask too but keep their old start.
        mGrains[i].mask = mBufferLength - 1;
        mGrains[i].buffer = mBuffer ? mBuffer->samples : nullptr;
    }
}

int32_t GrainEngine::spreadDistance(int32_t b) const noexcept
{
    // The largest distance for which 4 + b + d still stays inside the ring, so a start cannot wrap
    // past the write position.
    const int32_t dmax = std::max(0, mBufferLength - b - 5);
    return std::clamp(roundAway(2.0 * rate) - b - 4, 0, dmax);
}

// The samples a grain from start can play before it meets the write position.
int32_t GrainEngine::playable(int32_t start, bool forward, float s, int32_t d) const noexcept
{
    const int32_t w = mBuffer ? mBuffer->writeIndex : 0;
    const int32_t avail =
        forward ? wrapIndex(int64_t(w) - start, mBufferLength) : wrapIndex(int64_t(start) - w, mBufferLength);
    if (avail <= 4) return 0;
    // This is the speed at which grain and write position approach each other. d is 1 while
    // recording and 0 when frozen. With 1004 samples available at speed 1.5 while recording, a
    // forward grain closes 0.5 per sample and gets 1000 / 0.5 = 2000, a backward one 1000 / 2.5 =
    // 400.
    const float r = forward ? std::max(s, 0.000001f) - float(d) : std::max(s, 0.000001f) + float(d);
    if (r <= 0.000001f) return mBufferLength;
    return static_cast<int32_t>(std::min(std::floor(float(avail - 4) / r), 2e9f));
}

// Estimates a grain's length from the current settings without drawing random numbers, for
// updateStartRate.
int32_t GrainEngine::playableLength(int32_t dir) const noexcept
{
    const bool forward = dir >= 0;
    const float s = std::max(std::fabs(speed), 0.f);
    const int32_t b = static_cast<int32_t>(std::ceil(s));
    const float g = (100.f - position) / 100.f;
    const float j = std::ceil(std::fabs(scatter) * g);
    // A forward grain gains s - 1 samples on the recording per step, so speed 1.5 over 4800
    // samples needs a lead of 2400.
    const float f = forward ? std::max(s - 1.f, 0.f) * float(grainLength)
                            : std::max(s + 1.f, 0.f) * float(grainLength) * g;
    const int32_t dmax = std::max(0, mBufferLength - b - 5);
    const int32_t a = static_cast<int32_t>(std::min(std::ceil(f), 2e9f));
    const int32_t d0 = std::min(dmax, std::max(0, int32_t(std::min(float(a - b) + j, 2e9f))));
    const int32_t dpos = spreadDistance(b);
    // Position 0 gives g = 1 and moves the start out to the two-second distance. Position 100
    // gives g = 0 and leaves the nearest usable distance d0.
    const int32_t d = std::clamp(d0 + static_cast<int32_t>(float(std::max(dpos - d0, 0)) * g), 0, dmax);
    const int32_t w = mBuffer ? mBuffer->writeIndex : 0;
    const int32_t start = wrapIndex(int64_t(w) - 4 - b - d, mBufferLength);
    const int32_t length = playable(start, forward, s, frozen ? 0 : 1);
    const int32_t twoSeconds = roundAway(2.0 * rate);
    const int32_t cap =
        forward ? std::max(512, twoSeconds)
                : (frozen ? mBufferLength : std::max(1, roundAway(double(twoSeconds) * std::max(g, 0.05f))));
    return std::min(length, cap);
}

void GrainEngine::updateStartRate() noexcept
{
    if (mode != kRandom) return;
    const float a = std::clamp(direction / 100.f, 0.f, 1.f);
    mPlayableForward = std::max(1, playableLength(1));
    mPlayableBackward = std::max(1, playableLength(-1));
    const float r = std::max(rate, 1.f);
    const float mean = (float(mPlayableBackward) * (1.f - a) + float(mPlayableForward) * a) / r;
    // Turns the wanted number of overlapping grains into a chance per sample. With spacing 12, a
    // mean of 0.2 s or more and a rate of 48000, that is 60 starts per second, or 0.00125.
    const float p = std::max(0.f, float(spacing) / std::min(0.2f, std::max(0.001f, mean))) / r;
    mStartProbability = std::clamp(p, 0.0005f, 0.5f);
}

float GrainEngine::readGrain(const Grain& g, float at) const noexcept
{
    // floor, not truncation, keeps the fraction between 0 and 1 for backward grains: -0.25 reads
    // between -1 and 0 with fraction 0.75. The mask then wraps negative indexes too.
    const float fl = std::floor(at);
    const int32_t i = static_cast<int32_t>(fl);
    const float a = g.buffer[(g.start + i) & g.mask];
    const float b = g.buffer[(g.start + i + 1) & g.mask];
    return a + (b - a) * (at - fl);
}

void GrainEngine::render(float& left, float& right) noexcept
{
    int32_t i = 0;
    // The path depends on a grain's place in mActive: with five active, indexes 0 and 1 run here
    // and the last three below.
    for (; i + 4 <= mActiveCount; ++i) // the grouped path
    {
        Grain& g = *mActive[i];
        const float v = readGrain(g, g.position);
        const float h = std::min(1.f, std::fabs(g.position) * g.inverseLength) * float(kWindowSize - 1);
        const float y = v * windowAt(g.window, h);
        left += y * g.pan;
        right += y * (1.f - g.pan);
        g.position += g.increment;
    }
    for (; i < mActiveCount; ++i) // the single path
    {
        Grain& g = *mActive[i];
        float v = readGrain(g, g.position);
        if (std::fabs(g.increment) > 1.f) v = 0.5f * (v + readGrain(g, g.position + g.increment));
        const float phase =
            std::clamp(std::fabs(g.position) / float(g.length), 0.f, 1.f) * float(kWindowSize - 1);
        // Forces the first sample to zero, since the window's first entry is not exactly zero.
        const float y = g.position == 0.f ? 0.f : v * windowAt(g.window, phase);
        left += y * g.pan;
        right += y * (1.f - g.pan);
        g.position += g.increment;
    }
}

void GrainEngine::toFreeList(Grain* g) noexcept
{
    g->position = 0.f;
    if (mFreeCount < kMaxGrains) mFree[mFreeCount++] = g;
}

void GrainEngine::retire() noexcept
{
    for (int32_t i = 0; i < mActiveCount;)
    {
        Grain* g = mActive[i];
        const float len = float(g->length);
        if (g->position >= len || g->position <= -len)
        {
            toFreeList(g);
            // The last active grain fills the gap, so i is not advanced and that grain is checked
            // next.
            mActive[i] = mActive[--mActiveCount];
            continue;
        }
        ++i;
    }
}

void GrainEngine::tryStart() noexcept
{
    if (mFreeCount <= 0) return;
    bool start = false;
    if (mode == kSpaced)
        start = mActiveCount < spacing && timeSinceStart >= float(grainLength) / float(std::max(1, spacing));
    else if (mode == kRandom)
        start = mActiveCount < spacing && random.next() < mStartProbability;
    else if (mActiveCount < kMaxGrains && pendingTriggers >= 1)
    {
        --pendingTriggers;
        start = true;
    }
    if (start) startGrain(mFree[--mFreeCount]);
}

// The caller has already taken g off the free list, so every way out must put it on the active
// list or give it back.
void GrainEngine::startGrain(Grain* g) noexcept
{
    timeSinceStart = 0.f;
    // Width 0 fixes pan at 0.5; width 50 lets a draw from 0 to 1 span 0.25 to 0.75.
    const float f = (1.f - width / 100.f) * 0.5f;
    g->pan = f + (1.f - 2.f * f) * random.next();
    float l = speed + jitter * (2.f * random.next() - 1.f);
    // A speed near zero would leave the grain almost standing still and never retired.
    if (std::fabs(l) < 0.01f) l = l < 0.f ? -0.01f : 0.01f;
    const bool forwardDraw = random.next() * 100.f <= direction;
    g->increment = forwardDraw ? l : -l;
    const float y = scatter * (2.f * random.next() - 1.f);

    // Jitter can make l negative and so reverse the drawn direction; the sign of the increment
    // decides.
    const bool forward = g->increment >= 0.f;
    const float s = std::fabs(l);
    const int32_t b = static_cast<int32_t>(std::ceil(s));
    const int32_t dd = frozen ? 0 : 1;
    const float e = frozen ? 48.f : 96.f;
    const float fF = forward ? std::max(s - float(dd), 0.f) : s + float(dd);
    const float gG = (100.f - position) / 100.f;
    // Fast forward grains are shortened: at speed 5 the factor is 0.5, so 4800 becomes 2400.
    const float h = forward && s > 2.5f ? 2.5f / s : 1.f;
    const float k = forward ? h * float(grainLength) : float(grainLength);
    const float lmin = std::max(k, e);
    const int32_t dmax = std::max(0, mBufferLength - b - 5);
    const int32_t dpos = spreadDistance(b);
    const float a = forward ? std::ceil(fF * lmin) : std::ceil(gG * fF * lmin);
    const int32_t d0 =
        std::min(dmax, std::max(0, int32_t(std::min(a - float(b) + std::ceil(std::fabs(scatter)), 2e9f))));
    const int32_t d = std::clamp(d0 + static_cast<int32_t>(float(std::max(dpos - d0, 0)) * gG), 0, dmax);
    const int32_t w = mBuffer ? mBuffer->writeIndex : 0;
    const int32_t offset = roundAway(double(gG) * std::trunc(double(y)));
    g->start = wrapIndex(int64_t(w) - 4 - b - d + offset, mBufferLength);

    const int32_t z = std::min(playable(g->start, forward, s, dd),
                               std::max(int32_t(e), roundAway(double(h) * grainLength)));
    if (float(z) < e)
    {
        toFreeList(g);
        return;
    }
    if (mWindows)
    {
        if (shape != mWindows->builtShape)
        {
            mWindows->builtShape = shape;
            buildGrainWindow(*mWindows, shape);
        }
        // Each grain keeps its own copy, so a later shape change does not alter grains already
        // sounding. The table must already match builtShape, because an equal shape skips the
        // build.
        std::memcpy(g->window, mWindows->window, sizeof(g->window));
    }
    g->length = z;
    g->inverseLength = 1.f / float(z);
    g->position = 0.f;
    if (mActiveCount < kMaxGrains)
        mActive[mActiveCount++] = g;
    else
        toFreeList(g);
}

void GrainEngine::process(float& left, float& right) noexcept
{
    if (!mGrains || !mBuffer || !mBuffer->samples) return;
    timeSinceStart += speed;
    if (mode == kRandom)
    {
        if (countdown < 1)
        {
            updateStartRate();
            // At 48000 the reload is 12, so twelve calls count down before the next estimate.
            countdown = countdownReload = std::max(1, static_cast<int32_t>(rate / 4000.f));
        }
        else
            --countdown;
    }
    render(left, right);
    // Retiring first frees a slot that tryStart can use in the same sample. The new grain is first
    // heard on the next call.
    retire();
    tryStart();
}

} // namespace Quenta3_TextureVerb
