// Feeds arbitrary bytes to the skin script reader: every line through the line splitter and the
// reader of a fresh editor window with one control type registered, so CONTROL, PROPERTY, STYLE,
// COLOUR, CURSOR and the other lines all build objects. Scripts are edited by hand. What was read
// editable is then saved (a full save every third input) and the saved skin read again.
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

HB_ViewControl* makeFuzzBox(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new FuzzBox(viewMan, bounds);
}

// A window with the box type and a "root" control, as the reader expects one.
void setUpFuzzWindow(HB_ViewMan& viewMan)
{
    static const HB_ControlTypeInfo boxType{"Box", 20, 20, 0, makeFuzzBox};
    viewMan.getRegistry()->registerControlType(boxType, 0, kMenuOther);
    const HB_Rect bounds{0, 0, 800, 600};
    auto* root = new FuzzBox(&viewMan, &bounds);
    root->setName("root");
    viewMan.addTopControl(root, false);
}

const std::filesystem::path& fuzzFolder()
{
    static const std::filesystem::path folder = []
    {
        char pattern[] = "/tmp/fuzz_skin_script.XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::filesystem::path(made ? made : "/tmp");
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::silenceLog();
    const std::string text = fuzzsupport::inputText(data, size);
    {
        HB_ViewMan viewMan;
        setUpFuzzWindow(viewMan);
        viewMan.loadScriptText(text.data(), static_cast<int64_t>(text.size()), size % 2 == 0);
    }
    const std::filesystem::path skin = fuzzFolder() / "Skin.txt";
    std::ofstream(skin, std::ios::binary | std::ios::trunc) << text;
    HB_ViewMan first;
    setUpFuzzWindow(first);
    first.loadSetup(skin.string(), 1, nullptr);
    if (first.saveScript(size % 3 == 0))
    {
        HB_ViewMan again;
        setUpFuzzWindow(again);
        again.loadSetup(skin.string(), 1, nullptr);
    }
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(fuzzFolder(), error))
        std::filesystem::remove(entry.path(), error); // backups of full saves
    return 0;
}
