// Loads arbitrary bytes as a host state into the product engine with every module in play (each
// grid cell on), renders a block with what was loaded and saves the state again. The input length
// modulo 2 picks a plain load or a restore with locks.
#include "FuzzProductEngine.h"

#include <cstddef>
#include <cstdint>

// The engine is built before the first input, so its start-up is not timed as one.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzproduct::productEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    Quenta3_AudioMan& engine = fuzzproduct::productEngine();
    engine.setStateInfo(data, static_cast<int32_t>(size), static_cast<int32_t>(size % 2));
    fuzzproduct::renderBlock(engine);
    int32_t length = 0;
    if (engine.getStateInfo(&length, 0, nullptr) == nullptr || length <= 0) std::abort();
    return 0;
}
