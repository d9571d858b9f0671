#pragma once
// Lays a module's data block and voice data out in memory full of stale bytes, as the engine
// does at engage (its memory is not zeroed); the module's setup() runs at the end.

#include "Model/HB_AudioObject.h"

#include <cstdint>
#include <vector>

class StaleModuleMemory
{
  public:
    explicit StaleModuleMemory(HB_AudioObject& module)
    {
        const int32_t data = HB_AudioObject::computeDataMemorySize(&module);
        const int32_t voice = HB_AudioObject::computeVoiceMemorySize(&module);
        mBytes.assign(static_cast<size_t>(data + voice) / 8 + 2, 0xABABABABABABABABull);
        uint8_t* dataCursor = reinterpret_cast<uint8_t*>(mBytes.data());
        uint8_t* voiceCursor = dataCursor + data;
        module.assignMemory(&voiceCursor, &dataCursor, nullptr);
    }

  private:
    std::vector<uint64_t> mBytes;
};
