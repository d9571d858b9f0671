#pragma once
/* HB_View_GSwitch: the control type "GSwitch", a small button of the skin that opens the editor's
   appearance menu: the skin, the window size (GUI scale 50% to 200%), the default skin, text
   antialiasing and the graphics gamma. The skin and the scale also go to the core module's "GFile"
   and "GScale", which the editor reads when it is built again. It keeps no state: the menu reads
   the view manager each time it opens. GUI thread only. */

#include "Core/Control/HB_ViewControl.h"

class HB_View_GSwitch : public HB_ViewControl
{
  public:
    enum Port : int
    {
        kPortFile,
        kPortScale,
        kNumPorts,
    };
    // Menu item ids: the command in the low 16 bits, an index in the high 16 bits.
    static constexpr int32_t kCommandSize = 5, kCommandSkin = 27, kCommandAntialiasing = 35, kCommandGamma = 36;
    static constexpr int32_t kMakeDefaultIndex = 999;

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_GSwitch(HB_ViewMan* viewMan, const HB_Rect* bounds);

    const char* getTypeName() const override { return "GSwitch"; }
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen, const HB_NativeMenuEntry* item) override;
    void draw(HB_Context* context, const HB_Rect& area) override;

    // The window-size entry's label: "50% - 400 x 300" for index 0 over a root of 800 x 600.
    static std::string sizeLabel(int index, const HB_Rect& root);

  private:
    bool isSkinInUse(size_t position) const;
    void addSkinEntries(HB_ViewMan& viewMan);
    void addSizeEntries(HB_ViewMan& viewMan);
    void addAppearanceEntries(HB_ViewMan& viewMan);
    int chooseSize(int32_t index);
    int chooseSkin(int32_t index);
};
