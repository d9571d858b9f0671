/* One VST3 instance as q3host drives it: created through the bundle's factory, initialised with a
   host context of its own (IRunLoop offered unless withheld), its controller taken from the same
   object, set up for 32-bit processing and rendered on the audio thread while the main thread
   keeps pumping the host's timers. Parameters are addressed by VST3 id with normalised values. */
#pragma once

#include "q3host/Play/LiveProcessor.h"
#include "q3host/Clap/PluginInstance.h"
#include "q3host/Vst3/Vst3HostObjects.h"
#include "q3host/Vst3/Vst3Library.h"

#include <memory>
#include <string>
#include <vector>

namespace q3host
{

struct Vst3ParamInfo
{
    Steinberg::Vst::ParamID id = 0;
    std::string title;
    Steinberg::int32 stepCount = 0;
    double defaultNormalized = 0.0;
    Steinberg::int32 flags = 0;
    Steinberg::int32 unitId = 0;
};

class Vst3Instance : public LiveProcessor
{
  public:
    Vst3Instance(const Vst3Library& library, AudioThread& audio, const std::string& hostName = "q3host",
                 bool offerRunLoop = true);
    ~Vst3Instance() override;
    Vst3Instance(const Vst3Instance&) = delete;
    Vst3Instance& operator=(const Vst3Instance&) = delete;

    // createInstance, the controller's interface, initialize, the component handler; false with error().
    bool create();
    const std::string& error() const { return mError; }
    Steinberg::Vst::IComponent* component() const { return mComponent; }
    Steinberg::Vst::IAudioProcessor* processor() const { return mProcessor; }
    Steinberg::Vst::IEditController* controller() const { return mController; }
    Vst3HostApplication& host() { return mHost; }
    Vst3ComponentHandler& handler() { return mHandler; }

    // setupProcessing (32-bit, realtime unless offline), the buses' channel counts, setActive.
    bool activate(double sampleRate, Steinberg::int32 maxFrames, bool offline = false);
    void deactivate();
    // setProcessing, the blocks (their CLAP events translated: notes to VST3 events, parameter
    // values to queues with plain values made normalised), setProcessing off; on the audio thread.
    RenderResult render(const std::vector<BlockPlan>& blocks, size_t timedFrom = 0,
                        const PluginInstance::EnoughRendered& enough = {});
    void pump() { mHost.pump(); }
    // The live road (q3host gui), as PluginInstance's; the edits reach the component handler.
    uint32_t outputChannels() const override;
    bool startProcessing() noexcept override;
    bool processBlock(const BlockPlan& block, int64_t steadyTime, float* const* out) noexcept override;
    void stopProcessing() noexcept override;

    std::vector<Vst3ParamInfo> params() const;
    // The id of the parameter whose title is name; kNoParamId when none.
    Steinberg::Vst::ParamID findParam(const std::string& name) const;
    bool saveState(std::vector<uint8_t>& out) const;
    bool loadState(const std::vector<uint8_t>& in) const;

  private:
    void processBlocks(const std::vector<BlockPlan>& blocks, size_t timedFrom,
                       const PluginInstance::EnoughRendered& enough, RenderResult& result) noexcept;
    void translate(const BlockPlan& block) noexcept;
    void translateMidi(const clap_event_midi& message, Steinberg::int32 offset) noexcept;

    const Vst3Library& mLibrary;
    AudioThread& mAudio;
    Vst3HostApplication mHost;
    Vst3ComponentHandler mHandler;
    Steinberg::Vst::IComponent* mComponent = nullptr;
    Steinberg::Vst::IAudioProcessor* mProcessor = nullptr;
    Steinberg::Vst::IEditController* mController = nullptr;
    Steinberg::Vst::IMidiMapping* mMidiMapping = nullptr; // null: the controller maps no MIDI controllers
    bool mInitialized = false;
    bool mActive = false;
    Steinberg::int32 mMaxFrames = 0;
    double mSampleRate = 0.0;
    std::vector<Steinberg::int32> mInputChannels, mOutputChannels;
    std::vector<std::vector<std::vector<float>>> mInputScratch;
    std::unique_ptr<Vst3ParamChanges> mChanges, mOutChanges;
    std::unique_ptr<Vst3EventList> mEvents;
    std::string mError;
};

} // namespace q3host
