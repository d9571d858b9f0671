#pragma once
/* The install operation: a worker loads the archives, plans each against the user's folders,
   asks about differing files when told to, backs up what it replaces, installs each plan (all of
   an archive or none of it), writes an install record per archive and ends with a closing text. */

#include "Archives/HB_FileArchive.h"
#include "Archives/HB_FileArchiveThreads.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace HB_FileArchive
{

using InstallDone = std::function<void(std::shared_ptr<InstallThreadContext>, ProgressHandle)>;

// Starts the worker; the caller stores the thread in context->thread.
std::unique_ptr<std::thread> install(std::vector<std::filesystem::path> archives, Verbose verbose,
                                     ProgressHandle progress, std::shared_ptr<InstallThreadContext> context,
                                     InstallDone onDone);
// The install body on the calling thread; true when it ran to its end.
bool __install(std::vector<std::unique_ptr<Reader>>& readers, Verbose verbose, ProgressHandle progress,
               std::shared_ptr<InstallThreadContext> context, const InstallDone& onDone);

} // namespace HB_FileArchive
