/*
 * Picks the folder an editor takes its scripts, images and fonts from, and replaces a user skin
 * that fails its check. HB_openSkin() gets a folder from HB_findSkinFolder(), runs
 * HB_checkSkinFolder() on it if it is the user's own, falls back to the carried skin on trouble
 * and hands the result to HB_useSkinFolder(). The notice is kept per view manager until
 * HB_takeSkinTrouble() removes it for display.
 */
#include "ViewMan/HB_SkinLocation.h"

#include "Core/HB_STD_Log.h"
#include "Scripts/HB_ScriptLine.h"
#include "ViewMan/HB_CarriedSkin.h"
#include "ViewMan/HB_ViewMan.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include <dlfcn.h>

namespace
{

bool isSkinFolder(const std::filesystem::path& folder)
{
    std::error_code error;
    // An empty path is refused first, as it would otherwise test a Scripts folder in the current
    // directory.
    return !folder.empty() && std::filesystem::is_directory(folder / "Scripts", error);
}

// The notices of HB_openSkin by view manager, until initialize takes them (GUI thread).
std::map<const HB_ViewMan*, std::string>& skinTroubles()
{
    static std::map<const HB_ViewMan*, std::string> troubles;
    return troubles;
}

std::filesystem::path userDataFolder()
{
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return xdg;
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local/share";
    return {};
}

std::filesystem::path userSkinFolder(const std::string& product)
{
    const std::filesystem::path data = userDataFolder();
    // Without a product name the path would collapse to one Skin folder shared by all products, so
    // it is left empty.
    return data.empty() || product.empty() ? std::filesystem::path() : data / "ostrel" / product / "Skin";
}

// One object serves a whole folder: foreignLine is overwritten for each script, while controls
// keeps adding up. Lines count from 1, so a lineOverLimit of 0 means the limit still holds.
struct ScriptScan
{
    std::optional<size_t> foreignLine; // the first line holding a byte that no script text has
    size_t controls = 0;                // CONTROL lines, from the folder's first script
    size_t lineOverLimit = 0;           // the line whose CONTROL passed kMostSkinControls
};

// Line ends as the reader numbers its lines: LF, or a CR not followed by LF.
bool endsLine(const std::string& text, size_t i)
{
    // In CR LF only the LF counts, so that pair is one line end; a CR closing the text counts as
    // well.
    return text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'));
}

// The first line holding a byte no script text has (controls other than tab, CR and LF).
std::optional<size_t> findForeignLine(const std::string& text)
{
    size_t line = 1;
    for (size_t i = 0; i < text.size(); ++i)
    {
        // As a signed char, a UTF-8 byte such as 0xC3 would be negative and fall below 0x20.
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7f) return line;
        line += endsLine(text, i);
    }
    return std::nullopt;
}

// Adds the script's CONTROL lines to the count of the scripts before it. The lines are split as the
// reader splits them, so a control that is indented, quoted, behind a comment or after a lone CR
// counts as it will be built.
void countControls(const std::string& text, ScriptScan& scan)
{
    HB_ScriptLine line;
    size_t number = 1;
    for (size_t position = 0; position < text.size() && !scan.lineOverLimit;)
    {
        const size_t start = position;
        position = readScriptLine(line, text.data(), text.size(), position);
        // Exactly kMostSkinControls controls pass; the next one records its line and ends the
        // loop. At this point number still names the line where this read began.
        if (std::strcmp(line.keyword(), "CONTROL") == 0 && ++scan.controls > kMostSkinControls)
            scan.lineOverLimit = number;
        for (size_t i = start; i < position; ++i)
            number += endsLine(text, i);
    }
}

void scanScript(std::ifstream& in, ScriptScan& scan)
{
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    scan.foreignLine = findForeignLine(text);
    if (!scan.foreignLine) countControls(text, scan);
}

} // namespace

std::filesystem::path HB_moduleFolder()
{
    Dl_info info{};
    // Looking up this function's own address finds the module that holds this code, which for a
    // plug-in is not the program that loaded it.
    if (dladdr(reinterpret_cast<void*>(&HB_moduleFolder), &info) == 0 || !info.dli_fname) return {};
    std::error_code error;
    // Links are resolved, so a plug-in reached through a symlink finds what lies beside the real
    // file.
    const std::filesystem::path module = std::filesystem::canonical(info.dli_fname, error);
    return error ? std::filesystem::path() : module.parent_path();
}

std::filesystem::path HB_findSkinFolder(const char* product, const std::filesystem::path& fallback)
{
    const std::string name = product ? product : "";
    if (const std::filesystem::path user = userSkinFolder(name); isSkinFolder(user)) return user;
    // For a module in Contents/x86_64-linux the first candidate is Contents/Resources/Skin, one
    // level up from the module's folder.
    if (const std::filesystem::path module = HB_moduleFolder(); !module.empty())
        for (const std::filesystem::path& installed :
             {module.parent_path() / "Resources" / "Skin", module / (name + ".skin")})
            if (isSkinFolder(installed)) return installed;
    // Returned without a test, so it may be empty or hold no Scripts.
    return fallback;
}

void HB_useSkinFolder(HB_ViewMan& viewMan, const std::filesystem::path& skin)
{
    if (skin.empty()) return;
    viewMan.setResourcePath(HB_ViewMan::kResourceScripts, (skin / "Scripts").string());
    viewMan.setResourcePath(HB_ViewMan::kResourceImages, (skin / "Images").string());
    viewMan.setResourcePath(HB_ViewMan::kResourceFonts, (skin / "Fonts").string());
}

std::optional<std::string> HB_checkSkinFolder(const std::filesystem::path& skin, const std::string& product)
{
    namespace fs = std::filesystem;
    const fs::path scripts = skin / "Scripts";
    std::error_code error;
    ScriptScan scan;
    // The start-up's run() names the main script the same way, from the product's sub name plus
    // .txt.
    if (!fs::is_regular_file(scripts / (product + ".txt"), error))
        return (scripts / (product + ".txt")).string() + ", line 1: the main script is missing";
    for (fs::directory_iterator it(scripts, error), end; !error && it != end; it.increment(error))
    {
        const fs::path& file = it->path();
        if (file.extension() != ".txt" || !it->is_regular_file(error)) continue;
        // Tested before scanScript() reads the whole file into memory.
        if (const uintmax_t size = it->file_size(error); !error && size > kMostScriptBytes)
            return file.string() + ", line 1: " + std::to_string(size) +
                   " bytes is more than a skin script may hold (" + std::to_string(kMostScriptBytes) + ")";
        std::ifstream in(file, std::ios::binary);
        if (!in) return file.string() + ", line 1: the file cannot be read";
        scanScript(in, scan);
        if (scan.foreignLine)
            return file.string() + ", line " + std::to_string(*scan.foreignLine) + ": bytes that are no script text";
        if (scan.lineOverLimit)
            return file.string() + ", line " + std::to_string(scan.lineOverLimit) + ": more controls than a skin may hold (" +
                   std::to_string(kMostSkinControls) + ")";
    }
    return std::nullopt;
}

void HB_openSkin(HB_ViewMan& viewMan, const char* product)
{
    // Shared by all editors of the process: the first damaged skin raises a notice, later ones are
    // only logged and replaced.
    static std::atomic<bool> told{false};
    // Drops a notice left by an earlier view manager at the same address that never took it.
    skinTroubles().erase(&viewMan);
    const std::string name = product ? product : "";
    const std::filesystem::path carried = HB_carriedSkinFolder(product);
    std::filesystem::path skin = HB_findSkinFolder(product, carried);
    if (skin == userSkinFolder(name))
        if (const std::optional<std::string> trouble = HB_checkSkinFolder(skin, name))
        {
            HB_STD::debugPrintFmt("the skin in {} is not used: {}", skin.string(), *trouble);
            if (!told.exchange(true))
                skinTroubles()[&viewMan] = ("The skin in '" + skin.string() + "' is damaged (" + *trouble +
                                            "). The editor uses the skin the plug-in carries.");
            skin = carried;
        }
    HB_useSkinFolder(viewMan, skin);
}

std::string HB_takeSkinTrouble(const HB_ViewMan& viewMan)
{
    const auto found = skinTroubles().find(&viewMan);
    if (found == skinTroubles().end()) return {};
    std::string text = std::move(found->second);
    skinTroubles().erase(found);
    return text;
}
