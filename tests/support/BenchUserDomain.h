#pragma once
// For benchmark programs that build whole engines: the user domain below a fresh temporary folder,
// so the engine's start-up files stay out of HOME, and a quiet log. The folder goes at exit.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace benchsupport
{

class TemporaryFolder
{
  public:
    TemporaryFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "q3bench-XXXXXX").string();
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~TemporaryFolder()
    {
        std::error_code error;
        if (!path.empty()) std::filesystem::remove_all(path, error);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    std::string path;
};

inline void useTemporaryUserDomain()
{
    static const TemporaryFolder folder;
    const std::string base = folder.path.empty() ? "/tmp" : folder.path;
    setenv("HB_LOG_QUIET", "1", 1);
    setenv("HOME", (base + "/home").c_str(), 1);
    setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (base + "/cache").c_str(), 1);
    setenv("XDG_DATA_DIRS", (base + "/machine").c_str(), 1);
}

} // namespace benchsupport
