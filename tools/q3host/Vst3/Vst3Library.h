/* A .vst3 bundle opened the way Linux hosts open it: the shared object at
   Contents/x86_64-linux/NAME.so, dlopen, ModuleEntry with the handle, GetPluginFactory. The
   factory is released, ModuleExit called and the library closed when the object dies, so every
   instance must be released first. */
#pragma once

#include "Platform/vst3/Vst3Interfaces.h"

#include <string>

namespace q3host
{

// Whether a path names a VST3 bundle (a folder ending in ".vst3").
bool isVst3Bundle(const std::string& path);

class Vst3Library
{
  public:
    Vst3Library() = default;
    ~Vst3Library();
    Vst3Library(const Vst3Library&) = delete;
    Vst3Library& operator=(const Vst3Library&) = delete;

    // false with error() set when the bundle has no shared object, lacks an entry symbol, its
    // ModuleEntry fails or it gives no factory.
    bool open(const std::string& bundle);
    const std::string& error() const { return mError; }
    void* handle() const { return mHandle; }

    Steinberg::IPluginFactory* factory() const { return mFactory; }
    Steinberg::IPluginFactory2* factory2() const { return mFactory2; }
    Steinberg::IPluginFactory3* factory3() const { return mFactory3; }
    // The first class of category "Audio Module Class"; false when none.
    bool findAudioClass(Steinberg::PClassInfo& info) const;

  private:
    void* mHandle = nullptr;
    bool mEntered = false;
    Steinberg::IPluginFactory* mFactory = nullptr;
    Steinberg::IPluginFactory2* mFactory2 = nullptr;
    Steinberg::IPluginFactory3* mFactory3 = nullptr;
    std::string mError;
};

// Queries obj for interface I; null when it does not answer. The result holds one reference.
template <class I> I* queryVst3(Steinberg::FUnknown* obj)
{
    if (!obj) return nullptr;
    Steinberg::TUID id;
    Steinberg::writeId(I::iid, id);
    void* out = nullptr;
    return obj->queryInterface(id, &out) == Steinberg::kResultOk ? static_cast<I*>(out) : nullptr;
}

} // namespace q3host
