/*
 * Gives each linked module one text parameter and serves its description and its text buffer under
 * the module's own position in the list.
 */
#include "Patch/HB_ModulePresetLink.h"

namespace
{
constexpr uint32_t kLinkComplexText = 0x604;
}

HB_ModulePresetLink::HB_ModulePresetLink(HB_AudioMan* owner, const char* name,
                                         const std::vector<HB_AudioObject*>& modules)
    : HB_AudioObject(owner, name), mModules(modules)
{
    const int32_t count = static_cast<int32_t>(mModules.size());
    setModuleProperties(kAOFlagSplittable, count, 0, 0, 0);
    setAlwaysEnabled(true);
    mDescriptions.reserve(mModules.size());
    for (HB_AudioObject* module : mModules)
    {
        // A null module still gets an entry, with empty key and name, so that position i means the
        // same module in all three vectors.
        const std::string key = module ? module->getStoredKey() : "";
        const std::string longName = module ? module->getLongName() : "";
        mDescriptions.push_back(HB_parameter(key.c_str(), longName.c_str(), kLinkComplexText, kUnitGeneric, 0.f,
                                             static_cast<float>(kTextSize), 0.f)
                                    .withFlags(kParamFlagClearedOnPresetLoad));
    }
    mTexts.assign(mModules.size(), std::array<char, kTextSize>{});
}

const HB_parameter* HB_ModulePresetLink::getParamInfo(int32_t index)
{
    return index >= 0 && index < static_cast<int32_t>(mDescriptions.size())
               ? &mDescriptions[static_cast<size_t>(index)]
               : nullptr;
}

void* HB_ModulePresetLink::getParameterPointer(int32_t index)
{
    // The constructor gives mTexts as many entries as mModules, so this check bounds the text
    // access too. A parameter manager can keep the returned address, because mTexts is not resized
    // afterwards.
    return index >= 0 && index < static_cast<int32_t>(mModules.size())
               ? mTexts[static_cast<size_t>(index)].data()
               : nullptr;
}
