/*
 * Builds the text of an XML property list from a dictionary in memory and derives a preset's name
 * from a path; nothing here opens or writes a file. The document is a fixed header and footer
 * around one recursive walk over the value variant, which appends to a single output string. Text
 * and binary leaves pass through two small encoders on the way. There is no shared state, so the
 * calls can come in any order.
 */
#include "HB_AU_PresetFile.h"

#include <cmath>
#include <cstdio>
#include <type_traits>

namespace HB_AU_PresetFile
{
namespace
{
// Works byte by byte, which suits UTF-8: the bytes of a multi-byte character never equal one of
// these ASCII signs. Quotes stay as they are because the result is only placed between tags, never
// in an attribute.
std::string escaped(const std::string& text)
{
    std::string out;
    for (const char c : text)
        switch (c)
        {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    return out;
}

std::string base64(const ausdk::PlistData& data)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < data.size(); i += 3)
    {
        // The last group may hold one or two bytes; missing ones count as zero bits and their
        // output places become '='. The single byte 0x4D gives word 0x4D0000, then indexes 19 and
        // 16, so "TQ==".
        const size_t n = std::min<size_t>(3, data.size() - i);
        uint32_t word = uint32_t(data[i]) << 16;
        if (n > 1) word |= uint32_t(data[i + 1]) << 8;
        if (n > 2) word |= data[i + 2];
        for (size_t k = 0; k < 4; ++k)
            out += k <= n ? alphabet[(word >> (18 - 6 * k)) & 0x3F] : '=';
    }
    return out;
}

void writeValue(const ausdk::Plist& value, std::string& out)
{
    std::visit(
        [&](const auto& v)
        {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, double>)
            {
                char number[40];
                // The bound keeps the cast within long long and below 2^53, where a double still
                // holds whole numbers exactly. So 3.0 becomes <integer>3</integer> and 0.5 becomes
                // <real>0.5</real>; 17 significant digits let a double be read back unchanged.
                if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 9.0e15)
                    std::snprintf(number, sizeof number, "<integer>%lld</integer>", static_cast<long long>(v));
                else
                    std::snprintf(number, sizeof number, "<real>%.17g</real>", v);
                out += number;
            }
            else if constexpr (std::is_same_v<T, std::string>)
                out += "<string>" + escaped(v) + "</string>";
            else if constexpr (std::is_same_v<T, ausdk::PlistData>)
                out += "<data>" + base64(v) + "</data>";
            else if constexpr (std::is_same_v<T, std::shared_ptr<ausdk::PlistDictionary>>)
            {
                out += "<dict>";
                // A null dictionary pointer is written as an empty dict.
                if (v)
                    for (const auto& [key, member] : *v)
                    {
                        out += "<key>" + escaped(key) + "</key>";
                        writeValue(member, out);
                    }
                out += "</dict>";
            }
        },
        value.value);
}
} // namespace

std::string presetName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    if (file == "." || file == "..") return file;
    // Only the last point counts: "/a/My.Sound.aupreset" gives "My.Sound".
    const size_t dot = file.find_last_of('.');
    return dot == std::string::npos ? file : file.substr(0, dot);
}

std::string writeXml(const ausdk::Plist& root)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
    writeValue(root, out);
    out += "</plist>\n";
    return out;
}
} // namespace HB_AU_PresetFile
