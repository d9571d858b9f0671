#include "Presets/Quenta3_PatchMetaText.h"

#include "Engine/Manager/HB_AudioManager.h"
#include "Patch/HB_ParaMan.h"

bool Quenta3_isPatchMetaText(HB_AudioMan& engine, int32_t index)
{
    const HB_ParaMan* paraMan = engine.getParaMan();
    const void* held = index >= 0 ? engine.getParameterValueComplex(index) : nullptr;
    if (!paraMan || !held) return false;
    // the parameter manager keeps each meta text in a buffer of its own, which the parameter holds
    for (int32_t which = 0; which < 7; ++which)
        if (held == paraMan->getMetaText(which)) return true;
    return false;
}
