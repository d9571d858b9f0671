#pragma once
/* Helpers for code that keeps a colour's values or borrows a colour past the current call.
   A life token expires when its colour is destroyed (gradient elements go while undo records
   still name them); only colours whose token was asked for are tracked. GUI thread only. */

#include <memory>

class HB_Colour;

namespace HB_ColourLife
{

std::weak_ptr<void> getToken(const HB_Colour& colour);
// Called by the colour's destructor.
void expire(const HB_Colour* colour);
// Puts back hue, saturation and value as they were stored, without recomputing the channels.
void setStoredHSV(HB_Colour& colour, float hue, float saturation, float value);

} // namespace HB_ColourLife
