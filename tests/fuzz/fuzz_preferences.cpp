// Feeds arbitrary bytes to the preference file's reader, through the file as the engine reads it:
// every line through the statement parser into a storage that keeps the audio preferences of a
// product, then the engine's writer over the file read.
#include "Engine/Instances/HB_ProcessDescription.h"
#include "FuzzProductEngine.h"
#include "Preferences/AudioPreferenceExtractor.h"
#include "Preferences/HB_Preferences.h"
#include "Preferences/HB_PreferencesAudio.h"
#include "Files/HB_SpecialFolders.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

namespace
{

HB_ProcessDescription fuzzProduct()
{
    HB_ProcessDescription d{};
    std::strcpy(d.manufacturer, "ostrel");
    std::strcpy(d.sub, "FuzzSynth");
    d.hasModSources = true;
    return d;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzproduct::quietInTemporaryFolders();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const HB_ProcessDescription product = fuzzProduct();
    static HB_PreferencesAudio* preferences = HB_PreferencesAudio::getInstance(product);
    static const std::string file =
        (*SFindDirectory(kFolderMaker, kDomainUser, product.manufacturer, product.main, product.sub,
                         kCreateMissing) /
         HB_Preferences::getPreferencesFileName(product))
            .string();
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    AudioPreferenceExtractor extractor(&preferences->getPreferences());
    HB_Preferences::readPreferencesFile(HB_Preferences::getPreferencesFileName(product), product, extractor);
    preferences->writePreferencesFile();
    const std::string text(reinterpret_cast<const char*>(data), size);
    char key[32], value[256];
    HB_PreferencesAudio::decodeIntercomMessage(text.c_str(), key, sizeof key, value, sizeof value);
    return 0;
}
