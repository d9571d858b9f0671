// Feeds arbitrary bytes to the check of a user's skin folder: the input is the folder's main script
// ("Fuzz.txt"), beside a part it may INCLUDE (or name by ALTERNATIVE and THEME) any number of times,
// "Boxes.part" (a name the folder's own scripts do not have) with 100 boxes; it may also name itself.
// A refused folder must say which file and line; an accepted one is read as the editor reads it, into
// a fresh editor window with one control type, "Box", registered, and must neither build more
// controls than the check lets a skin hold nor meet the reader's own stop at a skin's limits: the
// check is what keeps a damaged skin from taking the editor minutes to open.
#include "FuzzEditorBox.h"
#include "FuzzQuietLog.h"
#include "FuzzTempFolder.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Core/HB_ViewManStartup.h"
#include "ViewMan/Skin/HB_ResourcePaths.h"
#include "ViewMan/Skin/HB_SkinLocation.h"
#include "ViewMan/Skin/HB_SkinReadLimits.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace
{

const std::filesystem::path& skinFolder()
{
    static const std::filesystem::path folder = []
    {
        const std::string pattern = fuzzsupport::makeTempFolder("fuzz_skin_folder.");
        const std::filesystem::path skin = std::filesystem::path(pattern) / "Skin";
        std::filesystem::create_directories(skin / "Scripts");
        std::ofstream part(skin / "Scripts" / "Boxes.part", std::ios::binary);
        for (int k = 0; k < 100; ++k)
            part << "CONTROL type='Box' name='Part" << k << "' parent='root'\n";
        return skin;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::silenceLog();
    const std::filesystem::path script = skinFolder() / "Scripts" / "Fuzz.txt";
    std::ofstream(script, std::ios::binary | std::ios::trunc) << fuzzsupport::inputText(data, size);
    if (const std::optional<std::string> trouble = HB_checkSkinFolder(skinFolder(), "Fuzz"))
    {
        if (trouble->rfind(script.string() + ", line ", 0) != 0)
        {
            std::fprintf(stderr, "a refusal that names no file and line: %s\n", trouble->c_str());
            std::abort();
        }
        return 0;
    }
    const size_t before = fuzzbox::boxesBuilt();
    HB_ViewMan viewMan;
    fuzzbox::setUpFuzzWindow(viewMan);
    HB_useSkinFolder(viewMan, skinFolder());
    viewMan.getResources().setResourcePath(kResourceMainSkin, script.string());
    HB_ViewManStartup(viewMan).loadMainSkin();
    if (const size_t built = fuzzbox::boxesBuilt() - before;
        built > kMostSkinControls || viewMan.getSkin().getReadLimits().stopped())
    {
        std::fprintf(stderr, "an accepted skin built %zu controls (at most %zu), the reader stopped: %d\n",
                     built, kMostSkinControls, viewMan.getSkin().getReadLimits().stopped());
        std::abort();
    }
    return 0;
}
