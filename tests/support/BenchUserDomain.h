#pragma once
// For benchmark programs that build whole engines: the user domain below a fresh temporary folder,
// so the engine's start-up files stay out of HOME, and a quiet log.

#include <cstdlib>
#include <string>

namespace benchsupport
{

inline void useTemporaryUserDomain()
{
    static const std::string base = []
    {
        char pattern[] = "/tmp/q3bench-XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    setenv("HB_LOG_QUIET", "1", 1);
    setenv("HOME", (base + "/home").c_str(), 1);
    setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (base + "/cache").c_str(), 1);
    setenv("XDG_DATA_DIRS", (base + "/machine").c_str(), 1);
}

} // namespace benchsupport
