/*
 * Looks up one of two records by index and commits a state to it, telling the registered info
 * display.
 */
#include "ViewMan/Core/HB_ViewManInfoRecords.h"

#include "Core/Control/HB_ViewControl.h"

HB_InfoDisplayRecord* HB_ViewManInfoRecords::getRecord(int index)
{
    return index == 0 || index == 1 ? &mRecords[static_cast<size_t>(index)] : nullptr;
}

void HB_ViewManInfoRecords::commit(HB_Object* sender, int index, int32_t state)
{
    HB_InfoDisplayRecord* record = getRecord(index);
    // An index such as 2 or -1 stores nothing and sends nothing.
    if (!record) return;
    // Stored before the message, so the display finds the new state in the record.
    record->setState(state);
    if (mDisplay) mDisplay->receiveMessage(sender, kMessageCommitted, index, record);
}
