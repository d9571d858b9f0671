#pragma once
/* HB_CompositeView: the editor's graphic inspector. It shows one graphic of the skin on a grey
   ground with pan and zoom, steps through the skin's graphics, edits the graphic's six image
   adjustments through the controls linked to its listen ports, samples the colour under the
   pointer (as a hexadecimal text it can copy to the clipboard), and copies, pastes and resets the
   adjustments as a block through one clipboard shared by the process. The graphic shown is the
   skin's, not the view's. GUI thread only. */

#include "Core/Control/HB_ViewControl.h"

#include <array>
#include <memory>
#include <string>

// A control linked to an adjustment port that takes the adjustment's range (the slider).
class HB_AdjustmentRangeTarget
{
  public:
    virtual ~HB_AdjustmentRangeTarget() = default;
    virtual void setValueRange(float minimum, float maximum, float defaultValue, float step) = 0;
};

class HB_CompositeView : public HB_ViewControl
{
  public:
    enum ListenPort
    {
        kListenPrevGraphic,
        kListenNextGraphic,
        kListenBackground,
        kListenValue,
        kListenFirstAdjustment, // exposure, offset, gamma, hue, saturation, brightness follow
        kNumListenPorts = kListenFirstAdjustment + 6
    };
    static constexpr double kZoomStep = 1.189207115002721; // four steps double the size
    static constexpr float kMaxZoom = 10.f;
    static constexpr int32_t kCommandGraphic = 4, kCommandView = 5;
    static constexpr int32_t kArgumentSampleHex = 0, kArgumentCopy = 2, kArgumentPaste = 3, kArgumentReset = 4,
                             kArgumentRecent = 6, kArgumentSampleSize = 1000;

    struct AdjustmentClipboard
    {
        std::array<float, 6> values{};
        bool filled = false;
    };
    // One for the process; never cleared.
    static AdjustmentClipboard& adjustmentClipboard();

    HB_CompositeView(HB_ViewMan* viewMan, const HB_Rect* bounds);
    ~HB_CompositeView() override;

    const char* getTypeName() const override { return "CompositeView"; }
    bool canWriteScript() const override { return true; } // nothing beyond the base's lines
    void listenerValueChanged(int listenPort, const void* value, const HB_PortDescriptor*) override;
    void doubleClick(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>*, uint32_t) override {}
    void mouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* p, int phase) override;
    bool mouseEnter(vecT<float> previous, vecT<float> point) override;
    void mouseOver(vecT<float> previous, vecT<float> point) override;
    void mouseExit(vecT<float> previous, vecT<float> point) override;
    bool handleKeyEvent(int charCode, uint32_t modifiers) override;
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen, const HB_NativeMenuEntry* item) override;
    void draw(HB_Context* context, const HB_Rect& area) override;
    void boundsChanged() override;

    void showGraphic(HB_Graphic* graphic);
    void showNextGraphic();
    void showPreviousGraphic();
    void updateAdjustmentControls();
    // Averages the spot under the point (view units) in the off-screen buffer into the sample text.
    void sampleColour(vecT<float> point);

    HB_Graphic* getEditGraphic() const { return mEditGraphic; }
    HB_Context* getOffscreen() const { return mOffscreen.get(); }
    const char* getSampleText() const { return mSampleText; }
    int32_t getSampleSize() const { return mSampleSize; }
    int32_t getPathToDraw() const { return mPathToDraw; }
    float getZoom() const { return mZoom; }
    vecT<float> getPan() const { return mPan; }
    float getBackground() const { return mBackground; }
    // "%d %": the scale of the current zoom in percent.
    std::string getZoomText() const;

  private:
    void stepGraphic(bool forward);
    void contextMenu(vecT<float> point);
    void copySampleText();
    void setOwnAdjustments(const std::array<float, 6>& values);

    std::unique_ptr<HB_Context> mOffscreen;
    HB_Graphic* mEditGraphic = nullptr; // borrowed from the view manager's graphic list
    float mValue = 0.f;
    float mBackground = 0.f;
    float mZoom = 0.f;
    vecT<float> mPan;
    float mScale = 1.f;
    vecT<float> mAnchor;
    char mSampleText[9] = {};
    int32_t mSampleSize = 1;
    int32_t mPathToDraw = -1;
};
