// Quenta3_AudioMan::resetState and applyInitState: the built-in patches go through setStateInfo
// exactly as a host's state would, so a loaded patch replaces the whole engine state and runs the
// revision conversion of its "Rev" (both are newer than every conversion).

#include "Engine/Quenta3_AudioMan.h"

#include "Core/Text/HB_STD_Text.h"
#include "Engine/Quenta3_BuiltInPatches.h"

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// Every value back to its module's default: what a failed read of the start-up patch returns to.
constexpr char kAllDefaults[] = "#defaults=yes\n";
} // namespace

// The framework's round trip (the own state written and read back) is left out: the start-up patch
// names or resets every value a state holds, so reading the own state first changed nothing. Nor
// is the own state written as the state to return to: the patch is a constant that reads whole,
// and should its read fail all the same, the defaults are what a new engine held before it.
void Quenta3_AudioMan::resetState()
{
    static const std::vector<char> allDefaults(std::begin(kAllDefaults), std::end(kAllDefaults));
    const char* patch = Quenta3_startUpPatch();
    loadState(patch, static_cast<int32_t>(std::strlen(patch)) + 1, 0, allDefaults);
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
