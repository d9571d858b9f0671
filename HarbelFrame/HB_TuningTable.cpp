/*
 * Stores one pitch per note, starting from the identity; notes out of range are dropped on writing
 * but clamped on reading.
 */
#include "HB_TuningTable.h"

#include "HB_STD_Log.h"

#include <algorithm>

HB_TuningTable::HB_TuningTable()
{
    for (int note = 0; note < kNumNotes; ++note)
        mPitch[note] = static_cast<float>(note);
}

void HB_TuningTable::setPitch(int note, float pitch)
{
    if (note < 0 || note >= kNumNotes)
    {
        HB_STD::debugPrint("HB_TuningTable: note %d outside 0..127 ignored\n", note);
        return;
    }
    mPitch[note] = pitch;
}

float HB_TuningTable::getPitch(int note) const
{
    const float pitch = mPitch[std::clamp(note, 0, kNumNotes - 1)];
    // Limits on reading only: a stored 160 reads as 150.
    return kMaxPitch < pitch ? kMaxPitch : pitch;
}
