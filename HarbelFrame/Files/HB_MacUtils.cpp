#include "Files/HB_MacUtils.h"

#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <sys/utsname.h>

namespace HB_MacUtils
{

namespace
{

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// What the loader says about the module holding this function.
std::string findModulePath()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&findModulePath), &info) == 0 || !info.dli_fname) return {};
    return info.dli_fname;
}

} // namespace

std::string detail::languageCodeOf(const char* localeName)
{
    if (!localeName) return {};
    std::string code;
    for (const char* c = localeName; *c && *c != '_' && *c != '.' && *c != '@'; ++c)
    {
        if (!isAsciiLetter(*c) || code.size() == 3) return {};
        code += static_cast<char>(*c | 0x20);
    }
    return code.size() >= 2 ? code : std::string(); // "C" has no language
}

std::string getLanguageCode()
{
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = std::getenv(variable); value && *value) return detail::languageCodeOf(value);
    return {};
}

std::string getOSVersionString()
{
    utsname names{};
    if (uname(&names) != 0) return {};
    return std::string(names.sysname) + " " + names.release + " (" + names.version + ")";
}

std::string getProcessName()
{
    return program_invocation_short_name;
}

std::string detail::bundlePathOfModule(const std::string& modulePath)
{
    const std::filesystem::path module(modulePath);
    const std::filesystem::path contents = module.parent_path().parent_path();
    if (contents.filename() == "Contents" && contents.has_parent_path())
        return contents.parent_path().string();
    return modulePath;
}

std::string getBundlePath()
{
    static const std::string modulePath = findModulePath();
    return modulePath.empty() ? std::string() : detail::bundlePathOfModule(modulePath);
}

} // namespace HB_MacUtils
