// Reads arbitrary text as a tuning file and reads every note's pitch back.
#include "FuzzQuietLog.h"
#include "Voices/Tuning/HB_TuningTable.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16)) return 0;
    fuzzsupport::silenceLog();
    const std::string text = fuzzsupport::inputText(data, size);
    const HB_TuningTable table(text.c_str());
    for (int note = 0; note < HB_TuningTable::kNumNotes; ++note)
        if (!std::isfinite(table.getPitch(note))) std::abort(); // a pitch the voices cannot play
    return 0;
}
