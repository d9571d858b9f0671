/*
 * Keeps the press state of a cell interaction and turns drags into clamped value changes. A press
 * stores the row, the drag and double-click handlers then edit that row, and the release ends the
 * active state.
 */
#include "Controls/Tables/AbstractTableColumnInteraction.h"

#include "Controls/Tables/HB_View_AbstractTableControl.h"
#include "Core/Log/HB_STD_Log.h"

#include <algorithm>
#include <cmath>

void AbstractTableColumnInteraction::setTable(HB_View_AbstractTableControl* table)
{
    mTable = table;
    onTableSet();
}

bool AbstractTableColumnInteraction::mouseDown(const vecT<float>* p, uint32_t modifiers, int32_t row)
{
    // Row and active state are set before the hook, so onMouseDown can rely on both.
    mRow = row;
    mActive = true;
    return onMouseDown(p, modifiers, row);
}

void AbstractTableColumnInteraction::mouseUp(const vecT<float>* p)
{
    mActive = false;
    onMouseUp(p);
}

void AbstractTableColumnInteraction::doubleClick(const vecT<float>* p, uint32_t modifiers)
{
    // The press is ended first; mRow survives it and tells onDoubleClick which row to reset.
    mouseUp(p);
    onDoubleClick(p, modifiers);
}

bool DragIntValueInteraction::onMouseDrag(const vecT<float>*, vecT<float> delta)
{
    const float d = delta.y * mSensitivity;
    if (std::fabs(d) < 1.f) return false; // the movement accumulates until it makes a step
    // The cast drops the fraction: a d of -3.7 raises 64 to 67.
    int32_t value = getValue(mRow) - static_cast<int32_t>(d);
    value = std::max(value, mMinValue);
    value = std::min(value, mMaxValue);
    if (value == getValue(mRow)) return false;
    setValue(mRow, value);
    return true;
}

bool DragFloatValueInteraction::onMouseDrag(const vecT<float>*, vecT<float> delta)
{
    float a = 0.f;
    if (mOrientation == 0)
        a = delta.y;
    else if (mOrientation == 1)
        a = -delta.x;
    else
        HB_STD::debugPrint("DragFloatValueInteraction::onMouseDrag: you forgot something here");
    if (std::fabs(a) < 0.2f) return false;
    // Ten pixels up with a range of 200 and sensitivity 1 raise the value by 20, or by 0.2 when
    // fine.
    float change = a * (mRange / 100.f) * mSensitivity;
    if (mFine) change *= 0.01f;
    const float old = getValue(mRow);
    const float value = std::min(mMaxValue, std::max(mMinValue, old - change));
    if (value == old) return false;
    setValue(mRow, value);
    return true;
}

void DragFloatValueInteraction::onDoubleClick(const vecT<float>*, uint32_t)
{
    // The add row has the index getNumRows and no data behind it, so there is nothing to reset.
    if (mTable && mRow == mTable->getNumRows() && mTable->getShowAddRow()) return;
    setValue(mRow, mDefaultValue);
}
