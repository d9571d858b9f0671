/*
 * Moves the audio statements of a preference file into mValues: the key picks the entry, the text
 * picks the new value among that setting's own values.
 */
#include "Preferences/AudioPreferenceExtractor.h"

#include "Core/Log/HB_STD_Log.h"

#include <cstring>

void AudioPreferenceExtractor::setPreference(const char*, const char* key, const char* value, int32_t,
                                             int32_t kind, int32_t)
{
    if (kind != kPreferenceAudio || !key || !value) return;
    const int32_t count = mValues ? mValues->size() : 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const AudioPrefEnum* current = mValues->at(i);
        if (current->getKey() != key) continue;
        // Any value can look up its siblings, so the current one serves as the way in; an unknown
        // text leaves it in place.
        if (const AudioPrefEnum* found = current->fromString(value))
        {
            mValues->replace(i, found);
            return;
        }
        HB_STD::debugPrint("Warning! AudioPreferenceExtractor::setPreference didn't find matching preference "
                           "value for \"%s\"",
                           value);
    }
    HB_STD::debugPrint(
        "Warning! AudioPreferenceExtractor::setPreference didn't find matching preference for \"%s\"", key);
}
