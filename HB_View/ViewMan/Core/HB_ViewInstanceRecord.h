#pragma once
/* One record per product (the process description's sub name), shared by every editor of that
   product in the process: how many of its editors are open. The list lives until the last view
   manager of the process closes. Each record holds the product's preferences view, none for a
   33rd product name in one process. GUI thread only. */

#include <cstdint>

class HB_PreferencesView;

class HB_ViewInstanceRecord
{
  public:
    // The record of that name, made and appended when missing.
    static HB_ViewInstanceRecord* obtain(const char* name);
    static HB_ViewInstanceRecord* find(const char* name);
    // Deletes every record, logging "~HB_ViewInstanceRecord for %s".
    static void deleteAll();
    static int32_t count();

    const char* getName() const { return mName; }
    uint32_t viewCount = 0; // raised when an editor initialises
    HB_PreferencesView* getPreferences() const { return mPreferences; }

  private:
    explicit HB_ViewInstanceRecord(const char* name);

    char mName[32] = {};
    HB_PreferencesView* mPreferences = nullptr; // destroyed with the record
    HB_ViewInstanceRecord* mNext = nullptr; // owned by the list

    static HB_ViewInstanceRecord* sHead;
};
