/*
 * Forwards unit calls to the instance and keeps the host's records of listeners and sent gestures.
 * Calls on a unit go straight to its Dispatch methods without the lock, while registrations,
 * events and counts share three vectors under one mutex. Listener handles are raw pointers that
 * count as valid only while they stand in gListeners. A property notice copies the matching
 * callbacks under the lock and runs them after letting it go.
 */
#include "Platform/ausdk/AUHost.h"

#include <algorithm>
#include <mutex>
#include <utility>

// One record type serves parameter and event listeners alike, so AUListenerDispose takes either
// handle.
struct AUListenerRecord
{
    // Pairs of object and address. Duplicates are kept: adding the same pair twice takes two
    // removals.
    std::vector<std::pair<void*, AudioUnitParameter>> parameters;
};

namespace
{
// All four fields together identify a registration, so a removal has to repeat exactly the values
// given when adding.
struct PropertyListener
{
    AudioUnit unit;
    AudioUnitPropertyID id;
    AudioUnitPropertyListenerProc proc;
    void* ref;
};

// The host's books; the editor's calls come from its main thread, the tests' notices too.
std::mutex gHostMutex;
std::vector<PropertyListener> gPropertyListeners;
// This list owns its records: createListener allocates them and AUListenerDispose deletes them.
std::vector<AUListenerRecord*> gListeners;
// Grows with each AUEventListenerNotify until AUHostTakeSentEvents empties it.
std::vector<AudioUnitEvent> gSentEvents;

// The same parameter id on element 0 and element 1 counts as two addresses.
bool sameAddress(const AudioUnitParameter& a, const AudioUnitParameter& b)
{
    return a.mAudioUnit == b.mAudioUnit && a.mParameterID == b.mParameterID && a.mScope == b.mScope &&
           a.mElement == b.mElement;
}

OSStatus createListener(AUListenerRecord** out)
{
    if (!out) return kAudioUnitErr_InvalidPropertyValue;
    *out = new AUListenerRecord;
    const std::lock_guard<std::mutex> lock(gHostMutex);
    gListeners.push_back(*out);
    return noErr;
}

// Call this with gHostMutex held; it must not lock by itself, because the mutex is not recursive.
// The pointer is compared and not followed, so even a handle already disposed of can be asked
// about.
bool isAlive(AUListenerRecord* listener)
{
    return listener && std::find(gListeners.begin(), gListeners.end(), listener) != gListeners.end();
}
} // namespace

OSStatus AudioUnitGetPropertyInfo(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                                  AudioUnitElement element, uint32_t* size, Boolean* writable)
{
    if (!unit) return kAudioUnitErr_NoConnection;
    bool canWrite = false;
    // The local bool lets the caller pass a null writable; size is handed on as it came.
    const OSStatus status = unit->DispatchGetPropertyInfo(id, scope, element, size, &canWrite);
    if (writable) *writable = canWrite;
    return status;
}

OSStatus AudioUnitGetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                              void* data, uint32_t* ioSize)
{
    return unit ? unit->DispatchGetProperty(id, scope, element, data, ioSize) : kAudioUnitErr_NoConnection;
}

OSStatus AudioUnitSetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                              const void* data, uint32_t size)
{
    return unit ? unit->DispatchSetProperty(id, scope, element, data, size) : kAudioUnitErr_NoConnection;
}

OSStatus AudioUnitGetParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, float* value)
{
    return unit ? unit->DispatchGetParameter(id, scope, element, value) : kAudioUnitErr_NoConnection;
}

OSStatus AudioUnitAddPropertyListener(AudioUnit unit, AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc,
                                      void* ref)
{
    if (!unit || !proc) return kAudioUnitErr_InvalidPropertyValue;
    const std::lock_guard<std::mutex> lock(gHostMutex);
    gPropertyListeners.push_back({unit, id, proc, ref});
    return noErr;
}

OSStatus AudioUnitRemovePropertyListenerWithUserData(AudioUnit unit, AudioUnitPropertyID id,
                                                     AudioUnitPropertyListenerProc proc, void* ref)
{
    const std::lock_guard<std::mutex> lock(gHostMutex);
    // Takes out the first match only, so a listener registered twice needs two removals. No match
    // is an error and changes nothing.
    const auto found = std::find_if(gPropertyListeners.begin(), gPropertyListeners.end(),
                                    [&](const PropertyListener& l)
                                    { return l.unit == unit && l.id == id && l.proc == proc && l.ref == ref; });
    if (found == gPropertyListeners.end()) return kAudioUnitErr_InvalidPropertyValue;
    gPropertyListeners.erase(found);
    return noErr;
}

OSStatus AUListenerCreate(AUParameterListenerProc proc, void*, float, AUParameterListenerRef* out)
{
    // The callback only has to be non-null; neither it nor its ref and interval are stored.
    return proc ? createListener(out) : kAudioUnitErr_InvalidPropertyValue;
}

OSStatus AUEventListenerCreate(AUEventListenerProc proc, void*, float, float, AUEventListenerRef* out)
{
    return proc ? createListener(out) : kAudioUnitErr_InvalidPropertyValue;
}

OSStatus AUListenerDispose(AUParameterListenerRef listener)
{
    {
        // The record leaves the list under the lock and is deleted after it. From then on isAlive
        // refuses the handle, so a second dispose returns an error instead of deleting twice.
        const std::lock_guard<std::mutex> lock(gHostMutex);
        if (!isAlive(listener)) return kAudioUnitErr_InvalidPropertyValue;
        gListeners.erase(std::find(gListeners.begin(), gListeners.end(), listener));
    }
    delete listener;
    return noErr;
}

OSStatus AUListenerAddParameter(AUParameterListenerRef listener, void* object, const AudioUnitParameter* parameter)
{
    const std::lock_guard<std::mutex> lock(gHostMutex);
    if (!isAlive(listener) || !parameter) return kAudioUnitErr_InvalidParameter;
    // The address is copied, so the caller's struct need not outlive the call.
    listener->parameters.emplace_back(object, *parameter);
    return noErr;
}

OSStatus AUListenerRemoveParameter(AUParameterListenerRef listener, void* object,
                                   const AudioUnitParameter* parameter)
{
    const std::lock_guard<std::mutex> lock(gHostMutex);
    if (!isAlive(listener) || !parameter) return kAudioUnitErr_InvalidParameter;
    auto& list = listener->parameters;
    // The object has to match as well: when two objects listen to one address, only the given
    // object's entry goes.
    const auto found = std::find_if(list.begin(), list.end(), [&](const auto& entry)
                                    { return entry.first == object && sameAddress(entry.second, *parameter); });
    if (found == list.end()) return kAudioUnitErr_InvalidParameter;
    list.erase(found);
    return noErr;
}

OSStatus AUEventListenerNotify(AUEventListenerRef sender, void*, const AudioUnitEvent* event)
{
    if (!event) return kAudioUnitErr_InvalidPropertyValue;
    const std::lock_guard<std::mutex> lock(gHostMutex);
    // A null sender is accepted, but any other must be a live listener.
    if (sender && !isAlive(sender)) return kAudioUnitErr_InvalidPropertyValue;
    gSentEvents.push_back(*event);
    return noErr;
}

void AUHostNotifyProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element)
{
    // A callback may add or remove listeners, which takes the same mutex and changes the vector.
    // Running from a copy with the lock released avoids both a deadlock and a broken iteration.
    // The copy also means that a listener removed by an earlier callback of this round is still
    // called.
    std::vector<PropertyListener> called;
    {
        const std::lock_guard<std::mutex> lock(gHostMutex);
        // Scope and element do not filter; they are only passed on to the callbacks, which run in
        // the order they were added.
        for (const PropertyListener& l : gPropertyListeners)
            if (l.unit == unit && l.id == id) called.push_back(l);
    }
    for (const PropertyListener& l : called)
        l.proc(l.ref, unit, id, scope, element);
}

size_t AUHostPropertyListenerCount()
{
    const std::lock_guard<std::mutex> lock(gHostMutex);
    return gPropertyListeners.size();
}

size_t AUHostListenerCount()
{
    const std::lock_guard<std::mutex> lock(gHostMutex);
    return gListeners.size();
}

size_t AUHostListenedParameterCount()
{
    const std::lock_guard<std::mutex> lock(gHostMutex);
    // Entries are counted, not distinct addresses: two listeners on the same parameter make 2.
    size_t n = 0;
    for (const AUListenerRecord* l : gListeners)
        n += l->parameters.size();
    return n;
}

std::vector<AudioUnitEvent> AUHostTakeSentEvents()
{
    const std::lock_guard<std::mutex> lock(gHostMutex);
    // Taking and emptying happen under one lock, so an event sent meanwhile lands in this batch or
    // the next and is not lost.
    return std::exchange(gSentEvents, {});
}
