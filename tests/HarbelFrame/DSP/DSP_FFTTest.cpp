/*
 * Tests the real-valued transforms of HB_FFT against direct sums, known signals and each other. A
 * spectrum of n samples is packed into n floats: slot 0 holds DC, slot n/2 the negated Nyquist
 * term, the slots between them the cosine parts and those above n/2 the sine parts. The forward
 * direction scales by 2/n and the inverse halves slots 0 and n/2, so a round trip needs no extra
 * scaling. Later tests cover refused input, plans made one size at a time, allocation on the audio
 * thread, concurrent use and the plans FFTW picks from stored choices.
 */
#include "Core/System/HB_RealTimeThread.h"
#include "Core/System/HB_STD_Memory.h"
#include "DSP/HB_FFT_Veclib.h"
#include "RealTimeGuard.h"
#include "TestSupport.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fftw3.h>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr double kPi = 3.14159265358979323846;

// n floats on a 16-byte boundary, or misaligned by `offset` floats when asked.
class Block
{
  public:
    // The 8 spare floats leave room for up to 3 floats of alignment and the one-float offset used
    // here.
    explicit Block(int n, float fill = 0.0f, int offset = 0) : mStore(static_cast<size_t>(n) + 8, fill)
    {
        const auto address = reinterpret_cast<uintptr_t>(mStore.data());
        // For an address 4 bytes past a boundary this skips (16 - 4) % 16 = 12 bytes, or 3 floats.
        // The outer remainder keeps an aligned address from skipping 16.
        mData = mStore.data() + ((16 - address % 16) % 16) / sizeof(float) + offset;
    }
    float* data() { return mData; }
    float& operator[](int i) { return mData[i]; }

  private:
    std::vector<float> mStore;
    // Points into mStore. Returning a Block by value keeps it valid, because a moved vector hands
    // over its buffer at the same address.
    float* mData;
};

// The same n and seed give the same samples, so a test can rebuild an input that an in-place
// transform has overwritten.
Block randomBlock(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    Block b(n);
    for (int i = 0; i < n; ++i)
        b[i] = dist(rng);
    return b;
}

// The packed spectrum, straight from its definition, in double precision.
std::vector<double> directPackedSpectrum(Block& x, int n)
{
    const int h = n / 2;
    std::vector<double> out(static_cast<size_t>(n), 0.0);
    for (int k = 0; k < n; ++k)
    {
        out[0] += 2.0 / n * x[k];
        // The Nyquist term alternates in sign and is subtracted, so an alternating +1, -1 signal
        // ends up as -2 here.
        out[h] -= 2.0 / n * x[k] * ((k % 2 == 0) ? 1.0 : -1.0);
        for (int j = 1; j < h; ++j)
        {
            out[j] += 2.0 / n * x[k] * std::cos(2.0 * kPi * j * k / n);
            out[h + j] += 2.0 / n * x[k] * std::sin(2.0 * kPi * j * k / n);
        }
    }
    return out;
}

// The samples of a packed spectrum, straight from the inverse's definition.
std::vector<double> directSynthesis(Block& in, int n)
{
    const int h = n / 2;
    std::vector<double> x(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k)
    {
        // Undoes the forward scaling: a constant 1 is stored as 2 in slot 0 and halved back to 1.
        // The Nyquist slot is subtracted because it was stored negated.
        double v = in[0] / 2.0 - in[h] / 2.0 * ((k % 2 == 0) ? 1.0 : -1.0);
        for (int j = 1; j < h; ++j)
            v += in[j] * std::cos(2.0 * kPi * j * k / n) + in[h + j] * std::sin(2.0 * kPi * j * k / n);
        x[static_cast<size_t>(k)] = v;
    }
    return x;
}

class DspFFT : public ::testing::Test
{
  protected:
    // GoogleTest builds a new fixture for each test, so no test sees an object another one has
    // used.
    HB_FFT fft;
};

TEST_F(DspFFT, ForwardMatchesThePackedDefinition)
{
    // The direct sum takes n * n / 2 steps, which keeps this comparison to small sizes.
    for (int log2n : {3, 4, 6, 9})
    {
        const int n = 1 << log2n;
        Block x = randomBlock(n, 7u + static_cast<unsigned>(log2n));
        Block out(n);
        fft.FFT(log2n, x.data(), out.data());
        const std::vector<double> expected = directPackedSpectrum(x, n);
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR(out[i], expected[static_cast<size_t>(i)], 2e-6) << "n " << n << " position " << i;
    }
}

TEST_F(DspFFT, InverseMatchesTheSynthesisFormula)
{
    for (int log2n : {3, 5, 8})
    {
        const int n = 1 << log2n;
        Block spectrum = randomBlock(n, 31u + static_cast<unsigned>(log2n));
        Block out(n);
        fft.IFFT(log2n, spectrum.data(), out.data());
        const std::vector<double> expected = directSynthesis(spectrum, n);
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR(out[i], expected[static_cast<size_t>(i)], 1e-4) << "n " << n << " sample " << i;
    }
}

TEST_F(DspFFT, RoundTripReturnsTheInputAtEverySize)
{
    for (int log2n = HB_FFT::kMinLog2n; log2n <= HB_FFT::kMaxLog2n; ++log2n)
    {
        const int n = 1 << log2n;
        Block x = randomBlock(n, static_cast<unsigned>(log2n));
        Block spectrum(n);
        Block back(n);
        fft.FFT(log2n, x.data(), spectrum.data());
        fft.IFFT(log2n, spectrum.data(), back.data());
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR(back[i], x[i], 2e-6) << "n " << n << " sample " << i;
    }
}

TEST_F(DspFFT, KnownSignalsLandInTheirSlots)
{
    struct Case
    {
        const char* name;
        // A plain function pointer is enough because the signals capture nothing; k is the sample
        // and n the length.
        double (*signal)(int k, int n);
        // Negative codes stand for slots that move with n, and are resolved once the size is
        // known.
        int slot; // -1: the Nyquist slot N/2; -2: N/2 + 3
        float value;
    };
    const Case cases[] = {
        {"ones", [](int, int) { return 1.0; }, 0, 2.0f},
        {"alternating", [](int k, int) { return k % 2 == 0 ? 1.0 : -1.0; }, -1, -2.0f},
        {"cosine bin 3", [](int k, int n) { return std::cos(2.0 * kPi * 3 * k / n); }, 3, 1.0f},
        {"sine bin 3", [](int k, int n) { return std::sin(2.0 * kPi * 3 * k / n); }, -2, 1.0f},
    };
    // At 8 points bin 3 is the last one below Nyquist: its cosine goes to slot 3 and its sine to
    // slot 4 + 3 = 7, the end of the array.
    for (int log2n : {3, 11, 14})
    {
        const int n = 1 << log2n;
        for (const Case& c : cases)
        {
            Block x(n);
            for (int k = 0; k < n; ++k)
                x[k] = static_cast<float>(c.signal(k, n));
            Block out(n);
            fft.FFT(log2n, x.data(), out.data());
            const int slot = c.slot == -1 ? n / 2 : c.slot == -2 ? n / 2 + 3 : c.slot;
            for (int i = 0; i < n; ++i)
                ASSERT_NEAR(out[i], i == slot ? c.value : 0.0f, 1e-5) << c.name << " n " << n << " at " << i;
        }
    }
}

TEST_F(DspFFT, InverseOfTwoAtDcIsOnes)
{
    Block spectrum(8);
    spectrum[0] = 2.0f;
    Block out(8);
    fft.IFFT(3, spectrum.data(), out.data());
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(out[i], 1.0f);
}

TEST_F(DspFFT, InPlaceGivesTheSameAsSeparateArrays)
{
    for (int log2n : {3, 11, 13})
    {
        const int n = 1 << log2n;
        Block x = randomBlock(n, 99u);
        Block separate(n);
        fft.FFT(log2n, x.data(), separate.data());
        // Rebuilt from the same seed, since x must stay a separate array and this one is
        // overwritten.
        Block inPlace = randomBlock(n, 99u);
        fft.FFT(log2n, inPlace.data(), inPlace.data());
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(inPlace[i], separate[i]) << "forward, n " << n;

        Block samples(n);
        fft.IFFT(log2n, separate.data(), samples.data());
        // inPlace was just shown to equal separate, so both inverse calls start from the same
        // values and their results can be compared exactly.
        fft.IFFT(log2n, inPlace.data(), inPlace.data());
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(inPlace[i], samples[i]) << "inverse, n " << n;
    }
}

TEST_F(DspFFT, SizesOutsideTheRangeLeaveTheOutputUntouched)
{
    Block in(1 << 15, 1.0f);
    // 2 and 15 lie directly outside the accepted sizes. The blocks hold 2^15 floats, so 31 has to
    // be refused before anything is read or written.
    for (int log2n : {-1, 0, 2, 15, 31})
    {
        Block out(1 << 15, 123.0f);
        fft.FFT(log2n, in.data(), out.data());
        fft.IFFT(log2n, in.data(), out.data());
        for (int i = 0; i < (1 << 15); ++i)
            ASSERT_EQ(out[i], 123.0f) << "log2n " << log2n;
    }
}

TEST_F(DspFFT, MisalignedInputIsLoggedAndNotTransformed)
{
    // The offset of one float puts the input 4 bytes past a 16-byte boundary, while the output
    // stays aligned.
    Block in(64, 1.0f, 1);
    Block out(64, 5.0f);
    // Must exist before the call whose message it captures.
    LogCapture log;
    EXPECT_NO_THROW(fft.FFT(6, in.data(), out.data()));
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(out[i], 5.0f);
    ASSERT_EQ(log.lines().size(), 1u);
    // rfind with position 0 tests for a prefix. Stopping before the line number lets code move
    // within the source without breaking the test.
    EXPECT_EQ(log.lines()[0].rfind("Assert failed at HarbelFrame/DSP/HB_FFT_Veclib.cpp line ", 0), 0u);
    EXPECT_TRUE(log.contains(": \"HB_AudioMan::FFT(): inSample must be sse aligned!\""));
}

TEST_F(DspFFT, WorkBuffersAreTwoAlignedBlocksOf2048Floats)
{
    float* first = nullptr;
    float* second = nullptr;
    float* secondUpper = nullptr;
    fft.getWorkBuffers(&first, &second, &secondUpper);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(second) % 16, 0u);
    // The tracked size is in bytes: 2048 floats of 4 bytes make 8192.
    EXPECT_EQ(HB_STD::trackedSize(first), 8192u);
    EXPECT_EQ(HB_STD::trackedSize(second), 8192u);
    // The third pointer is no buffer of its own but the upper half of the second.
    EXPECT_EQ(secondUpper, second + 1024);

    // the transforms never touch them
    first[0] = 1.0f;
    Block x = randomBlock(2048, 3u);
    fft.FFT(11, x.data(), x.data());
    EXPECT_EQ(first[0], 1.0f);
}

// An object made without plans transforms only the sizes prepared on it, with the very plans of
// an object that has every size: a size never prepared leaves the output as it was (planning on
// the thread that transforms would allocate there), and preparing one size readies no other.
TEST(DspFFTPrepared, OnlyPreparedSizesTransformAndMatchTheFullObjectBitForBit)
{
    const HB_FFT full;
    for (int log2n = HB_FFT::kMinLog2n; log2n <= HB_FFT::kMaxLog2n; ++log2n)
    {
        const int n = 1 << log2n;
        HB_FFT lean(HB_FFT::kNoPlans);
        Block x = randomBlock(n, static_cast<unsigned>(log2n) + 40u);
        Block untouched(n, 7.0f);
        // Both directions are tried before preparing, and either one would overwrite the fill
        // value if it ran.
        lean.FFT(log2n, x.data(), untouched.data());
        lean.IFFT(log2n, x.data(), untouched.data());
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(untouched[i], 7.0f) << "n " << n << " before preparing, sample " << i;

        lean.prepareTransforms(log2n);
        Block expected(n), got(n), expectedBack(n), gotBack(n);
        full.FFT(log2n, x.data(), expected.data());
        lean.FFT(log2n, x.data(), got.data());
        full.IFFT(log2n, expected.data(), expectedBack.data());
        // Starts from the full object's spectrum, not from its own, so the inverse is compared on
        // identical input. This relies on the inverse before it leaving its input unchanged.
        lean.IFFT(log2n, expected.data(), gotBack.data());
        for (int i = 0; i < n; ++i)
        {
            ASSERT_EQ(got[i], expected[i]) << "n " << n << " bin " << i;
            ASSERT_EQ(gotBack[i], expectedBack[i]) << "n " << n << " sample " << i;
        }
        // A neighbouring size, taken from below at the top of the range so that it stays valid.
        const int other = log2n == HB_FFT::kMaxLog2n ? log2n - 1 : log2n + 1;
        Block otherOut(1 << other, 7.0f);
        Block otherIn = randomBlock(1 << other, 5u);
        lean.FFT(other, otherIn.data(), otherOut.data());
        EXPECT_EQ(otherOut[0], 7.0f) << "preparing " << n << " points readied " << (1 << other);
    }
}

// Transforms run on the audio thread: whichever codelets FFTW picks, with its SIMD ones or
// without, no size may allocate while it runs.
TEST(DspFFTRealTime, NoSizeAllocatesWithOrWithoutSimdCodelets)
{
    for (const bool portable : {false, true})
    {
        // The setting is shared by the whole class and has to be on while the object makes its
        // plans. It is switched off right after construction so that later objects are not
        // affected.
        HB_FFT::setPortablePlans(portable);
        HB_FFT fft;
        HB_FFT::setPortablePlans(false);
        for (int log2n = HB_FFT::kMinLog2n; log2n <= HB_FFT::kMaxLog2n; ++log2n)
        {
            const int n = 1 << log2n;
            Block x = randomBlock(n, static_cast<unsigned>(log2n));
            Block spectrum(n);
            Block back(n);
            // Plans and blocks exist before this point, so the report covers the transforms rather
            // than their setup.
            RealTimeGuard::arm();
            {
                // Gives this thread the audio role for the two calls only. The scope ends before
                // the report is taken.
                const HB_RealTime::Scope audio(HB_RealTime::Role::kAudio);
                fft.FFT(log2n, x.data(), spectrum.data());
                fft.IFFT(log2n, spectrum.data(), back.data());
            }
            const RealTimeGuard::Report report = RealTimeGuard::disarm();
            EXPECT_EQ(report.audio.allocations, 0) << "n " << n << (portable ? " without SIMD" : "");
            for (int i = 0; i < n; ++i)
                ASSERT_NEAR(back[i], x[i], 2e-6) << "n " << n << " sample " << i;
        }
    }
}

// The engine's transforms serve several voice threads at once, and every instance plans on its
// own thread, some every size at construction, some a size at a time while others transform.
TEST(DspFFTThreads, ObjectsPlanAndTransformOnSeveralThreadsAtOnce)
{
    HB_FFT shared;
    std::vector<std::thread> threads;
    // One counter per thread: no two threads write the same element, so no lock is needed, and the
    // totals are read only after the joins.
    std::vector<int> failures(6, 0);
    for (int t = 0; t < 6; ++t)
        threads.emplace_back(
            [&shared, &failures, t]
            {
                // Even threads plan every size at once, odd ones start with none and depend on
                // prepareTransforms below.
                auto own = t % 2 == 0 ? std::make_unique<HB_FFT>() : std::make_unique<HB_FFT>(HB_FFT::kNoPlans);
                for (int round = 0; round < 20; ++round)
                {
                    // Sizes run from 2^8 to 2^13 and are shifted by the thread number, so threads
                    // in the same round work on different sizes. Thread 5 in round 4 gets 8 + 9 %
                    // 6 = 11.
                    const int log2n = 8 + (t + round) % 6;
                    own->prepareTransforms(log2n);
                    const int n = 1 << log2n;
                    Block x = randomBlock(n, static_cast<unsigned>(t * 100 + round));
                    Block spectrum(n);
                    Block back(n);
                    // Alternates between the object used by all threads and the thread's own, so
                    // shared transforms overlap with planning elsewhere.
                    const HB_FFT& fft = round % 2 == 0 ? shared : *own;
                    fft.FFT(log2n, x.data(), spectrum.data());
                    fft.IFFT(log2n, spectrum.data(), back.data());
                    for (int i = 0; i < n; ++i)
                        if (std::fabs(back[i] - x[i]) > 2e-6f) ++failures[static_cast<size_t>(t)];
                }
            });
    for (std::thread& th : threads)
        th.join();
    for (int f : failures)
        EXPECT_EQ(f, 0);
}

} // namespace

// The stored choice only spares the planner its search: with it (and nothing else) in the planner's
// table, every size, direction and kind of plan is the one a search makes, so every transform's
// bits stay those of a search.
namespace
{

std::vector<std::string> describeEveryPlan()
{
    // The same sizes are planned under three flag sets, because the planner's choice depends on
    // the flags.
    const unsigned kinds[] = {FFTW_ESTIMATE | FFTW_NO_BUFFERING,
                              FFTW_ESTIMATE | FFTW_NO_BUFFERING | FFTW_NO_SIMD, FFTW_ESTIMATE};
    std::vector<std::string> plans;
    for (unsigned flags : kinds)
        for (int log2n = HB_FFT::kMinLog2n; log2n <= HB_FFT::kMaxLog2n; ++log2n)
        {
            const int n = 1 << log2n;
            float* samples = fftwf_alloc_real(static_cast<size_t>(n) + 2);
            // n real samples have n/2 + 1 complex bins, which take n + 2 floats. The plans are
            // only described and never executed, so neither array needs values.
            auto* bins = reinterpret_cast<fftwf_complex*>(fftwf_alloc_real(static_cast<size_t>(n) + 2));
            for (fftwf_plan plan : {fftwf_plan_dft_r2c_1d(n, samples, bins, flags),
                                    fftwf_plan_dft_c2r_1d(n, bins, samples, flags)})
            {
                char* text = fftwf_sprint_plan(plan);
                // Size and flags lead the text so that a mismatch names its plan. The fixed loop
                // order lets two listings be compared index by index.
                plans.push_back(std::to_string(n) + " " + std::to_string(flags) + " " + text);
                // FFTW allocates this string with malloc, so it is released with free and not with
                // fftwf_free.
                std::free(text);
                fftwf_destroy_plan(plan);
            }
            fftwf_free(bins);
            fftwf_free(samples);
        }
    return plans;
}

} // namespace

TEST(DspFFTStoredChoice, IsTakenAndMakesThePlansASearchMakes)
{
    HB_FFT::preparePlanner();
    // Wisdom belongs to the process, so anything earlier tests left behind is cleared before the
    // stored choice is loaded alone.
    fftwf_forget_wisdom();
    ASSERT_TRUE(HB_FFT::takeStoredChoices()) << "the linked FFTW refuses the stored choice";
    const std::vector<std::string> stored = describeEveryPlan();
    // Without this second clearing the planner would reuse the stored choice, and the listing
    // would be compared with itself.
    fftwf_forget_wisdom();
    const std::vector<std::string> searched = describeEveryPlan();
    EXPECT_TRUE(HB_FFT::takeStoredChoices()); // the table as the process had it
    // Stops on a length mismatch, since the loop below indexes both lists with one counter.
    ASSERT_EQ(stored.size(), searched.size());
    for (size_t i = 0; i < stored.size(); ++i)
        EXPECT_EQ(stored[i], searched[i]);
}
