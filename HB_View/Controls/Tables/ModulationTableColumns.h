#pragma once
/* The columns and cell interactions of the modulation table: the routing's name (a chooser of free
   selectors on the add-row line), its depth as a slider dragged sideways and as a number dragged
   up and down (one undo step per drag), a delete trigger, and the "Add" button. GUI thread only. */

#include "Controls/Tables/AbstractTableColumn.h"

class HB_View_ModulationTable;

class ModulationTableTableColumn_Parameter : public AbstractTableColumn
{
  public:
    using AbstractTableColumn::AbstractTableColumn;
    void drawCell(HB_Context* context, int32_t row, const HB_Colour* frame, const HB_Colour* text,
                  const HB_Colour* background, float y, float rowHeight) override;
};

class ModulationTableTableColumn_ParameterInteraction : public ValueChooserMenuInteraction
{
  public:
    bool onMouseDown(const vecT<float>* p, uint32_t modifiers, int32_t row) override;
    int32_t getValue(int32_t) override { return 1; }
    void setValue(int32_t, int32_t) override {}
};

class ModulationTable_DragDepthInteraction : public DragFloatValueInteraction
{
  public:
    // axis: 0 vertical, 1 horizontal
    explicit ModulationTable_DragDepthInteraction(int32_t axis);
    bool onMouseDown(const vecT<float>* p, uint32_t modifiers, int32_t row) override;
    void onMouseUp(const vecT<float>* p) override;
    bool hasNoValue(int32_t row) override;
    float getValue(int32_t row) override;
    void setValue(int32_t row, float value) override;
    float getMinValue(int32_t row) override;
    float getMaxValue(int32_t row) override;
    float getDefaultValue(int32_t row) override;

  private:
    HB_View_ModulationTable* table() const;
};

class ModulationTableTableColumn_DeleteInteraction : public AbstractTriggerColumnInteraction
{
  public:
    bool onMouseDown(const vecT<float>* p, uint32_t modifiers, int32_t row) override;
};

class ModulationTable_AddNewRowInteraction : public AbstractTriggerColumnInteraction
{
  public:
    bool onMouseDown(const vecT<float>* p, uint32_t modifiers, int32_t row) override;
};
