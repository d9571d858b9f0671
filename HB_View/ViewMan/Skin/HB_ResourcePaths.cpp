/*
 * Keeps two independent maps, one of resource paths by kind and one of resource folders by number,
 * and opens files through the first. The Scripts path has to be set before defaults are derived
 * from it.
 */
#include "ViewMan/Skin/HB_ResourcePaths.h"

#include "Core/Log/HB_STD_Log.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

std::optional<std::string> HB_ResourcePaths::getResourcePath(int kind) const
{
    const auto found = mPaths.find(kind);
    // An empty path counts as unset, so a default may replace it and openFile() refuses it.
    if (found == mPaths.end() || found->second.empty()) return std::nullopt;
    return found->second;
}

void HB_ResourcePaths::setDefaultResourcePath(int kind, const char* fileName)
{
    const std::optional<std::string> scripts = getResourcePath(kResourceScripts);
    // With Scripts at "/skin/Scripts", a fileName of "a.txt" gives "/skin/Scripts/a.txt"; without
    // a Scripts path nothing is set.
    if (!getResourcePath(kind) && scripts) setResourcePath(kind, (fs::path(*scripts) / fileName).string());
}

FILE* HB_ResourcePaths::openFile(int kind, bool write) const
{
    const std::optional<std::string> path = getResourcePath(kind);
    if (!path)
    {
        HB_STD::debugPrint("ERROR(HB_ViewMan::openFile): path(%d) not defined.", kind);
        return nullptr;
    }
    HB_STD::debugPrint("(HB_ViewMan::openFile) path is '%s'.", path->c_str());
    // Writing truncates an existing file. The caller closes the handle, which is null when opening
    // fails.
    return std::fopen(path->c_str(), write ? "wb+" : "rb");
}

void HB_ResourcePaths::createResourceFolder(const std::string& basePath, const std::string& name, int32_t number)
{
    const fs::path path = fs::path(basePath) / name;
    std::error_code error;
    if (fs::exists(fs::status(path, error)))
    {
        setResourceFolderPath(number, path.string());
        return;
    }
    fs::create_directories(path, error);
    if (error)
    {
        HB_STD::debugPrint("ERROR: could not create %s folder at %s\n", name.c_str(), path.c_str());
        // Drops a path set earlier under this number, so callers do not go on using the old
        // folder.
        clearResourceFolderPath(number);
        return;
    }
    HB_STD::debugPrint("created %s folder at %s\n", name.c_str(), path.c_str());
    setResourceFolderPath(number, path.string());
}

std::string HB_ResourcePaths::getResourceFolderPath(int32_t number) const
{
    const auto found = mFolders.find(number);
    return found == mFolders.end() ? std::string() : found->second;
}
