// Feeds arbitrary bytes to the VST3 processor's state load as a host's stream: the stream may hold
// the engine's text behind a "#pgm=" line, inside a "VstW" wrapper, a "CcnK" bank or program
// container, or after bytes the load searches past for the markers. One processor, initialised
// once, takes every input, as a host keeps its instance; a whole state is written back after each
// load, as a host saves after loading.
#include "FuzzProductEngine.h"
#include "HB_VST3_Processor.h"
#include "q3host/Vst3/Vst3HostObjects.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{

// The product for VST3 hosts: the instrument's plug-in code.
constexpr uint32_t kInstrumentCode = 0x51334D44;

HB_VST3_Processor& processor()
{
    static HB_VST3_Processor* p = []
    {
        fuzzproduct::quietInTemporaryFolders();
        static q3host::Vst3HostApplication host("fuzz_vst3_state", false);
        auto* made = new HB_VST3_Processor(kInstrumentCode);
        if (made->initialize(static_cast<Steinberg::Vst::IHostApplication*>(&host)) != Steinberg::kResultOk)
            std::abort();
        return made;
    }();
    return *p;
}

} // namespace

// The processor is built before the first input, so its start-up is not timed as one.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    processor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HB_VST3_Processor& p = processor();
    auto* in = new Steinberg::Vst3MemoryStream(std::vector<uint8_t>(data, data + size));
    p.setState(in);
    in->release();
    auto* out = new Steinberg::Vst3MemoryStream();
    p.getState(out);
    out->release();
    return 0;
}
