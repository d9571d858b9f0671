/*
 * Supplies a small table control whose cells read and write one process-wide list of rows, so that
 * table behaviour can be tested without a real model. The columns' drag interactions go straight
 * to that list, while the table takes its row count from it and records what it is asked to draw
 * and update. Because the list outlives every table, a test has to set its size, and any limits it
 * depends on, before using it.
 */
#pragma once
// A concrete table over a list of rows held by the test: a bar-slider column over a float per row,
// a value-step column over an int per row, an inert column, and add-row and delete-all buttons.
// Tables of one chain share one list, as the real tables share their model.

#include "Controls/Tables/HB_View_AbstractTableControl.h"

#include <memory>
#include <string>
#include <vector>

namespace tabletest
{

struct Rows
{
    std::vector<float> values;
    std::vector<int32_t> steps;
    float minValue = 0.f, maxValue = 1.f, defaultValue = 0.f;
    // Sets every row back to zero, even when the size stays the same, and keeps both vectors
    // equally long. The limits and the default are left as they were.
    void resize(size_t n)
    {
        values.assign(n, 0.f);
        steps.assign(n, 0);
    }
};

inline Rows& sharedRows()
{
    // One instance for the whole program, so values left by one test are still there in the next.
    static Rows rows;
    return rows;
}

// Indexed by the step value, so the eight names must match StepDrag's maximum of 7 and the count
// of 8 given to the column.
inline const HB_Name32 kStepNames[] = {"zero", "one", "two", "three", "four", "five", "six", "seven"};

class ValueDrag : public DragFloatValueInteraction
{
  public:
    // Copies the limits at each press, so after a change to the shared range a new press, or
    // prepare(), is needed before these fields follow. Bit 0x1 of the modifiers selects fine
    // dragging.
    bool onMouseDown(const vecT<float>*, uint32_t modifiers, int32_t row) override
    {
        mMinValue = getMinValue(row);
        mMaxValue = getMaxValue(row);
        mDefaultValue = getDefaultValue(row);
        mRange = mMaxValue - mMinValue;
        mFine = (modifiers & 0x1) != 0;
        return true;
    }
    // A row outside the list reads as 0, and writing to one does nothing.
    float getValue(int32_t row) override { return valid(row) ? sharedRows().values[size_t(row)] : 0.f; }
    void setValue(int32_t row, float value) override
    {
        if (valid(row)) sharedRows().values[size_t(row)] = value;
    }
    float getMinValue(int32_t) override { return sharedRows().minValue; }
    float getMaxValue(int32_t) override { return sharedRows().maxValue; }
    float getDefaultValue(int32_t) override { return sharedRows().defaultValue; }
    void setSensitivity(float s) { mSensitivity = s; }
    void setOrientation(int32_t o) { mOrientation = o; }
    // Presses at the origin without a mouse event, to load the limits and the fine flag for a row.
    void prepare(int32_t row, bool fine)
    {
        const vecT<float> p{};
        mouseDown(&p, fine ? 1u : 0u, row);
    }

  private:
    static bool valid(int32_t row) { return row >= 0 && size_t(row) < sharedRows().values.size(); }
};

class StepDrag : public DragIntValueInteraction
{
  public:
    // The range is fixed here, not at a press. setValue does not clamp, so a value stored directly
    // must stay within 0 to 7 to have a name.
    StepDrag() { mMaxValue = 7; }
    int32_t getValue(int32_t row) override { return valid(row) ? sharedRows().steps[size_t(row)] : 0; }
    void setValue(int32_t row, int32_t value) override
    {
        if (valid(row)) sharedRows().steps[size_t(row)] = value;
    }
    int32_t getDisplayIndex(int32_t row) override { return getValue(row); }
    void setSensitivity(float s) { mSensitivity = s; }

  private:
    static bool valid(int32_t row) { return row >= 0 && size_t(row) < sharedRows().steps.size(); }
};

class ToggleAddRow : public AbstractTriggerColumnInteraction
{
  public:
    bool onMouseDown(const vecT<float>*, uint32_t, int32_t) override
    {
        mTable->setShowAddRow(!mTable->getShowAddRow());
        // The work is done by the press itself, so no drag follows.
        return false;
    }
};

class NoAction : public AbstractTriggerColumnInteraction
{
  public:
    bool onMouseDown(const vecT<float>*, uint32_t, int32_t) override { return false; }
};

class TestTable : public HB_View_AbstractTableControl
{
  public:
    TestTable(HB_ViewMan* viewMan, const HB_Rect* bounds, std::vector<AbstractTableColumn*> extra = {})
        : HB_View_AbstractTableControl(viewMan, bounds, columnsWith(std::move(extra)),
                                       {new TableToolbarAddRowButton("Add", new ToggleAddRow, 0),
                                        new TableToolbarDeleteAllButton("Clear", new NoAction, 1)})
    {
        createButtonActions();
        updateLayout();
        setVisible(true);
    }
    const char* getTypeName() const override { return "TestTable"; }
    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds)
    {
        return new TestTable(viewMan, bounds);
    }
    int32_t getNumRows() override { return static_cast<int32_t>(sharedRows().values.size()); }
    // There is nothing to rebuild, as the rows live in the shared list; the count shows how often
    // the base class asked.
    void updateRows() override { ++updates; }
    void drawRow(HB_Context* context, int32_t row, int state, float y) override
    {
        // Noted before the base class draws. The list keeps growing until the test clears it.
        drawn.push_back({row, state});
        HB_View_AbstractTableControl::drawRow(context, row, state, y);
    }
    // The casts here and below rely on columnsWith() putting these two columns first.
    ValueDrag* valueDrag() { return static_cast<ValueDrag*>(getColumns()[0]->getInteraction()); }
    StepDrag* stepDrag() { return static_cast<StepDrag*>(getColumns()[1]->getInteraction()); }

    struct DrawnRow
    {
        int32_t row;
        int state;
        bool operator==(const DrawnRow&) const = default;
    };
    std::vector<DrawnRow> drawn;
    int updates = 0;

  private:
    // Static because it runs while the base class's arguments are being built, before there is an
    // object. Extra columns go at the end, so the value and step columns keep indices 0 and 1.
    static std::vector<AbstractTableColumn*> columnsWith(std::vector<AbstractTableColumn*> extra)
    {
        std::vector<AbstractTableColumn*> columns{
            new GenericTableColumn_FloatValueSlider("Value", 1, 1, new ValueDrag),
            new GenericTableColumn_Enum("Step", 1, 2, new StepDrag, kStepNames, 8),
        };
        columns.insert(columns.end(), extra.begin(), extra.end());
        return columns;
    }
};

inline HB_ControlTypeInfo testTableType()
{
    return HB_ControlTypeInfo{"TestTable", 300, 100, 0, TestTable::create};
}

} // namespace tabletest
