#pragma once
// The patch's meta texts (author, description, host, categories, features, character, bank) are
// hidden parameters of the parameter manager: the host never lists them, yet the saved state keeps
// them, so an edit of one (the Browser page's tagger) is an edit of what the host would save.

#include <cstdint>

class HB_AudioMan;

// Whether the parameter of that internal index holds one of the patch's meta texts.
bool Quenta3_isPatchMetaText(HB_AudioMan& engine, int32_t index);
