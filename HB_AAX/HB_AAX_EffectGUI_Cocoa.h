#pragma once
/* HB_AAX_EffectGUI_Cocoa: the AAX host's editor object. Each container the host sets builds one
   editor: the bridge (HB_AAX_ViewInterface) over the effect's parameter object, the X11 editor
   window and its view manager, which loads the skin and gives the editor its size; the window is
   embedded when the container hands an X11 parent (none headless). Each withdrawal tears it down,
   so one object may build several editors in turn. Host parameter notices reach the bound
   controls through ParameterUpdated. Main (user interface) thread only. */

#include "HB_AAX_ViewInterface.h"
#include "Platform/aax/AAX_CEffectGUI.h"

#include <memory>

class HB_X11_EditorWindow;
class HB_X11_ViewMan;

class HB_AAX_EffectGUI_Cocoa : public AAX_CEffectGUI
{
  public:
    static constexpr float kDefaultViewSize = 300.f; // what the host is told before an editor exists
    static constexpr float kSetUpWidth = 1024.f, kSetUpHeight = 800.f; // the set-up's starting bounds

    HB_AAX_EffectGUI_Cocoa();
    ~HB_AAX_EffectGUI_Cocoa() override;

    AAX_Result GetViewSize(AAX_Point* size) const override;
    // The identifier is the published id in hexadecimal, either case; meters and parameters the
    // host never sees are left alone.
    AAX_Result ParameterUpdated(AAX_CParamID id) override;
    HB_AAX_ViewInterface* getViewInterface() const { return viewInterface.get(); }
    HB_X11_ViewMan* getViewMan() const { return viewMan.get(); }

  protected:
    void CreateViewContents() override;
    void CreateViewContainer() override;
    void DeleteViewContainer() override;
    virtual std::unique_ptr<HB_AAX_ViewInterface> createViewInterface(HB_AAX_Parameters* parameters);

  private:
    // built in this order and torn down in the reverse one: the view manager borrows the window
    // and the bridge
    std::unique_ptr<HB_AAX_ViewInterface> viewInterface;
    std::unique_ptr<HB_X11_EditorWindow> window;
    std::unique_ptr<HB_X11_ViewMan> viewMan;
};
