#pragma once
/* HarbelAU: the effect flavour of the Audio Unit plug-in ("AU MIDIEffect"): the host's main
   input and, when the engine asks for two input buses, a side chain run through the same engine
   as the music device. What differs from HarbelMD: buses sized from the engine without
   conditions, the channel tables and layouts of an effect, the render through the SDK effect
   base's buffer-list processing (with the host's cycle), controller 64 as an engine event, no
   held-note counters and no all-notes-off event.

   Threads: Render and ProcessBufferLists on the host's render thread; everything else on its
   main thread. */

#include "HB_AU_Bridge.h"
#include "HB_AU_BridgedUnit.h"
#include "Platform/ausdk/AUEffectBase.h"
#include "Platform/ausdk/AUFactory.h"

class HarbelAU : public HB_AU_BridgedUnit<ausdk::AUMIDIEffectBase>
{
  public:
    explicit HarbelAU(AudioComponentInstance instance,
                      const HB_AU_Bridge::EngineMaker& maker = HB_AU_Bridge::makeProductEngine);
    ~HarbelAU() override;

    OSStatus Initialize() override;
    OSStatus Reset(AudioUnitScope scope, AudioUnitElement element) override;
    OSStatus GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, uint32_t& size,
                             bool& writable) override;
    OSStatus GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* data) override;
    OSStatus SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, const void* data,
                         uint32_t size) override;
    OSStatus ProcessBufferLists(AudioUnitRenderActionFlags& flags, const AudioBufferList& input,
                                AudioBufferList& output, uint32_t frames) override;
    OSStatus Render(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& time, uint32_t frames) override;
    OSStatus RestoreState(const ausdk::Plist& list) override;
    double GetLatency() override;
    double GetTailTime() override { return 4.0; }
    bool SupportsTail() override { return true; }
    bool StreamFormatWritable(AudioUnitScope, AudioUnitElement) override { return true; }
    uint32_t SupportedNumChannels(const AUChannelInfo** configs) override;
    OSStatus ChangeStreamFormat(AudioUnitScope scope, AudioUnitElement element,
                                const AudioStreamBasicDescription& previous,
                                const AudioStreamBasicDescription& next) override;
    virtual OSStatus StartNote(MusicDeviceInstrumentID instrument, MusicDeviceGroupID group,
                               NoteInstanceID* noteInstance, uint32_t offset, const MusicDeviceNoteParams& params);
    virtual OSStatus StopNote(MusicDeviceGroupID group, NoteInstanceID note, uint32_t offset);
    uint32_t GetChannelLayoutTags(AudioUnitScope scope, AudioUnitElement element, AudioChannelLayoutTag* tags) override;
    OSStatus HandlePitchWheel(uint8_t channel, uint8_t lsb, uint8_t msb, uint32_t offset) override;
    OSStatus HandleNoteOn(uint8_t channel, uint8_t note, uint8_t velocity, uint32_t offset) override;
    OSStatus HandleNoteOff(uint8_t channel, uint8_t note, uint8_t velocity, uint32_t offset) override;
    OSStatus HandleAllNotesOff(uint8_t channel) override;
    OSStatus HandleProgramChange(uint8_t channel, uint8_t program) override;
    OSStatus HandleControlChange(uint8_t channel, uint8_t controller, uint8_t value, uint32_t offset) override;
    OSStatus HandleChannelPressure(uint8_t channel, uint8_t value, uint32_t offset) override;
    OSStatus HandlePolyPressure(uint8_t channel, uint8_t key, uint8_t value, uint32_t offset) override;

    void handleHostCallback(int32_t type, int32_t identifier);
    HB_AudioMan* getEngine() const { return bridge.engine(); }

  private:
    static void hostCallback(int32_t type, int32_t identifier, void* self);

};

extern "C" AudioComponentPlugInInterface* HarbelAUFactory(const AudioComponentDescription* description);
