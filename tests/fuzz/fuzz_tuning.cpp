// Reads arbitrary text as a tuning file and reads every note's pitch back.
#include "Core/HB_STD_Log.h"
#include "Voices/HB_TuningTable.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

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
    const std::string text(reinterpret_cast<const char*>(data), size);
    const HB_TuningTable table(text.c_str());
    for (int note = 0; note < HB_TuningTable::kNumNotes; ++note)
        if (!std::isfinite(table.getPitch(note))) std::abort(); // a pitch the voices cannot play
    return 0;
}
