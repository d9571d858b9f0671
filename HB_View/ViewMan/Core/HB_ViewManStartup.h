#pragma once
/* Building a new editor window's content, in its order: the product's record, the built-in
   vocabulary, the preferences, gamma and GUI scale, the skin's images and themes, the edit root
   pane, the editor set-up and main scripts, the performance meter, and the announcement to the
   controls and the engine that the editor is open. HB_ViewMan::initialize runs it once; it reads
   and sets the view manager's own state (a friend of it). GUI thread only. */

#include "Core/Objects/HB_Rect.h"

#include <cstdint>

class HB_ViewMan;

class HB_ViewManStartup
{
  public:
    explicit HB_ViewManStartup(HB_ViewMan& viewMan) : mViewMan(viewMan) {}

    void run();
    // The "Graphics Gamma" preference, created as "neutral" when unset, applied to the images.
    void applyGraphicsGammaPreference();
    // The engine's "GScale" step when this instance set one ("GScSet"), else the "DefaultUISize"
    // preference; no "GScale" parameter leaves the scale as it is.
    void applyInitialGUIScale();
    // About one editor in 23, chosen by its address, also takes the images of the maker's folder
    // in the user's domain (recursively) and in the machine's (flat).
    void scanExtraImageFolders();
    // With skin editing enabled the editor opens at the engine's "EditorW" by "EditorH";
    // otherwise (empty) it takes the skin's size once the skin is read.
    HB_Rect getEditorBounds();
    // The pane "editRootControl": a top control that holds the root view, so a skin switch
    // replaces the root view without touching the controls beside it.
    void createEditRootPane(const HB_Rect& bounds);
    // Skin editing: the editable and edit-mode flags, then the editor set-up script "EditorSetup".
    void loadEditorSetup();
    // The main skin script; without one an editor that is not for skin editing shows "No GUI
    // resources". The window is then fitted to what the root view holds.
    void loadMainSkin();
    // "Controls: total / count" of the controls' registered instance sizes.
    void logControlInstanceSizes();
    // Message 75 to every object of the window, then "COM_VIEW_INITIALIZED" to the engine.
    void announceInitialized();
    // Message 104 to the controls, which add their share; logs and answers the sum.
    int32_t queryUISize();

  private:
    HB_ViewMan& mViewMan;
};
