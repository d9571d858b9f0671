/*
 * Feeds literal command lines to the parser and checks the returned code, the variables it filled,
 * the error text and the log. The fixture registers four commands whose arguments point at its own
 * members, and parse() sends one line through them. googletest builds a fresh fixture for each
 * test, but inside a test the lines share those variables and the error buffer, so the order of
 * the calls matters.
 */
#include "Wavetable/qv_CLP.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

const qv_CLP::ListEntry kParserBlends[] = {{"Replace", 0}, {"Add", 1}, {"Multiply", 3}, {"MultiplyAbs", 4}};

// Two commands as the interpreter registers them: one of several arguments, one of a single one.
struct ParserCommands : ::testing::Test
{
    // The commands write through the addresses of these members. Their initial values double as
    // defaults: start returns to 0 on a line that leaves it out, while end takes the value behind
    // &frames.
    int32_t start = 0, end = 7, to = 0, seed = 0, frames = 12;
    uint32_t blend = 0;
    const char* text = nullptr;
    const char* info = nullptr;
    qv_CLP::commandList commands;
    char error[qv_CLP::kErrorTextSize] = {};
    LogCapture log;

    ParserCommands()
    {
        // The 1 or 0 after the variable marks the argument as required or optional, so Wave may
        // omit Start but not Value.
        commands.addCommand({"Info", 1}).addStringArgument("value", &info, 1);
        commands.addCommand({"Seed", 2}).addIntArgument("value", &seed, 1);
        commands.addCommand({"Wave", 3})
            .addIntArgument("Start", &start, 0)
            .addIntArgument("End", &end, 0, &frames)
            .addStringArgument("Value", &text, 1)
            .addListArgument("Blend", kParserBlends, 4, &blend, 0);
        commands.addCommand({"Move", 4})
            .addIntArgument("Start", &start, 1)
            .addIntArgument("End", &end, 1)
            .addIntArgument("To", &to, 1);
    }

    int parse(const std::string& line)
    {
        uint32_t code = 0;
        return commands.parseLine(line.c_str(), code, error);
    }
};

} // namespace

TEST_F(ParserCommands, ValuesQuotesAndListsReachTheirVariables)
{
    EXPECT_EQ(parse("Info= \"hello world\""), 0);
    EXPECT_STREQ(info, "hello world");
    EXPECT_EQ(parse("Info 'it\\'s'"), 0);
    EXPECT_STREQ(info, "it's");
    EXPECT_EQ(parse("Info 'a\\tb\\n'"), 0);
    EXPECT_STREQ(info, "a\tb\n");
    EXPECT_EQ(parse("Seed foo=7"), 0); // the only argument takes any pair
    EXPECT_EQ(seed, 7);
    EXPECT_EQ(parse("Seed =5"), 0);
    EXPECT_EQ(seed, 5);

    EXPECT_EQ(parse("wave Blend=MULTIPLYABS 'x'"), 0);
    EXPECT_EQ(blend, 4u);
    EXPECT_STREQ(text, "x");
    EXPECT_EQ(end, 12); // the default comes from the frame count when the line starts
    // No blank is needed between the command and its first argument name, and an unquoted value
    // may hold parentheses.
    EXPECT_EQ(parse("WaveStart=3 End=4 Value=sin(phase)"), 0);
    EXPECT_EQ(start, 3);
    EXPECT_STREQ(text, "sin(phase)");
    EXPECT_EQ(parse("Wave 'y'"), 0);
    EXPECT_EQ(start, 0); // optional arguments fall back to their default on every line
    EXPECT_EQ(blend, 0u);
    // Number reading ends at the first character that does not fit, so 12abc gives 12. A value
    // without a leading digit, such as abc, is refused instead.
    EXPECT_EQ(parse("Seed value=12abc"), 0);
    EXPECT_EQ(seed, 12);
}

TEST_F(ParserCommands, ErrorsCarryTheirCodeAndText)
{
    // The Move line follows one that left a text but expects an empty one, so the buffer must be
    // reset for each line, also when the code has no text.
    const struct
    {
        const char* line;
        int code;
        const char* text;
    } cases[] = {
        {"Wave Blend=Mult 'x'", qv_CLP::kBadValue, "ERROR: Unidentified value 'Mult' for argument 'Blend'"},
        {"Wave Colour=red 'x'", qv_CLP::kUnidentifiedArgument, "ERROR: Unidentified argument 'Colour' with value 'red'"},
        {"Seed value=abc", qv_CLP::kUnidentifiedArgument, "ERROR: Unidentified argument 'value' with value 'abc'"},
        {"Move Start=0 End=3", qv_CLP::kMissingArgument, ""},
        {"Wave Start=1", qv_CLP::kMissingArgument, ""},
        {"Seed 5", qv_CLP::kNoArguments, ""},
        {"Seed", qv_CLP::kNoArguments, ""},
        {"Wave =3", qv_CLP::kNoArguments, ""},
        {"Frobnicate now please", qv_CLP::kUnknownCommand, "ERROR: Unknown command: Frobnicate"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(parse(c.line), c.code) << c.line;
        EXPECT_STREQ(error, c.text) << c.line;
    }
    EXPECT_TRUE(log.contains("unknown parser command: Frobnicate now please"));
}

TEST_F(ParserCommands, ALineKeepsTwentyPairs)
{
    // 25 pairs naming Start: the 21st and later never arrive, so Start keeps the 20th value
    std::string line = "Move To=1 End=2";
    // To and End take the first two places, so Start=i is pair number i and Start=20 is the last
    // one kept.
    for (int i = 3; i <= 25; ++i)
        line += " Start=" + std::to_string(i);
    EXPECT_EQ(parse(line), 0);
    EXPECT_EQ(start, 20);

    std::string longValue(3000, 'v');
    EXPECT_EQ(parse("Info '" + longValue + "'"), 0);
    // One byte of the pair buffer goes to the terminating zero; the longer value is cut, not
    // refused.
    EXPECT_EQ(std::string(info).size(), size_t(qv_CLP::kPairTextSize - 1));
}

TEST_F(ParserCommands, HelpListsEveryArgument)
{
    // No line has been parsed yet, so End is listed with its initial 7 and not with the 12 in
    // frames.
    commands.printHelp();
    EXPECT_TRUE(log.contains("> Wave"));
    EXPECT_TRUE(log.contains("\tint End [optional, default=7]"));
    EXPECT_TRUE(log.contains("\tstring Value [required]"));
    EXPECT_TRUE(log.contains("\t\tReplace (default)"));
}
