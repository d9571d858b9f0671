#pragma once
/* HB_View_Pane: the editor's general container control, the control type "Pane". Skins group the
   controls of a section in panes; the view manager's own top control, "editRootControl", is one,
   and holds the skin's root view. So far a pane fills its "Background" colour when it has one,
   keeps its slots so that a skin's lines for them survive a save, and can hide itself when the
   editor opens; its layers, menus, rack membership and off-screen drawing come with the rest of
   its family. */

#include "Core/HB_ViewControl.h"

#include <cstdio>

class HB_View_Pane : public HB_ViewControl
{
  public:
    enum ColourSlot : int
    {
        kBackground,
        kBorder,
        kBackHighlight,
        kTint,
        kNumColourSlots,
    };
    enum Port : int
    {
        kLayerMemory, // "LayerMem": the current layer, kept in a parameter
        kNumPorts,
    };
    static constexpr HB_AOMessage kMessageViewInitialized = 75;

    HB_View_Pane(HB_ViewMan* viewMan, const HB_Rect* bounds);

    const char* getTypeName() const override { return "Pane"; }
    void draw(HB_Context* context, const HB_Rect& area) override;
    // A pane that hides on init stays hidden when its parent shows its children: only a call for
    // the pane alone shows it.
    void setVisible(bool on, uint32_t layerMask = kAllLayers, bool withSiblings = false) override;
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    // "movable" and "hideOnInit" with the value "YES" switch on; no script line switches them off.
    void setProperty(const char* name, int32_t id, const char* value) override;
    void outputControl(FILE* file) override;

    bool isMovable() const { return mMovable; }
    bool hidesOnInit() const { return mHideOnInit; }

  private:
    bool mMovable = false;
    bool mHideOnInit = false;

  public:
    static constexpr HB_AOMessage kMessageLayerChanged = 46;
    static constexpr int kMaxLayers = 32;
    // A button shows or hides the pane; the controls hear of it (message 46, value the current layer).
    void setPaneVisible(bool visible, uint32_t layerMask);
    bool getPaneVisibleRequest() const { return mPaneVisibleRequest; }
    // The caption of layer index (its name); null outside the layers.
    const char* getCaption(int index) const;

  private:
    bool mPaneVisibleRequest = false;
};
