#pragma once
/* HB_View_ScrollView: the control type "ScrollView". It shows its first child, the content
   control (a layout or a stacked rack longer than itself), through a window of its own size,
   scrolled along one axis by an embedded HB_ScrollBar drawn beside the content ("NextToView") or
   over it ("Overlay"). The content sits at contentOrigin minus the position, rounded to device
   pixels; the content tells its size through message 76 (its bounds changed), 'K' (75) records the
   origin once the skin is read. Other views scroll it with createScrollAnimator. GUI thread only. */

#include "Controls/Generic/Scroll/HB_ScrollBar.h"
#include "Core/Layout/HB_Layout.h"
#include "Core/Control/HB_ViewControl.h"

class IContentRect
{
  public:
    virtual ~IContentRect() = default;
    virtual HB_Rect* getContentRect() = 0;
};

class HB_View_ScrollView : public HB_ViewControl, public IContentRect, public HB_Layout::ResizeSetable
{
  public:
    enum ColourSlot : int
    {
        kContentBackground,
        kContentFrame,
        kScrollBackground,
        kScrollFrame,
        kScrollHandle,
        kNumColourSlots,
    };
    static constexpr HB_AOMessage kMessageInitialise = 75;      // 'K': the skin is built
    static constexpr HB_AOMessage kMessageBoundsChanged = 76;   // 'L': a child's size changed
    static constexpr HB_AOMessage kMessagePropertyEdited = 110; // 'n': data is the edited field
    static constexpr HB_AOMessage kMessageOrientation = 203;    // value: the new stacking direction

    HB_View_ScrollView(HB_ViewMan* viewMan, const HB_Rect* bounds);

    const char* getTypeName() const override { return "ScrollView"; }
    HB_Rect* getContentRect() override { return &mContentRect; }
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    int getProperties(HB_View_Property::Descriptor* descriptors) override { return getPropertyDescriptors(descriptors); }
    void setProperty(const char* name, int32_t id, const char* value) override;
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>* p, uint32_t modifiers) override;
    // The wheel over the view or handed up by its content; it never goes on to the parent.
    void mouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* p, int phase) override;
    void beginWheelEdit() override { mWheelGesture = true; }
    void endWheelEdit() override { mWheelGesture = false; }
    // A wheel gesture keeps coming here only while there is something to scroll.
    HB_ViewControl* getWheelEditTarget() override;
    int declinesScrollOnlyWheel(const vecT<float>* /*p*/) override { return 0; }
    void timer() override;
    bool timerRestsWhileHidden() const override { return true; } // it only polls what it shows
    // Its timer only hides the bar a wheel step showed: between wheel steps it has nothing to do.
    bool timerRestsWhileShown() const override { return !mScrollBar.visibilityPending(); }
    void draw(HB_Context* context, const HB_Rect& area) override;
    void drawOverlay(HB_Context* context) override;
    void drawHierarchy(HB_Context* context, const HB_Rect& area, bool drawSelf, bool drawOverlays,
                       bool withSiblings) override;
    // The content's area filled with an opaque colour, or else what the content covers, clipped to
    // the view's bounds.
    void addOpaqueCover(HB_Context& context, const HB_Rect& area, const HB_Rect& clip, HB_PixelCover& cover) override;
    void addChildrenCover(HB_Context& context, const HB_Rect& area, const HB_Rect& clip, HB_PixelCover& cover) override;
    bool mayLeaveCoveredPixels() const override;
    void propertyChanged(const char* name) override;
    // A horizontal view follows "Scroll Horizontal" of "All" (the wheel's direction on its axis).
    std::span<const HB_PreferenceHandlerRecord> collectPreferenceHandlers() const override;
    void providePreferenceDescriptors(std::vector<const HB_PreferenceDescriptor*>& descriptors) override;
    bool canWriteScript() const override { return true; }

    void createScrollAnimator(float target);
    void layoutScrollBar(int what);
    void scrollContent();
    void initialiseLayout();
    void contentResized();

    HB_ScrollBar& getScrollBar() { return mScrollBar; }
    float getBarThickness() const { return mBarThickness; }

  private:
    HB_ViewControl* content() const;
    bool isHorizontal() const { return mScrollBar.orientation == HB_ScrollBar::kHorizontal; }
    void placeContentRect();
    void sendOrientation();
    void drawBar(HB_Context* context);

    HB_Rect mContentRect;
    HB_ScrollBar mScrollBar{HB_ScrollBar::kVertical, HB_ScrollBar::kIfRequired, HB_ScrollBar::kNextToView,
                            HB_ScrollBar::kRounded};
    float mBarThickness = 16.f;
    vecT<float> mContentOrigin;
    bool mHideOnInit = false;
    float mWheelSpeed = 1.f; // also the bar's step
    bool mWheelGesture = false;
};
