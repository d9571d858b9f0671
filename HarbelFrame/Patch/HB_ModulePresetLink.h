#pragma once
/* HB_ModulePresetLink: a module without sound that remembers, per linked module, the name of the
   module preset last associated with it. One complex text parameter (32 bytes with terminator)
   per linked module carries the name through presets, host state and the editor; the parameter
   manager writes the texts, the module never changes them itself. */

#include "Core/Params/HB_Types.h"
#include "Model/HB_AudioObject.h"

#include <array>
#include <cstdint>
#include <vector>

class HB_ModulePresetLink : public HB_AudioObject
{
  public:
    static constexpr int32_t kTextSize = 32; // bytes, terminator included

    HB_ModulePresetLink(HB_AudioMan* owner, const char* name, const std::vector<HB_AudioObject*>& modules);

    int32_t getVoiceDataSize() override { return 0; }
    int32_t getDataSize() override { return 0; }
    const HB_parameter* getParamInfo(int32_t index) override;
    int32_t getOptionNames(int32_t, const HB_Name32**) override { return 0; }
    void* getParameterPointer(int32_t index) override;
    void parameterChanged(int32_t*, float*, float*) override {}

  private:
    std::vector<HB_AudioObject*> mModules;           // not owned, in the order given
    std::vector<HB_parameter> mDescriptions;         // one per linked module
    std::vector<std::array<char, kTextSize>> mTexts; // each starts empty
};
