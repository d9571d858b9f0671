/*
 * Checks the plug-in table that Quenta3_initialiseTables fills: the contents of row 0, the blank
 * state of the rows after it, and the lookups by ID and by name over them. Each test makes that
 * call itself, so none depends on another having run first. The table gPluginDefinitions is
 * global, so a test that writes to it has to put the old value back. The last test turns to
 * another effect of the same call: UnoSpline::deQvmify can then turn script text into a curve.
 */
#include "Engine/Quenta3_PluginDefinitions.h"

#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Instances/HB_PluginDefinition.h"
#include "Curves/UnoSpline_Text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

TEST(Quenta3PluginDefinitions, RowZeroDescribesTheInstrument)
{
    Quenta3_initialiseTables();
    const HB_PluginDefinition& row = gPluginDefinitions[0];
    EXPECT_EQ(row.category, 0);
    EXPECT_EQ(row.pluginID, 0x51334D44u); // 'Q3MD'
    EXPECT_EQ(row.reserved1, 2);
    EXPECT_STREQ(row.productName, "Quenta3");
    EXPECT_EQ(row.manufacturerCode, 0x51566658u); // 'QVfX'
    EXPECT_STREQ(row.makerName, "ostrel");
    EXPECT_EQ(row.inputBusses, 0);
    EXPECT_EQ(row.channelsPerBusMax, 2);
    EXPECT_EQ(row.channelsPerBusMin, 2);
    EXPECT_EQ(row.outputBusses, 1);
    EXPECT_EQ(row.editorWidth, 1200);
    EXPECT_EQ(row.editorHeight, 600);
    EXPECT_EQ(row.version.major, 3);
    EXPECT_EQ(row.version.minor, 0);
    EXPECT_EQ(row.version.patch, 2);
    EXPECT_STREQ(row.version.text, "3.0.2");
    EXPECT_STREQ(row.description, "We finally did it");
    EXPECT_STREQ(row.manualUrl, "");
    EXPECT_NE(std::strlen(row.productUrl), 0u);
    EXPECT_NE(std::strlen(row.supportUrl), 0u);
    std::vector<std::string> features;
    // The list ends at a null pointer. A null list gives an empty vector, so the comparison fails
    // instead of the loop crashing.
    for (const char* const* f = row.features; f && *f; ++f)
        features.emplace_back(*f);
    EXPECT_EQ(features,
              (std::vector<std::string>{"instrument", "synthesizer", "analogue", "wireless", "modular"}));
    EXPECT_EQ(row.aaxIdVariant, 0);
    EXPECT_EQ(row.hasGainReductionMeter, 0);
}

TEST(Quenta3PluginDefinitions, TheOtherRowsAreEmptyAndScansStopAfterOne)
{
    Quenta3_initialiseTables();
    EXPECT_EQ(countPluginDefinitions(), 1);
    for (int i = 1; i < kMaxPluginDefinitions; ++i)
    {
        const HB_PluginDefinition& row = gPluginDefinitions[i];
        EXPECT_EQ(row.pluginID, 0u) << i;
        // Names and features are null here, but the description, product URL and version text must
        // be real strings: EXPECT_STREQ does not take null for "".
        EXPECT_EQ(row.productName, nullptr) << i;
        EXPECT_EQ(row.makerName, nullptr) << i;
        EXPECT_EQ(row.features, nullptr) << i;
        EXPECT_STREQ(row.description, "") << i;
        EXPECT_STREQ(row.productUrl, "") << i;
        EXPECT_STREQ(row.version.text, "0.0.0") << i;
    }
    EXPECT_EQ(HB_AudioMan::findPluginDefinition(0x51334D44), &gPluginDefinitions[0]);
    EXPECT_EQ(HB_AudioMan::findPluginDefinition(0), nullptr); // empty rows carry 0 but never match
    // Shares its upper two bytes with row 0's ID, so a match on part of the ID would show here.
    EXPECT_EQ(HB_AudioMan::findPluginDefinition(0x51334658), nullptr);
    EXPECT_EQ(HB_AudioMan::findPluginDefinitionByName("Quenta3"), &gPluginDefinitions[0]);
    EXPECT_EQ(HB_AudioMan::findPluginDefinitionByName("quenta3"), nullptr);
    EXPECT_EQ(HB_AudioMan::findPluginDefinitionByName("Quenta"), nullptr);
}

TEST(Quenta3PluginDefinitions, FillingIsOnceAndSafeFromManyThreads)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] { Quenta3_initialiseTables(); });
    // Joined before the write below, which would otherwise race with a thread still filling the
    // row.
    for (std::thread& t : threads)
        t.join();
    gPluginDefinitions[0].editorWidth = 1201; // a second call does not refill
    Quenta3_initialiseTables();
    // EXPECT rather than ASSERT, so a failure still reaches the line that restores 1200, the width
    // the row 0 test expects.
    EXPECT_EQ(gPluginDefinitions[0].editorWidth, 1201);
    gPluginDefinitions[0].editorWidth = 1200;
}

// The product's start hands the wavetable scripts to the curve model: a copied module preset
// whose curve is fitted to a computed wave pastes as that curve, and a broken one reports the
// script's error line and pastes nothing.
TEST(Quenta3PluginDefinitions, StartUpLetsTheCurveModelRunModulePresets)
{
    Quenta3_initialiseTables();
    struct Case
    {
        const char* text;
        const char* message;
        bool curve;
    } cases[] = {
        {"Wave 'sin(2*pi*phase)'\nFitCurve ID=1 MaxPoints=8\n", "SUCCESS", true},
        {"Wave 'sin(2*pi*phase)'\n", "No Curve to deQvmify", false},
        {"Wave 'sin(('\nFitCurve ID=1\n", "Error in Line 1", false},
    };
    for (const Case& c : cases)
    {
        std::string message;
        const UnoSpline::Array curve = UnoSpline::deQvmify(c.text, message);
        // Only the start of the message is compared; whatever follows it is free.
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << c.text << " -> " << message;
        EXPECT_EQ(curve.pointCount() >= 2, c.curve) << c.text;
    }
    // the fitted curve follows the sine: high at a quarter, low at three quarters
    std::string message;
    const UnoSpline::Array sine = UnoSpline::deQvmify(cases[0].text, message);
    // The sine is 1, 0 and -1 at 0.25, 0.5 and 0.75. Only the order is checked, so the fit need
    // not be exact.
    EXPECT_GT(sine.valueAt(false, 0.25f), sine.valueAt(false, 0.5f));
    EXPECT_LT(sine.valueAt(false, 0.75f), sine.valueAt(false, 0.5f));
}
