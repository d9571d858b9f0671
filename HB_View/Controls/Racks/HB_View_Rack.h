#pragma once
/* HB_View_Rack: the control type "Rack". It stacks its children (normally panes) top to bottom in
   child order and scrolls them vertically, with a thin bar along its right edge when they do not
   fit. Children sit on up to 32 named layers (rack units); only children on a visible layer take
   part, and layer commands (message 36) show, hide and select layers by name. Panes glide to
   their places on every GUI tick: each tick covers approachFactor of a remaining vertical distance
   above 10 units, the rest in one step. GUI thread only. */

#include "Core/Control/HB_ViewControl.h"

#include <array>

class HB_View_Rack : public HB_ViewControl
{
  public:
    enum ColourSlot : int
    {
        kBackground,
        kBorder,
        kText,               // the scroll bar's track
        kBackgroundInactive, // the scroll bar's handle
        kNumColourSlots,
    };
    enum RackMode : int32_t
    {
        kModeNone,
        kModeAutoScroll,
        kModeSelectedOnTop,
    };
    enum LayerCommand : int32_t
    {
        kHideLayer,
        kShowLayer,
        kSelectLayer,
    };
    static constexpr int kMaxLayers = 32;
    static constexpr int kLayerNameSize = 32;
    static constexpr int kSelectedNameSize = 16; // 15 characters and the terminator
    static constexpr float kBarWidth = 12.f;
    static constexpr float kBarMargin = 6.f; // the panes' indent while no bar shows
    static constexpr float kWheelStep = 30.f;
    static constexpr HB_AOMessage kMessageLayerCommand = kListenedSourceInUse.message;
    static constexpr HB_AOMessage kMessageLayerChanged = kListenedLayerChanged.message;
    static constexpr HB_AOMessage kMessageEmbedToLayerReply = 60;
    static constexpr HB_AOMessage kMessageTextEdited = 68;
    static constexpr HB_AOMessage kMessageViewInitialized = 75;
    static constexpr HB_AOMessage kMessageModuleSelected = 79;
    static constexpr HB_AOMessage kMessageAssignRackLayer = 100;

    HB_View_Rack(HB_ViewMan* viewMan, const HB_Rect* bounds);
    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);

    const char* getTypeName() const override { return "Rack"; }
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>* /*p*/, uint32_t /*modifiers*/) override {}
    void mouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* p, int phase) override;
    int declinesScrollOnlyWheel(const vecT<float>* /*p*/) override { return mContentHeight <= getBounds().h; }
    void timer() override;
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen, const HB_NativeMenuEntry* item) override;
    void draw(HB_Context* context, const HB_Rect& area) override;
    void drawEditFrame(HB_Context* context) override;
    void drawHierarchy(HB_Context* context, const HB_Rect& area, bool drawSelf, bool drawOverlays,
                       bool withSiblings) override;
    void setVisible(bool on, uint32_t layerMask = kAllLayers, bool withSiblings = false) override;
    void addChildControl(HB_ViewControl* child, uint32_t layerMask = kAllLayers, bool relative = false) override;
    void outputControl(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    int32_t performEditMenu(vecT<float> point, bool popUp) override;
    bool canWriteScript() const override { return true; }
    void selectPage(int page) override { setCurrentLayer(page); }
    void addPage() override { addLayer(); }
    const char* getPageName(int page) override { return getLayerName(page); }

    virtual void setCurrentLayer(int layer);
    virtual const char* getLayerName(int layer) const;
    virtual void addLayer();
    // One gliding step of every child; also right after a child was added.
    virtual void arrangePanes();
    virtual void applyLayerCommand(const char* name, int32_t command);

    int getNumLayers() const { return mNumPages; }
    float getScrollOffset() const { return mScrollOffset; }
    float getContentHeight() const { return mContentHeight; }
    float getApproachFactor() const { return mApproachFactor; }
    uint32_t getVisibleLayers() const { return mVisibleLayers; }
    int32_t getRackMode() const { return mRackMode; }
    const char* getSelectedLayerName() const { return mSelectedLayerName; }
    bool allowsSwapping() const { return mAllowSwapping; }

  private:
    int findLayer(const char* name) const;
    void selectedLayerAction(int layer);
    float clampOffset(float offset) const;
    void moveChildBy(HB_ViewControl* child, float dx, float dy);

    // GUI thread
    std::array<std::array<char, kLayerNameSize>, kMaxLayers> mLayerNames{};
    uint32_t mVisibleLayers = 0xFFFFFFFFu;
    bool mMovable = false;
    bool mAllowSwapping = true;
    bool mHideOnInit = false;
    float mContentHeight = 0.f;
    float mScrollOffset = 0.f; // between height - contentHeight and 0
    float mApproachFactor = 0.75f;
    bool mContentFits = true;
    vecT<float> mLastMousePoint;
    int32_t mRackMode = kModeAutoScroll;
    // A layer's name is cut to what this holds, and compared as cut.
    char mSelectedLayerName[kSelectedNameSize] = {};
};
