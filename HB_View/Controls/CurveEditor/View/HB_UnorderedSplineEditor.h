#pragma once
/* HB_UnorderedSplineEditor ("UnoSplineWave"): the curve editor view. It binds itself to a
   curve-owning module through the ModuleDescriptor the module publishes on port 0, keeps working
   copies of the edited curve, its morph target and three guides, hands every gesture, key, hover
   and draw to the current controller (Abstract_UNO_EditController) and sends the changed curves
   back through its ports after each change. GUI thread only.

   Files: HB_UnorderedSplineEditor.cpp (construction, ports, binding, receiving and sending),
   HB_UnorderedSplineEditorInput.cpp (gestures, hover, wheel, keys, timer),
   HB_UnorderedSplineEditorDrawing.cpp (drawing; the controllers paint their frames with
   UNO_CurveDrawing), HB_UnorderedSplineEditorCommands.cpp (tool codes, palette states, drops),
   HB_UnorderedSplineEditorPalette.cpp (the palette items and their curve icons),
   HB_UnorderedSplineEditorImport.cpp (the wave import and wavetable export commands; the work is
   UNO_WaveImport's and UNO_WavetableExport's), HB_UnorderedSplineEditorModules.cpp (the edit-mode
   menu of compatible modules). */

#include "Controls/CurveEditor/Controllers/Abstract_UNO_EditController.h"
#include "Controls/CurveEditor/Grids/UNO_Grid_LogarithmicX.h"
#include "Controls/CurveEditor/Tools/UNO_SharedTools.h"
#include "Controls/CurveEditor/View/UNO_DrawingSettings.h"
#include "Controls/CurveEditor/View/UNO_ToolCode.h"
#include "Controls/Sliders/HB_View_RangeSlider.h"
#include "Core/Control/HB_ViewControl.h"
#include "Core/Objects/HB_PaletteClient.h"
#include "Curves/UNO_ModuleDescriptor.h"
#include "Curves/UnoSpline_Array.h"
#include "Exchange/HB_DragDrop.h"
#include "ViewMan/Input/HB_Cursor.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

class HB_View_SVG;
class UNO_WaveImport;
struct UNO_WaveImportState;

class HB_UnorderedSplineEditor : public HB_ViewControl,
                                 public iRangeSliderClient,
                                 public iPaletteClient,
                                 public HB_CursorProtocol,
                                 public HB_DragDrop::Receiver
{
  public:
    enum Port
    {
        kPortDescriptor,
        kPortPositions,
        kPortPreListenCurve,
        kPortEditCurve,
        kPortMorphTarget,
        kPortGuide1,
        kPortGuide2,
        kPortGuide3,
        kPortPreListenSwitch,
        kNumPorts
    };
    static_assert(kNumPorts == 9);
    static constexpr int kNumColourSlots = 26;
    static constexpr int kNumGraphicSlots = 5;
    static constexpr int kNumGuides = 3;
    static constexpr int kDoubleClickLockout = 50; // timer ticks
    static constexpr int kSyncPeriod = 10;         // timer ticks
    static constexpr int kMaxCurveEntries = 64;    // curve positions kept; modules have 8 or 16 curves
    enum ControllerKind
    {
        kEditController,
        kShapesController,
        kMorphController,
        kNumControllers
    };

    // The settings the skin sets; written to the skin script. The drawing part is lent to the
    // controllers.
    struct Settings : UNO_DrawingSettings
    {
        float leftInset = 10.f, topInset = 10.f, rightInset = 10.f, bottomInset = 10.f;
        float mouseTravel = 200.f; // pixels per unit of drag travel
    };

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_UnorderedSplineEditor(HB_ViewMan* viewMan, const HB_Rect* bounds);
    ~HB_UnorderedSplineEditor() override;

    // --- HB_ViewControl ---
    const char* getTypeName() const override { return "UnoSplineWave"; }
    int getPropertyDescriptors(HB_View_Property::Descriptor* d) override;
    bool connectParameterPort(int i, const HB_parameter* parameter) override;
    void setParameterValue(int i, const void* value) override;
    void doubleClick(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>* p, uint32_t modifiers) override;
    void mouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* p, int phase) override;
    bool mouseEnter(vecT<float> previous, vecT<float> point) override;
    void mouseOver(vecT<float> previous, vecT<float> point) override;
    void mouseExit(vecT<float> previous, vecT<float> point) override;
    bool handleKeyEvent(int charCode, uint32_t modifiers) override;
    void timer() override;
    // Hidden, the timer rests once nothing waits for it: no positions to apply, no wave import
    // running, no tool to make current, no guide unsent, no double click being refused. What it
    // then leaves (the palette's icons and tools) is picture only, brought current when it shows.
    bool timerRestsWhileHidden() const override;
    void draw(HB_Context* context, const HB_Rect& area) override;
    int32_t performEditMenu(vecT<float> point, bool popUp) override;
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                            const HB_NativeMenuEntry* item) override;
    bool canTakeKeyFocus() override { return true; }
    int declinesScrollOnlyWheel(const vecT<float>*) override { return 0; } // keeps the wheel for its zoom

    // --- iRangeSliderClient ---
    float getRangeStart() override { return 0.f; }
    float getRangeEnd() override { return 1.f; }
    float getMinimumSpan() override { return 0.01f; }
    void setVisibleRange(float lower, float upper) override { setViewRange(lower, upper); }

    // --- iPaletteClient, HB_CursorProtocol ---
    bool handlePaletteKeyEvent(int charCode, uint32_t modifiers) override
    {
        return handleKeyEvent(charCode, modifiers);
    }
    std::vector<std::string> getCursorNames() const override;

    bool wantsDoubleClick(vecT<float> position);
    void setViewRange(float start, float end);
    // The view's commands; this handles switching controllers and hands the rest to the controller.
    bool performPaletteItem(int32_t code, int32_t value);

    void selectCurve(int index, bool send);
    void bindToModule();
    void sendCurves();
    std::vector<int> listUsedCurves() const;

    // A controller for one mode; the view owns it and hands it the normalized grid (and a curve
    // controller also the shared tools, the drawing settings and the guides). Null leaves that mode
    // without gestures. The view starts with its Edit controller.
    void installController(ControllerKind kind, std::unique_ptr<Abstract_UNO_EditController> controller);
    Abstract_UNO_EditController* getController() const { return mController; }
    ControllerKind getControllerKind() const;

    UNO_Grid_NormalizedAdjustable& getNormalizedGrid() { return mNormalizedGrid; }
    UNO_Grid_LogarithmicX& getLogarithmicGrid() { return mLogarithmicGrid; }
    UNO_SharedTools& getSharedTools() { return mSharedTools; }
    const ModuleDescriptor& getDescriptor() const { return mDescriptor; }
    const UnoSpline::Array& getEditCurve() const { return mEditCurve; }
    const UnoSpline::Array& getMorphTarget() const { return mMorphTarget; }
    const UnoSpline::Array& getGuide(int i) const { return mGuides[static_cast<size_t>(i)]; }
    const std::vector<CurveEntry>& getCurvePositions() const { return mCurvePositions; }
    int getSelectedCurve() const { return mSelectedCurve; }
    int getMorphPartner() const { return mMorphPartner; }
    float getViewStart() const { return mViewStart; }
    float getViewEnd() const { return mViewEnd; }
    bool isPreListening() const { return mPreListen; }
    Settings& settings() { return mSettings; }

    // The controller's context menu as a pop-up: palette items by code, titled by the controller
    // (HB_UnorderedSplineEditorInput.cpp). False: the press starts no gesture.
    bool showContextMenu(vecT<float> p, const std::vector<int32_t>& codes,
                         const std::map<int32_t, std::string>& titles);

    // --- commands, palette items and drops (HB_UnorderedSplineEditorCommands.cpp) ---
    // Enabled state of a palette item or context-menu entry: the view's own codes always, the
    // rest as the current controller answers.
    bool isPaletteItemEnabled(int32_t code, int32_t value);
    void updatePaletteItems() override;
    void itemValueChanged(int32_t id, int32_t value) override { performPaletteItem(id, value); }
    // Appends an item named by its code, with every other field zero.
    void addPaletteItem(int32_t code, int32_t kind, int32_t group);
    // Builds the item list from the module descriptor held (HB_UnorderedSplineEditorPalette.cpp).
    void setupPaletteItems();
    // The Rotate tool's item, or null; its place is looked for again only when the list moved it.
    const PaletteItem* rotateItem();
    HB_DragDrop::DropEvaluation evaluateDrop(HB_DragDrop::Session& session) override;
    bool handleDrop(HB_DragDrop::Session& session) override;
    bool isHarmonicGrid() const { return mHarmonicGrid; }
    bool isShowingHints() const { return mShowHints; }

    // --- wave import and wavetable export (HB_UnorderedSplineEditorImport.cpp) ---
    // Starts converting the loaded wave into target (null: the edited curve), which must be one of
    // this view's curves; the timer applies the result, sends the curves and redraws.
    void importWave(UnoSpline::Array* target);
    bool isImportRunning() const;
    UNO_WaveImportState& getWaveImportState() { return *mWaveState; }
    UNO_WaveImport& getWaveImport() { return *mWaveImport; }
    void exportWavetable();

    // --- palette icons (HB_UnorderedSplineEditorPalette.cpp) ---
    // The curve drawn as the icon of the item of code, in colour (null: the document's own).
    void makePaletteIcon(const UnoSpline::Array& curve, int32_t code, HB_Colour* colour);

    // --- the edit-mode menu of compatible modules (HB_UnorderedSplineEditorModules.cpp) ---
    static constexpr int32_t kCommandAssignModule = 65541;
    // Modules that publish a "CurveMD" descriptor, listed once.
    const std::vector<int32_t>& findCompatibleModules();
    // Binds the view to the module's descriptor; false when the module has none.
    bool assignModule(int32_t moduleId);

    static void makeDefaultEditCurve(UnoSpline::Array& curve);
    static void makeDefaultMorphTarget(UnoSpline::Array& curve);

  private:
    void timerWakes() override { mSyncCountdown = 0; }
    void timerSleptFor(uint32_t ticks) override;
    bool rotateAwaitsRefresh();
    bool waitsForTimer() const;
    // Work for the timer: asleep, it wakes; hidden, it joins the chain until the work is done.
    void timerHasWork()
    {
        wakeTimer();
        timerRestChanged();
    }
    // Commands (HB_UnorderedSplineEditorCommands.cpp).
    void makeControllerCurrent(ControllerKind kind);
    // The used curve next to curve in position order (step +1 following, -1 preceding); -1 when none.
    int findActiveNeighbour(int curve, int step) const;
    void setHarmonicGrid(bool on);

    bool hasParameter(int port) { return getParamInfo(port) != nullptr; }
    void receiveDescriptor(const void* value);
    void receiveCurve(int port, const void* value);
    void setEntryCount(const HB_parameter* positions);
    // Connects the port to module:parameter when that differs from what it holds; the found one.
    const HB_parameter* bindPort(int port, const char* module, const char* parameter);
    void checkCurveKind(UnoSpline::Array& curve, const char* name);
    void sendCurve(int port, UnoSpline::Array& curve);
    void sendPreListenCurve(const UnoSpline::Array& curve);
    void recordKeyUndo();
    void showInfoTexts();
    void updateHover(vecT<float> position);
    void clearHover();
    void syncGuidesAndShapes();
    bool syncShapeIcons();
    void drawHints(HB_Context* context);
    bool runImportCode(int32_t code, int32_t value);
    void updateImportItem(PaletteItem& item);
    void pollWaveImport();

    // GUI thread only, as is everything here.
    ModuleDescriptor mDescriptor;
    UnoSpline::Array mEditCurve, mMorphTarget;
    std::array<UnoSpline::Array, kNumGuides> mGuides, mSentGuides;
    std::vector<UnoSpline::Array*> mGuideList; // into mGuides
    std::vector<CurveEntry> mCurvePositions;
    int mEntryCount = 0; // from the bound positions parameter's size, at most kMaxCurveEntries
    int mSelectedCurve = 0, mMorphPartner = -1;
    bool mPositionsChanged = false;
    int mSyncCountdown = kSyncPeriod;

    // Shared by the controllers (the normalized one) and the harmonic display (the logarithmic one).
    UNO_Grid_NormalizedAdjustable mNormalizedGrid;
    UNO_Grid_LogarithmicX mLogarithmicGrid;
    UNO_SharedTools mSharedTools;
    std::array<std::unique_ptr<Abstract_UNO_EditController>, kNumControllers> mControllers;
    Abstract_UNO_EditController* mController = nullptr; // borrowed from mControllers, may be null
    ControllerKind mControllerKind = kEditController;
    float mViewStart = 0.f, mViewEnd = 1.f;
    Settings mSettings;

    vecT<float> mDownPosition{};
    bool mMoved = false;
    vecT<float> mLastDoubleClick{-1.f, -1.f};
    int mDoubleClickLockout = 0;

    bool mHovering = false, mDrawnOnce = false;
    vecT<float> mHoverPosition{}, mLastHoverPosition{};
    std::vector<std::string> mHintTexts;
    std::vector<int64_t> mHintCodes;
    std::string mCursorName;
    bool mShowHints = false, mPreListen = false;
    int32_t mPendingCode = ToolCode::Nothing;
    bool mHarmonicGrid = false; // the Edit and Shapes controllers snap to the logarithmic grid

    // The wave import: what a drop loaded, the options, and the conversion the timer polls.
    std::unique_ptr<UNO_WaveImportState> mWaveState;
    std::unique_ptr<UNO_WaveImport> mWaveImport; // borrows mWaveState and this view
    UnoSpline::Array* mImportTarget = nullptr;   // borrowed: one of this view's curves

    // Icons of the guide and shape items, by tool code; the palette items borrow them.
    std::map<int32_t, std::unique_ptr<HB_View_SVG>> mPaletteIcons;
    bool mLoadShapeGraphics = true; // until the skin's shape pictures were looked up once
    size_t mRotateItem = 0;         // where the Rotate item was last found among the palette items

    std::vector<int32_t> mCompatibleModules; // module ids, filled on the first edit menu
    bool mCompatibleModulesListed = false;
};
