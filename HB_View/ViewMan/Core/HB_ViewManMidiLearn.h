#pragma once
/* One editor window's MIDI learn and MIDI channel choices. Both go to the engine through VAzad
   "MidiC" as a pair: (parameter id, 1 learn / 0 unlearn / 3 one more target) for learning,
   (channel, mode) for the channels. The local lists keep what the markers and menus show: at most
   kMaxMidiLearnTargets learn targets, the first one being the learn target, and at most kMaxMidiChannels
   channels; without "MidiC" in the engine nothing changes. GUI thread only. */

#include <array>
#include <cstdint>
#include <vector>

class HB_View_Interface;

class HB_ViewManMidiLearn
{
  public:
    static constexpr int kMaxMidiLearnTargets = 8;
    static constexpr int kMaxMidiChannels = 8;

    // Borrowed: the view manager's view interface, null for an editor without an engine side.
    explicit HB_ViewManMidiLearn(HB_View_Interface* viewInterface) : mViewInterface(viewInterface) {}

    void midiLearn(int32_t parameterId);
    void midiUnlearn(int32_t parameterId);
    int32_t getMidiLearnTarget() const { return mTarget; }
    // The learn target heads the MIDI-learn selection.
    bool isMidiLearnSelected(int32_t parameterId) const;
    // Learn targets of the learn pane: every command reaches the engine.
    void setMidiLearnTarget(int32_t parameterId); // (id, 1): this one alone
    void addMidiLearnTarget(int32_t parameterId); // (id, 3): one more
    void unlearnMidi(int32_t parameterId);        // (id, 0): its assignments forgotten
    void clearMidiLearnTarget();                  // (-1, 1): nothing learns
    const std::vector<int32_t>& getMidiLearnTargets() const { return mTargets; }

    void setMidiChannel(int32_t channel);          // (channel, 1): that channel only
    void addMidiChannel(int32_t channel);          // (channel, 3): one more, kMaxMidiChannels kept at most
    void setMidiChannelExclusive(int32_t channel); // (channel, 0): the list emptied
    void setMidiChannelsNone();                    // (0, 4)
    void setMidiChannelsAll();                     // (-1, 1)
    void clearMidiChannelList();
    void setMidiChannelLocal(int32_t channel);
    bool hasMidiChannel(int32_t channel) const;
    int32_t getMidiChannelCount() const { return mChannelCount; }

  private:
    // false when the engine has no "MidiC"
    bool send(int32_t first, int32_t mode);

    HB_View_Interface* mViewInterface;
    int32_t mTarget = -1;
    std::vector<int32_t> mTargets;
    std::array<int32_t, kMaxMidiChannels> mChannels{-1, -1, -1, -1, -1, -1, -1, -1};
    int32_t mChannelCount = 0;
};
