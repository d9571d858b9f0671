#pragma once
/* The MIDI-learn overlay: shown while learn mode is on. It dims the editor (except over layer
   selectors that let clicks through), marks every learnable control, turns clicks on controls into
   learn commands and passes clicks, drags and wheel turns on to layer selectors and racks so the
   user can change pages and scroll while learning. The dimming picture is built offscreen once and
   reused until the size or "clickThroughAlpha" changes or the candidates move. GUI thread only. */

#include "Controls/Modulation/HB_OverlayPanes.h"
#include "Controls/Racks/HB_View_Pane.h"
#include "Drawing/HB_Colour.h"

#include <memory>
#include <vector>

struct HB_parameter;

class HB_View_MidiLearnPane : public HB_View_Pane
{
  public:
    static constexpr int32_t kPaneLayer = 30;       // above the ordinary controls
    static constexpr int32_t kPassThroughTicks = 30; // refresh window after a passed-on gesture
    static constexpr int32_t kAssignChangedTicks = 5;
    static constexpr int32_t kPollTicks = 25;

    HB_View_MidiLearnPane(HB_ViewMan* viewMan, const HB_Rect* bounds);
    ~HB_View_MidiLearnPane() override;
    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);

    const char* getTypeName() const override { return "MidiLearnPane"; }
    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    int getProperties(HB_View_Property::Descriptor* descriptors) override { return getPropertyDescriptors(descriptors); }
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    void receiveCom(const char* subject, const char* text) override;
    void doubleClick(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>* p, uint32_t modifiers) override;
    void mouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* p, int phase) override;
    // The pane keeps the wheel gesture: were it the parent's (as for panes), the view manager would
    // hand the next turns to the parent and the rack under the centre would stop scrolling.
    HB_ViewControl* getWheelEditTarget() override { return this; }
    void timer() override;
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen, const HB_NativeMenuEntry* item) override;
    void draw(HB_Context* context, const HB_Rect& area) override;
    void drawEditFrame(HB_Context* context) override { HB_ViewControl::drawEditFrame(context); }
    void drawOverlay(HB_Context* /*context*/) override {}
    void setVisible(bool on, uint32_t layerMask = kAllLayers, bool withSiblings = false) override;

    virtual void setClickThrough(bool on) { clickThrough = on; }
    virtual bool isClickThrough() const { return clickThrough; }

    float getClickThroughAlpha() const { return clickThroughAlpha; }
    const std::vector<HB_ViewControl*>& getLearnCandidates() const { return learnCandidates; }
    // Times the dimming picture was built: it is meant to be reused between paints.
    int getOverlayBuildCount() const { return overlayBuildCount; }
    HB_Context* getOverlayImage() const { return overlayImage.get(); }

  private:
    static bool isLearnableControl(HB_ViewControl* control);
    static bool passesClicksThrough(HB_ViewControl* control);
    static bool isLinkOrButton(HB_ViewControl* control);
    HB_ViewControl* findControlUnder(vecT<float> point);
    void rebuildCandidates();
    void showWaiting(const HB_parameter* p);
    bool learn(HB_ViewControl* control, vecT<float> point);
    void unlearn(HB_ViewControl* control);
    void pollAssignFile();
    void reloadAssignments(int32_t changeCount);
    void rebuildOverlay(int width, int height, const HB_Colour* background);
    void cutHoles(int width, int height);
    void drawMarkers(HB_Context* context);

    int32_t lastAssignChangeCount = -1;
    int32_t pollCounter = 0;
    std::vector<HB_ViewControl*> learnCandidates; // not owned
    int32_t refreshTicks = 0;
    HB_OverlayFlags hiddenOverlays{};
    HB_ViewControl* passThroughControl = nullptr;
    float clickThroughAlpha = 0.5f;
    std::unique_ptr<HB_Context> overlayMask;
    std::unique_ptr<HB_Context> overlayImage;
    bool overlayDirty = true;
    float cachedAlpha = 0.f;
    int overlayBuildCount = 0;
};
