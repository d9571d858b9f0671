#pragma once
/* HB_View_ModuleSelector: the control type "ModuleSelector", one small button for every module a
   module grid can hold, under a collapsible header per display group. It reads three engine
   parameters: the grid's current block (which modules are placed), its default block (every module
   of the grid) and the text of display-group names. A button shows whether its module is placed
   (state 0) or free (state 1); the selector hands a chosen module to its delegate, the grid, which
   installs it into the cell the user clicked, and the delegate draws each module's picture.

   The children (a stack of headers, each with a line flow of state buttons) are built once, on the
   first layout pass after the groups are known; later passes only refresh button sizes and states.
   The selector lives inside a scroll view: it slides in from the right when the grid opens it for a
   cell and slides out again, beyond the scroll view's clip, when it is dismissed.

   Files: HB_View_ModuleSelector.cpp (ports, properties, groups, layout, drawing, messages),
   HB_View_ModuleSelectorInput.cpp (modes, mouse, preset menu, dragging out, sliding).
   GUI thread only. */

#include "Controls/Basic/HB_View_Delegates.h"
#include "Core/Layout/HB_Layout.h"
#include "Core/Control/HB_ViewControl.h"
#include "Exchange/HB_Clipboard.h"
#include "Model/HB_GridStructure.h"
#include "ViewMan/Core/HB_LayoutClient.h"

#include <map>
#include <string>
#include <vector>

class HB_View_Header;
struct HB_ModuleInfo;
namespace HB_StateButton
{
class Control;
}
namespace HB_Layout
{
class Stack;
class LineFlow;
} // namespace HB_Layout

class HB_View_ModuleSelector : public HB_ViewControl,
                               public HB_Layout::ResizeSetable,
                               public HB_EnflateListener,
                               public HB_LayoutClient,
                               public HB_View_MouseDelegate,
                               public HB_Clipboard::Initiator
{
  public:
    enum Mode : int32_t
    {
        kModeIdle,     // not in use: requests to change the visibility are ignored
        kModeChoosing, // shown for one grid cell: a click chooses, a context click offers presets
        kModeDragging  // pressing a free module's button drags it out
    };
    enum Port : int
    {
        kPortGrid,
        kPortDisplayGroups,
        kPortDefaultGrid,
        kNumPorts
    };
    enum ColourSlot : int
    {
        kColourBackground,
        kColourFrame,
        kColourHeaderBackground,
        kColourHeaderText,
        kColourHeaderFrame,
        kColourHeaderLine,
        kColourModuleActiveBackground, // then frame and text; inactive and during-drag follow alike
        kColourModuleInactiveBackground = kColourModuleActiveBackground + 3,
        kColourModuleDuringDragBackground = kColourModuleInactiveBackground + 3,
        kNumColourSlots = kColourModuleDuringDragBackground + 3
    };
    enum GraphicSlot : int
    {
        kGraphicBackground,
        kGraphicTriangleOpen,
        kGraphicTriangleClosed,
        kGraphicEmptyModuleSlot,
        kNumGraphicSlots
    };
    // Button states.
    static constexpr int kStatePlaced = 0, kStateFree = 1, kStateDuringDrag = 2;

    static constexpr HB_AOMessage kMessageVisibilityChanged = kListenedLayerChanged.message;
    static constexpr HB_AOMessage kMessagePresetListChanged = 71;
    static constexpr HB_AOMessage kMessageViewInitialized = 75;
    static constexpr HB_AOMessage kMessagePresetSelectionChanged = 127;

    // The grid's side: it installs a chosen module and draws the module pictures.
    class Delegate
    {
      public:
        // A negative id: nothing was chosen (a click on the free area).
        virtual void selectModule(int32_t moduleId) = 0;
        virtual void drawModule(HB_Context* context, const HB_Rect& r, int32_t moduleId) = 0;

      protected:
        ~Delegate() = default; // never deleted through the interface
    };

    struct Group
    {
        std::string name;
        HB_View_Header* header = nullptr;          // borrowed from the control tree once built
        std::vector<const HB_ModuleInfo*> modules; // borrowed from the view interface
    };

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_ModuleSelector(HB_ViewMan* viewMan, const HB_Rect* bounds);
    ~HB_View_ModuleSelector() override;

    const char* getTypeName() const override { return "ModuleSelector"; }
    // its settings are all descriptors: edit mode saves it whole
    bool canWriteScript() const override { return true; }
    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    int getProperties(HB_View_Property::Descriptor* descriptors) override { return getPropertyDescriptors(descriptors); }
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    void setParameterValue(int i, const void* value) override;
    void draw(HB_Context* context, const HB_Rect& area) override;
    void drawHierarchy(HB_Context* context, const HB_Rect& area, bool drawSelf, bool drawOverlays,
                       bool withSiblings) override;
    void collectVisibleTopControls(std::vector<HB_ViewControl*>&, int32_t) override {}
    int32_t performEditMenu(vecT<float> point, bool popUp) override;

    // The layout pass before each drawing.
    void layoutBeforeRepaint() override { updateLayout(); }
    void updateLayout();
    void enflateChanged(HB_View_Header* header) override { groupExpansionChanged(header); }
    void groupExpansionChanged(HB_View_Header* header);

    // --- input and sliding (HB_View_ModuleSelectorInput.cpp) ---
    void setVisible(bool on, uint32_t layerMask = kAllLayers, bool withSiblings = false) override;
    void doubleClick(const vecT<float>* p, uint32_t modifiers) override { mouseDown(p, modifiers); }
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void mouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* p, int phase) override;
    void mouseDelegate_doubleClick(HB_ViewControl*, const vecT<float>*, uint32_t) override {}
    bool mouseDelegate_mouseDown(HB_ViewControl* control, const vecT<float>* point, uint32_t flags) override;
    int mouseDelegate_mouseDrag(HB_ViewControl*, const vecT<float>*) override { return 0; }
    void mouseDelegate_mouseUp(HB_ViewControl* control, const vecT<float>* point) override;
    void mouseDelegate_mouseWheel(HB_ViewControl* control, int dx, int dy, uint32_t flags, const vecT<float>* point,
                                  int phase) override;
    void writeItems(HB_Clipboard::Clipboard& clipboard) override;
    uint32_t getAllowedOperations() const override;
    // The dragged module is named and labelled by its key; empty without a pressed module.
    std::string getSourceName() const override;
    HB_Clipboard::DragLabelStyle getDragLabelStyle(const HB_Clipboard::DataEntry& entry) const override;
    void dragEnded(int32_t operation, float x, float y) override;
    void showAnimated();
    void hideAnimated();

    void setDelegate(Delegate* delegate) { mDelegate = delegate; }
    Delegate* getDelegate() const { return mDelegate; }
    // The grid writes the mode directly: 1 when it opens the selector for a cell.
    void setMode(Mode mode) { mMode = mode; }
    Mode getMode() const { return mMode; }
    void setModuleButtonSize(float width, float height);
    const std::vector<Group>& getGroups() const { return mGroups; }
    HB_StateButton::Control* buttonOf(const std::string& key) const;
    HB_StateButton::Control* getPressedButton() const { return mPressedButton; }

  private:
    void readDisplayGroups();
    void buildLayout();
    HB_View_Header* createGroup(const Group& group);
    HB_View_Header* createHeader(const std::string& name);
    HB_Layout::LineFlow* createLineFlow(const std::string& name);
    HB_StateButton::Control* createModuleButton(const std::string& key, int32_t moduleId);
    void configureModuleButton(HB_StateButton::Control& button);
    void drawPlacedName(HB_StateButton::Control& button, HB_Context* context);
    void styleHeader(HB_View_Header& header);
    void styleLineFlow(HB_Layout::LineFlow& flow);
    void updateButtonStates();
    void applyStyle();
    void layoutStack();
    HB_Layout::Stack* stack() const;
    bool copyBlock(int port, const void* value, GridStructure& into);
    const HB_ModuleInfo* moduleInfoOfButton(const HB_StateButton::Control* button) const;
    bool offerPresets(const HB_StateButton::Control& button, vecT<float> point);
    HB_ViewControl* scrollParent() const;

    // properties, in window units
    float mLayoutLineHeight = 16.f;
    float mModuleItemSpacing = 4.f;
    int32_t mModuleSeparatorLineAlign = 0;
    int32_t mHeaderAlignment = 0;
    int32_t mHeaderTrianglePosition = 0;
    float mHeaderFontSize = 10.f;
    float mHeaderFontVOffset = -2.f;
    float mHeaderLineSize = 1.f; // kept for skins
    float mStackSpacing = 0.f;
    float mContentFontSize = 10.f; // kept for skins
    float mLayoutMarginH = 0.f;
    float mLayoutMarginV = 0.f;
    int32_t mStackAlignment = 1;
    float mStackMarginH = 0.f;
    float mStackMarginV = 0.f;

    Mode mMode = kModeIdle;
    float mButtonWidth = 56.f;
    float mButtonHeight = 14.f;
    bool mLayoutDirty = false;
    bool mGridDirty = false;
    bool mLastVisible = false;
    GridStructure mGrid{};
    GridStructure mDefaultGrid{};
    std::vector<Group> mGroups;
    std::map<std::string, HB_StateButton::Control*> mButtons; // borrowed from the control tree

    // a press on a free module's button, kept until its release, the drag's end or a preset menu
    HB_StateButton::Control* mPressedButton = nullptr; // borrowed from the control tree
    vecT<float> mPressPoint{0.f, 0.f};
    Delegate* mDelegate = nullptr; // borrowed: the grid, which outlives the link
};
