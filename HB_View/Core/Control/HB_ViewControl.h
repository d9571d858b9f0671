#pragma once
/* HB_ViewControl: the base of every control of an editor window. A control owns a fixed set of
   ports; each port may show one engine parameter through the editor's parameter bridge
   (HB_View_Interface, reached through the view manager).

   Two value roads, never mixed: a value from the host or the engine enters a port through
   setParameterValue and goes nowhere else; only a user's edit calls setAndSendParameterValue,
   which quantises the value, sends it to the bridge and shows it. Values of numeric ports are
   floats (integer and option values are whole floats).

   A port whose exec list is not empty hands itself to the view manager whenever its value is set
   (addParameterPortExec); from another thread that goes through the view manager's lock-free
   ring, so a dying control takes its ports out of the ring. GUI thread only otherwise. */

#include "Core/Control/HB_ListenedMessages.h"
#include "Core/Objects/HB_GuiObject.h"
#include "Core/Objects/HB_NativeMenuTable.h"
#include "Core/Objects/HB_Rect.h"
#include "Preferences/HB_PreferencesView.h"
#include "ViewMan/Tick/HB_Exec.h"
#include "ViewMan/Tick/HB_TimerWatches.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

class HB_Colour;
class HB_Graphic;
namespace HB_Menu
{
class Menu;
}
class HB_Context;
class HB_PixelCover;
class HB_ViewControl;
class HB_ValueMenu;
class View_AbstractButtonActionProvider;
struct HB_parameter;
struct HB_ControlTypeInfo;

namespace HB_ValueToString
{
class Converter;
}

// Static class data: one port (or listen port) of a control class.
struct HB_PortDescriptor
{
    int32_t index;
    char name[32];
    int32_t numKinds;
    const int32_t* kinds; // accepted parameter type words
};

// Static class data: one preference a control class follows. The section is the control's name
// (scope 0), its type name (scope 1) or "All" (scope 4).
struct HB_PreferenceHandlerRecord
{
    char section[32];
    char name[32];
    char defaultText[32];
    uint32_t kind;
    uint32_t scope;
};

struct HB_ControlPort
{
    const HB_PortDescriptor* descriptor = nullptr; // static class data
    HB_ViewControl* owner = nullptr;
    const HB_parameter* parameter = nullptr; // borrowed from the engine's tables
    int32_t moduleOffset = 0;
    uint32_t notifyCount = 0;                               // listen ports linked to this port
    const HB_ValueToString::Converter* converter = nullptr; // borrowed from the control registry
    float value = 0.f;
    std::vector<HB_Exec::Task> execs; // keyed by the registering object
};

class HB_ViewControl : public HB_GuiObject, public HB_View_IPreferenceListener
{
  public:
    using Port = HB_ControlPort;
    using PortDescriptor = HB_PortDescriptor;

    struct ListenLink
    {
        const HB_PortDescriptor* providerPort; // its index names the provider's port
        HB_ViewControl* provider;
    };

    // Object flags.
    static constexpr uint32_t kFlagTimer = 0x80000;
    static constexpr uint32_t kFlagDisplay = 0x800000;
    // Edit flags.
    static constexpr uint32_t kEditMode = 0x10000;
    static constexpr uint32_t kEditSelected = 0x100000;
    static constexpr uint32_t kEditDisposal = 0x1000000;
    static constexpr uint32_t kEditHiddenWhileEditing = 0x2000000;

    // Parameter kinds (type words).
    static constexpr int32_t kKindInt = 0, kKindFloat = 1, kKindContinuous = 2, kKindMeter = 3,
                             kKindOption = 5, kKindComplexSpecial = 260;
    static constexpr int32_t kMessagePortValue = 54;
    static constexpr int32_t kMessageControlGone = 39;

    HB_ViewControl(HB_ViewMan* viewMan, const HB_Rect* bounds);
    ~HB_ViewControl() override;

    virtual const char* getTypeName() const = 0;

    // Called by every control class's constructor after the base constructor.
    void setup(uint32_t flags, int numPorts, const HB_PortDescriptor* ports, unsigned numListenPorts,
               const HB_PortDescriptor* listenPorts, int numColours, const HB_Name32* colourNames,
               unsigned numGraphics, const HB_Name32* graphicNames, bool timer);

    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    // To the objects that listen for the message alone, as broadcastMessage would reach them.
    void broadcastToListeners(uint32_t mask, const HB_ListenedMessage& listened, int32_t value, void* data)
    {
        HB_Object::broadcastToListeners(mask, listened.group, listened.message, value, data);
    }

    // --- ports ---
    virtual bool connectParameterPort(int i, const HB_parameter* parameter);
    virtual void reassignPorts(int moduleIndex, bool withSiblings);
    virtual int getNumPorts() const { return static_cast<int>(mPorts.size()); }
    virtual const HB_PortDescriptor* getPortDescriptor(int i) const;
    virtual Port* findPort(const char* name);
    virtual Port* getPort(int i);
    virtual void changePortNotifyCount(int i, bool add);
    virtual const void* getPortParameterValue(int i);
    virtual float* getPortValuePointer(int i);
    virtual void setParameterValue(int i, const void* value);
    // What setParameterValue does but the repaint: for a port whose value may change nothing shown.
    void takePortValue(int i, const void* value);
    virtual void setAndSendParameterValue(int i, const void* value);
    virtual void sendParameterValue(int i, const void* value);
    virtual void showParameterValue(int i, const void* value);
    virtual float quantiseValue(int i, int direction, float value);
    virtual float getValue(int i);
    virtual float getMinValue(int i);
    virtual float getMaxValue(int i);
    virtual const HB_parameter* getParamInfo(int i);

    // Gaining its first watcher or losing its last asks the port's owner whether its timer rests.
    static void addPortExec(Port& port, HB_Exec::Task task);
    static void removePortExec(Port& port, uint64_t key);
    static HB_Exec::Task* findPortExec(Port& port, uint64_t key);
    // Listen ports linked to it or execs waiting on it: setting the port's value reaches them, so a
    // timer that sets it may have effects beyond its own picture.
    static bool isPortWatched(const Port& port) { return port.notifyCount > 0 || !port.execs.empty(); }

    // --- listen ports ---
    virtual unsigned getNumListenPorts() const { return static_cast<unsigned>(mListenLinks.size()); }
    virtual const HB_PortDescriptor* getListenPortDescriptor(int i) const;
    virtual int findListenPort(const char* name) const;
    virtual void setListenPortLink(int i, ListenLink* link); // link borrowed from the caller
    ListenLink* getListenPortLink(int i) const; // null when unlinked or out of range
    virtual void listenerValueChanged(int /*listenPort*/, const void* /*value*/, const HB_PortDescriptor*) {}

    // --- handlers ---
    using MessageHandler = std::function<void(HB_Object* sender, int32_t value, void* data)>;
    using PreferenceHandler = std::function<void(const char* value)>;
    void registerMsgHandler(HB_AOMessage message, MessageHandler handler);
    void registerPrefHandler(const char* name, PreferenceHandler handler);
    virtual void callPreferenceHandler(const char* name, const char* value);
    virtual bool hasPreferenceHandler(const char* name) const;
    // Class data: the preferences this control class follows; none in the base.
    virtual std::span<const HB_PreferenceHandlerRecord> collectPreferenceHandlers() const { return {}; }

    // --- preference listening (HB_ViewControlPreferences.cpp) ---
    // For this control and its whole subtree, and with withSiblings its following siblings and
    // theirs: each record's preference is created with its default when unset, listed once in
    // registered (when given) and, when the control has a handler of that name, listened to.
    void registerPreferenceListeners(bool withSiblings, std::vector<const HB_PreferenceHandlerRecord*>* registered);
    // Leaves every preference listened to, over the same walk. A deleted control leaves its own.
    void unregisterPreferenceListeners(bool withSiblings);
    void providePreferenceDescriptors(std::vector<const HB_PreferenceDescriptor*>& /*descriptors*/) override {}
    void preferenceChanged(const char* key, const char* value) override { callPreferenceHandler(key, value); }
    bool handlesPreference(const char* key) override { return hasPreferenceHandler(key); }

    // --- timer and display chains ---
    virtual void timer() {}
    virtual bool isTimerActive() const { return (getFlags() & kFlagTimer) != 0; }
    virtual void setTimerActive(bool on);
    // A timer that only brings what the control shows up to date leaves the chain while the control
    // is hidden; one with effects besides (it follows requests, sends values, keeps others in step)
    // stays. Showing the control asks for the chain again, and the tick runs its timer before it
    // paints. A timer may rest while shown too, when it says it has nothing to do until something
    // tells it otherwise. Either answer may change: timerRestChanged then.
    virtual bool timerRestsWhileHidden() const { return false; }
    virtual bool timerRestsWhileShown() const { return false; }
    // Depth first from first (children, then following siblings), linked through timerNext.
    static void collectTimerChain(HB_ViewControl* first, HB_ViewControl**& linkCursor);
    // Links control at the cursor as the chain's last member.
    static void linkTimer(HB_ViewControl* control, HB_ViewControl**& linkCursor);
    static void collectDisplayChain(HB_ViewControl* first, HB_ViewControl**& linkCursor);
    // Runs each timer of the chain that has not run in this pass (the editor's tick count).
    static void runTimerChain(HB_ViewControl* first, uint32_t pass);
    HB_ViewControl* getTimerNext() const { return mTimerNext; }
    // A sleeping timer (sleepTimer) is off the chain until a word it watches moves, its sleep ends
    // or this wakes it (a value given to a port, the control shown, a change its timer must see).
    bool isTimerAsleep() const { return mTimerAsleep; }
    void wakeTimer();
    // The view manager's call, once it no longer watches the control's words.
    void timerWoke(uint32_t ticksAsleep);
    HB_ViewControl* getDisplayNext() const { return mDisplayNext; }

    // --- geometry and hierarchy (window coordinates: a child's bounds share its parent's space) ---
    static constexpr uint32_t kAllLayers = 0xFFFFFFFFu;
    virtual const HB_Rect& getBounds() const { return mBounds; }
    // The rectangle hit tests, redraw areas and edit frames use; lit-scene members answer their pane's.
    virtual HB_Rect* getBoundsPointer() { return &mBounds; }
    // The rectangle the view manager tests before it calls drawRaised: a layered control may draw past its bounds.
    virtual void copyBounds(HB_Rect* out) const { *out = mBounds; }
    float getRelativeX() const;
    float getRelativeY() const;
    // Appends the child; relative turns its subtree's parent-relative coordinates into window ones.
    virtual void addChildControl(HB_ViewControl* child, uint32_t layerMask = kAllLayers,
                                 bool relative = false);
    virtual void setVisible(bool on, uint32_t layerMask = kAllLayers, bool withSiblings = false);
    // forEditing: a control hidden while editing answers false.
    virtual bool isVisible(bool forEditing = false) const;
    virtual bool showOrAskParent();
    virtual void bringIntoView();
    virtual void revealChild(HB_ViewControl* child);
    virtual bool isPageContainer() const { return mIsPageContainer; }
    virtual int getNumPages() const { return mNumPages; }
    virtual int getCurrentPage() const { return mCurrentPage; }
    virtual void selectPage(int /*page*/) {}
    virtual void addPage() {}
    virtual const char* getPageName(int /*page*/) { return nullptr; }
    virtual bool isMainControl() const { return false; }
    virtual void moveBy(bool withSiblings, bool withSelection, float dx, float dy);
    virtual void moveTo(const vecT<float>* point, bool withSelection);
    virtual void offsetBy(const vecT<float>* v);
    // Grows the bounds by four margins (negative ones shrink), never below 6 by 6.
    virtual void setBounds(bool withSelection, float left, float top, float right, float bottom);
    virtual void scaleBy(bool withSiblings, bool withSelection, float sx, float sy);
    virtual void alignTo(const HB_Rect* target, int code, bool withSelection);
    // all: this control and its following siblings; children count only in edit mode.
    virtual void getExtent(HB_Rect* out, bool all);
    virtual void boundsChanged() {}
    virtual void setLayerMask(uint32_t mask) { mLayerMask = mask; }
    virtual uint32_t getLayerMask() const { return mLayerMask; }
    virtual int32_t getLayer() const { return mLayer; }
    virtual void setLayer(int32_t layer) { mLayer = layer; }
    // The topmost control under p (callers pass best = null).
    virtual HB_ViewControl* getControlInPoint(const vecT<float>* p, bool relative, HB_ViewControl* best);
    virtual HB_ViewControl* getSiblingInPoint(const vecT<float>* p);
    virtual HB_ViewControl* getControlInRect(const HB_Rect* r, bool relative);
    HB_ViewControl* getNextSelected() const { return mNextSelected; }
    void setNextSelected(HB_ViewControl* next) { mNextSelected = next; }
    HB_ViewControl* getPrototype() const { return mPrototype; }
    void setPrototype(HB_ViewControl* prototype) { mPrototype = prototype; }
    virtual void showBoundsInfo();
    virtual void selectionMessage(HB_Object* target, int message, int value, void* data);

    // --- colours and graphics ---
    virtual void setGraphic(HB_Graphic* graphic, int i);
    virtual void setColour(HB_Colour* colour, int i);
    virtual void replaceGraphicByName(HB_Graphic* graphic, const char* slotName);
    virtual void replaceColourByName(HB_Colour* colour, const char* slotName);
    const char* getGraphicSlotName(int i) const;
    HB_Graphic* getGraphic(int i) const;
    const char* getColourSlotName(int i) const;
    HB_Colour* getColour(int slot) const;
    int getNumGraphicSlots() const { return static_cast<int>(mGraphics.size()); }
    int getNumColourSlots() const { return static_cast<int>(mColours.size()); }
    virtual void copyColoursFrom(HB_ViewControl* other);
    virtual void setColourAndSelect(HB_Colour* colour, int i);

    // --- labels ---
    virtual void attachLabel(int code);
    virtual void setLabelText(const char* text);
    virtual void updateLabel();
    virtual void setText(const char* /*text*/) {} // controls that show a text
    virtual void refreshLabel() { invalidate(); }

    // --- input: the view manager calls the handle... operations, controls override the hooks ---
    static constexpr uint32_t kEditFixed = 0x20000;
    static constexpr uint32_t kEditNoHandles = 0x80000;
    static constexpr uint32_t kEditClickThrough = 0x800000;
    static constexpr uint32_t kEditDragMask = 0xFFFF; // 1 move, 2 left, 4 top, 8 right, 16 bottom
    static constexpr uint32_t kModifierFine = 1, kModifierContext = 2, kModifierCoarse = 4,
                              kModifierCommand = 8;
    static constexpr size_t kMaxTypedCharacters = 10;
    virtual bool acceptsFirstMouse(const vecT<float>* /*p*/, uint32_t /*modifiers*/) { return true; }
    virtual bool handleMouseDown(const vecT<float>* p, uint32_t modifiers);
    virtual bool handleMouseDrag(const vecT<float>* p, uint32_t modifiers);
    virtual void handleMouseUp(const vecT<float>* p, uint32_t modifiers);
    virtual void handleDoubleClick(const vecT<float>* p, uint32_t modifiers);
    virtual bool handleKeyDown(int charCode, uint32_t modifiers);
    virtual bool mouseDown(const vecT<float>* /*p*/, uint32_t /*modifiers*/) { return false; }
    virtual bool mouseDrag(const vecT<float>* /*p*/, uint32_t /*modifiers*/) { return false; }
    virtual void mouseUp(const vecT<float>* /*p*/, uint32_t /*modifiers*/) {}
    virtual void doubleClick(const vecT<float>* /*p*/, uint32_t /*modifiers*/) {}
    virtual HB_ViewControl* getWheelTarget() { return mWheelEnabled ? this : nullptr; }
    virtual bool isWheelValueControl() const { return true; }
    virtual void beginWheelEdit();
    virtual void endWheelEdit();
    // Keyboard editing of the focused port: typed numbers, steps, copy and paste.
    virtual bool handleKeyEvent(int charCode, uint32_t modifiers);
    // What typed numbers edit: the focused port's parameter and value. A control whose keys may edit
    // another parameter (a modulation depth under the pointer) answers that one.
    virtual const HB_parameter* keyEditParameter();
    virtual float keyEditValue() { return getValue(mKeyFocusPort); }
    virtual void setKeyEditValue(float value) { setFocusValue(value); }
    virtual void preferencesApplied() {}
    virtual bool isValueControl() const { return false; }
    bool isMouseEditActive() const { return mMouseEditActive; }
    // Ends the host gestures of a mouse edit whose mouse up will never come (the editor closes).
    void abandonMouseEdit();
    // The mouse edit was abandoned (the editor closes mid-drag): a control ends what its drag holds.
    virtual void mouseEditAbandoned() {}
    // Escape in play mode: a control showing a passing chooser (a module selector) closes it and
    // answers true.
    virtual bool closeOnEscape() { return false; }
    bool isInDoubleClick() const { return mInDoubleClick; }
    void setKeyFocusPort(int port) { mKeyFocusPort = port; }
    void setWheelEnabled(bool on) { mWheelEnabled = on; }
    // The names of an integer port's values; controls with named values answer theirs.
    virtual const HB_ValueMenu* getPortValueNames(int /*port*/) { return nullptr; }

    // --- MIDI learn, locking and context menus ---
    static constexpr int kMaxMenuParameters = 20;
    static constexpr int32_t kCommandAssignMeta = 29, kCommandSetParameter = 30, kCommandMidiLearn = 31,
                             kCommandMidiUnlearn = 32, kCommandLock = 33, kCommandWheelRaster = 34;
    static bool isMidiLearnable(const HB_parameter* p);
    static bool isLockable(const HB_parameter* p);
    virtual void getMidiLearnableParams(std::vector<const HB_parameter*>& list);
    virtual void lockParameters(bool lock);
    static void addMIDIandLockMenu(HB_Menu::Menu* menu, HB_ViewMan* viewMan, HB_ViewControl* control,
                                   const HB_parameter* const* params, int count);
    virtual void addParameterMenuItems(HB_Menu::Menu* menu);
    virtual void addParameterMenus(int32_t nativeMenu);
    static void addMIDIandLockNativeItems(int32_t nativeMenu, HB_ViewMan* viewMan,
                                          const HB_parameter* const* params, int count);
    void addMidiLearnNativeItems(int32_t nativeMenu);
    void addMetaAssignMenu(HB_Menu::Menu* menu);
    // "Attach Pane": every other live page container of two or more pages, current checked; the
    // chosen one goes to attach, then this control redraws.
    void addAttachPaneMenu(HB_Menu::Menu* menu, const HB_ViewControl* current,
                           const std::function<void(HB_ViewControl*)>& attach);
    // "Value To String": the converter of port 0 (the "generic" one until another is chosen).
    void addValueToStringEditMenu(HB_Menu::Menu* menu);
    // The same choice as native items under the main menu: "None" with code, the converters with
    // 0x10010; the submenu, negative when none could be made.
    int32_t buildValueToStringMenu(int portIndex, const char* title, int32_t code);
    // "none" and the listed graphics by group; the callbacks get the choice (null for "none").
    using GraphicChoice = std::function<void(HB_Graphic*)>;
    void addGraphicsMenu(HB_Menu::Menu* menu, const GraphicChoice& onNone, const GraphicChoice& onGraphic,
                         bool enabled);
    // A choice of a native menu this control asked for; source 0 is the context menu, 0x7fffffff
    // the editor's edit menu. 1 when handled.
    virtual int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                                    const HB_NativeMenuEntry* item);

    // --- drawing and state ---
    // Asks the view manager to redraw the visible part of the control.
    virtual void invalidate();
    virtual void draw(HB_Context* /*context*/, const HB_Rect& /*area*/) {}
    // Draws this control (drawSelf), its editor frame and overlays (drawOverlays), its children,
    // then (withSiblings) its following siblings, over the dirty rectangle area.
    virtual void drawHierarchy(HB_Context* context, const HB_Rect& area, bool drawSelf, bool drawOverlays,
                               bool withSiblings);
    virtual void drawWithoutClip(HB_Context* context, bool withSiblings);
    // Draws the control beneath its children: where its draw reads back nothing it paints
    // (mayLeaveCoveredPixels), its fills leave alone the pixels the children cover opaquely.
    void drawBeneathChildren(HB_Context* context, const HB_Rect& area);
    // The device pixels that this control's hierarchy, drawn next over area with the clip clip
    // (logical units, as the context keeps it), sets to opaque colours whatever lies beneath them.
    // A class adds only what its own drawing is sure to do, so by default nothing; one that draws
    // as another does still adds nothing until it says so (the classes check their exact type).
    // The drawing in between is taken to read back none of these pixels: controls read the pixels
    // of their own off-screen buffers only.
    virtual void addOpaqueCover(HB_Context& /*context*/, const HB_Rect& /*area*/, const HB_Rect& /*clip*/,
                                HB_PixelCover& /*cover*/)
    {
    }
    // The children's opaque cover as this control's drawHierarchy draws them, after its draw under
    // the clip clip.
    virtual void addChildrenCover(HB_Context& context, const HB_Rect& area, const HB_Rect& clip, HB_PixelCover& cover);
    // Whether draw may leave out the pixels its children cover: it reads back nothing it paints
    // and draws no child itself.
    virtual bool mayLeaveCoveredPixels() const { return false; }
    virtual void drawEditFrame(HB_Context* context);
    virtual void drawOverlay(HB_Context* context);
    virtual void drawKeyFocusMarker(HB_Context* context, bool filled, const HB_Colour* frame,
                                    const HB_Colour* fill);
    virtual void drawLockMarker(HB_Context* context, const HB_Rect& rect);
    // Over a MIDI-learnable control: framed in "CC select" or "CC unset", filled with "CC set"
    // once one of its parameters has a controller.
    virtual void drawMidiAssignMarker(HB_Context* context, const HB_Rect& rect);
    // The bounds clipped to a page-container parent (one level).
    virtual HB_Rect getScreenBounds();
    virtual void collectVisibleTopControls(std::vector<HB_ViewControl*>& list, int32_t highestLayer);
    bool hasKeyFocusMarker() const { return mHasKeyFocusMarker; }
    virtual bool hasRoundKeyFocusMarker() const { return false; }
    virtual bool coversRect(const HB_Rect& /*rect*/) const { return false; }
    // A control of the view manager's layer list draws itself here, above the whole tree.
    virtual void drawRaised(HB_Context* /*context*/, const HB_Rect& /*area*/) {}
    // The view manager's layer list changed for this control: the list by ascending layer, the
    // view manager's list of controls recently raised again over another (the control may enter and
    // clear it), whether the control went in, and the flag its caller passed on.
    virtual void raisedListChanged(const std::vector<HB_ViewControl*>& /*list*/,
                                   std::vector<HB_ViewControl*>& /*swapped*/, bool /*inserted*/, bool /*passOn*/)
    {
    }
    virtual bool isEnabled() const { return mEnabled; }
    virtual void setEnabled(bool on);
    virtual uint32_t getEditFlags() const { return mEditFlags; }
    virtual void setEditFlags(uint32_t flags) { mEditFlags = flags; }
    virtual uint32_t getMouseModifiers() const { return mMouseDownModifiers; }
    int32_t getRedrawCount() const { return mRedrawCount; }

    // The node as a control; null for anything else (colours, graphics).
    static HB_ViewControl* controlOf(HB_Tree* node); // dynamic_cast's answer, its type looked up once (isOfKind)

    // --- wheel, hover and keyboard focus as the view manager dispatches them ---
    // Deltas are whole wheel steps; phase is the platform's gesture phase (0 for a plain wheel).
    virtual void handleMouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* p, int phase);
    // The base hands the wheel up to the parent; the root ignores it.
    virtual void mouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* p, int phase);
    // This control while a wheel edit on it stays open, else null.
    virtual HB_ViewControl* getWheelEditTarget() { return mWheelEditActive && mWheelEnabled ? this : nullptr; }
    // In "scroll only" wheel focus the wheel climbs past every control answering non-zero.
    virtual int declinesScrollOnlyWheel(const vecT<float>* /*p*/) { return 1; }
    // Hover: mouseEnter's answer says whether the control follows the pointer (mouseOver, mouseExit).
    virtual bool mouseEnter(vecT<float> /*previous*/, vecT<float> /*point*/) { return false; }
    virtual void mouseOver(vecT<float> /*previous*/, vecT<float> /*point*/) {}
    virtual void mouseExit(vecT<float> /*previous*/, vecT<float> /*point*/) {}
    // Keyboard focus needs the "KeyControl" preference, no page container, and port 0 bound to an
    // integer, float or option parameter that takes keys and has a range.
    virtual bool canTakeKeyFocus();
    virtual void showFirstPortValue();
    // The first port that accepts data blocks (kind 4); -1 when none.
    int findDataPort() const;

    // --- edit mode: selection, undo records, cloning ---
    static constexpr uint32_t kEditNotSelectable = 0x40000;
    static constexpr uint32_t kEditInsideSelected = 0x200000;
    static constexpr int kEditUndoResize = 0, kEditUndoMove = 1, kEditUndoDelete = 4; // resize restores size and place
    // Sets or clears the edit-mode bit on this control, its subtree and its following siblings.
    virtual void setEditMode(bool on);
    // Walks the subtree and following siblings: only outermost selected controls join the chain
    // that tail points into; everything inside a selected control is marked inside-selected.
    virtual void setSelected(HB_ViewControl**& tail, HB_ViewControl* primary, bool mark, bool clear);
    bool isSelected() const { return (mEditFlags & kEditSelected) != 0; }
    HB_ViewControl* getLinkedControl() const { return mNextSelected; }
    void printSelected();
    // Bounds (kinds 0 and 1) or deletion (4) undo records, handed to the view manager; the chain
    // of selected controls after this one records the same.
    virtual void addEditUndo(const char* name, int kind, bool children, bool siblings);
    // A deep copy through the registered factory of the type, offset by dx, dy; null when the type
    // has no factory. The selected controls linked after this one are cloned too.
    virtual HB_ViewControl* clone(bool withSiblings, HB_ViewControl* newParent, float dx, float dy);
    virtual void copyPropertiesTo(HB_ViewControl* /*copy*/) {}
    virtual void deleteControl() { addEditUndo("delete control", kEditUndoDelete, false, false); }
    virtual void setDisposeFlag(bool on, bool withSiblings);
    virtual void collectControlsOfType(const char* typeName, std::vector<HB_ViewControl*>& list);
    // One module index shared by every editor of the process; -1 when none.
    static int32_t getEditorSelectedModule();
    static void setEditorSelectedModule(int32_t module);
    virtual bool addParameterUndo(int port);
    virtual HB_ViewControl* findParentRack();
    // Points the GUI editor's inspector riders (found by name in the editor skin) at this control;
    // a missing row is cloned from the row before it.
    virtual void updatePropertyRiders();
    // An inspector rider changed the property of that name.
    virtual void propertyChanged(const char* /*name*/) { invalidate(); }

    // --- skin script output and properties ---
    virtual void outputControlTree(FILE* file);
    virtual void outputControl(FILE* file);
    virtual void outputPropertiesTree(FILE* file);
    virtual void outputProperties(FILE* file);
    virtual void setProperty(const char* name, int32_t id, const char* value);
    virtual void connectParameter(const char* portName, const char* moduleName, const char* parameterName,
                                  const char* valueString);
    // Properties the base does not know; subclasses take their own.
    virtual void updateContent(const char* /*name*/) {}

    // The part through which skin buttons trigger this control's named actions; none in the base.
    virtual View_AbstractButtonActionProvider* getButtonActionProvider() { return nullptr; }

    // --- modulation source drops (kind 0 a source selector, 1 a modulation target, 4 a source record) ---
    static constexpr int kDropOnSelector = 0, kDropOnTarget = 1;
    static constexpr int kDropOnSelectorFor = 4; // index: the parameter whose record names the source
    // index: the source's own index, negative when only its name is known.
    virtual bool findModSourceSelectorPort(int kind, const char* sourceName, int32_t index);
    virtual bool findModTargetPort(int kind, const char* sourceName, int32_t index);
    virtual void applyModSourceDrop(int kind, const char* sourceName, int32_t index);
    virtual const HB_parameter* getModTargetParamInfo(int kind, const char* sourceName, int32_t index);

    // --- the GUI editor's menu of this control (menu source 0x7fffffff) ---
    static constexpr int32_t kEditMenuSource = 0x7fffffff;
    // Adds the items to the native menu while the editor is in edit mode; with popUp it also opens
    // and shows the menu and answers its result, otherwise 1.
    virtual int32_t performEditMenu(vecT<float> point, bool popUp);
    virtual void addEditMenuItems(int32_t /*menu*/) {}
    // A new control of the registered type at point (window units) inside this one, in edit mode.
    HB_ViewControl* createChildControl(vecT<float> point, const HB_ControlTypeInfo* type);
    // --- skin script output (HB_ViewControlScript.cpp) ---
    static constexpr HB_AOMessage kMessageWriteProperties = 41; // data: FILE*
    // Whether the class writes every setting a script can give it. A class opts in once its
    // settings are all in its property descriptors or its own output operations; a skin holding
    // a saved control that cannot is not saved, rather than saved without that control's settings.
    virtual bool canWriteScript() const { return false; }
    // The first saved control of the tree (this one, its descendants, its following siblings) that
    // cannot write itself; null when every one can.
    HB_ViewControl* findControlThatCannotWrite();


  protected:
    void setObjectFlag(uint32_t flag, bool on) { setFlag(flag, on); }
    // The class acts on the message: it is sent to the listeners alone.
    void listenFor(const HB_ListenedMessage& listened) { HB_Object::listenFor(listened.group); }
    // setVisible for this control alone, its children left as they are: for containers that decide
    // their children's visibility themselves right after.
    void setOwnVisibility(bool on, uint32_t layerMask);
    // The editor deletes its whole control tree: a destructor need not unhook from other controls,
    // which may be gone without their farewell (message 39).
    bool isTreeGoing() const;
    // timerRestsWhileHidden or timerRestsWhileShown answers otherwise now: the control joins or
    // leaves the chain.
    void timerRestChanged();
    // Whether a port from first up to (not including) end is watched (isPortWatched).
    bool anyPortWatched(int first, int end) const;
    // A control whose timer ran before shows again (it may have rested while hidden); its timer runs
    // before the tick paints, and this lets it drop what it staggers or counts down, so it shows the
    // current state.
    virtual void timerWakes() {}
    // The timer has nothing to do until a value behind one of the ports moves, for at most ticks
    // ticks (0: no limit): the control sleeps off the chain, and the tick compares the engine's
    // words alone (a port with no parameter is left out). False, and awake, where a value has no
    // word to watch (only the engine's read finds it).
    bool sleepTimer(std::initializer_list<int> ports, uint32_t ticks = 0);
    // The timer has nothing to do until the control's own code wakes it (wakeTimer: an edit, a
    // layout that moves a target, a request) or a value reaches a port, for at most ticks ticks
    // (0: no limit). False, and awake, while the editor closes.
    bool sleepTimerUntilWoken(uint32_t ticks = 0);
    // The timer has nothing to do until one of words moves (state of the editor's own that its
    // owner writes without telling the control), for at most ticks ticks (0: no limit). False, and
    // awake, where a word cannot be watched or the editor closes.
    bool sleepTimerOn(std::span<const HB_WatchedWord> words, uint32_t ticks = 0);
    // The sleep is over (the ticks it lasted): what the timer counts down goes on from there.
    virtual void timerSleptFor(uint32_t /*ticks*/) {}

  private:
    enum class HandlerKind
    {
        Preference = 1,
        Message = 2,
    };
    struct MsgEntry
    {
        HandlerKind kind;
        HB_AOMessage message;
        std::string preference;
        MessageHandler onMessage;
        PreferenceHandler onPreference;
    };

    bool isConnected(int i) const;
    void takeVisibility(bool on);
    void beginEditGestures(bool recordUndo, const char* undoTitle);
    void endEditGestures();
    void recordKeyUndo(const HB_parameter* p);
    void drawFocusMarkerIfFocused(HB_Context* context);
    bool editOptionPort(int charCode, uint32_t modifiers);
    bool editNumberPort(int charCode, uint32_t modifiers, const HB_parameter* p);
    bool editNamedValuePort(int charCode, uint32_t modifiers, const HB_parameter* p, const HB_ValueMenu* names);
    bool stepSelector(bool up, const HB_parameter* p);
    bool showTyping(const char* title, const char* text);
    static void stopTyping();
    void setFocusValue(float value);
    // Where this control listens: the section as it was registered (a scope-0 section is the
    // name at that time) and the record, static class data.
    struct PreferenceRegistration
    {
        std::string section;
        const HB_PreferenceHandlerRecord* record;
    };
    void registerOwnPreferences(std::vector<const HB_PreferenceHandlerRecord*>* registered);
    void unregisterOwnPreferences(bool log);
    const char* preferenceSection(const HB_PreferenceHandlerRecord& record) const;

    void dispatchFrameworkMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data);
    void renamed(void* nameBuffer);
    void reapplyPreferences();
    int32_t classStatistic();
    void addBroadcastMenuItem(HB_Object* sender, HB_AOMessage message, int32_t value, void* data);
    void addColourItem(HB_Colour* colour, int32_t menuBase, int32_t slot);
    void offerPortsTo(HB_ViewControl* listener, int32_t listenPort, int32_t menu);
    void moduleOffsetChanged(int32_t baseId, int32_t offset);
    int assignToMeta(int port, int32_t meta);
    bool isNumeric(int i) const;
    bool checkPortIndex(int i, const char* operation) const;
    class HB_View_Interface* bridge() const;
    void cloneConnections(HB_ViewControl& copy);
    void outputSlotLines(FILE* file, bool colours);
    void addParameterEditItems(int32_t parent);
    void addCreateControlItems(int32_t parent);
    void addGraphicEditItems(int32_t parent);
    int handleEditMenuCommand(vecT<float> point, const HB_NativeMenuEntry* item);

    // GUI thread only, like everything the control holds.
    int32_t mRedrawCount = 0;
    HB_Rect mBounds;
    bool mVisible = false;
    bool mEnabled = true;
    bool mTimerVisiting = false;
    bool mTimerAsleep = false;
    uint32_t mTimerPass = 0; // the tick whose chain run last ran the timer
    uint32_t mEditFlags = kEditMode;
    uint32_t mMouseDownModifiers = 0;
    HB_ViewControl* mTimerNext = nullptr;   // borrowed: the view manager's timer chain
    HB_ViewControl* mDisplayNext = nullptr; // borrowed: the display chain
    std::vector<Port> mPorts;               // sized once in setup
    const HB_PortDescriptor* mListenPortDescriptors = nullptr;
    std::vector<ListenLink*> mListenLinks;    // borrowed from the listening side's caller
    std::vector<HB_Colour*> mColours;         // borrowed from the view manager's colour tree
    const HB_Name32* mColourNames = nullptr;  // static class data
    std::vector<HB_Graphic*> mGraphics;       // borrowed from the view manager's graphic list
    const HB_Name32* mGraphicNames = nullptr; // static class data
    uint32_t mLayerMask = kAllLayers;
    int32_t mLayer = 0;
    HB_ViewControl* mNextSelected = nullptr; // borrowed: the editor's selection chain
    HB_ViewControl* mPrototype = nullptr;    // borrowed: the template this control follows
    vecT<float> mMouseDownPoint;
    HB_Rect mDragStartBounds;
    bool mMouseEditActive = false;
    bool mWheelEditActive = false;
    bool mInDoubleClick = false;
    bool mWheelEnabled = true;
    int mKeyFocusPort = 0;
    bool mHasKeyFocusMarker = false;
    std::vector<int32_t> mGestureIds; // parameters whose host gestures this edit began
    std::vector<PreferenceRegistration> mPreferenceRegistrations;

  protected:
    bool mIsPageContainer = false;
    int mNumPages = 0;
    int mCurrentPage = 0;
    std::vector<MsgEntry> mHandlers;
};

// Calls function on every control of the tree in pre-order: the node, its descendants, then its
// following siblings. Other nodes are passed over, their subtrees still walked.
void forEachViewControl(HB_Tree* root, const std::function<void(HB_ViewControl*)>& function);
