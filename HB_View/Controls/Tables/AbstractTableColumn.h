#pragma once
/* The columns of a table: one cell position in every row. A column owns its interaction, which
   edits the table's model; the table lays the columns out (x, and the width of square trigger
   cells), gives their colour and graphic slots indexes among its own and asks each to draw its
   cell on every shown line. The generic kinds: a trigger (a square with a graphic), an enum (a
   name from a list), a bar slider with a handle, and a value display. GUI thread only. */

#include "Controls/Tables/AbstractTableColumnInteraction.h"
#include "Controls/Tables/HB_ViewControl_Element.h"
#include "Core/Params/HB_ConstantTables.h"

#include <memory>
#include <string>

class HB_Colour;
class HB_Context;

class AbstractTableColumn : public HB_ViewControl_Element
{
  public:
    static constexpr int32_t kIdInert = -1;     // presses do nothing
    static constexpr int32_t kIdScrollBar = -2; // presses act on the table's scroll bar

    // Takes ownership of the interaction.
    AbstractTableColumn(const char* name, int32_t textAlignment, int32_t id,
                        AbstractTableColumnInteraction* interaction);
    ~AbstractTableColumn() override = default;

    int getProperties(HB_View_Property::Descriptor* descriptors) override;
    AbstractTableColumnInteraction* getInteraction() const { return mInteraction.get(); }
    std::string getName() const { return mName; }
    virtual std::string getHeaderText() const { return mName; }
    int32_t getId() const { return mId; }
    float getWidth() const { return mWidth; }
    void setWidth(float width) { mWidth = width; }
    void setX(float x) { mX = x; }
    float getX() const { return mX; }
    int32_t getTextAlignment() const { return mTextAlignment; }
    virtual std::string getWidthPropertyName() const;
    virtual bool isTrigger() const { return false; } // square cells: the table sets width = row height
    void setTable(HB_View_AbstractTableControl* table);
    virtual void onTableSet() {}
    // y from the control top; background may be null (not filled).
    virtual void drawCell(HB_Context* context, int32_t row, const HB_Colour* frame, const HB_Colour* text,
                          const HB_Colour* background, float y, float rowHeight) = 0;

  protected:
    HB_View_AbstractTableControl* mTable = nullptr; // borrowed: the owner

  private:
    std::string mName;
    float mWidth = 100.f;
    float mX = 0.f;
    int32_t mId;
    int32_t mTextAlignment; // 0 left, 1 centre, 2 right
    std::unique_ptr<AbstractTableColumnInteraction> mInteraction;
};

class GenericTableColumn_Trigger : public AbstractTableColumn
{
  public:
    GenericTableColumn_Trigger(const char* name, int32_t textAlignment, int32_t id,
                               AbstractTableColumnInteraction* interaction, const char* graphicSlotName);
    bool isTrigger() const override { return true; }
    void drawCell(HB_Context* context, int32_t row, const HB_Colour* frame, const HB_Colour* text,
                  const HB_Colour* background, float y, float rowHeight) override;

  private:
    int32_t mGraphicIndex = 0;
};

class GenericTableColumn_NoHeaderTrigger : public GenericTableColumn_Trigger
{
  public:
    using GenericTableColumn_Trigger::GenericTableColumn_Trigger;
    std::string getHeaderText() const override { return {}; }
};

// Shows names[getDisplayIndex(row)] of an int interaction; an index outside the names shows "?".
class GenericTableColumn_Enum : public AbstractTableColumn
{
  public:
    // names: borrowed, count entries
    GenericTableColumn_Enum(const char* name, int32_t textAlignment, int32_t id,
                            IntValueInteraction* interaction, const HB_Name32* names, int32_t count);
    void drawCell(HB_Context* context, int32_t row, const HB_Colour* frame, const HB_Colour* text,
                  const HB_Colour* background, float y, float rowHeight) override;

  private:
    IntValueInteraction* mValues; // borrowed: the column's own interaction
    const HB_Name32* mValueNames;
    int32_t mNumValueNames;
};

class GenericTableColumn_FloatValueSlider : public AbstractTableColumn
{
  public:
    GenericTableColumn_FloatValueSlider(const char* name, int32_t textAlignment, int32_t id,
                                        DragFloatValueInteraction* interaction);
    int getProperties(HB_View_Property::Descriptor* descriptors) override;
    void drawCell(HB_Context* context, int32_t row, const HB_Colour* frame, const HB_Colour* text,
                  const HB_Colour* background, float y, float rowHeight) override;

  private:
    DragFloatValueInteraction* mValues; // borrowed: the column's own interaction
    float mValueBarHeightShrink = 5.f;
    float mValueBarHeightYOffset = 0.f;
    int32_t mGraphicUni = 0, mGraphicBi = 0;
    int32_t mColourHandleNeutral = 0, mColourHandle = 0, mColourMeter = 0;
};

class GenericTableColumn_FloatValueDisplay : public AbstractTableColumn
{
  public:
    GenericTableColumn_FloatValueDisplay(const char* name, int32_t textAlignment, int32_t id,
                                         DragFloatValueInteraction* interaction);
    void drawCell(HB_Context* context, int32_t row, const HB_Colour* frame, const HB_Colour* text,
                  const HB_Colour* background, float y, float rowHeight) override;

  private:
    DragFloatValueInteraction* mValues; // borrowed: the column's own interaction
};
