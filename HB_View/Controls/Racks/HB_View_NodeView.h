#pragma once
/* HB_View_NodeView: the GUI editor's list of a node tree ("NodeView"), one row per listed node,
   the children of one root node with open folders indented below them, down to depth 9. A row
   shows an eye (the hidden flag), a folder triangle, an icon, the name and the child count. The
   user hides and shows nodes by clicking or painting over the eyes, selects nodes, opens and
   closes folders, steps into a node or up to its parent, renames folders by double click and
   moves nodes before, after or into others by dragging. The graphic control of the GUI editor
   hands it the root folder of its graphic stack. GUI thread only. */

#include "Core/Control/HB_ViewControl.h"

#include <array>
#include <cstdint>

class HB_ViewNode;

class HB_View_NodeView : public HB_ViewControl
{
  public:
    enum ColourSlot : int
    {
        kColourBackground,
        kColourBorder,
        kColourText,
        kColourCellBack,
        kColourCellSelected,
        kNumColourSlots,
    };
    enum DragAction : int32_t
    {
        kHide,
        kShow,
        kSelect,
        kDeselect,
        kMove,
    };
    static constexpr float kRowHeight = 40.f;
    static constexpr float kIndent = 32.f;
    static constexpr float kHeaderHeight = 24.f;
    static constexpr int kDepthLimit = 10;
    static constexpr HB_AOMessage kMessageTextEdited = 68;

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_NodeView(HB_ViewMan* viewMan, const HB_Rect* bounds);

    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    const char* getTypeName() const override { return "NodeView"; }
    void doubleClick(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>* p, uint32_t modifiers) override;
    void mouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* p, int phase) override;
    void draw(HB_Context* context, const HB_Rect& area) override;

    // False when moved is the target or one of its ancestors below the root.
    virtual bool canInsert(HB_ViewNode* target, HB_ViewNode* moved);
    virtual void setRootNode(HB_ViewNode* node);

    // The node of the row at y (from the top of the list area) and its depth; null when none.
    HB_ViewNode* nodeAtRow(float y, int* depth);
    // The listed nodes under node in depth-first order; found receives the n-th and its depth.
    static int countRows(HB_ViewNode* node, int depth, int limit, HB_ViewNode** found, int n, int* foundDepth);
    void setSelectionAll(HB_ViewNode* node, bool selected, bool forced);
    int getScrollPosition() const { return mScrollPosition; }
    HB_ViewNode* getRootNode() const { return mRoot; }
    int32_t getDragAction() const { return mDragAction; }

  private:
    int visibleRows() const;
    void reset();
    void insertGrabbed(HB_ViewNode* target);
    void drawRow(HB_Context* context, HB_ViewNode* node, int depth, const HB_Rect& row, HB_Colour* text);

    // GUI thread only.
    HB_ViewNode* mRoot = nullptr; // borrowed: the graphic stack's tree
    int mScrollPosition = 0;
    int32_t mDragAction = kHide;
    HB_ViewNode* mGrabbed = nullptr; // borrowed
    float mDropPosition = 0.f;
    std::array<char, 32> mNameBuffer{};
    bool mRenaming = false;
};
