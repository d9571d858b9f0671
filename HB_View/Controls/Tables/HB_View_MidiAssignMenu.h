#pragma once
/* HB_View_MidiAssignMenu: the table of MIDI controller assignments, the control type
   "MidiAssignMenu". One row per assignment of the editor's copy of the assign map (held by the
   product's preferences view), an add-row line on which a new assignment is composed, a delete
   trigger per row and the "Add" and "Delete All" buttons (columns in MidiAssignMenuColumns.h).

   Every edit changes the copy and goes to the engine's audio preferences as an InterCom text to
   "Preferences"; they rewrite the assign file and answer "MIDI_ASSIGN_MAP_CHANGED" with the file's
   change count, on which (or when the 25-tick poll sees a new count) the copy is read back from
   the file, the one shared truth. GUI thread only: the copy is touched by nothing else. */

#include "Controls/Modulation/HB_OverlayPanes.h"
#include "Controls/Tables/HB_View_AbstractTableControl.h"
#include "Engine/Midi/HB_MidiAssignMap.h"

#include <string>
#include <vector>

struct HB_parameter;

class HB_View_MidiAssignMenu : public HB_View_AbstractTableControl
{
  public:
    enum Column : int32_t
    {
        kColumnParameter,
        kColumnChannel,
        kColumnController,
        kColumnMode,
        kColumnType,
        kColumnDelete,
    };
    // Menu item kinds (low 16 bits of an item id) and the numbers of kind 5 (high 16 bits).
    static constexpr int32_t kItemParameter = 6, kItemValue = 5;
    static constexpr int32_t kValueMode = 3, kValueType = 4, kValueLastClicked = 5, kValueLastClickedFine = 6;
    static constexpr int kPollTicks = 25;
    static constexpr size_t kMaxCellText = 83;

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    ~HB_View_MidiAssignMenu() override;

    const char* getTypeName() const override { return "MidiAssignMenu"; }
    void receiveCom(const char* subject, const char* text) override;
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>* p, uint32_t modifiers) override;
    void timer() override;
    // Hidden, the timer neither reloads nor repaints anything; shown again, the map's change count
    // is checked in the tick that shows it.
    bool timerRestsWhileHidden() const override { return true; }
    void timerWakes() override { mTimerTicks = kPollTicks - 1; }
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                            const HB_NativeMenuEntry* item) override;
    void setVisible(bool on, uint32_t layerMask = kAllLayers, bool withSiblings = false) override;
    void copyPropertiesTo(HB_ViewControl*) override {}
    void setShowAddRow(bool show) override;
    int32_t getNumRows() override;
    void updateRows() override {}

    void deleteAllMidiAssigns();
    void saveCurrentControlAB_asDefault();
    void sendAssignChanged();
    void fillParameterMenu();

    // The editor's copy of the assign map; null without a preferences view.
    MidiAssignMap* getMap();
    // The entry of a row: the pending assignment on the add-row line; null outside the rows.
    MidiAssign* entryOfRow(int32_t row);
    MidiAssign& getPendingAssign() { return mPendingAssign; }
    int32_t getFirstMode() const { return mFirstMode; }
    int32_t getLastMode() const { return mLastMode; }
    int32_t getFirstType() const { return mFirstType; }
    int32_t getLastType() const { return mLastType; }
    int32_t getLastChangeCount() const { return mLastChangeCount; }
    const std::vector<const HB_parameter*>& getLearnableParameters() const { return mLearnableParameters; }
    const std::vector<std::string>& getModuleNames() const { return mModuleNames; }
    bool isUnprefixed(const char* moduleLongName) const;
    // The text a Parameter cell shows for an existing row.
    std::string parameterText(const MidiAssign& entry);
    // Sends an InterCom text to the engine's audio preferences.
    void sendToPreferences(const char* subject, const std::string& text);

  private:
    HB_View_MidiAssignMenu(HB_ViewMan* viewMan, const HB_Rect* bounds,
                           std::vector<AbstractTableColumn*> columns,
                           std::vector<TableToolbarButton*> buttons);
    void collectLearnableParameters();
    void reloadFromFile(int32_t changeCount);
    int32_t selectedAbsoluteRow() { return toAbsoluteRow(getSelectedRow()); }
    void chooseParameter(const HB_parameter* parameter);
    void chooseValue(int32_t number, const char* name);

    bool mRowEdited = false;
    MidiAssign mPendingAssign{};
    int32_t mFirstType = kControllerEncoder127, mLastType = kControllerContinuous14bit;
    int32_t mNumLearnable = 0;
    int32_t mFirstMode = kAssignModeNormal, mLastMode = kAssignModeFine;
    int32_t mTimerTicks = 0;
    int32_t mLastChangeCount = -1;
    std::vector<const HB_parameter*> mLearnableParameters; // borrowed from the view interface's table
    std::vector<std::string> mModuleNames;
    std::vector<std::string> mUnprefixedModuleNames;
    HB_OverlayFlags mHiddenOverlays{};
};

// The order of module names in the parameter menu: numbered families by number (Osc2 before Osc10).
bool midiModuleNameLess(const std::string& a, const std::string& b);
