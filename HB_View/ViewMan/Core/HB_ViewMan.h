#pragma once
/* HB_ViewMan: one editor window's manager, one per open editor of every plug-in instance. It owns
   the window's object host ("ViewHost", which broadcasts reach), the control tree (the first
   top-level control is the root, later ones its siblings), the colour tree, the clipboard and its
   private state (HB_ViewManImpl: the deferred task queue and the ring through which other threads
   hand over control ports), and talks to the engine only through its HB_View_Interface.
   Process-wide, on the GUI thread: the count of live view managers, one instance record per
   product and the control registry, released with the last view manager. */

#include "Core/Layout/HB_Animation.h"
#include "Core/Objects/HB_NativeMenuTable.h"
#include "Core/Objects/HB_Object.h"
#include "Core/Objects/HB_Rect.h"
#include "Engine/Instances/HB_ProcessDescription.h"
#include "Exchange/HB_Clipboard.h"
#include "Exchange/HB_DragDrop.h"
#include "Core/Control/HB_ViewControl.h"
#include "Preferences/HB_PreferencesView.h"
#include "Locale/HB_Locale.h"
#include "ViewMan/Input/HB_Cursor.h"
#include "ViewMan/Input/HB_InputState.h"
#include "ViewMan/Input/HB_ModifierLatches.h"
#include "ViewMan/Input/HB_RecentParameters.h"
#include "ViewMan/Input/HB_TextInputState.h"
#include "ViewMan/Input/HB_ViewManDrops.h"
#include "ViewMan/Menus/HB_ViewManMenuTable.h"
#include "ViewMan/Skin/HB_ModColours.h"
#include "ViewMan/Skin/HB_ResourcePaths.h"
#include "ViewMan/Skin/HB_SkinState.h"
#include "ViewMan/Tick/HB_Exec.h"
#include "ViewMan/Tick/HB_TickRequests.h"
#include "ViewMan/Undo/HB_UndoHistory.h"
#include "ViewMan/Core/HB_ColourTree.h"
#include "ViewMan/Core/HB_DirtyRegions.h"
#include "ViewMan/Core/HB_EditState.h"
#include "ViewMan/Core/HB_EditorPreferences.h"
#include "ViewMan/Core/HB_GraphicList.h"
#include "ViewMan/Core/HB_ViewManInfoRecords.h"
#include "ViewMan/Core/HB_ViewManMidiLearn.h"
#include "ViewMan/Core/HB_LayerList.h"
#include "ViewMan/Core/HB_LayoutClient.h"
#include "ViewMan/Core/HB_PlatformHooks.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class HB_AudioMan;
class HB_Colour;
class HB_Context;
class HB_Graphic;
class HB_GuiObject;
class HB_UndoObject;
class HB_ValueMenu;
namespace HB::Copy
{
class Session;
}
namespace HB::Paste
{
class Session;
}
namespace HB_Commands
{
struct NamedCommand;
}
namespace HB_ValueToString
{
class Converter;
}
namespace HB_Dialog
{
class Delegate;
}
namespace HB_Menu
{
class Menu;
}
class HB_RootView;
class HB_SkinImages;
namespace HB_Tags
{
class Description;
}
class HB_View_ControlsRegistrar;
class HB_View_Interface;
class HB_ViewInstanceRecord;
class HB_ArchiveReceiver;
class HB_IPreferencesStorage;
struct HB_ControlPort;
struct HB_ControlTypeInfo;
struct HB_ViewManImpl;
struct HB_ScriptLine;

class HB_ViewMan : public HB_Object, public HB_NativeMenuTable, public HB_PlatformHooks
{
  public:
    static constexpr int32_t kObjectHostCapacity = 20000;
    static constexpr uint32_t kClassFlags = 512;
    static constexpr uint32_t kDragCopy = 4;

    // A view manager without a view interface (drawing tests) has no engine side at all.
    HB_ViewMan();
    HB_ViewMan(HB_View_Interface* viewInterface, uint64_t argument, void* platformParent);
    ~HB_ViewMan() override;
    HB_ViewMan(const HB_ViewMan&) = delete;
    HB_ViewMan& operator=(const HB_ViewMan&) = delete;

    // Teardown before destruction; the destructor runs it when nobody did.
    virtual void beforeDelete();
    bool isClosing() const { return mClosing; }
    // While set, ticks and mouse events stop at once: the window cannot be drawn into.
    void setAbsolutelyNoDrawing(bool on) { mAbsolutelyNoDrawing = on; }
    // While the whole control tree is deleted (the editor closes): no control needs telling that another went.
    bool isDeletingControlTree() const { return mDeletingControlTree; }

    // --- process-wide ---
    static int32_t getInstanceCount();
    virtual HB_ViewInstanceRecord* getInstanceRecord();
    virtual uint32_t getInstanceViewCount();
    virtual void setProcessDescription(const HB_ProcessDescription& description);
    // In order (HB_ViewManStartup): counts the editor in its product's record, registers the vocabulary,
    // loads the preferences, applies gamma and GUI scale, scans the images, reads the main skin.
    virtual void initialize();

    // --- objects, colours, controls ---
    const char* getTypeName() const { return "ViewMan"; }
    uint32_t nextObjectNumber() { return mObjectCounter++; }
    uint32_t getObjectCounter() const { return mObjectCounter; }
    HB_ObjectHost* getObjectHost() { return mObjectHost.get(); }
    HB_View_Interface* getViewInterface() const { return mViewInterface; }
    HB_AudioMan* getPrivateEngine() const { return mPrivateEngine.get(); }
    HB_View_ControlsRegistrar* getRegistry() const { return mRegistry; }
    const HB_ControlTypeInfo* getControlTypeInfos() const;
    // A control of a registered type; without bounds at 0, 0 with the type's default size.
    HB_ViewControl* createControl(const char* typeName, const HB_Rect* bounds);
    uint32_t getRegisteredObjectSize(void* factory) const;

    // A null name answers the root of the colour tree. Every hit counts as a use (HB_ViewMan.cpp).
    HB_Colour* getColour(const char* name);
    // Takes ownership: the first colour is the root, later ones join the root's sibling chain.
    void addColour(HB_Colour* colour);
    // A colour being destroyed leaves the lookup cache.
    void forgetColour(const HB_Colour* colour);
    void colourMade() { mColours.colourMade(); } // a name looked for in vain may exist now

    // The window's graphics; the list owns them.
    HB_Graphic* getGraphic(const char* name) { return mGraphicList.find(name); }
    void addGraphic(HB_Graphic* graphic);
    HB_Graphic* getGraphicList() const { return mGraphicList.getHead(); }
    // The list and the settings images are pre-rendered and written with.
    HB_GraphicList& getGraphics() { return mGraphicList; }
    // Every graphic hears the frame number (HB_Graphic::updateFrame); nothing without graphics.
    void updateGraphicFrames(int32_t frame);
    // 0..4: the gamma images are pre-rendered at (2 leaves them as they are)
    int getGraphicsGamma() const { return mGraphicList.graphicsGamma; }
    void setGraphicsGamma(int gamma) { mGraphicList.graphicsGamma = gamma; }
    bool loadsImagesOnAttach() const { return mGraphicList.loadOnAttach; }

    // Registers the control; without a parent it becomes the root or the root's next sibling.
    virtual void addTopControl(HB_ViewControl* control, bool hasParent);
    // Called by every dying control: no pointer of the manager may keep it.
    void controlGone(HB_ViewControl* control);
    HB_ViewControl* getRootControl() const { return mRootControl; }
    virtual void updateTimerChain();
    virtual void updateDisplayChain();
    void requestTimerChainUpdate() { mTimerChainUpdateRequested = true; }
    HB_ViewControl* getTimerChainHead() const { return mTimerChainHead; }
    HB_ViewControl* getDisplayChainHead() const { return mDisplayChainHead; }
    bool hasMidiLearnPane() const;

    // --- deferred tasks and the port ring ---
    HB_Exec::Queue& getTaskQueue();
    // Any thread: the owner thread queues the port's execs, others publish it in the ring.
    void addParameterPortExec(HB_ControlPort* port);
    // Owner thread: drains the ring into the queue, then runs the queue once.
    void runDeferredTasks();
    void forgetPortsOf(const HB_ViewControl* control);
    // One GUI tick: timer-chain update, deferred tasks, the timer chain, painting, the interface's hook.
    virtual void timerTick();
    bool isBeforeFirstFrame() const; // the first picture: see HB_ViewManTick.cpp
    void settleBeforeFirstFrame();

    // --- dirty regions ---
    // Owner thread; from another thread it only asks the next tick to repaint the whole window.
    virtual void addDirtyRect(const HB_Rect* rect);
    // Only the tick paints (rect null).
    virtual void drawDirtyRegions(const HB_Rect* rect);
    virtual void requestRedraw();
    // True when a control of the layer list that meets the rectangle (or is in edit mode) hides it.
    virtual bool isCoveredByOnTopControl(const HB_Rect& rect);
    // A play-mode redraw request inside a top control's area is dropped unless it comes from a layer.
    virtual bool isCoveredByTopControl(const HB_Rect& rect) { return isCoveredByOnTopControl(rect); }
    // The slots, where painting starts, the rectangle it leaves out and a rack's limit.
    HB_DirtyRegions& getDirtyRegions() { return mDirtyRegions; }
    const HB_DirtyRegions& getDirtyRegions() const { return mDirtyRegions; }
    // The drawing context; the platform layer answers its window's, tests hand one in.
    virtual HB_Context* getContext() { return mContext; }
    void setContext(HB_Context* context) { mContext = context; }

    // --- the layer list: controls drawn after the whole tree (HB_ViewManLayers.cpp) ---
    HB_LayerList& getLayers() { return mLayers; }
    const HB_LayerList& getLayers() const { return mLayers; }
    // The pane that dims the editor behind a modal message: "ModalMessageBlockerPane" under the
    // root, made hidden on the first call (over the root's first child); null without one.
    virtual HB_ViewControl* openModalMessageBlocker();

    // --- events from the platform (HB_PlatformHooks holds what else it supplies). Points are view
    // pixels; modifier bits 1 Shift, 2 Control, 4 Option, 8 Command. ---
    virtual bool handleMouseDown(vecT<float> point, uint32_t modifiers);
    virtual void handleMouseDrag(vecT<float> point);
    virtual void handleMouseUp(vecT<float> point);
    virtual void handleMouseMoved(vecT<float> point);
    virtual bool acceptsDoubleClick(vecT<float> point, uint32_t modifiers);
    virtual void handleDoubleClick(vecT<float> point, uint32_t modifiers);
    virtual void handleMouseWheel(vecT<float> point, uint32_t modifiers, float dx, float dy, int phase);
    virtual bool handleKeyEvent(uint32_t code, uint32_t modifiers);

    // --- simple state ---
    float getGUIScale() const { return mGUIScale; }
    float scaleToDevice() const { return mGUIScaleInverse; }
    // Broadcast to the controls after the GUI scale changed; value: the scale in percent. A number
    // of its own: message 76 tells a parent that a child's bounds changed.
    static constexpr HB_AOMessage kMessageGUIScaleChanged = 80;
    virtual void setGUIScale(float scale);
    void setBackingScale(float scale) { mBackingScale = scale; }
    float getBackingScale() const { return mBackingScale; }
    virtual void setInputBlocked(bool on) { mInputBlocked = on; }
    virtual bool isInputBlocked() const { return mInputBlocked; }
    vecT<float> getMousePosition() const { return mInput.mousePosition; }
    // The system pointer in window units, also outside while a drag holds it; the base: the last event's.
    virtual vecT<float> getMouseLocation() { return mInput.mousePosition; }
    void requestParameterRefresh() { mParameterRefreshRequested = true; }
    bool isParameterRefreshRequested() const { return mParameterRefreshRequested; }
    HB_ViewControl* getMouseControl() const { return mInput.mouseControl; }
    bool isMouseDownOwned() const { return mInput.mouseDownOwned; }
    HB_RecentParameters& getRecentParameters() { return mRecentParameters; }
    HB_ViewControl* getSelectionHead() const { return mSelectionHead; }
    void setSelectionHead(HB_ViewControl* control) { mSelectionHead = control; }
    bool isFirstClickEnabled() const { return mFirstClickEnabled; }
    void setFirstClickEnabled(bool on) { mFirstClickEnabled = on; }
    bool isEditMode() const { return mEditMode; }
    uint64_t getClipboardChangeCount() const { return mClipboardChangeCount; }
    int32_t getUIOpenCounter() const { return mUIOpenCounter; }
    HB_Clipboard::Clipboard& getClipboard() { return mClipboard; }
    // The root control's origin and scaled size; 1200 by 600 and false without root or engine.
    bool getScaledWindowSize(HB_Rect* size) const;

    // --- what the view interface and controls ask for ---
    // The info display's records and the values beside them.
    HB_ViewManInfoRecords& getInfoRecords() { return mInfoRecords; }
    HB_InfoDisplayRecord* getInfoDisplayRecord(int index) { return mInfoRecords.getRecord(index); }
    void commitInfoDisplayRecord(int index, int32_t state) { mInfoRecords.commit(this, index, state); }
    // "All" "Convert Units": 1 "display both", 2 "converted only", 0 otherwise.
    int getConvertUnitsMode() const;
    // A different name broadcasts message 79 with the old name, then with the new one.
    void setPageName(const char* name, HB_ViewControl* control = nullptr);
    const char* getPageName() const { return mPageName; }

    // The skin's files and folders by kind, and the product's resource folders.
    HB_ResourcePaths& getResources() { return mResources; }
    const HB_ResourcePaths& getResources() const { return mResources; }

    // An editor message addressed to the view manager (HB_ViewManMessages.cpp): audio preference
    // reports, clipboard requests, and the engine's warnings, shown from the task queue.
    virtual void receiveCom(const char* subject, const char* data);

    // --- undo (HB_ViewManUndo.cpp) over the history, which holds the pending edit ---
    // Takes ownership; a mergeable kind already in the pending edit is dropped.
    virtual void addUndo(HB_UndoObject* object);
    virtual void commitPendingUndo();
    virtual void undo();
    virtual void redo();
    // Drops the pending edit and the whole history (the skin switch and teardown call it).
    virtual void flushUndoHistory();
    virtual void updateUndoButtons();
    HB_UndoHistory& getUndo() { return mUndo; }

    // --- resource lookup: the graphic chooser and menus ---
    // A graphic chooser under the native submenu parent: one submenu per graphic path (HB_GraphicPaths)
    // that has graphics, path 0 directly under parent, names in case-insensitive order.
    virtual void addGraphicMenu(int32_t parent, int32_t itemId);
    void registerValueToString(HB_ValueToString::Converter* converter);
    HB_ValueToString::Converter* findValueToString(const char* name);
    // The value menu of that name registered by this editor's product, else one for every product.
    const HB_ValueMenu* findValueMenu(const char* name);

    // --- copy and paste sessions on the clipboard; the last one made is handed out again while alive ---
    virtual std::shared_ptr<HB::Copy::Session> createCopySession();
    virtual std::shared_ptr<HB::Paste::Session> createPasteSession();

    // --- MIDI learn and channels (the choices go to the engine; the lists show them) ---
    HB_ViewManMidiLearn& getMidiLearn() { return mMidiLearn; }
    const HB_ViewManMidiLearn& getMidiLearn() const { return mMidiLearn; }
    // Reads the product's MIDI-learn assignment file into its assign map.
    virtual void loadMidiAssignments();
    // The editors' assign map (the preferences view's) becomes the assign file's; none or empty empties it.
    virtual void reloadMidiAssignFile();

    // Shows the pane "preferencesPane", loading the preferences menu script (resource kind 8)
    // into "MainPane" (else the root control) when it is not there yet; false when it cannot.
    virtual bool showPreferencesPane();
    // The choices a preferences menu offers (names of at most 32 bytes); an unknown preference is logged.
    virtual void setPreferenceGUIInfo(const char* type, const char* property, int32_t id,
                                      const std::vector<std::string>& choices);

    // --- key focus: the mouse control holds it (setMouseControl moves it) ---
    HB_ViewControl* getKeyFocusControl() const { return mInput.mouseControl; }
    // A focus-frame control draws the focus itself and switches the built-in marker off.
    bool drawsKeyFocusMarker() const { return mDrawsKeyFocusMarker; }
    void setDrawsKeyFocusMarker(bool on) { mDrawsKeyFocusMarker = on; }

    // --- menus (HB_ViewManMenus.cpp) on the native menu table, which the platform shows ---
    // Starts a new table for a target control (null: a model menu) at position.
    virtual void getMainMenu(HB_ViewControl* target, vecT<float> position, int32_t menuId);
    int32_t addNativeMenuItem(int32_t parentMenu, int32_t itemId, const char* title, HB_Graphic* icon, int32_t flags,
                              void* data) override;
    int32_t addNativeSubMenu(int32_t parentMenu, const char* title, HB_Graphic* icon, bool copyTitle) override;
    // Moves the menu's items (the caller's is left empty) to the table and shows it at its current action.
    virtual int32_t showMenu(HB_Menu::Menu& menu, int32_t place);
    virtual int32_t showMenuAt(vecT<float> position, int32_t place, HB_Menu::Menu& menu);
    // entryNumber 0: closed without a choice.
    virtual bool handleMenuResult(HB_ViewControl* target, vecT<float> position, int32_t menuId, int32_t entryNumber,
                                  const HB_NativeMenuEntry* entry);
    virtual void releaseMenu();
    const HB_NativeMenuEntry* getNativeMenuEntry(int32_t n) const { return mMenuTable.getEntry(n); }
    int32_t getNativeMenuCount() const { return mMenuTable.getCount(); }
    HB_ViewManMenuTable& getMenuTable() { return mMenuTable; }

    // --- locale and dialog slot ---
    // The key itself until the editor's locale exists.
    std::string translate(const std::string& key) const;
    std::string_view translateView(std::string_view key) const;
    // Takes ownership; the previous delegate is deleted (its dialog never answers).
    virtual HB_Dialog::Delegate* setDialogDelegate(HB_Dialog::Delegate* delegate);
    virtual void closeDialogDelegate();
    HB_Dialog::Delegate* getDialogDelegate() const { return mDialogDelegate.get(); }
    // A new locale (HB_ViewManLocale.cpp) (the earlier one goes) with "en" selected; initialize calls it.
    void createLocale();
    HB_Locale* getLocale() const { return mLocale.get(); }
    const HB_ProcessDescription& getProcessDescription() const { return mProduct; }

    // --- in-place text input (HB_ViewManTextInput.cpp): the requester gets message 68 when the
    // input ends, value 0 accepted, 1 cancelled, with its data pointer ---
    static constexpr HB_AOMessage kMessageTextInputEnded = 68;
    static constexpr HB_AOMessage kMessageRefreshParameters = 71;
    virtual void beginTextInput(HB_GuiObject* target, int32_t size, char* text, void* data);
    // Edits the NUL-terminated text of the buffer through the dialog "HB_View.TextInput".
    virtual void startTextInputInplace(HB_GuiObject* control, int32_t size, char* text, void* data);
    virtual void abortTextInput(bool cancelled);
    // The requester went: its open input ends without calling it (aborting never writes the buffer).
    void forgetTextInputRequester();
    bool isTextInputActive() const { return mTextRequest.active; }
    int32_t getOpenInputCount() const { return mTextRequest.openCount; }

    // --- what control geometry asks for ---
    // Layered controls compete by their place in this list; -1 for a control not in it.
    int getControlOrderIndex(const HB_ViewControl* control) const;
    void setControlOrder(std::vector<HB_ViewControl*> order) { mControlOrder = std::move(order); }
    void invalidateRect(const HB_Rect* rect) { addDirtyRect(rect); }
    // --- preference access (the product's preferences view, shared by its editors) ---
    virtual void loadPreferences();
    // Sets and tells the preference's listeners; rewrite writes the preferences file at once.
    virtual void setPreferenceAndNotify(const char* type, const char* property, const char* value, int32_t id,
                                        int32_t kind, bool rewrite);
    virtual void setPreference(const char* type, const char* property, const char* value, int32_t id, int32_t kind,
                               bool rewrite);
    // Null when unset or when the product has no preferences view.
    virtual const char* getPreference(const char* type, const char* property, int32_t id);
    virtual void addPreferenceListener(const char* type, const char* property, int32_t id,
                                       HB_View_IPreferenceListener* listener);
    virtual void removePreferenceListener(const char* type, const char* property, int32_t id,
                                          HB_View_IPreferenceListener* listener);
    // An unset preference is created with the default (and the file rewritten) on first read.
    virtual int32_t getPreferenceInt(const char* type, const char* property, int32_t id, int32_t byDefault,
                                     int32_t kind);
    virtual float getPreferenceFloat(const char* type, const char* property, int32_t id, int32_t kind,
                                     float byDefault);
    virtual std::string getPreferenceOrDefault(const char* type, const char* property, int32_t id,
                                               const char* byDefault, int32_t kind);
    virtual const char* getAuthor() const;
    virtual void setAuthor(const char* author);
    HB_PreferencesView* getPreferencesView();
    // The view manager as the preference files' storage: statements are set and notified.
    HB_IPreferencesStorage& getPreferencesStorage();

    // --- the editor's own preferences: defaults, listeners, animations, wheel, gamma, skin choice ---
    HB_EditorPreferences& getEditorPreferences() { return mEditorPreferences; }
    // Messages to the engine's modules; the view interface carries them.
    virtual void sendInterComMessage(const char* addressee, const char* subject, const char* text);
    // Eased transitions of this window's controls, advanced on every GUI tick.
    HB::Animation::Manager& getAnimationManager() { return mAnimationManager; }

    // --- built-in vocabulary ---
    // The standard colours (never saved), the further colours, the control types whose classes
    // exist, the value converters and the system cursors; once per editor, before any script.
    virtual void registerControls();

    // --- initialisation (HB_ViewManStartup) ---
    static constexpr int kNumGUIScales = 16; // "50%" .. "200%": factor 0.5 + 0.1 index
    static float getGUIScaleFactor(int32_t index) { return 0.5f + 0.1f * static_cast<float>(index); }
    HB_ViewControl* getEditRootPane() const { return mEditRootPane; }
    // The panel "*mpm* Back Panel", hidden until a button opens it, unless the skin has one of its own.
    virtual void addPerformanceMeterPanel();
    static const std::string& getPerformanceMeterScript();

    // --- skin script reader ---
    // Line by line, a damaged line costing only itself; objects read with editable unset are never saved.
    virtual void loadScriptText(const char* text, int64_t length, bool editable);
    // A line whose keyword starts with '.' goes to every registered object as message 190.
    virtual void broadcastScriptLine(HB_ScriptLine& line, int32_t tokenCount);
    // Where a PROPERTY or STYLE line meets a control: its editable properties by name.
    virtual void setControlProperty(HB_ViewControl* control, const char* name, int32_t id, const char* value);
    // V_PROPERTY lines: ObjectInstance, Author and Preference.
    virtual void setProperty(const char* name, int32_t id, const char* value);
    // The skin's scripts, cursors, read limits, file, theme and flags.
    HB_SkinState& getSkin() { return mSkin; }
    const HB_SkinState& getSkin() const { return mSkin; }
    // Makes cursor the current one (null: none) and answers the one before; a platform shows it.
    virtual HB_Cursor* setCursor(HB_Cursor* cursor);
    static constexpr HB_AOMessage kMessageScriptLine = 190;

    // --- script loading, skins and themes ---
    // Reads one script file (flag -1, empty path: the main skin); a parent name fills every "*placeholder*".
    virtual void loadSetup(const std::string& path, int32_t flag, const char* parentName);
    virtual void loadScriptTextWithParent(const char* text, int32_t flag, const char* parentName);
    virtual void injectSetup(int32_t flag, const char* parentName);
    // "default" is the default skin; any other name a file inside the Scripts folder.
    virtual void loadScript(const std::string& name);
    // The default skin's path; returns its theme index.
    virtual int32_t chooseDefaultSkin(std::string& path);
    // Loads a built-in pane with the text; the editor is never left blank.
    virtual void showMessagePane(const char* text, bool center);
    // The skin's images: the scan into graphics and the loader thread.
    HB_SkinImages& getImages();

    // --- script saving, backup and styles (HB_ViewManScriptSaving.cpp) ---
    // Writes the skin to the current script file; a full save first keeps the old file as a dated backup
    // and condenses shared property sets into styles. False when the file stays as it was.
    virtual bool saveScript(bool full);
    // The control's children as a script next to the skin that can be injected under any parent.
    virtual bool exportControl(HB_ViewControl* control);

    // --- skins and themes (HB_ViewManScriptLoading.cpp) ---
    // The skin's first control: the root view's first child (rootView gets the view), else the first top one.
    HB_ViewControl* getSkinTopControl(HB_ViewControl** rootView = nullptr) const;
    // The skin goes (undo steps, animations first) for the registered script at position; false: no such one.
    virtual bool switchSkin(size_t position);
    virtual void clearSkin();
    // Moves the skin's top control to the origin, sizes the window to it; answers that size times the scale.
    virtual HB_Rect fitWindowToSkin();
    // Writes the default-choice file and the "DefaultSkin" preference; that write's result, or 0.
    virtual int32_t makeSkinDefault();
    // The registered script the default-choice file names; false when it names none.
    virtual bool readDefaultScriptTarget(std::string& name) const;
    // Each folder of the user's themes folder holding the product's script becomes a theme.
    virtual void scanThemes();

    // --- timer tick: what the next tick serves (timer clients, preset steps, a skin switch, ...) ---
    HB_TickRequests& getTickRequests() { return mTickRequests; }
    // One step of the preset list "Presets" (the auto-step of the tick and the preset buttons).
    virtual void stepPresetList(int32_t direction);
    // The next tick's modulation-usage refresh; flags accumulate (1: every source), the last target wins.
    virtual void scheduleModulatorActivityUpdate(int32_t flag, int32_t target);

    // --- control and graphic statistics (standard output) ---
    virtual void logControlStats();
    // Loads image graphics that were not loaded yet, to count their bitmaps.
    virtual void logGraphicStats();
    // The larger of 512 and the type's instance size, plus 72 bytes per port and 8 per listen port.
    static uint64_t estimateControlBytes(HB_ViewControl& control, const HB_ControlTypeInfo* type);

    // --- the root view: the control over the whole window that holds the editor's workspace ---
    // A new root view over the edit root pane's (else the root control's) area replaces the old one.
    virtual void rebuildRootView();
    HB_RootView* getRootView() const { return mRootView; }
    // The grid snap of an edit-mode drag; false (correction untouched) without a shown grid.
    bool snapPoint(const vecT<float>& point, vecT<float>& correction);
    virtual void setEditMode(bool on);
    // The edit commands' save: saveScript, full when optimised.
    virtual void saveSetup(bool optimised);
    // Message 71 asks for a refresh of every parameter's controls; message 77 carries a shortcut
    // text the view manager plays as a key (leading '^' add Shift, leading '@' Command).
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;

    // --- mouse dispatch: points arrive in view pixels and are turned into GUI units ---
    // Where the pointer and keys stand between events.
    const HB_InputState& getInput() const { return mInput; }
    HB_InputState& getInput() { return mInput; }
    vecT<float> toGUICoordinates(vecT<float> point) const;
    void handleMouseWheelVertical(vecT<float> point, uint32_t modifiers, float delta);
    // Set by a control whose wheel handling changed a value: the gesture's undo stays open until it ends.
    void setWheelEditFlag(bool on) { mInput.holdUndoCommit = on; }
    bool getWheelEditFlag() const { return mInput.holdUndoCommit; }
    virtual void setMouseControl(HB_ViewControl* control, bool byMouseDown);
    // Selects or deselects one control and rebuilds the selection chain; null deselects all.
    virtual void selectControl(HB_ViewControl* control, bool selected);
    // The chain of selected controls from the root; primary (when given) becomes selected.
    void rebuildSelection(HB_ViewControl* primary, bool clear);
    void clearHoverState();
    virtual void setWheelEditControl(HB_ViewControl* control);
    virtual int filterMouseDragMode(int requested);
    virtual void setMouseDragMode(int mode, HB_ViewControl* control);

    // --- key dispatch ---
    virtual bool handleTextInputKey(uint32_t code, uint32_t modifiers);
    virtual bool forwardKeyToReceiver(uint32_t code, uint32_t modifiers);
    // "AllViews" "KeyControl" is "YES": arrows move the keyboard focus (the mouse control).
    virtual bool isKeyControlEnabled();
    virtual void setKeyControlEnabled(bool on);
    HB_ModifierLatches& getModifierLatches() { return mModifierLatches; }
    bool shouldBroadcastEdits() const { return mInput.broadcastEdits; }

    // --- wheel preferences and modulation colours ---
    int getWheelMode();
    bool isHorizontalWheelEnabled();
    bool isHorizontalScrollInverted(bool scrollBar);
    int getNaturalScrollingMode();
    void applyWheelDirection(int32_t& dx, int32_t& dy);
    HB_ModColours& getModColours() { return mModColours; }

    // --- editor commands that skin buttons run (HB_EditorCommands) ---
    // Every command as a native menu item with the same item id; the record comes back as data.
    virtual void registerCommands(int32_t parent, int32_t itemId);
    virtual void executeCommand(uint32_t code, const char* text);
    virtual bool hasMultipleSelection() const;
    virtual void clearAllMidiAssigns() {}
    // One step of the named module preset list; "Presets" is the one the base knows.
    virtual void stepModulePresetList(const char* listName, int32_t direction);
    // Opens a web address or folder with the desktop's handler, without a shell.
    virtual bool openExternally(const std::string& target);

    // --- services: layout clients, resource folders, the preset system, window moves ---
    // Layout clients are not checked for duplicates: each add is undone by the remove, which takes
    // every occurrence. The tick notifies them before its painting, once one asked or was added.
    void addLayoutClient(HB_LayoutClient* client);
    void removeLayoutClient(HB_LayoutClient* client);
    void askForLayoutPass();
    void notifyLayoutClients();
    // The tag catalogue of the list "Presets"; null without the list or its database.
    const HB_Tags::Description* getPresetTags();
    // Busy (refuse drops and writes) while an archive operation runs, or without the list "Presets"
    // or a database it may write to.
    bool isPresetSystemBusy();
    void notifyWindowAttached();
    void notifyWindowDetached();
    // The types on the view manager's own clipboard.
    virtual std::unordered_set<HB_Clipboard::Type> getClipboardTypes();
    // --- drops into the editor: the current drag's session and its receivers ---
    HB_ViewManDrops& getDrops() { return mDrops; }
    virtual std::unique_ptr<HB_ArchiveReceiver> createArchiveReceiver();
    // A drag that one of the editor's controls started ended at the point: it ends that press.
    void dragSourceEnded(vecT<float> point);
    // Fills the container with a generic control for every shown parameter of the module (the edit
    // menu's "module" items): knobs for continuous values, on/off buttons for "On" switches,
    // displays for other whole numbers, in rows left to right.
    void buildModuleParameterControls(HB_ViewControl* container, int32_t module);
    // What the GUI editor keeps between its actions.
    HB_EditState& getEditState() { return mEditState; }
    // --- edit-mode workbenches (shape lab, graphic inspector): off-screen drawing and shared picks ---
    static constexpr int kMaxOffscreenSide = 8192; // pixels; a skin's bounds must not ask for gigabytes
    // A new off-screen context of the rectangle's width and height in pixels (truncated); the caller owns it.
    virtual std::unique_ptr<HB_Context> createOffscreenContext(const HB_Rect& rect);
    // A length in pixels held to 0..kMaxOffscreenSide (0 for what is not a number), for resizing one.
    static int offscreenSide(float pixels);

  protected:
    // The "Text Antialiasing" preference of "AllViews": on unless set to anything but "YES".
    bool isTextAntialiasingOn() const;
    // A preference's value without making the product's record (painting and value texts read
    // these before, or after, the editor's life); null when unset.
    const char* peekPreference(const char* type, const char* property) const;
    void setClipboardChangeCount(uint64_t count) { mClipboardChangeCount = count; }

  private:
    friend class HB_ViewManStartup;
    void deleteControlTree();
    // meeting: the area whose layered controls draw on top; mayBeCovered: they are asked first.
    void paintPiece(HB_Context* context, const HB_Rect& piece, const HB_Rect& meeting, bool mayBeCovered);
    void paintRect(HB_Context* context, HB_Rect rect);
    bool isInTextEditor(vecT<float> p) const;
    // The control under a point in GUI coordinates; null without a root control.
    HB_ViewControl* controlAt(vecT<float> p) const;
    bool refusesDuringSetup();
    void endWheelEditNow();
    // The gestures of a wheel edit or a drag still open when the editor closes: the host must not
    // keep their parameters touched.
    void endOpenEdits();
    // The tick's step: a wheel edit idle longer than its timeout ends.
    void serveWheelEditTimeout();
    // The tick's step: the parameter that "updCplx" names gets its complex value delivered.
    void relayComplexParameter();
    // The tick's step after the timer chain and the layouts: timers of controls shown meanwhile.
    void runTimersOfShownControls();
    // Edit-mode selection of a mouse down; false when the click ends there (a selection drag).
    bool editModeClick(uint32_t modifiers);
    void dispatchMouseDown(vecT<float> p, uint32_t modifiers);
    bool handleEditorShortcut(uint32_t code, uint32_t modifiers, bool& handled);
    bool handlePlayModeKey(uint32_t code, uint32_t modifiers);
    bool moveKeyFocus(uint32_t code, uint32_t modifiers);
    bool togglePane(const char* name, bool keepLayer);
    void nudgeSelection(float dx, float dy);
    void transformSelection();
    void arrayClone();
    void alignSelection(int code);
    void setAllForMpe();
    void submitCode(const char* text, size_t size);
    HB_Rect rootBounds() const;

    // GUI thread only, as everything here except the ring inside mImpl.
    bool mClosing = false;
    bool mDeletingControlTree = false;
    bool mInputBlocked = false;
    HB_Clipboard::Clipboard mClipboard;
    std::unique_ptr<HB_ViewManImpl> mImpl;
    std::unique_ptr<HB_ObjectHost> mObjectHost;
    std::unique_ptr<HB_AudioMan> mPrivateEngine; // lives until beforeDelete
    HB_View_Interface* mViewInterface = nullptr; // borrowed: the format layer owns it
    uint64_t mArgument = 0;
    void* mPlatformParent = nullptr; // borrowed
    HB_View_ControlsRegistrar* mRegistry = nullptr;
    HB_ProcessDescription mProduct{};
    bool mHasProduct = false;

    HB_ColourTree mColours; // the tree is owned with its sibling chain and their elements
    HB_GraphicList mGraphicList;

    HB_ViewControl* mRootControl = nullptr; // owned with its sibling chain and subtrees
    HB_ViewControl* mSelectionHead = nullptr;
    HB_ViewControl* mTimerChainHead = nullptr;
    HB_ViewControl* mDisplayChainHead = nullptr;
    bool mTimerChainUpdateRequested = false;
    uint32_t mTimerPass = 0; // counts the chain's runs, one a tick
    HB_RecentParameters mRecentParameters;

    HB_DirtyRegions mDirtyRegions;
    HB_LayerList mLayers{*this};
    bool mFirstDraw = true;
    bool mRepaintAll = true;
    std::chrono::steady_clock::time_point mStarted = std::chrono::steady_clock::now();
    HB_Context* mContext = nullptr; // borrowed from the platform layer or a test

    HB_ViewManInfoRecords mInfoRecords;
    char mPageName[32] = {};

    bool mParameterRefreshRequested = false;
    bool mEditMode = false;
    bool mFirstClickEnabled = true;
    bool mInTimer = false;
    bool mAbsolutelyNoDrawing = false;
    uint64_t mClipboardChangeCount = 0;
    float mGUIScale = 1.f;
    float mGUIScaleInverse = 1.f;
    float mBackingScale = 1.f;
    int32_t mUIOpenCounter = 0;
    int32_t mComplexRelayId = 0;
    uint64_t mComplexRelayNewsSeen = 0; // the news stamp at which "updCplx" last answered none; 0: never
    uint32_t mObjectCounter = 0;
    HB_ResourcePaths mResources;
    std::vector<HB_ViewControl*> mControlOrder; // borrowed: controls leave it when they go
    HB_EditState mEditState;
    HB_UndoHistory mUndo;
    HB_ViewManMenuTable mMenuTable;
    std::unique_ptr<HB_Dialog::Delegate> mDialogDelegate;
    std::unique_ptr<HB_Locale> mLocale;
    HB_ViewManMidiLearn mMidiLearn;
    bool mDrawsKeyFocusMarker = true;
    std::weak_ptr<HB::Copy::Session> mCopySession;
    std::weak_ptr<HB::Paste::Session> mPasteSession;

    HB_TextInputState mTextRequest;

    bool readScriptFile(const std::string& path, bool editable, const char* parentName);
    HB_SkinState mSkin;
    std::unique_ptr<HB_IPreferencesStorage> mPreferencesStorage;

    HB::Animation::Manager mAnimationManager;
    HB_EditorPreferences mEditorPreferences{*this};

    HB_TickRequests mTickRequests;
    // root view, dispatch and commands
    HB_RootView* mRootView = nullptr; // borrowed: a child of the root control
    HB_ViewControl* mEditRootPane = nullptr; // borrowed: a top control, holds the root view
    HB_InputState mInput;
    HB_ModifierLatches mModifierLatches;
    HB_ModColours mModColours{*this};
    HB_ViewManDrops mDrops{*this};
};

namespace HB_Commands
{
// The product's command list of that name: the owner is the product (its instance record's name).
const NamedCommand* findObjectCommand(HB_ViewMan* viewMan, const char* commandName);
} // namespace HB_Commands
