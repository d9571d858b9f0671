#include "Files/HB_PathHelpers.h"

#include "Core/Log/HB_STD_Log.h"

#include <algorithm>
#include <limits>
#include <pthread.h>
#include <stdexcept>
#include <utf8proc.h>

namespace fs = std::filesystem;

namespace HB_STD
{
namespace
{

constexpr std::string_view kRefusedFileNameChars = "\"%*/:<=>?\\|";
constexpr int32_t kLastUniqueCounter = 9999;
constexpr size_t kThreadNameBytes = 15; // Linux's limit, without the terminator

// Joins name as the last element: unlike path's operator/, a leading "/" does not replace folder.
fs::path appendFileName(const fs::path& folder, std::string_view name)
{
    size_t start = name.find_first_not_of('/');
    if (start == std::string_view::npos) return folder;
    return folder / name.substr(start);
}

// Every kind of entry counts as taken, a dangling link included (writing there would follow it).
bool isTaken(const fs::path& path)
{
    return fs::exists(fs::symlink_status(path)); // throws for errors other than not found
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9'; // bytes at or above 128 are never digits
}

bool isContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Bytes of the UTF-8 character that begins with lead (1 for anything that is not a lead byte).
size_t utf8Length(unsigned char lead)
{
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

// Cuts count bytes off the end of text, and then a character that the cut broke in two.
void cutEnd(std::string& text, size_t count)
{
    text.resize(text.size() - std::min(count, text.size()));
    size_t last = text.size();
    while (last > 0 && isContinuationByte(text[last - 1]))
        --last;
    if (last == 0) return; // no lead byte: not UTF-8, nothing to keep whole
    --last;
    if (text.size() - last < utf8Length(static_cast<unsigned char>(text[last]))) text.resize(last);
}

// How a name splits into a base and a counter that goes on counting.
struct CountedName
{
    std::string base;
    std::optional<int32_t> counter; // found in the name
    int width = 0;                  // zero padding of the counter, 0 for none
};

CountedName splitCountedName(const std::string& name, char separator)
{
    size_t position = name.rfind(separator);
    std::string digits = position == std::string::npos ? std::string() : name.substr(position + 1);
    bool endsInCounter = position != std::string::npos && std::all_of(digits.begin(), digits.end(), isDigit);
    if (!endsInCounter) return {name + separator, std::nullopt, 0};

    CountedName result{name.substr(0, position + 1), std::nullopt, 0};
    if (digits.empty()) return result;
    if (digits.front() == '0') result.width = static_cast<int>(digits.size());
    try
    {
        result.counter = std::stoi(digits);
    }
    catch (const std::exception& error)
    {
        HB_STD::debugPrint("Can't convert countStr for string '%s':%s", result.base.c_str(), error.what());
        return {name, std::nullopt, 0};
    }
    return result;
}

// base + counter + extension, with the base cut so that the name stays below maxNameLength.
std::string countedFileName(std::string base, int32_t counter, int width, const std::string& extension,
                            size_t maxNameLength)
{
    std::string counterText = width > 0 ? toPaddedString(counter, width, '0') : std::to_string(counter);
    std::string name = base + counterText + extension;
    while (name.size() >= maxNameLength)
    {
        // with the base gone the counter and extension alone are too long: no name can fit
        if (base.empty())
            throw std::length_error(fmt::format("name length limit {} leaves no room for '{}'", maxNameLength,
                                                counterText + extension));
        cutEnd(base, name.size() - maxNameLength + 1);
        name = base + counterText + extension;
    }
    return name;
}

} // namespace

fs::path composeFilePath(const fs::path& folder, const std::string& name, const std::string& extension)
{
    std::string fileName = extension.starts_with('.') ? name + extension : name + "." + extension;
    return appendFileName(folder, fileName);
}

std::optional<fs::path> uniquePath(const fs::path& folder, const std::string& wantedName,
                                   const std::function<std::string(int32_t)>& nameMaker, int32_t firstCounter)
{
    try
    {
        fs::path candidate = appendFileName(folder, wantedName);
        int32_t counter = firstCounter;
        // the candidate made from 9999 is never tried: it ends the search as "too many"
        while (counter <= kLastUniqueCounter && isTaken(candidate))
            candidate = appendFileName(folder, nameMaker(counter++));
        // a first counter beyond the last one still may not hand out a taken name
        if (counter == kLastUniqueCounter + 1 || (counter > kLastUniqueCounter && isTaken(candidate)))
            throw std::overflow_error(fmt::format("too many files '{}'", candidate.string()));
        return candidate;
    }
    catch (const std::exception& error)
    {
        HB_STD::debugPrintFmt("ERROR[HB_STD::uniquePath({},{})]: {}", folder.string(), wantedName,
                              error.what());
        return std::nullopt;
    }
}

std::optional<fs::path> uniqueCountedPath(const fs::path& folder, const std::string& name,
                                          size_t maxNameLength, const std::string& extension, char separator,
                                          int32_t firstCounter)
{
    try
    {
        CountedName counted = splitCountedName(name, separator);
        // a counter found in the name is tried unchanged: the name itself comes first
        for (int64_t counter = counted.counter.value_or(firstCounter);
             counter <= std::numeric_limits<int32_t>::max(); ++counter)
        {
            std::string fileName = countedFileName(counted.base, static_cast<int32_t>(counter), counted.width,
                                                   extension, maxNameLength);
            fs::path candidate = appendFileName(folder, fileName);
            if (!isTaken(candidate)) return candidate;
        }
        throw std::overflow_error("counter out of range");
    }
    catch (const std::exception& error)
    {
        HB_STD::debugPrintFmt("ERROR[HB_STD::uniqueCountedPath({},{})]: {}", folder.string(), name,
                              error.what());
        return std::nullopt;
    }
}

bool isValidFileName(std::string_view name)
{
    return name.find_first_of(kRefusedFileNameChars) == std::string_view::npos;
}

std::string makeValidFileName(std::string_view name)
{
    std::string result(name);
    for (char& c : result)
        if (kRefusedFileNameChars.find(c) != std::string_view::npos) c = ' ';
    return result;
}

bool isPrintableUtf8(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    for (size_t at = 0; at < text.size();)
    {
        utf8proc_int32_t code = 0;
        const utf8proc_ssize_t length =
            utf8proc_iterate(bytes + at, static_cast<utf8proc_ssize_t>(text.size() - at), &code);
        if (length <= 0 || code < 0x20 || code == 0x7f) return false;
        at += static_cast<size_t>(length);
    }
    return true;
}

bool isBlank(std::string_view text)
{
    return text.find_first_not_of(' ') == std::string_view::npos;
}

std::string toPaddedString(int32_t value, int width, char fill)
{
    std::string digits = std::to_string(value);
    if (width > 0 && digits.size() < static_cast<size_t>(width))
        digits.insert(0, static_cast<size_t>(width) - digits.size(), fill);
    return digits;
}

std::optional<int32_t> parseInt(std::string_view text, size_t position)
{
    if (position >= text.size()) return std::nullopt;
    bool negative = text[position] == '-';
    if (negative) ++position;
    if (position >= text.size() || !isDigit(text[position])) return std::nullopt;

    // accumulated as a negative number, so that -2147483648 fits
    constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
    int64_t value = 0;
    for (; position < text.size() && isDigit(text[position]); ++position)
    {
        value = value * 10 - (text[position] - '0');
        if (value < kMin) return std::nullopt;
    }
    if (!negative) value = -value;
    if (value > std::numeric_limits<int32_t>::max()) return std::nullopt;
    return static_cast<int32_t>(value);
}

void setThreadName(const std::string& name)
{
    std::string cut = name;
    if (cut.size() > kThreadNameBytes) cutEnd(cut, cut.size() - kThreadNameBytes);
    pthread_setname_np(pthread_self(), cut.c_str());
}

} // namespace HB_STD
