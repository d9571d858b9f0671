/*
 * Declares the cells and buttons from which the MIDI-assign table is assembled. Columns decide
 * what is drawn and interactions decide what a press or drag does; a column gets its interaction
 * through the constructor. The value interactions differ mainly in the field their
 * MidiAssignFieldAccess is fixed to, while dragging and menu choosing come from the base classes.
 */
#pragma once
/* The columns, cell interactions and toolbar buttons of the MIDI-assign table: Parameter (a menu
   of the learnable parameters), Channel and Controller (vertical drags), Mode and Type (menus of
   their names), a delete trigger, and the "Add" and "Delete All" buttons. Each value interaction
   reads and writes one field of a row's entry (the pending assignment on the add-row line). The
   width properties keep the names skins have always used. GUI thread only. */

#include "Controls/Tables/AbstractTableColumn.h"
#include "Controls/Tables/TableToolbarButton.h"
#include "Engine/Midi/HB_MidiAssignMap.h"

// A forward declaration is enough, as the full type is needed only by the casts in the .cpp.
class HB_View_MidiAssignMenu;

// Asks the table for its text at each draw, because a parameter has no fixed list of names as the
// enum columns do.
class MidiAssignMenuTableColumn_Parameter : public AbstractTableColumn
{
  public:
    MidiAssignMenuTableColumn_Parameter(const char* name, int32_t textAlignment, int32_t id,
                                        const char* widthProperty,
                                        AbstractTableColumnInteraction* interaction);
    std::string getWidthPropertyName() const override { return mWidthProperty; }
    void drawCell(HB_Context* context, int32_t row, const HB_Colour* frame, const HB_Colour* text,
                  const HB_Colour* background, float y, float rowHeight) override;

  private:
    // Held as a string of its own, so the text given to the constructor need not outlive the call.
    std::string mWidthProperty;
};

// Adds just the property name; the names array and its count go on to the base class. The
// interaction's getDisplayIndex supplies the index into such a list, which is why channels and
// controllers convert their values.
class MidiAssignMenuTableColumn_Enum : public GenericTableColumn_Enum
{
  public:
    MidiAssignMenuTableColumn_Enum(const char* name, int32_t textAlignment, int32_t id,
                                   const char* widthProperty, const HB_Name32* names, int32_t count,
                                   IntValueInteraction* interaction);
    std::string getWidthPropertyName() const override { return mWidthProperty; }

  private:
    std::string mWidthProperty;
};

class MidiTableAddRowButton : public TableToolbarAddRowButton
{
  public:
    MidiTableAddRowButton(const char* label, AbstractTriggerColumnInteraction* interaction,
                          int32_t hasDefaultOffset, const char* widthProperty, const char* offsetProperty);
    std::string getWidthPropertyName() const override { return mWidthProperty; }
    std::string getOffsetXPropertyName() const override { return mOffsetProperty; }

  private:
    // The two names are kept per button, so the width and the horizontal offset can be set apart
    // from those of other buttons.
    std::string mWidthProperty, mOffsetProperty;
};

class MidiTableDeleteAllButton : public TableToolbarDeleteAllButton
{
  public:
    MidiTableDeleteAllButton(const char* label, AbstractTriggerColumnInteraction* interaction,
                             int32_t hasDefaultOffset, const char* widthProperty, const char* offsetProperty);
    std::string getWidthPropertyName() const override { return mWidthProperty; }
    std::string getOffsetXPropertyName() const override { return mOffsetProperty; }

  private:
    std::string mWidthProperty, mOffsetProperty;
};

// Reads and writes one field of a row's entry; values go into 8-bit fields by truncation.
class MidiAssignFieldAccess
{
  public:
    // Selects the member that read and write act on; a new field needs a case in both switches, or
    // it reads as 0 and ignores writes.
    enum Field
    {
        kChannel,
        kController,
        kParameter,
        kMode,
        kType,
    };
    explicit MidiAssignFieldAccess(Field field) : mField(field) {}
    int32_t read(HB_View_AbstractTableControl* table, int32_t row) const;
    void write(HB_View_AbstractTableControl* table, int32_t row, int32_t value) const;

  private:
    // Set once by the constructor, which takes no default, so an access object cannot exist
    // without a field.
    Field mField;
};

// Works on parameter numbers, the one field that is not narrowed to 8 bits when written.
class MidiAssignMenuTable_ParameterInteraction : public ValueChooserMenuInteraction
{
  public:
    bool onMouseDown(const vecT<float>* p, uint32_t modifiers, int32_t row) override;
    int32_t getValue(int32_t row) override { return mAccess.read(mTable, row); }
    void setValue(int32_t row, int32_t value) override { mAccess.write(mTable, row, value); }

  private:
    MidiAssignFieldAccess mAccess{MidiAssignFieldAccess::kParameter};
};

class MidiAssignMenu_ChannelInteraction : public DragIntValueInteraction
{
  public:
    MidiAssignMenu_ChannelInteraction();
    int32_t getValue(int32_t row) override { return mAccess.read(mTable, row); }
    void setValue(int32_t row, int32_t value) override { mAccess.write(mTable, row, value); }
    // Channels count from 1 and list entries from 0: channel 1 shows entry 0 and channel 16 entry
    // 15. A missing row reads 0 and gives -1.
    int32_t getDisplayIndex(int32_t row) override { return getValue(row) - 1; }

  private:
    MidiAssignFieldAccess mAccess{MidiAssignFieldAccess::kChannel};
};

// The stored value is always the plain controller number; the 14-bit case changes only which name
// is displayed, so dragging works alike for both.
class MidiAssignMenu_ControllerInteraction : public DragIntValueInteraction
{
  public:
    MidiAssignMenu_ControllerInteraction();
    int32_t getValue(int32_t row) override { return mAccess.read(mTable, row); }
    void setValue(int32_t row, int32_t value) override { mAccess.write(mTable, row, value); }
    // A 14-bit pair n (below 32) shows entry 127 + n, any other controller entry controller - 1.
    int32_t getDisplayIndex(int32_t row) override;

  private:
    MidiAssignFieldAccess mAccess{MidiAssignFieldAccess::kController};
};

// The menu depends on the entry's present mode, so onMouseDown reads the value before it adds
// items.
class MidiAssignMenu_ModeInteraction : public ValueChooserMenuInteraction
{
  public:
    bool onMouseDown(const vecT<float>* p, uint32_t modifiers, int32_t row) override;
    int32_t getValue(int32_t row) override { return mAccess.read(mTable, row); }
    void setValue(int32_t row, int32_t value) override { mAccess.write(mTable, row, value); }

  private:
    MidiAssignFieldAccess mAccess{MidiAssignFieldAccess::kMode};
};

// A change of type can also change the name shown in the controller column, whose display index
// reads this field.
class MidiAssignMenu_TypeInteraction : public ValueChooserMenuInteraction
{
  public:
    bool onMouseDown(const vecT<float>* p, uint32_t modifiers, int32_t row) override;
    int32_t getValue(int32_t row) override { return mAccess.read(mTable, row); }
    void setValue(int32_t row, int32_t value) override { mAccess.write(mTable, row, value); }

  private:
    MidiAssignFieldAccess mAccess{MidiAssignFieldAccess::kType};
};

// Has two meanings by row: on an entry it deletes, on the add-row line it only takes the line
// away.
class MidiAssignMenuTable_DeleteInteraction : public AbstractTriggerColumnInteraction
{
  public:
    bool onMouseDown(const vecT<float>* p, uint32_t modifiers, int32_t row) override;
};

class MidiAssignMenuTable_AddNewRowInteraction : public AbstractTriggerColumnInteraction
{
  public:
    bool onMouseDown(const vecT<float>* p, uint32_t modifiers, int32_t row) override;
};

// Leaves the work to the table and ignores the row, as the press concerns the whole list.
class MidiAssignMenuTable_DeleteAllInteraction : public AbstractTriggerColumnInteraction
{
  public:
    bool onMouseDown(const vecT<float>* p, uint32_t modifiers, int32_t row) override;
};
