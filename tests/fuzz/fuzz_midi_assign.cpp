// Reads arbitrary text as a MIDI-assign file against the product engine's parameters, then writes
// the map's text again.
#include "Engine/Midi/HB_MidiAssignMap.h"
#include "FuzzProductEngine.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The engine is built before the first input, so its start-up is not timed as one.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzproduct::productEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16)) return 0;
    Quenta3_AudioMan& engine = fuzzproduct::productEngine();
    static MidiAssignMap map;
    const std::string text(reinterpret_cast<const char*>(data), size);
    map.parseText(text.c_str(), &engine);
    map.writeFile(std::string(std::getenv("HOME")) + "/assign.txt", &engine);
    return 0;
}
