// The generic EQ view's band values: port storage, description connections and reinitialisation.

#include "Controls/EQ/HB_GenericEQ_BandState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace genericeqbandstatetest
{

using State = HB_GenericEQ_BandState;

// Makes the filter index equal to the value stored at a port, so tests can write indices directly
// as values.
int32_t identityIndex(int32_t value) noexcept
{
    return value;
}

// Stand-ins: only their addresses matter here.
const HB_parameter* fakeParameter(int n)
{
    // Static storage gives each n a distinct address that stays the same between calls. n has to
    // be below 128; describe() goes up to 62. The pointers are compared and never read through.
    static char cells[128];
    return reinterpret_cast<const HB_parameter*>(&cells[n]);
}

// Fills every list slot whatever bandCount says, so limiting the connections is left to connect().
// The offsets of ten keep the lists' pointers apart as long as kListBands is at most ten.
HB_GenericEQ_Description describe(int64_t bandCount)
{
    HB_GenericEQ_Description d{};
    d.bandCount = bandCount;
    d.moduleName = "EQ1";
    for (int i = 0; i < HB_GenericEQ_Description::kListBands; ++i)
    {
        d.freqParams[i] = fakeParameter(i);
        d.gainParams[i] = fakeParameter(10 + i);
        d.qParams[i] = fakeParameter(20 + i);
        d.typeParams[i] = fakeParameter(30 + i);
        d.panParams[i] = fakeParameter(40 + i);
        d.stereoShiftParams[i] = fakeParameter(50 + i);
    }
    d.selectedBandParam = fakeParameter(60);
    d.modeParam = fakeParameter(61);
    d.changedParam = fakeParameter(62);
    d.filterTypeIndex = identityIndex;
    return d;
}

TEST(GenericEQBandState, StartsWithSpreadFrequenciesAndSixPeaks)
{
    const State s;
    // Band 0 starts at 0 and band b above it at 100 / b, for example 100 / 3 = 33.33. All eight
    // bands get values although only six are in use at the start.
    const std::vector<float> expected{0, 100, 50, 33.333333f, 25, 20, 16.666667f, 14.285714f};
    for (int b = 0; b < State::kMaxBands; ++b)
    {
        EXPECT_FLOAT_EQ(s.freq[b], expected[b]) << b;
        EXPECT_FLOAT_EQ(s.freqM[b], expected[b]) << b;
        EXPECT_EQ(s.bandType[b], kGenericEQ_Peak) << b;
        EXPECT_EQ(s.gain[b], 0.0f) << b;
    }
    EXPECT_EQ(s.bandCount, 6);
    EXPECT_EQ(s.eqMode, -1);
    EXPECT_EQ(s.selectedBand, 0);
}

TEST(GenericEQBandState, PortsStoreIntoTheirBandValues)
{
    struct Case
    {
        int port;
        float value;
        // A pointer to member lets one table address different band arrays.
        const State::Bands State::*field;
        int band;
    };
    // A band's port is the first port of its array plus the band: freq starts at 0, gain at 8, q
    // at 16, freqM at 25, gainM at 33, qM at 41, pan at 63 and stereoShift at 71. Port 36 is thus
    // gainM band 3.
    const std::vector<Case> cases{
        {0, 12.5f, &State::freq, 0},       {7, 80, &State::freq, 7},          {8, -6, &State::gain, 0},
        {15, 3, &State::gain, 7},          {19, 40, &State::q, 3},            {25, 44, &State::freqM, 0},
        {36, -2, &State::gainM, 3},        {48, 9, &State::qM, 7},            {63, 0.5f, &State::pan, 0},
        {70, -0.25f, &State::pan, 7},      {71, 1.5f, &State::stereoShift, 0}, {78, 2, &State::stereoShift, 7},
    };
    for (const Case& c : cases)
    {
        State s;
        EXPECT_TRUE(s.store(c.port, c.value)) << c.port;
        EXPECT_FLOAT_EQ((s.*c.field)[c.band], c.value) << c.port;
    }
    State s;
    // Ports 24 and 49 hold single values and sit between the per-band ranges.
    EXPECT_TRUE(s.store(24, 4.5f));
    EXPECT_TRUE(s.store(49, -3));
    EXPECT_FLOAT_EQ(s.outputGain, 4.5f);
    EXPECT_FLOAT_EQ(s.outputGainM, -3);
    // Band and mode ports round to the nearest integer: 2.6 gives band 3, 0.4 gives mode 0 and 1.5
    // gives mode 2.
    EXPECT_TRUE(s.store(62, 2.6f));
    EXPECT_EQ(s.selectedBand, 3);
    EXPECT_TRUE(s.store(50, 0.4f));
    EXPECT_EQ(s.eqMode, 0);
    EXPECT_FALSE(s.gainCurveMode);
    EXPECT_TRUE(s.store(50, 1.5f));
    EXPECT_EQ(s.eqMode, 2);
    EXPECT_TRUE(s.gainCurveMode);
}

TEST(GenericEQBandState, UnhandledPortsStoreNothing)
{
    // Port 53 is refused here even though connect() lists it; its state stays at -1, and changes
    // to it are tested through descriptionChanged().
    for (int port : {-1, 51, 52, 53, 79, 1000})
    {
        State s;
        EXPECT_FALSE(s.store(port, 1.0f)) << port;
        EXPECT_EQ(s.eqMode, -1) << port;
        EXPECT_EQ(s.descriptionChangedState, -1) << port;
    }
}

TEST(GenericEQBandState, FilterTypesSetTheGainFlagsOfTheUsedBands)
{
    State s;
    // Connecting comes first because the description brings the index function that decodes the
    // filter values and the count of four used bands.
    s.connect(describe(4));
    s.setEqMode(0);
    // index 0 high-pass, 5 low shelf, 2 band-pass, 6 high shelf
    const std::vector<float> values{0, 5, 2, 6};
    for (int b = 0; b < 4; ++b)
        ASSERT_TRUE(s.store(State::kPortFilterType + b, values[b]));
    EXPECT_EQ(s.bandType[0], kGenericEQ_HighPass);
    EXPECT_EQ(s.bandType[1], kGenericEQ_LowShelf);
    EXPECT_EQ(s.bandType[2], kGenericEQ_BandPass);
    EXPECT_EQ(s.bandType[3], kGenericEQ_HighShelf);
    // In mode 0 only the two shelves among the used bands keep their gain. Bands 4 to 7 stay false
    // although their default type is peak, because they are not in use.
    EXPECT_EQ(s.gainApplies, (std::array<bool, 8>{false, true, false, true, false, false, false, false}));

    // Any other mode, the unset one included, lets every used band's gain apply.
    for (int32_t mode : {-1, 1, 2})
    {
        // Changing the mode alone recomputes the flags from the types already stored; no filter
        // value is sent again.
        s.setEqMode(mode);
        EXPECT_EQ(s.gainApplies, (std::array<bool, 8>{true, true, true, true, false, false, false, false})) << mode;
    }
}

TEST(GenericEQBandState, DescriptionOfSixBandsConnectsThoseAndItsThreeExtras)
{
    State s;
    const HB_GenericEQ_Description d = describe(6);
    const std::vector<State::Connection> connections = s.connect(d);
    // Six ports for each of six bands, namely frequency, gain, q, type, pan and stereo shift, plus
    // three for the whole view.
    ASSERT_EQ(connections.size(), 6u * 6u + 3u);
    EXPECT_EQ(s.bandCount, 6);
    std::vector<int> ports;
    for (const State::Connection& c : connections)
        ports.push_back(c.port);
    for (int i = 0; i < 6; ++i)
        for (int first : {0, 8, 16, 54, 63, 71})
            EXPECT_NE(std::find(ports.begin(), ports.end(), first + i), ports.end()) << first + i;
    // These ports belong to bands 6 and 7, which the six-band description does not cover.
    for (int unconnected : {6, 7, 14, 15, 23, 60, 61, 69, 70, 77, 78})
        EXPECT_EQ(std::find(ports.begin(), ports.end(), unconnected), ports.end()) << unconnected;
    EXPECT_EQ(connections[0].port, 0);
    EXPECT_EQ(connections[0].parameter, d.freqParams[0]);
    // Connections are grouped by band rather than by list: the fourth one is already the filter
    // type of band 0, not the frequency of band 3.
    EXPECT_EQ(connections[3].port, 54);
    EXPECT_EQ(connections[3].parameter, d.typeParams[0]);
    // The view-wide connections come last, in the order selected band, mode, description changed.
    EXPECT_EQ(connections[connections.size() - 3].port, 62);
    EXPECT_EQ(connections[connections.size() - 2].port, 50);
    EXPECT_EQ(connections[connections.size() - 1].port, 53);
}

TEST(GenericEQBandState, BandCountsBeyondTheListsConnectOnlyListedBands)
{
    struct Case
    {
        int64_t announced;
        int32_t stored;
        size_t connections;
    };
    // Two limits apply: the stored count is held to 0 to 8, while connections stop at six listed
    // bands. Announcing 40 stores 8 but connects 6 * 6 + 3 = 39; announcing -5 stores 0 and leaves
    // the three extras.
    for (const Case c : {Case{0, 0, 3}, Case{4, 4, 27}, Case{8, 8, 39}, Case{40, 8, 39}, Case{-5, 0, 3}})
    {
        State s;
        HB_GenericEQ_Description d = describe(c.announced);
        EXPECT_EQ(s.connect(d).size(), c.connections) << c.announced;
        EXPECT_EQ(s.bandCount, c.stored) << c.announced;
    }
    State s;
    HB_GenericEQ_Description d = describe(2);
    d.selectedBandParam = d.modeParam = d.changedParam = nullptr;
    d.gainParams[1] = nullptr;
    // Null parameters are skipped one by one: two bands give 12 connections, less the missing gain
    // of band 1, and no extras.
    EXPECT_EQ(s.connect(d).size(), 11u);
}

// The calls build on one another, as each value is compared with the state the previous call left,
// so their order matters.
TEST(GenericEQBandState, DescriptionChangedReinitialisesOnlyOnAToggle)
{
    State s;
    EXPECT_FALSE(s.descriptionChanged(0.0f)); // the first value is only stored
    EXPECT_EQ(s.descriptionChangedState, 0);
    EXPECT_FALSE(s.descriptionChanged(0.5f)); // truncates to 0
    EXPECT_TRUE(s.descriptionChanged(1.0f));
    EXPECT_FALSE(s.descriptionChanged(3.0f)); // clamps to 1
    // Clamps to 0, which differs from the stored 1 and so counts as a toggle.
    EXPECT_TRUE(s.descriptionChanged(-2.0f));
    // The stored state is 0 at this point, and NAN does not register as a change from it.
    EXPECT_FALSE(s.descriptionChanged(NAN));
}

} // namespace genericeqbandstatetest
