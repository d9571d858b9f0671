#pragma once
/* HB_View_GenericStep: the control type "GenericStep", a row of up to 128 step values in [-1, 1]
   kept by a module as one 512-byte data block. It draws the steps as stairs, a polyline or bars,
   marks the playing step, the selection and the hovered step; the mouse draws with freehand, line,
   level and half-sine tools or transforms the values on a workbench; a context menu offers shapes
   and value operations; keys select and edit; copy and paste speak a plain text of percent values.
   When the engine turns the step display off, the control shows a bar following two meters with a
   fading trail instead. Every edit sends the whole block through port 0.

   The draw tool, the modifier-draw transform and the random generator are shared by every step
   graph of the process (GUI thread only); tests put them back with resetSharedState. */

#include "Core/Control/HB_ViewControl.h"

#include <array>
#include <cstdint>
#include <vector>

class HB_View_GenericStep : public HB_ViewControl
{
  public:
    static constexpr int kMaxSteps = 128;
    static constexpr int kBlockBytes = kMaxSteps * 4;
    static constexpr int kNumStepCounts = 18;
    static constexpr int32_t kStepCounts[kNumStepCounts] = {2,  3,  4,  5,  6,  7,  8,  9,  10,
                                                            11, 12, 16, 24, 32, 48, 64, 96, 128};

    enum Port : int
    {
        kPortSteps,
        kPortMeter,
        kPortNumSteps,
        kPortStepMode,
        kPortWaveMode,
        kPortWaveVal,
        kPortGridLines,
        kPortGridSnap,
        kPortUnipolarEdit,
        kNumPorts
    };
    enum ColourSlot : int
    {
        kColourBackground,
        kColourBorder,
        kColourDot,
        kColourLine,
        kColourText,
        kColourSelectDot,
        kColourMeter,
        kColourFill,
        kColourSelectStep,
        kColourMeterStep,
        kColourGridLines,
        kColourBaseLine,
        kNumColourSlots
    };
    enum MouseGesture : int32_t
    {
        Freehand,
        DrawTool,
        ModifierDraw,
        SelectAdd,
        SelectRemove,
        Ignore,
        DragDot
    };
    enum DrawMode : int32_t
    {
        kDrawFreehand,
        kDrawLine,
        kDrawLevel,
        kDrawHalfsine
    };
    enum ModifierDrawMode : int32_t
    {
        kModErase,
        kModScale,
        kModShift,
        kModWarp,
        kModFine
    };
    enum PasteKind : int32_t
    {
        kPasteNothing,
        kPasteCurve,
        kPasteValueList
    };
    struct StepShape
    {
        const char* title;
        float (*shape)(float x);
        float (*increment)(float n);
    };
    struct HitResult
    {
        int32_t step;
        float value;
        bool nearDot;
    };

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_GenericStep(HB_ViewMan* viewMan, const HB_Rect* bounds);
    ~HB_View_GenericStep() override;

    // --- process-wide settings (GUI thread) ---
    static int32_t drawMode;
    static int32_t modifierDrawMode;
    // One draw of the shared generator: a float in [0, 1).
    static float stepRandom();
    static void resetSharedState();
    static const std::array<StepShape, 6>& shapeTable();

    const char* getTypeName() const override { return "GenericStep"; }
    int getPropertyDescriptors(HB_View_Property::Descriptor* d) override;
    int getProperties(HB_View_Property::Descriptor* d) override { return getPropertyDescriptors(d); }
    bool canWriteScript() const override { return true; }
    bool connectParameterPort(int i, const HB_parameter* parameter) override;
    void setParameterValue(int i, const void* value) override;
    void sendParameterValue(int i, const void* value) override;
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>* p, uint32_t modifiers) override;
    void mouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* p, int phase) override;
    bool mouseEnter(vecT<float> previous, vecT<float> point) override;
    void mouseOver(vecT<float> previous, vecT<float> point) override;
    void mouseExit(vecT<float> previous, vecT<float> point) override;
    bool handleKeyEvent(int charCode, uint32_t modifiers) override;
    void timer() override;
    bool timerRestsWhileHidden() const override { return true; } // it only polls what it shows
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen, const HB_NativeMenuEntry* item) override;
    int32_t performEditMenu(vecT<float> point, bool popUp) override;
    void draw(HB_Context* context, const HB_Rect& area) override;
    bool canTakeKeyFocus() override { return true; }

    HitResult hitTest(vecT<float> point, bool useBackup);
    void showStepValue(int32_t step);

    // --- workbench and step operations ---
    void prepareWorkbench();
    void commitWorkbench();
    int performContextMenu(vecT<float> point, uint32_t modifiers);
    void applyShape(const StepShape& row);
    void spectralize();
    void reverseSteps();
    void invertSteps();
    void randomizeSteps();
    void softenSteps();
    void normalizeSteps();
    void makeUnipolar();
    void straightenSteps();
    void resetSteps();
    void quantiseSteps(float q);
    void toggleGridSnap(int mode);
    void handleSetNumVerticalLines(int inNumLines);
    void selectEvery(int period);
    void shiftSelection(bool right);

    // --- clipboard ---
    void copyStepsToClipboard();
    int evaluateClipboard();
    bool pasteQVM(const std::string& text);
    int pasteSteps();

    // --- state, for the editor's own readers and tests ---
    const float* getSteps() const { return mSteps; }
    float getStep(int i) const { return i >= 0 && i < kMaxSteps ? mSteps[i] : 0.f; }
    void setStepsForTest(const float* values, int count);
    int32_t getNumSteps() const { return mNumSteps; }
    bool isNumStepsFromTable() const { return mNumStepsFromTable; }
    bool isSelectionMode() const { return mSelectionMode; }
    bool isSelected(int i) const { return i >= 0 && i < kMaxSteps && mSelected[i] != 0; }
    void setSelectedForTest(int i, bool on);
    void setSelectionModeForTest(bool on) { mSelectionMode = on; }
    int32_t getCurrentStep() const { return mCurrentStep; }
    int32_t getHoverStep() const { return mHoverStep; }
    int32_t getGridLines() const { return mGridLines; }
    int32_t getGridSnap() const { return mGridSnap; }
    int32_t getStepMode() const { return mStepMode; }
    int32_t getPasteKind() const { return mPasteKind; }
    const std::vector<float>& getPasteValues() const { return mPasteValues; }
    float getStepWidth() const { return mStepWidth; }
    HB_Rect getGraphRect() const;
    // Snapping of a value to the grid levels, by gridSnap.
    float snapToGrid(float v) const;
    float nearestLevel(float v) const;

  private:
    float computePitch();
    float valueY(float v) const;
    float baseY() const;
    float barWidth(float pitch) const;
    HB_Rect barRect(int i, float pitch) const;
    bool hasSteps() const;

    void clampAll();
    void restoreUnselected();
    void backup();
    void finish();
    void sendSteps();
    void showValueOf(int32_t step);
    void selectAll();
    void deselectAll();
    void invertSelection();

    void gestureFreehand(vecT<float> point);
    void gestureDrawTool(vecT<float> point);
    void gestureModifierDraw(vecT<float> point);
    void gestureSelect(vecT<float> point);
    void gestureDragDot(vecT<float> point);
    void warp(int32_t s, float v, float vp);

    void drawGrid(HB_Context* context);
    void drawStairs(HB_Context* context, float pitch);
    void drawPolyline(HB_Context* context, float pitch);
    void drawBars(HB_Context* context, float pitch);
    void drawValueDot(HB_Context* context, int i, float pitch);
    void drawDot(HB_Context* context, vecT<float> centre);
    void drawHoverMarker(HB_Context* context, int i, float pitch);
    void drawWave(HB_Context* context);
    bool useColour(HB_Context* context, int slot);
    void addMenuClipboardItems(HB_Menu::Menu& menu);
    void addMenuSelection(HB_Menu::Menu& menu);
    void addMenuGrid(HB_Menu::Menu& menu);

    void writeValueListText(std::string& text) const;
    void pasteToSelection(int m, int old);
    void pasteValueList(int m);
    void sendNumSteps(int old);

    HB_Rect mGraphRect;
    float mSteps[kMaxSteps];
    float mStepsBackup[kMaxSteps] = {};
    int32_t mSelected[kMaxSteps] = {};
    float mWorkbench[kMaxSteps] = {};
    float mWorkbenchSource[kMaxSteps] = {};
    int32_t mWorkbenchCount = 0;
    int32_t mGridLines = 4;
    int32_t mGridSnap = 1;
    bool mUnipolarEdit = false;
    bool mSelectionMode = false;
    int32_t mEditStep = 0;
    // mouse state
    bool mPendingDeselect = true;
    int32_t mGrabbedStep = -1;
    bool mPressOnDot = false;
    vecT<float> mPressPoint{0.f, 0.f};
    uint32_t mPressModifiers = 0;
    int32_t mPressStep = 0;
    float mEditValue = 0.f;
    float mAnchorValue = 0.f;
    int32_t mGesture = Freehand;

    int32_t mNumSteps = 16;
    bool mNumStepsFromTable = false;
    float mMeterValue = 0.f;
    int32_t mCurrentStep = -1; // -1 marks no step
    int32_t mStepMode = 2;
    int32_t mHoverStep = -1;
    bool mHasDrawn = false;
    bool mHoverOnDot = false;
    float mStepWidth = 1.f;
    int32_t mShowSteps = 1;
    float mWaveX = 0.f;
    float mWaveY = 0.f;
    float mTrailY[8] = {};
    float mTrailX[8] = {};
    float mLineWidth = 1.f;
    float mDotSize = 5.f;
    int32_t mDotShape = 0;
    int32_t mPixelAlignment = 0;
    float mFaderWidth = 95.f;
    float mDotSenseRadius = 5.f;
    float mGridLineWidth = 1.f;
    float mBaseLineWidth = 2.f; // starts at its descriptor's default, so a saved 2.0 reads back as 2.0
    int32_t mRedrawTicks = 60;
    int32_t mTicksSinceChange = 0;
    std::vector<float> mPasteValues;
    int32_t mPasteKind = kPasteNothing;
};
