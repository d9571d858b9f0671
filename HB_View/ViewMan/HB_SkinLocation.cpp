#include "ViewMan/HB_SkinLocation.h"

#include "ViewMan/HB_ViewMan.h"

#include <cstdlib>
#include <string>

#include <dlfcn.h>

namespace
{

bool isSkinFolder(const std::filesystem::path& folder)
{
    std::error_code error;
    return !folder.empty() && std::filesystem::is_directory(folder / "Scripts", error);
}

std::filesystem::path userDataFolder()
{
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return xdg;
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local/share";
    return {};
}

} // namespace

std::filesystem::path HB_moduleFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&HB_moduleFolder), &info) == 0 || !info.dli_fname) return {};
    std::error_code error;
    const std::filesystem::path module = std::filesystem::canonical(info.dli_fname, error);
    return error ? std::filesystem::path() : module.parent_path();
}

std::filesystem::path HB_findSkinFolder(const char* product, const std::filesystem::path& fallback)
{
    const std::string name = product ? product : "";
    const std::filesystem::path data = userDataFolder();
    if (!data.empty() && !name.empty() && isSkinFolder(data / "ostrel" / name / "Skin"))
        return data / "ostrel" / name / "Skin";
    if (const std::filesystem::path module = HB_moduleFolder(); !module.empty())
        for (const std::filesystem::path& installed :
             {module.parent_path() / "Resources" / "Skin", module / (name + ".skin")})
            if (isSkinFolder(installed)) return installed;
    return fallback;
}

void HB_useSkinFolder(HB_ViewMan& viewMan, const std::filesystem::path& skin)
{
    if (skin.empty()) return;
    viewMan.setResourcePath(HB_ViewMan::kResourceScripts, (skin / "Scripts").string());
    viewMan.setResourcePath(HB_ViewMan::kResourceImages, (skin / "Images").string());
    viewMan.setResourcePath(HB_ViewMan::kResourceFonts, (skin / "Fonts").string());
}
