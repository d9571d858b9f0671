/*
 * Turns a curve into lines of text and back, and pastes such text, SVG text or another curve into
 * an existing curve. Coordinates travel as the hex digits of the float's bits, so a written value
 * reads back bit for bit. On reading, readCurveText takes one line at a time: matchCommand picks
 * the command, splitPairs cuts the rest into name/value pairs, applyPairs checks them against
 * kCommands, and a run function changes the curve list. deQvmify prefers a registered runner over
 * readCurveText and hands back the last curve. Pastes end in pasteCurve unless a handler takes the
 * data over.
 */
#include "Curves/UnoSpline_Text.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Text/HB_STD_Text.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <fmt/format.h>

namespace UnoSpline
{

namespace
{

// Process-wide hooks, null until their setters are called. Atomic, so that setting one while
// another thread pastes is no data race; users load the pointer once and then test and call that
// same copy.
std::atomic<ModulePresetScriptRunner> gScriptRunner{nullptr};
std::atomic<SVGFileReader> gSVGReader{nullptr};

// Indexed by the morph type value and used in both directions, by morphTypeName for writing and by
// setFromText for reading. The order therefore has to follow the morph type constants, and a
// changed spelling makes texts with the old name fail to read.
constexpr const char* kMorphTypeNames[kNumMorphTypes] = {"Crossfade", "Point By Point", "Closest X",
                                                         "Closest XY", "Peaks And Valleys"};

char upper(char c)
{
    // Folds ASCII letters only and ignores the locale, so names compare alike on every system.
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // Lengths have to agree first; this also keeps b[i] in range in the loop below.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads one pattern at text[pos]; returns the position after it, or npos.
size_t scanPattern(std::string_view text, size_t pos, uint32_t& bits)
{
    // Reading past the end yields a terminator character, which no test below accepts, so the
    // look-ahead to pos + 2 needs no length checks.
    const auto at = [&](size_t i) { return i < text.size() ? text[i] : '\0'; };
    while (at(pos) == ' ' || at(pos) == '\t')
        ++pos;
    // The sign belongs to the integer, not to the float: floatPatternText prints the bits as a
    // signed int. -1.0f has the bits BF800000 and is written as "-40800000".
    const bool negative = at(pos) == '-';
    if (at(pos) == '-' || at(pos) == '+') ++pos;
    // The prefix is skipped only when a hex digit follows it. In "0x" alone the 0 is read as the
    // value and scanning stops at the x.
    if (at(pos) == '0' && (at(pos + 1) == 'x' || at(pos + 1) == 'X') && hexDigit(at(pos + 2)) >= 0) pos += 2;
    uint64_t value = 0;
    const size_t start = pos;
    for (int d; (d = hexDigit(at(pos))) >= 0; ++pos)
    {
        value = value * 16 + static_cast<uint64_t>(d);
        // Tested after each digit, so the 64-bit value cannot overflow however long the text is.
        // Leading zeros do no harm.
        if (value > 0xFFFFFFFFull) return std::string_view::npos; // not a 32-bit pattern
    }
    if (pos == start) return std::string_view::npos;
    const uint32_t magnitude = static_cast<uint32_t>(value);
    // Unsigned negation undoes the signed printing: 0 - 40800000 wraps to BF800000, the bits of
    // -1.0f. Magnitude 80000000 maps to itself, which keeps -0.0f intact.
    bits = negative ? 0u - magnitude : magnitude;
    return pos;
}

void appendPair(std::string& out, const char* key, Vec2 v)
{
    // Produces for instance "XY = '0/3F800000' " for the point (0, 1). The trailing blank
    // separates it from the next pair on the line.
    out += fmt::format("{} = '{}/{}' ", key, floatPatternText(v.x), floatPatternText(v.y));
}

} // namespace

std::string floatPatternText(float value)
{
    // The cast to a signed type decides the format: patterns with the top bit set come out with a
    // minus sign, which scanPattern reverses.
    return fmt::format("{:X}", std::bit_cast<int32_t>(value));
}

bool parseFloatPattern(std::string_view text, float& value)
{
    // Text behind the pattern is ignored. On failure value keeps what the caller put there, unlike
    // parseFloatPatternPair, which zeroes it.
    uint32_t bits = 0;
    if (scanPattern(text, 0, bits) == std::string_view::npos) return false;
    value = std::bit_cast<float>(bits);
    return true;
}

bool parseFloatPatternPair(std::string_view text, Vec2& value)
{
    uint32_t x = 0;
    uint32_t y = 0;
    size_t pos = scanPattern(text, 0, x);
    // The slash has to follow the first pattern directly, while blanks after it are accepted
    // because scanPattern skips them.
    if (pos != std::string_view::npos && pos < text.size() && text[pos] == '/')
        pos = scanPattern(text, pos + 1, y);
    else
        pos = std::string_view::npos;
    if (pos == std::string_view::npos)
    {
        // A half-readable pair is dropped as a whole, so "3F800000/" gives 0/0 and not 1/0.
        // runPoint ignores the return value and relies on this.
        value = {0.0f, 0.0f};
        return false;
    }
    value = {std::bit_cast<float>(x), std::bit_cast<float>(y)};
    return true;
}

const char* morphTypeName(int32_t morphType)
{
    // Null for a value outside the table; toText depends on that to choose its fallback.
    return (morphType >= 0 && morphType < kNumMorphTypes) ? kMorphTypeNames[morphType] : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Writing

std::string& Array::writePointLine(std::string& out, const Point& point)
{
    // Appends one PX line that runPoint can read back. The first point has no incoming and the
    // last no outgoing segment, so IV or OV is left out according to the flags; these must be up
    // to date before writing.
    out += "PX ";
    appendPair(out, "XY", point.XY);
    if ((point.flags & kFlagFirst) == 0) appendPair(out, "IV", point.IV);
    if ((point.flags & kFlagLast) == 0) appendPair(out, "OV", point.OV);
    if (point.flags & kFlagMorphVector) appendPair(out, "MV", point.MV);
    if (point.flags & kFlagLoopStart) out += "LoopStart = 'yes' ";
    if (point.flags & kFlagLoopEnd) out += "LoopEnd = 'yes' ";
    out += '\n';
    return out;
}

std::string& Array::toText(std::string& out, bool selectedOnly, int id) const
{
    const char* morphName = morphTypeName(morphType);
    if (morphName == nullptr)
    {
        // An unknown morph type is logged and written as Peaks And Valleys, the same type the
        // reader assumes when none is given.
        HB_STD::debugPrint("UnoSpline::Array::toText Missing case!");
        morphName = kMorphTypeNames[kMorphPeaksAndValleys];
    }
    // pasteFromClipboard recognises plain text by these two comment strings, so a change here has
    // to be made there too. The text is appended to out; what out already holds stays.
    out += "// ostrel Bezier Curve\n// Version 1.0\n";
    out += fmt::format("Curve ID = {} MorphType = '{}'\n", id, morphName);

    const int n = pointCount();
    // The restriction to selected points takes effect only if at least one point is selected. With
    // selectedOnly set and nothing selected, the whole curve is written.
    bool onlySelected = false;
    for (int i = 0; selectedOnly && i < n && !onlySelected; ++i)
        onlySelected = (points[i].flags & kFlagSelected) != 0;
    bool sawStart = false;
    bool sawEnd = false;
    for (int i = 0; i < n; ++i)
    {
        const Point& p = points[i];
        if (onlySelected && (p.flags & kFlagSelected) == 0) continue;
        writePointLine(out, p);
        sawStart = sawStart || (p.flags & kFlagLoopStart) != 0;
        sawEnd = sawEnd || (p.flags & kFlagLoopEnd) != 0;
    }
    // The region gets its own line only when the LoopStart and LoopEnd marks on the points do not
    // already give both ends. It follows the points because runLoopRegion overwrites both ends,
    // whatever the marks have set. A partial export leaves it out.
    if (!onlySelected && (modeBits & kModeLoopRegion) != 0 && !(sawStart && sawEnd))
        out += fmt::format("LoopRegion Start = '{}' End = '{}'\n", floatPatternText(loopStartX),
                           floatPatternText(loopEndX));
    return out;
}

// ---------------------------------------------------------------------------------------------
// Reading: the curve commands of the module-preset script language

namespace
{

// The splitting stops once this many slots are filled and leaves the rest of the line unread. The
// longest command, PX, has six arguments.
constexpr int kMaxPairs = 20;
constexpr int kMaxLineLength = 1023;
// Each "Curve" line with a new ID adds a 9 KB record: a bound for hostile texts.
constexpr size_t kMaxScriptCurves = 256;

// Parse results of one line; the codes are the script parser's.
enum ParseCode
{
    kParseOK = 0,
    kParseUnknownArgument = 1,
    kParseNoArguments = 2,
    kParseBadValue = 3,
    kParseUnknownCommand = 4,
    kParseMissingArgument = 5,
};
// Result of readCurveText for a refused line, whichever parse code caused it. deQvmify tests only
// for nonzero.
constexpr int kScriptLineError = 8;

// One name/value pair as written, not yet checked against a command.
struct Pair
{
    std::string name;
    std::string value;
};

// A value after "=", or a quoted text: quotes run to the same quote or the end of the line,
// with backslash escapes; an unquoted value runs to a blank or tab.
const char* readValue(const char* p, std::string& out)
{
    const char quote = *p;
    if (quote != '"' && quote != '\'')
    {
        while (*p != '\0' && *p != ' ' && *p != '\t')
            out += *p++;
        return p;
    }
    for (++p; *p != '\0' && *p != quote; ++p)
    {
        // A backslash at the very end of the line has nothing to escape and is kept as a
        // character. Elsewhere n, t and r become control characters and other characters stand for
        // themselves, so \' puts a quote into a quoted value.
        if (*p != '\\' || p[1] == '\0')
        {
            out += *p;
            continue;
        }
        ++p;
        out += *p == 'n' ? '\n' : (*p == 't' ? '\t' : (*p == 'r' ? '\r' : *p));
    }
    // Steps over the closing quote. With an unclosed quote p stays on the terminator, so the
    // caller's loop ends there.
    return *p == quote ? p + 1 : p;
}

// Splits the text behind the command name into at most 20 pairs; returns how many count. A
// name without a value at the end does not count; a value after "=" without a name has an
// empty name. (Every curve command has several arguments, so a quoted text alone is named
// "value" and a bare "=" value stays unnamed.)
int splitPairs(const char* p, Pair (&pairs)[kMaxPairs])
{
    int i = 0;
    // Slot i is the one being filled. A name still waiting for its value is closed with an empty
    // one before the next begins: in "LoopStart XY = '0/0'" LoopStart keeps slot 0 and XY goes to
    // slot 1. Returns false when no slot is left, and then pairs[i] must not be touched.
    const auto nextIfNamed = [&]() { return pairs[i].name.empty() || ++i < kMaxPairs; };
    while (*p != '\0' && i < kMaxPairs)
    {
        if (*p == ' ' || *p == '\t')
            ++p;
        else if (*p == '=')
        {
            ++p;
            while (*p == ' ' || *p == '\t')
                ++p;
            p = readValue(p, pairs[i].value);
            ++i;
        }
        else if (*p == '"' || *p == '\'')
        {
            if (!nextIfNamed()) break;
            pairs[i].name = "value";
            p = readValue(p, pairs[i].value);
            ++i;
        }
        else
        {
            if (!nextIfNamed()) break;
            // Stopping at '=' makes "ID=3" and "ID = 3" give the same pair.
            while (*p != '\0' && *p != ' ' && *p != '\t' && *p != '=')
                pairs[i].name += *p++;
        }
    }
    return i;
}

// Selects how setFromText converts a value and which default setDefault puts in its place.
enum class ArgKind
{
    Int,
    Float,
    MorphType,
    Text,
};

// One permitted argument of a command; applyPairs refuses the line if a required one is absent.
struct ArgSpec
{
    const char* name;
    ArgKind kind;
    bool required;
};

// The value of one argument after parsing. given tells a written value from a default; text holds
// the raw value for every kind, and the number fields are filled only for the matching kind.
struct ArgValue
{
    bool given = false;
    std::string text;
    int32_t intValue = 0;
    float floatValue = 0.0f;
};

// Indexes kCommands, so both have to stay in the same order.
enum CommandId
{
    kCommandCurve,
    kCommandPX,
    kCommandLoopRegion,
    kNumCommands
};

// Also sizes ArgValues. PX uses all six places; a command with more arguments needs a larger
// number here.
constexpr int kMaxArguments = 6;

// Argument positions of each command.
enum CurveArgument
{
    kArgID,
    kArgMorphPosition,
    kArgMorphType,
};
// These positions index ArgValues and must match the order of the args in kCommands: kArgOV is 2
// and "OV" is the third entry of PX. A swap would compile and mix up the handles.
enum PointArgument
{
    kArgXY,
    kArgIV,
    kArgOV,
    kArgMV,
    kArgLoopStart,
    kArgLoopEnd,
};
enum LoopRegionArgument
{
    kArgStart,
    kArgEnd,
};

// numArgs counts the entries of args in use; those behind it are empty and have a null name, so
// loops must stop at numArgs.
struct CommandSpec
{
    const char* name;
    int numArgs;
    ArgSpec args[kMaxArguments];
};

using ArgValues = ArgValue[kMaxArguments];

constexpr CommandSpec kCommands[kNumCommands] = {
    {"Curve",
     3,
     {{"ID", ArgKind::Int, false},
      {"MorphPosition", ArgKind::Float, false},
      {"MorphType", ArgKind::MorphType, false}}},
    {"PX",
     6,
     {{"XY", ArgKind::Text, true},
      {"IV", ArgKind::Text, false},
      {"OV", ArgKind::Text, false},
      {"MV", ArgKind::Text, false},
      {"LoopStart", ArgKind::Text, false},
      {"LoopEnd", ArgKind::Text, false}}},
    {"LoopRegion", 2, {{"Start", ArgKind::Text, true}, {"End", ArgKind::Text, true}}},
};

// The command whose name the line starts with (ASCII case folded); -1 for none.
int matchCommand(const char* line, const char*& rest)
{
    for (int c = 0; c < kNumCommands; ++c)
    {
        const char* name = kCommands[c].name;
        size_t k = 0;
        // A line that ends early stops the loop by itself, since its terminator differs from the
        // name's next letter.
        while (name[k] != '\0' && upper(line[k]) == upper(name[k]))
            ++k;
        if (name[k] != '\0') continue;
        // rest points directly behind the name, usually at the blank, which splitPairs skips.
        rest = line + k;
        return c;
    }
    return -1;
}

void setDefault(const ArgSpec& spec, ArgValue& value)
{
    // Clears everything first, so no value from an earlier use of the slot survives.
    value = ArgValue{};
    if (spec.kind == ArgKind::Int) value.intValue = 1; // "Curve" ID
    if (spec.kind == ArgKind::MorphType) value.intValue = kMorphPeaksAndValleys;
}

bool setFromText(const ArgSpec& spec, const std::string& text, ArgValue& value)
{
    value.text = text;
    switch (spec.kind)
    {
    case ArgKind::Int:
        return SScanf(text.c_str(), "%d", &value.intValue) == 1;
    case ArgKind::Float:
        return SScanf(text.c_str(), "%f", &value.floatValue) == 1;
    case ArgKind::MorphType:
        // The whole name has to match apart from case: "closest x" gives 2, "Closest" alone is
        // refused.
        for (int32_t m = 0; m < kNumMorphTypes; ++m)
            if (equalsIgnoringCase(text, kMorphTypeNames[m]))
            {
                value.intValue = m;
                return true;
            }
        return false;
    case ArgKind::Text:
        return true;
    }
    return false;
}

int findArgument(const CommandSpec& command, const std::string& name)
{
    for (int a = 0; a < command.numArgs; ++a)
        if (equalsIgnoringCase(name, command.args[a].name)) return a;
    return -1;
}

// Applies the pairs to the command's arguments; error text as the script parser writes it.
int applyPairs(const CommandSpec& command, const Pair (&pairs)[kMaxPairs], int count, ArgValues& values,
               std::string& error)
{
    // Defaults go in before anything can fail, so the values are defined on every return path.
    for (int a = 0; a < command.numArgs; ++a)
        setDefault(command.args[a], values[a]);
    if (count == 0) return kParseNoArguments;
    bool applied = false;
    for (int k = 0; k < count; ++k)
    {
        const Pair& pair = pairs[k];
        // A bare "=" value has no name to look up and is passed over. If a line holds nothing
        // else, applied stays false and the line counts as having no arguments.
        if (pair.name.empty()) continue;
        const int a = findArgument(command, pair.name);
        if (a < 0)
        {
            error = fmt::format("ERROR: Unidentified argument '{}' with value '{}'", pair.name, pair.value);
            HB_STD::debugPrintText(error);
            return kParseUnknownArgument;
        }
        // When a name occurs twice, the later value replaces the earlier one.
        values[a].given = true;
        if (!setFromText(command.args[a], pair.value, values[a]))
        {
            error = fmt::format("ERROR: Unidentified value '{}' for argument '{}'", pair.value, pair.name);
            HB_STD::debugPrintText(error);
            return kParseBadValue;
        }
        applied = true;
    }
    // Here, for a missing required argument and for an empty line, error stays empty; only the
    // code tells the caller that the line was refused.
    if (!applied) return kParseNoArguments;
    for (int a = 0; a < command.numArgs; ++a)
        if (command.args[a].required && !values[a].given) return kParseMissingArgument;
    return kParseOK;
}

// False when a new curve would pass the bound.
bool runCurve(std::vector<Array>& curves, const ArgValues& values)
{
    const int32_t id = values[kArgID].intValue;
    // the morph position is kept by the module-preset loader, not in the record
    for (Array& curve : curves)
        if (curve.curveID == id)
        {
            // An ID that is already listed adds no record. Without a MorphType argument the value
            // is the default, so the type then becomes Peaks And Valleys.
            curve.morphType = values[kArgMorphType].intValue;
            return true;
        }
    if (curves.size() >= kMaxScriptCurves) return false;
    curves.emplace_back();
    curves.back().curveID = id;
    curves.back().morphType = values[kArgMorphType].intValue;
    return true;
}

void runPoint(Array& curve, const ArgValues& values)
{
    Point p;
    // XY is required, but its content is not checked before: an unreadable pattern puts the point
    // at 0/0 and it is still inserted.
    parseFloatPatternPair(values[kArgXY].text, p.XY);
    if (values[kArgIV].given) parseFloatPatternPair(values[kArgIV].text, p.IV);
    if (values[kArgOV].given) parseFloatPatternPair(values[kArgOV].text, p.OV);
    if (values[kArgMV].given)
    {
        parseFloatPatternPair(values[kArgMV].text, p.MV);
        p.flags |= kFlagMorphVector;
    }
    const int at = curve.insertPoint(p, -1);
    // A negative position means that the point was not inserted, so there is nothing to mark.
    if (at < 0) return;
    const float x = p.XY.x;
    // The value is compared exactly, unlike the argument names: 'Yes' or 'no' sets no mark.
    if (values[kArgLoopStart].given && values[kArgLoopStart].text == "yes")
    {
        curve.points[at].flags |= kFlagLoopStart;
        curve.loopStartX = x;
        // Keeps start <= end while the marks arrive one by one. With the region at 0 to 0.25, a
        // LoopStart at 0.5 moves the end to 0.5 as well, and a later LoopEnd at 0.75 extends it
        // again.
        if (curve.loopEndX < x) curve.loopEndX = x;
        HB_STD::debugPrint("setting loop start to %f", x);
    }
    if (values[kArgLoopEnd].given && values[kArgLoopEnd].text == "yes")
    {
        curve.points[at].flags |= kFlagLoopEnd;
        curve.loopEndX = x;
        if (curve.loopStartX > x) curve.loopStartX = x;
        HB_STD::debugPrint("setting loop end to %f", x);
    }
}

void runLoopRegion(Array& curve, const ArgValues& values)
{
    float start = 0.0f; // an unreadable pattern gives 0
    float end = 0.0f;
    parseFloatPattern(values[kArgStart].text, start);
    parseFloatPattern(values[kArgEnd].text, end);
    curve.loopStartX = start; // no order check
    curve.loopEndX = end;
}

// Parses one line into its command and argument values; returns a parse code.
int parseLine(const char* line, int& command, ArgValues& values, std::string& error)
{
    const char* rest = nullptr;
    command = matchCommand(line, rest);
    if (command < 0)
    {
        const std::string_view text(line);
        // Only the first word goes into the message, at most 99 characters. Without a blank
        // find_first_of returns npos, and the minimum turns that into 99.
        const std::string_view word = text.substr(0, std::min(text.find_first_of(" \t"), size_t{99}));
        error = fmt::format("ERROR: Unknown command: {}", word);
        HB_STD::debugPrintText(error);
        HB_STD::debugPrint("unknown parser command: %s", line);
        return kParseUnknownCommand;
    }
    Pair pairs[kMaxPairs];
    const int count = splitPairs(rest, pairs);
    return applyPairs(kCommands[command], pairs, count, values, error);
}

} // namespace

int readCurveText(const std::string& text, std::vector<Array>& curves, std::string& message)
{
    HB_STD::LineReader reader(text.c_str(), true);
    char line[kMaxLineLength + 1];
    while (reader.readLine(line, kMaxLineLength) != 0)
    {
        // Empty lines and lines holding a single question mark are skipped before the parser could
        // refuse them.
        if (line[0] == '\0' || (line[0] == '?' && line[1] == '\0')) continue;
        int command = -1;
        // Declared inside the loop, so each line starts with fresh values and an empty error text.
        ArgValues values;
        std::string error;
        if (parseLine(line, command, values, error) != kParseOK)
        {
            // The first refused line ends the reading. Curves completed before it stay in the
            // list; deQvmify ignores them because of the nonzero result.
            message = fmt::format("Error in Line {}: {} ()", reader.getLinesRead(), error);
            return kScriptLineError;
        }
        if (command == kCommandCurve)
        {
            // Point and loop lines that follow act on the last record of the list. Before any
            // curve exists they are dropped, but they have been parsed by then, so a malformed one
            // still fails.
            if (runCurve(curves, values)) continue;
            message = fmt::format("Error in Line {}: too many curves ()", reader.getLinesRead());
            return kScriptLineError;
        }
        else if (curves.empty())
            continue; // points and loop regions need a curve
        else if (command == kCommandPX)
            runPoint(curves.back(), values);
        else
            runLoopRegion(curves.back(), values);
    }
    return 0;
}

void setModulePresetScriptRunner(ModulePresetScriptRunner runner)
{
    gScriptRunner.store(runner);
}

void setSVGFileReader(SVGFileReader reader)
{
    gSVGReader.store(reader);
}

Array deQvmify(const std::string& text, std::string& message)
{
    Array result;
    std::vector<Array> curves;
    const ModulePresetScriptRunner runner = gScriptRunner.load();
    // Both readers share one contract: 0 for success, the curves in the list, and a message
    // describing a failure.
    const int code = runner != nullptr ? runner(text, message, curves) : readCurveText(text, curves, message);
    if (code != 0)
    {
        if (runner == nullptr)
            HB_STD::debugPrint("deQvmify: no module-preset loader, read as curve text only: %s",
                               message.c_str());
        return result;
    }
    HB_STD::debugPrint("SUCCESS!");
    if (curves.empty())
    {
        message = "No Curve to deQvmify";
        return result;
    }
    // Only the last curve of the text is used, however many it defines.
    result = curves.back();
    // pasteModulePresetText compares the message with exactly this string to detect success, since
    // the returned curve alone does not show a failure.
    message = "SUCCESS";
    return result;
}

// ---------------------------------------------------------------------------------------------
// Paste

namespace
{

bool contains(const std::string& text, const char* piece)
{
    return text.find(piece) != std::string::npos;
}

bool looksLikeSVG(const std::string& text)
{
    // Both strings have to occur as spelled, case included. They are searched for anywhere in the
    // text.
    return contains(text, "xml version") && contains(text, "svg version");
}

bool pasteSVG(Array& target, const std::string& text)
{
    const SVGFileReader reader = gSVGReader.load();
    if (reader == nullptr)
    {
        HB_STD::debugPrint("Pasting SVG curves is not supported yet: no SVG reader");
        return false;
    }
    // Read into a separate curve, so the target is unchanged if the reader fails.
    Array curve;
    if (!reader(curve, text))
    {
        HB_STD::debugPrint("Pasted SVG holds no usable path");
        return false;
    }
    target.pasteCurve(curve, true);
    return true;
}

// Maps the X positions of a curve linearly from its own first/last X onto [x0, x1].
void mapX(Array& curve, float x0, float x1)
{
    const int n = curve.pointCount();
    if (n == 0) return;
    // Copied out because the loop overwrites point 0 first. The curve has to be sorted, as its
    // first and last points are taken as the ends of the range.
    const float first = curve.points[0].XY.x;
    const float extent = curve.points[n - 1].XY.x - first;
    for (int i = 0; i < n; ++i)
    {
        float& x = curve.points[i].XY.x;
        // X values 0, 1 and 4 mapped onto [0.5, 1] become 0.5, 0.625 and 1. A curve without extent
        // collapses onto x0 instead of dividing by zero. Handles are not touched.
        x = extent != 0.0f ? (x - first) * (x1 - x0) / extent + x0 : x0;
    }
}

int positionOfIndex(const Array& curve, int32_t index)
{
    // Searches for the stored index and not the array position; -1 if no point carries it.
    for (int i = 0, n = curve.pointCount(); i < n; ++i)
        if (curve.points[i].index == index) return i;
    return -1;
}

} // namespace

bool Array::pasteModulePresetText(PasteContext& context, const std::string& text)
{
    if (context.target == nullptr) return false;
    // A handler replaces the built-in route completely, and its result is returned even if it is
    // false.
    if (context.handler != nullptr) return context.handler->handleModulePresetText(text, *context.target);
    std::string message;
    const Array curve = deQvmify(text, message);
    if (message != "SUCCESS")
    {
        HB_STD::debugPrint("pasteQVM not successful...");
        HB_STD::debugPrint("%s", message.c_str()); // the status comes from the text: never a format
        return false;
    }
    // A single point spans no X range that could be fitted into the target.
    if (curve.pointCount() < 2)
    {
        HB_STD::debugPrint("too few points");
        return false;
    }
    HB_STD::debugPrint("pasteQVM SUCCESSFUL");
    context.target->pasteCurve(curve, true);
    return true;
}

bool Array::pasteFromClipboard(const PasteClipboard& clipboard, Array& target, UNO_Edit_QVM_Handler* handler)
{
    // The formats are tried from the most specific to plain text. The first one present decides:
    // if its content is refused, the others are not tried. Only a wave path without a handler is
    // passed over.
    if (const auto path = clipboard.getPath(kClipboardWave); path && handler != nullptr)
        return handler->handleWaveFile(*path, target);
    PasteContext context{&target, handler};
    if (const auto text = clipboard.getText(kClipboardModulePreset))
        return pasteModulePresetText(context, *text);
    if (const auto text = clipboard.getText(kClipboardSVG))
        return looksLikeSVG(*text) && pasteSVG(target, *text);
    const auto text = clipboard.getText(kClipboardPlainText);
    if (!text) return false;
    if (looksLikeSVG(*text)) return pasteSVG(target, *text);
    if (contains(*text, "// ostrel Bezier Curve") && contains(*text, "// Version 1.0"))
        return pasteModulePresetText(context, *text);
    // Text of this kind has no curve header. FitCurve is not in kCommands, so readCurveText
    // refuses such a line; it takes a handler or a registered runner to read it.
    if (contains(*text, "FitCurve ") && contains(*text, "MaxPoints"))
        return pasteModulePresetText(context, *text);
    HB_STD::debugPrint("Pasted Text looks like neither .svg nor .qvm");
    return false;
}

void Array::pasteCurve(const Array& source, bool cutFirst)
{
    // The copy is needed because the curve is overwritten or cut below while the pasted points are
    // still being read.
    const Array pasted = source; // source may be this record
    std::vector<int32_t> spans;
    // True means that the whole curve is replaced; otherwise spans holds pairs of point indices,
    // start and end, and only those stretches are.
    if (collectSelectedSpans(spans))
    {
        // The old X range has to be saved before the assignment, which replaces the entire record
        // and not just the points.
        const int n = pointCount();
        const float firstX = n > 0 ? points[0].XY.x : 0.0f;
        const float lastX = n > 0 ? points[n - 1].XY.x : 0.0f;
        *this = pasted;
        const int m = pointCount();
        if (n > 0 && m > 0)
        {
            const float f = points[0].XY.x;
            const float l = points[m - 1].XY.x;
            // Fits the new curve into the old range: pasted X from 0 to 4 on a curve from 0 to 1
            // puts 2 at 0.5. Skipped when the ends already agree, which spares the values a
            // rounding step.
            if ((f != firstX || l != lastX) && l - f != 0.0f) mapX(*this, firstX, lastX);
        }
    }
    else
    {
        clearFlags(kFlagRemove);
        // X ranges first: every replacement renumbers the points
        std::vector<Vec2> ranges;
        for (size_t k = 0; k + 1 < spans.size(); k += 2)
        {
            const int a = positionOfIndex(*this, spans[k]);
            const int b = positionOfIndex(*this, spans[k + 1]);
            if (a >= 0 && b >= 0) ranges.push_back({points[a].XY.x, points[b].XY.x});
        }
        for (const Vec2 range : ranges)
        {
            // A fresh copy for each range, because mapX changes the points in place and every span
            // is to receive the full pasted shape.
            Array copy = pasted;
            mapX(copy, range.x, range.y);
            replacePointsInRange(copy, cutFirst);
        }
    }
    // Both branches end here. Renumbering comes last because the indices have to follow the sorted
    // order.
    sanitize();
    sortByX();
    renumber();
}

} // namespace UnoSpline
