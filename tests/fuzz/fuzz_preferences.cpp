// Feeds arbitrary bytes to the preference file's reader: every line through the statement parser
// into a storage that keeps the audio preferences of a product.
#include "Core/Log/HB_STD_Log.h"
#include "Core/Text/HB_STD_Text.h"
#include "Engine/Instances/HB_ProcessDescription.h"
#include "Preferences/AudioPreferenceExtractor.h"
#include "Preferences/HB_Preferences.h"
#include "Preferences/HB_PreferencesAudio.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static HB_PreferencesAudio* preferences = []
    {
        HB_ProcessDescription d;
        std::strcpy(d.sub, "FuzzSynth");
        d.hasModSources = true;
        return HB_PreferencesAudio::getInstance(d);
    }();
    std::string text(reinterpret_cast<const char*>(data), size);
    std::replace(text.begin(), text.end(), '\0', '\n'); // as the reader does
    AudioPreferenceExtractor extractor(&preferences->getPreferences());
    HB_STD::LineReader reader(text.c_str(), false);
    char line[HB_Preferences::kMaxLineLength + 1];
    for (int n; (n = reader.readLine(line, HB_Preferences::kMaxLineLength)) > 0;)
        HB_Preferences::setPreferencesFromText(line, static_cast<size_t>(n - 1), extractor);
    char key[32], value[256];
    HB_PreferencesAudio::decodeIntercomMessage(text.c_str(), key, sizeof key, value, sizeof value);
    return 0;
}
