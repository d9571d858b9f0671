#pragma once
/* HB_View_TreeGraph ("TreeGraph"): the GUI editor's layers panel. It lists the visible children of
   one control (root; the skin's root view until the designer steps elsewhere), one row each with
   an eye (shown in the editor or not), a type icon, a thumbnail of where the child sits in its
   parent, its name and the number of its own children. Pressing and dragging over the eyes hides
   and shows children in the editor, over the names selects and deselects them, and dragging a
   selected row to another row moves it before or after that row among its siblings, which is also
   their drawing order. The header steps up to root's parent, a row's right-end square down into it.
   GUI thread only; root and the dragged row are borrowed and let go when those controls go. */

#include "Core/Control/HB_ViewControl.h"

#include <cstdint>

class HB_View_TreeGraph : public HB_ViewControl
{
  public:
    enum PaintMode : int32_t
    {
        k_TreeViewPaintMode_Hide = 0,
        k_TreeViewPaintMode_Show = 1,
        k_TreeViewPaintMode_Select = 2,
        k_TreeViewPaintMode_Deselect = 3,
        k_TreeViewPaintMode_Move = 4,
    };
    enum ColourSlot
    {
        kSlotBackGround,
        kSlotBorder,
        kSlotText,
        kSlotCellBack,
        kSlotCellSelected,
        kNumColourSlots
    };

    HB_View_TreeGraph(HB_ViewMan* viewMan, const HB_Rect* bounds);

    const char* getTypeName() const override { return "TreeGraph"; }
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>* p, uint32_t modifiers) override;
    void mouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* p, int phase) override;
    void draw(HB_Context* context, const HB_Rect& area) override;
    // The row control at height y below the header, or null; may pull scroll back (see .cpp).
    virtual HB_ViewControl* getRowAt(int* depth, float y);

    HB_ViewControl* getRoot() const { return mRoot; }
    int32_t getScroll() const { return mScroll; }
    PaintMode getMode() const { return mMode; }
    int32_t getRowHeight() const { return mRowHeight; }
    int32_t getHeaderHeight() const { return mHeaderHeight; }

  private:
    void reset();
    void scrollRows(int dy);
    void drawRow(HB_Context* context, HB_ViewControl& row, HB_Rect rowRect, HB_Colour* textColour);
    float drawRowGraphic(HB_Context* context, HB_Graphic* graphic, const HB_Rect& inner);
    void drawThumbnail(HB_Context* context, HB_ViewControl& row, HB_Rect& inner);
    void drawRowTexts(HB_Context* context, HB_ViewControl& row, HB_Rect& inner, HB_Colour* textColour);

    // GUI thread only.
    int32_t mScroll = 0; // index of the first visible row
    int32_t mRowHeight = 40;
    int32_t mHeaderHeight = 24;
    HB_ViewControl* mRoot = nullptr;    // borrowed: whose children are listed; null: the root view
    HB_ViewControl* mDragged = nullptr; // borrowed: the row being moved
    float mDragY = 0.f;
    PaintMode mMode = k_TreeViewPaintMode_Hide;
};
