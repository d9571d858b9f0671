/*
 * Checks the polyphase oversampler from outside: its way up (two channel arrays to interleaved
 * frames), its way down, and the interleaving helpers. Most tests compare runs bit for bit,
 * against scalar arithmetic, against the same stream cut into other call lengths, or against a
 * second object with the same past. The helpers upInCalls and downInCalls carry one object's
 * histories through a whole stream, so the objects must be built afresh or warmed alike before
 * their outputs can be compared. Only the settling and frequency tests use tolerances.
 */
#include "DSP/HB_Polyphase.h"

#include "DSP/Dsp2TestBuffers.h"
#include "TestSupport.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <utility>
#include <vector>

namespace
{

// Factor 1 is the plain copy; the others are the powers of two that the converter filters.
constexpr int kFactors[] = {1, 2, 4, 8, 16, 32};

// The generator is seeded anew on each call, so the same n and seed give the same samples again.
std::vector<float> noise(int n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v)
        x = dist(gen);
    return v;
}

// Up-converts a whole stream in calls of the given lengths; returns the interleaved result.
std::vector<float> upInCalls(HB_Polyphase& p, const std::vector<float>& l, const std::vector<float>& r,
                             int factor, const std::vector<int>& lengths)
{
    std::vector<float> result;
    int pos = 0;
    for (int len : lengths)
    {
        // Each call writes into its own aligned buffer, because factors above 1 refuse a
        // misaligned one. A length of 0 is allowed and adds nothing; the lengths together must not
        // exceed the input's size.
        AlignedFloats out(2 * len * factor);
        p.upsample_Interleave(out.data(), l.data() + pos, r.data() + pos, len, factor);
        const std::vector<float> part = out.copy();
        result.insert(result.end(), part.begin(), part.end());
        pos += len;
    }
    return result;
}

// Down-converts an interleaved stream in calls of the given base-rate lengths.
void downInCalls(HB_Polyphase& p, const std::vector<float>& frames, int factor,
                 const std::vector<int>& lengths, std::vector<float>& l, std::vector<float>& r)
{
    int pos = 0;
    for (int len : lengths)
    {
        AlignedFloats in(2 * len * factor);
        // Positions count base-rate frames, so they are scaled by two channels and the factor: pos
        // 37 at factor 4 starts at float 296.
        std::copy(frames.begin() + 2 * pos * factor, frames.begin() + 2 * (pos + len) * factor, in.data());
        std::vector<float> outL(len), outR(len);
        p.downsample_DeInterleave(outL.data(), outR.data(), in.data(), len, factor);
        // Results are appended, so a caller wanting only this stream passes empty vectors.
        l.insert(l.end(), outL.begin(), outL.end());
        r.insert(r.end(), outR.begin(), outR.end());
        pos += len;
    }
}

// Magnitude of one frequency (cycles per sample) in every second float starting at channel.
double toneMagnitude(const std::vector<float>& frames, int firstFrame, double frequency)
{
    double re = 0.0, im = 0.0;
    // The frames before firstFrame are skipped so that the filters' start-up does not blur the
    // measurement; firstFrame must be below the number of frames.
    const int count = int(frames.size() / 2) - firstFrame;
    for (int i = 0; i < count; ++i)
    {
        const double w = 2.0 * M_PI * frequency * i;
        // Only the left float of each frame is read. Correlating with both cosine and sine and
        // taking the hypotenuse makes the result independent of phase; a sine of amplitude 1
        // measures about 0.5.
        re += frames[2 * (firstFrame + i)] * std::cos(w);
        im += frames[2 * (firstFrame + i)] * std::sin(w);
    }
    return std::hypot(re, im) / count;
}

} // namespace

TEST(Dsp2Polyphase, ConstantStaysConstantAtEveryFactor)
{
    for (int factor : kFactors)
    {
        SCOPED_TRACE(factor);
        HB_Polyphase p;
        const int n = 64;
        std::vector<float> inL(n, 0.7f), inR(n, -0.3f), outL(n), outR(n);
        AlignedFloats frames(2 * n * factor);
        // The filters are recursive and start from zero, so a constant needs time to settle. Only
        // the last of the 100 blocks is checked on the way up, and the output arrays hold only
        // that block after the loop.
        for (int block = 0; block < 100; ++block)
        {
            p.upsample_Interleave(frames.data(), inL.data(), inR.data(), n, factor);
            if (block == 99)
            {
                // The last frame of the block, left then right.
                EXPECT_NEAR(frames[2 * n * factor - 2], 0.7f, 1e-5);
                EXPECT_NEAR(frames[2 * n * factor - 1], -0.3f, 1e-5);
            }
            p.downsample_DeInterleave(outL.data(), outR.data(), frames.data(), n, factor);
        }
        for (int i = 0; i < n; ++i)
        {
            EXPECT_NEAR(outL[i], 0.7f, 1e-5);
            EXPECT_NEAR(outR[i], -0.3f, 1e-5);
        }
    }
}

TEST(Dsp2Polyphase, ImpulseAtFactorTwoGivesTheBranchResponses)
{
    HB_Polyphase p;
    p.reset();
    std::vector<float> l(4, 0.0f), r(4, 0.0f);
    l[0] = 1.0f;
    AlignedFloats out(16);
    p.upsample_Interleave(out.data(), l.data(), r.data(), 4, 2);
    // even branch first: c0 * c2 of set S; then the odd branch: c1 * c3
    EXPECT_NEAR(out[0], 0.0800698f, 1e-7);
    // With zero histories each section gives c * x, so the first output is the product of its
    // branch's coefficients: about 0.08007 here and 0.34773 for the odd branch.
    EXPECT_FLOAT_EQ(out[0], 0.12073212f * 0.66320205f);
    // The right channel had no impulse, so a nonzero value here would mean the channels leak into
    // each other.
    EXPECT_FLOAT_EQ(out[1], 0.0f);
    EXPECT_FLOAT_EQ(out[2], 0.39036217f * 0.8907868f);
    EXPECT_FLOAT_EQ(out[3], 0.0f);
}

namespace
{

// One lane of a 2x stage as plain scalar arithmetic: y = c (x - y1) + x1 per section, section
// k+1's previous input being section k's previous output.
struct LaneCascade
{
    // The whole history of the cascade: out[k] is section k's last output and prevIn the last
    // input. No section stores its own previous input, since that is the previous output of the
    // section before it.
    std::vector<float> c, out;
    float prevIn = 0.0f;

    // Members are initialised in the order they are declared, so c is already filled when out
    // takes its size from it. Declaring out first would read the size too early.
    explicit LaneCascade(std::vector<float> coefficients) : c(std::move(coefficients)), out(c.size(), 0.0f) {}
    float step(float x)
    {
        // Traced with {0.12073212, 0.66320205} and the inputs 1, 0: the first step returns
        // 0.08007. In the second, section 0 gives 0.12073 * (0 - 0.12073) + 1 = 0.98542, and
        // section 1 gives 0.66320 * (0.98542 - 0.08007) + 0.12073 = 0.72116.
        float input = x, previousInput = prevIn;
        for (size_t k = 0; k < c.size(); ++k)
        {
            const float y = c[k] * (input - out[k]) + previousInput;
            // The old output must be saved before the next line overwrites it, as the next section
            // needs it as its previous input.
            previousInput = out[k];
            out[k] = y;
            input = y;
        }
        prevIn = x;
        return input;
    }
};

} // namespace

// Factor 2 sample by sample: up, the even branch (set S, coefficients 0 and 2) and the odd one (1
// and 3) each take every input and give the two frames; down, the even branch (set B, even
// coefficients) takes each pair's first frame, the odd one its second, and a frame is the even
// output plus the odd output of the previous pair, halved. The vector stages give these bits.
TEST(Dsp2Polyphase, FactorTwoIsThePlainBranchArithmetic)
{
    const std::vector<float> up[2] = {{0.12073212f, 0.66320205f}, {0.39036217f, 0.8907868f}};
    // Six sections per branch, taken alternately from one rising set of twelve coefficients.
    const std::vector<float> down[2] = {
        {0.036681503f, 0.27463177f, 0.561099f, 0.76974183f, 0.8922608f, 0.96209455f},
        {0.13654763f, 0.42313862f, 0.67754006f, 0.83988965f, 0.931542f, 0.9878164f}};
    const int n = 150;
    const std::vector<float> l = noise(n, 5), r = noise(n, 6);
    std::vector<float> expectedUp, expectedL, expectedR;
    {
        LaneCascade upLanes[2][2] = {{LaneCascade(up[0]), LaneCascade(up[0])}, {LaneCascade(up[1]), LaneCascade(up[1])}};
        LaneCascade downLanes[2][2] = {{LaneCascade(down[0]), LaneCascade(down[0])},
                                       {LaneCascade(down[1]), LaneCascade(down[1])}};
        // Holds the odd branch's output for one pair, per channel; it starts at zero like the
        // histories of a reset object.
        float keptOdd[2] = {0.0f, 0.0f};
        for (int i = 0; i < n; ++i)
        {
            const float x[2] = {l[i], r[i]};
            float frames[2][2]; // [branch][channel]
            for (int branch = 0; branch < 2; ++branch)
                for (int ch = 0; ch < 2; ++ch)
                    frames[branch][ch] = upLanes[branch][ch].step(x[ch]);
            // Frame order in the interleaved stream: even left, even right, odd left, odd right.
            for (int branch = 0; branch < 2; ++branch)
                for (int ch = 0; ch < 2; ++ch)
                    expectedUp.push_back(frames[branch][ch]);
            for (int ch = 0; ch < 2; ++ch)
            {
                // This must read keptOdd before it is replaced below; otherwise the odd output of
                // the same pair would be added instead of the previous one.
                const float even = downLanes[0][ch].step(frames[0][ch]);
                (ch == 0 ? expectedL : expectedR).push_back((even + keptOdd[ch]) * 0.5f);
                keptOdd[ch] = downLanes[1][ch].step(frames[1][ch]);
            }
        }
    }
    HB_Polyphase p;
    p.reset();
    // The lengths add up to n = 150. Short and odd lengths make the histories cross call borders
    // at many positions.
    const std::vector<int> lengths = {1, 6, 7, 8, 13, 64, 51};
    EXPECT_EQ(upInCalls(p, l, r, 2, lengths), expectedUp);
    std::vector<float> downL, downR;
    // The way down is fed the scalar result, not the object's own, so a fault on the way up cannot
    // disturb this check.
    downInCalls(p, expectedUp, 2, lengths, downL, downR);
    EXPECT_EQ(downL, expectedL);
    EXPECT_EQ(downR, expectedR);
}

TEST(Dsp2Polyphase, SplitCallsEqualOneCall)
{
    const int n = 200;
    const std::vector<float> l = noise(n, 1), r = noise(n, 2);
    // Each row adds up to n = 200. The row with a leading 0 shows that an empty call leaves the
    // histories as they were.
    const std::vector<std::vector<int>> splits = {{1, 199}, {37, 163}, {64, 64, 72}, {199, 1}, {0, 200}};
    for (int factor : kFactors)
    {
        SCOPED_TRACE(factor);
        // One object serves both directions, since the ways up and down keep separate histories.
        HB_Polyphase whole;
        const std::vector<float> upWhole = upInCalls(whole, l, r, factor, {n});
        std::vector<float> downWholeL, downWholeR;
        downInCalls(whole, upWhole, factor, {n}, downWholeL, downWholeR);

        std::vector<std::vector<int>> cases = splits;
        cases.push_back(std::vector<int>(n, 1)); // one frame per call
        for (const std::vector<int>& lengths : cases)
        {
            HB_Polyphase parts;
            EXPECT_EQ(upInCalls(parts, l, r, factor, lengths), upWhole);
            std::vector<float> downL, downR;
            // The input is the whole run's output, so the two ways down differ only in how the
            // calls are cut.
            downInCalls(parts, upWhole, factor, lengths, downL, downR);
            EXPECT_EQ(downL, downWholeL);
            EXPECT_EQ(downR, downWholeR);
        }
    }
}

TEST(Dsp2Polyphase, FactorOneCopiesAndLeavesTheHistories)
{
    const int n = 50;
    const std::vector<float> l = noise(n, 3), r = noise(n, 4);
    HB_Polyphase touched, untouched;
    // Both objects first run at factor 4 so that their histories are not zero. With fresh objects,
    // a factor 1 call that cleared the histories would go unnoticed.
    for (HB_Polyphase* p : {&touched, &untouched})
        upInCalls(*p, l, r, 4, {n});

    AlignedFloats frames(2 * n);
    touched.upsample_Interleave(frames.data(), l.data(), r.data(), n, 1);
    for (int i = 0; i < n; ++i)
    {
        EXPECT_EQ(frames[2 * i], l[i]);
        EXPECT_EQ(frames[2 * i + 1], r[i]);
    }
    std::vector<float> backL(n), backR(n);
    touched.downsample_DeInterleave(backL.data(), backR.data(), frames.data(), n, 1);
    EXPECT_EQ(backL, l);
    EXPECT_EQ(backR, r);

    // both objects continue identically at factor 4
    EXPECT_EQ(upInCalls(touched, l, r, 4, {n}), upInCalls(untouched, l, r, 4, {n}));
}

TEST(Dsp2Polyphase, UnsupportedFactorLogsAndActsAsFactorOne)
{
    const int n = 8;
    const std::vector<float> l = noise(n, 5), r = noise(n, 6);
    HB_Polyphase p;
    LogCapture log;

    // Room for three times n frames, filled with a marker: only the first 16 of the 48 floats may
    // change, because the call acts as factor 1.
    AlignedFloats out(2 * n * 3, 99.0f);
    p.upsample_Interleave(out.data(), l.data(), r.data(), n, 3);
    EXPECT_EQ(log.text(),
              "The given oversampling factor 3 has not been implemented for upsample_Interleave()\n");
    for (int i = 0; i < n; ++i)
    {
        EXPECT_EQ(out[2 * i], l[i]);
        EXPECT_EQ(out[2 * i + 1], r[i]);
    }
    for (size_t i = 2 * n; i < out.size(); ++i)
        EXPECT_EQ(out[i], 99.0f) << "beyond n frames at " << i;

    log.clear();
    std::vector<float> backL(n, 5.0f), backR(n, 5.0f);
    // The first n frames of out now hold l and r unchanged, so a plain copy must give both back.
    p.downsample_DeInterleave(backL.data(), backR.data(), out.data(), n, 3);
    EXPECT_EQ(log.text(),
              "The given oversampling factor 3 has not been implemented for downsample_DeInterleave()\n");
    EXPECT_EQ(backL, l);
    EXPECT_EQ(backR, r);

    // logged on every call, also for the other unsupported factors
    log.clear();
    for (int factor : {0, -2, 64})
        p.upsample_Interleave(out.data(), l.data(), r.data(), n, factor);
    // One line for each of the three calls, so repeated messages are not suppressed.
    EXPECT_EQ(log.lines().size(), 3u);
    EXPECT_TRUE(log.contains("factor -2 has not been implemented"));
}

TEST(Dsp2Polyphase, ResetInsideTheBlock)
{
    const int n = 40, factor = 4;
    const std::vector<float> l = noise(n, 7), r = noise(n, 8);
    const std::vector<float> warmL = noise(n, 9), warmR = noise(n, 10);

    // Each call builds an object with the same nonzero histories in both directions, so any two
    // warmed objects are interchangeable until they are used.
    auto warmed = [&]
    {
        HB_Polyphase p;
        const std::vector<float> frames = upInCalls(p, warmL, warmR, factor, {n});
        std::vector<float> dl, dr;
        downInCalls(p, frames, factor, {n}, dl, dr);
        return p;
    };
    auto upWithReset = [&](HB_Polyphase& p, int resetPos)
    {
        AlignedFloats out(2 * n * factor);
        p.upsampleWithResetAt(out.data(), l.data(), r.data(), n, factor, resetPos);
        return out.copy();
    };

    HB_Polyphase plain = warmed();
    const std::vector<float> plainOut = upInCalls(plain, l, r, factor, {n});
    // Positions outside 0 to n - 1 mean that no reset happens in this block.
    for (int noReset : {-1, n, n + 5})
    {
        HB_Polyphase p = warmed();
        EXPECT_EQ(upWithReset(p, noReset), plainOut) << noReset;
    }
    {
        HB_Polyphase p = warmed(), fresh;
        // A reset at frame 0 discards the warm history before any output, so the result is a fresh
        // object's.
        EXPECT_EQ(upWithReset(p, 0), upInCalls(fresh, l, r, factor, {n}));
    }

    // reset at frame 15: the head continues the history, the tail starts fresh
    const int at = 15;
    HB_Polyphase p = warmed(), fresh;
    const std::vector<float> out = upWithReset(p, at);
    // The split falls at float 2 * 15 * 4 = 120 of 320.
    const std::vector<float> head(out.begin(), out.begin() + 2 * at * factor);
    const std::vector<float> tail(out.begin() + 2 * at * factor, out.end());
    EXPECT_EQ(head, std::vector<float>(plainOut.begin(), plainOut.begin() + 2 * at * factor));
    const std::vector<float> tailL(l.begin() + at, l.end()), tailR(r.begin() + at, r.end());
    EXPECT_EQ(tail, upInCalls(fresh, tailL, tailR, factor, {n - at}));

    // the down direction kept its history: it continues like the untouched object's
    std::vector<float> aL, aR, bL, bR;
    // Both objects get the same frames, so any difference could only come from their way down
    // histories, which a reset on the way up must not touch.
    downInCalls(p, plainOut, factor, {n}, aL, aR);
    downInCalls(plain, plainOut, factor, {n}, bL, bR);
    EXPECT_EQ(aL, bL);
    EXPECT_EQ(aR, bR);

    // and the same on the way down
    HB_Polyphase down = warmed(), downFresh, downPlain = warmed();
    AlignedFloats in(2 * n * factor);
    std::copy(plainOut.begin(), plainOut.end(), in.data());
    std::vector<float> dl(n), dr(n);
    down.downsampleWithResetAt(dl.data(), dr.data(), in.data(), n, factor, at);
    std::vector<float> headL, headR, freshL, freshR;
    // downPlain runs only the first 15 frames from the warm history, and downFresh the remaining
    // 25 from zero; joined, they are what the single call with a reset must give.
    downInCalls(downPlain, plainOut, factor, {at}, headL, headR);
    downInCalls(downFresh, std::vector<float>(plainOut.begin() + 2 * at * factor, plainOut.end()), factor,
                {n - at}, freshL, freshR);
    EXPECT_EQ(std::vector<float>(dl.begin(), dl.begin() + at), headL);
    EXPECT_EQ(std::vector<float>(dl.begin() + at, dl.end()), freshL);
    EXPECT_EQ(std::vector<float>(dr.begin() + at, dr.end()), freshR);
}

TEST(Dsp2Polyphase, MisalignedBufferIsLoggedAndNothingIsConverted)
{
    const int n = 16;
    const std::vector<float> l = noise(n, 11), r = noise(n, 12);
    for (int factor : {2, 4, 8, 16, 32})
    {
        SCOPED_TRACE(factor);
        HB_Polyphase p;
        LogCapture log;
        // The last argument shifts the data off its alignment, and 3.0f marks the floats so that
        // any write shows.
        AlignedFloats out(2 * n * factor, 3.0f, 1);
        EXPECT_NO_THROW(p.upsample_Interleave(out.data(), l.data(), r.data(), n, factor));
        // The source line number is left out of the match, so edits to that source do not break
        // the test.
        EXPECT_TRUE(log.contains("Assert failed at HarbelFrame/DSP/HB_Polyphase.cpp line "));
        EXPECT_TRUE(log.contains(": \"bad memory alignment\""));
        EXPECT_EQ(out.copy(), std::vector<float>(out.size(), 3.0f));

        log.clear();
        // The same misaligned buffer now serves as input; the outputs must keep their marker.
        std::vector<float> dl(n, 4.0f), dr(n, 4.0f);
        EXPECT_NO_THROW(p.downsample_DeInterleave(dl.data(), dr.data(), out.data(), n, factor));
        EXPECT_TRUE(log.contains("\"bad memory alignment\""));
        EXPECT_EQ(dl, std::vector<float>(n, 4.0f));
    }
    // factor 1 needs no alignment
    LogCapture log;
    HB_Polyphase p;
    AlignedFloats out(2 * n, 0.0f, 1);
    p.upsample_Interleave(out.data(), l.data(), r.data(), n, 1);
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(out[0], l[0]);
}

TEST(Dsp2Polyphase, HalfBandRejectsImagesAndAliases)
{
    const int n = 4096;
    // up: a tone at 0.1 of the base rate sits at 0.05 of the 2x rate, its image at 0.45
    std::vector<float> l(n), r(n);
    // Doubling the rate halves the tone's relative frequency, 0.1 / 2 = 0.05, and its mirror lands
    // at (1 - 0.1) / 2 = 0.45.
    for (int i = 0; i < n; ++i)
        l[i] = r[i] = float(std::sin(2.0 * M_PI * 0.1 * i));
    HB_Polyphase up;
    const std::vector<float> frames = upInCalls(up, l, r, 2, {n});
    // The first 1000 frames are skipped as start-up. The magnitude expected is half the sine's
    // amplitude, hence 0.5.
    const double wanted = toneMagnitude(frames, 1000, 0.05);
    const double image = toneMagnitude(frames, 1000, 0.45);
    EXPECT_NEAR(wanted, 0.5, 0.01);
    EXPECT_LT(image / wanted, 3e-3); // set S: about -54 dB at 0.45

    // down: a tone at 0.4 of the 2x rate lies above the base Nyquist and must not fold back to 0.2
    std::vector<float> high(2 * 2 * n);
    // At the base rate 0.4 becomes 0.8 cycles per sample, which would appear at 1 - 0.8 = 0.2 if
    // the filter let it through.
    for (int i = 0; i < 2 * n; ++i)
        high[2 * i] = high[2 * i + 1] = float(std::sin(2.0 * M_PI * 0.4 * i));
    HB_Polyphase down;
    std::vector<float> dl, dr;
    downInCalls(down, high, 2, {n}, dl, dr);
    // toneMagnitude expects interleaved frames and reads their left floats, so the base-rate
    // channel is spread out with zeros on the right.
    std::vector<float> asFrames(2 * n);
    for (int i = 0; i < n; ++i)
        asFrames[2 * i] = dl[i];
    EXPECT_LT(toneMagnitude(asFrames, 1000, 0.2), 1e-4); // set B: below -100 dB
}

TEST(Dsp2Polyphase, NonFiniteInputDoesNotStickAfterReset)
{
    const int n = 32;
    // Each section feeds its last output back into the next one, so a NaN would stay in the
    // histories for good, and an infinity soon turns into a NaN through inf - inf. Only clearing
    // the histories ends this.
    std::vector<float> l(n, NAN), r(n, INFINITY);
    HB_Polyphase p;
    AlignedFloats frames(2 * n * 8);
    std::vector<float> dl(n), dr(n);
    p.upsample_Interleave(frames.data(), l.data(), r.data(), n, 8);
    p.downsample_DeInterleave(dl.data(), dr.data(), frames.data(), n, 8);
    p.reset();
    std::fill(l.begin(), l.end(), 0.25f);
    std::fill(r.begin(), r.end(), 0.25f);
    p.upsample_Interleave(frames.data(), l.data(), r.data(), n, 8);
    p.downsample_DeInterleave(dl.data(), dr.data(), frames.data(), n, 8);
    // Only finiteness is asked for, since the filters are still settling on 0.25.
    for (int i = 0; i < n; ++i)
        EXPECT_TRUE(std::isfinite(dl[i]) && std::isfinite(dr[i]));
}

// Every frame lands where the plain copy puts it, on the eight- and four-frame roads and in the
// frames after the last whole step, for counts around both steps.
TEST(Dsp2Polyphase, InterleavingMovesEveryFrameOnBothRoads)
{
    // The register setting is shared by all objects and would outlast this test. A destructor
    // restores it even when a failing ASSERT returns early.
    struct KeepWide
    {
        ~KeepWide() { HB_Polyphase::allowWideRegisters(true); }
    } keepWide;
    // 37 is no multiple of 8 or 4, so the largest count also leaves frames over after the whole
    // steps.
    constexpr int kMax = 37;
    float left[kMax], right[kMax], frames[2 * kMax];
    for (int i = 0; i < kMax; ++i)
    {
        // Left values are positive and right ones negative, each different, so a swapped channel
        // or a shifted frame cannot pass by chance.
        left[i] = float(i) + 0.25f;
        right[i] = -float(i) - 0.5f;
    }
    for (const bool wide : {true, false})
        for (const int n : {0, 1, 3, 4, 7, 8, 9, 12, 15, 16, 17, 31, 32, 37})
        {
            SCOPED_TRACE(testing::Message() << (wide ? "wide " : "narrow ") << n);
            HB_Polyphase::allowWideRegisters(wide);
            // Refilled for each count, so that a write beyond n frames shows up as a lost marker.
            std::fill(std::begin(frames), std::end(frames), 99.f);
            HB_Polyphase::interleave(n, left, right, frames);
            for (int i = 0; i < kMax; ++i)
            {
                ASSERT_EQ(frames[2 * i], i < n ? left[i] : 99.f) << i;
                ASSERT_EQ(frames[2 * i + 1], i < n ? right[i] : 99.f) << i;
            }
            // One element longer than the largest count, so an overrun is also seen when n is 37.
            float l[kMax + 1], r[kMax + 1];
            std::fill(std::begin(l), std::end(l), 77.f);
            std::fill(std::begin(r), std::end(r), 77.f);
            // deInterleave moves the pointers it is given, so it gets copies and the arrays can
            // still be read from their start.
            const float* s = frames;
            float* lp = l;
            float* rp = r;
            HB_Polyphase::deInterleave(n, s, lp, rp);
            for (int i = 0; i <= kMax; ++i)
            {
                ASSERT_EQ(l[i], i < n ? left[i] : 77.f) << i;
                ASSERT_EQ(r[i], i < n ? right[i] : 77.f) << i;
            }
        }
}

TEST(Dsp2Polyphase, DeInterleaveAdvancesThePointers)
{
    const float src[6] = {1, 2, 3, 4, 5, 6};
    float left[3] = {}, right[3] = {};
    const float* s = src;
    float* l = left;
    float* r = right;
    // Two of the three frames are taken: the source moves on by four floats, each channel by two,
    // so a caller can go on from there.
    HB_Polyphase::deInterleave(2, s, l, r);
    EXPECT_EQ(s, src + 4);
    EXPECT_EQ(l, left + 2);
    EXPECT_EQ(r, right + 2);
    EXPECT_EQ(left[1], 3.0f);
    EXPECT_EQ(right[1], 4.0f);
    // A count of zero must leave the pointers where they stand.
    HB_Polyphase::deInterleave(0, s, l, r);
    EXPECT_EQ(s, src + 4);
}
