#pragma once
/* The RPN module "RPNs: RPNs": watches controller events for MIDI Registered Parameter Number
   sequences (101/100 select, 6/38 data entry) and turns Pitch Bend Sensitivity (RPN 0) into an
   event of type 40 carrying the range in semitones. It sits in the MIDI event chain before the
   MPE module, which takes that event as its member channels' bend range. It never takes an event:
   every controller travels on down the chain.

   A sequence belongs to one channel; a select or data byte on another channel restarts it there.
   Threads: audio thread only (event delivery); no lock. */

#include "Model/HB_AudioObject.h"

#include <cstdint>

class HB_MIDI_RPNs : public HB_AudioObject
{
  public:
    static constexpr int32_t kNullRpn = 127; // both select bytes 127: no parameter selected
    static constexpr int32_t kNone = -1;     // no data byte yet

    HB_MIDI_RPNs(HB_AudioMan* owner, const char* name);
    ~HB_MIDI_RPNs() override = default;

    int32_t getVoiceDataSize() override { return 0; }
    int32_t getDataSize() override { return 0; }
    void init() override {}
    void activate() override {}
    void process(int32_t*, int32_t*, circuitModule*, globalData*) noexcept override {}

    // Never consumes the event.
    bool handleEvent(HB_MidiEvent* event, uint32_t* timeStamp) override;
    // Uses type 3 only: controller number, channel and the double value 0..1.
    virtual void handleControllerEvent(const HB_MidiEvent& event);

    // Sends the range when RPN 0 is selected and a data byte arrived; see the .cpp.
    void sendPitchBendRange();

    int32_t getChannel() const { return mChannel; }
    int32_t getRpnMsb() const { return mRpnMsb; }
    int32_t getRpnLsb() const { return mRpnLsb; }
    int32_t getValueMsb() const { return mValueMsb; }
    int32_t getValueLsb() const { return mValueLsb; }

  private:
    enum : int32_t
    {
        kCtrlDataMsb = 6,
        kCtrlDataLsb = 38,
        kCtrlRpnLsb = 100,
        kCtrlRpnMsb = 101,
    };

    // The stored channel follows channel; a sequence in progress elsewhere is restarted.
    void followChannel(int32_t channel);

    // audio thread: the sequence in progress
    int32_t mChannel = 0;
    int32_t mRpnLsb = kNullRpn;
    int32_t mRpnMsb = kNullRpn;
    int32_t mValueLsb = kNone;
    int32_t mValueMsb = kNone;
};
