#include "PresetDB/Manager/HB_PresetTypes.h"

#include "Model/HB_ModuleInfo.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace
{

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool startsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// Cuts the text at its first '/'; true when there was one.
bool cutAtSlash(std::string& text)
{
    const size_t slash = text.find('/');
    if (slash == std::string::npos) return false;
    text.erase(slash);
    return true;
}

// "Osc" followed by a digit as the fourth of at least five characters loses that digit.
void dropOscillatorDigit(std::string& text)
{
    if (startsWith(text, "Osc") && text.size() >= 5 && isAsciiDigit(text[3])) text.erase(3, 1);
}

constexpr const char* kFormatExtensions[] = {".vqp",       ".nksf",  ".aupreset", ".fxp",
                                             ".vstpreset", ".nksfx", ".vuv"};

std::string fileNameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::string presetTypeFromModuleLongName(const std::string& longName)
{
    std::string text = longName;
    if (!cutAtSlash(text))
    {
        size_t end = text.size();
        while (end > 0 && isAsciiDigit(text[end - 1]))
            --end;
        if (end < text.size() && end > 0)
        {
            text.erase(end);
            while (!text.empty() && isAsciiSpace(text.back()))
                text.pop_back();
        }
    }
    if (text == "Amp Envelope" || text == "Mod Envelope") text = "Envelope";
    dropOscillatorDigit(text);
    return text;
}

std::string presetTypeFromModuleName(const std::string& key, std::optional<size_t> digitCount)
{
    std::string text = key;
    if (!cutAtSlash(text))
    {
        if (digitCount)
            text.erase(text.size() - std::min(*digitCount, text.size()));
        else
        {
            size_t end = text.size();
            while (end > 0 && (isAsciiDigit(text[end - 1]) || isAsciiSpace(text[end - 1])))
                --end;
            if (end > 0) text.erase(end);
        }
    }
    if (text == "AmpEnv" || text == "ModEnv") return "Env";
    if (startsWith(text, "Osc"))
    {
        dropOscillatorDigit(text);
        return text;
    }
    if (text.size() >= 3 && text[0] == 'O' && isAsciiDigit(text[1]) && text.find("Geo") != std::string::npos)
        text.erase(1, 1);
    return text;
}

std::string presetTypeOfModule(const HB_ModuleInfo& info)
{
    const std::string key(info.key, strnlen(info.key, sizeof info.key));
    const std::string longName(info.longName, strnlen(info.longName, sizeof info.longName));
    const auto digitsEnd = std::find_if_not(longName.rbegin(), longName.rend(), isAsciiDigit);
    const size_t trailingDigits = static_cast<size_t>(std::distance(longName.rbegin(), digitsEnd));
    if (longName.empty() || trailingDigits == longName.size()) return presetTypeFromModuleName(key);
    return presetTypeFromModuleName(key, trailingDigits);
}

std::string firstPathComponent(const std::string& text)
{
    return text.substr(0, text.find('/'));
}

std::string pathExtension(const std::string& path)
{
    const std::string name = fileNameOf(path);
    if (name == "." || name == "..") return {};
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

bool isNotAppleDoubleFile(const std::string& path)
{
    return !startsWith(fileNameOf(path), "._");
}

bool isPresetFile(const std::string& path)
{
    return pathExtension(path) == ".vqp" && isNotAppleDoubleFile(path);
}

bool isPresetFileOfKind(int32_t listKind, const std::string& path)
{
    static const char* const kPatchExtensions[] = {"vqp",  "aupreset", "fxp", "vstpreset",
                                                   "nksf", "nksfx",    "vuv"};
    std::string extension = pathExtension(path);
    if (!extension.empty()) extension.erase(0, 1);
    switch (listKind)
    {
    case 0:
    case 1:
        return std::find(std::begin(kPatchExtensions), std::end(kPatchExtensions), extension) !=
               std::end(kPatchExtensions);
    case 2:
        return extension == "vqp";
    case 4:
        return extension == "tun";
    default:
        return false;
    }
}

HB_PresetFormat presetFormatFromExtension(const std::string& pathOrExtension)
{
    std::string extension = pathExtension(pathOrExtension);
    if (extension.empty()) extension = pathOrExtension;
    if (extension.empty() || extension[0] != '.') extension.insert(0, ".");
    // the NKS formats are not read as presets: they give 0
    for (HB_PresetFormat format : {HB_PresetFormatNative, HB_PresetFormatAU, HB_PresetFormatFXP,
                                   HB_PresetFormatVST3, HB_PresetFormatVUV})
        if (extension == kFormatExtensions[format - 1]) return format;
    return HB_PresetFormatNone;
}

std::string presetFormatExtension(int32_t format)
{
    if (format < 1 || format > static_cast<int32_t>(std::size(kFormatExtensions))) return {};
    return kFormatExtensions[format - 1];
}

std::string joinPath(const std::string& first, const std::string& second)
{
    if (first.empty() || first.back() == '/' || (!second.empty() && second.front() == '/')) return first + second;
    return first + "/" + second;
}
