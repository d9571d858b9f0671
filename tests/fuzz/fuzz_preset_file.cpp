// Loads arbitrary bytes as a preset file through the product engine, as the CLAP preset-load
// extension does: the first byte picks the kind (".vqp", ".fxp", ".nksf", ".nksfx", ".aupreset"),
// the rest is the file.
#include "FuzzProductEngine.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// The engine is built before the first input, so its start-up is not timed as one.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzproduct::productEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20)) return 0;
    static constexpr const char* kExtensions[] = {".vqp", ".fxp", ".nksf", ".nksfx", ".aupreset"};
    Quenta3_AudioMan& engine = fuzzproduct::productEngine();
    const std::string path = std::string(std::getenv("HOME")) + "/preset" + kExtensions[data[0] % 5];
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    std::fwrite(data + 1, 1, size - 1, file);
    std::fclose(file);
    engine.loadPreset(path.c_str());
    fuzzproduct::renderBlock(engine);
    return 0;
}
