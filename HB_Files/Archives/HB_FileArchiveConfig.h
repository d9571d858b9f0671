#pragma once
/* "config.json" at an archive's root: what the archive is, for which product, its title and
   revision. Reader::loadConfig copies the values into the reader's user data with these types:
   strings as std::string, "sub_product" as std::vector<std::string>, "min_product_version" as a
   packed uint32_t (major * 65536 + minor % 256 * 256 + patch % 256), "revision" as int32_t.
   verifyConfig checks the same file for the verification report. */

#include "Archives/HB_FileArchive.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace HB_FileArchive
{

// One verified archive: what is wrong with it and what was found.
struct VerifyReport
{
    std::filesystem::path path;
    std::vector<std::string> problems; // the archive passes when this stays empty
    std::vector<std::string> manifest;
};

inline constexpr uint64_t kMaxConfigSize = 1 << 20; // bytes: a larger "config.json" is not read

void verifyConfig(Reader& reader, VerifyReport& report);

// "x", "x.x" or "x.x.x" packed; nothing for no piece or more than three. Throws for a piece
// without leading digits.
std::optional<uint32_t> packVersion(const std::string& text);

} // namespace HB_FileArchive
