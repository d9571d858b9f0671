/*
 * Implements what a plug-in calls back into: host context with run loop, editor frame, component
 * handler, parameter queues, event list and state streams. The run loop stores handlers that the
 * plug-in registers, and pump and waitForFds call them when a timer is due or a descriptor is
 * ready. Parameter changes and events go into storage sized beforehand, which refuses entries when
 * full instead of growing. The interface queries share one pattern: clear the result, cast to the
 * base asked for, and count a reference.
 */
#include "q3host/Vst3/Vst3HostObjects.h"

#include "q3host/Clap/HostContext.h"

#include <algorithm>
#include <thread>

#include <poll.h>
#include <cstring>

namespace q3host
{

using namespace Steinberg;
using namespace Steinberg::Vst;

tresult Vst3HostApplication::queryInterface(const TUID iid, void** obj)
{
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    // Each cast names its base class because the object has several, at different addresses.
    // FUnknown goes through IHostApplication, as a direct cast would be ambiguous. A withheld run
    // loop looks to the plug-in like a host without one.
    if (sameId(iid, FUnknown::iid) || sameId(iid, IHostApplication::iid))
        *obj = static_cast<IHostApplication*>(this);
    else if (mOfferRunLoop && sameId(iid, Linux::IRunLoop::iid))
        *obj = static_cast<Linux::IRunLoop*>(this);
    if (!*obj) return kNoInterface;
    take();
    return kResultOk;
}

tresult Vst3HostApplication::getName(String128 name)
{
    copyAsciiToUtf16(name, 128, mName.c_str());
    return kResultOk;
}

// No host-made objects are offered; the pointer is cleared so that a caller that ignores the
// result does not use a stale one.
tresult Vst3HostApplication::createInstance(TUID, TUID, void** obj)
{
    if (obj) *obj = nullptr;
    return kNotImplemented;
}

// Each registration adds an entry and holds one reference, which keeps the handler alive until it
// is unregistered.
tresult Vst3HostApplication::registerEventHandler(Linux::IEventHandler* handler, int32 fd)
{
    if (!handler || fd < 0) return kInvalidArgument;
    handler->addRef();
    mFdHandlers.push_back({handler, fd});
    return kResultOk;
}

tresult Vst3HostApplication::unregisterEventHandler(Linux::IEventHandler* handler)
{
    auto it = std::find_if(mFdHandlers.begin(), mFdHandlers.end(), [&](const FdHandler& h) { return h.handler == handler; });
    if (it == mFdHandlers.end()) return kInvalidArgument;
    // The entry goes before the reference: release may destroy the handler, and the list must not
    // point to it by then.
    mFdHandlers.erase(it);
    handler->release();
    return kResultOk;
}

// The descriptors are copied into polled first, because handlers may register or unregister during
// the calls and so change mFdHandlers.
void Vst3HostApplication::waitForFds(int timeoutMs)
{
    std::vector<pollfd> polled;
    for (const FdHandler& h : mFdHandlers) polled.push_back({h.fd, POLLIN, 0});
    // With nothing to poll it sleeps for the whole timeout, so a loop built on this call does not
    // spin.
    if (polled.empty())
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        return;
    }
    // Zero is a timeout and a negative value an error or interrupted wait; no handler is called
    // for either.
    if (poll(polled.data(), polled.size(), timeoutMs) <= 0) return;
    for (const pollfd& p : polled)
    {
        // poll also reports errors and hang-ups that were not asked for, and the handler is called
        // for these too.
        if (p.revents == 0) continue;
        // a handler may unregister itself or another: look each one up again
        auto it = std::find_if(mFdHandlers.begin(), mFdHandlers.end(), [&](const FdHandler& h) { return h.fd == p.fd; });
        if (it != mFdHandlers.end()) it->handler->onFDIsSet(p.fd);
    }
}

int Vst3HostApplication::msUntilNextTimer(int atMost) const
{
    return untilNextTimer(mTimers, atMost);
}

tresult Vst3PlugFrame::queryInterface(const TUID iid, void** obj)
{
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    // The reference is then counted on the host application, not on the frame, and a withheld run
    // loop is refused here as well.
    if (sameId(iid, Linux::IRunLoop::iid)) return mHost.queryInterface(iid, obj);
    if (!sameId(iid, FUnknown::iid) && !sameId(iid, IPlugFrame::iid)) return kNoInterface;
    *obj = static_cast<IPlugFrame*>(this);
    take();
    return kResultOk;
}

// The rectangle has edges, not a size: left 10 and right 810 give a width of 800. Without onResize
// the size is only recorded and the view gets no onSize.
tresult Vst3PlugFrame::resizeView(IPlugView* view, ViewRect* newSize)
{
    if (!newSize) return kInvalidArgument;
    lastSize = *newSize;
    if (onResize)
    {
        onResize(newSize->right - newSize->left, newSize->bottom - newSize->top);
        if (view) view->onSize(newSize);
    }
    return kResultOk;
}

// A period of 0 is refused, since such a timer would be due at every pump. The first firing comes
// one full period after registration.
tresult Vst3HostApplication::registerTimer(Linux::ITimerHandler* handler, uint64 ms)
{
    if (!handler || ms == 0) return kInvalidArgument;
    handler->addRef();
    const std::chrono::milliseconds period(ms);
    mTimers.push_back({handler, period, std::chrono::steady_clock::now() + period});
    return kResultOk;
}

tresult Vst3HostApplication::unregisterTimer(Linux::ITimerHandler* handler)
{
    auto it = std::find_if(mTimers.begin(), mTimers.end(), [&](const Timer& t) { return t.handler == handler; });
    if (it == mTimers.end()) return kInvalidArgument;
    mTimers.erase(it);
    handler->release();
    return kResultOk;
}

void Vst3HostApplication::pump()
{
    const auto now = std::chrono::steady_clock::now();
    for (size_t i = 0; i < mTimers.size(); ++i)
        if (mTimers[i].due <= now)
        {
            // Counted from now and not from the old due time, so a late pump fires once without
            // catching up: due at 100 with a period of 20 and pumped at 190, the next is 210. It
            // is set before onTimer because the handler may change mTimers and move or remove this
            // entry.
            mTimers[i].due = now + mTimers[i].period;
            ++mFirings;
            mTimers[i].handler->onTimer(); // may unregister: the index is checked again
        }
}

namespace
{
template <class I, class Self> tresult answerOne(Self* self, const TUID iid, void** obj)
{
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    if (!sameId(iid, FUnknown::iid) && !sameId(iid, I::iid)) return kNoInterface;
    *obj = static_cast<I*>(self);
    self->addRef();
    return kResultOk;
}
} // namespace

tresult Vst3ComponentHandler::queryInterface(const TUID iid, void** obj)
{
    // The second interface is a separate base and needs its own cast. obj is tested here because
    // the null check in answerOne comes too late for this branch.
    if (obj && sameId(iid, IComponentHandler2::iid))
    {
        *obj = static_cast<IComponentHandler2*>(this);
        addRef();
        return kResultOk;
    }
    return answerOne<IComponentHandler>(this, iid, obj);
}

tresult Vst3ParamQueue::queryInterface(const TUID iid, void** obj)
{
    return answerOne<IParamValueQueue>(this, iid, obj);
}

tresult Vst3ParamQueue::getPoint(int32 index, int32& offset, ParamValue& value)
{
    if (index < 0 || index >= count) return kInvalidArgument;
    offset = offsets[index];
    value = values[index];
    return kResultOk;
}

tresult Vst3ParamQueue::addPoint(int32 offset, ParamValue value, int32& index)
{
    // The arrays are fixed, so the 65th point is refused and index left alone. Points are kept in
    // the order added, not sorted by offset.
    if (count >= kCapacity) return kResultFalse;
    offsets[count] = offset;
    values[count] = value;
    index = count++;
    return kResultOk;
}

tresult Vst3ParamChanges::queryInterface(const TUID iid, void** obj)
{
    return answerOne<IParameterChanges>(this, iid, obj);
}

// Queues past mUsed exist in storage but are not shown. The vector keeps its size after
// construction, so the returned pointers stay valid.
IParamValueQueue* Vst3ParamChanges::getParameterData(int32 index)
{
    return index >= 0 && index < mUsed ? &mQueues[static_cast<size_t>(index)] : nullptr;
}

// An id has at most one queue: asking again returns the existing one with its points. Null means
// that all queues are taken.
IParamValueQueue* Vst3ParamChanges::addParameterData(const ParamID& id, int32& index)
{
    for (int i = 0; i < mUsed; ++i)
        if (mQueues[static_cast<size_t>(i)].id == id)
        {
            index = i;
            return &mQueues[static_cast<size_t>(i)];
        }
    if (mUsed >= static_cast<int>(mQueues.size())) return nullptr;
    Vst3ParamQueue& q = mQueues[static_cast<size_t>(mUsed)];
    q.id = id;
    // clear only resets mUsed, so a reused queue still holds the points of an earlier round until
    // this line drops them.
    q.count = 0;
    index = mUsed++;
    return &q;
}

// False has two causes: no queue left for a new id, or a queue that already holds kCapacity
// points.
bool Vst3ParamChanges::add(ParamID id, int32 offset, double value)
{
    int32 index = 0;
    IParamValueQueue* q = addParameterData(id, index);
    int32 point = 0;
    return q && q->addPoint(offset, value, point) == kResultOk;
}

tresult Vst3EventList::queryInterface(const TUID iid, void** obj)
{
    return answerOne<IEventList>(this, iid, obj);
}

tresult Vst3EventList::getEvent(int32 index, Event& e)
{
    if (index < 0 || index >= getEventCount()) return kInvalidArgument;
    e = mEvents[static_cast<size_t>(index)];
    return kResultOk;
}

tresult Vst3EventList::addEvent(Event& e)
{
    // Stopping at the reserved capacity keeps push_back from allocating, and clear leaves that
    // capacity in place for the next block.
    if (mEvents.size() >= mEvents.capacity()) return kResultFalse;
    mEvents.push_back(e);
    return kResultOk;
}

// The attribute list is not answered here; a plug-in reaches it through getAttributes.
tresult Vst3AttributeStream::queryInterface(const TUID iid, void** obj)
{
    if (obj && sameId(iid, IStreamAttributes::iid))
    {
        *obj = static_cast<IStreamAttributes*>(this);
        addRef();
        return kResultOk;
    }
    return Vst3MemoryStream::queryInterface(iid, obj);
}

tresult Vst3AttributeStream::getFileName(String128 name)
{
    copyAsciiToUtf16(name, 128, mPath.c_str());
    return kResultOk;
}

tresult Vst3AttributeStream::getString(const char* id, char16* string, uint32 sizeInBytes)
{
    // Only this one key is known, and an empty path counts as no attribute, so a stream without a
    // path acts like a host that gives none.
    if (!id || std::strcmp(id, "FilePathString") != 0 || mPath.empty() || !string) return kResultFalse;
    // The size comes in bytes and the copy counts 16-bit units: 256 bytes hold 128.
    copyAsciiToUtf16(string, sizeInBytes / 2, mPath.c_str());
    return kResultOk;
}

tresult Vst3FailingStream::read(void* buffer, int32 n, int32* got)
{
    if (mFault == Fault::Read) return kInternalError;
    return Vst3MemoryStream::read(buffer, n, got);
}

tresult Vst3FailingStream::write(void* buffer, int32 n, int32* put)
{
    if (mFault == Fault::Write)
    {
        if (put) *put = 0;
        return kInternalError;
    }
    return Vst3MemoryStream::write(buffer, n, put);
}

// Seek fails every call, while HugeLength lies only about the end: it reports 3221225472, more
// than an int32 can hold, and leaves the real position unmoved. Other seeks work as usual.
tresult Vst3FailingStream::seek(int64 pos, int32 mode, int64* result)
{
    if (mFault == Fault::Seek) return kInternalError;
    if (mFault == Fault::HugeLength && mode == kIBSeekEnd)
    {
        if (result) *result = int64{3} << 30; // over 2 GiB
        return kResultOk;
    }
    return Vst3MemoryStream::seek(pos, mode, result);
}

} // namespace q3host
