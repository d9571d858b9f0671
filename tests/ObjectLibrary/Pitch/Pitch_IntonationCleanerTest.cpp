/*
 * Checks how IntonationCleaner moves the notes of a chord from equal temperament to simple
 * frequency ratios above a root. Notes are registered through processNote with a second argument
 * of 1; analyse then picks the root, leaves a correction in semitones per voice number and starts
 * the next round with no notes. Expected values come from helpers that use the same fastPow2 root
 * frequency, so its approximation error is not taken for a wrong ratio. Later processNote calls
 * return the pitch shifted by the filtered correction.
 */
#include "Pitch/IntonationCleaner.h"

#include "DSP/HB_FastPow2.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <thread>
#include <vector>

namespace
{

// f0 as the cleaner approximates it, for a root pitch.
double cleanerRootHz(float root)
{
    // Going up 24 semitones from 110 Hz equals the usual 440 Hz at pitch 69: root 69 gives 110 *
    // 2^2 = 440.
    return 110.0 * HB_Pitch::fastPow2((root + 24.f - 69.f) / 12.f);
}

double cleanerTarget(float root, int semitonesAbove, double ratio)
{
    // floor, not integer division, keeps notes below the root in the right octave: -8 / 12 would
    // truncate to 0, but floor gives -1, so 1.25 becomes 0.625.
    const int octave = static_cast<int>(std::floor(semitonesAbove / 12.0));
    return 12.0 * std::log2(std::ldexp(ratio, octave) * cleanerRootHz(root) / 440.0) + 69.0;
}

void cleanerRegister(IntonationCleaner& cleaner, std::initializer_list<float> pitches)
{
    // Voice numbers follow list order, so getCorrection(i) belongs to the i-th pitch given.
    int id = 0;
    for (float p : pitches)
        cleaner.processNote(id++, 1, p, 0.f);
}

} // namespace

TEST(IntonationCleaner, SingleNoteIsNearlyUnchanged)
{
    IntonationCleaner cleaner;
    cleanerRegister(cleaner, {62.f});
    cleaner.analyse();
    // A lone note is its own root with ratio 1, so what remains is just the error of the
    // approximated f0.
    EXPECT_NEAR(cleaner.getCorrection(0), cleanerTarget(62.f, 0, 1.0) - 62.0, 1e-5);
    EXPECT_LT(std::fabs(cleaner.getCorrection(0)), 0.003f);
}

TEST(IntonationCleaner, MajorTriadOnItsRoot)
{
    IntonationCleaner cleaner;
    cleanerRegister(cleaner, {67.f, 60.f, 64.f}); // any order
    cleaner.analyse();
    EXPECT_NEAR(cleaner.getCorrection(1), cleanerTarget(60.f, 0, 1.0) - 60.0, 1e-5);
    EXPECT_NEAR(cleaner.getCorrection(2), cleanerTarget(60.f, 4, 1.25) - 64.0, 1e-5);
    EXPECT_NEAR(cleaner.getCorrection(0), cleanerTarget(60.f, 7, 1.5) - 67.0, 1e-5);
    // apart from the approximated f0: -0.1369 and +0.0196
    const double rootError = cleaner.getCorrection(1);
    // The f0 error shifts the whole chord by the same number of semitones, so subtracting the
    // root's correction leaves the pure interval.
    EXPECT_NEAR(cleaner.getCorrection(2) - rootError, 12.0 * std::log2(1.25) - 4.0, 1e-4);
    EXPECT_NEAR(cleaner.getCorrection(0) - rootError, 12.0 * std::log2(1.5) - 7.0, 1e-4);
    EXPECT_EQ(cleaner.getCorrection(5), 0.f);
}

TEST(IntonationCleaner, RootIsTheNoteWithAFifthInAnyOctave)
{
    IntonationCleaner cleaner;
    cleanerRegister(cleaner, {64.f, 67.f, 72.f});
    cleaner.analyse();
    // 67 lies a fifth above 72's pitch class: 72 is the root, the others an octave down
    EXPECT_NEAR(cleaner.getCorrection(2), cleanerTarget(72.f, 0, 1.0) - 72.0, 1e-5);
    EXPECT_NEAR(cleaner.getCorrection(0), cleanerTarget(72.f, -8, 1.25) - 64.0, 1e-5);
    EXPECT_NEAR(cleaner.getCorrection(1), cleanerTarget(72.f, -5, 1.5) - 67.0, 1e-5);
}

TEST(IntonationCleaner, RatiosFollowTheLattice)
{
    const double thirds[3] = {1.0 / 5.0, 1.0, 5.0};
    const double fifths[4] = {1.0 / 3.0, 1.0, 3.0, 9.0};
    for (int c = 0; c < 12; ++c)
    {
        // Adding 12 before the second modulo keeps h non-negative: c = 0 gives -7, then 5. For c =
        // 4, h is 9, which picks 5 * 1, and halving twice gives 1.25.
        const int h = ((7 * (c - 1)) % 12 + 12) % 12;
        double r = thirds[h / 4] * fifths[h % 4];
        while (r < 1.0)
            r *= 2.0;
        while (r > 2.0)
            r /= 2.0;
        IntonationCleaner cleaner;
        cleanerRegister(cleaner, {48.f, 48.f + c});
        if (c == 0 || c == 5) continue; // the upper note of a fourth is the root: a fifth below it
        cleaner.analyse();
        EXPECT_NEAR(cleaner.getCorrection(1), cleanerTarget(48.f, c, r) - (48.0 + c), 1e-5) << c;
    }
}

TEST(IntonationCleaner, NoNotesClearEveryCorrection)
{
    IntonationCleaner cleaner;
    cleanerRegister(cleaner, {60.f, 64.f});
    cleaner.analyse();
    EXPECT_NE(cleaner.getCorrection(1), 0.f);
    cleaner.analyse(); // nothing registered since
    for (int id = 0; id < IntonationCleaner::kMaxNotes; ++id)
        EXPECT_EQ(cleaner.getCorrection(id), 0.f);
}

TEST(IntonationCleaner, RegistersOncePerVoiceAndOnlyWhenAsked)
{
    IntonationCleaner cleaner;
    cleaner.processNote(3, 0, 60.f, 1.f);
    EXPECT_EQ(cleaner.getRegisteredCount(), 0);
    cleaner.processNote(3, 1, 60.f, 1.f);
    // Voice 3 is already listed, so a different pitch does not add a second entry.
    cleaner.processNote(3, 1, 61.f, 1.f);
    EXPECT_EQ(cleaner.getRegisteredCount(), 1);
    EXPECT_EQ(cleaner.processNote(40, 1, 60.f, 1.f), 60.f); // no such voice number
    EXPECT_EQ(cleaner.getRegisteredCount(), 1);
}

TEST(IntonationCleaner, FilterGlidesTowardTheCorrection)
{
    IntonationCleaner cleaner;
    cleanerRegister(cleaner, {60.f, 64.f});
    cleaner.analyse();
    const float target = cleaner.getCorrection(1);
    cleaner.setFilter(1, 0.01f);
    // The two weights add up to one, so the filter settles on the correction itself; the last
    // argument of processNote, 0.5, then applies half of it.
    EXPECT_NEAR(cleaner.getFilter(1).a, 1.f / 1.01f, 1e-7);
    EXPECT_NEAR(cleaner.getFilter(1).b, 0.01f / 1.01f, 1e-7);
    float out = 0.f;
    for (int frame = 0; frame < 2000; ++frame)
        out = cleaner.processNote(1, 0, 64.f, 0.5f);
    EXPECT_NEAR(out, 64.f + 0.5f * target, 1e-4);
    cleaner.clearVoice(1);
    EXPECT_EQ(cleaner.getCorrection(1), 0.f);
    EXPECT_EQ(cleaner.getFilter(1).state, 0.f);
}

// Voices register from several threads at once: none is lost or listed twice.
TEST(IntonationCleaner, ParallelRegistration)
{
    IntonationCleaner cleaner;
    for (int round = 0; round < 50; ++round)
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back(
                [&cleaner, t]
                {
                    // Each thread has four voice numbers of its own, 28 to 31 for the last, and
                    // repeats each one 16 times to provoke duplicates.
                    for (int id = t * 4; id < t * 4 + 4; ++id)
                        for (int frame = 0; frame < 16; ++frame)
                            cleaner.processNote(id, 1, 40.f + id, 0.f);
                });
        for (std::thread& thread : threads)
            thread.join();
        ASSERT_EQ(cleaner.getRegisteredCount(), 32) << round;
        cleaner.analyse();
        // Even the root and its octaves, whose ratio is a power of two, differ from zero here,
        // through the f0 approximation alone.
        for (int id = 0; id < 32; ++id)
            ASSERT_NE(cleaner.getCorrection(id), 0.f) << "round " << round << " id " << id;
    }
}
