// The editor window the skin readers' fuzz targets read into: one control type, "Box", with a
// port of each kind, colours, a graphic and two properties, and a "root" control as the reader expects.
#pragma once

#include "Core/Control/HB_ViewControl.h"
#include "Scripts/HB_View_ControlsRegistrar.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <cstddef>

namespace fuzzbox
{

class FuzzBox : public HB_ViewControl
{
  public:
    FuzzBox(HB_ViewMan* viewMan, const HB_Rect* bounds) : HB_ViewControl(viewMan, bounds)
    {
        static const int32_t kinds[] = {0, 1, 2, 5};
        static const HB_PortDescriptor ports[] = {{0, "Value", 4, kinds}};
        static const HB_PortDescriptor listenPorts[] = {{0, "Follow", 4, kinds}};
        static const HB_Name32 colours[] = {"Back", "Frame"};
        static const HB_Name32 graphics[] = {"Face"};
        setup(0, 1, ports, 1, listenPorts, 2, colours, 1, graphics, false);
    }
    const char* getTypeName() const override { return "Box"; }
    bool canWriteScript() const override { return true; }
    int getPropertyDescriptors(HB_View_Property::Descriptor* d) override
    {
        d[0] = {HB_View_Property::kFloat, "size", nullptr, &mSize, 0.f, 100.f, 10.f};
        d[1] = {HB_View_Property::kText, "caption", nullptr, mCaption, 0.f, 0.f, 0.f};
        return 2;
    }
    int getProperties(HB_View_Property::Descriptor* d) override { return getPropertyDescriptors(d); }

  private:
    float mSize = 10.f;
    char mCaption[32] = {};
};

// Boxes the reader built through the registry, over the process (the window's root is not one).
inline size_t& boxesBuilt()
{
    static size_t built = 0;
    return built;
}

inline HB_ViewControl* makeFuzzBox(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    ++boxesBuilt();
    return new FuzzBox(viewMan, bounds);
}

// A window with the box type and a "root" control, as the reader expects one.
inline void setUpFuzzWindow(HB_ViewMan& viewMan)
{
    static const HB_ControlTypeInfo boxType{"Box", 20, 20, 0, makeFuzzBox};
    viewMan.getRegistry()->registerControlType(boxType, 0, kMenuOther);
    const HB_Rect bounds{0, 0, 800, 600};
    auto* root = new FuzzBox(&viewMan, &bounds);
    root->setName("root");
    viewMan.addTopControl(root, false);
}

} // namespace fuzzbox
