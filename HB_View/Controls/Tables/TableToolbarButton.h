#pragma once
/* The buttons under a table's rows: a labelled box that the table places and whose press goes to
   the button's trigger interaction with the table's selected line. The add-row button is drawn
   inactive while the add-row line shows; the delete-all button only looks active while the table
   has rows and its attached pane is hidden. GUI thread only. */

#include "Controls/Tables/AbstractTableColumnInteraction.h"
#include "Controls/Tables/HB_ViewControl_Element.h"

#include <memory>
#include <string>

class HB_Context;

class TableToolbarButton : public HB_ViewControl_Element
{
  public:
    // Takes ownership of the interaction; hasDefaultOffset gives the offset property a default of 50.
    TableToolbarButton(const char* label, AbstractTriggerColumnInteraction* interaction,
                       int32_t hasDefaultOffset);
    ~TableToolbarButton() override = default;

    int getProperties(HB_View_Property::Descriptor* descriptors) override;
    void setTable(HB_View_AbstractTableControl* table);
    virtual void onTableSet() {}
    // state 1 inactive colours, otherwise normal
    virtual void draw(HB_Context* context, int state, float rowHeight);
    float getX() const { return mX; }
    float getY() const { return mY; }
    float getHeight() const { return mHeight; }
    float getWidth() const { return mWidth; }
    const std::string& getLabel() const { return mLabel; }
    float getOffsetX() const { return mOffsetX; }
    void setX(float x) { mX = x; }
    void setY(float y) { mY = y; }
    void setHeight(float height) { mHeight = height; }
    void setWidth(float width) { mWidth = width; }
    virtual std::string getWidthPropertyName() const { return "width" + mLabel; }
    virtual std::string getOffsetXPropertyName() const { return "offsetX" + mLabel; }
    AbstractTriggerColumnInteraction* getInteraction() const { return mInteraction.get(); }

  protected:
    HB_View_AbstractTableControl* mTable = nullptr; // borrowed: the owner

  private:
    int32_t mHasDefaultOffset;
    float mX = 0.f, mY = 0.f, mWidth = 100.f, mHeight = 100.f, mOffsetX = 10.f; // y from the rows top
    std::string mLabel;
    std::unique_ptr<AbstractTriggerColumnInteraction> mInteraction;
};

class TableToolbarAddRowButton : public TableToolbarButton
{
  public:
    using TableToolbarButton::TableToolbarButton;
    void draw(HB_Context* context, int state, float rowHeight) override;
};

class TableToolbarDeleteAllButton : public TableToolbarButton
{
  public:
    using TableToolbarButton::TableToolbarButton;
    void draw(HB_Context* context, int state, float rowHeight) override;
};
