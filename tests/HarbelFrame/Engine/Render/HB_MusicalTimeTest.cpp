/*
 * Tests the song clock inside globalData by playing both the host and the render loop.
 * setCurrentQuarter takes over the host's position and bar start, beginBlock opens a host block,
 * advance works out the end, swing phase and bar flag of one sub-block, and endBlock commits that
 * end as the new song position. The order matters: barCrossed has to be read between advance and
 * endBlock, which clears it. Many tests run a table of cases on a fresh globalData, and the later
 * ones feed broken host values and expect the clock to stay finite.
 */
#include "Engine/Render/HB_GlobalData.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{

constexpr double kTimeNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kTimeInf = std::numeric_limits<double>::infinity();

// A sub-block in which a bar was announced: its start and end position.
struct Span
{
    double from;
    double to;
};

class MusicalTime : public ::testing::Test
{
  protected:
    globalData g;

    void SetUp() override { setSampleRate(48000.0); }

    // The record keeps the rate and its inverse in five fields of different types, which must
    // agree. Assigning a fresh globalData puts them back to their defaults, so call this after
    // such a reset.
    void setSampleRate(double rate)
    {
        g.sampleRate = static_cast<float>(rate);
        g.samplePeriod = static_cast<float>(1.0 / rate);
        g.sampleRateD = rate;
        g.samplePeriodD = 1.0 / rate;
        g.sampleRateInt = static_cast<int32_t>(rate);
    }

    // One host block as the render runs it, in sub-blocks of at most 64 samples.
    std::vector<Span> renderBlock(bool playing, double hostQuarter, double hostBar, uint32_t samples)
    {
        g.setCurrentQuarter(playing, hostQuarter, hostBar);
        g.beginBlock(samples);
        std::vector<Span> announced;
        // A rest of less than 16 samples is not rendered: 200 samples run as 64 + 64 + 64 and the
        // last 8 are left out.
        for (uint32_t done = 0; done + 16 <= samples;)
        {
            const uint32_t n = std::min(64u, samples - done) / 16 * 16;
            g.advance(n);
            // Must be read before endBlock, which clears barCrossed and moves songPosition to
            // blockEndPosition.
            if (g.barCrossed) announced.push_back({g.songPosition, g.blockEndPosition});
            g.endBlock();
            done += n;
        }
        return announced;
    }

    // At 120 BPM and 48 kHz this is 2 / 48000, about 0.0000417 quarters; at 1000 BPM a block of
    // 512 samples covers about 0.178 quarters.
    double quartersPerSample() const { return g.tempo / 60.0 * g.samplePeriodD; }

    // The host plays on from `start`, reporting exact positions and bar starts, until its
    // position reaches `until`; returns the announcements and leaves `position` at the last block.
    std::vector<Span> play(double start, double until, uint32_t blockSamples, double* position = nullptr)
    {
        std::vector<Span> announced;
        double pos = start;
        for (int k = 0; pos < until; ++k)
        {
            // Worked out from the start each time, so rounding errors do not add up. The loop
            // condition sees the position of the block before, so the last block begins at or
            // after `until`.
            pos = start + k * blockSamples * quartersPerSample();
            const double bar = std::floor(pos / g.quartersPerBar) * g.quartersPerBar;
            for (const Span& s : renderBlock(true, pos, bar, blockSamples))
                announced.push_back(s);
        }
        if (position) *position = pos;
        return announced;
    }

    void expectClockFinite(const std::string& label) const
    {
        const double fields[] = {
            g.tempo,         g.songPosition,     g.lastPosition, g.hostQuarter, g.blockEndPosition,
            g.blockQuarters, g.effectiveTempo,   g.beatCounter,  g.beatPhase,   g.shapedPhase,
            g.barStart,      g.previousBarStart, g.lastBarMark,  g.swingAnchor, g.quartersPerBar,
            g.beatGate};
        for (double v : fields)
            EXPECT_TRUE(std::isfinite(v)) << label;
    }
};

} // namespace

TEST_F(MusicalTime, AdvanceMovesByTheSubBlockAtTheCurrentTempo)
{
    struct Case
    {
        double tempo;
        double rate;
        uint32_t samples;
        double quarters;
        int32_t ticks;
    };
    // A tick is 16 samples. In the third row 90 BPM is 1.5 quarters a second and 48 samples last
    // 0.0005 s, giving 0.00075 quarters and 3 ticks.
    const Case cases[] = {
        {120.0, 48000.0, 64, 64.0 / 48000.0 * 2.0, 4}, // 0.0026667 quarters
        {60.0, 44100.0, 16, 16.0 / 44100.0, 1},
        {90.0, 96000.0, 48, 1.5 * 48.0 / 96000.0, 3},
        {120.0, 48000.0, 0, 0.0, 0},
    };
    for (const Case& c : cases)
    {
        g = globalData{};
        setSampleRate(c.rate);
        g.tempo = c.tempo;
        g.songPosition = 1.0;
        g.beginBlock(64);
        g.advance(c.samples);
        EXPECT_NEAR(g.blockEndPosition - 1.0, c.quarters, 1e-12) << c.tempo;
        EXPECT_NEAR(g.blockQuarters, c.quarters, 1e-12);
        EXPECT_EQ(g.subBlockTicks, c.ticks);
        EXPECT_EQ(g.songPosition, 1.0) << "the position moves when the sub-block is committed";
        g.endBlock();
        EXPECT_EQ(g.songPosition, g.blockEndPosition);
        EXPECT_EQ(g.totalTicks, static_cast<uint64_t>(c.ticks));
    }
    // Without beginBlock or a host position, advance still works from the defaults of 120 BPM and
    // position 0.
    g = globalData{};
    setSampleRate(48000.0);
    g.advance(64);
    EXPECT_NEAR(g.blockEndPosition, 0.0026667, 5e-8);
}

TEST_F(MusicalTime, TicksOfTheHostBlockCountDownAndNeverBelowZero)
{
    g.beginBlock(200);
    EXPECT_EQ(g.remainingTicks, 12);
    EXPECT_EQ(g.blockOpen, 1);
    g.advance(64);
    EXPECT_EQ(g.remainingTicks, 8);
    g.endBlock();
    EXPECT_EQ(g.blockOpen, 0);
    // Each pass takes four ticks: 8 goes to 4, then 0, and the third pass would reach -4 but stays
    // at 0, while totalTicks goes on to 16.
    for (int i = 0; i < 3; ++i)
    {
        g.advance(64);
        g.endBlock();
    }
    EXPECT_EQ(g.remainingTicks, 0);
    EXPECT_EQ(g.totalTicks, 16u);
}

TEST_F(MusicalTime, EndBlockCommitsTheSubBlockAndClearsItsFlags)
{
    g.setCurrentQuarter(true, 3.999, 0.0);
    // Set by hand, as barCrossed is below, so that endBlock has a bar to carry into
    // previousBarStart and a flag to clear.
    g.barStart = 4.0;
    g.advance(64);
    g.barCrossed = 1;
    g.endBlock();
    EXPECT_EQ(g.songPosition, g.blockEndPosition);
    EXPECT_EQ(g.transportStarted, 0);
    EXPECT_EQ(g.barCrossed, 0);
    EXPECT_EQ(g.blockOpen, 0);
    EXPECT_EQ(g.previousBarStart, 4.0);
    EXPECT_DOUBLE_EQ(g.beatCounter, g.blockEndPosition); // swing off: the plain position
}

TEST_F(MusicalTime, BarStartAfterTheHostPositionMovesBackByWholeBars)
{
    struct Case
    {
        double position;
        double bar;
        float quartersPerBar;
        double expected;
    };
    // The bar start goes back by quartersPerBar until it is no longer after the position: 19 - 4 -
    // 4 - 4 = 7 for position 10. Equality ends the search, so 18 stops at 10.
    const Case cases[] = {
        {10.0, 18.0, 4.f, 10.0}, // two bars back
        {10.5, 18.5, 4.f, 10.5}, {10.0, 19.0, 4.f, 7.0}, {1.0, 1.5, 3.f, -1.5},
        {-2.0, 0.0, 4.f, -4.0},  {10.0, 8.0, 4.f, 8.0}, // already before the position
    };
    for (const Case& c : cases)
    {
        g = globalData{};
        g.quartersPerBar = c.quartersPerBar;
        g.setCurrentQuarter(true, c.position, c.bar);
        EXPECT_EQ(g.barStart, c.expected) << c.position << " " << c.bar;
        EXPECT_EQ(g.songPosition, c.position);
        EXPECT_EQ(g.lastPosition, c.position);
    }
}

TEST_F(MusicalTime, StandingHostLetsTheBarFollowTheEnginesPosition)
{
    g.setCurrentQuarter(false, 5.0, 4.0);
    g.songPosition = 9.3; // the engine ran on
    // The host repeats its position while stopped, so its bar of 123 is ignored and the bar comes
    // from the engine: floor(9.3 / 4) * 4 = 8. With three quarters per bar it becomes floor(9.3 /
    // 3) * 3 = 9.
    g.setCurrentQuarter(false, 5.0, 123.0);
    EXPECT_EQ(g.barStart, 8.0);
    EXPECT_EQ(g.songPosition, 9.3);
    EXPECT_EQ(g.lastPosition, 5.0);

    g.quartersPerBar = 3.f;
    g.setCurrentQuarter(false, 5.0, 0.0);
    EXPECT_EQ(g.barStart, 9.0);

    // a transport start is a jump even at the same position: the host's position is taken over
    g.setCurrentQuarter(true, 5.0, 3.0);
    EXPECT_EQ(g.transportStarted, 1);
    EXPECT_EQ(g.songPosition, 5.0);
    EXPECT_EQ(g.barStart, 3.0);
}

TEST_F(MusicalTime, TransportStartAndStopResetTheBarBookkeeping)
{
    // Odd values on purpose: had the start kept the old bookkeeping, 77 or 50 would turn up in the
    // checks below.
    g.lastBarMark = 77.0;
    g.hostQuarter = 50.0;
    g.setCurrentQuarter(true, 9.0, 8.0);
    EXPECT_EQ(g.playing, 1);
    EXPECT_EQ(g.transportStarted, 1);
    EXPECT_EQ(g.lastBarMark, 8.0);
    EXPECT_EQ(g.previousBarStart, 8.0);
    EXPECT_EQ(g.previousHostQuarter, 9.0);
    renderBlock(true, 9.0, 8.0, 64);
    EXPECT_EQ(g.transportStarted, 0);

    g.lastBarMark = 77.0;
    g.setCurrentQuarter(false, 13.0, 12.0);
    EXPECT_EQ(g.playing, 0);
    EXPECT_EQ(g.transportStarted, 0) << "stopping is no jump";
    EXPECT_EQ(g.lastBarMark, 12.0);
    EXPECT_EQ(g.previousHostQuarter, 13.0);
}

TEST_F(MusicalTime, SteadyPlayAnnouncesEveryBarOnceInTheSubBlockThatReachesIt)
{
    struct Case
    {
        double tempo;
        uint32_t blockSamples;
        double start;
    };
    // At 120 BPM and 48 kHz a sub-block ends exactly on the bar at 4 and the next one starts on it.
    const Case cases[] = {
        {120.0, 512, 0.0}, {1000.0, 64, 0.0}, {1000.0, 1024, 0.0}, {333.0, 480, 0.0}, {1000.0, 512, 1.3}};
    for (const Case& c : cases)
    {
        g = globalData{};
        setSampleRate(48000.0);
        g.tempo = c.tempo;
        const std::vector<Span> announced = play(c.start, 13.0, c.blockSamples);
        // From 0 or 1.3 up to 13 the clock passes the bars at 4, 8 and 12; a bar at 0 falls
        // together with the transport start and is not announced.
        ASSERT_EQ(announced.size(), 3u) << c.tempo << " " << c.blockSamples;
        for (size_t i = 0; i < announced.size(); ++i)
        {
            const double bar = 4.0 * static_cast<double>(i + 1);
            // Both bounds allow equality, because a bar may sit exactly on the seam between two
            // sub-blocks; the count of three rules out a second announcement there.
            EXPECT_LE(announced[i].from, bar) << c.tempo << " bar " << bar;
            EXPECT_GE(announced[i].to, bar) << c.tempo << " bar " << bar;
        }
    }
}

TEST_F(MusicalTime, FirstSubBlockAfterTransportStartAnnouncesNoBar)
{
    g.tempo = 1000.0;
    // At 1000 BPM a sub-block covers about 0.022 quarters, so the first one runs from 3.999 to
    // about 4.021, past the bar at 4.
    const std::vector<Span> announced = play(3.999, 9.0, 512);
    ASSERT_EQ(announced.size(), 1u) << "the bar at 4 falls into the first sub-block";
    EXPECT_LT(announced[0].from, 8.0);
    EXPECT_GE(announced[0].to, 8.0);
    EXPECT_EQ(g.lastBarMark, 8.0);
}

TEST_F(MusicalTime, StoppedTransportAnnouncesNothing)
{
    g.tempo = 1000.0;
    // The 200 blocks reach about 35 quarters, so the eight bar starts from 4 to 32 go by
    // unannounced.
    for (int k = 0; k < 200; ++k)
    {
        const double pos = k * 512 * quartersPerSample();
        EXPECT_TRUE(renderBlock(false, pos, std::floor(pos / 4.0) * 4.0, 512).empty()) << pos;
    }
}

TEST_F(MusicalTime, PositionJumpsAnnounceAsTheyMoveTheBar)
{
    struct Case
    {
        const char* name;
        double start; // the host starts here and plays until `from`
        double from;
        double to;
        double toBar;
        bool announced;
    };
    // The last row plays three blocks of 512 samples, 96 ticks in total, and passes the bar at 4
    // on the way, so its jump comes less than 100 ticks after that bar. In the row before it, the
    // bar at 4 lies hundreds of ticks back and the same jump is announced.
    const Case cases[] = {
        {"loop back to a bar start", 0.0, 7.9, 0.0, 0.0, true},
        {"jump back into an earlier bar", 0.0, 7.9, 1.5, 0.0, true},
        {"jump forward into a later bar", 0.0, 2.0, 9.0, 8.0, true},
        {"jump back within the bar", 0.0, 6.5, 5.0, 4.0, false},
        {"bar start moves back while the host moves on", 0.0, 5.0, 5.3, 0.0, false},
        {"loop back to a bar start before zero", 0.0, 7.5, -4.0, -4.0, true},
        {"the same within 100 ticks of the last bar", 3.95, 4.2, -4.0, -4.0, false},
    };
    for (const Case& c : cases)
    {
        g = globalData{};
        setSampleRate(48000.0);
        g.tempo = 1000.0;
        play(c.start, c.from, 512);
        const std::vector<Span> jump = renderBlock(true, c.to, c.toBar, 512);
        if (c.announced)
        {
            ASSERT_EQ(jump.size(), 1u) << c.name;
            EXPECT_EQ(jump[0].from, c.to) << c.name << ": in the first sub-block";
        }
        else
        {
            EXPECT_TRUE(jump.empty()) << c.name;
        }
        // and the next host block announces nothing more
        const double next = c.to + 512 * quartersPerSample();
        EXPECT_TRUE(renderBlock(true, next, c.toBar, 512).empty()) << c.name;
    }
}

TEST_F(MusicalTime, WithoutSwingTheGridIsThePlainPosition)
{
    // Zero, negative and NaN amounts count as swing off: the phases rest at 0.5, the gate at 1,
    // and the counter is the song position.
    for (float amount : {0.f, -10.f, std::numeric_limits<float>::quiet_NaN()})
    {
        g = globalData{};
        setSampleRate(48000.0);
        g.tempo = 97.0;
        g.swingAmount = amount;
        g.songPosition = 3.25;
        g.advance(64);
        EXPECT_EQ(g.beatGate, 1.f) << amount;
        EXPECT_EQ(g.beatPhase, 0.5);
        EXPECT_EQ(g.shapedPhase, 0.5);
        EXPECT_EQ(g.effectiveTempo, 97.0);
        EXPECT_EQ(g.beatCounter, 3.25);
    }
}

TEST_F(MusicalTime, SwingNoteLengthSetsTheCycle)
{
    // One cycle spans two notes of the chosen length; the sub-block ends at 0.3 quarters.
    struct Case
    {
        int32_t noteLength;
        double phase;
    };
    // The phase is the fractional part of 0.3 times the cycles per quarter: row 0 gives 2.4, so
    // 0.4. A whole-note triplet has 3/16 cycles per quarter, giving 0.05625.
    const Case cases[] = {
        {0, 0.4},         // 1/64: 8 cycles per quarter
        {3, 0.3},         // 1/8: 1 cycle per quarter
        {4, 0.15},        // 1/4: a half note per cycle
        {7, 0.8},         // 1/32 dotted: 8/3 cycles per quarter
        {12, 0.9},        // 1/16 triplet: 3 cycles per quarter
        {16, 0.05625},    // 1/1 triplet
        {23, 0.3 / 64.0}, // 8/1
    };
    for (const Case& c : cases)
    {
        g = globalData{};
        setSampleRate(48000.0);
        g.swingAmount = 50.f;
        g.swingNoteLength = c.noteLength;
        // advance takes the phase at the end of the sub-block, so the position starts one
        // sub-block early to land on 0.3.
        g.songPosition = 0.3 - 64.0 / 48000.0 * 2.0;
        g.advance(64);
        EXPECT_NEAR(g.beatPhase, c.phase, 1e-9) << c.noteLength;
    }
}

TEST_F(MusicalTime, FullSwingReachesTheSwungMiddleAtPhase0_7071)
{
    g.swingNoteLength = 4; // 1/4: rate 0.5, a cycle is a half note
    g.swingAmount = 100.f;
    const double quarters = 64.0 / 48000.0 * 2.0;
    // At the two points tried here full swing gives the square of the phase: 0.7071 becomes 0.5
    // and 0.25 becomes 0.0625. Position 2.5 further down is 1.25 cycles, hence phase 0.25.
    g.songPosition = 2.0 * std::sqrt(0.5) - quarters;
    g.advance(64);
    EXPECT_NEAR(g.beatPhase, 0.70710678, 1e-8);
    EXPECT_NEAR(g.shapedPhase, 0.5, 1e-8);

    g = globalData{};
    setSampleRate(48000.0);
    g.swingNoteLength = 4;
    g.swingAmount = 100.f;
    g.songPosition = 2.5 - quarters;
    g.advance(64);
    EXPECT_NEAR(g.beatPhase, 0.25, 1e-12);
    EXPECT_NEAR(g.shapedPhase, 0.0625, 1e-12);
    EXPECT_EQ(g.beatGate, 0.f);
}

TEST_F(MusicalTime, SwingLightAndGridFollowTheShapedPhase)
{
    for (float amount : {25.f, 50.f, 100.f})
    {
        g = globalData{};
        setSampleRate(48000.0);
        g.tempo = 150.0;
        g.swingNoteLength = 3; // 1/8: one cycle per quarter
        g.swingAmount = amount;
        double lastCounter = 0.0;
        int gateOn = 0;
        // 3000 sub-blocks at 150 BPM last 4 seconds or 10 quarters, thus ten cycles, so the gate
        // must be seen both on and off.
        for (int i = 0; i < 3000; ++i)
        {
            g.advance(64);
            EXPECT_EQ(g.beatGate, g.shapedPhase > 0.5 ? 1.f : 0.f) << amount;
            EXPECT_GE(g.beatPhase, 0.0);
            EXPECT_LT(g.beatPhase, 1.0);
            EXPECT_LE(g.shapedPhase, g.beatPhase + 1e-12) << "swing delays the middle of the cycle";
            EXPECT_GE(g.effectiveTempo, 1.0);
            g.endBlock();
            EXPECT_GE(g.beatCounter, lastCounter);
            // At one cycle per quarter, the whole part of the position counts the finished cycles
            // and the shaped phase is the share of the running one.
            EXPECT_NEAR(g.beatCounter, std::floor(g.songPosition) + g.shapedPhase, 1e-9);
            lastCounter = g.beatCounter;
            gateOn += g.beatGate == 1.f;
        }
        EXPECT_GT(gateOn, 0);
        EXPECT_LT(gateOn, 3000);
    }
}

TEST_F(MusicalTime, AnchoredSwingCountsCyclesFromTheAnchor)
{
    struct Case
    {
        double anchor;
        double position;
        double anchorAfter;
        bool moved;
    };
    // An anchor after the position goes back by whole cycles until it is no longer after it. From
    // 100000000.5 with position 0.25, an anchor of 0.5 is still too late, so -0.5 is the result;
    // the tolerance below covers rounding at such sizes.
    const Case cases[] = {
        {10.0, 2.3, 2.0, true},        // eight cycles back
        {10.0, 2.0, 2.0, true},        // lands on the position: no longer after it
        {1e8 + 0.5, 0.25, -0.5, true}, // far ahead: moved in one step
        {1.75, 2.3, 1.75, false},      // already before the position
    };
    for (const Case& c : cases)
    {
        g = globalData{};
        setSampleRate(48000.0);
        g.swingNoteLength = 3; // one cycle per quarter
        g.swingAmount = 40.f;
        g.swingAnchored = 1;
        g.swingAnchor = c.anchor;
        g.songPosition = c.position;
        g.beatCounter = -5.0;
        g.advance(64);
        EXPECT_NEAR(g.swingAnchor, c.anchorAfter, 1e-6) << c.anchor;
        const double cycles = c.position - g.swingAnchor + 64.0 / 48000.0 * 2.0;
        EXPECT_NEAR(g.beatPhase, cycles - std::floor(cycles), 1e-6) << c.anchor;
        // After a move the counter is at least the song position: for 2.3 about 0.3027 cycles have
        // passed since the anchor, floor 0, so it takes 2.3. An anchor left alone gives the plain
        // floor, 0 in the last row.
        if (c.moved)
            EXPECT_EQ(g.beatCounter, std::max(c.position, std::floor(cycles))) << c.anchor;
        else
            EXPECT_EQ(g.beatCounter, std::floor(cycles)) << c.anchor;
    }
}

TEST_F(MusicalTime, UntrustedHostValuesNeverSpreadIntoThePosition)
{
    struct Poison
    {
        const char* name;
        std::function<void(globalData&)> apply;
    };
    const Poison poisons[] = {
        {"tempo 0", [](globalData& d) { d.tempo = 0.0; }},
        {"tempo negative", [](globalData& d) { d.tempo = -120.0; }},
        {"tempo NaN", [](globalData& d) { d.tempo = kTimeNaN; }},
        {"tempo infinite", [](globalData& d) { d.tempo = kTimeInf; }},
        {"tempo huge", [](globalData& d) { d.tempo = 1e300; }},
        {"time signature 0", [](globalData& d) { d.quartersPerBar = 0.f; }},
        {"time signature x/0",
         [](globalData& d) { d.quartersPerBar = std::numeric_limits<float>::infinity(); }},
        {"time signature 0/0",
         [](globalData& d) { d.quartersPerBar = std::numeric_limits<float>::quiet_NaN(); }},
        {"time signature negative", [](globalData& d) { d.quartersPerBar = -3.f; }},
        {"sample period 0", [](globalData& d) { d.samplePeriodD = 0.0; }},
        {"sample period NaN", [](globalData& d) { d.samplePeriodD = kTimeNaN; }},
        {"sample period infinite", [](globalData& d) { d.samplePeriodD = kTimeInf; }},
        {"sample period negative", [](globalData& d) { d.samplePeriodD = -1.0 / 48000.0; }},
        {"swing amount infinite",
         [](globalData& d) { d.swingAmount = std::numeric_limits<float>::infinity(); }},
        {"swing amount huge", [](globalData& d) { d.swingAmount = 1e9f; }},
        {"swing note length below", [](globalData& d) { d.swingNoteLength = -1; }},
        {"swing note length above", [](globalData& d) { d.swingNoteLength = 24; }},
        {"swing note length INT_MIN", [](globalData& d) { d.swingNoteLength = INT_MIN; }},
        {"swing anchor NaN",
         [](globalData& d)
         {
             d.swingAnchored = 1;
             d.swingAnchor = kTimeNaN;
         }},
    };
    for (const Poison& p : poisons)
    {
        g = globalData{};
        setSampleRate(48000.0);
        g.swingAmount = 30.f;
        // The host steps 0.1 quarters per block, while 512 samples at 120 BPM cover about 0.021,
        // so the clock also has to follow a host that runs away from it.
        for (int k = 0; k < 40; ++k)
        {
            const double pos = k * 0.1;
            p.apply(g); // the wrapper writes the host's values before every block
            renderBlock(true, pos, std::floor(pos / 4.0) * 4.0, 512);
            expectClockFinite(p.name);
        }
        // a same-position block takes the bar from the engine's position
        p.apply(g);
        // The first of these two blocks stops the transport; the second repeats the same host
        // position while stopped, which is when the engine's own position sets the bar.
        renderBlock(false, 3.9, 0.0, 64);
        renderBlock(false, 3.9, 0.0, 64);
        expectClockFinite(p.name);
        EXPECT_GT(g.quartersPerBar, 0.f) << p.name;
        EXPECT_GT(g.tempo, 0.0) << p.name;
        EXPECT_LE(g.tempo, globalData::kMaxTempo) << p.name;
    }
}

TEST_F(MusicalTime, InsaneTempoBecomesTheDefaultAndHugeIsCut)
{
    struct Case
    {
        double given;
        double used;
    };
    // Zero, negative and non-finite tempos become 120, finite ones above 1000 are cut to 1000, and
    // a slow 0.5 is valid and stays. advance writes the value it used back into tempo.
    const Case cases[] = {{0.0, 120.0},       {-120.0, 120.0}, {kTimeNaN, 120.0}, {kTimeInf, 120.0},
                          {-kTimeInf, 120.0}, {1e300, 1000.0}, {1000.5, 1000.0},  {0.5, 0.5}};
    for (const Case& c : cases)
    {
        g = globalData{};
        setSampleRate(48000.0);
        g.tempo = c.given;
        g.advance(64);
        EXPECT_EQ(g.tempo, c.used) << c.given;
        EXPECT_NEAR(g.blockEndPosition, c.used / 60.0 * 64.0 / 48000.0, 1e-12) << c.given;
    }
}

TEST_F(MusicalTime, InsaneTimeSignatureCountsAsFourQuarters)
{
    for (float qpb :
         {0.f, -3.f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        g = globalData{};
        g.setCurrentQuarter(false, 5.0, 4.0);
        g.songPosition = 9.3;
        g.quartersPerBar = qpb;
        // With the bad signature replaced by 4, the bar is floor(9.3 / 4) * 4 = 8; the replacement
        // is also stored in quartersPerBar.
        g.setCurrentQuarter(false, 5.0, 0.0); // the engine's own position, divided by the bar
        EXPECT_EQ(g.quartersPerBar, 4.f) << qpb;
        EXPECT_EQ(g.barStart, 8.0) << qpb;
    }
}

TEST_F(MusicalTime, InsaneHostPositionsKeepTheLastOnesTakenOver)
{
    // 2e9 and 1e300 are finite yet refused too, so the check is on range and not just on NaN and
    // infinity.
    for (double bad : {kTimeNaN, kTimeInf, -kTimeInf, 1e300, -1e300, 2e9})
    {
        g = globalData{};
        setSampleRate(48000.0);
        g.setCurrentQuarter(true, 6.0, 4.0);
        g.setCurrentQuarter(true, bad, 4.0);
        EXPECT_EQ(g.hostQuarter, 6.0) << bad;
        EXPECT_EQ(g.songPosition, 6.0) << bad;
        EXPECT_EQ(g.barStart, 4.0) << bad;
        // Position and bar are judged apart: a bad bar leaves the last one, 4, in place while the
        // good position 7 is taken over.
        g.setCurrentQuarter(true, 7.0, bad);
        EXPECT_EQ(g.songPosition, 7.0) << bad;
        EXPECT_EQ(g.barStart, 4.0) << bad;
    }
}

TEST_F(MusicalTime, EndlessBarSearchStopsAndReports)
{
    // Positive and finite, so it is not replaced by 4, but 1000 - 1e-30 is still 1000 in a double.
    // Stepping back makes no progress, and a limit on the steps has to end the search.
    g.quartersPerBar = 1e-30f; // a bar too short to step back over 1000 quarters
    LogCapture log;
    testing::internal::CaptureStdout();
    g.setCurrentQuarter(true, 0.0, 1000.0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "runs on the audio thread: never prints";
    EXPECT_EQ(log.text(), "setCurrentQuarter - this must be endless UpBeatQuarter 1000.000000 inQuarter 0.000000 "
                          "QuartersPerBar 0.000000\n");
    EXPECT_GT(g.barStart, 0.0) << "keeps the value of the last step";
    EXPECT_EQ(g.songPosition, 0.0);

    g.beginBlock(64); // rendering goes on
    g.advance(64);
    g.endBlock();
    expectClockFinite("after the endless search");
}
