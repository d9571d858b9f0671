/*
 * Loads a CLAP plug-in file and holds its entry and factory for the object's lifetime. open goes
 * through fixed steps, from the path to the factory, and a failing step sets mError and answers
 * false. Whatever was acquired up to then stays in the members for the destructor to release.
 * Until a factory is found, descriptors is empty and find answers null.
 */
#include "q3host/Clap/ClapLibrary.h"

#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>

namespace q3host
{

namespace
{

// A shared object starts with the ELF magic; anything else is no plug-in dlopen could explain.
bool isElfFile(const std::string& path)
{
    char magic[4] = {};
    std::ifstream in(path, std::ios::binary);
    // A file under four bytes fails the read, so nothing is compared. The literal is split because
    // E would otherwise be read as another hex digit of \x7f.
    return in.read(magic, sizeof magic) && std::memcmp(magic, "\x7f" "ELF", sizeof magic) == 0;
}

} // namespace

ClapLibrary::~ClapLibrary()
{
    // Set only after init answered true, so a failed init gets no deinit. The entry's code lives
    // in the library, so deinit has to come before dlclose.
    if (mInitialised) mEntry->deinit();
    if (mHandle != nullptr) dlclose(mHandle);
}

bool ClapLibrary::open(const std::string& path)
{
    std::error_code ec;
    // dlopen searches the library path for a bare name; a plug-in is always named by its file
    mPath = std::filesystem::absolute(path, ec).string();
    if (ec || !std::filesystem::is_regular_file(mPath, ec))
    {
        mError = "no plug-in file at " + path;
        return false;
    }
    if (!isElfFile(mPath))
    {
        mError = path + " is not a CLAP plug-in or VST3 bundle";
        return false;
    }
    // RTLD_NOW makes an unresolved symbol fail here instead of at a later call; RTLD_LOCAL keeps
    // the plug-in's symbols from resolving those of libraries loaded afterwards.
    mHandle = dlopen(mPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (mHandle == nullptr)
    {
        const char* why = dlerror();
        mError = "cannot load " + path + ": " + (why ? why : "unknown error");
        return false;
    }
    mEntry = static_cast<const clap_plugin_entry*>(dlsym(mHandle, "clap_entry"));
    if (mEntry == nullptr)
    {
        mError = path + " exports no clap_entry";
        return false;
    }
    if (mEntry->clap_version.major != 1 || !mEntry->init || !mEntry->deinit || !mEntry->get_factory)
    {
        mError = path + ": clap_entry is not a CLAP 1.x entry";
        mEntry = nullptr;
        return false;
    }
    if (!mEntry->init(mPath.c_str()))
    {
        mError = path + ": clap_entry.init failed";
        return false;
    }
    mInitialised = true;
    mFactory = static_cast<const clap_plugin_factory*>(mEntry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    if (mFactory == nullptr || !mFactory->get_plugin_count || !mFactory->get_plugin_descriptor ||
        !mFactory->create_plugin)
    {
        mError = path + " has no complete plug-in factory";
        mFactory = nullptr;
        return false;
    }
    return true;
}

std::vector<const clap_plugin_descriptor*> ClapLibrary::descriptors() const
{
    std::vector<const clap_plugin_descriptor*> out;
    if (mFactory == nullptr) return out;
    const uint32_t count = mFactory->get_plugin_count(mFactory);
    for (uint32_t i = 0; i < count; ++i)
        out.push_back(mFactory->get_plugin_descriptor(mFactory, i));
    return out;
}

const clap_plugin_descriptor* ClapLibrary::find(const std::string& pluginId) const
{
    // Null descriptors stay in the list and are skipped here.
    for (const clap_plugin_descriptor* d : descriptors())
        if (d != nullptr && d->id != nullptr && (pluginId.empty() || pluginId == d->id)) return d;
    return nullptr;
}

} // namespace q3host
