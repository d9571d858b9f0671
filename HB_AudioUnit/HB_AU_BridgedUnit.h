#pragma once
/* What the instrument and the effect answer alike: parameters, value strings, presets and the saved
   state all go through the shared HB_AU_Bridge. Base is the SDK class the flavour derives from. */

#include "HB_AU_Bridge.h"
#include "Platform/ausdk/AUBase.h"

#include <utility>

template <class Base>
class HB_AU_BridgedUnit : public Base
{
  public:
    OSStatus GetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                          AudioUnitParameterValue& value) override
    {
        return bridge.getParameter(id, scope, element, value);
    }
    OSStatus SetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                          AudioUnitParameterValue value, uint32_t offset) override
    {
        return bridge.setParameter(id, scope, element, value, offset);
    }
    OSStatus GetParameterList(AudioUnitScope scope, AudioUnitParameterID* list, uint32_t& count) override
    {
        return bridge.getParameterList(scope, list, count);
    }
    OSStatus GetParameterInfo(AudioUnitScope scope, AudioUnitParameterID id, AudioUnitParameterInfo& info) override
    {
        return bridge.getParameterInfo(scope, id, info);
    }
    OSStatus GetParameterValueStrings(AudioUnitScope scope, AudioUnitParameterID id, CFArrayRef* strings) override
    {
        return bridge.getParameterValueStrings(scope, id, strings);
    }
    // The presets are the engine's, shown by the editor: the host gets no factory list.
    OSStatus GetPresets(CFArrayRef*) const override { return kAudioUnitErr_InvalidProperty; }
    OSStatus SaveState(ausdk::Plist* out) override
    {
        const OSStatus base = Base::SaveState(out);
        if (base != noErr) return base;
        return bridge.saveState(out);
    }

  protected:
    template <class... BaseArgs>
    explicit HB_AU_BridgedUnit(HB_AU_Bridge::Flavour flavour, BaseArgs&&... args)
        : Base(std::forward<BaseArgs>(args)...), bridge(*this, flavour)
    {
    }

    HB_AU_Bridge bridge;
};
