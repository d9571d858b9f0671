#pragma once
/* The Audio Unit stand-in's factory record: one block that holds the plug-in interface (open,
   close, selector look-up) followed by room for the unit; open constructs the unit there with
   the component instance, close runs its virtual destructor and frees the block. */

#include "Platform/ausdk/AUTypes.h"

#include <new>

struct AudioComponentPlugInInterface
{
    OSStatus (*Open)(void* self, AudioComponentInstance instance);
    OSStatus (*Close)(void* self);
    void* (*Lookup)(int16_t selector);
    void* reserved;
};

namespace ausdk
{

template <class Implementor> class AUBaseFactory
{
  public:
    static AudioComponentPlugInInterface* Factory(const AudioComponentDescription*)
    {
        auto* block = new (std::nothrow) Block;
        if (!block) return nullptr;
        block->interface = {&Open, &Close, &Lookup, nullptr};
        return &block->interface;
    }
    static Implementor* Object(AudioComponentPlugInInterface* interface)
    {
        return interface ? reinterpret_cast<Block*>(interface)->object : nullptr;
    }

  private:
    struct Block
    {
        AudioComponentPlugInInterface interface; // first: the host holds the block by it
        Implementor* object = nullptr;
        alignas(Implementor) unsigned char room[sizeof(Implementor)];
    };
    static OSStatus Open(void* self, AudioComponentInstance instance)
    {
        auto* block = static_cast<Block*>(self);
        try
        {
            block->object = new (block->room) Implementor(instance);
            return noErr;
        }
        catch (...)
        {
            block->object = nullptr;
            return kAudioUnitErr_FailedInitialization;
        }
    }
    static OSStatus Close(void* self)
    {
        auto* block = static_cast<Block*>(self);
        if (block->object) block->object->~Implementor();
        delete block;
        return noErr;
    }
    static void* Lookup(int16_t) { return nullptr; }
};

} // namespace ausdk
