/*
 * Draws text and turned images into the context's pixel buffer in software, and opens the font
 * faces the text needs. setFont stores an opened face in the font itself, and both measuring and
 * drawing take the face from currentFace, which falls back to a shared one. Text goes from a
 * layout of placed glyphs into a single coverage mask for the line, optionally blurred into a
 * shadow, and drawLineMask then colours that mask into the buffer. Both text and turned images are
 * limited by deviceClip and end in blendInto, which expects premultiplied channels.
 */
#include "Drawing/HB_X11_Context.h"

#include "Core/Log/HB_STD_Log.h"
#include "Drawing/HB_BlendModes.h"
#include "Drawing/HB_Font.h"
#include "fonts/FontFace.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>

namespace
{

using HB_Fonts::FontFace;

// The glyph names by 8-bit code that fill a font's glyph table: the first three glyphs, the
// printable ASCII characters, those of Windows-1252's 0x80-0x9F, Latin-1's upper half and
// U+0100-U+0124 (the table the skins' fonts were laid out for).
constexpr std::array<const char*, 256> kGlyphNames = {
    ".notdef", ".null", "nonmarkingreturn", "space", "exclam", "quotedbl", "numbersign", "dollar", "percent",
    "ampersand", "quotesingle", "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period",
    "slash", "zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "colon",
    "semicolon", "less", "equal", "greater", "question", "at", "A", "B", "C", "D", "E", "F", "G", "H", "I",
    "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "bracketleft",
    "backslash", "bracketright", "asciicircum", "underscore", "grave", "a", "b", "c", "d", "e", "f", "g", "h",
    "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "braceleft",
    "bar", "braceright", "asciitilde",
    // Windows-1252 0x80-0x9F without the undefined codes, Zcaron and zcaron
    "Euro", "quotesinglbase", "florin", "quotedblbase", "ellipsis", "dagger", "daggerdbl", "circumflex",
    "perthousand", "Scaron", "guilsinglleft", "OE", "quoteleft", "quoteright", "quotedblleft",
    "quotedblright", "bullet", "endash", "emdash", "tilde", "trademark", "scaron", "guilsinglright", "oe",
    "Ydieresis",
    // U+00A0-U+00FF; the copyright sign's place holds "dieresis" again
    "uni00A0", "exclamdown", "cent", "sterling", "currency", "yen", "brokenbar", "section", "dieresis",
    "dieresis", "ordfeminine", "guillemotleft", "logicalnot", "uni00AD", "registered", "macron", "degree",
    "plusminus", "twosuperior", "threesuperior", "acute", "mu", "paragraph", "periodcentered", "cedilla",
    "onesuperior", "ordmasculine", "guillemotright", "onequarter", "onehalf", "threequarters", "questiondown",
    "Agrave", "Aacute", "Acircumflex", "Atilde", "Adieresis", "Aring", "AE", "Ccedilla", "Egrave", "Eacute",
    "Ecircumflex", "Edieresis", "Igrave", "Iacute", "Icircumflex", "Idieresis", "Eth", "Ntilde", "Ograve",
    "Oacute", "Ocircumflex", "Otilde", "Odieresis", "multiply", "Oslash", "Ugrave", "Uacute", "Ucircumflex",
    "Udieresis", "Yacute", "Thorn", "germandbls", "agrave", "aacute", "acircumflex", "atilde", "adieresis",
    "aring", "ae", "ccedilla", "egrave", "eacute", "ecircumflex", "edieresis", "igrave", "iacute",
    "icircumflex", "idieresis", "eth", "ntilde", "ograve", "oacute", "ocircumflex", "otilde", "odieresis",
    "divide", "oslash", "ugrave", "uacute", "ucircumflex", "udieresis", "yacute", "thorn", "ydieresis",
    // U+0100-U+0124
    "Amacron", "amacron", "Abreve", "abreve", "Aogonek", "aogonek", "Cacute", "cacute", "Ccircumflex",
    "ccircumflex", "Cdotaccent", "cdotaccent", "Ccaron", "ccaron", "Dcaron", "dcaron", "Dcroat", "dcroat",
    "Emacron", "emacron", "Ebreve", "ebreve", "Edotaccent", "edotaccent", "Eogonek", "eogonek", "Ecaron",
    "ecaron", "Gcircumflex", "gcircumflex", "Gbreve", "gbreve", "Gdotaccent", "gdotaccent", "Gcommaaccent",
    "gcommaaccent", "Hcircumflex"};
// An array with too few initialisers would still compile, its tail filled with null pointers;
// checking the last entry catches that.
static_assert(kGlyphNames[255] != nullptr, "one name per 8-bit code");

constexpr const char* kFallbackName = "LucidaGrande";

// The face for text without a usable font of the skin; opened once, on first need.
FontFace* fallbackFace()
{
    // call_once makes simultaneous first callers wait for a single attempt. A failed attempt
    // counts too: face stays null, the message is printed once, and later calls return null
    // without searching again.
    static std::once_flag once;
    static std::unique_ptr<FontFace> face;
    std::call_once(once,
                   []
                   {
                       const std::string file = FontFace::findFontFile(kFallbackName);
                       std::string error;
                       if (!file.empty()) face = FontFace::open(file, &error);
                       if (!face)
                           HB_STD::debugPrint("failed to open a font for %s %s", kFallbackName,
                                              error.c_str());
                   });
    return face.get();
}

// Handed to the font together with the face, so that whoever drops the platform font deletes it
// with the type it was created as.
void releaseFontFace(HB_Font* font)
{
    delete static_cast<FontFace*>(font->getPlatformFont());
}

// The device clip of a context: its logical clip scaled, within its buffer.
struct DeviceBox
{
    // right and bottom are exclusive, so a box with right <= left or bottom <= top holds no
    // pixels.
    int left, top, right, bottom;
};

DeviceBox deviceClip(HB_Context& c)
{
    const HB_Rect clip = *c.getClipRect();
    const double s = c.getScale();
    // Written as !(v >= 0) so that NaN lands on 0 along with the negatives; whatever reaches the
    // cast lies between 0 and hi and fits an int.
    const auto bound = [](double v, int hi) { return !(v >= 0) ? 0 : v >= hi ? hi : static_cast<int>(v); };
    // Left and top round down, right and bottom round up, so pixels the clip only partly covers
    // still count. With scale 1.5, a clip at x = 1.5 and w = 2 runs from 2.25 to 5.25 and gives
    // columns 2 to 5 (right = 6).
    return {bound(std::floor(clip.x * s), c.getWidth()), bound(std::floor(clip.y * s), c.getHeight()),
            bound(std::ceil((double(clip.x) + clip.w) * s), c.getWidth()),
            bound(std::ceil((double(clip.y) + clip.h) * s), c.getHeight())};
}

// Device positions far outside any buffer are held where integer arithmetic stays exact.
int deviceInt(double v)
{
    // The limit leaves room for a sum or difference of two results: 2e9 is still below the int
    // maximum of about 2.147e9.
    return static_cast<int>(std::clamp(v, -1e9, 1e9));
}

// Blends one premultiplied pixel into dst. Mode 1 is source-over and is worked out here; other
// modes go to blendPixel.
void blendInto(uint8_t* dst, const uint8_t src[4], int mode)
{
    if (mode != 1)
    {
        blendPixel(dst, src, mode);
        return;
    }
    // The kept part of dst never exceeds keep, so the sum stays within 255 as long as no source
    // channel exceeds src[3]; a larger one could wrap round. Example: dst 200, source channel 100
    // and alpha 128 give keep 127, (25400 + 127) >> 8 = 99, and 199 in the end.
    const int keep = 255 - src[3];
    for (int i = 0; i < 4; ++i)
        dst[i] = static_cast<uint8_t>(((dst[i] * keep + 127) >> 8) + src[i]);
}

// Gaussian blur of a coverage mask in place, sigma half the blur radius (as a shadow's blur).
void blurMask(std::vector<uint8_t>& mask, int width, int height, int radius)
{
    std::vector<float> kernel(static_cast<size_t>(2 * radius + 1));
    // The lower bound keeps the division by sigma valid for a radius of 0.
    const float sigma = std::max(0.5f, radius * 0.5f);
    float sum = 0.f;
    for (int i = -radius; i <= radius; ++i)
        sum += kernel[static_cast<size_t>(i + radius)] = std::exp(-0.5f * i * i / (sigma * sigma));
    // Weights adding up to 1 leave the inside of a large covered area at its full value. For
    // radius 2, sigma is 1 and the weights are about 0.054, 0.244, 0.403, 0.244 and 0.054.
    for (float& k : kernel)
        k /= sum;
    // The result between the two passes stays in floats, so rounding to bytes happens once, at the
    // end.
    std::vector<float> pass(mask.size());
    // A two-dimensional Gaussian splits into a row pass and a column pass, which costs 2 * (2r +
    // 1) samples a pixel instead of (2r + 1) squared. The horizontal pass reads mask and writes
    // pass, the vertical one reads pass and writes mask, so they must run in that order.
    const auto run = [&](bool horizontal)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                float v = 0.f;
                for (int i = -radius; i <= radius; ++i)
                {
                    const int sx = horizontal ? x + i : x, sy = horizontal ? y : y + i;
                    // Samples outside count as zero and the weights are not rescaled, so coverage
                    // fades at the mask's border and nothing spreads past it. Callers have to pad
                    // the mask for the blur to show in full.
                    if (sx < 0 || sy < 0 || sx >= width || sy >= height) continue;
                    const float m = horizontal ? mask[size_t(sy) * size_t(width) + size_t(sx)]
                                               : pass[size_t(sy) * size_t(width) + size_t(sx)];
                    v += kernel[static_cast<size_t>(i + radius)] * m;
                }
                const size_t at = size_t(y) * size_t(width) + size_t(x);
                if (horizontal)
                    pass[at] = v;
                else
                    mask[at] = static_cast<uint8_t>(std::min(255.f, v + 0.5f));
            }
    };
    run(true);
    run(false);
}

} // namespace

// Only stores the callbacks and the user pointer, which beginDrawing and endDrawing pass back
// along with this context. Setting mWindow is what lets drawText draw.
HB_X11_Context::HB_X11_Context(DrawCallback acquire, DrawCallback release, void* user)
    : mAcquire(acquire), mRelease(release), mUser(user), mWindow(true)
{
}

HB_X11_Context::HB_X11_Context(int width, int height)
{
    setSize(width, height);
}

void HB_X11_Context::beginDrawing()
{
    if (mAcquire) mAcquire(this, mUser);
}

void HB_X11_Context::endDrawing()
{
    if (mRelease) mRelease(this, mUser);
}

// Opens the font's face on its first use here. The base class is told first, so the font is
// selected even if its face can't be opened, and currentFace then supplies the fallback.
void HB_X11_Context::setFont(HB_Font* font)
{
    HB_Context::setFont(font);
    if (!font || font->getPlatformFont() || font->hasPlatformFontFailed()) return;
    std::string error;
    std::unique_ptr<FontFace> face = FontFace::open(font->getPath(), &error);
    if (!face)
    {
        HB_STD::debugPrint("ERROR: %s", error.c_str());
        font->setPlatformFontFailed(); // said once: later text uses the fallback quietly
        return;
    }
    // Without glyph names there is nothing to look up, and the font's glyph table is left as it
    // was.
    if (face->hasGlyphNames())
        for (int c = 0; c < 256; ++c)
            font->setGlyph(static_cast<unsigned char>(c),
                           static_cast<uint16_t>(face->glyphForName(kGlyphNames[static_cast<size_t>(c)])));
    // Ownership passes to the font here. The unique_ptr is empty afterwards, so any use of face
    // has to come before this line.
    font->setPlatformFont(face.release(), releaseFontFace);
}

// May return null when the fallback could not be opened either, so callers check the result.
FontFace* HB_X11_Context::currentFace()
{
    if (mFont && mFont->getPlatformFont()) return static_cast<FontFace*>(mFont->getPlatformFont());
    return fallbackFace();
}

float HB_X11_Context::getTextWidth(const char* text)
{
    FontFace* face = currentFace();
    const float size = getFontPixelSize();
    // !(size > 0) also turns away a NaN size.
    if (!face || !text || !(size > 0)) return 0.f;
    return static_cast<float>(face->measure(text, size));
}

void HB_X11_Context::drawText(const char* text, const HB_Rect& box, int hAlign, int vAlign)
{
    if (mWindow) drawTextNative(text, box, hAlign, vAlign);
}

// Draws one line of text whether or not mWindow is set. The glyphs are merged into one mask before
// any colour is applied, so overlapping glyphs of a translucent text don't darken each other and
// the shadow is blurred as a whole.
void HB_X11_Context::drawTextNative(const char* text, const HB_Rect& box, int hAlign, int vAlign)
{
    FontFace* face = currentFace();
    const float size = getFontPixelSize();
    if (!mPixels || !face || !text || !*text || !(size > 0)) return;
    // The member vector is reused from call to call to save allocations, so its contents hold only
    // until the next drawTextNative.
    std::vector<HB_Fonts::PlacedGlyph>& placed = mPlaced;
    const double width = face->layout(text, size, placed);
    const double s = mScale;
    const double dx = (box.x + mOriginX) * s, dy = (box.y + mOriginY) * s, dw = box.w * s, dh = box.h * s;
    // 2 aligns right, 1 centres, anything else aligns left. With dx = 10, dw = 100 and a width of
    // 40.6, x becomes 70, 40 or 10.
    const double x = hAlign == 2   ? dx + dw - std::floor(width)
                     : hAlign == 1 ? dx + std::round((dw - width) / 2)
                                   : dx;
    // 2 puts the descent at the bottom of the box, 1 centres the font size, anything else starts
    // at the top. With dy = 0, dh = 30 and size 12, centring gives 21 and top alignment 12.
    // Rounding keeps the baseline on a whole pixel row, as the glyph images need.
    const double baseline = std::round(vAlign == 2   ? dy + dh - face->getDescent(size)
                                       : vAlign == 1 ? dy + dh - (dh - size) / 2
                                                     : dy + size);
    // The negated comparisons also reject NaN and infinity, which must not reach the integer casts
    // below.
    if (!(std::fabs(x) < 1e8) || !(std::fabs(baseline) < 1e8)) return; // nowhere near the buffer

    // the line's mask covers the glyphs within the clip (and the shadow's reach)
    const DeviceBox clip = deviceClip(*this);
    // A glyph left of or above the clip can still throw its shadow into it, so the mask's left and
    // top limits move out by this much.
    const int reach = mDropShadow ? kShadowOffset + 2 * kShadowBlur : 0;
    const bool antialiased = mTextAntialiasing;
    // The bounds start inside out. If no glyph has an image they stay so, and the size check below
    // returns before a mask is made.
    double left = clip.right, top = clip.bottom, right = clip.left, bottom = clip.top;
    for (const auto& g : placed)
        if (const HB_Fonts::GlyphImage* image = face->renderGlyph(g.glyph, size, antialiased))
        {
            const double gx = std::floor(x + g.x + 0.5) + image->left, gy = baseline - image->top;
            left = std::min(left, gx);
            top = std::min(top, gy);
            right = std::max(right, gx + image->width);
            bottom = std::max(bottom, gy + image->rows);
        }
    // Limiting the bounds before the cast ties the mask's size to the clip, however long the text
    // is.
    const int maskLeft = deviceInt(std::max(left, double(clip.left - reach)));
    const int maskTop = deviceInt(std::max(top, double(clip.top - reach)));
    const int maskRight = deviceInt(std::min(right, double(clip.right)));
    const int maskBottom = deviceInt(std::min(bottom, double(clip.bottom)));
    if (maskRight <= maskLeft || maskBottom <= maskTop) return;
    // Room for the blur on all four sides, since blurMask loses whatever would spread beyond the
    // mask.
    const int pad = mDropShadow ? kShadowBlur : 0;
    const int mw = maskRight - maskLeft + 2 * pad, mh = maskBottom - maskTop + 2 * pad;
    mMask.assign(size_t(mw) * size_t(mh), 0);
    for (const auto& g : placed)
    {
        const HB_Fonts::GlyphImage* image = face->renderGlyph(g.glyph, size, antialiased);
        if (!image) continue;
        // Must round exactly as the bounds loop did, or glyphs would shift against the mask. The
        // result is negative for a glyph cut off at the mask's left edge: with gx = -3 the column
        // loop starts at 3 and writes to mask column 0.
        const int gx = static_cast<int>(std::floor(x + g.x + 0.5)) + image->left - maskLeft + pad;
        const int gy = static_cast<int>(baseline) - image->top - maskTop + pad;
        for (int row = std::max(0, -gy); row < image->rows && gy + row < mh; ++row)
            for (int col = std::max(0, -gx); col < image->width && gx + col < mw; ++col)
            {
                uint8_t& m = mMask[size_t(gy + row) * size_t(mw) + size_t(gx + col)];
                // The larger coverage wins where glyphs overlap: 100 and 180 give 180, with no
                // overflow and no dependence on glyph order.
                m = std::max(m, image->coverage[size_t(row) * size_t(image->width) + size_t(col)]);
            }
    }

    float r = 0.f, g = 0.f, b = 0.f, a = 1.f;
    (mPaint ? mPaint : &mSolidScratch)->getRGBA(&r, &g, &b, &a);
    a = std::clamp(a, 0.f, 1.f);
    const auto byte = [](float v)
    { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); };
    if (mDropShadow)
    {
        // blurMask works in place, and the sharp mask is still needed for the text itself, so the
        // shadow gets a copy.
        mShadowMask = mMask;
        blurMask(mShadowMask, mw, mh, kShadowBlur);
        const uint8_t shadow[4] = {0, 0, 0, byte(kShadowAlpha * a)};
        // Drawn before the text so that the text lies on top. Subtracting pad finds the mask's own
        // corner, as its first pad columns and rows lie before maskLeft and maskTop.
        drawLineMask(mShadowMask, mw, maskLeft - pad + kShadowOffset, maskTop - pad + kShadowOffset, shadow);
    }
    // Premultiplied, as drawLineMask expects: red 1 at alpha 0.5 gives 128 for both red and alpha.
    const uint8_t colour[4] = {byte(r * a), byte(g * a), byte(b * a), byte(a)};
    drawLineMask(mMask, mw, maskLeft - pad, maskTop - pad, colour);
}

// Tints a coverage mask with one colour and blends it at (left, top). That corner may lie outside
// the buffer, as the loops visit only what falls inside the clip.
void HB_X11_Context::drawLineMask(const std::vector<uint8_t>& mask, int maskWidth, int left, int top,
                                  const uint8_t premultiplied[4])
{
    const DeviceBox clip = deviceClip(*this);
    // The row count follows from the mask's size, so the mask must hold whole rows of maskWidth;
    // the max avoids a division by zero.
    const int rows = static_cast<int>(mask.size()) / std::max(maskWidth, 1);
    for (int y = std::max(top, clip.top); y < std::min(top + rows, clip.bottom); ++y)
    {
        const uint8_t* m = mask.data() + size_t(y - top) * size_t(maskWidth);
        // mStride counts pixels, not bytes: it is applied before the cast, and the factor 4 for x
        // after it.
        auto* row = reinterpret_cast<uint8_t*>(mPixels + ptrdiff_t(y) * mStride);
        for (int x = std::max(left, clip.left); x < std::min(left + maskWidth, clip.right); ++x)
        {
            const int coverage = m[x - left];
            if (coverage == 0) continue;
            uint8_t src[4];
            // Alpha is scaled along with the colours, which keeps the pixel premultiplied. A
            // channel of 128 at coverage 64 gives (8192 + 127) / 255 = 32.
            for (int i = 0; i < 4; ++i)
                src[i] = static_cast<uint8_t>((premultiplied[i] * coverage + 127) / 255);
            blendInto(row + ptrdiff_t(x) * 4, src, mBlendMode);
        }
    }
}

void HB_X11_Context::setDropShadow(bool on)
{
    // Repeating the current setting must do nothing, or saveState and restoreState would no longer
    // pair up.
    if (on == mDropShadow) return;
    // the shadow pairs with a saved state, as a platform shadow would
    if (on)
        saveState();
    else
        restoreState();
    // Set last, so the new setting stands whatever the state calls above did.
    mDropShadow = on;
}

void HB_X11_Context::drawImage(HB_Context& image, const HB_Rect& rect)
{
    image.compositeScaled(this, rect, 0);
}

// Turns the image about the centre of rect. It walks the device pixels of the turned box and maps
// each one back into the image, which leaves no gaps as moving image pixels forward would.
void HB_X11_Context::drawImageRotated(HB_Context& image, const HB_Rect& rect, float angle, float alpha)
{
    // Only an exact 0 takes this shortcut; 360 degrees goes through the sampling below.
    if (angle == 0.f && alpha >= 1.f)
    {
        drawImage(image, rect);
        return;
    }
    if (!mPixels || !image.getPixels() || !(alpha > 0.f) || !(rect.w > 0.f) || !(rect.h > 0.f)) return;
    const double s = mScale;
    const double cx = (rect.x + mOriginX + rect.w / 2.0) * s, cy = (rect.y + mOriginY + rect.h / 2.0) * s;
    const double hw = rect.w * s / 2, hh = rect.h * s / 2;
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(hw) || !std::isfinite(hh)) return;
    // on screen y runs down: a counter-clockwise turn by angle
    const double radians = -static_cast<double>(angle) * std::numbers::pi / 180.0;
    const double cs = std::cos(radians), sn = std::sin(radians);
    // Half the size of the upright box around the turned rectangle. With hw = 100 and hh = 50, a
    // quarter turn gives about 50 by 100.
    const double extentX = std::fabs(hw * cs) + std::fabs(hh * sn),
                 extentY = std::fabs(hw * sn) + std::fabs(hh * cs);
    const DeviceBox clip = deviceClip(*this);
    const int x0 = std::max(clip.left, deviceInt(std::floor(cx - extentX)));
    const int x1 = std::min(clip.right, deviceInt(std::ceil(cx + extentX)));
    const int y0 = std::max(clip.top, deviceInt(std::floor(cy - extentY)));
    const int y1 = std::min(clip.bottom, deviceInt(std::ceil(cy + extentY)));
    const int iw = image.getWidth(), ih = image.getHeight();
    const double toImageX = iw / (2 * hw), toImageY = ih / (2 * hh);
    const auto* source = reinterpret_cast<const uint8_t*>(image.getPixels());
    // On a scale of 256 rather than 255, so full opacity passes through the >> 8 below unchanged;
    // alpha 0.5 gives 128.
    const int opacity = static_cast<int>(std::lround(std::min(alpha, 1.f) * 256.f));
    const auto sample = [&](int sx, int sy, int channel) -> int
    {
        // Neighbours outside the image read as transparent, which softens the turned edges.
        if (sx < 0 || sy < 0 || sx >= iw || sy >= ih) return 0;
        return source[(ptrdiff_t(sy) * image.getStride() + sx) * 4 + channel];
    };
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
        {
            // the pixel centre turned back into the image
            const double px = x + 0.5 - cx, py = y + 0.5 - cy;
            // The inverse turn, then a shift to the image's corner and a scale to its pixels. The
            // 0.5 is taken off because image pixels have their centres at halves: for a 4 pixel
            // image drawn 4 wide and unturned, px = -1.5 gives u = 0, exactly the first column.
            const double u = (px * cs + py * sn + hw) * toImageX - 0.5;
            const double v = (-px * sn + py * cs + hh) * toImageY - 0.5;
            // Beyond these limits all four neighbours lie outside the image. Between -1 and 0 the
            // first column is still mixed with transparency, so those pixels are kept.
            if (u <= -1.0 || v <= -1.0 || u >= iw || v >= ih) continue;
            const int ux = static_cast<int>(std::floor(u)), vy = static_cast<int>(std::floor(v));
            const double fx = u - ux, fy = v - vy;
            uint8_t src[4];
            for (int ch = 0; ch < 4; ++ch)
            {
                // Bilinear mix: first along x in the two rows, then between the rows by fy.
                const double top = sample(ux, vy, ch) * (1 - fx) + sample(ux + 1, vy, ch) * fx;
                const double low = sample(ux, vy + 1, ch) * (1 - fx) + sample(ux + 1, vy + 1, ch) * fx;
                const int value = static_cast<int>(top * (1 - fy) + low * fy + 0.5);
                src[ch] = static_cast<uint8_t>((value * opacity) >> 8);
            }
            // Holds the colours to alpha, the condition under which blendInto's source-over can't
            // wrap, even if the image's pixels break it.
            for (int ch = 0; ch < 3; ++ch)
                src[ch] = std::min(src[ch], src[3]);
            blendInto(reinterpret_cast<uint8_t*>(mPixels + ptrdiff_t(y) * mStride + x), src, mBlendMode);
        }
}
