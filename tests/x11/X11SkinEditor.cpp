/*
 * Runs a real editor window on a skin given as text. The constructor builds the view manager and
 * root control and writes the skin to a temporary folder; open() then sets up the GUI and embeds
 * the window, and pump() drives events and timers by hand, since no host loop does it here.
 */
#include "X11SkinEditor.h"

#include "Core/Interface/HB_View_Interface.h"
#include "Support/ViewCoreTestRig.h"
#include "ViewMan/Skin/HB_ResourcePaths.h"

#include <chrono>
#include <fstream>
#include <thread>

X11SkinEditor::X11SkinEditor(HB_View_Interface* bridge, int width, int height, const std::string& skinText,
                             const RootMaker& makeRoot)
    : host(width, height)
{
    viewMan = new HB_X11_ViewMan(bridge, 0, nullptr, &window);
    window.setViewMan(viewMan, false);
    viewMan->registerControls();
    const HB_Rect bounds{0.f, 0.f, float(width), float(height)};
    HB_ViewControl* root = makeRoot ? makeRoot(viewMan, bounds) : new viewcoretest::TestControl(viewMan, bounds);
    root->setName("root");
    root->setEditFlags(0);
    viewMan->addTopControl(root, false);
    const std::string skin = mSkinFolder.path() + "/Skin.txt";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // path is handed on.
    std::ofstream(skin) << skinText;
    viewMan->getResources().setResourcePath(kResourceMainSkin, skin);
}

X11SkinEditor::~X11SkinEditor()
{
    // The window is a member and outlives this body, so it must let go of the view manager before
    // that is deleted.
    window.setViewMan(nullptr, false);
    viewMan->beforeDelete();
    delete viewMan;
}

bool X11SkinEditor::open()
{
    HB_Rect bounds{};
    viewMan->setUpGUI(nullptr, &bounds, nullptr);
    viewMan->setEditMode(false);
    viewMan->updateTimerChain();
    return window.embed(host.parentId(), bounds);
}

void X11SkinEditor::pump(int rounds)
{
    for (int i = 0; i < rounds; ++i)
    {
        window.pumpEvents();
        viewMan->timerTick();
        // Gives the server time between rounds: 20 rounds take at least 100 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

HB_ViewControl* X11SkinEditor::find(const char* name)
{
    return dynamic_cast<HB_ViewControl*>(HB_GuiObject::findByName(viewMan->getRootControl(), name));
}

vecT<float> X11SkinEditor::centreOf(const char* name)
{
    const HB_ViewControl* control = find(name);
    if (!control) return {-1.f, -1.f};
    const HB_Rect b = control->getBounds();
    // Bounds at (10, 20), 40 wide and 30 high, give (30, 35).
    return {b.x + b.w / 2, b.y + b.h / 2};
}

float X11SkinEditor::value(int32_t index)
{
    return *static_cast<const float*>(viewMan->getViewInterface()->getParameterValue(index));
}
