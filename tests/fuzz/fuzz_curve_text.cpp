// Reads arbitrary text as the curve exchange text of a paste ("Curve", "PX", "LoopRegion" lines).
#include "Core/HB_STD_Log.h"
#include "Curves/UnoSpline_Text.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace
{

class QuietLog : public HB_STD::LogSink
{
  public:
    void write(const char*, size_t) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16)) return 0;
    static QuietLog quiet;
    HB_STD::setLogSink(&quiet);
    std::vector<UnoSpline::Array> curves;
    std::string message;
    UnoSpline::readCurveText(std::string(reinterpret_cast<const char*>(data), size), curves, message);
    return 0;
}
