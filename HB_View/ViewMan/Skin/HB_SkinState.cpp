/*
 * Stores a skin's cursors by name and owns the listen links its controls point to, beside
 * stateless helpers for file names, placeholders and backup paths.
 */
#include "ViewMan/Skin/HB_SkinState.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"

#include <filesystem>
#include <string_view>

namespace
{
constexpr std::string_view kPlaceholder = "*placeholder*";
} // namespace

void HB_SkinState::addCursor(HB_Cursor&& cursor)
{
    // The name is copied out before the cursor is moved from. For a name already present,
    // try_emplace keeps the first cursor.
    const std::string name = cursor.getName();
    mCursors.try_emplace(name, std::move(cursor));
}

HB_Cursor* HB_SkinState::getCursor(const std::string& name)
{
    const auto found = mCursors.find(name);
    if (found != mCursors.end()) return &found->second;
    HB_STD::debugPrintFmt("ERROR(getCursor({}): cursor not found.", name);
    return nullptr;
}

void HB_SkinState::keepListenLink(HB_ViewControl* listener, int index, const HB_ViewControl::ListenLink& link)
{
    // Each link gets its own heap copy, so the pointer given to the listener stays valid when the
    // vector grows.
    mListenLinks.push_back(std::make_unique<HB_ViewControl::ListenLink>(link));
    listener->setListenPortLink(index, mListenLinks.back().get());
}

std::string HB_SkinState::getFileNamePart(const std::string& path)
{
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool HB_SkinState::replacePlaceholder(std::string& text, const char* parentName)
{
    // A null parent counts as empty: "*placeholder*_a" becomes "_a", and the result is still true.
    const std::string parent = parentName ? parentName : "";
    bool found = false;
    // the search goes on after the inserted name, which may itself hold the placeholder
    for (size_t at = text.find(kPlaceholder); at != std::string::npos;
         at = text.find(kPlaceholder, at + parent.size()))
    {
        text.replace(at, kPlaceholder.size(), parent);
        found = true;
    }
    return found;
}

std::string HB_SkinState::getBackupPath(const std::string& scriptPath, const std::tm& localTime)
{
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "%d-%m-%Y %H-%M-%S", &localTime);
    const std::filesystem::path script(scriptPath);
    // "Main.txt" becomes "Main.txt <stamp>.backup.txt" in the same folder; two calls within one
    // second give the same path.
    return (script.parent_path() / (script.filename().string() + " " + stamp + ".backup.txt")).string();
}
