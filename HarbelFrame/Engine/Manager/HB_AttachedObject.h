#pragma once
/* HB_AttachedObject: the one metering object a wrapper or product may attach to the engine
   (HB_AudioMan::setAttachedObject), such as a gain-reduction meter that hosts display. The engine
   asks it whether it reports, and reads its values per kind and channel; it never owns it. Its
   answers are read on the audio thread and the host's threads: an implementation keeps them in
   plain or atomic floats and takes no lock. */

#include <cstdint>

class HB_AttachedObject
{
  public:
    virtual ~HB_AttachedObject() = default;
    virtual bool isActive() = 0;          // whether it reports values now
    virtual int32_t getNumChannels() = 0; // channels 0 .. count - 1 have values
    // kind: what the caller reads (1: gain reduction in dB); channel below getNumChannels.
    virtual float getValue(int32_t kind, int32_t channel) = 0;
};
