#pragma once
/* The headless editor rig: a base view manager (no platform) over an in-memory parameter table,
   a root that paints the window's background, a skin read from inline script text, and the Linux
   window context (text included) the size of the window, drawn without a display. Tests speak user actions to it (click, drag, wheel, key, type,
   menu choice, tick) at controls named in the skin, then read what reached the parameters
   (`lastSent`), the host gestures and the undo steps, and compare the picture with a reviewed
   reference (`expectImage`, see ReferenceImage.h).

       ViewTestRig rig("CONTROL type='Knob' name='Cutoff' parent='root' bounds='10 10 40 40'\n"
                       "PARAMETER control='Cutoff' port='Value' module='Osc1' parameter='Cutoff'\n",
                       200, 100, {.parameters = [](RigBridge& b) { b.add(floatParameter("Cutoff", 0, 1), 1, 0.5f); }});
       rig.drag("Cutoff", 0, -40);
       EXPECT_GT(rig.lastSent("Cutoff"), 0.5f);
       rig.expectImage("tests/data/HB_View/Knob/drag-up.png");

   Points are window units (GUI scale 1). Painting happens as the editor paints: the constructor paints
   everything once, `tick` runs one editor timer tick (which paints what is dirty), and `expectImage`
   paints what is dirty before comparing, so a change that never invalidates shows as a stale picture. */

#include "Core/Control/HB_ViewControl.h"
#include "Drawing/HB_X11_Context.h"
#include "Scripts/HB_View_ControlsRegistrar.h"
#include "Support/PixelTestRig.h"
#include "Support/RigBridge.h"
#include "Support/ReferenceImage.h"
#include "Support/ViewCoreTestRig.h"
#include "TestSupport.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The window's context as the Linux editor has it (shapes in software, text through FreeType),
// over its own buffer and without a display.
class RigContext : public HB_X11_Context
{
  public:
    RigContext() : HB_X11_Context(nullptr, nullptr, nullptr) {}
    Pixel pixel(int x, int y);
};

// The view manager with the undo steps it was handed (by name, in order) and the text input it opened.
class RigViewMan : public HB_ViewMan
{
  public:
    using HB_ViewMan::HB_ViewMan;
    void addUndo(HB_UndoObject* object) override;
    void beginTextInput(HB_GuiObject* target, int32_t size, char* text, void* data) override;
    void startTextInputInplace(HB_GuiObject* control, int32_t size, char* text, void* data) override;
    int32_t popUpMenu(int32_t selectedIndex, int32_t) override
    {
        preselected = selectedIndex;
        return 0;
    }
    void addDirtyRect(const HB_Rect* rect) override
    {
        ++dirtyRequests;
        HB_ViewMan::addDirtyRect(rect);
    }

    std::vector<std::string> undoSteps;
    int dirtyRequests = 0; // repaints asked for, merged or not
    int32_t preselected = -1; // the entry the last menu was shown with in view; 0 for none
    struct OpenInput
    {
        HB_GuiObject* target; // borrowed
        int32_t size;
        char* text; // borrowed: the requester's buffer
        void* data;
        bool inPlace;
    };
    std::optional<OpenInput> input;
};

class ViewTestRig
{
  public:
    struct Options
    {
        // Adds parameters (and modules) to the table before the view manager is made.
        std::function<void(RigBridge&)> parameters{};
        // Control types of the test's own besides the built-in ones.
        std::vector<HB_ControlTypeInfo> controlTypes{};
        // A bridge subclass of the test's own (borrowed: it outlives the rig); the rig's own otherwise.
        RigBridge* bridge = nullptr;
        uint32_t backgroundRGBA = 0x202428ffu; // script word: red in the top byte
    };

    ViewTestRig(const std::string& skinText, int width, int height);
    ViewTestRig(const std::string& skinText, int width, int height, Options options);
    ~ViewTestRig();
    ViewTestRig(const ViewTestRig&) = delete;
    ViewTestRig& operator=(const ViewTestRig&) = delete;

    RigViewMan& viewMan() { return *mViewMan; }
    RigBridge& bridge() { return *mBridge; }
    RigContext& context() { return mContext; }
    HB_ViewControl* root() { return mRoot; }
    // More skin lines, read as the first were.
    void read(const std::string& skinText);

    // The control of that name; null (and a failed test) when the skin has none.
    HB_ViewControl* control(const char* name);
    template <class T> T* controlAs(const char* name) { return dynamic_cast<T*>(control(name)); }
    vecT<float> centerOf(const char* name);

    // --- user actions; a name means the middle of that control ---
    bool click(const char* name, uint32_t modifiers = 0);
    bool clickAt(vecT<float> point, uint32_t modifiers = 0);
    bool rightClick(const char* name) { return click(name, HB_ViewControl::kModifierContext); }
    void doubleClick(const char* name, uint32_t modifiers = 0);
    void doubleClickAt(vecT<float> point, uint32_t modifiers = 0);
    // Press, move in `steps` equal moves by (dx, dy), release.
    void drag(const char* name, float dx, float dy, uint32_t modifiers = 0, int steps = 4);
    void dragFromTo(vecT<float> from, vecT<float> to, uint32_t modifiers = 0, int steps = 4);
    bool press(vecT<float> point, uint32_t modifiers = 0) { return mViewMan->handleMouseDown(point, modifiers); }
    void moveTo(vecT<float> point) { mViewMan->handleMouseDrag(point); }
    void release(vecT<float> point) { mViewMan->handleMouseUp(point); }
    void hover(vecT<float> point) { mViewMan->handleMouseMoved(point); }
    void hover(const char* name) { hover(centerOf(name)); }
    // Whole wheel steps, up positive.
    void wheel(const char* name, int steps, uint32_t modifiers = 0);
    bool key(uint32_t code, uint32_t modifiers = 0) { return mViewMan->handleKeyEvent(code, modifiers); }
    // Types the text into the open text input and accepts it; false when no input is open.
    bool type(const std::string& text);
    void tick(int count = 1);

    // --- menus: the open one, as the platform lists its entries ---
    std::vector<std::string> menuItems(const char* submenuTitle = nullptr);
    bool chooseMenu(const char* title, const char* submenuTitle = nullptr);

    // --- what the host saw ---
    float lastSent(const char* parameterName);
    float lastSent(int32_t index);
    int sentCount(int32_t index) const;
    const std::vector<std::string>& gestures() const { return mBridge->gestures; }
    const std::vector<std::string>& undoSteps() const { return mViewMan->undoSteps; }

    // --- pictures ---
    void paintAll(); // everything, as after an expose
    void expectImage(const std::string& reference, int tolerance = 2);

  private:
    void open(const std::string& skinText, int width, int height, Options options);

    TempFolder mTemp;
    ScopedXdgFolders mXdg{mTemp.path()};
    std::unique_ptr<RigBridge> mOwnBridge;
    RigBridge* mBridge = nullptr; // borrowed: mOwnBridge or the test's
    std::unique_ptr<RigViewMan> mViewMan;
    HB_ViewControl* mRoot = nullptr; // owned by the view manager
    RigContext mContext;
};
