// Feeds arbitrary bytes to the skin script reader: every line through the line splitter and the
// reader of a fresh editor window with one control type registered, so CONTROL, PROPERTY, STYLE,
// COLOUR, CURSOR and the other lines all build objects. Scripts are edited by hand.
#include "Core/HB_ViewControl.h"
#include "FuzzQuietLog.h"
#include "Scripts/HB_View_ControlsRegistrar.h"
#include "ViewMan/HB_ViewMan.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{

class FuzzBox : public HB_ViewControl
{
  public:
    FuzzBox(HB_ViewMan* viewMan, const HB_Rect* bounds) : HB_ViewControl(viewMan, bounds)
    {
        static const int32_t kinds[] = {0, 1, 2, 5};
        static const HB_PortDescriptor ports[] = {{0, "Value", 4, kinds}};
        static const HB_PortDescriptor listenPorts[] = {{0, "Follow", 4, kinds}};
        setup(0, 1, ports, 1, listenPorts, 0, nullptr, 0, nullptr, false);
    }
    const char* getTypeName() const override { return "Box"; }
};

HB_ViewControl* makeFuzzBox(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new FuzzBox(viewMan, bounds);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::silenceLog();
    const std::string text = fuzzsupport::inputText(data, size);
    HB_ViewMan viewMan;
    static const HB_ControlTypeInfo boxType{"Box", 20, 20, 0, makeFuzzBox};
    viewMan.getRegistry()->registerControlType(boxType, 0, kMenuOther);
    const HB_Rect bounds{0, 0, 800, 600};
    auto* root = new FuzzBox(&viewMan, &bounds);
    root->setName("root");
    viewMan.addTopControl(root, false);
    viewMan.loadScriptText(text.data(), static_cast<int64_t>(text.size()), size % 2 == 0);
    return 0;
}
