#pragma once
/* HB_ViewGraphicControl: the edit-mode workbench of graphic stacks. It paints the stack it edits
   into its area, shows a property bar for itself along the top edge (the selection's x, y, w, h and
   the stack's drawing value) and one for the single selected element along the bottom edge, moves
   and resizes the selected elements with the mouse, drags or wheels bar values, and creates
   stacks, folders and layers from its context menu. An attached node view lists the stack's
   element tree. The control owns none of the stacks, folders or layers it makes: they belong to
   the view manager's graphic list and the stack's tree. GUI thread only. */

#include "Core/Control/HB_ViewControl.h"
#include "Graphics/HB_View_StackElement.h"

#include <array>
#include <functional>
#include <memory>

class HB_View_StackGraphic;

// What the control needs of the node view that lists a stack's element tree.
class HB_StackNodeClient
{
  public:
    virtual ~HB_StackNodeClient() = default;
    virtual void setRootNode(HB_ViewNode* root) = 0;
};

class HB_ViewGraphicControl : public HB_ViewControl, public iView_StackController
{
  public:
    enum DragMode : int32_t
    {
        k_GraphicControlDrag_ElementProperty = 0,
        k_GraphicControlDrag_Move = 1,
        k_GraphicControlDrag_Resize = 2,
        k_GraphicControlDrag_ResizeUniform = 3,
        k_GraphicControlDrag_ControlProperty = 4,
    };
    static constexpr int kNumControlProperties = 5;
    static constexpr float kBarHeight = 40.f;
    static constexpr float kMinElementSide = 10.f; // a resize drag shrinks no selected element below it
    // Menu commands: number << 16 | kind.
    static constexpr int32_t kKindStack = 5, kKindGraphic = 4, kKindNodeView = 16;
    static constexpr int32_t kNewStack = 500, kNewFolder = 501, kChooseStack = 502, kAddNew = 503;

    HB_ViewGraphicControl(HB_ViewMan* viewMan, const HB_Rect* bounds);
    ~HB_ViewGraphicControl() override;

    const char* getTypeName() const override { return "GraphicControl"; }
    bool canWriteScript() const override { return true; } // blendMode and clientNodeView are its own lines
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>*, uint32_t) override {}
    void mouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* p, int phase) override;
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen, const HB_NativeMenuEntry* item) override;
    void draw(HB_Context* context, const HB_Rect& area) override;
    void boundsChanged() override;
    void outputControl(FILE* file) override;
    void outputProperties(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    int32_t performEditMenu(vecT<float> point, bool popUp) override;

    virtual void updateControlProperties();
    virtual void drawControlProperties(HB_Context* context);
    virtual void drawElementProperties(HB_Context* context);
    void StackHasChanged() override;

    HB_View_StackGraphic* getStack() const { return mStack; }
    void setStack(HB_View_StackGraphic* stack);
    HB_ViewControl* getClientNodeView() const { return mClientNodeView; }
    // The control must be a node view; null detaches.
    void attachNodeView(HB_ViewControl* nodeView);
    int32_t getBlendMode() const { return mBlendMode; }
    float getValue() const { return mValue; }
    DragMode getDragMode() const { return mDragMode; }
    const HB_Rect& getSelectionBounds() const { return mSelectionBounds; }

  private:
    using Descriptor = HB_View_Property::Descriptor;
    struct Bar
    {
        const Descriptor* descriptors;
        int count;
        float top;
    };
    Bar controlBar() const;
    Bar elementBar(); // through the element cache
    // The column of the bar that p hits; -1 when none.
    int hitColumn(const Bar& bar, vecT<float> p) const;
    void drawBar(HB_Context* context, const Bar& bar);
    bool contextMenu(vecT<float> point);
    void selectedElements(const std::function<void(HB_View_StackElement&)>& visit) const;
    void moveSelection(float dx, float dy);
    void resizeSelection(float rx, float ry, bool centred);
    void dragControlProperty(float dy);
    void createStack();
    void createFolder();
    void addFilterLayer(const char* entry);
    void addGraphicLayer(HB_Graphic* graphic, int32_t slot);
    void addLayer(HB_View_StackElement* layer);
    void redrawNodeView();
    void handOverRoot();
    int handleContextCommand(vecT<float> point, const HB_NativeMenuEntry* item);

    HB_View_StackGraphic* mStack = nullptr;   // borrowed from the view manager's graphic list
    HB_ViewControl* mClientNodeView = nullptr; // borrowed; forgotten when it goes
    int32_t mBlendMode = 1;
    float mValue = 0.f;
    std::unique_ptr<HB_Context> mOffscreen;
    vecT<float> mLastPoint;
    DragMode mDragMode = k_GraphicControlDrag_Move;
    int32_t mElementPropertyIndex = -1;
    int32_t mControlPropertyIndex = -1;
    std::array<Descriptor, HB_View_Property::kMaxDescriptors> mElementDescriptors{};
    int mElementDescriptorCount = 0;
    HB_View_StackElement* mElementSource = nullptr; // borrowed from the stack's tree
    std::array<Descriptor, kNumControlProperties> mControlDescriptors{};
    int mControlDescriptorCount = 0;
    HB_Rect mSelectionBounds;
};
