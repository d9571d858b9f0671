#pragma once
/* HarbelMD: the instrument flavour of the Audio Unit plug-in ("AU MusicDevice"), one object per
   instance around one product engine. It sizes its buses from the engine's process description,
   renders through HB_AudioMan::render, turns MIDI and note calls into engine events (counting
   held notes so that Reset can end them), and answers the standard properties and the class-info
   state; the parameter bridge and the editor's private properties are the shared HB_AU_Bridge.

   Threads: Render on the host's render thread (it never allocates, waits or logs synchronously);
   everything else on the host's main thread. The held-note counters are plain integers of the
   thread that sends notes. */

#include "HB_AU_Bridge.h"
#include "HB_AU_BridgedUnit.h"
#include "Platform/ausdk/AUBase.h"
#include "Platform/ausdk/AUFactory.h"

#include <array>

class HarbelMD : public HB_AU_BridgedUnit<ausdk::MusicDeviceBase>
{
  public:
    explicit HarbelMD(AudioComponentInstance instance,
                      const HB_AU_Bridge::EngineMaker& maker = HB_AU_Bridge::makeProductEngine);
    ~HarbelMD() override;

    OSStatus Initialize() override;
    OSStatus Reset(AudioUnitScope scope, AudioUnitElement element) override;
    OSStatus GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, uint32_t& size,
                             bool& writable) override;
    OSStatus GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* data) override;
    OSStatus SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, const void* data,
                         uint32_t size) override;
    bool CanScheduleParameters() const override { return true; }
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
    OSStatus StartNote(MusicDeviceInstrumentID instrument, MusicDeviceGroupID group, NoteInstanceID* noteInstance,
                       uint32_t offset, const MusicDeviceNoteParams& params) override;
    OSStatus StopNote(MusicDeviceGroupID group, NoteInstanceID note, uint32_t offset) override;
    OSStatus HandleNoteOn(uint8_t channel, uint8_t note, uint8_t velocity, uint32_t offset) override;
    OSStatus HandleNoteOff(uint8_t channel, uint8_t note, uint8_t velocity, uint32_t offset) override;
    virtual void handleHostCallback(int32_t type, int32_t identifier);
    OSStatus HandlePitchWheel(uint8_t channel, uint8_t lsb, uint8_t msb, uint32_t offset) override;
    OSStatus HandleAllNotesOff(uint8_t channel) override;
    OSStatus HandleAllSoundOff(uint8_t channel) override;
    OSStatus HandleProgramChange(uint8_t channel, uint8_t program) override;
    OSStatus HandleControlChange(uint8_t channel, uint8_t controller, uint8_t value, uint32_t offset) override;
    OSStatus HandleChannelPressure(uint8_t channel, uint8_t value, uint32_t offset) override;
    OSStatus HandlePolyPressure(uint8_t channel, uint8_t key, uint8_t value, uint32_t offset) override;

    HB_AudioMan* getEngine() const { return bridge.engine(); }
    uint16_t heldNotes(int32_t channel, int32_t note) const { return heldNoteCounts[channel][note]; }
    int32_t heldChannelNotes(int32_t channel) const { return heldChannelCounts[channel]; }

  private:
    static void hostCallback(int32_t type, int32_t identifier, void* self);
    bool canInitializeIO();

    // the thread that sends notes: started and not yet stopped, per channel and note
    std::array<std::array<uint16_t, 128>, 16> heldNoteCounts{};
    std::array<int32_t, 16> heldChannelCounts{};
    AudioStreamBasicDescription monoBusFormat{}; // applied to every bus when buses are mono
};

// The bundle's factory export.
extern "C" AudioComponentPlugInInterface* HarbelMDFactory(const AudioComponentDescription* description);
