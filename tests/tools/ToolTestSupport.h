#pragma once
// Shared by q3host's tests: the built test instrument, a scratch folder per test, options for a
// command (the reader of the WAV files q3host writes is FloatWav.h's).
#include "FloatWav.h"
#include "q3host/Play/HostOptions.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tooltest
{

using floatwav::readFloatWav;
using floatwav::WavData;

inline const char* sinePlugin()
{
    return Q3_TEST_SINE_PLUGIN;
}

// A fresh folder below the temporary folder, removed with the object.
class ScratchFolder
{
  public:
    ScratchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "q3host-test-XXXXXX").string();
        const char* made = mkdtemp(pattern.data());
        mPath = made ? made : std::filesystem::temp_directory_path().string();
    }
    ~ScratchFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(mPath, ec);
    }
    std::string file(const std::string& name) const { return (std::filesystem::path(mPath) / name).string(); }

  private:
    std::string mPath;
};

inline q3host::HostOptions optionsFor(const char* command, const std::string& plugin = sinePlugin())
{
    q3host::HostOptions o;
    o.command = command;
    o.plugin = plugin;
    return o;
}

// Everything a command prints to its FILE*.
class CapturedOutput
{
  public:
    CapturedOutput() : mFile(std::tmpfile()) {}
    ~CapturedOutput()
    {
        if (mFile) std::fclose(mFile);
    }
    std::FILE* file() { return mFile; }
    std::string text()
    {
        std::fflush(mFile);
        std::rewind(mFile);
        std::string out;
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), mFile)) > 0;)
            out.append(buffer, n);
        return out;
    }

  private:
    std::FILE* mFile;
};

} // namespace tooltest
