#include "Drawing/HB_Font.h"

#include "Core/Log/HB_STD_Log.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Skin/HB_ResourcePaths.h"
#include "fonts/FontFace.h"

#include <boost/filesystem.hpp>

#include <algorithm>
#include <vector>

HB_Font* HB_Font::sFirst = nullptr;
int32_t HB_Font::sUsers = 0;

namespace
{

constexpr int kMaxFontFolderDepth = 8; // levels below the fonts folder

} // namespace

HB_Font::HB_Font(const std::string& name, const std::string& path) : HB_GuiObject(nullptr), mPath(path)
{
    setName(name);
    // the standard Macintosh glyph order of TrueType fonts: space is glyph 3
    for (int c = 0; c < 256; ++c)
        mGlyphs[c] = static_cast<uint16_t>(c >= 30 ? c - 29 : 0);
}

HB_Font::~HB_Font()
{
    if (mRelease) mRelease(this);
}

void HB_Font::setPlatformFont(void* font, ReleaseHook release)
{
    mPlatformFont = font;
    mRelease = release;
}

HB_Font* HB_Font::acquireFontList(HB_ViewMan* viewMan)
{
    if (sUsers++ == 0)
    {
        const auto folder = viewMan ? viewMan->getResources().getResourcePath(kResourceFonts) : std::nullopt;
        if (!folder)
            HB_STD::debugPrint(
                "ERROR(HB_FontControl::HB_FontControl): Could not create font list, no font path set.");
        else
            buildFontList(*folder);
    }
    return sFirst;
}

void HB_Font::releaseFontList()
{
    if (sUsers <= 0) return;
    if (--sUsers > 0) return;
    HB_Font* first = sFirst;
    sFirst = nullptr;
    delete first; // with its siblings
}

HB_Font* HB_Font::findFont(const char* name)
{
    return sFirst && name ? dynamic_cast<HB_Font*>(sFirst->findByName(name)) : nullptr;
}

void HB_Font::buildFontList(const std::string& folder)
{
    namespace fs = boost::filesystem;
    delete sFirst;
    sFirst = nullptr;
    // the skin's fonts also answer family look-ups (the fallback for text without a font)
    HB_Fonts::FontFace::addApplicationFontFolder(folder);
    boost::system::error_code error;
    std::vector<fs::path> files;
    fs::recursive_directory_iterator it(fs::path(folder), error), end;
    for (; !error && it != end; it.increment(error))
    {
        const fs::path& path = it->path();
        const fs::file_status status = it->status(error);
        if (error)
        {
            error.clear(); // an entry whose status cannot be read is skipped
            continue;
        }
        if (fs::is_directory(status))
        {
            if (it.depth() >= kMaxFontFolderDepth - 1) it.no_push();
            continue;
        }
        // Linux file names are case-sensitive: exactly ".ttf"
        if (fs::is_regular_file(status) && path.extension().string() == ".ttf") files.push_back(path);
    }
    // by path, so the list and its menu do not depend on the file system's order
    std::sort(files.begin(), files.end());
    for (const fs::path& path : files)
    {
        auto* font = new HB_Font(path.stem().string(), path.string());
        if (!sFirst)
            sFirst = font;
        else
            sFirst->addSibling(font);
    }
}
