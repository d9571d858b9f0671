// Feeds arbitrary bytes to the editor's resource files: the first byte picks the file (the main
// skin, or the inject file read into a parent control with or without its "*placeholder*"
// replaced) and the rest is written as that file, then read into a fresh editor window with one
// control type, "Box", registered, as the editor reads them when it opens.
#include "Core/HB_ViewControl.h"
#include "FuzzQuietLog.h"
#include "Scripts/HB_View_ControlsRegistrar.h"
#include "ViewMan/HB_ViewMan.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{

class ResourceBox : public HB_ViewControl
{
  public:
    ResourceBox(HB_ViewMan* viewMan, const HB_Rect* bounds) : HB_ViewControl(viewMan, bounds)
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

HB_ViewControl* makeResourceBox(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new ResourceBox(viewMan, bounds);
}

// A window with the box type and a "root" control, as the reader expects one.
void setUpResourceWindow(HB_ViewMan& viewMan)
{
    static const HB_ControlTypeInfo boxType{"Box", 20, 20, 0, makeResourceBox};
    viewMan.getRegistry()->registerControlType(boxType, 0, kMenuOther);
    const HB_Rect bounds{0, 0, 800, 600};
    auto* root = new ResourceBox(&viewMan, &bounds);
    root->setName("root");
    viewMan.addTopControl(root, false);
}

const std::filesystem::path& resourceFolder()
{
    static const std::filesystem::path folder = []
    {
        char pattern[] = "/tmp/fuzz_editor_resources.XXXXXX";
        if (mkdtemp(pattern) == nullptr) std::abort();
        return std::filesystem::path(pattern);
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::silenceLog();
    if (size == 0) return 0;
    const uint8_t pick = data[0] % 3;
    const std::filesystem::path file = resourceFolder() / (pick == 0 ? "Skin.txt" : "Inject.txt");
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        << fuzzsupport::inputText(data + 1, size - 1);
    HB_ViewMan viewMan;
    setUpResourceWindow(viewMan);
    if (pick == 0)
    {
        viewMan.setResourcePath(HB_ViewMan::kResourceMainSkin, file.string());
        viewMan.loadMainSkin();
    }
    else
    {
        viewMan.setResourcePath(HB_ViewMan::kResourceInject, file.string());
        viewMan.injectSetup(data[0] & 0x80 ? 1 : 0, pick == 1 ? "root" : nullptr);
    }
    return 0;
}
