// Locale archives and dialog descriptions from outside: a translator's source folder, a damaged
// or truncated archive, JSON of any shape. The first byte picks what the rest becomes; pieces are
// split at zero bytes: "strings.json", "strings_linux.json", a dialog, a file of "strings". The
// string table, the dialog parser, layout and panel, and the source build must never crash.
#include "FuzzQuietLog.h"
#include "Exchange/HB_Dialog.h"
#include "Locale/HB_Locale.h"
#include "Locale/HB_LocaleBuild.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;

void writeLocaleFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

fs::path fuzzFolder()
{
    static const fs::path folder = fs::temp_directory_path() / ("fuzz_locale." + std::to_string(::getpid()));
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::silenceLog();
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    const std::string rest = fuzzsupport::inputText(data + 1, size - 1);
    std::vector<std::string> pieces(4);
    size_t at = 0;
    for (size_t i = 0; i < pieces.size() && at <= rest.size(); ++i)
    {
        const size_t end = std::min(rest.find('\0', at), rest.size());
        pieces[i] = rest.substr(at, end - at);
        at = end + 1;
    }

    // the dialog parser and layout on the value itself
    try
    {
        const nlohmann::json value = nlohmann::json::parse(pieces[2], nullptr, true, false);
        HB_ViewMan viewMan;
        HB_Dialog::showDialog(viewMan, value, "fuzz", {}, {{"NameText", pieces[0]}, {"NameSize", pieces[1]}});
        // asked again for each key, as the editor does: a key that closes the dialog deletes its delegate
        for (const char c : pieces[3])
            if (auto* delegate = viewMan.getDialogDelegate())
                delegate->handleKey(static_cast<unsigned char>(c), mode & 15);
    }
    catch (const nlohmann::json::exception&)
    {
    }

    const fs::path folder = fuzzFolder();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    const fs::path archive = folder / "Locale" / "en.ostrel-locale";
    if (mode & 0x80)
        writeLocaleFile(archive, rest); // bytes taken for a ZIP file, truncated or not
    else
    {
        writeLocaleFile(archive / "strings.json", pieces[0]);
        writeLocaleFile(archive / HB_Locale::kPlatformStrings, pieces[1]);
        writeLocaleFile(archive / "dialogs" / "fuzz.json", pieces[2]);
    }
    {
        HB_ViewMan viewMan;
        HB_Locale locale(nullptr);
        locale.setBuiltInAllowed(false);
        locale.setLocaleFolder(archive.parent_path());
        locale.set("en");
        locale.translate(pieces[3]);
        (void)locale.getReader();
    }

    if (mode & 0x40)
    {
        const fs::path source = folder / "Source" / "en";
        writeLocaleFile(source / "config.json", pieces[3]);
        writeLocaleFile(source / "strings" / "a.json", pieces[0]);
        writeLocaleFile(source / HB_Locale::kPlatformStrings, pieces[1]);
        writeLocaleFile(source / "strings_win.json", pieces[2]);
        HB_LocaleBuild::Errors errors;
        HB_LocaleBuild::buildLocaleFolders(source.parent_path(), folder / "Built", errors);
    }
    fs::remove_all(folder, ignored);
    return 0;
}
