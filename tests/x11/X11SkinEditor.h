#pragma once
// An editor over a test bridge, its skin read from text, embedded in the host rig's window: the
// screen tests pump it and act on it as the user does, through XTest.
#include "Core/Control/HB_ViewControl.h"
#include "TestSupport.h"
#include "ViewMan/X11/HB_X11_EditorWindow.h"
#include "ViewMan/X11/HB_X11_ViewMan.h"
#include "X11TestRig.h"

#include <functional>
#include <string>

class HB_View_Interface;

class X11SkinEditor
{
  public:
    // Makes the window's root control (named "root" by the editor); a plain test control when none is given.
    using RootMaker = std::function<HB_ViewControl*(HB_ViewMan*, HB_Rect)>;

    // bridge: borrowed, outlives the editor. Control types of a test's own are registered after
    // construction and before open(), which reads the skin.
    X11SkinEditor(HB_View_Interface* bridge, int width, int height, const std::string& skinText,
                  const RootMaker& makeRoot = nullptr);
    ~X11SkinEditor();
    X11SkinEditor(const X11SkinEditor&) = delete;
    X11SkinEditor& operator=(const X11SkinEditor&) = delete;

    // Sets the editor up and embeds it in the host's window; false when that fails.
    bool open();
    // Events in, then one editor tick, `rounds` times, so that what the server queued arrives.
    void pump(int rounds = 1);
    // The skin's control of that name; null when it has none.
    HB_ViewControl* find(const char* name);
    // The middle of that control in window units; (-1, -1) when the skin has none.
    vecT<float> centreOf(const char* name);
    // The current value of a float parameter, as the engine side holds it.
    float value(int32_t index);

    x11test::HostRig host;
    HB_X11_EditorWindow window;
    HB_X11_ViewMan* viewMan = nullptr;

  private:
    TempFolder mSkinFolder;
};
