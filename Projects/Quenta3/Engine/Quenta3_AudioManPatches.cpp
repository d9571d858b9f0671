// Quenta3_AudioMan::resetState and applyInitState: the built-in patches go through setStateInfo
// exactly as a host's state would, so a loaded patch replaces the whole engine state and runs the
// revision conversion of its "Rev" (both are newer than every conversion).

#include "Engine/Quenta3_AudioMan.h"

#include "Core/HB_STD_Text.h"
#include "Engine/Quenta3_BuiltInPatches.h"

#include <cstring>
#include <string>
#include <vector>

void Quenta3_AudioMan::resetState()
{
    const std::vector<char> own = reapplyOwnState(); // the framework's round trip
    const char* patch = Quenta3_startUpPatch();
    // the round trip's text brings the engine back as it is now, should the patch's read fail
    loadState(patch, static_cast<int32_t>(std::strlen(patch)) + 1, 0, own);
    resolveBipolarSources();
    resolveRemoteParameters(); // on every call; the bipolar table only once
}

void Quenta3_AudioMan::applyInitState(const char* authorText)
{
    std::string text;
    // The name is escaped, so a quote, "*/" or a line break in it stays inside the author's value;
    // the block opens with the writer's own "@Meta", which the reader looks for first, so a name
    // holding that mark cannot move the block either.
    if (authorText) text = "\n/*@Meta\nAuthor:\n'" + HB_STD::escapeString(authorText) + "'\n*/\n";
    text += Quenta3_initPatch();
    setStateInfo(text.c_str(), static_cast<int32_t>(text.size()), 0);
}
