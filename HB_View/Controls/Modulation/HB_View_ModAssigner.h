#pragma once
/* HB_View_ModAssigner ("ModAssigner"): the small control that stands for one modulation source.
   Dragging from it onto a control modulates that control's parameter with the source: directly,
   through a source selector of the control's own module, or through a free (or reusable) slot of
   the modulation matrix. A press selects the source (every assigner of it highlights, and the
   modulation clients it reaches get the route's Depth as their matrix target); a context click
   opens its menu; while the pointer rests on it the target finder frames every control it
   modulates. It has no ports: every change goes through the view interface, recorded for undo.

   Files: this one holds the source, the matrix signature its timer re-checks when the editor's
   tick saw the routing stamp move, the client
   attachment and the face; HB_View_ModAssignerDrag.cpp the drag, the drop and the slot choice;
   HB_View_ModAssignerMenu.cpp the context menu; HB_View_ModAssignerTargets.cpp the target finder.

   The target finder mode is one value for the process (all editors share it), on the GUI thread
   only. GUI thread only throughout. */

#include "Core/Control/HB_FontControl.h"
#include "Core/Objects/HB_Rect.h"
#include "ViewMan/Tick/HB_TickRequests.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class HB_Colour;
class HB_Graphic;
class HB_View_Interface;
class HB_View_ModClient;
struct ModMatrixModulation;
struct HB_PreferenceDescriptor;

class HB_View_ModAssigner : public HB_FontControl, public HB_TickRequests::RoutingWatcher
{
  public:
    static constexpr uint32_t kControlClassMask = 2048; // broadcasts reaching the editor's controls
    static constexpr HB_AOMessage kMessageSourceSelected = 29; // value: source index
    static constexpr HB_AOMessage kMessageRedraw = 68;
    static constexpr HB_AOMessage kMessageBackgroundClicked = 78;
    static constexpr size_t kSourceNameSize = 34; // terminator included
    enum ColourSlot
    {
        kColourBackground,
        kColourText,
        kColourTextHilite,
        kColourMod,
        kColourBeamHighlight,
        kColourTextAssigned,
        kNumColours
    };
    enum GraphicSlot
    {
        kGraphicBackground,
        kGraphicForeground,
        kGraphicHighlight,
        kGraphicAssigned,
        kGraphicModPoint,
        kNumGraphics
    };
    enum TargetFinderMode
    {
        kFinderOff,
        kFinderHighlights,
        kFinderLasers,
        kFinderTentacles,
        kNumFinderModes
    };
    // A target finder arrow box (16 x 16) at a corner of a container; side 1 left, 2 right, 3 above, 4 below.
    struct Spot
    {
        int32_t side;
        float x, y, width, height;
    };

    HB_View_ModAssigner(HB_ViewMan* viewMan, const HB_Rect* bounds);
    ~HB_View_ModAssigner() override;
    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    const char* getTypeName() const override { return "ModAssigner"; }

    // --- for other parts of the editor ---
    static void refreshAllClients(HB_ViewMan* viewMan);
    static void forEachAssigner(HB_Tree* node, const std::function<void(HB_View_ModAssigner*)>& function);
    // Whether the assigner still exists: for those that keep a borrowed pointer between ticks.
    static bool isLive(const HB_View_ModAssigner* assigner);
    // A client going away: no assigner of the process keeps it.
    static void forgetClient(HB_View_ModClient* client);
    // Asks every control with a port on the parameter to bring itself into view.
    static void revealControlsOf(HB_ViewMan* viewMan, int32_t parameterIndex);
    static int32_t getTargetFinderMode();
    static void setTargetFinderMode(int32_t mode);
    static const char* const* getTargetFinderModeNames(); // kNumFinderModes texts

    int32_t getSourceIndex(); // 0 when unknown
    void setSourceIndex(int32_t index) { mSourceIndex = index; }
    const char* getSourceName() const { return mSourceName.data(); }
    void setSourceName(const char* name); // cut to 33 characters; looked up again
    HB_Colour* getBeamColour(bool highlighted);
    HB_Graphic* getModPoint();
    void updateMatrixClients(bool highlight);
    int32_t computeMatrixSignature();
    // Computes the signature; when it changed, stores it, redraws and answers true.
    bool refreshMatrixSignature();
    int32_t getMatrixSignature() const { return mMatrixSignature; }
    void connectAMatrix(const HB_parameter* target);
    void displayContextMenu(vecT<float> point, uint32_t flags);
    bool collectTargets();
    bool isHighlighted() const { return mHighlighted; }
    bool showsMatrix() const { return mShowMatrix; }
    bool hasDirectModulation() const { return mHasDirectModulation; }
    bool areTargetsShown() const { return mTargetsShown; }
    const std::vector<HB_Rect>& getTargetRects() const { return mTargetRects; }
    const std::vector<Spot>& getTargetSpots() const { return mTargetSpots; }
    const std::vector<HB_View_ModClient*>& getMatrixClients() const { return mMatrixClients; }
    HB_Rect getOverlayBounds() const { return mOverlayBounds; }
    // Where the hover marker sits, by "mouseOverAlign".
    vecT<float> getHoverMarkerCenter() const;

    // --- new virtual operations ---
    virtual void updateOverlayBounds(bool reset);
    virtual void drawDragLine(HB_Context* context, vecT<float> from, vecT<float> to);
    virtual void drawTargetMarker(HB_Context* context, bool small, vecT<float> centre);

    // --- framework overrides ---
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    int getProperties(HB_View_Property::Descriptor* descriptors) override { return getPropertyDescriptors(descriptors); }
    void doubleClick(const vecT<float>*, uint32_t) override {}
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseEnter(vecT<float> previous, vecT<float> point) override;
    void mouseExit(vecT<float> previous, vecT<float> point) override;
    void timer() override;
    // Unlit, the timer only keeps the face current: a hidden one rests, a shown one runs only from
    // a move of the routing stamp until its staggered check; lit, it keeps the depths its clients
    // show, which may be visible.
    bool timerRestsWhileHidden() const override { return !mHighlighted; }
    bool timerRestsWhileShown() const override { return !mHighlighted && !mRoutingCheckPending; }
    void routingMoved() override;
    void draw(HB_Context* context, const HB_Rect& area) override;
    void drawRaised(HB_Context* context, const HB_Rect& area) override;
    HB_ViewControl* getControlInPoint(const vecT<float>* p, bool relative, HB_ViewControl* best) override;
    void copyBounds(HB_Rect* out) const override { *out = mOverlayBounds; }
    void outputControl(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    void providePreferenceDescriptors(std::vector<const HB_PreferenceDescriptor*>& descriptors) override;
    int32_t performEditMenu(vecT<float> point, bool popUp) override;
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen, const HB_NativeMenuEntry* item) override;

  private:
    struct TargetEntry;
    // A module whose key begins with "MM" and that has "Source" and "Via": what the signature and the
    // slot choice read of it. Looked up once: the module set does not change while an editor exists.
    struct MatrixModule
    {
        int32_t moduleId;
        const HB_parameter *source, *via, *dest1, *dest2, *depth1, *depth2; // borrowed; dest2 on may be null
    };
    const std::vector<MatrixModule>& matrixModules();
    HB_View_Interface* viewInterface() const;
    HB_Colour* skinColour(const char* name) const;
    HB_Colour* beamColourA() const;
    HB_Colour* beamColourB() const;
    void endTargetFinder();
    const HB_parameter* findMatrixSlot();
    void fullCheck();
    void setHighlighted(bool on);
    void timerWakes() override { mTimerCountdown = 0; } // shown again: a route changed meanwhile shows at once
    void findMatrixClients(); // the clients showing this source's matrix targets, attached when lit
    // target finder (HB_View_ModAssignerTargets.cpp)
    void examineControl(HB_ViewControl* control, std::vector<TargetEntry>& entries, int32_t source);
    void addTargetEntry(std::vector<TargetEntry>& entries, HB_ViewControl* control, const HB_parameter* p, int port,
                        int kind);
    void drawTargetFinder(HB_Context* context);
    // context menu actions (HB_View_ModAssignerMenu.cpp)
    std::vector<const HB_parameter*> directAssignments(int32_t source, bool inactiveOnly, bool skipMatrixModules);
    void removeMatrixModulation(const ModMatrixModulation& route, int32_t dest);
    void removeDirectAssignment(int32_t parameterIndex);
    void removeAll(bool inactiveOnly);
    void reassignTo(int32_t source);
    void swapWith(int32_t source);
    void chooseTargetFinderMode(int32_t mode);

    // GUI thread only; controls and clients are borrowed from the control tree, which outlives the
    // drag or hover that points at them; clients tell forgetClient before they go.
    bool mTargetsShown = false;
    std::vector<HB_Rect> mTargetRects;
    std::vector<Spot> mTargetSpots;
    bool mShowMatrix = true;
    bool mClickThrough = false;
    bool mClickThroughSearch = false;
    vecT<float> mPointerPosition{0.f, 0.f};
    vecT<float> mDragOrigin{0.f, 0.f};
    HB_ViewControl* mDropTarget = nullptr;
    HB_Rect mOverlayBounds{};
    bool mDropOnSelector = false;
    bool mDropOnTarget = false;
    std::array<char, 32> mDisplayText{};
    std::array<char, kSourceNameSize> mSourceName{};
    int32_t mMouseOverAlign = 1; // 0 left, 1 centre, 2 right
    std::array<bool, 3> mHiddenOverlays{}; // what a drag hid (hideOverlayPanes)
    int32_t mMatrixSignature = 0;
    int32_t mSourceIndex = -1; // trusted above 0 only
    int32_t mTimerCountdown = 0;
    bool mRoutingCheckPending = true; // the stamp moved since the last check (or none was made)
    bool mHasDirectModulation = false;
    bool mHighlighted = false;
    bool mHovered = false;
    bool mModPointLookedUp = false;
    std::vector<HB_View_ModClient*> mMatrixClients;
    bool mMatrixClientsPending = false; // the list is to be found before it is read
    HB_ViewControl* mControlUnderPointer = nullptr;
    std::vector<MatrixModule> mMatrixModules;
    bool mMatrixModulesKnown = false;
};
