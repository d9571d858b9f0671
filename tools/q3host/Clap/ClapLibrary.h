/* A .clap file opened the way hosts open it: dlopen, the exported clap_entry record, its init with
   the file's path, then the factory. The library stays loaded (deinit, then dlclose) until the
   object dies, so every instance must be destroyed first. */
#pragma once

#include "Platform/clap/ClapCore.h"

#include <string>
#include <vector>

namespace q3host
{

class ClapLibrary
{
  public:
    ClapLibrary() = default;
    ~ClapLibrary();
    ClapLibrary(const ClapLibrary&) = delete;
    ClapLibrary& operator=(const ClapLibrary&) = delete;

    // false with error() set when the file cannot be loaded, has no clap_entry, an incompatible
    // version, or its init fails.
    bool open(const std::string& path);
    const std::string& error() const { return mError; }
    const std::string& path() const { return mPath; }

    const clap_plugin_entry* entry() const { return mEntry; }
    const clap_plugin_factory* factory() const { return mFactory; }
    std::vector<const clap_plugin_descriptor*> descriptors() const;
    // The descriptor whose id equals pluginId, or the first one when pluginId is empty.
    const clap_plugin_descriptor* find(const std::string& pluginId) const;

  private:
    void* mHandle = nullptr;
    const clap_plugin_entry* mEntry = nullptr;
    const clap_plugin_factory* mFactory = nullptr;
    bool mInitialised = false;
    std::string mPath;
    std::string mError;
};

} // namespace q3host
