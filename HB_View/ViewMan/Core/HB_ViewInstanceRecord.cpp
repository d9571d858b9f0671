/*
 * Keeps a process-wide linked list of records found by name, each tied to the preferences view
 * that goes with it. Records are made through obtain and leave together in deleteAll.
 */
#include "ViewMan/Core/HB_ViewInstanceRecord.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Format/HB_STD_Format.h"
#include "Preferences/HB_PreferencesView.h"

#include <cstring>

HB_ViewInstanceRecord* HB_ViewInstanceRecord::sHead = nullptr;

HB_ViewInstanceRecord::HB_ViewInstanceRecord(const char* name)
{
    HB_STD::copyString32(mName, name ? name : "");
    mPreferences = HB_PreferencesView::getInstance(mName);
}

HB_ViewInstanceRecord* HB_ViewInstanceRecord::find(const char* name)
{
    // 31 characters are what mName holds beside its terminator, so a longer name still finds the
    // record made from it.
    for (HB_ViewInstanceRecord* record = sHead; record; record = record->mNext)
        if (std::strncmp(record->mName, name ? name : "", 31) == 0) return record;
    return nullptr;
}

HB_ViewInstanceRecord* HB_ViewInstanceRecord::obtain(const char* name)
{
    if (HB_ViewInstanceRecord* found = find(name)) return found;
    auto* record = new HB_ViewInstanceRecord(name);
    // Walks the links rather than the records, so an empty list needs no case of its own.
    HB_ViewInstanceRecord** link = &sHead;
    while (*link) link = &(*link)->mNext;
    *link = record;
    return record;
}

void HB_ViewInstanceRecord::deleteAll()
{
    while (HB_ViewInstanceRecord* record = sHead)
    {
        // The head moves on first, because the next pointer goes with the record.
        sHead = record->mNext;
        HB_STD::debugPrint("~HB_ViewInstanceRecord for %s", record->mName);
        HB_PreferencesView::destroy(record->mPreferences);
        delete record;
    }
}

int32_t HB_ViewInstanceRecord::count()
{
    int32_t n = 0;
    for (const HB_ViewInstanceRecord* record = sHead; record; record = record->mNext) ++n;
    return n;
}
