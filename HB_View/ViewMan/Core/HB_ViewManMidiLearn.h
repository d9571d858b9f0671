#pragma once
/* One editor window's MIDI learn and MIDI channel choices. Both go to the engine through VAzad
   "MidiC" as a pair: (parameter id, 1 learn / 0 unlearn / 3 one more target) for learning,
   (channel, mode) for the channels. The local lists keep what the markers and menus show: at most
   kMaxTargets learn targets, the first one being the learn target, and at most kMaxChannels
   channels; without "MidiC" in the engine nothing changes. GUI thread only. */

#include <array>
#include <cstdint>
#include <vector>

class HB_View_Interface;

class HB_ViewManMidiLearn
{
  public:
    static constexpr int kMaxTargets = 8;
    static constexpr int kMaxChannels = 8;

    // Borrowed: the view manager's view interface, null for an editor without an engine side.
    explicit HB_ViewManMidiLearn(HB_View_Interface* viewInterface) : mViewInterface(viewInterface) {}

    void learn(int32_t parameterId);
    void unlearn(int32_t parameterId);
    int32_t getTarget() const { return mTarget; }
    // The learn target heads the MIDI-learn selection.
    bool isSelected(int32_t parameterId) const;
    // Learn targets of the learn pane: every command reaches the engine.
    void setTarget(int32_t parameterId); // (id, 1): this one alone
    void addTarget(int32_t parameterId); // (id, 3): one more
    void forget(int32_t parameterId);    // (id, 0): its assignments forgotten
    void clearTarget();                  // (-1, 1): nothing learns
    const std::vector<int32_t>& getTargets() const { return mTargets; }

    void setChannel(int32_t channel);          // (channel, 1): that channel only
    void addChannel(int32_t channel);          // (channel, 3): one more, kMaxChannels kept at most
    void setChannelExclusive(int32_t channel); // (channel, 0): the list emptied
    void setChannelsNone();                    // (0, 4)
    void setChannelsAll();                     // (-1, 1)
    void clearChannelList();
    void setChannelLocal(int32_t channel);
    bool hasChannel(int32_t channel) const;
    int32_t getChannelCount() const { return mChannelCount; }

  private:
    // false when the engine has no "MidiC"
    bool send(int32_t first, int32_t mode);

    HB_View_Interface* mViewInterface;
    int32_t mTarget = -1;
    std::vector<int32_t> mTargets;
    std::array<int32_t, kMaxChannels> mChannels{-1, -1, -1, -1, -1, -1, -1, -1};
    int32_t mChannelCount = 0;
};
