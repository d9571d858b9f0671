/*
 * Turns presses and drags in the MIDI-assign table's cells into menus, field changes and
 * deletions. Values go through MidiAssignFieldAccess, which finds the row's entry in the owning
 * table and picks one field of it. The menu cells follow one sequence: start the menu at the
 * press, let the table add the items, then pop it up. The table holds the map, the selection and
 * the add-row state, so the classes here keep only names and limits.
 */
#include "Controls/Tables/MidiAssignMenuColumns.h"

#include "Controls/Tables/HB_View_MidiAssignMenu.h"
#include "Core/Params/HB_ConstantTables.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <mutex>

namespace
{

// The cast is unchecked: these columns and interactions may be attached to an
// HB_View_MidiAssignMenu only. A null table stays null.
HB_View_MidiAssignMenu* midiTableOf(HB_View_AbstractTableControl* table)
{
    return static_cast<HB_View_MidiAssignMenu*>(table);
}

// Starts the table's pop-up menu at the press (the table's origin plus the event's point).
HB_ViewMan* startCellMenu(HB_View_AbstractTableControl* table, const vecT<float>* p)
{
    // Returns null when there is no table or view manager, and callers then skip the menu. Without
    // a point the menu opens at the table's origin.
    HB_ViewMan* viewMan = table ? table->getViewMan() : nullptr;
    if (viewMan) viewMan->getMainMenu(table, p ? *p : vecT<float>{}, 0);
    return viewMan;
}

} // namespace

MidiAssignMenuTableColumn_Parameter::MidiAssignMenuTableColumn_Parameter(
    const char* name, int32_t textAlignment, int32_t id, const char* widthProperty,
    AbstractTableColumnInteraction* interaction)
    : AbstractTableColumn(name, textAlignment, id, interaction), mWidthProperty(widthProperty)
{
}

void MidiAssignMenuTableColumn_Parameter::drawCell(HB_Context* context, int32_t row, const HB_Colour* frame,
                                                   const HB_Colour* text, const HB_Colour* background,
                                                   float y, float)
{
    HB_View_MidiAssignMenu* table = midiTableOf(mTable);
    // The row just past the last entry is the add-row line: with 5 entries, rows 0 to 4 are
    // entries and row 5 is that line.
    if (row == table->getNumRows())
    {
        const HB_Colour* highlight = table->getResolvedColour(HB_View_AbstractTableControl::kTextHighLight);
        table->drawCellText(context, " -not assigned- ", highlight, highlight, background, getX(), y,
                            getWidth(), table->getFontAlignment());
        return;
    }
    const MidiAssign* entry = table->entryOfRow(row);
    // The local string has to outlive the draw call, which gets a bare pointer to its characters.
    // A row without an entry shows "none".
    const std::string shown = entry ? table->parameterText(*entry) : std::string("none");
    table->drawCellText(context, shown.c_str(), frame, text, background, getX(), y, getWidth(), 0);
}

MidiAssignMenuTableColumn_Enum::MidiAssignMenuTableColumn_Enum(const char* name, int32_t textAlignment,
                                                               int32_t id, const char* widthProperty,
                                                               const HB_Name32* names, int32_t count,
                                                               IntValueInteraction* interaction)
    : GenericTableColumn_Enum(name, textAlignment, id, interaction, names, count),
      mWidthProperty(widthProperty)
{
}

MidiTableAddRowButton::MidiTableAddRowButton(const char* label, AbstractTriggerColumnInteraction* interaction,
                                             int32_t hasDefaultOffset, const char* widthProperty,
                                             const char* offsetProperty)
    : TableToolbarAddRowButton(label, interaction, hasDefaultOffset), mWidthProperty(widthProperty),
      mOffsetProperty(offsetProperty)
{
}

MidiTableDeleteAllButton::MidiTableDeleteAllButton(const char* label,
                                                   AbstractTriggerColumnInteraction* interaction,
                                                   int32_t hasDefaultOffset, const char* widthProperty,
                                                   const char* offsetProperty)
    : TableToolbarDeleteAllButton(label, interaction, hasDefaultOffset), mWidthProperty(widthProperty),
      mOffsetProperty(offsetProperty)
{
}

// --- field access ---

int32_t MidiAssignFieldAccess::read(HB_View_AbstractTableControl* table, int32_t row) const
{
    // A missing table or entry reads as 0, which callers cannot tell from a stored 0.
    const MidiAssign* entry = table ? midiTableOf(table)->entryOfRow(row) : nullptr;
    if (!entry) return 0;
    switch (mField)
    {
    case kChannel:
        return entry->channel;
    case kController:
        return entry->controller;
    case kParameter:
        return entry->parameter;
    case kMode:
        return entry->mode;
    case kType:
        return entry->type;
    }
    return 0;
}

// Changes the entry in place and does nothing for a missing one. The 8-bit fields keep the low
// byte only, so 300 is stored as 44 and -1 as 255; callers must keep values in range. The
// parameter number is stored whole.
void MidiAssignFieldAccess::write(HB_View_AbstractTableControl* table, int32_t row, int32_t value) const
{
    MidiAssign* entry = table ? midiTableOf(table)->entryOfRow(row) : nullptr;
    if (!entry) return;
    switch (mField)
    {
    case kChannel:
        entry->channel = static_cast<uint8_t>(value);
        break;
    case kController:
        entry->controller = static_cast<uint8_t>(value);
        break;
    case kParameter:
        entry->parameter = value;
        break;
    case kMode:
        entry->mode = static_cast<uint8_t>(value);
        break;
    case kType:
        entry->type = static_cast<uint8_t>(value);
        break;
    }
}

// --- interactions ---

bool MidiAssignMenuTable_ParameterInteraction::onMouseDown(const vecT<float>* p, uint32_t, int32_t)
{
    if (HB_ViewMan* viewMan = startCellMenu(mTable, p))
    {
        // The pressed row is not handed on, as the parameter menu is filled without it.
        midiTableOf(mTable)->fillParameterMenu();
        viewMan->popUpMenu(0, 0);
    }
    return false;
}

// Channels are stored as 1 to 16, not from 0. At 8.5 units a step, the 15 steps of the full range
// take 127.5 units of drag.
MidiAssignMenu_ChannelInteraction::MidiAssignMenu_ChannelInteraction()
{
    mSensitivity = 2.f / 17.f; // one step per 8.5 units
    mMinValue = 1;
    mMaxValue = 16;
}

// The drag starts at 1, so controller 0 cannot be reached with it. The 126 steps of the full range
// take 1071 units.
MidiAssignMenu_ControllerInteraction::MidiAssignMenu_ControllerInteraction()
{
    mSensitivity = 2.f / 17.f;
    mMinValue = 1;
    mMaxValue = 127;
}

int32_t MidiAssignMenu_ControllerInteraction::getDisplayIndex(int32_t row)
{
    const int32_t value = getValue(row);
    const int32_t type = MidiAssignFieldAccess(MidiAssignFieldAccess::kType).read(mTable, row);
    // In MIDI, controllers 0 to 31 can carry the high half of a 14-bit value, with the low half 32
    // higher, so only those have a pair name. Controller 7 gives 134 as a 14-bit pair but 6
    // otherwise; a 14-bit entry with controller 64 gives 63.
    if (type == kControllerContinuous14bit && value < 32) return value + 127;
    return value - 1;
}

bool MidiAssignMenu_ModeInteraction::onMouseDown(const vecT<float>* p, uint32_t, int32_t row)
{
    HB_ViewMan* viewMan = startCellMenu(mTable, p);
    if (!viewMan) return false;
    HB_View_MidiAssignMenu* table = midiTableOf(mTable);
    const int32_t mode = getValue(row);
    // For the two "selected" modes the menu holds the current mode alone, since first and last are
    // both set to it. The user therefore cannot switch such an entry to another mode here; other
    // entries get the table's full range.
    if (mode == kAssignModeSelected || mode == kAssignModeFineSelected)
        table->addValueMenuItems(0, HB_View_MidiAssignMenu::kValueMode, mode, mode, mode,
                                 kMidiAssignModeNames);
    else
        table->addValueMenuItems(0, HB_View_MidiAssignMenu::kValueMode, table->getFirstMode(),
                                 table->getLastMode(), mode, kMidiAssignModeNames);
    viewMan->popUpMenu(0, 0);
    return false;
}

bool MidiAssignMenu_TypeInteraction::onMouseDown(const vecT<float>* p, uint32_t, int32_t row)
{
    HB_ViewMan* viewMan = startCellMenu(mTable, p);
    if (!viewMan) return false;
    HB_View_MidiAssignMenu* table = midiTableOf(mTable);
    // The current type is passed along with the range, which the table itself supplies.
    table->addValueMenuItems(0, HB_View_MidiAssignMenu::kValueType, table->getFirstType(),
                             table->getLastType(), getValue(row), kMidiControllerKindNames);
    viewMan->popUpMenu(0, 0);
    return false;
}

bool MidiAssignMenuTable_DeleteInteraction::onMouseDown(const vecT<float>*, uint32_t, int32_t row)
{
    HB_View_MidiAssignMenu* table = midiTableOf(mTable);
    MidiAssignMap* map = table->getMap();
    // Read once, so that the row test and the new length use the same number.
    const int32_t count = table->getNumRows();
    if (row < count && map)
    {
        {
            // the last entry leaves the copy at once; the exact list comes with the reload
            std::lock_guard lock(map->getMutex());
            // With 5 entries the copy is cut to 4, whichever row was pressed. The inner block
            // releases the mutex before the table sends its message.
            map->setNumberOfMIDIassigns(count - 1);
        }
        // The message names the selected row, not the row argument, so the selection must still be
        // in place here and is cleared only afterwards.
        table->sendToPreferences("SINGLE_MIDI_ASSIGN_DELETED",
                                 std::to_string(table->getSelectedAbsoluteRow()));
        table->setSelectedRow(-1, false, false);
    }
    else if (row == count && table->getShowAddRow())
    {
        // On the add-row line there is no stored entry to delete, so the pending line is just
        // hidden.
        table->hideAddRowLine();
    }
    return false;
}

bool MidiAssignMenuTable_AddNewRowInteraction::onMouseDown(const vecT<float>*, uint32_t, int32_t)
{
    // Only reveals the line for a pending assignment; no entry is added to the map here.
    midiTableOf(mTable)->setShowAddRow(true);
    return false;
}

bool MidiAssignMenuTable_DeleteAllInteraction::onMouseDown(const vecT<float>*, uint32_t, int32_t)
{
    midiTableOf(mTable)->deleteAllMidiAssigns();
    return false;
}
