// Feeds arbitrary bytes to the skin script reader: every line through the line splitter and the
// reader of a fresh editor window with one control type registered, so CONTROL, PROPERTY, STYLE,
// COLOUR, CURSOR and the other lines all build objects. Scripts are edited by hand. What was read
// editable is then saved (a full save every third input) and the saved skin read again.
#include "Core/Control/HB_ViewControl.h"
#include "FuzzEditorBox.h"
#include "FuzzQuietLog.h"
#include "FuzzTempFolder.h"
#include "Scripts/HB_View_ControlsRegistrar.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{

const std::filesystem::path& fuzzFolder()
{
    static const std::filesystem::path folder = []
    { return std::filesystem::path(fuzzsupport::makeTempFolder("fuzz_skin_script.")); }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::silenceLog();
    const std::string text = fuzzsupport::inputText(data, size);
    {
        HB_ViewMan viewMan;
        fuzzbox::setUpFuzzWindow(viewMan);
        viewMan.loadScriptText(text.data(), static_cast<int64_t>(text.size()), size % 2 == 0);
    }
    const std::filesystem::path skin = fuzzFolder() / "Skin.txt";
    std::ofstream(skin, std::ios::binary | std::ios::trunc) << text;
    HB_ViewMan first;
    fuzzbox::setUpFuzzWindow(first);
    first.loadSetup(skin.string(), 1, nullptr);
    if (first.saveScript(size % 3 == 0))
    {
        HB_ViewMan again;
        fuzzbox::setUpFuzzWindow(again);
        again.loadSetup(skin.string(), 1, nullptr);
    }
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(fuzzFolder(), error))
        std::filesystem::remove(entry.path(), error); // backups of full saves
    return 0;
}
