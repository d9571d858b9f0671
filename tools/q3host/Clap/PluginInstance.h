/* One plug-in instance as q3host drives it: created through the library's factory with a host
   context of its own, initialised, activated and processed. Every call except process and
   start/stop processing runs on the calling (main) thread; render() hands the blocks to the audio
   thread as one job and keeps the main loop (timers, callbacks, log) running while it waits. The
   instance is deactivated and destroyed with the object. */
#pragma once

#include "q3host/Play/EventList.h"
#include "q3host/Clap/HostContext.h"
#include "q3host/Play/LanePool.h"
#include "q3host/Play/LiveProcessor.h"

#include "Platform/clap/ClapExtensions.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace q3host
{

class AudioThread;
class ClapLibrary;

// One host block: its length and its events, sorted by time.
struct BlockPlan
{
    uint32_t frames = 0;
    InputEventList events;
    bool transport = false; // hand a playing transport at 120 BPM, 4/4
};

struct RenderResult
{
    std::vector<std::vector<float>> channels; // main output port, one array per channel
    int errorBlocks = 0;                      // process answered CLAP_PROCESS_ERROR
    double processCpuSeconds = 0.0;           // thread CPU time of the timed process calls
    double processWallSeconds = 0.0;          // their wall-clock time (thread-pool lanes included)
    double allThreadsCpuSeconds =
        0.0;           // the process's CPU time over the timed blocks: the plug-in's own workers too
    LaneProfile lanes; // the thread-pool lanes over the timed blocks
    // waits of the process's threads but the main one that gave up their core over the timed
    // blocks (voluntary context switches): each is a wake-up, a lane's or worker's on the path
    long sleptWaits = 0;
    bool wrongThread = false; // the host's own check: process ran off an audio thread
    // the note-end events the plug-in sent, their times counted from the first block's start
    std::vector<clap_event_note> noteEnds;
};

struct ParamInfo
{
    clap_id id = CLAP_INVALID_ID;
    uint32_t flags = 0;
    std::string name;
    std::string module;
    double min = 0.0, max = 0.0, def = 0.0;
};

class PluginInstance : public LiveProcessor
{
  public:
    PluginInstance(const ClapLibrary& library, AudioThread& audio, int lanes = 0);
    ~PluginInstance() override;
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    // create_plugin and init; false with error() set. An empty id takes the first plug-in.
    bool create(const std::string& pluginId = "");
    const std::string& error() const { return mError; }
    const clap_plugin* plugin() const { return mPlugin; }
    HostContext& host() { return mHost; }
    template <typename T> const T* extension(const char* id) const
    {
        return mPlugin ? static_cast<const T*>(mPlugin->get_extension(mPlugin, id)) : nullptr;
    }

    bool activate(double sampleRate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate();
    // start_processing, the blocks, stop_processing, on the audio thread. Blocks from timedFrom on
    // add their process calls' thread CPU time to the result. When enough says so after a block
    // (given the result so far and the frames rendered), the rest is left out and the result ends
    // there.
    using EnoughRendered = std::function<bool(const RenderResult&, uint64_t frames)>;
    RenderResult render(const std::vector<BlockPlan>& blocks, size_t timedFrom = 0, const EnoughRendered& enough = {});
    void pump() { mHost.pumpMainThread(); }

    // The live road (q3host gui): the audio thread starts processing, processes one block at a
    // time as its clock says, and stops. A block's main output goes to out (one array of frames per
    // channel of outputChannels()); the events the plug-in sent stay in lastOutput() until the
    // next block. Audio thread only, except outputChannels.
    uint32_t outputChannels() const override { return mOutputs.empty() ? 0 : mOutputs[0].channels; }
    bool startProcessing() noexcept override;
    bool processBlock(const BlockPlan& block, int64_t steadyTime, float* const* out) noexcept override;
    const OutputEventList* lastOutput() const override { return mOutEvents.get(); }
    void stopProcessing() noexcept override;

    std::vector<ParamInfo> params() const;
    bool value(clap_id id, double& out) const;
    bool toText(clap_id id, double value, std::string& out) const;
    bool fromText(clap_id id, const std::string& text, double& out) const;
    // Parameter values through params.flush, as a host does while not processing.
    void flushValues(const std::vector<std::pair<clap_id, double>>& values);
    // An active instance that is not processing: params.flush on the audio thread with an empty
    // input list, as hosts answer request_flush; seen gets each event the plug-in sent, on the
    // calling (main) thread. Nothing while inactive.
    void flushOutput(const std::function<void(const clap_event_header&)>& seen);
    // The id of the parameter named name or "module/name"; CLAP_INVALID_ID when none.
    clap_id findParam(const std::string& name) const;

    bool saveState(std::vector<uint8_t>& out) const;
    bool loadState(const std::vector<uint8_t>& in) const;

  private:
    struct Port
    {
        uint32_t channels = 0;
        std::vector<std::vector<float>> scratch;
        std::vector<float*> pointers;
    };
    void preparePorts(uint32_t maxFrames);
    void processBlocks(const std::vector<BlockPlan>& blocks, size_t timedFrom, const EnoughRendered& enough,
                       RenderResult& result) noexcept;

    const ClapLibrary& mLibrary;
    AudioThread& mAudio;
    HostContext mHost;
    const clap_plugin* mPlugin = nullptr;
    std::string mError;
    bool mActive = false;
    double mSampleRate = 0.0;
    uint32_t mMaxFrames = 0;
    std::vector<Port> mInputs;
    std::vector<Port> mOutputs;
    std::unique_ptr<OutputEventList> mOutEvents;
};

} // namespace q3host
