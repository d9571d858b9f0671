#pragma once
/* HB_View_DPad::Control: the control type "DPad", a four-way navigator for one integer
   parameter whose values are laid out in a table (HB_View_DPadTable.h). Up and down step between
   rows; left and right step between the cells of a row, skipping the rest of a span. The table,
   the coordinates and the value are three engine parameters ("Matrix", "Coord", "Mode"): a step
   sends coordinates and value, and a value set from elsewhere moves the coordinates to a cell
   that shows it. The middle shows the value's text in two lines, four arrow graphics surround
   it. The table comes from the engine: a blob that does not fit its parameter, or holds a zero
   cell, is logged and the old table kept. GUI thread only. */

#include "Controls/Generic/HB_View_DPadTable.h"
#include "Core/HB_FontControl.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class HB_ValueMenu;

namespace HB_View_DPad
{

class Control : public HB_FontControl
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

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    Control(HB_ViewMan* viewMan, const HB_Rect* bounds);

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
    // Replaces the held table with the Matrix port's blob; false (logged) when it is unusable.
    bool takeTable(const void* blob);
    void stepRow(int32_t direction);
    void stepInRow(bool right, int32_t mode);
    void followLayer() {} // the menu pane's Layer mode hooks in here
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
    int32_t mMenuMode = 0; // 0 "Layer", 1 "Window"
};

} // namespace HB_View_DPad
