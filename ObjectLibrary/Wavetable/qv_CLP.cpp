/*
 * Turns one line of script text into writes to the caller's variables. parseLine finds the command
 * whose name starts the line, splits the rest into the shared pair buffer and passes the pairs to
 * the command's parse. That resets the command's arguments, applies the pairs in order and then
 * checks that the required ones were given. An error stops the work at once, and values written by
 * earlier pairs stay in place.
 */
#include "Wavetable/qv_CLP.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"

#include <cstdio>
#include <cstring>

namespace qv_CLP
{

namespace
{

char foldLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

char foldUpper(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

bool equalsFolded(const char* a, const char* b)
{
    for (; *a != 0 && *b != 0; ++a, ++b)
        if (foldLower(*a) != foldLower(*b)) return false;
    // The loop stops at the first terminator, so both texts must end there: "Wave" against "WaveX"
    // leaves 0 against 'X' and is unequal.
    return *a == *b;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A number must start the text (after blanks and a sign): the scanner alone would take "abc" as 0.
bool startsWithNumber(const char* text, bool allowPoint)
{
    while (isBlank(*text))
        ++text;
    if (*text == '-' || *text == '+') ++text;
    // Only one sign is skipped, so "-5" passes and "--5" does not. With allowPoint ".5" passes
    // too, but a lone "." fails for want of a digit.
    return isDigit(*text) || (allowPoint && *text == '.' && isDigit(text[1]));
}

// Writes and logs an error text; errorText may be null.
template <class... A> void reportError(char* errorText, const char* format, A&&... args)
{
    char text[2 * kPairTextSize + 64]; // room for both texts of a pair; cut to kErrorTextSize below
    std::snprintf(text, sizeof text, format, args...);
    // The finished text goes through "%s", because a percent sign in the script's own text would
    // otherwise be read as a format.
    HB_STD::debugPrint("%s", text);
    // 255 characters and the terminator fill kErrorTextSize exactly.
    if (errorText != nullptr) std::snprintf(errorText, kErrorTextSize, "%.255s", text);
}

char unescape(char c)
{
    switch (c)
    {
    case 'n':
        return '\n';
    case 't':
        return '\t';
    case 'r':
        return '\r';
    default:
        // Other characters stand for themselves, which is how an escaped quote or backslash gets
        // into a quoted value.
        return c;
    }
}

// Reads a value at p into out (at most kPairTextSize - 1 characters); returns the position after it.
const char* readClpValue(const char* p, char* out)
{
    int n = 0;
    const auto put = [&](char c) {
        // Characters beyond the limit are dropped but still consumed, so the returned position is
        // after the whole value and the remainder is not taken for another pair.
        if (n < kPairTextSize - 1) out[n++] = c;
    };
    if (*p == '"' || *p == '\'')
    {
        const char quote = *p++;
        // Only the opening kind of quote ends the value, so "it's" in double quotes keeps its
        // apostrophe. Without a closing quote the value runs to the end of the line.
        for (; *p != 0 && *p != quote; ++p)
        {
            // A backslash that is the line's last character has nothing to escape and is kept as
            // it is.
            if (*p == '\\' && p[1] != 0) put(unescape(*++p));
            else put(*p);
        }
        if (*p == quote) ++p;
    }
    else
    {
        // An unquoted value ends only at a blank or the line's end: backslashes stay as written,
        // and "a=b=c" gives a the value "b=c".
        for (; *p != 0 && !isBlank(*p); ++p)
            put(*p);
    }
    out[n] = 0;
    return p;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Arguments

void iArgument::reset()
{
    given = false;
    // A required argument's target keeps its old value here; checkRequired later reports it if the
    // line does not give it.
    if (!required) setDefault();
}

int iArgument::checkRequired() const
{
    return required && !given ? kMissingArgument : kOK;
}

StringArgument::StringArgument(const char* name, const char** target, int32_t required)
    : iArgument(name, required), mTarget(target)
{
}

void StringArgument::printHelp() const
{
    HB_STD::debugPrint("\tstring %s [%s]", name, requiredText());
}

int StringArgument::setFromText(const char* text)
{
    *mTarget = text;
    return kOK;
}

void StringArgument::setDefault()
{
    *mTarget = nullptr;
}

IntArgument::IntArgument(const char* name, int32_t* target, int32_t required, const int32_t* defaultSource)
    : iArgument(name, required), mTarget(target), mDefault(*target), mDefaultSource(defaultSource)
{
}

void IntArgument::printHelp() const
{
    HB_STD::debugPrint("\tint %s [%s, default=%d]", name, requiredText(), mDefault);
}

int IntArgument::setFromText(const char* text)
{
    // The number test comes first, so text that fails it never reaches the scanner and the target
    // stays unchanged.
    return startsWithNumber(text, false) && SScanf(text, "%d", mTarget) == 1 ? kOK : kBadValue;
}

void IntArgument::setDefault()
{
    *mTarget = mDefaultSource != nullptr ? *mDefaultSource : mDefault;
}

ListArgument::ListArgument(const char* name, const ListEntry* entries, int count, uint32_t* target,
                           int32_t required)
    : iArgument(name, required), mEntries(entries), mCount(count), mTarget(target), mDefault(*target)
{
}

void ListArgument::printHelp() const
{
    HB_STD::debugPrint("\tlist %s [%s]", name, requiredText());
    for (int i = 0; i < mCount; ++i)
        HB_STD::debugPrint("\t\t%s %s", mEntries[i].name, mEntries[i].value == mDefault ? "(default)" : "");
}

int ListArgument::setFromText(const char* text)
{
    // Case is ignored, and if two entries share a name the earlier one wins. The target is written
    // only on a match.
    for (int i = 0; i < mCount; ++i)
        if (equalsFolded(mEntries[i].name, text))
        {
            *mTarget = mEntries[i].value;
            return kOK;
        }
    return kBadValue;
}

void ListArgument::setDefault()
{
    *mTarget = mDefault;
}

FloatArgument::FloatArgument(const char* name, float* target, int32_t required)
    : iArgument(name, required), mTarget(target), mDefault(*target)
{
}

void FloatArgument::printHelp() const
{
    HB_STD::debugPrint("\tfloat %s [%s, default=%f]", name, requiredText(), double(mDefault));
}

int FloatArgument::setFromText(const char* text)
{
    return startsWithNumber(text, true) && SScanf(text, "%f", mTarget) == 1 ? kOK : kBadValue;
}

void FloatArgument::setDefault()
{
    *mTarget = mDefault;
}

// ---------------------------------------------------------------------------------------------
// Commands

argumentParser& argumentParser::addStringArgument(const char* argName, const char** target, int32_t required)
{
    // Only the name pointer is kept, here and in the other add methods, so the text must outlive
    // the command. The returned reference lets calls be chained.
    arguments.push_back(std::make_shared<StringArgument>(argName, target, required));
    return *this;
}

argumentParser& argumentParser::addIntArgument(const char* argName, int32_t* target, int32_t required,
                                               const int32_t* defaultSource)
{
    arguments.push_back(std::make_shared<IntArgument>(argName, target, required, defaultSource));
    return *this;
}

argumentParser& argumentParser::addListArgument(const char* argName, const ListEntry* entries, int count,
                                                uint32_t* target, int32_t required)
{
    arguments.push_back(std::make_shared<ListArgument>(argName, entries, count, target, required));
    return *this;
}

argumentParser& argumentParser::addFloatArgument(const char* argName, float* target, int32_t required)
{
    arguments.push_back(std::make_shared<FloatArgument>(argName, target, required));
    return *this;
}

iArgument* argumentParser::findArgument(const char* argName) const
{
    for (const auto& argument : arguments)
        if (equalsFolded(argument->name, argName)) return argument.get();
    return nullptr;
}

int argumentParser::parse(const Pair* pairs, int count, char* errorText)
{
    // Runs before the count test, so even a command without pairs puts its optional arguments back
    // to their defaults.
    for (const auto& argument : arguments)
        argument->reset();
    if (count == 0) return kNoArguments;
    bool applied = false;
    for (int i = 0; i < count; ++i)
    {
        const Pair& pair = pairs[i];
        if (pair.name[0] == 0) continue; // a value after "=" with no name before it
        if (arguments.size() == 1)
        {
            if (arguments[0]->setFromText(pair.value) != kOK)
            {
                reportError(errorText, "ERROR: Unidentified argument '%s' with value '%s'", pair.name, pair.value);
                return kUnidentifiedArgument;
            }
            arguments[0]->given = true;
        }
        else
        {
            // Pairs are applied in line order, so when an argument is named twice the later value
            // stays.
            iArgument* argument = findArgument(pair.name);
            if (argument == nullptr)
            {
                reportError(errorText, "ERROR: Unidentified argument '%s' with value '%s'", pair.name, pair.value);
                return kUnidentifiedArgument;
            }
            argument->given = true;
            const int result = argument->setFromText(pair.value);
            if (result != kOK)
            {
                reportError(errorText, "ERROR: Unidentified value '%s' for argument '%s'", pair.value, pair.name);
                return result;
            }
        }
        applied = true;
    }
    // Reached with pairs present when each of them was skipped for its empty name.
    if (!applied) return kNoArguments;
    for (const auto& argument : arguments)
        if (const int result = argument->checkRequired(); result != kOK) return result;
    return kOK;
}

void argumentParser::printHelp() const
{
    HB_STD::debugPrint("");
    HB_STD::debugPrint("---------------------------------------------------");
    HB_STD::debugPrint("> %s", name);
    HB_STD::debugPrint("");
    for (const auto& argument : arguments)
        argument->printHelp();
}

argumentParser& commandList::addCommand(const CommandEntry& entry)
{
    // Each command is its own heap object, so the returned reference stays valid when later
    // commands make the vector grow.
    mCommands.push_back(std::make_shared<argumentParser>(entry.name, entry.code));
    return *mCommands.back();
}

argumentParser* commandList::matchCommand(const char* line, const char*& rest) const
{
    // When one name begins another, the longer must be registered first: with "Wave" ahead of
    // "WaveTable", the line "WaveTable x=1" goes to Wave with "Table x=1" as the rest.
    for (const auto& command : mCommands)
    {
        const char* n = command->name;
        const char* p = line;
        // The line's terminator never equals a character of the name, so a line shorter than the
        // name ends the loop without reading past its end.
        while (*n != 0 && foldUpper(*n) == foldUpper(*p))
            ++n, ++p;
        if (*n == 0)
        {
            rest = p;
            return command.get();
        }
    }
    return nullptr;
}

int commandList::splitPairs(const char* p, bool singleArgument)
{
    // i is the pair being filled: a name leaves it open, a value closes it and moves on. "Start=0
    // End=5" names pair 0, stores "0", names pair 1, stores "5" and returns 2.
    int i = 0;
    const auto startPair = [&]() { // the next free pair, or false when none is left
        // A name still waiting for its value keeps its pair, with an empty value. Stepping past it
        // can bring i to kMaxPairs, so callers must test the result before they write.
        if (mPairs[i].name[0] != 0) ++i;
        return i < kMaxPairs;
    };
    while (*p != 0 && i < kMaxPairs)
    {
        if (isBlank(*p))
        {
            ++p;
        }
        else if (*p == '=')
        {
            // "Seed=5" has no name before the "=", and parse skips nameless pairs, so a
            // one-argument command gets a filler name here.
            if (singleArgument) std::strcpy(mPairs[i].name, "value");
            // Blanks on either side of the "=" do not matter: "Start = 5" fills the same pair as
            // "Start=5".
            for (++p; isBlank(*p); ++p)
            {
            }
            p = readClpValue(p, mPairs[i].value);
            ++i;
        }
        else if (*p == '"' || *p == '\'')
        {
            if (!startPair()) break;
            std::strcpy(mPairs[i].name, "value");
            p = readClpValue(p, mPairs[i].value);
            ++i;
        }
        else
        {
            if (!startPair()) break;
            int n = 0;
            for (; *p != 0 && !isBlank(*p) && *p != '='; ++p)
                if (n < kPairTextSize - 1) mPairs[i].name[n++] = *p;
            mPairs[i].name[n] = 0;
        }
    }
    return i;
}

int commandList::parseLine(const char* line, uint32_t& code, char* errorText)
{
    // splitPairs takes an empty name for a free pair, and a name without a value must read as
    // empty text, so nothing of the last line may remain.
    std::memset(mPairs, 0, sizeof mPairs);
    if (errorText != nullptr) errorText[0] = 0;
    const char* rest = nullptr;
    argumentParser* command = matchCommand(line, rest);
    if (command == nullptr)
    {
        char word[100];
        size_t n = 0;
        // The log gets the whole line, the caller's error text only its first word, cut to 99
        // characters.
        while (n < sizeof word - 1 && line[n] != 0 && line[n] != ' ')
            word[n] = line[n], ++n;
        word[n] = 0;
        HB_STD::debugPrint("unknown parser command: %s", line);
        reportError(errorText, "ERROR: Unknown command: %s", word);
        return kUnknownCommand;
    }
    // Set before the arguments are parsed, so the caller knows the command even if they are
    // refused; for an unknown command code is left as it was.
    code = command->code;
    const int count = splitPairs(rest, command->arguments.size() == 1);
    return command->parse(mPairs, count, errorText);
}

void commandList::printHelp() const
{
    for (const auto& command : mCommands)
        command->printHelp();
}

} // namespace qv_CLP
