#pragma once
/* HB_View_Pane: the editor's general container control, the control types "Pane", "CollPane" and
   "RoundedPane". The view manager's own top control, "editRootControl", is one.

   A pane has up to 32 named layers, one of them current; each child carries a layer mask and is
   shown only while the current layer is in it, so one pane holds several pages. The current
   layer follows the "LayerMem" port (an integer parameter, or a meter polled on the timer),
   layer selectors, children asking to be revealed (message 101), module selection by name
   (message 79) and, in a "ModifierMode", the held Alt and Shift keys.

   Files: HB_View_Pane.cpp (construction, properties, script lines, cloning, mouse),
   HB_View_PaneLayers.cpp (switching, the request ring, timer, keys, messages, visibility),
   HB_View_PaneDrawing.cpp (background, highlight, the off-screen buffer, raised drawing) and
   HB_View_PaneMenus.cpp (context and edit menus). Observers (ModMatrixPaneObserver.h) run on every
   timer tick and recolour the pane's controls.

   Threads: everything on the editor's thread, except setParameterValue on port 0, which from any
   other thread only publishes into the lock-free HB_LayerRequestRing and notes the request with the
   editor, whose tick then has the pane drain it (a hidden pane's timer rests unless a meter is its
   layer memory). */

#include "Controls/Racks/HB_LayerRequestRing.h"
#include "Core/Control/HB_ViewControl.h"
#include "ViewMan/Tick/HB_TickRequests.h"

#include <array>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

class HB_View_Pane : public HB_ViewControl, public HB_TickRequests::ThreadRequestTaker
{
  public:
    enum ColourSlot : int
    {
        kBackground,
        kBorder,
        kBackHighlight,
        kTint,
        kNumColourSlots,
    };
    enum Port : int
    {
        kLayerMemory, // "LayerMem": the current layer, kept in a parameter
        kNumPorts,
    };
    enum Cache : int32_t
    {
        kDontCache,
        kAlwaysCache,
        kAutoCache,
    };
    enum ModifierMode : int32_t
    {
        kModifierNone,
        kModifierAlt,
        kModifierShift,
        kModifierBoth,
    };
    static constexpr int kMaxLayers = 32;
    static constexpr int kLayerNameSize = 32; // 31 characters and the terminator
    static constexpr int32_t kNotHighlighted = 32;
    static constexpr uint32_t kFlagFilter = 0x8000, kFlagSurface = 0x4000, kFlagLightOrPrimitive = 0x10000;
    static constexpr HB_AOMessage kMessageEmbedToLayerReply = 60;
    static constexpr HB_AOMessage kMessageTextEdited = 68;
    static constexpr HB_AOMessage kMessageViewInitialized = 75;
    static constexpr HB_AOMessage kMessageModuleSelected = 79;
    static constexpr HB_AOMessage kMessageSourceSelected = 29; // value: the modulation source's index
    static constexpr HB_AOMessage kMessageReveal = 101;
    static constexpr HB_AOMessage kMessagePropertyEdited = 110;
    static constexpr HB_AOMessage kMessageLayerChanged = kListenedLayerChanged.message;
    static constexpr uint32_t kControlsMask = 2048; // broadcast receivers: the controls

    // Watches its pane on every timer tick of the pane; observers are chained as siblings, and the
    // pane owns the chain.
    class PaneObserver : public HB_Tree
    {
      public:
        virtual void runObservation() = 0;
        // The pane shows after its timer rested while it was hidden: no run saw it hidden.
        virtual void paneShowsAgain() {}
    };

    HB_View_Pane(HB_ViewMan* viewMan, const HB_Rect* bounds);
    ~HB_View_Pane() override;
    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    static HB_ViewControl* createCollapsible(HB_ViewMan* viewMan, const HB_Rect* bounds);
    static HB_ViewControl* createRounded(HB_ViewMan* viewMan, const HB_Rect* bounds);

    const char* getTypeName() const override { return mCollapsible ? "CollPane" : "Pane"; }
    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    int getProperties(HB_View_Property::Descriptor* descriptors) override { return getPropertyDescriptors(descriptors); }
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    bool connectParameterPort(int i, const HB_parameter* parameter) override;
    void setParameterValue(int i, const void* value) override;
    void setGraphic(HB_Graphic* graphic, int i) override;
    void doubleClick(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>* p, uint32_t modifiers) override;
    void beginWheelEdit() override;
    void endWheelEdit() override;
    HB_ViewControl* getWheelEditTarget() override;
    void timer() override;
    // Hidden, only a meter as the layer memory needs the timer: requests from other threads reach
    // the pane through takeThreadRequests, its observers read nothing until it shows.
    bool timerRestsWhileHidden() const override { return !layerMemoryIsMeter(); }
    void takeThreadRequests() override { drainLayerRequests(); }
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen, const HB_NativeMenuEntry* item) override;
    void draw(HB_Context* context, const HB_Rect& area) override;
    void drawEditFrame(HB_Context* context) override;
    void drawOverlay(HB_Context* context) override;
    void drawRaised(HB_Context* context, const HB_Rect& area) override;
    bool coversRect(const HB_Rect& rect) const override;
    void drawHierarchy(HB_Context* context, const HB_Rect& area, bool drawSelf, bool drawOverlays,
                       bool withSiblings) override;
    // A pane drawn in the tree, straight into the context, covers its fill where that is one opaque
    // colour, or else what its children cover.
    void addOpaqueCover(HB_Context& context, const HB_Rect& area, const HB_Rect& clip, HB_PixelCover& cover) override;
    bool mayLeaveCoveredPixels() const override;
    void setVisible(bool on, uint32_t layerMask = kAllLayers, bool withSiblings = false) override;
    void revealChild(HB_ViewControl* child) override;
    void boundsChanged() override;
    HB_ViewControl* getControlInPoint(const vecT<float>* p, bool relative, HB_ViewControl* best) override;
    void addChildControl(HB_ViewControl* child, uint32_t layerMask = kAllLayers, bool relative = false) override;
    HB_ViewControl* clone(bool withSiblings, HB_ViewControl* newParent, float dx, float dy) override;
    void outputControl(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    int32_t performEditMenu(vecT<float> point, bool popUp) override;
    bool canWriteScript() const override { return true; }
    // the Z layer: above 0 the pane is drawn after the tree, by the view manager
    int32_t getLayer() const override { return mZLayer; }
    void setLayer(int32_t layer) override { mZLayer = layer; }
    // the base's page operations are the pane's layers
    void selectPage(int page) override { setCurrentLayer(page); }
    void addPage() override { addLayer(); }
    const char* getPageName(int page) override { return getLayerName(page); }

    // --- layers ---
    int getNumLayers() const { return mNumPages; }
    int getCurrentLayer() const { return mCurrentPage; }
    // A user's or a control's choice: writes the layer memory parameter, then switches.
    virtual void setCurrentLayer(int layer);
    virtual const char* getLayerName(int layer) const;
    virtual void addLayer();
    virtual void setLayerName(int layer, const char* text);
    // Switches at once; a layer outside the count selects layer 0.
    void switchToLayer(int layer);
    void setPaneVisible(bool on, uint32_t layerMask);
    bool getPaneVisibleRequest() const { return mPaneVisibleRequest; }
    // The caption of layer index (its name); null outside the layers.
    const char* getCaption(int index) const { return index >= 0 && index < kMaxLayers ? getLayerName(index) : nullptr; }
    void applyModifierMode();

    // --- flags and settings ---
    virtual void makeCollapsible();
    bool isCollapsible() const { return mCollapsible; }
    bool isCollapsed() const { return mCollapsed; }
    bool isMovable() const { return mMovable; }
    bool hidesOnInit() const { return mHideOnInit; }
    bool isRackMember() const { return mRackMember; }
    int32_t getHighlightIndex() const { return mHighlightIndex; }
    int32_t getModifierMode() const { return mModifierMode; }
    void setAssociatedModule(const char* key);
    // A slot view of the modulation matrix: its controls take the colour of the slot's source. The
    // script property only sets the flag; this also attaches the observer (once) and runs the timer.
    void setModMatrixSlot(bool on);
    PaneObserver* getObservers() const { return mObservers.get(); }

    // --- drawing (HB_View_PaneDrawing.cpp) ---
    virtual void drawHighlight(HB_Context* context);
    // Makes the buffer for the pane's bounds; a pane that had one releases it first.
    virtual void addOffScreenContext();
    HB_Context* getOffScreenContext() const { return mOffscreenContext.get(); }
    bool isOffscreenValid() const { return mOffscreenValid; }
    void invalidateOffscreen() { mOffscreenValid = false; }

    // --- menu tools (HB_View_PaneMenus.cpp) ---
    // Names first and its following siblings before their children "<prefix><2 type chars><n>".
    static void enumerateChildren(HB_ViewControl* first, const char* prefix, int& counter);
    // Whole-number places and sizes; nearly square controls become square.
    static void integerizeChildren(HB_ViewControl* first);
    static void forEachPane(HB_ViewControl* root, const std::function<void(HB_View_Pane*)>& function);

    // Script settings; public as the property descriptors point at them.
    float radius = 12.f;
    float inset = 0.f;
    int32_t blendMode = 1; // "Normal"; 0 "Selected" leaves the context's mode alone
    float highlightWidth = 2.f;
    bool highlightAbove = true;
    bool useOffscreen = false;
    int32_t keepOffscreenCached = kAutoCache;
    bool filtersOnBackground = true;
    bool compositeControls = false;
    bool isAboveOverlays = false;
    bool clickThrough = false;
    bool disableStandardMenu = false;
    bool isModMatrixSlot = false;

  protected:
    void timerWakes() override;

  private:
    bool layerMemoryIsMeter() const;
    bool hasLayerParameter() const;
    void drainLayerRequests();
    void pollLayerMeter();
    void handleAltKey(bool down);
    void handleShiftKey(bool down);
    int modifierLayer(bool alt, bool shift, bool fromShift) const;
    void collapseOrExpand(int layer);
    void selectByName(int32_t value, const char* name);
    void revealFromChild(HB_ViewControl* child);
    void embedSender(HB_ViewControl* sender, uint32_t layerMask);
    void removeModifierListeners();
    void handleSelectAssociatedModule();
    bool moveRackMember(const vecT<float>* p);
    bool showContextMenu(vecT<float> point, uint32_t modifiers);
    int handleContextMenuItem(int kind, int sub);
    // When the associated module is a modulation source: every other source is deselected, then
    // this one selected by index and by name; true then.
    bool selectAssociatedModulator();
    // The themes of the script list as items when there are two or more; true when added.
    bool addThemeItems(HB_ViewMan& viewMan, bool withMakeDefault);
    static std::vector<size_t> themePositions(const HB_ViewMan& viewMan);
    // A theme of the list by its place among the themes, or "make default".
    void chooseTheme(int index);
    int handleEditMenuItem(vecT<float> point, int kind, int sub, const HB_NativeMenuEntry* item);
    // The children that are none of the kinds rendered into the buffer, over its image.
    void drawDirectChildren(HB_Context* context, const HB_Rect& area, bool drawSelf, bool drawOverlays);
    void renderOffscreen(HB_Context* context, const HB_Rect& area, bool drawSelf, bool drawOverlays);
    void enterLitScene(HB_Context& buffer);
    void updateZRegistration();
    HB_Graphic* currentGraphic() const;
    HB_Colour* backgroundFill() const;

    // editor thread
    std::array<std::array<char, kLayerNameSize>, kMaxLayers> mLayerNames{};
    int32_t mHighlightIndex = kNotHighlighted;
    bool mMovable = false;
    bool mHideOnInit = false;
    bool mRackMember = false;
    bool mCollapsible = false;
    bool mCollapsed = false;
    bool mPassedClickToParent = false;
    bool mPaneVisibleRequest = false;
    bool mOffscreenValid = false;
    bool mDrawingAsRaised = false;
    int32_t mZLayer = 0;
    int32_t mRegisteredZLayer = 0;
    int32_t mLastPolledLayer = 0;
    bool mLastPolledLayerValid = false;
    int32_t mModifierMode = kModifierNone;
    char mAssociatedModule[32] = {};
    int32_t mOffscreenPixelWidth = 0, mOffscreenPixelHeight = 0; // last given to the buffer
    int32_t mOffscreenWidth = 0, mOffscreenHeight = 0;           // pixels at the last rendering
    vecT<float> mOffscreenOrigin;                                 // the bounds' origin the buffer follows
    std::unique_ptr<HB_Context> mOffscreenContext;
    std::unique_ptr<PaneObserver> mObservers; // the first of the chain; HB_Tree frees the siblings
    // any thread publishes, the editor thread drains (timer)
    HB_LayerRequestRing mLayerRequests;
    const std::thread::id mEditorThread = std::this_thread::get_id(); // panes are made on the GUI thread
};
