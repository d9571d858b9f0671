/* q3host's VST3 host objects: the host context (IHostApplication, and IRunLoop unless withheld),
   the component handler (with IComponentHandler2) that records restart flags, edits and dirty
   marks, parameter changes with their queues, an event list and a state stream with a preset
   path. All are owned by q3host on the stack or in members; their reference counts are only
   checked, never used to delete. Storage is made on the main thread, so the audio thread only
   fills what exists. */
#pragma once

#include "Platform/vst3/Vst3Base.h"
#include "q3host/Clap/HostEdits.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace q3host
{

// The counts of a host object: the plug-in must give back every reference it takes.
class Vst3HostObject
{
  protected:
    Steinberg::uint32 take() { return ++mRefs; }
    Steinberg::uint32 give() { return --mRefs; }

  public:
    int references() const { return mRefs; }

  private:
    int mRefs = 1;
};

class Vst3HostApplication : public Steinberg::Vst::IHostApplication,
                            public Steinberg::Linux::IRunLoop,
                            public Vst3HostObject
{
  public:
    explicit Vst3HostApplication(std::string name = "q3host", bool offerRunLoop = true)
        : mName(std::move(name)), mOfferRunLoop(offerRunLoop)
    {
    }
    Steinberg::tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 addRef() override { return take(); }
    Steinberg::uint32 release() override { return give(); }
    Steinberg::tresult getName(Steinberg::String128 name) override;
    Steinberg::tresult createInstance(Steinberg::TUID, Steinberg::TUID, void** obj) override;
    Steinberg::tresult registerEventHandler(Steinberg::Linux::IEventHandler*, Steinberg::int32) override;
    Steinberg::tresult unregisterEventHandler(Steinberg::Linux::IEventHandler*) override;
    Steinberg::tresult registerTimer(Steinberg::Linux::ITimerHandler* handler, Steinberg::uint64 ms) override;
    Steinberg::tresult unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;

    // Main loop step: fires due timers. Main thread.
    void pump();
    // Waits up to timeoutMs for a registered descriptor to become readable and calls its handler.
    void waitForFds(int timeoutMs);
    // Milliseconds until the next timer is due, at most atMost.
    int msUntilNextTimer(int atMost) const;
    int timerCount() const { return static_cast<int>(mTimers.size()); }
    int timerFirings() const { return mFirings; }
    int fdHandlerCount() const { return static_cast<int>(mFdHandlers.size()); }

  private:
    struct FdHandler
    {
        Steinberg::Linux::IEventHandler* handler;
        Steinberg::int32 fd;
    };
    std::vector<FdHandler> mFdHandlers;
    struct Timer
    {
        Steinberg::Linux::ITimerHandler* handler;
        std::chrono::milliseconds period;
        std::chrono::steady_clock::time_point due;
    };
    std::string mName;
    bool mOfferRunLoop;
    std::vector<Timer> mTimers;
    int mFirings = 0;
};

// The frame an editor view is attached in: it hands the view the host's run loop.
class Vst3PlugFrame : public Steinberg::IPlugFrame, public Vst3HostObject
{
  public:
    explicit Vst3PlugFrame(Vst3HostApplication& host) : mHost(host) {}
    Steinberg::tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 addRef() override { return take(); }
    Steinberg::uint32 release() override { return give(); }
    Steinberg::tresult resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;
    Steinberg::ViewRect lastSize{};
    // What the frame does with a new size, before the view hears it took it; unset, only lastSize.
    std::function<void(int width, int height)> onResize;

  private:
    Vst3HostApplication& mHost;
};

class Vst3ComponentHandler : public Steinberg::Vst::IComponentHandler,
                             public Steinberg::Vst::IComponentHandler2,
                             public Vst3HostObject
{
  public:
    Steinberg::tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 addRef() override { return take(); }
    Steinberg::uint32 release() override { return give(); }
    Steinberg::tresult beginEdit(Steinberg::Vst::ParamID id) override
    {
        edits.begin(id);
        return Steinberg::kResultOk;
    }
    Steinberg::tresult performEdit(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue) override
    {
        edits.value(id);
        return Steinberg::kResultOk;
    }
    Steinberg::tresult endEdit(Steinberg::Vst::ParamID id) override
    {
        edits.end(id);
        return Steinberg::kResultOk;
    }
    Steinberg::tresult restartComponent(Steinberg::int32 flags) override
    {
        restarts.push_back(flags);
        if (flags & Steinberg::Vst::kParamValuesChanged) edits.valuesRescanned();
        return Steinberg::kResultOk;
    }
    Steinberg::tresult setDirty(Steinberg::TBool state) override
    {
        if (state) edits.markedDirty();
        return Steinberg::kResultOk;
    }
    Steinberg::tresult requestOpenEditor(const Steinberg::char8*) override { return Steinberg::kResultFalse; }
    Steinberg::tresult startGroupEdit() override { return Steinberg::kResultOk; }
    Steinberg::tresult finishGroupEdit() override { return Steinberg::kResultOk; }
    std::vector<Steinberg::int32> restarts;
    HostEdits edits; // the controller calls on the main thread
};

class Vst3ParamQueue final : public Steinberg::Vst::IParamValueQueue, public Vst3HostObject
{
  public:
    static constexpr int kCapacity = 64;
    Steinberg::tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 addRef() override { return take(); }
    Steinberg::uint32 release() override { return give(); }
    Steinberg::Vst::ParamID getParameterId() override { return id; }
    Steinberg::int32 getPointCount() override { return count; }
    Steinberg::tresult getPoint(Steinberg::int32 index, Steinberg::int32& offset, Steinberg::Vst::ParamValue& value) override;
    Steinberg::tresult addPoint(Steinberg::int32 offset, Steinberg::Vst::ParamValue value, Steinberg::int32& index) override;

    Steinberg::Vst::ParamID id = 0;
    int count = 0;
    Steinberg::int32 offsets[kCapacity]{};
    Steinberg::Vst::ParamValue values[kCapacity]{};
};

class Vst3ParamChanges final : public Steinberg::Vst::IParameterChanges, public Vst3HostObject
{
  public:
    explicit Vst3ParamChanges(int capacity = 256) : mQueues(static_cast<size_t>(capacity)) {}
    Steinberg::tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 addRef() override { return take(); }
    Steinberg::uint32 release() override { return give(); }
    Steinberg::int32 getParameterCount() override { return mUsed; }
    Steinberg::Vst::IParamValueQueue* getParameterData(Steinberg::int32 index) override;
    Steinberg::Vst::IParamValueQueue* addParameterData(const Steinberg::Vst::ParamID& id, Steinberg::int32& index) override;

    void clear() { mUsed = 0; }
    // adds a point to the queue of id (made when missing); false when full
    bool add(Steinberg::Vst::ParamID id, Steinberg::int32 offset, double value);
    int used() const { return mUsed; }
    Vst3ParamQueue& queue(int index) { return mQueues[static_cast<size_t>(index)]; }

  private:
    std::vector<Vst3ParamQueue> mQueues;
    int mUsed = 0;
};

class Vst3EventList final : public Steinberg::Vst::IEventList, public Vst3HostObject
{
  public:
    explicit Vst3EventList(int capacity = 1024) { mEvents.reserve(static_cast<size_t>(capacity)); }
    Steinberg::tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 addRef() override { return take(); }
    Steinberg::uint32 release() override { return give(); }
    Steinberg::int32 getEventCount() override { return static_cast<Steinberg::int32>(mEvents.size()); }
    Steinberg::tresult getEvent(Steinberg::int32 index, Steinberg::Vst::Event& e) override;
    Steinberg::tresult addEvent(Steinberg::Vst::Event& e) override;
    void clear() { mEvents.clear(); }

  private:
    std::vector<Steinberg::Vst::Event> mEvents;
};

// A memory stream that also answers IStreamAttributes with a preset file path.
class Vst3AttributeStream : public Steinberg::Vst3MemoryStream,
                            public Steinberg::Vst::IStreamAttributes,
                            public Steinberg::Vst::IAttributeList
{
  public:
    Vst3AttributeStream(std::vector<uint8_t> bytes, std::string path)
        : Vst3MemoryStream(std::move(bytes)), mPath(std::move(path))
    {
    }
    Steinberg::tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 addRef() override { return Vst3MemoryStream::addRef(); }
    Steinberg::uint32 release() override { return Vst3MemoryStream::release(); }
    Steinberg::tresult getFileName(Steinberg::String128 name) override;
    Steinberg::Vst::IAttributeList* getAttributes() override { return this; }
    Steinberg::tresult setInt(const char*, Steinberg::int64) override { return Steinberg::kResultFalse; }
    Steinberg::tresult getInt(const char*, Steinberg::int64&) override { return Steinberg::kResultFalse; }
    Steinberg::tresult setFloat(const char*, double) override { return Steinberg::kResultFalse; }
    Steinberg::tresult getFloat(const char*, double&) override { return Steinberg::kResultFalse; }
    Steinberg::tresult setString(const char*, const Steinberg::char16*) override { return Steinberg::kResultFalse; }
    Steinberg::tresult getString(const char* id, Steinberg::char16* string, Steinberg::uint32 sizeInBytes) override;
    Steinberg::tresult setBinary(const char*, const void*, Steinberg::uint32) override { return Steinberg::kResultFalse; }
    Steinberg::tresult getBinary(const char*, const void*&, Steinberg::uint32&) override { return Steinberg::kResultFalse; }

  private:
    std::string mPath;
};

// A stream whose seek, read or write fails, or that claims a length past what it holds.
class Vst3FailingStream : public Steinberg::Vst3MemoryStream
{
  public:
    enum class Fault
    {
        Seek,
        Read,
        Write,
        HugeLength,
    };
    Vst3FailingStream(std::vector<uint8_t> bytes, Fault fault) : Vst3MemoryStream(std::move(bytes)), mFault(fault) {}
    Steinberg::tresult read(void* buffer, Steinberg::int32 n, Steinberg::int32* got) override;
    Steinberg::tresult write(void* buffer, Steinberg::int32 n, Steinberg::int32* put) override;
    Steinberg::tresult seek(Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override;

  private:
    Fault mFault;
};

} // namespace q3host
