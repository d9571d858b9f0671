// Every format that the product hands to the framework's formatter or scanner uses only the
// conversions they read: a printf conversion they do not know ("%lld", "%5d", "%g") is dropped
// with the character after it, so the line silently loses its values. The sources are read as
// text; a format counts when it is a literal at the format's place of a call, or a constant of the
// same file named there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// The calls that read a format, and the place of the format among their arguments.
struct FormatReader
{
    const char* name;
    size_t formatArgument;
    bool scanner; // the scanner's conversions, not the formatter's
};

const FormatReader kReaders[] = {
    {"debugPrint", 0, false}, {"debugPrintArgs", 0, false},   {"sprintv", 1, false},
    {"sprintvn", 2, false},   {"sprintvUnchecked", 1, false}, {"formatArgs", 2, false},
    {"setInfoLine", 1, false}, {"SScanf", 1, true},           {"scanArgs", 1, true},
};

// The text with comments blanked (line ends kept, so positions keep their lines).
std::string withoutComments(const std::string& text)
{
    std::string out = text;
    for (size_t i = 0; i < out.size(); ++i)
    {
        const char c = out[i];
        if (c == '"' || c == '\'')
        {
            for (++i; i < out.size() && out[i] != c; ++i)
                if (out[i] == '\\') ++i;
        }
        else if (c == '/' && i + 1 < out.size() && out[i + 1] == '/')
        {
            for (; i < out.size() && out[i] != '\n'; ++i)
                out[i] = ' ';
        }
        else if (c == '/' && i + 1 < out.size() && out[i + 1] == '*')
        {
            for (; i + 1 < out.size() && !(out[i] == '*' && out[i + 1] == '/'); ++i)
                if (out[i] != '\n') out[i] = ' ';
            if (i + 1 < out.size()) out[i] = out[i + 1] = ' ';
        }
    }
    return out;
}

// Past the string or character literal that starts at i.
size_t skipLiteral(const std::string& text, size_t i)
{
    const char quote = text[i];
    for (++i; i < text.size() && text[i] != quote; ++i)
        if (text[i] == '\\') ++i;
    return i + 1;
}

// The top-level arguments of the call whose '(' is at open; empty when it does not close.
std::vector<std::string> argumentsOf(const std::string& text, size_t open)
{
    std::vector<std::string> arguments;
    int depth = 0;
    size_t start = open + 1;
    for (size_t i = open; i < text.size();)
    {
        const char c = text[i];
        if (c == '"' || c == '\'')
        {
            i = skipLiteral(text, i);
            continue;
        }
        if (c == '(' || c == '[' || c == '{') ++depth;
        if (c == ')' || c == ']' || c == '}') --depth;
        if ((c == ',' && depth == 1) || depth == 0)
        {
            arguments.push_back(text.substr(start, i - start));
            start = i + 1;
        }
        if (depth == 0) return arguments;
        ++i;
    }
    return {};
}

// Each run of adjacent string literals in the text, joined as the compiler joins them.
std::vector<std::string> literalsOf(const std::string& text)
{
    std::vector<std::string> runs;
    bool inRun = false;
    for (size_t i = 0; i < text.size();)
    {
        const char c = text[i];
        if (c == '\'')
        {
            i = skipLiteral(text, i);
            inRun = false;
            continue;
        }
        if (c == '"')
        {
            const size_t end = skipLiteral(text, i);
            if (!inRun) runs.emplace_back();
            runs.back() += text.substr(i + 1, end - i - 2);
            inRun = true;
            i = end;
            continue;
        }
        if (!std::isspace(static_cast<unsigned char>(c))) inRun = false;
        ++i;
    }
    return runs;
}

// The literals a constant of the file is made of ("kName = ...;" or "kName[] = {...};").
std::vector<std::string> constantLiterals(const std::string& text, const std::string& name)
{
    const std::regex definition("[^A-Za-z0-9_]" + name + "\\s*(\\[[^\\]]*\\]\\s*)*=");
    std::smatch match;
    if (!std::regex_search(text, match, definition)) return {};
    const size_t start = static_cast<size_t>(match.position(0) + match.length(0));
    size_t end = start;
    while (end < text.size() && text[end] != ';')
        end = text[end] == '"' || text[end] == '\'' ? skipLiteral(text, end) : end + 1;
    return literalsOf(text.substr(start, end - start));
}

// The conversions of a format (as it stands in the source, escapes unread) that its reader does
// not take; empty when all are taken.
std::string unknownConversions(const std::string& format, bool scanner)
{
    std::string unknown;
    for (size_t i = 0; i < format.size(); ++i)
    {
        if (format[i] == '\\')
        {
            ++i;
            continue;
        }
        if (format[i] != '%') continue;
        const char next = i + 1 < format.size() ? format[i + 1] : '\0';
        const std::string known = scanner ? "duxXfsc" : "%duxXcsSMmfv";
        if (next != '\0' && known.find(next) != std::string::npos)
        {
            ++i;
            continue;
        }
        if (!scanner && next == '.')
        {
            // a precision: digits, then 'f'
            size_t j = i + 2;
            while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j])))
                ++j;
            if (j > i + 2 && j < format.size() && format[j] == 'f')
            {
                i = j;
                continue;
            }
        }
        unknown += (unknown.empty() ? "" : " ") + format.substr(i, 4);
    }
    return unknown;
}

size_t lineOf(const std::string& text, size_t position)
{
    return 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + static_cast<long>(position), '\n'));
}

// "file:line: format (unknown)" for each format of the file with conversions its reader lacks.
std::vector<std::string> findUnreadConversions(const fs::path& file, const std::string& source)
{
    std::vector<std::string> found;
    const std::string text = withoutComments(source);
    const auto isNamePart = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (const FormatReader& reader : kReaders)
    {
        const std::string name = reader.name;
        for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + name.size()))
        {
            if (at > 0 && isNamePart(text[at - 1])) continue;
            size_t open = at + name.size();
            while (open < text.size() && std::isspace(static_cast<unsigned char>(text[open])))
                ++open;
            if (open >= text.size() || text[open] != '(') continue;
            const std::vector<std::string> arguments = argumentsOf(text, open);
            if (arguments.size() <= reader.formatArgument) continue;
            const std::string& argument = arguments[reader.formatArgument];
            std::vector<std::string> formats = literalsOf(argument);
            static const std::regex constant("\\s*([A-Za-z_][A-Za-z_0-9]*)(\\s*\\[[^\\]]*\\])?\\s*");
            std::smatch name;
            if (formats.empty() && std::regex_match(argument, name, constant))
                formats = constantLiterals(text, name[1].str());
            for (const std::string& format : formats)
                if (const std::string unknown = unknownConversions(format, reader.scanner); !unknown.empty())
                    found.push_back(file.string() + ":" + std::to_string(lineOf(text, open)) + ": \"" + format +
                                    "\" (" + unknown + ")");
        }
    }
    return found;
}

} // namespace

TEST(FormatSources, TheCheckFindsWhatTheFormatterCannotRead)
{
    const std::string source = R"(
        HB_STD::debugPrint("id %lld, error: %s", id, e);   // a 64-bit conversion
        HB_STD::sprintv(line, "%5d items", n);
        SScanf(text, "%d:%g", &a, &b);
        constexpr const char* kMessage = "width %02x";
        HB_STD::debugPrint(kMessage, 3);
        HB_STD::debugPrint("fine: %d %u %x %X %c %s %S %M %m %f %.2f %v %%", 1);
        // HB_STD::debugPrint("%lld in a comment");
        int sprintv(char (&target)[N], const char* format, A&&... args);
        SScanf(line, "Page%d:%s, %d", &id, name, &left);
        HB_STD::debugPrintFmt("{} is fmt's own: %lld", 1);
    )";
    const std::vector<std::string> found = findUnreadConversions("sample.cpp", source);
    ASSERT_EQ(found.size(), 4u) << ::testing::PrintToString(found);
    EXPECT_NE(found[0].find("(%lld)"), std::string::npos) << found[0];
    EXPECT_NE(found[1].find("(%02x)"), std::string::npos) << found[1];
    EXPECT_NE(found[2].find("(%5d )"), std::string::npos) << found[2];
    EXPECT_NE(found[3].find("(%g)"), std::string::npos) << found[3];
}

TEST(FormatSources, EveryFormatOfTheProductUsesOnlyConversionsItsReaderTakes)
{
    const fs::path root = Q3_SOURCE_DIR;
    std::vector<std::string> found;
    size_t files = 0;
    for (const char* folder : {"HarbelFrame", "ObjectLibrary", "Projects", "HB_View", "HB_Files", "HB_CLAP",
                               "HB_VST3", "HB_AudioUnit", "HB_AAX", "Platform", "tools"})
        for (const auto& entry : fs::recursive_directory_iterator(root / folder))
        {
            const std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            ++files;
            for (std::string& line : findUnreadConversions(fs::relative(entry.path(), root), source))
                found.push_back(std::move(line));
        }
    EXPECT_GT(files, 100u) << "the sources are where the build says";
    EXPECT_TRUE(found.empty()) << found.size() << " formats:\n" << ::testing::PrintToString(found);
}
