/*
 * Loads a bundle's shared object, runs its entry function and keeps the factory interfaces that
 * instances are created from. A failed open() leaves its progress in the members, from which the
 * destructor undoes just the steps that were reached.
 */
#include "q3host/Vst3/Vst3Library.h"

#include "Platform/vst3/Vst3Base.h"

#include <cstring>
#include <dlfcn.h>
#include <filesystem>

namespace q3host
{

using namespace Steinberg;

// Judges by name alone, without touching the disk. Trailing slashes are ignored, and a bare
// ".vst3" is refused.
bool isVst3Bundle(const std::string& path)
{
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p.size() > 5 && p.compare(p.size() - 5, 5, ".vst3") == 0;
}

Vst3Library::~Vst3Library()
{
    if (mFactory3) mFactory3->release();
    if (mFactory2) mFactory2->release();
    if (mFactory) mFactory->release();
    // ModuleExit is owed only after ModuleEntry succeeded. It runs plug-in code, as the releases
    // do, so dlclose comes last.
    if (mEntered)
        if (auto exitFn = reinterpret_cast<bool (*)()>(dlsym(mHandle, "ModuleExit"))) exitFn();
    if (mHandle) dlclose(mHandle);
}

bool Vst3Library::open(const std::string& bundle)
{
    namespace fs = std::filesystem;
    fs::path folder(bundle);
    // A trailing slash leaves an empty filename: "/x/Foo.vst3/" becomes "/x/Foo.vst3", whose stem
    // gives Foo.so.
    if (folder.filename().empty()) folder = folder.parent_path();
    const fs::path so = folder / "Contents" / "x86_64-linux" / (folder.stem().string() + ".so");
    mHandle = dlopen(so.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!mHandle)
    {
        const char* why = dlerror();
        mError = "cannot load " + so.string() + ": " + (why ? why : "unknown error");
        return false;
    }
    auto getFactory = reinterpret_cast<IPluginFactory* (*)()>(dlsym(mHandle, "GetPluginFactory"));
    auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(mHandle, "ModuleEntry"));
    if (!getFactory || !entry || !dlsym(mHandle, "ModuleExit"))
    {
        mError = so.string() + " lacks GetPluginFactory, ModuleEntry or ModuleExit";
        return false;
    }
    if (!entry(mHandle))
    {
        mError = "ModuleEntry failed";
        return false;
    }
    mEntered = true;
    IPluginFactory* raw = getFactory();
    if (!raw)
    {
        mError = "GetPluginFactory gave no factory";
        return false;
    }
    mFactory = queryVst3<IPluginFactory>(raw);
    raw->release(); // the entry's reference; the query holds one
    if (!mFactory)
    {
        mError = "the factory does not answer IPluginFactory";
        return false;
    }
    // Optional newer interfaces; they stay null when the factory lacks them.
    mFactory2 = queryVst3<IPluginFactory2>(mFactory);
    mFactory3 = queryVst3<IPluginFactory3>(mFactory);
    return true;
}

// info may be overwritten even when the result is false.
bool Vst3Library::findAudioClass(PClassInfo& info) const
{
    if (!mFactory) return false;
    const int32 n = mFactory->countClasses();
    for (int32 i = 0; i < n; ++i)
        if (mFactory->getClassInfo(i, &info) == kResultOk &&
            std::strncmp(info.category, "Audio Module Class", sizeof(info.category)) == 0)
            return true;
    return false;
}

} // namespace q3host
