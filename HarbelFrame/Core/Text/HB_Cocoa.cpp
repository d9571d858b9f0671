/*
 * Turns Core Foundation strings into UTF-8 and translates between file URLs and paths. The two URL
 * directions mirror each other: one escapes each byte outside a small plain set, the other cuts
 * off query and fragment, then decodes. Input that can't be converted gives an empty string or no
 * path, not a partial result. The functions share no state and can be called in any order.
 */
#include "Core/Text/HB_Cocoa.h"

#include "Core/Text/HB_STD_Text.h"

#include <filesystem>
#include <utf8.h>

namespace HB_Cocoa
{

namespace
{

constexpr std::string_view kFileScheme = "file://";
constexpr std::string_view kLocalHost = "localhost";

// The slash counts as plain so that separators survive; '%', '?' and '#' do not, so a name holding
// them survives the way back through pathFromURL.
bool isUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if ((text[i] | 0x20) != (prefix[i] | 0x20)) return false;
    return true;
}

std::optional<std::string> percentDecoded(std::string_view text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '%')
        {
            decoded += text[i];
            continue;
        }
        // An escape needs two digits after the sign: "%4" at the end of the text fails the whole
        // decoding, while "%41" gives 4 * 16 + 1 = 65, 'A'.
        const int high = i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
        const int low = high >= 0 ? hexValue(text[i + 2]) : -1;
        if (low < 0) return std::nullopt;
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return decoded;
}

} // namespace

std::string toStdString(CFStringRef string)
{
    const CFIndex length = CFStringGetLength(string);
    if (length == 0) return {};
    CFIndex bytes = 0;
    // The first pass only measures. It converts fewer units than length when it meets one without
    // a UTF-8 form, such as a lone surrogate.
    if (CFStringGetBytes(string, CFRangeMake(0, length), kCFStringEncodingUTF8, 0, false, nullptr, 0,
                         &bytes) != length)
        return {};
    std::string text(static_cast<size_t>(bytes), '\0');
    CFStringGetBytes(string, CFRangeMake(0, length), kCFStringEncodingUTF8, 0, false,
                     reinterpret_cast<UInt8*>(text.data()), bytes, nullptr);
    return HB_STD::normalizeUtf8(text.c_str());
}

std::optional<std::string> pathFromURL(std::string_view url)
{
    if (!startsWithIgnoringCase(url, kFileScheme)) return std::nullopt;
    std::string_view rest = url.substr(kFileScheme.size());
    if (startsWithIgnoringCase(rest, kLocalHost)) rest.remove_prefix(kLocalHost.size());
    // Cut before decoding, so that an escaped "%3F" stays in the path as a question mark.
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.empty() || rest.front() != '/') return std::nullopt; // a host other than this machine
    std::optional<std::string> path = percentDecoded(rest);
    if (!path || path->find('\0') != std::string::npos || !utf8::is_valid(path->begin(), path->end()))
        return std::nullopt;
    return path;
}

std::string fileURLFromPath(const std::string& path, std::optional<bool> isFolder)
{
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) absolute = path;
    std::string text = absolute.string();
    // Without a hint the disk decides; a path that doesn't exist counts as a file and gets no
    // slash.
    const bool folder = isFolder ? *isFolder : std::filesystem::is_directory(absolute, error);
    if (folder && (text.empty() || text.back() != '/')) text += '/';

    std::string url(kFileScheme);
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : text)
    {
        // Unsigned, or a byte from 0x80 up could give a negative index into kHex; 0xC3 becomes
        // "%C3".
        const auto byte = static_cast<unsigned char>(c);
        if (isUnreserved(byte))
        {
            url += c;
            continue;
        }
        url += '%';
        url += kHex[byte >> 4];
        url += kHex[byte & 15];
    }
    return url;
}

} // namespace HB_Cocoa
