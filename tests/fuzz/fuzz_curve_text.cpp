// Reads arbitrary text as the curve exchange text of a paste ("Curve", "PX", "LoopRegion" lines).
#include "FuzzQuietLog.h"
#include "Curves/UnoSpline_Text.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16)) return 0;
    fuzzsupport::silenceLog();
    std::vector<UnoSpline::Array> curves;
    std::string message;
    UnoSpline::readCurveText(fuzzsupport::inputText(data, size), curves, message);
    return 0;
}
