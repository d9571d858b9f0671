// Feeds arbitrary bytes to the reading of a skin's fonts: the input is written as a ".ttf" file of
// the skin's fonts folder, taken into the skin's font list, set in an off-screen drawing context
// (which opens it and maps the 8-bit codes through its glyph names) and used to measure and draw
// text of every byte at two sizes, as the editor's text controls do.
#include "Drawing/HB_Font.h"
#include "Drawing/HB_X11_Context.h"
#include "FuzzQuietLog.h"
#include "FuzzTempFolder.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Skin/HB_ResourcePaths.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{

const std::filesystem::path& fontsFolder()
{
    static const std::filesystem::path folder = []
    { return std::filesystem::path(fuzzsupport::makeTempFolder("fuzz_skin_fonts.")); }();
    return folder;
}

// Every byte from 1 to 255 once, in lines of 32: the codes the glyph-name table maps.
const std::string& everyByte()
{
    static const std::string text = []
    {
        std::string t;
        for (int c = 1; c < 256; ++c)
            t += static_cast<char>(c);
        return t;
    }();
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::silenceLog();
    const std::filesystem::path file = fontsFolder() / "Skin Font.ttf";
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) std::abort();
    if (size > 0) std::fwrite(data, 1, size, out);
    std::fclose(out);
    HB_ViewMan viewMan;
    viewMan.getResources().setResourcePath(kResourceFonts, fontsFolder().string());
    HB_Font* list = HB_Font::acquireFontList(&viewMan);
    if (HB_Font* font = HB_Font::findFont("Skin Font"))
    {
        HB_X11_Context context(64, 24);
        context.setFont(font);
        for (const float pixelSize : {9.f, 31.5f})
        {
            context.setFontSize(pixelSize);
            context.getTextWidth(everyByte().c_str());
            context.drawTextNative(everyByte().c_str(), HB_Rect{0.f, 0.f, 64.f, 24.f}, 0, 1);
            context.drawTextNative("Ag\xc3\xa9\xe2\x82\xac", HB_Rect{0.f, 0.f, 64.f, 24.f}, 1, 1);
        }
    }
    (void)list;
    HB_Font::releaseFontList();
    return 0;
}
