#pragma once
/* HB_View_ModulationTable: the control type "ModulationTable". It lists, for one watched
   modulation source, every module input that routes it: a source selector (a parameter flagged as
   selector) paired through its linked name with a depth parameter of its module; a row exists while
   the selector's value is the watched source. The user adds a routing by choosing a free selector
   (set to the watched source), removes one (set to 0) and drags the depth in two columns
   (ModulationTableColumns.h). Rows follow the engine every 16th tick while shown. Followers in a
   chain take the watched source their master had when they were linked. GUI thread only. */

#include "Controls/Tables/HB_View_AbstractTableControl.h"
#include "Model/HB_ValueToString.h"

#include <vector>

struct HB_ModuleInfo;
struct HB_parameter;

class HB_View_ModulationTable : public HB_View_AbstractTableControl
{
  public:
    struct Entry
    {
        const HB_parameter* selector = nullptr; // borrowed from the view interface's table
        const HB_parameter* depth = nullptr;    // borrowed; null when the module has no paired depth
        const HB_ModuleInfo* module = nullptr;  // borrowed
        float lastDepth = 0.f;                  // rows only: the depth last seen
    };
    static constexpr int32_t kItemChooseSource = 0x10005, kItemAssignSelector = 0x20005;
    static constexpr int kUpdateTicks = 16;
    static constexpr size_t kMaxSourceNameLength = 39; // longer property texts are cut

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    ~HB_View_ModulationTable() override;

    const char* getTypeName() const override { return "ModulationTable"; }
    void timer() override;
    bool timerRestsWhileHidden() const override { return true; } // it only polls what it shows
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                            const HB_NativeMenuEntry* item) override;
    void outputProperties(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    int32_t performEditMenu(vecT<float> point, bool popUp) override;
    void setFollowerTable(HB_View_AbstractTableControl* follower) override;
    int32_t getNumRows() override { return static_cast<int32_t>(mRows.size()); }
    void updateRows() override;

    // Every selector that can route the watched source (all of them while none is watched).
    void parseParameterList(std::vector<Entry>* destination = nullptr);
    int32_t getWatchedSource() const { return mWatchedSource; }
    const std::vector<Entry>& getRows() const { return mRows; }
    const std::vector<Entry>& getParameterList() const { return mParameterList; }
    const std::vector<HB_ValueToString::ValueName>& getSourceTexts() const { return mSourceTexts; }
    // The entry of a row; null on the add-row line and beyond.
    const Entry* rowEntry(int32_t row) const;
    // The top table's list, which every table of a chain lists from.
    const std::vector<Entry>& chainParameterList();
    // The parameter chooser for the add-row line, filled into the open menu.
    void addParameterMenuItems();
    // Sets the selector to value with one undo step, then re-reads the rows.
    void setSelector(const HB_parameter* selector, float value);
    float currentValue(const HB_parameter* parameter);
    static int32_t getLiveTableCount();

  private:
    HB_View_ModulationTable(HB_ViewMan* viewMan, const HB_Rect* bounds,
                            std::vector<AbstractTableColumn*> columns,
                            std::vector<TableToolbarButton*> buttons);
    void buildSourceTexts();
    bool chooseWatchedSource(const char* value);

    int32_t mWatchedSource = -1;
    std::vector<HB_ValueToString::ValueName> mSourceTexts; // text k names source value mSourceMin + k
    int32_t mSourceMin = 0, mSourceMax = 0;
    std::vector<Entry> mParameterList;
    std::vector<Entry> mRows;
    int32_t mTimerTicks = 0;
};
