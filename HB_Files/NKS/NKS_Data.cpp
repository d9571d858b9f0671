/*
 * Copies the plug-in state by byte count, zero bytes included, and forwards sound info strings.
 */
#include "NKS_Data.h"

void NKS_Data::setPluginState(const void* bytes, size_t count)
{
    mPluginState.assign(static_cast<const char*>(bytes), count);
}

void NKS_Data::setSoundInfoString(const SoundInfoChunkProperty* def, const std::string& text)
{
    soundInfo.setStringValue(def, text);
}
