#pragma once
/* The Audio Unit stand-in's effect bases: AUEffectBase renders by pulling input bus 0, copying
   it to the output while bypassed and otherwise handing both buffer lists to ProcessBufferLists;
   its initialisation checks the channel counts against SupportedNumChannels. AUMIDIEffectBase
   adds the MIDI side. */

#include "Platform/ausdk/AUBase.h"

namespace ausdk
{

class AUEffectBase : public AUBase
{
  public:
    AUEffectBase(AudioComponentInstance instance, bool inProcessesInPlace = true);

    OSStatus Initialize() override;
    OSStatus GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, uint32_t& size,
                             bool& writable) override;
    OSStatus GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* data) override;
    OSStatus SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, const void* data,
                         uint32_t size) override;
    bool CanScheduleParameters() const override { return true; }
    OSStatus Render(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& time, uint32_t frames) override;
    // The buffer-list processing entry; the base answers noErr whatever the unit does.
    virtual OSStatus ProcessBufferLists(AudioUnitRenderActionFlags& flags, const AudioBufferList& input,
                                        AudioBufferList& output, uint32_t frames);

    bool ProcessesInPlace() const { return mProcessesInPlace; }
    void SetProcessesInPlace(bool inPlace) { mProcessesInPlace = inPlace; }
    bool IsBypassEffect() const { return mBypassEffect; }

  private:
    bool mProcessesInPlace;
    bool mBypassEffect = false;
};

class AUMIDIEffectBase : public AUEffectBase, public AUMIDIBase
{
  public:
    explicit AUMIDIEffectBase(AudioComponentInstance instance, bool inProcessesInPlace = true)
        : AUEffectBase(instance, inProcessesInPlace)
    {
    }
};

} // namespace ausdk
