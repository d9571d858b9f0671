#pragma once
/* HB_View_MultiStage ("MultiStage"): the editor of up to eight multi-stage envelopes, each one 560-byte
   block (HB_MultiStageBlock) on a complex parameter. It shows one envelope at a time: points are moved,
   added (command-click) and erased (command-drag), segments bent, the loop region dragged in the top
   strip, the time axis zoomed and scrolled, and whole-envelope commands come from a context menu. Every
   edit sends the whole block of the shown envelope. A meter per envelope gives its playback position.

   Files: this one holds the ports, blocks, gestures and menus; HB_View_MultiStageDrawing.cpp the
   drawing. The copy buffer is shared by every view of the process. GUI thread only throughout. */

#include "Controls/Envelopes/HB_MultiStageBlock.h"
#include "Core/Control/HB_ViewControl.h"

#include <array>

class HB_View_MultiStage : public HB_ViewControl
{
  public:
    static constexpr int kEnvelopes = 8;
    static constexpr int kNumPorts = 16;
    enum ColourSlot : int
    {
        kColourBackground,
        kColourBorder,
        kColourDot,
        kColourLine,
        kColourText,
        kColourSelectDot,
        kColourGrid,
        kColourSelectLoop,
        kColourLoopRegion,
        kColourShadeEnv,
        kColourLoopPoint,
        kColourPhaseLine,
        kColourOffLine,
        kColourFill,
        kNumColourSlots,
    };
    enum GraphicSlot : int
    {
        kGraphicBackground,
        kGraphicEnvDrag0,
        kGraphicMultiEnv = kGraphicEnvDrag0 + 3,
        kNumGraphicSlots,
    };
    enum DragKind : int
    {
        kDragNone,
        kDragMovePoint,
        kDragScrollZoom,
        kDragBend,
        kDragDrawLevels,
        kDragErase,
        kDragLoopStart,
        kDragLoopEnd,
    };
    enum Command : int32_t
    {
        kCopy = 1,
        kPaste = 2,
        kHalfSize = 10,
        kDoubleSize = 11,
        kUpsideDown = 12,
        kUnitSnap = 20,
        kValueSnap = 21,
        kQuantise = 22,
        kUnitSpacing = 23,
        kEvenSpacing = 24,
        kPointer = 25,
        kRemovePoint = 30,
        kLoopStartHere = 31,
        kLoopEndHere = 32,
    };

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_MultiStage(HB_ViewMan* viewMan, const HB_Rect* bounds);

    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    int getProperties(HB_View_Property::Descriptor* descriptors) override
    {
        return getPropertyDescriptors(descriptors);
    }
    bool canWriteScript() const override { return true; }
    const char* getTypeName() const override { return "MultiStage"; }
    bool connectParameterPort(int i, const HB_parameter* parameter) override;
    void setParameterValue(int i, const void* value) override;
    void doubleClick(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>* p, uint32_t modifiers) override;
    void mouseWheel(int, int, uint32_t, const vecT<float>*, int) override {} // the wheel is not used
    HB_ViewControl* getWheelTarget() override { return nullptr; }
    void timer() override;
    bool timerRestsWhileHidden() const override { return true; } // it only polls what it shows
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                            const HB_NativeMenuEntry* item) override;
    void draw(HB_Context* context, const HB_Rect& area) override;
    void setVisible(bool on, uint32_t layerMask = kAllLayers, bool withSiblings = false) override;

    // Applies the current drag at a pointer position; sends the block only when asked.
    virtual void dragTo(vecT<float> p, bool send);

    // Port numbers of envelope e (0..7).
    static int blockPort(int e) { return e < 4 ? e : e + 4; }
    static int phasePort(int e) { return blockPort(e) + 4; }

    // --- for the tests ---
    const HB_MultiStageBlock& block(int e) const { return mBlocks[static_cast<size_t>(e)]; }
    int shownEnvelope() const { return mShown; }
    int editMode() const { return mEditMode; }
    float unitSnap() const { return mUnitSnap; }
    float valueSnap() const { return mValueSnap; }
    float visibleUnits() const { return mVisibleUnits; }
    float viewRange() const { return mViewRange; }
    float viewOffset() const { return mViewOffset; }
    const HB_Rect& plotArea() const { return mPlot; }
    // Screen mapping over the plot area of the last drawing.
    float screenX(float t) const;
    float screenY(float v) const;
    float timeAt(float px) const;
    // Whether the background menu offers "Double Size".
    bool offersDoubleSize() const;
    static bool copyBufferFilled();

  private:
    HB_MultiStageBlock& shown() { return mBlocks[static_cast<size_t>(mShown)]; }
    void updatePlotArea();
    void alignTimeAxis();
    void decodeSettings();
    void storeSettings();
    void sendShown();
    int nearestPoint(vecT<float> p);
    int hitSegment(vecT<float> p) const;
    void removePoint(int i);
    void insertPoint(float t, float v);
    bool showPointMenu(vecT<float> p, int i);
    bool showBackgroundMenu(vecT<float> p);
    void addChoice(int32_t command, const char* title, int value, bool ticked);
    void runCommand(int32_t command, const HB_NativeMenuEntry* item);
    void quantise();
    bool plotMouseDown(vecT<float> p, uint32_t modifiers);
    void dragPoint(vecT<float> p);
    void dragScrollZoom(vecT<float> p, float dx, float dy);
    void dragBend(vecT<float> p, float dy);
    void dragLevels(vecT<float> p);
    void dragLoop(vecT<float> p, float dx, bool start);
    // drawing (HB_View_MultiStageDrawing.cpp)
    void drawStrip(HB_Context* context);
    void drawPhase(HB_Context* context);
    void drawIcon(HB_Context* context, int mode, float opacity);
    void drawFill(HB_Context* context, int count);
    void drawGrid(HB_Context* context);
    void drawEnvelope(HB_Context* context, const HB_MultiStageBlock& b, int count, int bent);
    void drawDots(HB_Context* context, int count);

    std::array<HB_MultiStageBlock, kEnvelopes> mBlocks;
    std::array<bool, kEnvelopes> mSourceActive{};
    int mShown = 0;
    int32_t mLayerOffset = 0;
    float mAlphaIconOff = 100.f, mLineWidth = 1.f, mDotSize = 5.f;
    int32_t mDotShape = 0;
    int mEditMode = 1;
    float mUnitSnap = 0.f, mValueSnap = 0.f;
    int32_t mPointerMode = 1; // 0 off, 1 coarse, 2 fine
    float mLastPhase = -1.f;
    float mVisibleUnits = 16.f, mScrollStart = 0.f, mViewRange = 16.f, mViewOffset = 0.f;
    HB_Rect mPlot{};
    std::array<HB_Rect, 3> mIconRects{};
    // a gesture
    int mDragKind = kDragNone;
    int mSelectedPoint = -1, mHoveredSegment = -1;
    int mMenuPoint = -1; // the point its menu was opened on
    vecT<float> mGrab{0.f, 0.f}, mDragBend{0.f, 0.f};
    bool mFine = false, mAllSegments = false, mMoved = false;
    vecT<float> mDownPoint{0.f, 0.f}, mDownAbsolute{0.f, 0.f}, mLastPointer{0.f, 0.f}, mLastDrag{0.f, 0.f};
};
