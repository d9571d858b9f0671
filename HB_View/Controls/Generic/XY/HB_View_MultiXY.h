#pragma once
/* HB_View_MultiXY: the control type "MultiXY", up to eight handles on one field, each bound to an
   X and a Y float parameter and optionally to an integer state that enables it; one integer
   parameter holds the focused handle. Handles are dragged (with Shift in hundredths), reset by a
   double click and focused in turn by the wheel. Everything shown is read from the bound
   parameters when needed, so values from outside need no handling of their own.

   The context menu (HB_View_MultiXYMenu.cpp) holds the enable items and the engine's items: a
   complex parameter holds an array of HB_Commands::CommandRecord that becomes items, submenus
   and separators; a chosen item's command word goes back whole into a 4-byte complex parameter.
   Handles are 0..7 here and 1..8 in port, slot, property and menu names. GUI thread only. */

#include "Core/Control/HB_ViewControl.h"

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace HB_Commands
{
struct Command;
struct CommandRecord;
} // namespace HB_Commands
namespace HB_Menu
{
class Menu;
}

class HB_View_MultiXY : public HB_ViewControl
{
  public:
    static constexpr int kHandles = 8;
    enum Port : int32_t
    {
        kPortFocused = 0,
        kPortFirstState = 1,  // handle i: 1 + i
        kPortFirstXY = 9,     // handle i: X at 9 + 2i, Y at 10 + 2i
        kPortContextMenu = 25,
        kPortCommand = 26,
        kNumPorts = 27
    };
    enum Graphic : int32_t
    {
        kGraphicBackground,
        kGraphicBackgroundFocused,
        kGraphicFirstHandle, // handle i: 2 + i
        kNumGraphics = kGraphicFirstHandle + kHandles
    };
    enum State : int32_t
    {
        kStateDisabled = 0,
        kStateNormal = 1,
        kStateHighlighted = 2,
        kStateAbsent = 3
    };
    static constexpr float kNearShare = 1.4f; // of the radius: nearest handle still hit

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_MultiXY(HB_ViewMan* viewMan, const HB_Rect* bounds);

    const char* getTypeName() const override { return "MultiXY"; }
    bool canWriteScript() const override { return true; }
    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    int getProperties(HB_View_Property::Descriptor* descriptors) override
    {
        return getPropertyDescriptors(descriptors);
    }
    void doubleClick(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>* p, uint32_t modifiers) override;
    void mouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* p, int phase) override;
    void draw(HB_Context* context, const HB_Rect& area) override;

    int32_t getHandleState(int handle);
    vecT<float> getHandlePosition(int handle); // the centre, relative to the control
    std::vector<int> getDrawOrder();           // bottom first
    // The handle under a point (view coordinates), or -1.
    int findHandle(vecT<float> p, bool draggableOnly = true);
    void focusHandle(int handle);
    void setHandleValues(int handle, std::pair<float, float> xy);
    bool applyDrag(vecT<float> p);
    // A name's stem (without the trailing digits and the "_" and " " before them) and its
    // trailing number; no number: the whole name and "".
    static std::pair<std::string, std::string> splitTrailingNumber(const std::string& name);
    // The info display's title for two short names ("CUTOFF/RESO 1", "LFO1 A/B", "X/Y").
    static std::string pairTitle(const char* xName, const char* yName);
    // "+05.0/-12.5"
    static std::string pairValueText(float x, float y);
    int getFocusedIndex() const { return mFocusedIndex; }

    // --- the context menu ---
    using CommandCallback = std::function<void(HB_Commands::Command, const char*)>;
    bool createAndExecContextMenu(const vecT<float>* p, unsigned int flags);
    void addMenuItemsFromPort(HB_Menu::Menu* menu, int descriptionPort, int commandPort);
    static void addMenusFromNamedCommands(HB_Menu::Menu* menu, const HB_Commands::CommandRecord* records, int count,
                                          const CommandCallback& callback);
    void callCommand(int port, HB_Commands::Command command, const std::string& text);

  private:
    static int statePort(int handle) { return kPortFirstState + handle; }
    static int xPort(int handle) { return kPortFirstXY + 2 * handle; }
    static int yPort(int handle) { return kPortFirstXY + 2 * handle + 1; }
    const float* valueOf(int port);
    int currentFocus();
    void focusSingleHandle();
    void drawHandle(HB_Context* context, int handle);
    void addEnableItems(HB_Menu::Menu& menu);

    // GUI thread only. The properties:
    float mHandleRadius = 10.f;
    float mBorderOffset = 0.f;
    bool mAllowDisable = false;
    std::array<bool, kHandles> mAllowHandleDrag;
    // The drag:
    bool mFineDrag = false; // began with Shift: hundredths
    int mDragHandle = 0;
    vecT<float> mHandleAtPress{0.f, 0.f};
    vecT<float> mPointerAtPress{0.f, 0.f};
    std::pair<float, float> mValuesAtPress{0.f, 0.f};
    bool mDragging = false;
    int mFocusedIndex = 0;
};
