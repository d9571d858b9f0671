#pragma once
/* What one editor window's info display shows: two records (controls fill record 0 while they are
   edited), the display itself while it exists (it registers here), the module whose "Vers"
   parameter it shows as a mode and the author written into a new initial state. Beside them, the
   values the view interface reports for display: the LED value and whether a preset parameter
   changed. GUI thread only. */

#include "Core/Objects/HB_Object.h"
#include "ViewMan/Core/HB_InfoDisplayRecord.h"

#include <array>
#include <cstdint>
#include <string>

class HB_ViewControl;

class HB_ViewManInfoRecords
{
  public:
    static constexpr HB_AOMessage kMessageCommitted = 61; // value: the record index

    // Records 0 and 1; null for any other index.
    HB_InfoDisplayRecord* getRecord(int index);
    // Stores the state and hands the message with the index to the info display, from sender.
    void commit(HB_Object* sender, int index, int32_t state);
    // The info display registers itself while it exists; null: none.
    void setInfoDisplay(HB_ViewControl* display) { mDisplay = display; }
    HB_ViewControl* getInfoDisplay() const { return mDisplay; }
    // The module whose "Vers" parameter the info display shows as a mode; empty: none.
    const std::string& getVersionModuleName() const { return mVersionModuleName; }
    void setVersionModuleName(const std::string& name) { mVersionModuleName = name; }
    // The author written into a new initial state; empty: none.
    const std::string& getAuthorName() const { return mAuthorName; }
    void setAuthorName(const std::string& name) { mAuthorName = name; }
    bool isValueDisplaySuppressed() const { return mValueDisplaySuppressed; }
    void setLedValue(float value) { mLedValue = value; }
    float getLedValue() const { return mLedValue; }
    void raisePresetParameterFlag() { mPresetParameterFlag = true; }
    bool isPresetParameterFlagRaised() const { return mPresetParameterFlag; }

  private:
    std::array<HB_InfoDisplayRecord, 2> mRecords;
    HB_ViewControl* mDisplay = nullptr; // borrowed: the control tree's info display
    std::string mVersionModuleName;
    std::string mAuthorName;
    bool mValueDisplaySuppressed = false;
    float mLedValue = 0.f;
    bool mPresetParameterFlag = false;
};
