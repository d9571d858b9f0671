// Feeds arbitrary bytes to the check whether a file fits a preset list before it is pasted or
// dropped: the first byte picks the file's extension and the list (patches or a module's
// presets, NKS and foreign formats taken or not), the rest is the file's content.
#include "FuzzQuietLog.h"
#include "PresetDB/Manager/HB_PresetListCompatibility.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = (fuzzsupport::silenceLog(), true);
    (void)quiet;
    if (size == 0) return 0;
    static const char* const kNames[] = {"A.vqp", "A.fxp", "A.nksf", "A.nksfx", "A.aupreset", "A.vstpreset",
                                         "A.tun", "A.scl", "A.txt",  "A",       "A.VQP",      "A.ostrel-fav"};
    static const char* const kModules[] = {"main", "Osc", "Tuning", ""};
    const uint8_t pick = data[0];
    const std::string path = kNames[(pick & 0x0f) % (sizeof(kNames) / sizeof(kNames[0]))];
    const std::string module = kModules[(pick >> 4) & 3];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    HB_Parser::scanText(path, text, "Quenta3", module, (pick >> 6) & 1, (pick >> 7) & 1);
    return 0;
}
