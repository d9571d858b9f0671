#pragma once
// A fresh folder below the temporary folder ($TMPDIR, else /tmp), which `make fuzz` points into
// the build and clears after each run: a fuzz program ends by exit and never cleans up itself.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzzsupport
{

inline std::string makeTempFolder(const std::string& prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
}

} // namespace fuzzsupport
