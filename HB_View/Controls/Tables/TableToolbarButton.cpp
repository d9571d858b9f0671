/*
 * Draws labelled toolbar boxes through the owning table, using its colours and cell text drawing.
 * A button does nothing visible until setTable has run, which also hands the table to the owned
 * interaction. The two derived buttons work out their own active state and ignore the one passed
 * in.
 */
#include "Controls/Tables/TableToolbarButton.h"

#include "Controls/Tables/HB_View_AbstractTableControl.h"

namespace
{

HB_View_Property::Descriptor buttonFloat(const std::string& name, float* field, float min, float max,
                                         float def)
{
    // The name goes through a 32-character buffer, so long labels may not survive whole.
    char cut[32];
    copyElementName(cut, name.c_str());
    return HB_View_Property::describe(cut, HB_View_Property::kFloat, nullptr, field, min, max, def, 1.f);
}

} // namespace

TableToolbarButton::TableToolbarButton(const char* label, AbstractTriggerColumnInteraction* interaction,
                                       int32_t hasDefaultOffset)
    : mHasDefaultOffset(hasDefaultOffset), mLabel(label ? label : ""), mInteraction(interaction)
{
}

// Fills two descriptors, so the caller must provide room for both. They point at this button's
// fields, and the label is part of their names: "Add" gives "widthAdd" and "offsetXAdd".
int TableToolbarButton::getProperties(HB_View_Property::Descriptor* descriptors)
{
    descriptors[0] = buttonFloat(getWidthPropertyName(), &mWidth, 1.f, 200.f, 100.f);
    descriptors[1] =
        buttonFloat(getOffsetXPropertyName(), &mOffsetX, 1.f, 200.f, mHasDefaultOffset ? 50.f : 0.f);
    return 2;
}

void TableToolbarButton::setTable(HB_View_AbstractTableControl* table)
{
    // Stored before onTableSet so that an override can already use mTable.
    mTable = table;
    onTableSet();
    if (mInteraction) mInteraction->setTable(table);
}

void TableToolbarButton::draw(HB_Context* context, int state, float)
{
    if (!mTable) return;
    using T = HB_View_AbstractTableControl;
    const bool inactive = state == 1;
    const HB_Colour* frame = mTable->getResolvedColour(inactive ? T::kBorderInactive : T::kBorder);
    const HB_Colour* text = mTable->getResolvedColour(inactive ? T::kTextInactive : T::kText);
    const HB_Colour* background =
        mTable->getResolvedColour(inactive ? T::kBackgroundInactive : T::kBackground);
    // mY counts from the top of the rows, hence the header offset.
    mTable->drawCellText(context, mLabel.c_str(), frame, text, background, mX,
                         mY + mTable->getHeaderOffsetY(), mWidth, 1);
}

void TableToolbarAddRowButton::draw(HB_Context* context, int, float rowHeight)
{
    TableToolbarButton::draw(context, mTable && mTable->getShowAddRow() ? 1 : 0, rowHeight);
}

void TableToolbarDeleteAllButton::draw(HB_Context* context, int, float rowHeight)
{
    HB_ViewControl* pane = mTable ? mTable->getDeleteAllPane() : nullptr;
    // An empty table, a missing pane or a pane already showing gives the inactive look.
    const bool active = pane && !pane->isVisible(true) && mTable->getNumRows() != 0;
    TableToolbarButton::draw(context, active ? 0 : 1, rowHeight);
}
