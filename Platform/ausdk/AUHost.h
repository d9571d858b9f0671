#pragma once
/* The host side of the Audio Unit stand-in, as an editor calls it: property and parameter calls on
   an instance handle, property listeners, parameter listeners and the event listener that sends
   gestures. No run loop exists here: listeners are only recorded, and the tests play the host by
   calling the recorded callbacks (AUHostNotifyProperty) and reading the sent gestures. */

#include "Platform/ausdk/AUBase.h"

#include <vector>

using AudioUnit = ausdk::AUBase*;

using AudioUnitPropertyListenerProc = void (*)(void* ref, AudioUnit unit, AudioUnitPropertyID id,
                                               AudioUnitScope scope, AudioUnitElement element);
using AUParameterListenerProc = void (*)(void* ref, void* object, const AudioUnitParameter* parameter, float value);

inline constexpr uint32_t kAudioUnitEvent_ParameterValueChange = 0;
inline constexpr uint32_t kAudioUnitEvent_BeginParameterChangeGesture = 1;
inline constexpr uint32_t kAudioUnitEvent_EndParameterChangeGesture = 2;
inline constexpr uint32_t kAudioUnitEvent_PropertyChange = 3;

struct AudioUnitEvent
{
    uint32_t mEventType;
    AudioUnitParameter mParameter; // the property's id travels in mParameterID for property events
};
using AUEventListenerProc = void (*)(void* ref, void* object, const AudioUnitEvent* event, uint64_t hostTime,
                                     float value);

struct AUListenerRecord;
using AUParameterListenerRef = AUListenerRecord*;
using AUEventListenerRef = AUListenerRecord*;

OSStatus AudioUnitGetPropertyInfo(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                                  AudioUnitElement element, uint32_t* size, Boolean* writable);
OSStatus AudioUnitGetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                              void* data, uint32_t* ioSize);
OSStatus AudioUnitSetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                              const void* data, uint32_t size);
OSStatus AudioUnitGetParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, float* value);
OSStatus AudioUnitAddPropertyListener(AudioUnit unit, AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc,
                                      void* ref);
OSStatus AudioUnitRemovePropertyListenerWithUserData(AudioUnit unit, AudioUnitPropertyID id,
                                                     AudioUnitPropertyListenerProc proc, void* ref);
OSStatus AUListenerCreate(AUParameterListenerProc proc, void* ref, float interval, AUParameterListenerRef* out);
OSStatus AUEventListenerCreate(AUEventListenerProc proc, void* ref, float interval, float granularity,
                               AUEventListenerRef* out);
OSStatus AUListenerDispose(AUParameterListenerRef listener);
OSStatus AUListenerAddParameter(AUParameterListenerRef listener, void* object, const AudioUnitParameter* parameter);
OSStatus AUListenerRemoveParameter(AUParameterListenerRef listener, void* object,
                                   const AudioUnitParameter* parameter);
OSStatus AUEventListenerNotify(AUEventListenerRef sender, void* object, const AudioUnitEvent* event);

// --- the tests' host ---
// Calls every property listener of (unit, id) as the unit would after a change.
void AUHostNotifyProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element);
size_t AUHostPropertyListenerCount();
size_t AUHostListenerCount(); // parameter and event listeners alive
size_t AUHostListenedParameterCount();
std::vector<AudioUnitEvent> AUHostTakeSentEvents(); // and forgets them
