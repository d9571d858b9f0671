/*
 * Draws the cells of a table's columns and describes the properties that can be set on them. A
 * column declares its slots in its constructor by giving the address of an int field; the owning
 * table later writes the slot's index there, and drawCell uses it to look up colours and graphics
 * in the table. Drawing therefore needs setTable to have run first. The typed columns keep a
 * second, typed pointer to the interaction that the base class owns and read the row's value
 * through it at each draw, so no row data is stored here.
 */
#include "Controls/Tables/AbstractTableColumn.h"

#include "Controls/Tables/HB_View_AbstractTableControl.h"
#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"

#include <cmath>
#include <cstdio>

namespace
{

// The name is cut to 30 characters, so two long names that differ only after that end up as the
// same property name.
HB_View_Property::Descriptor columnFloat(const char* name, float* field, float min, float max, float def,
                                         float step)
{
    char cut[32];
    copyElementName(cut, name);
    return HB_View_Property::describe(cut, HB_View_Property::kFloat, nullptr, field, min, max, def, step);
}

// A slot without a graphic draws nothing, which makes column graphics optional.
void drawSlotGraphic(HB_View_AbstractTableControl* table, int32_t index, HB_Context* context,
                     const HB_Rect& box)
{
    if (HB_Graphic* graphic = table->getGraphic(index)) graphic->drawDefault(context, box, 0.f);
}

} // namespace

// A null name is stored as an empty one. An empty name is only reported: the width property is
// then called just "width", and a second such column would get the same name unless it overrides
// getWidthPropertyName.
AbstractTableColumn::AbstractTableColumn(const char* name, int32_t textAlignment, int32_t id,
                                         AbstractTableColumnInteraction* interaction)
    : mName(name ? name : ""), mId(id), mTextAlignment(textAlignment), mInteraction(interaction)
{
    if (mName.empty())
        HB_STD::debugPrint("if you want to define a column without header/headline. you should override "
                           "getWidthPropertyName as the name is defining the with propertys name.");
}

std::string AbstractTableColumn::getWidthPropertyName() const
{
    return "width" + mName;
}

// The name comes from the virtual getWidthPropertyName, so an override changes it here too. The
// descriptor holds the address of mWidth, so writing through it changes the column directly. The
// return value is the number of descriptors written; subclasses append from there.
int AbstractTableColumn::getProperties(HB_View_Property::Descriptor* descriptors)
{
    descriptors[0] = columnFloat(getWidthPropertyName().c_str(), &mWidth, 10.f, 350.f, 100.f, 1.f);
    return 1;
}

// mTable is stored before the hook runs, so onTableSet can already use the table. The interaction
// is told last, when the column is complete; a column may have none.
void AbstractTableColumn::setTable(HB_View_AbstractTableControl* table)
{
    mTable = table;
    onTableSet();
    if (mInteraction) mInteraction->setTable(table);
}

GenericTableColumn_Trigger::GenericTableColumn_Trigger(const char* name, int32_t textAlignment, int32_t id,
                                                       AbstractTableColumnInteraction* interaction,
                                                       const char* graphicSlotName)
    : AbstractTableColumn(name, textAlignment, id, interaction)
{
    addGraphicSlot(graphicSlotName, &mGraphicIndex);
}

void GenericTableColumn_Trigger::drawCell(HB_Context* context, int32_t, const HB_Colour* frame,
                                          const HB_Colour*, const HB_Colour*, float y, float)
{
    const HB_Rect& b = mTable->getBounds();
    // The width serves for both sides because the table sets a trigger's width to the row height.
    // The half-pixel inset keeps the one-pixel stroke inside the cell. Rectangles need the
    // control's origin added, while drawCellText below is passed x and y without it.
    const HB_Rect box{b.x + getX() + 0.5f, b.y + y + 0.5f, getWidth() - 1.f, getWidth() - 1.f};
    context->setColour(frame);
    context->strokeRect(box, 1.f);
    drawSlotGraphic(mTable, mGraphicIndex, context, box);
}

GenericTableColumn_Enum::GenericTableColumn_Enum(const char* name, int32_t textAlignment, int32_t id,
                                                 IntValueInteraction* interaction, const HB_Name32* names,
                                                 int32_t count)
    : AbstractTableColumn(name, textAlignment, id, interaction), mValues(interaction), mValueNames(names),
      mNumValueNames(count)
{
}

void GenericTableColumn_Enum::drawCell(HB_Context* context, int32_t row, const HB_Colour* frame,
                                       const HB_Colour* text, const HB_Colour* background, float y, float)
{
    // The index is checked against the list at each draw, so a model value without a name shows
    // "?" and does not read past the array.
    const int32_t index = mValues->getDisplayIndex(row);
    const char* name = mValueNames && index >= 0 && index < mNumValueNames ? mValueNames[index] : "?";
    mTable->drawCellText(context, name, frame, text, background, getX(), y, getWidth(), getTextAlignment());
}

GenericTableColumn_FloatValueSlider::GenericTableColumn_FloatValueSlider(
    const char* name, int32_t textAlignment, int32_t id, DragFloatValueInteraction* interaction)
    : AbstractTableColumn(name, textAlignment, id, interaction), mValues(interaction)
{
    addGraphicSlot("backGroundImageUni", &mGraphicUni);
    addGraphicSlot("backGroundImageBi", &mGraphicBi);
    addColourSlot("SliderHandleNeutral", &mColourHandleNeutral);
    addColourSlot("SliderHandle", &mColourHandle);
    addColourSlot("ValueMeter", &mColourMeter);
}

// Appends to the base descriptors: with one from the base, the two here take places 1 and 2 and 3
// is returned.
int GenericTableColumn_FloatValueSlider::getProperties(HB_View_Property::Descriptor* descriptors)
{
    const int n = AbstractTableColumn::getProperties(descriptors);
    descriptors[n] = columnFloat("valueBarHeightShrink", &mValueBarHeightShrink, 0.f, 20.f, 5.f, 0.1f);
    descriptors[n + 1] =
        columnFloat("valueBarHeightYOffset", &mValueBarHeightYOffset, -10.f, 10.f, 0.f, 0.1f);
    return n + 2;
}

void GenericTableColumn_FloatValueSlider::drawCell(HB_Context* context, int32_t row, const HB_Colour* frame,
                                                   const HB_Colour* text, const HB_Colour* background,
                                                   float y, float rowHeight)
{
    // These are read before hasNoValue is asked, so an interaction must be able to answer them for
    // a row without a value as well.
    const float v = mValues->getValue(row), d = mValues->getDefaultValue(row);
    const float lo = mValues->getMinValue(row), hi = mValues->getMaxValue(row);
    const bool bipolar = lo < 0.f;
    // p is the handle's position as a fraction of the width. A negative minimum puts zero in the
    // middle: for -12 to 12, the value 6 gives 6 / 12 * 0.5 + 0.5 = 0.75. Otherwise it runs from
    // the minimum: 45 in 20 to 120 gives 0.25. The tests for hi avoid a division by zero.
    float p = 0.f;
    if (bipolar)
        p = hi != 0.f ? v / hi * 0.5f + 0.5f : 0.5f;
    else if (hi != lo)
        p = (v - lo) / (hi - lo);
    const HB_Colour* handle = mTable->getColour(mColourHandle);
    // Half the width of the handle is kept free on both sides, so the triangle stays within the
    // cell at p = 0 and p = 1. Without a handle colour the bar may use the full width.
    const float inset = handle ? 3.5f : 0.f;
    const HB_Rect& b = mTable->getBounds();
    const HB_Rect box{b.x + getX() + 0.5f, b.y + y + 0.5f, getWidth() - 1.f, rowHeight - 1.f};
    if (background)
    {
        context->setColour(background);
        context->fillRect(HB_Rect{box.x + 0.5f, box.y + 0.5f, box.w - 1.f, box.h - 1.f});
    }
    context->setColour(frame);
    context->strokeRect(box, 1.2f);
    const HB_Rect inner{box.x + inset, box.y, box.w - 2.f * inset, box.h};
    drawSlotGraphic(mTable, bipolar ? mGraphicBi : mGraphicUni, context, inner);
    if (mValues->hasNoValue(row))
    {
        // The null background keeps the text from filling over the graphic just drawn.
        mTable->drawCellText(context, "-", frame, text, nullptr, getX(), y, getWidth(), getTextAlignment());
        return;
    }
    float barX = inner.x, barW = p * inner.w;
    if (bipolar)
    {
        // The bar spans from the middle to the handle. With an inner width of 100, p = 0.25 starts
        // it at 25 and p = 0.75 at 50, both 25 wide; p = 0.5 gives no bar.
        barX = p <= 0.5f ? inner.x + p * inner.w : inner.x + 0.5f * inner.w;
        barW = std::fabs(p - 0.5f) * inner.w;
    }
    // The shrink applies at top and bottom: a row height of 20 gives an inner height of 19, and
    // the default 5 leaves 19 - 2 * 5.5 = 8 for the bar.
    const float s = mValueBarHeightShrink + 0.5f;
    if (barW > 0.f && mTable->getColour(mColourMeter))
    {
        context->setColour(mTable->getColour(mColourMeter));
        context->fillRect(HB_Rect{barX, inner.y + s + mValueBarHeightYOffset, barW, inner.h - 2.f * s});
    }
    if (!handle) return;
    const float hx = inner.x + p * inner.w;
    const vec2 corners[3] = {{hx - 3.5f, inner.y}, {hx, inner.y + inner.h / 2.f}, {hx + 3.5f, inner.y}};
    // The comparison is exact, so a value merely close to the default keeps the normal handle
    // colour.
    context->setColour(v == d ? mTable->getColour(mColourHandleNeutral) : handle);
    std::vector<vec2> path(corners, corners + 3);
    context->fillPath(path);
}

GenericTableColumn_FloatValueDisplay::GenericTableColumn_FloatValueDisplay(
    const char* name, int32_t textAlignment, int32_t id, DragFloatValueInteraction* interaction)
    : AbstractTableColumn(name, textAlignment, id, interaction), mValues(interaction)
{
}

void GenericTableColumn_FloatValueDisplay::drawCell(HB_Context* context, int32_t row, const HB_Colour* frame,
                                                    const HB_Colour* text, const HB_Colour* background,
                                                    float y, float)
{
    char value[64] = "-";
    // %f prints six decimals, so 0.5 shows as 0.500000. Even the largest float fits in the 64
    // characters.
    if (!mValues->hasNoValue(row)) std::snprintf(value, sizeof value, "%f", static_cast<double>(mValues->getValue(row)));
    mTable->drawCellText(context, value, frame, text, background, getX(), y, getWidth(), getTextAlignment());
}
