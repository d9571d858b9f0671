#include "Archives/HB_FileArchiveConfig.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Text/HB_STD_Text.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

using nlohmann::json;

namespace HB_FileArchive
{

namespace
{
enum class Kind
{
    string,
    stringList,
    version,
    integer,
};

struct KeyRule
{
    const char* key;
    Kind kind;
    bool required; // for the verification only
};

// The sound-set keys in the order they are read.
constexpr KeyRule kSoundSetKeys[] = {
    {"manufacturer", Kind::string, true},
    {"main_product", Kind::string, true},
    {"sub_product", Kind::stringList, true},
    {"min_product_version", Kind::version, true},
    {"title", Kind::string, true},
    {"author", Kind::string, false},
    {"copyright", Kind::string, false},
    {"description", Kind::string, false},
    {"revision", Kind::integer, true},
    {"factory_content", Kind::string, false},
    {"install_nks_content", Kind::string, false},
};
constexpr size_t kVerifiedSoundSetKeys = 9; // factory_content and install_nks_content are not checked

void log(const std::string& text)
{
    HB_STD::debugPrintText(text);
}

std::optional<json> parseConfig(Reader& reader, std::string& error)
{
    std::optional<HB_FileView::Buffer> bytes = reader.readFile("config.json");
    if (!bytes) return std::nullopt;
    if (bytes->size() > kMaxConfigSize)
    {
        error = fmt::format("file holds {} bytes, more than {}", bytes->size(), kMaxConfigSize);
        return json();
    }
    try
    {
        const char* text = reinterpret_cast<const char*>(bytes->data());
        return json::parse(text, text + bytes->size(), nullptr, true, false);
    }
    catch (const json::exception& e)
    {
        error = e.what();
        return json();
    }
}

void readKey(const json& config, const KeyRule& rule, Reader& reader)
{
    const std::string& path = reader.path;
    auto found = config.find(rule.key);
    if (found == config.end())
    {
        log(fmt::format("Warning: {} missed key '{}' in config file.", path, rule.key));
        return;
    }
    const json& value = *found;
    switch (rule.kind)
    {
    case Kind::string:
        if (value.is_string())
            reader.setUserData(rule.key, value.get<std::string>());
        else
            log(fmt::format("Error: config file of {} key '{}' is not of type string.", path, rule.key));
        break;
    case Kind::stringList:
        if (value.is_string())
            reader.setUserData(rule.key, std::vector<std::string>{value.get<std::string>()});
        else if (value.is_array())
            reader.setUserData(rule.key, value.get<std::vector<std::string>>()); // a non-text element throws
        else
            log(fmt::format("Warning: wrong type of key '{}' in config file of archive {}.", rule.key, path));
        break;
    case Kind::integer:
        if (value.is_number_integer())
            reader.setUserData(rule.key, int32_t(value.get<int64_t>()));
        else
            log(fmt::format("Error: config file of {} key '{}' is not of type integer.", path, rule.key));
        break;
    case Kind::version:
        if (!value.is_string())
        {
            log(fmt::format("Error: key '{}' of config file '{}' is not of type string.", rule.key, path));
            break;
        }
        try
        {
            if (std::optional<uint32_t> packed = packVersion(value.get<std::string>()))
                reader.setUserData(rule.key, *packed);
        }
        catch (const std::exception& e)
        {
            log(fmt::format("Error: config file of {} key '{}' value '{}' creates exception: '{}'.", path,
                            rule.key, value.get<std::string>(), e.what()));
        }
        break;
    }
}

bool isCSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::string trimC(const std::string& text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && isCSpace(text[begin]))
        ++begin;
    while (end > begin && isCSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// The format problem of a version text, or empty when it is "x", "x.x" or "x.x.x".
std::string versionProblem(const char* key, const std::string& text)
{
    const std::string format = fmt::format(
        "config: key '{}' value '{}' has not the correct format of 'x', 'x.x' or 'x.x.x'", key, text);
    size_t digits = 0, dots = 0;
    for (char c : text)
    {
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.')
        {
            if (digits == 0) return format;
            ++dots;
            digits = 0;
        }
        else
            return fmt::format("config: key '{}' has invalid string value '{}'.", key, text);
    }
    return dots <= 2 && digits > 0 ? std::string() : format;
}

void checkKey(const json& config, const KeyRule& rule, VerifyReport& report)
{
    auto found = config.find(rule.key);
    if (found == config.end())
    {
        if (rule.required)
            report.problems.push_back(fmt::format("config: missing key '{}'.", rule.key));
        else
            report.manifest.push_back(fmt::format("config: key '{}' not set.", rule.key));
        return;
    }
    const json& value = *found;
    const auto hasValue = [&](const std::string& text)
    { report.manifest.push_back(fmt::format("config: key '{}' has value '{}'.", rule.key, text)); };
    switch (rule.kind)
    {
    case Kind::string:
    {
        if (!value.is_string())
        {
            report.problems.push_back(fmt::format("config: key '{}' is not of type string.", rule.key));
            break;
        }
        const std::string text = value.get<std::string>();
        if (const std::string trimmed = trimC(text); trimmed != text)
            report.problems.push_back(fmt::format(
                "config: key '{}' has value '{}' which should be trimmed to '{}'.", rule.key, text, trimmed));
        else
            hasValue(text);
        break;
    }
    case Kind::stringList:
        if (value.is_string())
            hasValue(value.get<std::string>());
        else if (value.is_array())
            report.manifest.push_back(fmt::format("config: key '{}' has values: ['{}'].", rule.key,
                                                  fmt::join(value.get<std::vector<std::string>>(), "', '")));
        else
            report.problems.push_back(fmt::format("config: wrong type of key '{}'.", rule.key));
        break;
    case Kind::integer:
        if (value.is_number_integer())
            hasValue(value.dump());
        else
            report.problems.push_back(fmt::format("config: key '{}' is not of type integer.", rule.key));
        break;
    case Kind::version:
        if (!value.is_string())
            report.problems.push_back(fmt::format("config: key '{}' is not of type string.", rule.key));
        else if (std::string problem = versionProblem(rule.key, value.get<std::string>()); !problem.empty())
            report.problems.push_back(problem);
        else
            hasValue(value.get<std::string>());
        break;
    }
}
} // namespace

std::optional<uint32_t> packVersion(const std::string& text)
{
    const std::vector<std::string> pieces = HB_STD::splitByRegex(text, "[.]");
    if (pieces.empty() || pieces.size() > 3) return std::nullopt;
    uint32_t parts[3] = {0, 0, 0};
    for (size_t i = 0; i < pieces.size(); ++i)
        parts[i] = uint32_t(std::stoul(pieces[i], nullptr, 10));
    return parts[0] * 65536u + (parts[1] % 256) * 256 + parts[2] % 256;
}

void Reader::loadConfig()
{
    std::string error;
    std::optional<json> config = parseConfig(*this, error);
    if (!config) return;
    if (!error.empty() || !config->is_object())
    {
        log(fmt::format("Error: config file malformed - {}", error.empty() ? "not an object" : error));
        return;
    }
    std::string type = "ostrel-soundset";
    if (auto found = config->find("type"); found != config->end() && found->is_string())
        type = found->get<std::string>();
    else
        log(fmt::format("Error: config file of '{}' hasn't required key '{}'.", path, "type"));
    try
    {
        if (type == "ostrel-soundset")
            for (const KeyRule& rule : kSoundSetKeys)
                readKey(*config, rule, *this);
        else if (type == "ostrel-locale")
        {
            readKey(*config, {"language", Kind::string, false}, *this);
            readKey(*config, {"revision", Kind::integer, false}, *this);
        }
    }
    catch (const std::exception& e)
    {
        log(fmt::format("Error: config file malformed - {}", e.what()));
    }
}

void verifyConfig(Reader& reader, VerifyReport& report)
{
    std::string error;
    std::optional<json> config = parseConfig(reader, error);
    if (!config)
    {
        report.problems.push_back(fmt::format("config: file '{}' not found", "config.json"));
        return;
    }
    report.manifest.push_back(fmt::format("'{}' found.", "config.json"));
    if (!error.empty() || !config->is_object())
    {
        report.problems.push_back(
            fmt::format("config: file malformed: '{}'", error.empty() ? "not an object" : error));
        return;
    }
    try
    {
        checkKey(*config, {"type", Kind::string, true}, report);
        for (size_t i = 0; i < kVerifiedSoundSetKeys; ++i)
            checkKey(*config, kSoundSetKeys[i], report);
    }
    catch (const std::exception& e)
    {
        report.problems.push_back(fmt::format("config: file malformed: '{}'", e.what()));
    }
}

} // namespace HB_FileArchive
