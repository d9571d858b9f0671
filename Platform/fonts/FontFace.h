#pragma once
/* Text on Linux: one font file opened through FreeType, measured and rasterised in device pixels,
   and Fontconfig's answer to which file holds a family.

   Texts are UTF-8; a byte that starts no valid sequence stands for the Latin-1 character of its
   value, so 8-bit skin texts still show. Widths are the unhinted (linear) advances plus the font's
   kerning, so a text measures in proportion to its size. Glyph images are hinted lightly (or for
   one-bit output) and cached per glyph, size and mode. A face is used by one thread at a time. */

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace HB_Fonts
{

// One glyph's coverage: rows top to bottom, 0 (none) .. 255 (full), placed relative to the pen.
struct GlyphImage
{
    int32_t left = 0; // from the pen to the first column
    int32_t top = 0;  // from the baseline up to the first row
    int32_t width = 0, rows = 0;
    std::vector<uint8_t> coverage;
};

// A glyph of a laid-out line: its number and its pen position from the line's start, in pixels.
struct PlacedGlyph
{
    uint32_t glyph = 0;
    double x = 0.0;
};

class FontFace
{
  public:
    // Null with a reason in error when the file is missing or no font FreeType reads.
    static std::unique_ptr<FontFace> open(const std::string& path, std::string* error);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    // Fontconfig's file for a family; a family the machine lacks gives the fallback's file.
    static std::string findFontFile(const std::string& family);
    static constexpr const char* kFallbackFamily = "DejaVu Sans";
    // Makes the folder's fonts known to Fontconfig as the application's own.
    static bool addApplicationFontFolder(const std::string& folder);

    const std::string& getFamily() const { return mFamily; }
    bool hasGlyphNames() const;
    uint32_t glyphForName(const char* name) const; // 0 when the font has no such name
    bool hasKerning() const;

    // Lays out a line at a pixel size; returns its width (the pen's end).
    double layout(const char* text, float pixelSize, std::vector<PlacedGlyph>& out);
    double measure(const char* text, float pixelSize);
    double getDescent(float pixelSize); // below the baseline, positive
    // Null when the glyph cannot be rendered; valid until the next call on this face.
    const GlyphImage* renderGlyph(uint32_t glyph, float pixelSize, bool antialiased);

  private:
    struct Impl;
    explicit FontFace(std::unique_ptr<Impl> impl);
    bool selectSize(float pixelSize);

    std::unique_ptr<Impl> mImpl;
    std::string mFamily;
    std::vector<PlacedGlyph> mScratch;
};

// Decodes one character; advances p past it. A byte that starts no valid sequence is its own value.
uint32_t nextCodePoint(const char*& p);

} // namespace HB_Fonts
