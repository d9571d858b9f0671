#pragma once
/* HB_StateButton::Control: the control type "StateButton", a labelled button whose look is one of
   a list of states chosen by its owner. It gives a click no meaning of its own: every mouse, wheel
   and key event goes to the owner's delegates. It can show a progress bar answered by a progress
   delegate. Owners index states and slots; an index outside the lists is ignored and logged.
   GUI thread only. */

#include "Controls/Basic/HB_View_Delegates.h"
#include "Core/Control/HB_FontControl.h"
#include "Core/Layout/HB_Layout.h"
#include "Core/Objects/HB_UserDataMixIn.h"
#include "Exchange/HB_DragDrop.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

class HB_Graphic;
class HB_Colour;

namespace HB_StateButton
{

struct State
{
    enum ColourSlot : int
    {
        kBackground,
        kFrame,
        kText,
        kProgress,
        kNumColours,
    };
    std::array<HB_Graphic*, 1> graphics{}; // borrowed from the skin
    std::array<HB_Colour*, kNumColours> colours{};
};

class Control : public HB_FontControl,
                public HB_UserDataMixIn,
                public HB_Layout::ResizeSetable,
                public HB_StringProvider
{
  public:
    enum DisplayMode : int32_t
    {
        kBackgroundGraphic, // the state's graphic fills the button behind the text
        kIcon,              // the state's graphic is a square icon at the left edge
    };
    using CustomDrawing = std::function<void(Control*, HB_Context*)>;

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    Control(HB_ViewMan* viewMan, const HB_Rect* bounds);

    const char* getTypeName() const override { return "StateButton"; }
    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    int getProperties(HB_View_Property::Descriptor* descriptors) override { return getPropertyDescriptors(descriptors); }
    void doubleClick(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>* p, uint32_t modifiers) override;
    void mouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* p, int phase) override;
    bool handleKeyEvent(int charCode, uint32_t modifiers) override;
    void draw(HB_Context* context, const HB_Rect& area) override;
    bool canTakeKeyFocus() override { return keyDelegate != nullptr; }

    std::string getString() override;
    std::string getString2() override;

    void setStateCount(int count);
    int getStateCount() const { return static_cast<int>(mStates.size()); }
    void setState(int index);
    int getState() const { return mCurrentState; }
    void setStateColour(int state, int slot, HB_Colour* colour);
    void setStateGraphic(int state, int slot, HB_Graphic* graphic);
    void measureWidth(HB_Context* context);

    // Written directly by owners; none owned.
    HB_View_MenuDelegate* menuDelegate = nullptr;
    HB_View_MouseDelegate* mouseDelegate = nullptr;
    HB_View_ProgressDelegate* progressDelegate = nullptr;
    HB_View_KeyDelegate* keyDelegate = nullptr;
    std::string text;
    float insetH = 0.f; // pixels at the left and the right of the text
    float insetV = 0.f; // pixels at the top and the bottom
    int32_t displayMode = kBackgroundGraphic;
    CustomDrawing customDrawing;

  private:
    void drawBackground(HB_Context* context, const State& state, const HB_Rect& visible);
    void drawText(HB_Context* context, const State& state, const HB_Rect& area, const HB_Rect& clip);
    bool validState(int index, const char* operation) const;

    int32_t mCurrentState = 0;
    std::vector<State> mStates{1};
};

} // namespace HB_StateButton
