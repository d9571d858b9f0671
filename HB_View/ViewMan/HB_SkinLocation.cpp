#include "ViewMan/HB_SkinLocation.h"

#include "ViewMan/HB_ViewMan.h"

#include <cstdlib>

std::filesystem::path HB_findSkinFolder(const char* product, const std::filesystem::path& installed)
{
    std::filesystem::path data;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        data = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        data = std::filesystem::path(home) / ".local/share";
    if (!data.empty() && product)
    {
        const std::filesystem::path user = data / "ostrel" / product / "Skin";
        std::error_code error;
        if (std::filesystem::is_directory(user / "Scripts", error)) return user;
    }
    return installed;
}

void HB_useSkinFolder(HB_ViewMan& viewMan, const std::filesystem::path& skin)
{
    if (skin.empty()) return;
    viewMan.setResourcePath(HB_ViewMan::kResourceScripts, (skin / "Scripts").string());
    viewMan.setResourcePath(HB_ViewMan::kResourceImages, (skin / "Images").string());
    viewMan.setResourcePath(HB_ViewMan::kResourceFonts, (skin / "Fonts").string());
}
