#pragma once
/* The Drive families: Excite (types 12 to 23), Mid Drive (24 to 35) and Old Drive (36 to 47).
   Each is the Linear filter of the same response (Q3LinearKernels.h) with a saturation path
   between its two sections: a Chamberlin split filter picks a band, a shaper drives it, a return
   filter of the same kind takes part of the result, and "Drive" sets how much of it is mixed
   back. At drive 0 the mix-back is 0 and the input scale 0.2 and output scale 5 cancel, so a
   Drive type equals its Linear type up to single-precision rounding.

   Excite and Mid Drive split at the cutoff (Mid Drive an octave below) with a coefficient that
   glides per sample over each call; Old Drive splits at 4000 Hz, returns above 500 Hz and adds
   a bias that drifts towards 0.41 after every reset. */

#include "Filter/Q3LinearKernels.h"

namespace MatrixFilterDSP
{

enum class DriveFamily
{
    kExcite,
    kMidDrive,
    kOldDrive,
};

// Per channel: the two Chamberlin filters (damping 1) of the saturation path.
struct DriveChannel
{
    float returnLow{0.f};
    float returnBand{0.f};
    float splitLow{0.f};
    float splitBand{0.f};
};

struct DriveState
{
    float bias{0.f}; // Old Drive's shaper offset
    DriveChannel channel[2];
    float cs{0.f}; // split coefficient, 2 sin(pi f / rate), ramped per sample
};

// processExcite, processMidDrive, processOldDrive.
void runDrive(DriveFamily family, TwoSectionFilter& f, DriveState& state, Ramps& ramps,
              const KernelCall& call, bool fm) noexcept;

} // namespace MatrixFilterDSP
