/*
 * Checks how curves are turned into text, read back from it and pasted from a clipboard. Float
 * patterns come first because the later expectations spell coordinates as hex patterns such as
 * 3F000000 for 0.5. The write cases compare exact strings, the read cases feed text to the line
 * reader and look at the resulting records, and the paste cases run the whole path from a fake
 * clipboard through format detection to the changed target. The SVG reader and the script runner
 * are registered globally, so the paste fixture clears them after each test.
 */
#include "Curves/CurveTestHelpers.h"
#include "Curves/UnoSpline_Text.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>

using namespace UnoSpline;
using CurveTest::bits;
using CurveTest::makeCurve;
using CurveTest::sameBytes;

namespace
{

// A default-constructed record becomes a usable curve through sanitize(). The result is the
// falling line from (0, 1) to (1, 0), which several paste tests rely on to recognise where a
// pasted curve came from.
Array defaultLine()
{
    Array curve;
    curve.sanitize();
    return curve;
}

// The id that ends up in the text is this argument, not the curve's own curveID, so round trips
// through this helper come back with id 1.
std::string textOf(const Array& curve, bool selectedOnly = false, int id = 1)
{
    std::string text;
    curve.toText(text, selectedOnly, id);
    return text;
}

// Returns the reader's status, 0 for success and 8 for a refused text, and drops the message.
// Tests that check the message call readCurveText themselves.
int read(const std::string& text, std::vector<Array>& curves)
{
    std::string message;
    return readCurveText(text, curves, message);
}

// Texts and file paths live in separate maps, so one type can offer either. A type without an
// entry gives nullopt, which is not the same as an entry holding an empty string.
class FakeClipboard : public PasteClipboard
{
  public:
    std::map<int, std::string> texts;
    std::map<int, std::string> paths;

    std::optional<std::string> getText(int type) const override { return lookup(texts, type); }
    std::optional<std::string> getPath(int type) const override { return lookup(paths, type); }

  private:
    static std::optional<std::string> lookup(const std::map<int, std::string>& m, int type)
    {
        const auto it = m.find(type);
        return it == m.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
};

// Stores what it was handed and returns `answer` without touching the curve, so a test can tell a
// call to the handler from a paste that the curve code did itself.
class RecordingHandler : public UNO_Edit_QVM_Handler
{
  public:
    std::string presetText;
    std::string wavePath;
    bool answer = true;

    bool handleModulePresetText(const std::string& text, Array&) override
    {
        presetText = text;
        return answer;
    }
    bool handleWaveFile(const std::string& path, Array&) override
    {
        wavePath = path;
        return answer;
    }
};

// A curve with loop points, a morph vector and handles with negative components.
Array richCurve()
{
    Array curve = makeCurve({{0, 0}, {0.2f, 1}, {0.5f, 0.6f}, {0.8f, 0.6f}, {1.5f, 0}});
    curve.modeBits = kModeLoopRegion;
    curve.morphType = kMorphClosestXY;
    curve.points[0].OV = {0.25f, -0.25f};
    curve.points[1].IV = {0.75f, 1.5f};
    curve.points[2].MV = {-0.125f, 0.5f};
    curve.points[2].flags |= kFlagMorphVector | kFlagLoopStart;
    curve.points[3].flags |= kFlagLoopEnd;
    // The two bounds equal the x of the points flagged above, 0.5 and 0.8. The reader takes the
    // bounds from flagged points, so other values here would not survive the byte comparison after
    // a round trip.
    curve.loopStartX = 0.5f;
    curve.loopEndX = 0.8f;
    curve.sanitize();
    return curve;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Float patterns

TEST(CurveTextPattern, FloatsAsSignedHexPatterns)
{
    struct Case
    {
        float value;
        const char* text;
    };
    // A negative float is written as the negated two's complement of its bits: -0.5f has the bits
    // BF000000, and 100000000 - BF000000 = 41000000, hence "-41000000". By the same rule -0.0f,
    // bits 80000000, becomes "-80000000" and stays distinct from "0".
    const Case cases[] = {
        {0.5f, "3F000000"},       {1.0f, "3F800000"},      {0.0f, "0"},
        {-0.5f, "-41000000"},     {-0.25f, "-41800000"},   {-0.0f, "-80000000"},
        {kTwoThirds, "3F2AAAAB"}, {kOneThird, "3EAAAAAB"}, {-1.0f, "-40800000"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(floatPatternText(c.value), c.text) << c.value;
        // Starts at a value that is not in the table, so a parser that reports success without
        // storing a result is noticed.
        float back = 123.0f;
        ASSERT_TRUE(parseFloatPattern(c.text, back)) << c.text;
        // Compares bits because 0.0f == -0.0f holds for floats and would hide a lost sign.
        EXPECT_EQ(bits(back), bits(c.value)) << c.text;
    }
}

TEST(CurveTextPattern, EveryPatternReadsBackExactly)
{
    // The fixed seed gives the same 20000 patterns on each run, so a failure can be repeated.
    std::mt19937 rng(1);
    for (int k = 0; k < 20000; ++k)
    {
        const uint32_t pattern = rng();
        const float value = std::bit_cast<float>(pattern); // NaN and infinity patterns included
        float back = 0.0f;
        ASSERT_TRUE(parseFloatPattern(floatPatternText(value), back));
        // A NaN is unequal to itself as a float, so the stored bits are compared instead of the
        // values.
        ASSERT_EQ(bits(back), pattern);
    }
}

TEST(CurveTextPattern, MalformedPatternsAreRefused)
{
    // "100000000" needs 33 bits and is refused rather than cut to its low 32. A separator in
    // front, a lone sign and blank text are refused as well.
    for (const char* text : {"", "  ", "xyz", "-", "100000000", "FFFFFFFFF", "/3F800000"})
    {
        float value = 7.0f;
        EXPECT_FALSE(parseFloatPattern(text, value)) << text;
        // A refused single pattern leaves the caller's value alone, unlike the pair parser below,
        // which overwrites both components.
        EXPECT_EQ(value, 7.0f) << text;
    }
    for (const char* text : {"3F800000", "3F800000 ", "3F800000/", "/0", "", "1 2", "3F800000/zz"})
    {
        Vec2 v{5.0f, 5.0f};
        EXPECT_FALSE(parseFloatPatternPair(text, v)) << text;
        // Both components become 0 even when one half was readable: "3F800000/zz" has a good first
        // half, yet x does not keep the 1.0.
        EXPECT_EQ(v.x, 0.0f) << text;
        EXPECT_EQ(v.y, 0.0f) << text;
    }
    Vec2 v{};
    // Leading blanks and a 0x prefix are accepted, and the second half follows the signed rule, so
    // -41000000 gives -0.5.
    EXPECT_TRUE(parseFloatPatternPair(" 0x3F800000/-41000000", v));
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, -0.5f);
}

// ---------------------------------------------------------------------------------------------
// Writing

TEST(CurveTextWrite, DefaultCurveText)
{
    // The first point has no IV piece and the last no OV piece. The handles shown are one third
    // (3EAAAAAB) and two thirds (3F2AAAAB). The blank before each line end on the PX lines belongs
    // to the format, since the comparison is exact.
    EXPECT_EQ(textOf(defaultLine()), "// ostrel Bezier Curve\n"
                                     "// Version 1.0\n"
                                     "Curve ID = 1 MorphType = 'Peaks And Valleys'\n"
                                     "PX XY = '0/3F800000' OV = '3EAAAAAB/3EAAAAAB' \n"
                                     "PX XY = '3F800000/0' IV = '3F2AAAAB/3F2AAAAB' \n");
}

TEST(CurveTextWrite, TheIdComesFromTheCallerAndTheMorphNameFromTheRecord)
{
    Array curve = defaultLine();
    // The record's own id differs from the one passed in, so writing the wrong one would break the
    // search for "Curve ID = -3".
    curve.curveID = 9;
    for (int32_t m = 0; m < kNumMorphTypes; ++m)
    {
        curve.morphType = m;
        const std::string line = "Curve ID = -3 MorphType = '" + std::string(morphTypeName(m)) + "'\n";
        EXPECT_NE(textOf(curve, false, -3).find(line), std::string::npos) << m;
    }
}

TEST(CurveTextWrite, AnUnknownMorphTypeIsLoggedAndWrittenAsTheDefaultKind)
{
    LogCapture log;
    Array curve = defaultLine();
    // An index without a name must still give text that can be read back, so the writer falls back
    // to the default kind and reports the case in the log.
    curve.morphType = 77;
    EXPECT_NE(textOf(curve).find("MorphType = 'Peaks And Valleys'"), std::string::npos);
    EXPECT_TRUE(log.contains("UnoSpline::Array::toText Missing case!"));
}

TEST(CurveTextWrite, PointLinePieces)
{
    Point p;
    p.XY = {0.5f, 1.0f};
    p.OV = {0.5f, -0.25f};
    p.MV = {0.0f, -0.5f};
    p.flags = kFlagMorphVector | kFlagLoopStart | kFlagLoopEnd;
    std::string line;
    Array::writePointLine(line, p);
    // IV was not set above, so the two thirds here are the default of a new Point. The MV and loop
    // pieces appear because of the flags; the default curve's lines, whose points lack them, have
    // no such pieces.
    EXPECT_EQ(line, "PX XY = '3F000000/3F800000' IV = '3F2AAAAB/3F2AAAAB' OV = '3F000000/-41800000' "
                    "MV = '0/-41000000' LoopStart = 'yes' LoopEnd = 'yes' \n");
}

TEST(CurveTextWrite, LoopRegionLineOnlyForAWholeLoopCurveWithoutBothLoopFlags)
{
    const std::string loopLine = "LoopRegion Start = '3F000000' End = '3F400000'\n";
    Array curve = makeCurve({{0, 0}, {0.5f, 1}, {1, 0}});
    // Binary fractions keep the patterns short: 0.5 is 3F000000 and 0.75 is 3F400000, as in
    // loopLine.
    curve.loopStartX = 0.5f;
    curve.loopEndX = 0.75f;
    EXPECT_EQ(textOf(curve).find("LoopRegion"), std::string::npos); // no loop region bit
    curve.modeBits = kModeLoopRegion;
    EXPECT_NE(textOf(curve).find(loopLine), std::string::npos);
    curve.points[1].flags |= kFlagSelected;
    // A selected point alone does not suppress the line; writing in selected-only mode does, as
    // the next check shows.
    EXPECT_NE(textOf(curve, false).find(loopLine), std::string::npos);
    EXPECT_EQ(textOf(curve, true).find("LoopRegion"), std::string::npos); // a selection never
    curve.points[1].flags |= kFlagLoopStart;
    EXPECT_NE(textOf(curve).find(loopLine), std::string::npos); // only one of the two flags
    // With both flags set the PX lines carry LoopStart and LoopEnd themselves, so the separate
    // region line is left out.
    curve.points[2].flags |= kFlagLoopEnd;
    EXPECT_EQ(textOf(curve).find("LoopRegion"), std::string::npos);
}

TEST(CurveTextWrite, SelectedOnlyWritesTheSelectionOrEverything)
{
    Array curve = makeCurve({{0, 0}, {0.25f, 1}, {0.5f, 0.5f}, {1, 0}});
    const auto countLines = [](const std::string& text)
    {
        size_t n = 0;
        for (size_t at = text.find("PX "); at != std::string::npos; at = text.find("PX ", at + 1))
            ++n;
        return n;
    };
    // Nothing is selected yet, so selected-only writing falls back to the whole curve instead of
    // giving an empty one.
    EXPECT_EQ(countLines(textOf(curve, true)), 4u);
    CurveTest::select(curve, {1, 2});
    const std::string text = textOf(curve, true);
    EXPECT_EQ(countLines(text), 2u);
    // 3E800000 is 0.25, the x of point 1, which shows that the selected points are the ones
    // written and not simply the first two.
    EXPECT_NE(text.find("XY = '3E800000/3F800000'"), std::string::npos);
    EXPECT_EQ(countLines(textOf(curve, false)), 4u);
}

// ---------------------------------------------------------------------------------------------
// Reading

TEST(CurveTextRead, WrittenTextReadsBackToTheSameRecord)
{
    for (const Array& original : {defaultLine(), richCurve()})
    {
        // the reader's record carries the written id and its own mode bits, name and region
        Array expected = original;
        expected.curveID = 1;
        // The rich curve has the loop region bit set, but its text has no piece for mode bits, so
        // the record read back has 0 there.
        expected.modeBits = 0;
        std::string message;
        const Array back = deQvmify(textOf(original), message);
        EXPECT_EQ(message, "SUCCESS");
        // Compares the whole record, loop bounds included. The rich curve's text has no LoopRegion
        // line because both loop flags are set, so its bounds must be recovered from the x of the
        // flagged points.
        EXPECT_TRUE(sameBytes(back, expected));
    }
}

TEST(CurveTextRead, ANegativeHandleXComponentKeepsItsPattern)
{
    Array curve = makeCurve({{0, 0}, {1, 1}});
    // -0.25f has the bits BE800000, written as -41800000. The sign has to survive in the first
    // half of a pair too, not just after the slash.
    curve.points[0].OV = {-0.25f, 0.5f};
    const std::string text = textOf(curve);
    EXPECT_NE(text.find("OV = '-41800000/3F000000'"), std::string::npos);
    std::vector<Array> curves;
    ASSERT_EQ(read(text, curves), 0);
    EXPECT_EQ(bits(curves.at(0).points[0].OV.x), bits(-0.25f));
}

TEST(CurveTextRead, AMorphVectorPieceGivesTheFlagAndTheVector)
{
    const Array curve = richCurve();
    std::vector<Array> curves;
    ASSERT_EQ(read(textOf(curve), curves), 0);
    ASSERT_EQ(curves.size(), 1u);
    const Point& p = curves[0].points[2];
    EXPECT_NE(p.flags & kFlagMorphVector, 0);
    EXPECT_EQ(bits(p.MV.x), bits(-0.125f));
    EXPECT_EQ(bits(p.MV.y), bits(0.5f));
    EXPECT_EQ(curves[0].morphType, kMorphClosestXY);
    EXPECT_EQ(bits(curves[0].points[0].OV.y), bits(-0.25f));
    // The text has no LoopRegion line for this curve; 0.5 and 0.8 come from the points marked
    // LoopStart and LoopEnd.
    EXPECT_FLOAT_EQ(curves[0].loopStartX, 0.5f);
    EXPECT_FLOAT_EQ(curves[0].loopEndX, 0.8f);
}

TEST(CurveTextRead, CurvesAreFoundByIdAndPointsGoToTheLastCreated)
{
    std::vector<Array> curves;
    // Curves keep the order in which their ids first appear, not numeric order: ids 1, 3, 2 put
    // curve 2 at index 2, where it also receives the point.
    ASSERT_EQ(read("Curve ID=1\nCurve ID=3\nCurve ID=2\nPX XY='3F000000/0'\n", curves), 0);
    ASSERT_EQ(curves.size(), 3u);
    EXPECT_EQ(curves[2].curveID, 2);
    EXPECT_EQ(curves[2].pointCount(), 1);

    curves.clear();
    // The second mention of id 1 finds the existing curve and changes its morph type, but does not
    // make it the target for points. The type name is accepted without quotes and in lower case.
    ASSERT_EQ(read("Curve ID=1\nCurve ID=3\nCurve ID=1 MorphType=crossfade\nPX XY='3F000000/0'\n", curves),
              0);
    ASSERT_EQ(curves.size(), 2u);
    EXPECT_EQ(curves[0].morphType, kMorphCrossfade);
    EXPECT_EQ(curves[1].pointCount(), 1); // curve 3 is still the last one
    EXPECT_EQ(curves[0].pointCount(), 0);
}

TEST(CurveTextRead, PointArgumentsAndTheirDefaults)
{
    std::vector<Array> curves;
    // Command words match in any case used here, and a tab separates as well as a blank.
    // MorphPosition is an accepted argument, whereas an unknown name would fail the line.
    const char* text = "curve\tID = 4 MorphPosition = 0.5\n"
                       "px XY = 'zz' IV = '3F000000/3F000000'\n"
                       "PX XY = '3F800000/3F800000'\n";
    ASSERT_EQ(read(text, curves), 0);
    ASSERT_EQ(curves.size(), 1u);
    const Array& c = curves[0];
    EXPECT_EQ(c.curveID, 4);
    EXPECT_EQ(c.morphType, kMorphPeaksAndValleys);
    ASSERT_EQ(c.pointCount(), 2);
    EXPECT_EQ(c.points[0].XY.x, 0.0f); // unreadable pair: (0, 0)
    EXPECT_EQ(c.points[0].XY.y, 0.0f);
    EXPECT_EQ(c.points[0].IV.x, 0.5f);
    // Handles do not carry over from the line before: the first point had IV 0.5, while this one
    // goes back to the default two thirds.
    EXPECT_EQ(bits(c.points[1].IV.x), bits(kTwoThirds)); // the second line gives no IV
    EXPECT_EQ(c.points[1].flags & kFlagMorphVector, 0);
}

TEST(CurveTextRead, LoopFlagsFromTwoPointLines)
{
    LogCapture log;
    std::vector<Array> curves;
    // The x of a flagged point becomes the loop bound: 3E800000 is 0.25 and 3F400000 is 0.75. If
    // the third line counted, the end would move to 1.
    ASSERT_EQ(read("Curve ID=1\nPX XY='3E800000/0' LoopStart='yes'\nPX XY='3F400000/0' LoopEnd='yes'\n"
                   "PX XY='3F800000/0' LoopEnd='Yes'\n",
                   curves),
              0);
    const Array& c = curves.at(0);
    EXPECT_FLOAT_EQ(c.loopStartX, 0.25f);
    EXPECT_FLOAT_EQ(c.loopEndX, 0.75f); // "Yes" is not "yes"
    EXPECT_NE(c.points[0].flags & kFlagLoopStart, 0);
    EXPECT_NE(c.points[1].flags & kFlagLoopEnd, 0);
    EXPECT_EQ(c.points[2].flags & kFlagLoopEnd, 0);
    EXPECT_TRUE(log.contains("setting loop start to 0.25"));
    EXPECT_TRUE(log.contains("setting loop end to 0.75"));
}

TEST(CurveTextRead, LoopRegionAndLinesBeforeAnyCurve)
{
    std::vector<Array> curves;
    // PX and LoopRegion lines ahead of the first Curve line have no curve to act on. They are
    // dropped without an error, and they do not carry over to curve 2.
    ASSERT_EQ(read("PX XY='3F800000/0'\nLoopRegion Start='3F000000' End='3E800000'\nCurve ID=2\n"
                   "LoopRegion Start='3F000000' End='nope'\n",
                   curves),
              0);
    ASSERT_EQ(curves.size(), 1u);
    EXPECT_EQ(curves[0].pointCount(), 0);
    EXPECT_EQ(curves[0].loopStartX, 0.5f);
    // An unreadable pattern gives 0 for that bound and the line still succeeds, in contrast to a
    // missing End, which fails it.
    EXPECT_EQ(curves[0].loopEndX, 0.0f);
}

TEST(CurveTextRead, CommentsAndBlankLinesAreSkipped)
{
    std::vector<Array> curves;
    EXPECT_EQ(read("// only\n\n   // comments\n/* and a block */\n", curves), 0);
    EXPECT_TRUE(curves.empty());
    std::string message;
    // Text without curves is a success for readCurveText, but deQvmify has to return one curve, so
    // it reports the lack through its message and hands back a default record.
    const Array result = deQvmify("// nothing\n", message);
    EXPECT_EQ(message, "No Curve to deQvmify");
    EXPECT_TRUE(sameBytes(result, Array{}));
}

TEST(CurveTextRead, MalformedLinesFailClearly)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    // Line numbers count from 1. A missing required argument, or no arguments at all, leaves the
    // error text empty, so just the line prefix and the trailing "()" remain. FitCurve is not
    // known to this reader, which is why such texts take another route when pasted.
    const Case cases[] = {
        {"Curve ID=1\nBogus 1\n", "Error in Line 2: ERROR: Unknown command: Bogus ()"},
        {"Curve ID=1\nPX IV='0/0'\n", "Error in Line 2:  ()"}, // XY is required
        {"Curve ID=1\nPX\n", "Error in Line 2:  ()"},
        {"Curve\n", "Error in Line 1:  ()"}, // a command without arguments
        {"Curve Colour=red\n", "Error in Line 1: ERROR: Unidentified argument 'Colour' with value 'red' ()"},
        {"Curve MorphType='Sideways'\n",
         "Error in Line 1: ERROR: Unidentified value 'Sideways' for argument 'MorphType' ()"},
        {"Curve ID=\n", "Error in Line 1: ERROR: Unidentified value '' for argument 'ID' ()"},
        {"LoopRegion Start='0'\n", "Error in Line 1:  ()"},
        {"FitCurve Frame=0 MaxPoints=8\n", "Error in Line 1: ERROR: Unknown command: FitCurve ()"},
    };
    for (const Case& c : cases)
    {
        std::vector<Array> curves;
        std::string message;
        EXPECT_EQ(readCurveText(c.text, curves, message), 8) << c.text;
        EXPECT_EQ(message, c.message) << c.text;
        const Array result = deQvmify(c.text, message);
        EXPECT_EQ(message, c.message) << c.text;
        EXPECT_TRUE(sameBytes(result, Array{})) << c.text;
    }
}

TEST(CurveTextRead, PairsFollowTheScriptParserRules)
{
    std::vector<Array> curves;
    // quoted values with escapes, a tab, a value after "=" with no name (skipped)
    ASSERT_EQ(read("Curve ID = 5 MorphType = \"Closest\\ X\" = 7\n", curves), 0);
    // The backslash before the blank is removed, so the quoted value matches the name "Closest X".
    // The stray "= 7" after it does not fail the line.
    EXPECT_EQ(curves.at(0).morphType, kMorphClosestX);
    // only 20 pairs are read: the 21st (a bad argument) never counts
    std::string line = "Curve";
    for (int i = 0; i < 20; ++i)
        line += " ID=6";
    line += " Colour=red\n";
    curves.clear();
    // Taken alone, Colour=red fails a Curve line with status 8, so a result of 0 proves that
    // reading stopped after the twenty ID pairs.
    EXPECT_EQ(read(line, curves), 0);
    // a bare word is a name without a value: the line has no arguments
    curves.clear();
    EXPECT_EQ(read("Curve 5\n", curves), 8);
}

TEST(CurveTextRead, PointsBeyondTheLimitAreDropped)
{
    std::string text = "Curve ID=1\n";
    // Gives 300 points with rising, distinct x from 0 to 299/300, so none can be lost as a
    // duplicate and the limit alone decides the count.
    for (int i = 0; i < 300; ++i)
        text += "PX XY='" + floatPatternText(static_cast<float>(i) / 300.0f) + "/0'\n";
    std::vector<Array> curves;
    ASSERT_EQ(read(text, curves), 0);
    // Surplus points are no error: the status is 0 and the curve is full. Too many curves, by
    // contrast, fail the text.
    EXPECT_EQ(curves.at(0).pointCount(), Array::kMaxPoints);
}

TEST(CurveTextRead, TheNumberOfCurvesIsBounded)
{
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "Curve ID=" + std::to_string(i) + "\n";
    std::vector<Array> curves;
    std::string message;
    EXPECT_EQ(readCurveText(text, curves, message), 8);
    EXPECT_EQ(message, "Error in Line 257: too many curves ()");
    EXPECT_EQ(curves.size(), 256u);
    // selecting an existing curve is still fine at the bound
    curves.clear();
    // Cutting the text before id 256 leaves exactly 256 curves. The added line names an existing
    // id, so it needs no new entry and passes.
    EXPECT_EQ(readCurveText(text.substr(0, text.find("Curve ID=256")) + "Curve ID=3 MorphType='Crossfade'\n",
                            curves, message),
              0);
    EXPECT_EQ(curves.at(3).morphType, kMorphCrossfade);
}

TEST(CurveTextRead, GarbageNeverCrashes)
{
    std::mt19937 rng(9);
    const std::string alphabet = "PXCurveLoopRegion IDXYIVOVMV='\"/\\\n\t-0123456789ABCDEF/*?";
    for (int round = 0; round < 2000; ++round)
    {
        // Odd rounds begin with a valid Curve line so that the random rest can reach the point and
        // region handling instead of stopping for want of a curve.
        std::string text = round % 2 ? "Curve ID=1\n" : "";
        const size_t length = rng() % 400;
        for (size_t k = 0; k < length; ++k)
            text += (round % 3 == 0) ? static_cast<char>(1 + rng() % 255) : alphabet[rng() % alphabet.size()];
        std::string message;
        Array curve = deQvmify(text, message);
        EXPECT_LE(curve.pointCount(), Array::kMaxPoints);
        curve.sanitize();
        // Whatever was read, even an empty record after an error, must come out of sanitize() as a
        // curve with at least two points.
        EXPECT_GE(curve.pointCount(), 2);
    }
    // 'A' is a valid hex digit, so the number parser meets 5000 digits where a pattern has at most
    // eight. The call has to return; its result is not checked.
    std::string longLine(5000, 'A');
    std::string message;
    deQvmify("Curve ID=1\nPX XY='" + longLine + "'\n", message);
}

// ---------------------------------------------------------------------------------------------
// Paste

class CurvePaste : public ::testing::Test
{
  protected:
    // Both registrations outlive the test that made them. Without this reset, the tests that
    // expect no reader or no runner would depend on the order in which tests run.
    void TearDown() override
    {
        setSVGFileReader(nullptr);
        setModulePresetScriptRunner(nullptr);
    }

    FakeClipboard clipboard;
    RecordingHandler handler;
};

TEST_F(CurvePaste, CurveTextReplacesAnUnselectedCurveScaledToItsExtent)
{
    Array target = makeCurve({{0.2f, 0.5f}, {0.6f, 0.5f}});
    // The mode bits, region and name get non-default values so that the checks at the end can show
    // the paste replacing them.
    target.modeBits = kModeWrapEnd;
    target.regionFirst = 1;
    std::strcpy(target.name, "Guide 1");
    Array source = makeCurve({{0, 0}, {0.5f, 1}, {1, 0.25f}});
    source.morphType = kMorphPointByPoint;
    source.points[1].OV = {0.2f, 0.9f};
    source.sanitize();
    clipboard.texts[kClipboardPlainText] = textOf(source);
    ASSERT_TRUE(Array::pasteFromClipboard(clipboard, target, nullptr));
    ASSERT_EQ(target.pointCount(), 3);
    EXPECT_FLOAT_EQ(target.points[0].XY.x, 0.2f);
    // The target spans 0.2 to 0.6, so a source x of 0.5 lands at 0.2 + 0.5 * 0.4 = 0.4. Heights
    // and handles are not scaled.
    EXPECT_FLOAT_EQ(target.points[1].XY.x, 0.4f);
    EXPECT_FLOAT_EQ(target.points[2].XY.x, 0.6f);
    EXPECT_FLOAT_EQ(target.points[1].XY.y, 1.0f);
    EXPECT_FLOAT_EQ(target.points[1].OV.y, 0.9f);
    EXPECT_EQ(target.morphType, kMorphPointByPoint);
    EXPECT_EQ(target.name[0], '\0');
    EXPECT_EQ(target.modeBits, 0u);
    EXPECT_EQ(target.regionFirst, 0);
    EXPECT_EQ(target.regionLast, -1);
}

TEST_F(CurvePaste, PlainTextKinds)
{
    struct Case
    {
        const char* text;
        bool toHandler;
        const char* log;
    };
    // FitCurve text is taken when MaxPoints follows as an argument; leaving it out or running the
    // words together is not enough. The header comment alone is refused too, but passes with a
    // Curve line and the version comment around it.
    const Case cases[] = {
        {"FitCurve MaxPoints=8\n", true, nullptr},
        {"// ostrel Bezier Curve\nCurve\n// Version 1.0\n", true, nullptr},
        {"FitCurve Frame=0\n", false, "Pasted Text looks like neither .svg nor .qvm"},
        {"FitCurveMaxPoints\n", false, "Pasted Text looks like neither .svg nor .qvm"},
        {"// ostrel Bezier Curve\n", false, "Pasted Text looks like neither .svg nor .qvm"},
        {"<?xml version='1.0'?><svg version='1.1'/>", false, "Pasting SVG curves is not supported yet"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        // The handler is shared by all cases, so text left from an earlier one must not pass for a
        // new call.
        handler.presetText.clear();
        clipboard.texts[kClipboardPlainText] = c.text;
        Array target = makeCurve({{0, 0}, {1, 1}});
        const Array before = target;
        const bool pasted = Array::pasteFromClipboard(clipboard, target, &handler);
        EXPECT_EQ(pasted, c.toHandler) << c.text;
        EXPECT_EQ(handler.presetText, c.toHandler ? c.text : "") << c.text;
        if (c.log != nullptr)
        {
            EXPECT_TRUE(log.contains(c.log)) << c.text;
            // A refused paste must leave the target as it was, byte for byte.
            EXPECT_TRUE(sameBytes(before, target)) << c.text;
        }
    }
}

TEST_F(CurvePaste, FitCurveTextNeedsTheModulePresetLoader)
{
    LogCapture log;
    // The first line alone would be readable, but the FitCurve line needs a loader. With neither a
    // handler nor a registered runner the whole paste is refused.
    clipboard.texts[kClipboardPlainText] = "Curve ID=1\nFitCurve Frame=0 MaxPoints=8\n";
    Array target = makeCurve({{0, 0}, {1, 1}});
    const Array before = target;
    EXPECT_FALSE(Array::pasteFromClipboard(clipboard, target, nullptr));
    EXPECT_TRUE(sameBytes(before, target));
    EXPECT_TRUE(log.contains("deQvmify: no module-preset loader"));
}

TEST_F(CurvePaste, ARegisteredScriptRunnerReadsTheText)
{
    setModulePresetScriptRunner(
        [](const std::string& text, std::string&, std::vector<Array>& curves)
        {
            // The runner uses the reader's status codes, 8 for failure and 0 for success, and
            // delivers its curves through the vector.
            if (text.find("FitCurve") == std::string::npos) return 8;
            curves.push_back(makeCurve({{0, 1}, {0.5f, 0}, {1, 1}}));
            return 0;
        });
    clipboard.texts[kClipboardPlainText] = "FitCurve Frame=0 MaxPoints=8\n";
    Array target = makeCurve({{0, 0}, {1, 1}});
    ASSERT_TRUE(Array::pasteFromClipboard(clipboard, target, nullptr));
    EXPECT_EQ(target.pointCount(), 3);
    // The runner's curve has a valley at the middle, while the old target had no third point, so
    // this value can only come from the runner.
    EXPECT_FLOAT_EQ(target.points[1].XY.y, 0.0f);
}

TEST_F(CurvePaste, SVGNeedsBothMarkersAndAReader)
{
    setSVGFileReader(
        [](Array& curve, const std::string&)
        {
            curve = makeCurve({{0, 0.3f}, {1, 0.3f}});
            return true;
        });
    clipboard.texts[kClipboardPlainText] = textOf(defaultLine());
    clipboard.texts[kClipboardSVG] = "<?xml version='1.0'?><svg/>";
    Array target = makeCurve({{0, 0}, {1, 1}});
    // The bare <svg/> is not accepted as SVG, and a present SVG entry still keeps the plain text
    // from being used.
    EXPECT_FALSE(Array::pasteFromClipboard(clipboard, target, nullptr)); // plain text is not tried
    // The falling line from the plain text would have put 0 here; the 1 is the old target's end.
    EXPECT_FLOAT_EQ(target.points[1].XY.y, 1.0f);

    clipboard.texts[kClipboardSVG] = "<?xml version='1.0'?><svg version='1.1'/>";
    EXPECT_TRUE(Array::pasteFromClipboard(clipboard, target, nullptr));
    EXPECT_FLOAT_EQ(target.points[0].XY.y, 0.3f);

    // A reader that returns false makes the paste fail with its own log message, different from
    // the one for having no reader.
    setSVGFileReader([](Array&, const std::string&) { return false; });
    LogCapture log;
    EXPECT_FALSE(Array::pasteFromClipboard(clipboard, target, nullptr));
    EXPECT_TRUE(log.contains("Pasted SVG holds no usable path"));
}

TEST_F(CurvePaste, SVGWithoutAReaderIsNotSupportedYet)
{
    LogCapture log;
    clipboard.texts[kClipboardSVG] = "<?xml version='1.0'?><svg version='1.1'/>";
    Array target = makeCurve({{0, 0}, {1, 1}});
    const Array before = target;
    EXPECT_FALSE(Array::pasteFromClipboard(clipboard, target, nullptr));
    EXPECT_TRUE(sameBytes(before, target));
    EXPECT_TRUE(log.contains("Pasting SVG curves is not supported yet"));
}

TEST_F(CurvePaste, WaveFilesGoToTheHandlerOrFallThrough)
{
    clipboard.paths[kClipboardWave] = "/tmp/shape.wav";
    clipboard.texts[kClipboardPlainText] = textOf(defaultLine());
    Array target = makeCurve({{0, 0}, {1, 1}});
    // When the handler rejects the wave file the paste ends there. The plain text is not offered
    // as a second choice, as the empty presetText shows.
    handler.answer = false;
    EXPECT_FALSE(Array::pasteFromClipboard(clipboard, target, &handler));
    EXPECT_EQ(handler.wavePath, "/tmp/shape.wav");
    EXPECT_TRUE(handler.presetText.empty());

    // Without a handler nobody can take the wave path, so the entry is passed over and the plain
    // text is pasted.
    EXPECT_TRUE(Array::pasteFromClipboard(clipboard, target, nullptr));
    EXPECT_FLOAT_EQ(target.points[0].XY.y, 1.0f); // the falling line came from the text
}

TEST_F(CurvePaste, ModulePresetEntriesComeFirstAmongTexts)
{
    // A flat curve at 0.5 (3F000000) tells this entry from the plain text, whose line would give
    // heights 1 and 0.
    clipboard.texts[kClipboardModulePreset] = "Curve ID=1\nPX XY='0/3F000000'\nPX XY='3F800000/3F000000'\n";
    clipboard.texts[kClipboardPlainText] = textOf(defaultLine());
    Array target = makeCurve({{0, 0}, {1, 1}});
    ASSERT_TRUE(Array::pasteFromClipboard(clipboard, target, nullptr));
    EXPECT_FLOAT_EQ(target.points[0].XY.y, 0.5f);
    EXPECT_FLOAT_EQ(target.points[1].XY.y, 0.5f);
}

TEST_F(CurvePaste, NothingToPaste)
{
    Array target = makeCurve({{0, 0}, {1, 1}});
    // The handler would answer true if it were asked, so a false result shows that an empty
    // clipboard does not reach it.
    EXPECT_FALSE(Array::pasteFromClipboard(clipboard, target, &handler));
}

TEST_F(CurvePaste, ACurveOfFewerThanTwoPointsIsNotPasted)
{
    Array target = makeCurve({{0, 0}, {1, 1}});
    const Array before = target;
    PasteContext context{&target, nullptr};
    // The text itself is valid, but a single point makes no curve to paste, so the target stays
    // unchanged just as it does after a reading error.
    EXPECT_FALSE(Array::pasteModulePresetText(context, "Curve ID=1\nPX XY='3F000000/0'\n"));
    EXPECT_FALSE(Array::pasteModulePresetText(context, "Curve ID=1\nBad line\n"));
    EXPECT_TRUE(sameBytes(before, target));
    // A context without a target is refused even though the text holds a good curve.
    PasteContext noTarget;
    EXPECT_FALSE(Array::pasteModulePresetText(noTarget, textOf(defaultLine())));
}

TEST_F(CurvePaste, PasteCurveSqueezesTheSourceIntoEachSelectedSpan)
{
    Array target;
    Point p;
    for (int i = 0; i <= 10; ++i)
    {
        p.XY = {static_cast<float>(i) / 10.0f, 0.5f};
        target.insertPoint(p, -1);
    }
    target.sanitize();
    // Neighbouring selected indexes form one span: 1 to 3 covers x 0.1 to 0.3 and 6 to 7 covers
    // 0.6 to 0.7. The source peak at 0.5 therefore lands at 0.2 and 0.65.
    CurveTest::select(target, {1, 2, 3, 6, 7});
    const Array source = makeCurve({{0, 0}, {0.5f, 1}, {1, 0}});
    target.pasteCurve(source, true);
    // each span gets the peak at its middle, 0.2 and 0.65, and jumps down to 0 at its ends
    EXPECT_NEAR(target.valueAt(true, 0.2f), 1.0f, 1e-5f);
    EXPECT_NEAR(target.valueAt(true, 0.65f), 1.0f, 1e-5f);
    for (float end : {0.1f, 0.3f, 0.6f, 0.7f})
    {
        // A span end holds two values at one x. The first argument picks which is read: false
        // gives the pasted 0 and true the untouched 0.5.
        EXPECT_NEAR(target.valueAt(false, end), 0.0f, 1e-5f) << end;
        EXPECT_NEAR(target.valueAt(true, end), 0.5f, 1e-5f) << end;
    }
    EXPECT_NEAR(target.valueAt(true, 0.5f), 0.5f, 1e-5f);
    EXPECT_NEAR(target.valueAt(true, 0.9f), 0.5f, 1e-5f);
    // The paste inserts points in the middle of the array, so the stored indexes must be
    // renumbered to match the positions.
    for (int i = 0; i < target.pointCount(); ++i)
        EXPECT_EQ(target.points[i].index, i);
}
