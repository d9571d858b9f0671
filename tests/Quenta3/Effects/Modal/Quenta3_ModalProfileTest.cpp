/*
 * Modal profile text, the files that hold it and the match tables built from two profiles are
 * checked here from the outside. parseModalProfile turns text into a left and a right table,
 * loadModalProfileFrom finds a file by descriptor and fills a text buffer, and buildMatchTables
 * pairs the peaks of two tables for crossfading and interpolation. The file tests share a fixture
 * with a temporary folder, a log capture and a buffer. Several results are read from log lines, so
 * the capture must exist before the call it watches. The last test drives the handover of table
 * sets between a reader and a writer.
 */
#include "ReadableParamName.h"
#include "Effects/Modal/Quenta3_ModalProfile.h"
#include "Effects/Modal/Quenta3_ModalMatch.h"
#include "Files/HB_SampleFileDescriptor.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace Quenta3_HB_ModalResonator;
using resonator::ModalTable;
using resonator::Mode;

namespace
{

// One data line and what it must parse to. The three numbers are compared only when accepted is
// true, so rejected rows carry zeros that nothing reads.
struct LineCase
{
    const char* line;
    bool accepted;
    float ratio, gain, decay;
};

class ProfileDataLine : public ::testing::TestWithParam<LineCase>
{
};

// Missing parent folders are created first because an ofstream does not create them. Binary mode
// keeps byte counts exact, which the capacity test depends on, and the temporary stream closes at
// the end of its statement, so the text is on disk before a loader opens it.
void writeText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The copy is limited to one byte less than the field. strncpy adds no terminator when the path
// fills that limit, so the last byte keeps what clear() left in it.
HB_SampleFileDescriptor descriptorFor(const char* path)
{
    HB_SampleFileDescriptor d;
    d.clear();
    std::strncpy(d.path, path, sizeof(d.path) - 1);
    return d;
}

} // namespace

TEST_P(ProfileDataLine, FollowsTheRules)
{
    const LineCase& c = GetParam();
    ProfileEntry e{};
    // A wrong verdict ends the case here, so the entry's numbers are compared only after a
    // successful parse.
    ASSERT_EQ(parseProfileDataLine(c.line, e), c.accepted) << c.line;
    if (!c.accepted) return;
    EXPECT_FLOAT_EQ(e.ratio, c.ratio);
    EXPECT_FLOAT_EQ(e.gain, c.gain);
    EXPECT_FLOAT_EQ(e.decay, c.decay);
}

// A line without a third number gets the decay 1 / ratio: ratio 2 gives 0.5 and ratio 1.5 gives
// 0.667. The rejected rows mark the limits: ratios 0 and 1001, gains 30 and -101 dB and a decay of
// 0.0001 are refused, as are a wrong separator, a missing gain and a ratio too large for a float.
INSTANTIATE_TEST_SUITE_P(
    Lines, ProfileDataLine,
    ::testing::Values(LineCase{"1;0", true, 1.f, 0.f, 1.f}, LineCase{"2;-6", true, 2.f, -6.f, 0.5f},
                      LineCase{"3;-1;2", true, 3.f, -1.f, 1.f},         // a decay above 1 becomes 1
                      LineCase{"3;-1;0.25", true, 3.f, -1.f, 0.25f},    //
                      LineCase{"1,5;-3", true, 1.5f, -3.f, 1.f / 1.5f}, // decimal comma
                      LineCase{"1.5,-3.0,0.5", true, 1.5f, -3.f, 0.5f}, // comma separators after a point
                      LineCase{"2,-6", false, 0, 0, 0},                 // "2," reads as a number
                      LineCase{"0;0", false, 0, 0, 0}, LineCase{"1;30", false, 0, 0, 0},
                      LineCase{"1;-101", false, 0, 0, 0}, LineCase{"1001;0", false, 0, 0, 0},
                      LineCase{"1;0;0.0001", false, 0, 0, 0}, LineCase{"1:0", false, 0, 0, 0},
                      LineCase{"1;", false, 0, 0, 0}, LineCase{"1e40;0", false, 0, 0, 0}), ReadableParamName());

TEST(ModalProfileText, SidesPartsKeywordsAndComments)
{
    // Keywords are written here with odd case, inner spaces, leading spaces and a CRLF ending, and
    // all of them must still be recognised. The left side gets an initial list and a decay list,
    // the right side an initial list alone.
    const char* text = "Profile of a bell /* made by hand */\n"
                       "Position = Left\n"
                       "  post NORMALIZE gain: -3\n"
                       "1;0\n"
                       "2.7 ; -6 ; 0.4\n"
                       "Part Decay\n"
                       "1;-10\n"
                       "2.7;-20\n"
                       "Position = Right\r\n"
                       "Part Initial\n"
                       "1.5;-1\n"
                       "Post normalize gain: 2\n";
    ModalResonatorModel model;
    parseModalProfile(model, text);
    // The gain line stands before the left data and after the right data; it belongs to the side
    // selected at that point, whatever its place in the section.
    EXPECT_FLOAT_EQ(model.left.extraGain, -3.f);
    EXPECT_FLOAT_EQ(model.right.extraGain, 2.f);
    EXPECT_FLOAT_EQ(model.left.modes[0].ratio, 1.f);
    EXPECT_FLOAT_EQ(model.left.modes[1].ratio, 2.7f);
    // c = max(-10 - 0, -20 + 6) = -10: mode 0 keeps decay 1, mode 1 gets 10^(-10/20) / 10^(-6/20)
    EXPECT_FLOAT_EQ(model.left.modes[0].decay, 1.f);
    // Mode 1 differs by -20 + 6 = -14 dB between its two lists. Taking away the largest
    // difference, -10, leaves -4 dB, a factor of about 0.631, which replaces the 0.4 from the
    // initial list.
    EXPECT_NEAR(model.left.modes[1].decay, std::pow(10.f, -4.f / 20.f), 1e-5f);
    // The left list names two modes, so index 2 is the first one left at its default: ratio index
    // + 1 and a silent -120 dB.
    EXPECT_FLOAT_EQ(model.left.modes[2].ratio, 3.f); // defaults after the list
    EXPECT_FLOAT_EQ(model.left.modes[2].gain, -120.f);
    EXPECT_FLOAT_EQ(model.right.modes[0].ratio, 1.5f);
}

// A word ahead of the keyword shifts the place the number is read from. The test pins only that -3
// does not arrive, not which gain results.
TEST(ModalProfileText, KeywordNotAtTheLineStartReadsTheWrongPlace)
{
    ModalResonatorModel model;
    parseModalProfile(model, "Gain postnormalizegain: -3\n1;0\n");
    EXPECT_NE(model.left.extraGain, -3.f);
}

TEST(ModalProfileText, DamagedTextNeverBreaksTheTable)
{
    std::string junk(5000, '\0');
    // The remainder plus 1 lies in 1 to 255, so no zero byte cuts the text short and the parser
    // meets the full 5000 characters. 7919 and 255 share no factor, so every non-zero byte value
    // turns up.
    for (size_t i = 0; i < junk.size(); ++i)
        junk[i] = static_cast<char>((i * 7919u) % 255u + 1u);
    ModalResonatorModel model;
    parseModalProfile(model, junk.c_str());
    parseModalProfile(model, std::string(300, '9').c_str()); // an over-long line
    // These numbers can be read as floats yet are useless as levels: a huge gain and NaN in either
    // column. None may reach a table or the side's total gain.
    parseModalProfile(model, "postnormalizegain:1e30\nnan;nan\n1;nan\n");
    for (const Mode& m : model.left.modes)
        EXPECT_TRUE(std::isfinite(m.ratio) && std::isfinite(m.gain) && std::isfinite(m.decay));
    EXPECT_TRUE(std::isfinite(model.left.getGain()));
}

// The alphabet is made of digits, separators, comment marks and keyword letters, so random texts
// come close to valid lines far more often than plain noise would. The fixed seed repeats the same
// generator sequence on each run.
TEST(ModalProfileText, RandomTextsAlwaysGiveFiniteTables)
{
    std::mt19937 rng(33);
    const char alphabet[] = "0123456789.,;-+eE \t\r\n/*PartDecayInitialPositionLeftRightpostnormalizegain:";
    // Both bounds of the distribution are inclusive and the array ends in a terminator, so sizeof
    // - 2 is the index of the last real character. A length of 0 is allowed, which brings in the
    // empty text.
    std::uniform_int_distribution<size_t> pick(0, sizeof(alphabet) - 2), length(0, 400);
    for (int round = 0; round < 400; ++round)
    {
        std::string text(length(rng), ' ');
        for (char& c : text)
            c = alphabet[pick(rng)];
        ModalResonatorModel model;
        parseModalProfile(model, text.c_str());
        for (const ModalTable* t : {&model.left, &model.right})
        {
            ASSERT_TRUE(std::isfinite(t->getGain())) << text;
            // A comparison with NaN is false, so this range check also catches NaN in the ratio,
            // gain or decay.
            for (const Mode& m : t->modes)
                ASSERT_TRUE(m.ratio > 0.f && m.ratio <= 1000.f && m.gain <= 24.f && m.decay >= 1e-4f) << text;
        }
    }
}

// Without a single data line the table still has one sounding mode: index 0 at 0 dB, with the
// other 255 at -120 dB.
TEST(ModalProfileText, NoDataLinesLeaveOnlyModeZero)
{
    ModalResonatorModel model;
    parseModalProfile(model, "nothing here\n");
    EXPECT_EQ(model.left.modes[0].gain, 0.f);
    for (int32_t i = 1; i < 256; ++i)
        EXPECT_EQ(model.left.modes[i].gain, -120.f);
}

TEST(ModalProfileText, WrittenTextReadsBack)
{
    ModalResonatorModel model;
    parseModalProfile(model, "1;0\n2.5;-7.25;0.5\nPosition Right\n3;-1\n");
    // The extra gain is set after parsing, so the -1.5 in the written text can only come from the
    // model's field.
    model.left.extraGain = -1.5f;
    const std::string text = writeModelText(model);
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the text begins with the header, the left side and its gain line, in that order.
    EXPECT_EQ(text.rfind("Combined Ratio;GainDB;Decay\nPosition = Left\nPost normalize gain: -1.5\n", 0), 0u);
    ModalResonatorModel again;
    parseModalProfile(again, text.c_str());
    EXPECT_FLOAT_EQ(again.left.modes[1].ratio, 2.5f);
    EXPECT_FLOAT_EQ(again.left.modes[1].gain, -7.25f);
    EXPECT_FLOAT_EQ(again.left.extraGain, -1.5f);
    EXPECT_FLOAT_EQ(again.right.modes[0].ratio, 3.f);
}

// Ratios 1 and 3 tie at -10 dB and must stay in that order behind ratio 2 at -3 dB. An unstable
// sort could swap them.
TEST(ModalProfileText, SortingKeepsTheOrderOfEqualGains)
{
    ModalTable t;
    t.modes[0] = Mode{1.f, -10.f, 1.f};
    t.modes[1] = Mode{2.f, -3.f, 1.f};
    t.modes[2] = Mode{3.f, -10.f, 1.f};
    sortByDescendingGain(t);
    EXPECT_EQ(t.modes[0].ratio, 2.f);
    EXPECT_EQ(t.modes[1].ratio, 1.f);
    EXPECT_EQ(t.modes[2].ratio, 3.f);
}

// ---- finding and reading files

class ModalProfileFiles : public ::testing::Test
{
  protected:
    fs::path folder() const { return fs::path(dir.path()) / "Modal Profiles"; }
    TempFolder dir;
    LogCapture log;
    // The capacity counts text bytes without the terminator, hence the extra byte: a file of
    // exactly kProfileTextCapacity bytes loads in full.
    char buffer[kProfileTextCapacity + 1];
};

// The descriptor holds a bare name while the file lies two folders deeper. A successful search
// rewrites the path relative to the profile folder, with forward slashes, and sets the found word
// to 7.
TEST_F(ModalProfileFiles, AMovedFileIsFoundByNameAndTheDescriptorCorrected)
{
    writeText(folder() / "Bells" / "Deep" / "bell.qvmodal", "1;0\n");
    HB_SampleFileDescriptor d = descriptorFor("bell.qvmodal");
    ASSERT_TRUE(loadModalProfileFrom(folder(), d, buffer, kProfileTextCapacity));
    EXPECT_STREQ(d.path, "Bells/Deep/bell.qvmodal");
    EXPECT_EQ(d.words[HB_SampleFileDescriptor::kFoundWord], 7);
    EXPECT_TRUE(log.contains("Checking MP tree"));
    EXPECT_TRUE(log.contains("found Modal Profile file somewhere else in tree: " +
                             (folder() / "Bells/Deep/bell.qvmodal").string()));
    EXPECT_STREQ(buffer, "1;0\n");

    HB_SampleFileDescriptor upper = descriptorFor("Bell.qvmodal"); // names are case-sensitive
    // The found word is preset to 7 so that the 0 checked below proves a failed load clears it.
    upper.words[HB_SampleFileDescriptor::kFoundWord] = 7;
    EXPECT_FALSE(loadModalProfileFrom(folder(), upper, buffer, kProfileTextCapacity));
    EXPECT_EQ(upper.words[HB_SampleFileDescriptor::kFoundWord], 0);
}

// The three paths leave the folder by a leading "..", by being absolute and by climbing out
// halfway. For such a path only the file name counts, and it is looked up inside the profile
// folder.
TEST_F(ModalProfileFiles, PathsThatLeaveTheFolderAreOnlySearchedByName)
{
    writeText(fs::path(dir.path()) / "secret.qvmodal", "7;0\n"); // outside the profile folder
    fs::create_directories(folder());
    for (const std::string& path :
         {std::string("../secret.qvmodal"), (fs::path(dir.path()) / "secret.qvmodal").string(),
          std::string("a/../../secret.qvmodal")})
    {
        HB_SampleFileDescriptor d = descriptorFor(path.c_str());
        EXPECT_FALSE(loadModalProfileFrom(folder(), d, buffer, kProfileTextCapacity)) << path;
    }
    // This file is written after the loop because its name would have satisfied the searches that
    // had to fail there.
    writeText(folder() / "sub" / "secret.qvmodal", "2;0\n");
    HB_SampleFileDescriptor d = descriptorFor("../secret.qvmodal");
    ASSERT_TRUE(loadModalProfileFrom(folder(), d, buffer, kProfileTextCapacity));
    EXPECT_STREQ(buffer, "2;0\n"); // the one inside the folder
    EXPECT_STREQ(d.path, "sub/secret.qvmodal");
}

// One byte over the capacity is refused instead of being cut to fit, and exactly the capacity is
// accepted.
TEST_F(ModalProfileFiles, TooLongFilesAreRefusedWhole)
{
    writeText(folder() / "big.qvmodal", std::string(kProfileTextCapacity + 1, '1'));
    writeText(folder() / "fits.qvmodal", std::string(kProfileTextCapacity, '1'));
    HB_SampleFileDescriptor big = descriptorFor("big.qvmodal");
    EXPECT_FALSE(loadModalProfileFrom(folder(), big, buffer, kProfileTextCapacity));
    EXPECT_TRUE(log.contains("refused"));
    HB_SampleFileDescriptor fits = descriptorFor("fits.qvmodal");
    ASSERT_TRUE(loadModalProfileFrom(folder(), fits, buffer, kProfileTextCapacity));
    EXPECT_EQ(std::strlen(buffer), static_cast<size_t>(kProfileTextCapacity));
}

TEST(ModalDescriptor, ConfinedPathsAndByteOrder)
{
    EXPECT_TRUE(isConfinedRelativePath("a/b.qvmodal", 512));
    for (const char* bad : {"", "/etc/passwd", "..", "a/../b", "./a", "a\\b", "a/./b"})
        EXPECT_FALSE(isConfinedRelativePath(bad, 512)) << bad;
    // Eight letters and no zero byte: the check must refuse a path that has no terminator within
    // the given size.
    char unterminated[8];
    std::memset(unterminated, 'a', sizeof(unterminated));
    EXPECT_FALSE(isConfinedRelativePath(unterminated, sizeof(unterminated)));

    HB_SampleFileDescriptor d;
    d.clear();
    d.words[3] = 4;
    d.magic = HB_SampleFileDescriptor::kSwappedMagic;
    // 0x04000000 is 4 with its four bytes reversed. Together with the swapped magic it makes a
    // record of the other byte order, and swapBytes must bring back both.
    d.words[3] = 0x04000000;
    ASSERT_TRUE(d.isSwapped());
    d.swapBytes();
    EXPECT_EQ(d.magic, HB_SampleFileDescriptor::kMagic);
    EXPECT_EQ(d.words[3], 4);
}

// ---- matching

namespace
{

// Modes outside the list sit at -130 dB, so they do not pair as peaks. The normalisation gain is
// computed last, from the finished modes. The list may hold no more entries than the table has
// modes.
ModalTable peaks(const std::vector<Mode>& list)
{
    ModalTable t;
    for (Mode& m : t.modes)
        m = Mode{1.f, -130.f, 1.f};
    for (size_t i = 0; i < list.size(); ++i)
        t.modes[i] = list[i];
    t.computeNormalisationGain();
    return t;
}

} // namespace

TEST(ModalMatch, IdenticalProfilesMatchThemselvesInBothPasses)
{
    ModalTableSet set;
    set.slotA = set.slotB = peaks({{1.f, 0.f, 1.f}, {2.3f, -6.f, 0.5f}, {4.1f, -12.f, 0.3f}});
    LogCapture log;
    buildMatchTables(set, 64);
    EXPECT_TRUE(log.contains("Pass 0 unique matches 3"));
    EXPECT_TRUE(log.contains("Pass 1 unique matches 3"));
    // The comparison runs over all 256 slots, so the silent ones behind the three peaks must agree
    // with the sorted tables too.
    for (int32_t k = 0; k < 256; ++k)
    {
        EXPECT_EQ(set.crossfadeA.modes[k].ratio, set.sortedA.modes[k].ratio);
        EXPECT_EQ(set.crossfadeB.modes[k].ratio, set.sortedB.modes[k].ratio);
        EXPECT_EQ(set.interpolateA.modes[k].gain, set.sortedA.modes[k].gain);
    }
}

// Pass 0 fills the crossfade tables and pass 1 the interpolation tables, with a wider tolerance.
// Ratios 1 and 1.005 are 0.5 percent apart and pair in both; 3 and 3.06 are 2 percent apart and
// pair only in pass 1.
TEST(ModalMatch, CloseRatiosCrossfadeFarOnesOnlyInterpolate)
{
    ModalTableSet set;
    set.slotA = peaks({{1.f, 0.f, 1.f}, {3.f, -3.f, 1.f}});
    set.slotB = peaks({{1.005f, 0.f, 1.f}, {3.06f, -3.f, 1.f}});
    LogCapture log;
    buildMatchTables(set, 64);
    EXPECT_TRUE(log.contains("Pass 0 unique matches 1"));
    EXPECT_TRUE(log.contains("Pass 1 unique matches 2"));
    EXPECT_FLOAT_EQ(set.crossfadeB.modes[0].ratio, 1.005f);
    // 3 and 3.06 do not pair in the crossfade pass: each gets a silent partner
    EXPECT_EQ(set.crossfadeA.modes[1].ratio, 3.f);
    EXPECT_EQ(set.crossfadeB.modes[1].gain, -120.f);
    EXPECT_FLOAT_EQ(set.interpolateB.modes[1].ratio, 3.06f);
}

// The two peaks have the same ratio, so only their level of -95 dB keeps them from pairing. A lone
// peak also leaves no span between neighbours to interpolate over, and the result must still be
// finite.
TEST(ModalMatch, QuietPeaksNeverPairAndSinglePeaksStayFinite)
{
    ModalTableSet set;
    set.slotA = peaks({{2.f, -95.f, 1.f}});
    set.slotB = peaks({{2.f, -95.f, 1.f}});
    LogCapture log;
    buildMatchTables(set, 8);
    EXPECT_TRUE(log.contains("Pass 1 unique matches 0"));
    for (const ModalTable* t : {&set.crossfadeA, &set.crossfadeB, &set.interpolateA, &set.interpolateB})
        for (const Mode& m : t->modes)
            EXPECT_TRUE(std::isfinite(m.ratio)) << "a zero span gives the peak's own ratio";
    EXPECT_EQ(set.interpolateB.modes[0].ratio, 2.f);

    ModalTableSet empty; // every mode silent: the placeholders stay
    empty.slotA = empty.slotB = peaks({});
    buildMatchTables(empty, 8);
    EXPECT_EQ(empty.crossfadeA.modes[0].ratio, 1.f);
    EXPECT_EQ(empty.crossfadeA.modes[0].gain, -120.f);
}

// B's peak at 1.003 is 0.003 from A's first peak and 0.001 from its second. The nearer one wins
// although it is 1 dB quieter, and the other keeps its slot with a silent partner.
TEST(ModalMatch, TwoPeaksWantingOnePartnerLeaveTheFartherUnpaired)
{
    ModalTableSet set;
    set.slotA = peaks({{1.f, 0.f, 1.f}, {1.004f, -1.f, 1.f}});
    set.slotB = peaks({{1.003f, 0.f, 1.f}});
    LogCapture log;
    buildMatchTables(set, 8);
    EXPECT_TRUE(log.contains("Pass 0 unique matches 1"));
    EXPECT_FLOAT_EQ(set.crossfadeA.modes[1].ratio, 1.004f);
    EXPECT_FLOAT_EQ(set.crossfadeB.modes[1].ratio, 1.003f);
    EXPECT_EQ(set.crossfadeB.modes[0].gain, -120.f); // 1.0 got a silent partner
}

// Three sets circulate: one held by the reader, one published last and one free for writing. A
// reader can therefore keep its set through any number of publishes, and the writer still gets a
// set. The token from tryAcquire is what release needs to give the held set back.
TEST(ModalMatch, HandoverNeverGivesAHeldSetToTheWriter)
{
    ModalTableHandover handover;
    int32_t token = -1;
    const ModalTableSet* held = handover.tryAcquire(token);
    ASSERT_NE(held, nullptr);
    ModalTableSet* first = handover.beginWrite();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, held);
    handover.publish(first);
    ModalTableSet* second = handover.beginWrite();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, held); // still read
    EXPECT_NE(second, first);
    handover.publish(second);
    // With one set held and the second just published, the first is the only one left to write to;
    // after the next publish the roles of first and second change over.
    EXPECT_EQ(handover.beginWrite(), first); // the held one never
    handover.publish(first);
    EXPECT_EQ(handover.beginWrite(), second);
    handover.release(token);
}
