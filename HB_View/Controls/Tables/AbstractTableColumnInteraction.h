#pragma once
/* The interactions of a table's cells: each column and toolbar button owns one, which turns mouse
   events on a cell into an edit of the table's model. A press makes an interaction active (drag
   kinds report it through isActive) and the table passes drags only to active ones; every
   interaction gets the mouse-up. Rows are absolute data-row indexes. GUI thread only. */

#include "Core/Objects/HB_Rect.h"

#include <cstdint>

class HB_View_AbstractTableControl;

class AbstractTableColumnInteraction
{
  public:
    virtual ~AbstractTableColumnInteraction() = default;
    virtual void onTableSet() {}
    virtual void setTable(HB_View_AbstractTableControl* table);
    virtual bool hasNoValue(int32_t /*row*/) { return false; }
    virtual bool mouseDown(const vecT<float>* p, uint32_t modifiers, int32_t row);
    virtual bool onMouseDown(const vecT<float>* p, uint32_t modifiers, int32_t row) = 0;
    // true: handled, the table remembers the pointer; false lets the movement accumulate
    virtual bool onMouseDrag(const vecT<float>* p, vecT<float> delta) = 0;
    virtual void onMouseUp(const vecT<float>* /*p*/) {}
    virtual void mouseUp(const vecT<float>* p);
    virtual void onDoubleClick(const vecT<float>* /*p*/, uint32_t /*modifiers*/) {}
    virtual void doubleClick(const vecT<float>* p, uint32_t modifiers);
    virtual bool isActive() const { return mActive; }
    int32_t getRow() const { return mRow; }

  protected:
    HB_View_AbstractTableControl* mTable = nullptr; // borrowed: the table that owns the column
    int32_t mRow = 0;                               // absolute row of the last press
    bool mActive = false;
};

// A one-shot action on press (the subclass's onMouseDown); never active, never dragged.
class AbstractTriggerColumnInteraction : public AbstractTableColumnInteraction
{
  public:
    bool onMouseDrag(const vecT<float>*, vecT<float>) override { return false; }
    bool isActive() const override { return false; }
};

class IntValueInteraction : public AbstractTableColumnInteraction
{
  public:
    virtual int32_t getValue(int32_t row) = 0;
    virtual void setValue(int32_t row, int32_t value) = 0;
    // Which entry of the column's names a cell shows.
    virtual int32_t getDisplayIndex(int32_t row) = 0;
};

// Vertical drags step the value: up raises it, sensitivity steps per pixel.
class DragIntValueInteraction : public IntValueInteraction
{
  public:
    bool onMouseDown(const vecT<float>*, uint32_t, int32_t) override { return true; }
    bool onMouseDrag(const vecT<float>* p, vecT<float> delta) override;

  protected:
    float mSensitivity = 1.f; // steps per pixel
    int32_t mMinValue = 0;
    int32_t mMaxValue = 127;
};

// Opens a value menu on press (the subclass builds it with the table's addValueMenuItems).
class ValueChooserMenuInteraction : public IntValueInteraction
{
  public:
    bool onMouseDrag(const vecT<float>*, vecT<float>) override { return false; }
    bool isActive() const override { return false; }
    int32_t getDisplayIndex(int32_t row) override { return getValue(row); }
};

// Drags move the value by sensitivity percent of the range per pixel (a hundredth of it when fine);
// a double click restores the default. The subclass fills the bounds and fine on press.
class DragFloatValueInteraction : public AbstractTableColumnInteraction
{
  public:
    bool onMouseDrag(const vecT<float>* p, vecT<float> delta) override;
    void onDoubleClick(const vecT<float>* p, uint32_t modifiers) override;
    virtual float getValue(int32_t row) = 0;
    virtual void setValue(int32_t row, float value) = 0;
    virtual float getMinValue(int32_t row) = 0;
    virtual float getMaxValue(int32_t row) = 0;
    virtual float getDefaultValue(int32_t row) = 0;

  protected:
    float mSensitivity = 1.f; // percent of the range per pixel
    float mMinValue = 0.f;
    float mMaxValue = 1.f;
    float mDefaultValue = 0.f;
    float mRange = 1.f; // maximum - minimum
    bool mFine = false;
    int32_t mOrientation = 0; // 0 vertical, 1 horizontal
};
