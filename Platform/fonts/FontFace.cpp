/*
 * Opens font files with FreeType, finds them by family name through Fontconfig, and turns text
 * into placed glyphs and glyph images. Layout and rendering both go through selectSize first,
 * because a face holds one current size and the cache keys are built from it. Advances and images
 * are kept per face in two maps. FreeType's library and Fontconfig are each started once, on first
 * use, and the library mutex covers opening and closing faces.
 */
#include "fonts/FontFace.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <cmath>
#include <cstring>
#include <mutex>
#include <strings.h>

namespace HB_Fonts
{

namespace
{

// FreeType's library object is shared; opening and closing faces on it is serialised.
std::mutex gLibraryMutex;
FT_Library gLibrary = nullptr;

// A failed start is not repeated: the handle stays null and open() reports it as an error.
FT_Library library()
{
    static std::once_flag once;
    std::call_once(once, [] { FT_Init_FreeType(&gLibrary); });
    return gLibrary;
}

bool initFontconfig()
{
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = FcInit() == FcTrue; });
    return ready;
}

// The family and file Fontconfig picks for a family name; empty texts when it picks nothing.
std::pair<std::string, std::string> matchFamily(const std::string& family)
{
    std::pair<std::string, std::string> result;
    if (!initFontconfig()) return result;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return result;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // Both substitutions must run before the match: the first applies the configured rules and
    // aliases, the second fills in what the pattern leaves unset.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult status = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &status))
    {
        FcChar8* value = nullptr;
        // The text belongs to the match pattern, so it is copied into the result before that
        // pattern is destroyed.
        if (FcPatternGetString(match, FC_FAMILY, 0, &value) == FcResultMatch)
            result.first = reinterpret_cast<const char*>(value);
        if (FcPatternGetString(match, FC_FILE, 0, &value) == FcResultMatch)
            result.second = reinterpret_cast<const char*>(value);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return result;
}

// Limits each of the two maps separately. A full map is emptied as a whole, not trimmed entry by
// entry.
constexpr size_t kMaxCachedGlyphs = 4096;

// Packs the glyph into bits 0 to 31, the size into bits 32 to 62 and the antialiasing flag into
// bit 63, so different requests can't share a key.
uint64_t glyphKey(uint32_t glyph, FT_F26Dot6 size, bool antialiased)
{
    return uint64_t{glyph} | (uint64_t(size) & 0x7fffffff) << 32 | uint64_t{antialiased} << 63;
}

// FreeType sizes count 64ths of a pixel: 12.5 becomes 800, and 12.3 becomes 787 after rounding.
FT_F26Dot6 toSize26(float pixelSize)
{
    return static_cast<FT_F26Dot6>(std::lround(static_cast<double>(pixelSize) * 64.0));
}

// Produces one tightly packed byte per pixel whatever the source format. A glyph without ink, such
// as a space, gives zero rows and empty coverage.
void copyBitmap(const FT_Bitmap& bitmap, GlyphImage& out)
{
    out.width = static_cast<int32_t>(bitmap.width);
    out.rows = static_cast<int32_t>(bitmap.rows);
    out.coverage.assign(size_t(out.width) * size_t(out.rows), 0);
    for (int32_t y = 0; y < out.rows; ++y)
    {
        // Rows are stepped by pitch, not width, as they may be padded and a mono row holds eight
        // pixels per byte.
        const unsigned char* row = bitmap.buffer + ptrdiff_t(y) * bitmap.pitch;
        uint8_t* dst = out.coverage.data() + size_t(y) * size_t(out.width);
        // Mono pixels start at the high bit: x = 10 reads byte 1, bit 5, and becomes 0 or 255.
        for (int32_t x = 0; x < out.width; ++x)
            dst[x] =
                bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x >> 3] >> (7 - (x & 7))) & 1) * 255 : row[x];
    }
}

} // namespace

struct FontFace::Impl
{
    FT_Face face = nullptr;
    FT_F26Dot6 size = 0; // the size the face is set to
    std::unordered_map<uint64_t, double> advances;
    std::unordered_map<uint64_t, GlyphImage> glyphs;
};

// Decodes one character and moves p past it. The bytes C3 A9 give length 2 and the bits 3 and
// 0x29, which join to 0xE9. The caller tests for the end of the text first, since a terminator
// would be consumed like any other character.
uint32_t nextCodePoint(const char*& p)
{
    const auto* s = reinterpret_cast<const unsigned char*>(p);
    const unsigned lead = s[0];
    int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    uint32_t code = length == 1 ? lead : length == 2 ? lead & 0x1f : length == 3 ? lead & 0x0f : lead & 0x07;
    for (int i = 1; i < length; ++i)
    {
        // Also stops at the terminator of a text cut off in mid-character, so the bytes after it
        // are not read.
        if ((s[i] & 0xc0) != 0x80)
        {
            length = 0;
            break;
        }
        code = code << 6 | (s[i] & 0x3f);
    }
    // The smallest code each length may carry, which refuses overlong forms: C0 80 decodes to 0,
    // below 0x80, so C0 is returned as a single character.
    static constexpr uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (length == 0 || code < kSmallest[length] || code > 0x10ffff || (code >= 0xd800 && code < 0xe000))
    {
        p += 1; // not UTF-8: the byte is a Latin-1 character
        return lead;
    }
    p += length;
    return code;
}

FontFace::FontFace(std::unique_ptr<Impl> impl) : mImpl(std::move(impl))
{
    if (mImpl->face->family_name) mFamily = mImpl->face->family_name;
}

// Closing a face changes the shared library object, hence the lock.
FontFace::~FontFace()
{
    std::lock_guard<std::mutex> lock(gLibraryMutex);
    FT_Done_Face(mImpl->face);
}

std::unique_ptr<FontFace> FontFace::open(const std::string& path, std::string* error)
{
    auto impl = std::make_unique<Impl>();
    FT_Error status = 0;
    {
        std::lock_guard<std::mutex> lock(gLibraryMutex);
        FT_Library lib = library();
        status = lib ? FT_New_Face(lib, path.c_str(), 0, &impl->face) : FT_Err_Invalid_Library_Handle;
    }
    // Bitmap-only fonts are refused, as sizes here are free. Impl does not release its face, so it
    // is closed by hand on this path.
    if (status == 0 && !FT_IS_SCALABLE(impl->face))
    {
        std::lock_guard<std::mutex> lock(gLibraryMutex);
        FT_Done_Face(impl->face);
        status = FT_Err_Invalid_File_Format;
    }
    if (status != 0)
    {
        if (error)
        {
            // FreeType may be built without error texts and then returns null, so the number is
            // shown instead.
            const char* reason = FT_Error_String(status);
            *error = "can't open font " + path + ": " + (reason ? reason : "error " + std::to_string(status));
        }
        return nullptr;
    }
    // a face without a Unicode map still answers its first map
    if (FT_Select_Charmap(impl->face, FT_ENCODING_UNICODE) != 0 && impl->face->num_charmaps > 0)
        FT_Set_Charmap(impl->face, impl->face->charmaps[0]);
    // From here on the FontFace destructor closes the face.
    return std::unique_ptr<FontFace>(new FontFace(std::move(impl)));
}

std::string FontFace::findFontFile(const std::string& family)
{
    const auto [found, file] = matchFamily(family);
    // Fontconfig answers with its nearest font even for an unknown family, so only a match of the
    // same name, ignoring case, is accepted. Otherwise the fallback family's file is returned,
    // which is empty if that finds nothing.
    if (!file.empty() && strcasecmp(found.c_str(), family.c_str()) == 0) return file;
    return matchFamily(kFallbackFamily).second;
}

bool FontFace::addApplicationFontFolder(const std::string& folder)
{
    if (!initFontconfig()) return false;
    // The null configuration is the current one, the same that matchFamily searches, so later
    // lookups by name can find these fonts.
    return FcConfigAppFontAddDir(nullptr, reinterpret_cast<const FcChar8*>(folder.c_str())) == FcTrue;
}

bool FontFace::hasGlyphNames() const
{
    return FT_HAS_GLYPH_NAMES(mImpl->face);
}

uint32_t FontFace::glyphForName(const char* name) const
{
    // Zero is the index of the missing glyph, so it doubles as "not found".
    if (!name || !hasGlyphNames()) return 0;
    return FT_Get_Name_Index(mImpl->face, name);
}

bool FontFace::hasKerning() const
{
    return FT_HAS_KERNING(mImpl->face);
}

bool FontFace::selectSize(float pixelSize)
{
    const FT_F26Dot6 size = toSize26(pixelSize);
    // Sizes that round to zero are refused too: 0.005 pixels is 0.32 of a 64th.
    if (size <= 0) return false;
    if (size == mImpl->size) return true;
    // 72 dots per inch: one point is one pixel
    if (FT_Set_Char_Size(mImpl->face, 0, size, 72, 72) != 0) return false;
    // Recorded only after FreeType accepts the size, so a failed change isn't mistaken for the
    // current size next time.
    mImpl->size = size;
    return true;
}

// Walks the text with a pen in fractional pixels and returns its end position, which includes the
// last glyph's advance. Null text or an unusable size gives 0 and an empty list.
double FontFace::layout(const char* text, float pixelSize, std::vector<PlacedGlyph>& out)
{
    out.clear();
    if (!text || !selectSize(pixelSize)) return 0.0;
    FT_Face face = mImpl->face;
    const bool kerning = FT_HAS_KERNING(face);
    double pen = 0.0;
    uint32_t previous = 0;
    for (const char* p = text; *p;)
    {
        const uint32_t glyph = FT_Get_Char_Index(face, nextCodePoint(p));
        // Kerning needs a real glyph on both sides; index 0, at the start or for a missing
        // character, skips it.
        if (kerning && previous && glyph)
        {
            FT_Vector delta{};
            if (FT_Get_Kerning(face, previous, glyph, FT_KERNING_UNFITTED, &delta) == 0)
                pen += delta.x / 64.0;
        }
        out.push_back({glyph, pen});
        // The advance is unhinted and the same for both render modes, so the flag is fixed to
        // false and they share one entry.
        const uint64_t key = glyphKey(glyph, mImpl->size, false);
        auto found = mImpl->advances.find(key);
        if (found == mImpl->advances.end())
        {
            FT_Fixed advance = 0;
            FT_Get_Advance(face, glyph, FT_LOAD_NO_HINTING, &advance);
            if (mImpl->advances.size() >= kMaxCachedGlyphs) mImpl->advances.clear();
            // Scaled advances come in 16.16 fixed point: 557056 is 8.5 pixels.
            found = mImpl->advances.emplace(key, advance / 65536.0).first;
        }
        pen += found->second;
        previous = glyph;
    }
    return pen;
}

double FontFace::measure(const char* text, float pixelSize)
{
    return layout(text, pixelSize, mScratch);
}

double FontFace::getDescent(float pixelSize)
{
    const FT_Face face = mImpl->face;
    if (face->units_per_EM == 0) return 0.0;
    // The descender is negative below the baseline, so the sign is turned: -512 in a 2048-unit em
    // at 16 pixels gives 4. The face's current size isn't touched.
    return -static_cast<double>(face->descender) * pixelSize / face->units_per_EM;
}

// The returned image belongs to the cache. It survives further insertions, but not the clearing of
// a full map, so callers shouldn't keep the pointer across later calls.
const GlyphImage* FontFace::renderGlyph(uint32_t glyph, float pixelSize, bool antialiased)
{
    if (!selectSize(pixelSize)) return nullptr;
    const uint64_t key = glyphKey(glyph, mImpl->size, antialiased);
    if (auto found = mImpl->glyphs.find(key); found != mImpl->glyphs.end()) return &found->second;
    FT_Face face = mImpl->face;
    // The load target picks the hinting and has to agree with the render mode used below.
    const FT_Int32 flags = antialiased ? FT_LOAD_TARGET_LIGHT : FT_LOAD_TARGET_MONO;
    if (FT_Load_Glyph(face, glyph, flags) != 0) return nullptr;
    if (FT_Render_Glyph(face->glyph, antialiased ? FT_RENDER_MODE_LIGHT : FT_RENDER_MODE_MONO) != 0)
        return nullptr;
    GlyphImage image;
    // Read after rendering, which is what sets the offsets and the bitmap for an outline glyph.
    image.left = face->glyph->bitmap_left;
    image.top = face->glyph->bitmap_top;
    copyBitmap(face->glyph->bitmap, image);
    if (mImpl->glyphs.size() >= kMaxCachedGlyphs) mImpl->glyphs.clear();
    return &mImpl->glyphs.emplace(key, std::move(image)).first->second;
}

} // namespace HB_Fonts
