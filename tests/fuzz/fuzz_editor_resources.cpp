// Feeds arbitrary bytes to the editor's resource files: the first byte picks the file (the main
// skin, or the inject file read into a parent control with or without its "*placeholder*"
// replaced) and the rest is written as that file, then read into a fresh editor window with one
// control type, "Box", registered, as the editor reads them when it opens.
#include "Core/Control/HB_ViewControl.h"
#include "FuzzEditorBox.h"
#include "FuzzQuietLog.h"
#include "FuzzTempFolder.h"
#include "Scripts/HB_View_ControlsRegistrar.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Core/HB_ViewManStartup.h"
#include "ViewMan/Skin/HB_ResourcePaths.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{

const std::filesystem::path& resourceFolder()
{
    static const std::filesystem::path folder = []
    { return std::filesystem::path(fuzzsupport::makeTempFolder("fuzz_editor_resources.")); }();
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
    fuzzbox::setUpFuzzWindow(viewMan);
    if (pick == 0)
    {
        viewMan.getResources().setResourcePath(kResourceMainSkin, file.string());
        HB_ViewManStartup(viewMan).loadMainSkin();
    }
    else
    {
        viewMan.getResources().setResourcePath(kResourceInject, file.string());
        viewMan.injectSetup(data[0] & 0x80 ? 1 : 0, pick == 1 ? "root" : nullptr);
    }
    return 0;
}
