// Reads arbitrary bytes as a MIDI-assign file (through the file reader, with its byte-order mark,
// zero bytes and damaged lines) against the product engine's parameters, then writes the map's
// text to another file.
#include "Engine/Midi/HB_MidiAssignMap.h"
#include "FuzzProductEngine.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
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
    const std::string home = std::getenv("HOME");
    std::ofstream(home + "/read.txt", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    map.readFile(home + "/read.txt", &engine);
    map.writeFile(home + "/assign.txt", &engine);
    return 0;
}
