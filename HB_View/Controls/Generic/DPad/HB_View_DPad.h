#pragma once
/* HB_View_DPad::Control: the control type "DPad", a four-way navigator for one integer
   parameter whose values are laid out in a table (HB_View_DPadTable.h). Up and down step between
   rows; left and right step between the cells of a row, skipping the rest of a span. The table,
   the coordinates and the value are three engine parameters ("Matrix", "Coord", "Mode"): a step
   sends coordinates and value, and a value set from elsewhere moves the coordinates to a cell
   that shows it. The middle shows the value's text in two lines, four arrow graphics surround
   it. The table comes from the engine: a blob that does not fit its parameter, or holds a zero
   cell, is logged and the old table kept.

   A menu pane (a pane of the skin, not owned) shows the whole table as state buttons, one per
   cell, which hand their events back to the D-pad: in Layer mode the pane keeps them on the page
   "Menu Pane Layer", in Window mode they are built on opening and dropped on closing.

   Files: HB_View_DPad.cpp (table, steps, wheel, drawing), HB_View_DPadMenuPane.cpp (the menu
   pane and its buttons), HB_View_DPadMenus.cpp (hover, menus, drops, script lines).
   GUI thread only. */

#include "Controls/Basic/HB_View_Delegates.h"
#include "Controls/Generic/DPad/HB_View_DPadTable.h"
#include "Core/Control/HB_FontControl.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class HB_ValueMenu;
namespace HB_StateButton
{
class Control;
}

namespace HB_View_DPad
{

class Control : public HB_FontControl, public HB_View_MouseDelegate, public HB_View_MenuDelegate
{
  public:
    enum Port : int
    {
        kPortMode,
        kPortCoord,
        kPortMatrix,
        kPortMenuPinned,
        kPortLayerMemory,
        kNumPorts
    };
    enum Area : int32_t
    {
        kAreaNone = 0,
        kAreaMenu = 1,
        kAreaValue = 2,
        kAreaUp = 3,
        kAreaDown = 4,
        kAreaLeft = 5,
        kAreaRight = 6,
    };
    enum GraphicSlot : int
    {
        kGraphicBackground,
        kGraphicValue,
        kGraphicUp,
        kGraphicDown,
        kGraphicLeft,
        kGraphicRight,
        kNumGraphicSlots = 14
    };
    static constexpr int kColourText = 0, kNumColourSlots = 5;
    static constexpr HB_AOMessage kMessageSkinLoaded = 'K';
    // Sent on opening a menu pane: grid selectors close theirs.
    static constexpr HB_AOMessage kMessageMenuOpening = 205;
    static constexpr uint32_t kClassControls = 2048;
    enum MenuMode : int32_t
    {
        kMenuLayer,
        kMenuWindow,
    };
    enum MenuPaneMode : int32_t
    {
        kPaneAbsolut,
        kPaneTopBottom,
        kPaneLeftRight,
    };
    // Menu commands: command in the low 16 bits, argument in the high 16 bits.
    static constexpr int32_t kCommandToggle = 5, kCommandAttachPane = 16, kCommandValue = 27;
    // The context menu's learn items (command 5): arm and end MIDI learn for the Mode parameter.
    static constexpr int32_t kArmMidiLearn = 200, kEndMidiLearn = 201;
    static constexpr int32_t kToggleIterate = 1, kToggleInvisibleDefault = 2;
    static constexpr int32_t kNoValue = -10000; // no value names a dropped source
    static constexpr const char* kNoTableError = "ERROR[HB_View_DPad]: Matrix parameter not connected.";
    static constexpr const char* kButtonHint = "Click: Filter Mode | Double Click: Filter Mode + Close";

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    Control(HB_ViewMan* viewMan, const HB_Rect* bounds);
    ~Control() override;

    const char* getTypeName() const override { return "DPad"; }
    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    int getProperties(HB_View_Property::Descriptor* descriptors) override
    {
        return getPropertyDescriptors(descriptors);
    }
    bool canWriteScript() const override { return true; }
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    bool connectParameterPort(int i, const HB_parameter* parameter) override;
    void setParameterValue(int i, const void* value) override;
    // Every click of a quick series steps once.
    bool acceptsFirstMouse(const vecT<float>*, uint32_t) override { return false; }
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>* p, uint32_t modifiers) override;
    void mouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* p, int phase) override;
    void draw(HB_Context* context, const HB_Rect& area) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    void outputProperties(FILE* file) override;
    void copyPropertiesTo(HB_ViewControl* copy) override;
    void propertyChanged(const char* name) override;
    void setVisible(bool on, uint32_t layerMask = kAllLayers, bool withSiblings = false) override;
    // The pad draws nothing above the tree: what it reports for the layer list is empty.
    void copyBounds(HB_Rect* out) const override { *out = HB_Rect{}; }
    // The hover information: the Mode parameter's name and value text.
    bool mouseEnter(vecT<float> previous, vecT<float> point) override;
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                            const HB_NativeMenuEntry* item) override;
    int32_t performEditMenu(vecT<float> point, bool popUp) override;
    bool findModSourceSelectorPort(int kind, const char* sourceName, int32_t index) override;
    void applyModSourceDrop(int kind, const char* sourceName, int32_t index) override;
    const HB_parameter* getModTargetParamInfo(int kind, const char* sourceName, int32_t index) override;
    // A Mode value naming a dropped modulation source, or kNoValue.
    int32_t findValueForModSource(int kind, const char* name, const HB_parameter* source);
    // Sets the modulation-matrix slot's integer companions after the target to their defaults.
    void resetTargetCompanions(const HB_parameter* target);

    // --- the menu pane (HB_View_DPadMenuPane.cpp) ---
    void toggleMenuPane();
    bool isMenuShowing() const;
    void buildMenuButtons();
    void placeMenuButtons();
    void removeMenuButtons();
    // Where a Window-mode pane opens, in control bounds coordinates.
    vecT<float> menuPanePosition() const;
    bool menuButtonMouseDown(HB_ViewControl* button, const vecT<float>* point, uint32_t flags);
    void menuButtonDoubleClick(HB_ViewControl* button, const vecT<float>* point, uint32_t flags);
    bool isCloseButtonAction(HB_ViewControl* control);
    HB_ViewControl* getMenuPane() const { return mMenuPane; }
    void setMenuPane(HB_ViewControl* pane) { mMenuPane = pane; }
    // The generated buttons of the pane, in child order.
    std::vector<HB_StateButton::Control*> menuButtons() const;

    void mouseDelegate_doubleClick(HB_ViewControl* control, const vecT<float>* point, uint32_t flags) override
    {
        menuButtonDoubleClick(control, point, flags);
    }
    bool mouseDelegate_mouseDown(HB_ViewControl* control, const vecT<float>* point, uint32_t flags) override
    {
        return menuButtonMouseDown(control, point, flags);
    }
    int mouseDelegate_mouseDrag(HB_ViewControl*, const vecT<float>*) override { return 0; }
    void mouseDelegate_mouseUp(HB_ViewControl*, const vecT<float>*) override {}
    // Wheel turns over the pane's buttons step the D-pad.
    void mouseDelegate_mouseWheel(HB_ViewControl*, int dx, int dy, uint32_t flags, const vecT<float>* point,
                                  int phase) override
    {
        mouseWheel(dx, dy, flags, point, phase);
    }
    uint32_t menuDelegate_performMenu(HB_ViewControl* control, vecT<float>*, uint32_t) override
    {
        return isCloseButtonAction(control) ? kHandled : 0u;
    }

    // The two lines a value text is drawn in.
    static std::pair<std::string, std::string> splitLabel(const std::string& text);
    void layoutAreas();
    // Moves the coordinates to a cell that shows the value, sending them.
    void fixCoords();
    // Sets the coordinates and sends them and their value.
    void sendStep(Coord to);

    const std::optional<Table>& getTable() const { return mTable; }
    Coord getCoord() const { return mCoord; }
    float getModeValue() const { return mValue; }
    int32_t getPressedArea() const { return mPressedArea; }
    std::optional<HB_Rect> getArea(int32_t area) const;
    const std::vector<std::string>& getValueTexts() const { return mValueTexts; }
    bool isIterate() const { return mIterate; }
    bool isInvisibleDefault() const { return mInvisibleDefault; }

  private:
    // Arms MIDI learn for the Mode parameter alone, or ends it; nothing without that parameter.
    void armMidiLearn(bool arm);
    // Replaces the held table with the Matrix port's blob; false (logged) when it is unusable.
    bool takeTable(const void* blob);
    void stepRow(int32_t direction);
    void stepInRow(bool right, int32_t mode);
    // After a step in Layer mode: another D-pad's page showing gives way to this one's menu.
    void followLayer();
    // The cell's button: its look, delegate, state and bounds.
    void setupValueButton(HB_StateButton::Control* button, int32_t row, const Table::Span& span,
                          bool selected);
    void placeFiller(HB_StateButton::Control* button, Coord at);
    HB_StateButton::Control* createFillerButton(int32_t column, int32_t row);
    HB_StateButton::Control* createValueButton(const Table::Span& span, int32_t row, const std::string& text);
    uint32_t buttonLayerMask() const;
    int32_t layerMemory();
    void sendCoordAndValue(Coord at);
    void freeRetiredButtons();
    void wheelThroughMenu(int dy, int32_t lo, int32_t hi);
    void wheelHorizontally(int dx, int dy);
    void sendValue(float v);
    std::string currentText();

    // GUI thread only.
    bool mIterate = false;          // script property "iterate"
    bool mInvisibleDefault = false; // blank while the value is the default
    int32_t mDragMode = 0;          // 1 "forceDrag", 2 with a value menu
    int32_t mPressedArea = kAreaNone;
    std::map<int32_t, HB_Rect> mAreas; // relative to the control's origin
    std::optional<Table> mTable;
    Coord mCoord{};
    bool mWrapTable = false;
    float mMinimum = 0.f, mMaximum = 0.f, mDefault = 0.f;
    float mValue = 0.f; // always whole
    float mButtonOffsetX = 0.f, mButtonOffsetY = 0.f;
    float mButtonWidth = 40.f, mButtonHeight = 40.f;
    float mButtonDistanceX = 5.f, mButtonDistanceY = 5.f;
    int32_t mMenuPaneMode = 0; // 0 "absolut", 1 "topBottom", 2 "leftRight"
    float mMenuPaneDistX = 0.f, mMenuPaneDistY = 0.f;
    std::vector<std::string> mValueTexts;     // one per whole value from the minimum
    const HB_ValueMenu* mValueMenu = nullptr; // borrowed: the registry's menu
    float mTextVMargin = 0.f;
    int32_t mMenuPaneLayer = -1;
    int32_t mMenuMode = kMenuLayer;
    HB_ViewControl* mMenuPane = nullptr; // borrowed: a pane of the skin
    // Buttons taken out of the pane on closing, freed later: the closing click may come from one of them.
    std::vector<std::unique_ptr<HB_ViewControl>> mRetiredButtons;
};

} // namespace HB_View_DPad
