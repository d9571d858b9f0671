#pragma once
/* Verification of archive folders before they are packed into sound sets: every file must lie in
   a known category folder and a declared sub product, have a trimmed name and the right
   extension; presets must be presets of the right product and module with author and bank; NKS
   presets and previews must match the presets one to one. One report per archive, written as a
   log file beside it when the editor finalizes the operation. */

#include "Archives/HB_FileArchive.h"
#include "Archives/HB_FileArchiveThreads.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

namespace HB_FileArchive
{

// True when every report passed (also for no paths); appends one report per path.
bool __verifyArchive(const std::vector<std::filesystem::path>& paths, Verbose verbose,
                     ProgressHandle progress, std::shared_ptr<VerifyThreadContext> context);
// Verifies, and packs the folders only when all passed. The caller stores the thread.
std::unique_ptr<std::thread> verifyAndPack(Type type, std::vector<std::filesystem::path> folders,
                                           Verbose verbose, ProgressHandle progress,
                                           std::shared_ptr<VerifyThreadContext> context);
void __verifyAndPack(Type type, const std::vector<std::filesystem::path>& folders, Verbose verbose,
                     ProgressHandle progress, std::shared_ptr<VerifyThreadContext> context);
void writeVerifyReport(const VerifyReport& report, std::FILE* file);
bool isNksPreviewsArchive(Reader& reader, const std::string& name);

// The entry's path below its category and sub-product folders without its last extension (and,
// for previews, the one before it): "Presets/Quenta3/Dusk/Warm.vqp" gives "Dusk/Warm".
std::string nameInCategory(const std::string& entryPath, bool bothExtensions = false);

} // namespace HB_FileArchive
