#pragma once
/* HB_View_Grid: the control type "Grid", the module grid view. It shows one grid circuit of the
   engine (the voice grid or the FX grid) from the grid block bound to port 0, keeps a private copy
   of it, draws the cells with their pins and signal wires, and edits the copy by mouse and keys,
   always sending the whole block back. It also keeps the selection (module keys, in the order of
   selecting) and the custom order (the coordinates selected, the latest last) that it stores in the
   engine through port 1, and fills its client racks with the panels of the selected modules and
   the modulators they use.

   Files: HB_View_Grid.cpp (construction, properties, messages, preferences),
   HB_View_GridModel.cpp (block, look-ups, selection, custom order), HB_View_GridDrawing.cpp
   (layout and cells), HB_View_GridWires.cpp (pins and wires, over the plain rules of
   HB_GridWiring.h), HB_View_GridRacks.cpp (rack contents), HB_View_GridMouse.cpp (mouse, keys,
   switching and removing modules, the follow-up of a new block), HB_View_GridClients.cpp (client
   controls and their script lines).

   Positions are window units. GUI thread only, except the structure-changed flag, which the port
   handler sets and the timer takes in one exchange. */

#include "Controls/Grid/HB_View_Groups.h"
#include "Controls/Grid/HB_View_ModuleSelector.h"
#include "Core/Control/HB_FontControl.h"
#include "Exchange/HB_DragDrop.h"
#include "Model/HB_GridStructure.h"

#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace HB_Menu
{
class Menu;
}
class HB_View_Rack;
class ModulePresetList;
class HB_View_StackedRack;
struct HB_ModuleInfo;

class HB_View_Grid : public HB_FontControl,
                     public HB_View_ModuleSelector::Delegate,
                     public HB_DragDrop::Receiver,
                     public HB_View_Groups::SelectionDelegate
{
  public:
    using ModuleCoord = GridStructure::ModuleCoord;
    static constexpr ModuleCoord kNoCoord{-1, -1};

    enum Port : int
    {
        kPortGrid,
        kPortCustomOrder,
        kPortModOrder,
        kNumPorts
    };
    enum ColourSlot : int
    {
        kColourBackground,
        kColourBorder,
        kColourDot,
        kColourLine,
        kColourText,
        kColourModuleback,
        kColourModuleborder,
        kColourModuleshade,
        kColourModuleSelect,
        kColourTextSelect,
        kColourTextOff,
        kColourModulebackOff,
        kColourSideChainLine,
        kColourLineOff,
        kColourNumber,
        kColourNumberSelected,
        kColourNumberOff,
        kColourLineCh1, // to kColourLineCh1 + 3
        kColourTextOffSelected = kColourLineCh1 + 4,
        kColourNumberOffSelected,
        kColourMG1Text, // to kColourMG1Text + 5
        kNumColourSlots = kColourMG1Text + 6
    };
    enum GraphicSlot : int
    {
        kGraphicBackground,
        kGraphicModule,
        kGraphicModuleSelected,
        kGraphicModuleOff,
        kGraphicModuleOffSelected,
        kGraphicModuleEmpty,
        kGraphicModuleEmptySelected,
        kGraphicPinInput,
        kGraphicPinOutput,
        kGraphicUnused1,
        kGraphicModuleFocusOverlay = kGraphicUnused1 + 4,
        kGraphicMG1, // to kGraphicMG1 + 5
        kNumGraphicSlots = kGraphicMG1 + 6
    };
    enum GridMode : int32_t
    {
        kModeAuto,
        kModeAll,
        kModeSelection,
        kModeLane,
        kModeAllLaneSorted
    };
    enum SortOrder : int32_t
    {
        kRowThenColumn,
        kColumnThenRow,
        kSelectionOnTop
    };
    // Looks of a cell: normal, the ghost left at the drag source, the cell carried by the mouse.
    enum Look : int
    {
        kLookNormal,
        kLookGhost,
        kLookCarried
    };

    static constexpr HB_AOMessage kMessageVisibilityChanged = kListenedLayerChanged.message;
    static constexpr HB_AOMessage kMessagePresetListChanged = 71;
    static constexpr HB_AOMessage kMessageViewInitialized = 75;
    static constexpr HB_AOMessage kMessageModuleSelected = 79;
    static constexpr HB_AOMessage kMessageControlsEdited = 202;
    static constexpr HB_AOMessage kMessageModulationHighlight = kListenedUsageUpdated.message;
    static constexpr HB_AOMessage kMessageDPad = 205;

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_Grid(HB_ViewMan* viewMan, const HB_Rect* bounds);
    ~HB_View_Grid() override;

    const char* getTypeName() const override { return "Grid"; }
    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    int getProperties(HB_View_Property::Descriptor* descriptors) override { return getPropertyDescriptors(descriptors); }
    void setParameterValue(int i, const void* value) override;
    void timer() override;
    // Its timer only applies a new block: with none waiting it rests, shown or hidden, and the
    // block's arrival brings it back onto the chain.
    bool timerRestsWhileShown() const override { return !mStructureChanged.load(std::memory_order_acquire); }
    bool timerRestsWhileHidden() const override { return timerRestsWhileShown(); }
    void draw(HB_Context* context, const HB_Rect& area) override;
    void doubleClick(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool closeOnEscape() override;
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>* p, uint32_t modifiers) override;
    bool handleKeyEvent(int charCode, uint32_t modifiers) override;
    void outputProperties(FILE* file) override;
    // its settings are descriptors and outputProperties writes its client links: edit mode saves it whole
    bool canWriteScript() const override { return true; }
    void setProperty(const char* name, int32_t id, const char* value) override;
    void providePreferenceDescriptors(std::vector<const HB_PreferenceDescriptor*>& descriptors) override;
    // The GUI editor's menu adds the attach submenus for the client controls.
    int32_t performEditMenu(vecT<float> point, bool popUp) override;
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen, const HB_NativeMenuEntry* item) override;

    // --- the model (HB_View_GridModel.cpp) ---
    const GridStructure& getBlock() const { return mBlock; }
    int32_t getChannels() const { return mChannels; }
    int32_t getRows() const { return mRows; }
    // The cell of a coordinate; row -1 and row == rows are the virtual input and output rows.
    const GridObject* gridObjectAt(ModuleCoord c) const;
    GridObject* findGridObjectForModule(const char* name);
    GridObject* findFirstUnusedGridObjectFortModuleType(const char* typeName);
    ModuleCoord coordOf(const char* name) const; // kNoCoord when no cell holds it
    int channelForModuleID(int moduleId) const;
    void doSelectModule(const char* name);
    void selectModuleAt(ModuleCoord coord, const char* name, bool additive, bool holdRack);
    void deselectModule(const char* name);
    bool isSelected(const GridObject& cell) const;
    const std::vector<std::string>& getSelection() const { return mSelection; }
    const std::vector<ModuleCoord>& getCustomOrder() const { return mCustomOrder; }
    std::vector<HB_View_Grid*> getOtherGridViews();
    // Every grid view of the tree under root (root, its first child's subtree, its next sibling's).
    static void forEachGridView(HB_ViewControl* root, const std::function<void(HB_View_Grid*)>& fn);

    // --- layout (HB_View_GridDrawing.cpp) ---
    HB_Rect cellRect(ModuleCoord c) const;
    float rowPitch() const { return 2.f * mPinWidth + mModuleHeight + mDistanceV; }
    ModuleCoord cellCoordAt(vecT<float> p) const;
    void drawGridObject(HB_Context* context, const HB_Rect& r, const GridObject& cell, int look, bool selected,
                        uint32_t state);
    void drawModuleName(HB_Context* context, const HB_Rect& r, const GridObject& cell, const HB_Colour* colour);
    const HB_Colour* textColourFor(uint32_t state, bool selected, int32_t group) const;

    // --- rack contents (HB_View_GridRacks.cpp) ---
    void updateRacks(int32_t lane);
    void moveModulatorToTop(const char* name);
    std::vector<std::string> activeKeysInSortOrder() const;
    int32_t getCurrentLane() const { return mCurrentLane; }
    const std::vector<std::string>& getModulatorNames() const { return mModulatorNames; }
    const std::vector<int32_t>& getModulatorOrder() const { return mModulatorOrder; }
    void rebuildModulatorNames();
    // A modulator the user asked to see (its name selected by an assigner or a source menu): it
    // joins the modulator rack although nothing routes it yet, and the rack shows it.
    void openModulator(const char* name);

    // --- switching and removing (HB_View_GridMouse.cpp) ---
    void switchModuleOn(GridObject& cell, ModuleCoord coord);
    void switchModuleOff(GridObject& cell);
    void toggleActive(const std::vector<std::string>& names);
    void removeModule(GridObject& cell);
    void removeModules(const std::vector<std::string>& names);
    void soloModules(const std::vector<std::string>& names);
    void sendBlock();
    void applyNewBlock();

    // --- menus (HB_View_GridMenus.cpp) ---
    struct SlotCounts
    {
        int32_t visible = 0; // cells in use with a name and without the hidden bit
        int32_t active = 0;  // of those, the active ones
    };
    SlotCounts countVisibleCells() const;
    int32_t showSlotMenu(ModuleCoord c, vecT<float> point, uint32_t modifiers);
    // which: 0 the first input (or A), 1 the second (B, or the side chain); own: the cell's channel.
    void addChannelMenu(HB_Menu::Menu& menu, int32_t lanes, int which, int32_t own,
                        const std::array<const char*, 5>& texts, ModuleCoord c);

    // --- installing and pasting (HB_View_GridInstall.cpp) ---
    void installModuleAt(GridObject& source, ModuleCoord c);
    bool canPaste(ModuleCoord c, std::string* typeOut) const;
    void _pasteModule(ModuleCoord c);
    int32_t showInstallModuleMenu(ModuleCoord c, vecT<float> point, uint32_t modifiers);
    // The module selector's choice for the focus cell (a negative id chooses nothing), and the
    // picture of a module for its button.
    void selectModule(int32_t id) override;
    void drawModule(HB_Context* context, const HB_Rect& r, int32_t id) override;
    void setFocus(ModuleCoord c) { mFocus = c; }

    // --- drops (HB_View_GridDrops.cpp) ---
    HB_DragDrop::DropEvaluation evaluateDrop(HB_DragDrop::Session& session) override;
    void dragExited(HB_DragDrop::Session& session) override;
    bool handleDrop(HB_DragDrop::Session& session) override;

    // --- clients (HB_View_GridClients.cpp) ---
    HB_View_Rack* getRackClient() const { return mRackClient; }
    HB_View_StackedRack* getStackedRackClient() const { return mStackedRackClient; }
    HB_View_StackedRack* getModRackClient() const { return mModRackClient; }
    HB_ViewControl* getPaneClient() const { return mPaneClient; }
    HB_View_Groups::Control* getGroupsClient() const { return mGroupsClient; }
    HB_View_ModuleSelector* getModuleSelectorClient() const { return mModuleSelector; }
    // The groups view's side: a group was picked, or the group behind the selection is gone.
    void selectElements(const std::vector<std::string>& names) override;
    void selectionCleared() override;

    // --- interaction state, read by the drawing and by tests ---
    ModuleCoord getDragSource() const { return mDragSource; }
    ModuleCoord getDropTarget() const { return mDropTarget; }
    ModuleCoord getFocus() const { return mFocus; }
    float getModuleWidth() const { return mModuleWidth; }
    float getModuleHeight() const { return mModuleHeight; }
    float getPinDistance() const { return mPinDistance; }
    float getMarginH() const { return mMarginH; }
    float getMarginV() const { return mMarginV; }
    int32_t getGridSortOrder() const { return mGridSortOrder; }
    int32_t getModulatorSortOrder() const { return mModulatorSortOrder; }
    bool isEffect() const { return mIsEffect; }
    const std::vector<int32_t>& getExtraModules() const { return mExtraModules; }

  private:
    // model
    void acceptBlock(const void* value);
    void readCustomOrder(const void* value);
    void readModulatorOrder(const void* value);
    void touchCustomOrder(ModuleCoord coord);
    void sendCustomOrder();
    void sendOrderBlock(int port, const void* order, size_t size);
    void pruneSelection();
    void deselectAll();
    void broadcastSelection(int32_t value, const std::string& name);
    const HB_ModuleInfo* moduleInfo(const char* key) const;
    int32_t displayGroupOf(const GridObject& cell) const;

    // messages and preferences
    void initialize();
    void modulationHighlight(int32_t parameter);
    void applyGridSortOrder(const char* text);
    void applyModulatorSortOrder(const char* text);
    void presetListChanged(const char* listName);

    // drawing
    void drawCells(HB_Context* context);
    void drawCarriedCell(HB_Context* context);
    const HB_Graphic* graphicFor(int slot, const GridObject& cell) const;
    bool drawFirstGraphic(HB_Context* context, const HB_Rect& r, const GridObject& cell,
                          std::initializer_list<int> slots) const;
    void drawPins(HB_Context* context, ModuleCoord c, const GridObject& cell);
    void drawWires(HB_Context* context);
    void drawWire(HB_Context* context, ModuleCoord target, int32_t pin, int32_t sourceChannel, int mode);
    vecT<float> pinPosition(ModuleCoord c, int32_t index, bool output, int32_t count) const;
    const HB_Colour* laneColour(int32_t channel) const;

    // racks
    std::vector<ModuleCoord> activeCellsInSortOrder() const;
    void collectModulators(int32_t moduleId, std::vector<std::string>& list) const;
    std::vector<std::string> modulatorsFrom(const std::vector<std::string>& list) const;
    void fillModulatorRack(const std::vector<std::string>& collected);
    void resetModulatorOrder();
    void sendModulatorOrder();

    // mouse
    void rackNotification(const char* name, int32_t command);
    void selectForPress(ModuleCoord c, const char* name);
    void toggleSelection(ModuleCoord c);
    void extendRangeSelection(ModuleCoord c);
    void finishMove(ModuleCoord s, ModuleCoord t);
    void exchangeCustomOrder(ModuleCoord s, ModuleCoord t);
    void clearDrag();
    void pressEmptyCell(ModuleCoord c);
    bool pressToReplace(ModuleCoord c);

    // installing
    std::optional<std::string> clipboardModulePresetType() const;
    void pasteInto(const std::string& key);

    // drops
    struct PresetDrop
    {
        int32_t moduleId;
        ModulePresetList* list; // borrowed from the view interface
        std::string path;
        bool ofModuleType; // a preset of this product and this module's type
    };
    std::optional<PresetDrop> presetDropAt(HB_DragDrop::Session& session);
    void takeOutFocusModule();
    // the module selector: opened for a cell, and closed with its slide
    bool isSelectorShown() const;
    void openSelectorFor(ModuleCoord c);
    void closeSelector();

    // clients
    HB_ViewControl* findControl(const char* name) const;
    void tellGroups(bool sorted);

    // the model: GUI thread, except the flag
    GridStructure mBlock{};
    int32_t mChannels = GridStructure::kMaxColumns;
    int32_t mRows = GridStructure::kMaxRows;
    std::vector<std::string> mSelection;
    std::vector<ModuleCoord> mCustomOrder;
    std::atomic<bool> mStructureChanged{false};

    // properties, in window units
    bool mMultiselection = false;
    float mModuleWidth = -1.f; // "ModuleWitdh" in skins; negative: sized at initialisation
    float mModuleHeight = -1.f;
    float mPinHeight = 0.f; // across a pin
    float mPinWidth = 0.f;  // along a pin, also the room above and below each cell
    float mPinDistance = 0.f;
    float mDistanceH = 8.f;
    float mDistanceV = 6.f;
    float mMarginH = 0.f;
    float mMarginV = 0.f;
    float mTextFontSize = 0.f;
    int32_t mTextAlign = 1;
    float mNumberWidth = 0.f;
    float mNumberFontSize = 0.f;
    bool mIsEffect = false;
    float mTargetFrameSize = 1.f;
    int32_t mGridMode = kModeAuto;

    // rack contents
    int32_t mGridSortOrder = kColumnThenRow;
    int32_t mModulatorSortOrder = 0; // 0 "Fixed", 1 "Selection on Top"
    int32_t mCurrentLane = -1;
    bool mGroupSelection = false;
    std::vector<int32_t> mExtraModules;
    std::vector<std::string> mModulatorNames;
    std::vector<int32_t> mModulatorOrder;
    std::vector<std::string> mOpenedModulators; // until the next patch

    // interaction
    ModuleCoord mDragSource = kNoCoord;
    ModuleCoord mDropTarget = kNoCoord;
    ModuleCoord mFocus = kNoCoord;
    ModuleCoord mRangeAnchor = kNoCoord;
    std::optional<ModuleCoord> mRangeEnd;
    bool mMoved = false;
    vecT<float> mLastMouse{0.f, 0.f};
    vecT<float> mGrabOffset{0.f, 0.f};

    // clients: borrowed from the control tree, which outlives the links
    HB_View_Rack* mRackClient = nullptr;
    HB_View_StackedRack* mStackedRackClient = nullptr;
    HB_ViewControl* mPaneClient = nullptr;
    HB_View_StackedRack* mModRackClient = nullptr;
    HB_View_Groups::Control* mGroupsClient = nullptr;
    HB_View_ModuleSelector* mModuleSelector = nullptr;
};
