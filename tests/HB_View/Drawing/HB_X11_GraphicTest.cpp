/*
 * Checks the PNG decoder and the image graphic that uses it by making small pictures, writing them
 * as PNG data and comparing what comes back byte for byte. A TestPicture of known pixels goes
 * through encodeTestPng; the bytes then go either to decodeTestPng or into a file that an
 * HB_X11_Graphic loads and draws into a context. The decode count and the count of images in use
 * are static, so tests read them first and check the difference. ensureLoaded and a decode's run
 * return true on failure, which is why success appears as EXPECT_FALSE.
 */
#include "Drawing/HB_X11_Graphic.h"

#include "Drawing/HB_MultiFrameGraphic.h"
#include "Drawing/HB_X11_Context.h"
#include "Support/PixelTestRig.h"
#include "TestSupport.h"
#include "ViewMan/Core/HB_GraphicList.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "png/PngDecoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <png.h>
#include <zlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

namespace
{

// The forms a test picture is written in; each holds the same picture.
enum class PngForm
{
    // Rgba8 and Rgba8Interlaced have no case of their own in encodeTestPng's layout switch and
    // take its default. A form added here without a case there would be written as plain 8-bit
    // RGBA under its own label.
    Rgba8,
    Rgb8,
    Grey8,
    GreyAlpha8,
    Grey4,
    Rgba16,
    Grey16,
    Palette,
    PaletteWithAlpha,
    Rgba8Interlaced,
};

// Unpremultiplied RGBA, row-major.
struct TestPicture
{
    // rgba holds width * height * 4 bytes, and pixel (x, y) starts at (y * width + x) * 4. In a
    // picture 16 wide, pixel (2, 1) starts at byte 72.
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

// A picture of 17 grey levels (multiples of 17, so 4-bit grey holds them) with alpha in some columns.
TestPicture greyTestPicture(bool withAlpha)
{
    // The odd width matters for 4-bit grey: 23 pixels fill eleven bytes and half of a twelfth, so
    // the decoder has to stop in the middle of a byte.
    TestPicture p{23, 9, {}};
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x)
        {
            // The remainder runs from 0 to 15, so v is one of 0, 17, 34 up to 255. Multiplying by
            // 17 is also how a 4-bit sample widens to 8 bits, so the round trip through Grey4
            // loses nothing.
            const auto v = static_cast<uint8_t>(((x + y * 3) % 16) * 17);
            // Columns repeat opaque, fully transparent and partly transparent (136), so
            // premultiplying is tried at both ends of the range and in between.
            const uint8_t a = withAlpha ? static_cast<uint8_t>(x % 3 == 0 ? 255 : x % 3 == 1 ? 0 : 136) : 255;
            p.rgba.insert(p.rgba.end(), {v, v, v, a});
        }
    return p;
}

// Makes a picture in which red depends on x and green on y, so its 16 * 12 = 192 pixels all differ
// and swapped, shifted or mirrored pixels show up. It stays below the 256 entries that an 8-bit
// palette can hold. With alpha, a row has one value: 0 in the top row, 23 in the next, up to 253
// in the last, so no row is fully opaque.
TestPicture colourTestPicture(bool withAlpha)
{
    TestPicture p{16, 12, {}}; // few enough colours for a palette
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x)
        {
            const auto r = static_cast<uint8_t>(x * 16), g = static_cast<uint8_t>(y * 20);
            const auto b = static_cast<uint8_t>((x + y) % 2 ? 200 : 30);
            const uint8_t a = withAlpha ? static_cast<uint8_t>(y * 23) : 255;
            p.rgba.insert(p.rgba.end(), {r, g, b, a});
        }
    return p;
}

// Writes the picture with libpng into memory. It first chooses the sample layout, then packs the
// rows by hand in that layout, collecting a palette on the way where the form needs one, and at
// the end passes header, rows and trailer to the library. Forms without alpha drop the picture's
// alpha, so they match a decode only when the picture is opaque.
std::vector<uint8_t> encodeTestPng(const TestPicture& picture, PngForm form)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point, where setjmp then returns a nonzero
    // value. Without the jump target an error would end the test program instead of failing one
    // test.
    if (setjmp(png_jmpbuf(png)))
    {
        ADD_FAILURE() << "the test PNG writer failed";
        return {};
    }
    // libpng hands the output over in pieces and gives the vector's address back through
    // png_get_io_ptr. The lambda captures nothing because the library takes a plain function
    // pointer.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n)
        {
            auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            bytes->insert(bytes->end(), data, data + n);
        },
        nullptr);
    // The struct has no name, so the lambda names its return type through decltype(layout). That
    // is allowed inside layout's own initialiser because decltype does not evaluate it.
    const struct
    {
        int type, depth, channels;
    } layout = [form]() -> decltype(layout)
    {
        switch (form)
        {
        case PngForm::Rgb8:
            return {PNG_COLOR_TYPE_RGB, 8, 3};
        case PngForm::Grey8:
            return {PNG_COLOR_TYPE_GRAY, 8, 1};
        case PngForm::GreyAlpha8:
            return {PNG_COLOR_TYPE_GRAY_ALPHA, 8, 2};
        case PngForm::Grey4:
            return {PNG_COLOR_TYPE_GRAY, 4, 1};
        case PngForm::Rgba16:
            return {PNG_COLOR_TYPE_RGBA, 16, 4};
        case PngForm::Grey16:
            return {PNG_COLOR_TYPE_GRAY, 16, 1};
        case PngForm::Palette:
        case PngForm::PaletteWithAlpha:
            return {PNG_COLOR_TYPE_PALETTE, 8, 1};
        default:
            return {PNG_COLOR_TYPE_RGBA, 8, 4};
        }
    }();
    // Interlacing needs no other row handling here: png_write_image takes whole rows and makes the
    // Adam7 passes itself.
    png_set_IHDR(png, info, picture.width, picture.height, layout.depth, layout.type,
                 form == PngForm::Rgba8Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::map<uint32_t, uint8_t> paletteIndex;
    std::vector<png_color> palette;
    std::vector<uint8_t> paletteAlpha;
    std::vector<std::vector<uint8_t>> rows(picture.height);
    for (uint32_t y = 0; y < picture.height; ++y)
        for (uint32_t x = 0; x < picture.width; ++x)
        {
            const uint8_t* s = &picture.rgba[(y * picture.width + x) * 4];
            auto& row = rows[y];
            switch (form)
            {
            case PngForm::Grey4:
                // Two pixels share a byte, the left one in the high half. Even columns start a new
                // byte and odd ones fill its low half: grey 187 gives 187 / 17 = 11, stored as
                // 0xB0 in an even column and as 0x0B in an odd one.
                if (x % 2 == 0) row.push_back(0);
                row.back() = static_cast<uint8_t>(row.back() | (s[0] / 17) << (x % 2 ? 0 : 4));
                break;
            case PngForm::Palette:
            case PngForm::PaletteWithAlpha:
            {
                uint32_t key;
                // The four bytes are copied into an integer just to serve as a map key. The
                // machine's byte order changes the key's value but not which pixels are equal, so
                // the palette comes out the same.
                std::memcpy(&key, s, 4);
                // A new key gets the palette's current size as its index, which is where push_back
                // then puts it; a known key keeps its earlier index. Alpha is part of the key, so
                // one colour with two alphas takes two entries, and palette and paletteAlpha stay
                // in step.
                auto [it, added] = paletteIndex.emplace(key, static_cast<uint8_t>(palette.size()));
                if (added)
                {
                    palette.push_back({s[0], s[1], s[2]});
                    paletteAlpha.push_back(s[3]);
                }
                row.push_back(it->second);
                break;
            }
            default:
                for (int c = 0; c < layout.channels; ++c)
                {
                    // With one or two channels the red byte serves as grey, and the second channel
                    // of two is alpha. With three or four channels, channel c is simply byte c of
                    // the pixel.
                    const uint8_t v = layout.channels == 2 && c == 1 ? s[3] : s[layout.channels < 3 ? 0 : c];
                    row.push_back(v);
                    if (layout.depth == 16) row.push_back(v); // v * 257, big-endian
                }
            }
        }
    // Palette and transparency have to be set before png_write_info, which writes the chunks that
    // come ahead of the picture data.
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (form == PngForm::PaletteWithAlpha)
        png_set_tRNS(png, info, paletteAlpha.data(), static_cast<int>(paletteAlpha.size()), nullptr);
    // The pointers are taken after the rows are complete, since a push_back into a row could move
    // its bytes and leave an earlier pointer dangling.
    std::vector<png_bytep> pointers;
    for (auto& row : rows)
        pointers.push_back(row.data());
    png_write_info(png, info);
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The decoder's output, or an empty vector with the reason.
std::vector<uint8_t> decodeTestPng(const std::vector<uint8_t>& bytes, std::string* error = nullptr,
                                   int* allocations = nullptr)
{
    std::vector<uint8_t> pixels;
    std::string reason;
    // The decoder asks for its memory through the callback once it knows the size, so counting the
    // calls shows how far a damaged file got before it was turned down.
    const bool ok = HB_Png::decode(
        bytes.data(), bytes.size(),
        [&](uint32_t w, uint32_t h)
        {
            if (allocations) ++*allocations;
            // The memory is filled with 0xcd so that a byte the decoder leaves unwritten differs
            // from zero and can show up in a comparison. Widening w first keeps the product from
            // wrapping at 32 bits.
            pixels.assign(size_t{w} * h * 4, 0xcd);
            return pixels.data();
        },
        &reason);
    if (error) *error = reason;
    // On failure the partly filled pixels are dropped, so a caller sees an empty vector whether or
    // not memory had been handed out.
    return ok ? pixels : std::vector<uint8_t>{};
}

// A transparent 8-bit RGBA picture of side x side, written chunk by chunk (quick at any size).
std::vector<uint8_t> blankPng(uint32_t side)
{
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // Appends one chunk: length, four-letter type, data and checksum, with the numbers big-endian.
    // The checksum covers type and data but not the length, which is why start is taken after the
    // length has been written.
    const auto chunk = [&out](const char* type, const std::vector<uint8_t>& data)
    {
        const auto put32 = [&out](uint32_t v)
        {
            for (int i = 0; i < 4; ++i)
                out.push_back(static_cast<uint8_t>(v >> (24 - 8 * i)));
        };
        put32(static_cast<uint32_t>(data.size()));
        const size_t start = out.size();
        out.insert(out.end(), type, type + 4);
        out.insert(out.end(), data.begin(), data.end());
        put32(static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
    };
    // The header's 13 bytes are width, height and five single bytes. The last three stay zero,
    // which means standard compression, standard filtering and no interlacing.
    std::vector<uint8_t> header(13, 0);
    for (int i = 0; i < 4; ++i)
        header[size_t(i)] = header[size_t(4 + i)] = static_cast<uint8_t>(side >> (24 - 8 * i));
    header[8] = 8; // bits per sample
    header[9] = 6; // RGBA
    chunk("IHDR", header);
    // A row is one filter byte followed by side * 4 sample bytes. For a side of 4096 that makes
    // 4096 * 16385 = 67112960 bytes before compression.
    const std::vector<uint8_t> rows(size_t{side} * (size_t{side} * 4 + 1), 0); // filter 0, all zero
    // packedSize goes in as the room available and comes back as the bytes used. Without the
    // resize that follows, the chunk would carry unused bytes after the compressed stream.
    uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
    std::vector<uint8_t> packed(packedSize);
    compress2(packed.data(), &packedSize, rows.data(), static_cast<uLong>(rows.size()), 9);
    packed.resize(packedSize);
    chunk("IDAT", packed);
    chunk("IEND", {});
    return out;
}

// A PNG whose header (with a valid checksum) claims width x height; the rest from a good file.
std::vector<uint8_t> withClaimedSize(const std::vector<uint8_t>& good, uint32_t width, uint32_t height)
{
    // The first 33 bytes are the signature (8) and the whole header chunk: length (4), type (4),
    // data (13) and checksum (4). Width therefore lies at offset 16, height at 20 and the checksum
    // at 29.
    std::vector<uint8_t> out(good.begin(), good.begin() + 33);
    for (int i = 0; i < 4; ++i)
    {
        out[size_t(16 + i)] = static_cast<uint8_t>(width >> (24 - 8 * i));
        out[size_t(20 + i)] = static_cast<uint8_t>(height >> (24 - 8 * i));
    }
    // With the checksum recomputed, the decoder can't turn the file down for a damaged header and
    // has to judge the claimed size itself.
    const uLong crc = crc32(0, out.data() + 12, 17); // chunk type and data
    for (int i = 0; i < 4; ++i)
        out[size_t(29 + i)] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    out.insert(out.end(), good.begin() + 33, good.end());
    return out;
}

// Gives the bytes expected from a decode: colour times alpha over 255, rounded to the nearest
// whole number by adding 127. Colour 200 at alpha 23 gives (4600 + 127) / 255 = 18. Alpha 255
// leaves a colour unchanged and alpha 0 makes it 0. The alpha byte is not touched, so all three
// channels use the same one.
std::vector<uint8_t> premultipliedBytes(const TestPicture& picture)
{
    std::vector<uint8_t> out = picture.rgba;
    for (size_t i = 0; i < out.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            out[i + c] = static_cast<uint8_t>((out[i + c] * out[i + 3] + 127) / 255);
    return out;
}

// The stream is a temporary that ends with the statement, so the file is flushed and closed before
// the function returns and a graphic can read it straight away.
void writeTestFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Copies the context's pixels, rows one after another. The stride counts pixels, hence the factor
// 4, and a comparison with a picture's bytes holds only where the stride equals the picture's
// width.
std::vector<uint8_t> contextBytes(HB_Context& c)
{
    const auto* p = reinterpret_cast<const uint8_t*>(c.getPixels());
    return {p, p + size_t(c.getStride()) * size_t(c.getHeight()) * 4};
}

} // namespace

TEST(HB_Png, EveryFormDecodesToThePremultipliedPicture)
{
    const struct
    {
        PngForm form;
        bool grey, alpha;
        const char* label;
    } cases[] = {{PngForm::Rgba8, false, true, "RGBA 8"},
                 {PngForm::Rgb8, false, false, "RGB 8"},
                 {PngForm::Rgba16, false, true, "RGBA 16"},
                 {PngForm::Rgba8Interlaced, false, true, "RGBA 8 interlaced"},
                 {PngForm::Palette, false, false, "palette"},
                 {PngForm::PaletteWithAlpha, false, true, "palette with alpha"},
                 {PngForm::Grey8, true, false, "grey 8"},
                 {PngForm::Grey4, true, false, "grey 4"},
                 {PngForm::Grey16, true, false, "grey 16"},
                 {PngForm::GreyAlpha8, true, true, "grey and alpha 8"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Forms that can't store alpha get the opaque picture, and grey forms the one whose three
        // channels are equal. Otherwise the file would lose something that the expected bytes
        // still contain.
        const TestPicture picture = c.grey ? greyTestPicture(c.alpha) : colourTestPicture(c.alpha);
        // the same picture as an 8-bit RGBA file gives the same bytes
        EXPECT_EQ(decodeTestPng(encodeTestPng(picture, c.form)),
                  decodeTestPng(encodeTestPng(picture, PngForm::Rgba8)));
        // This check doesn't depend on a second decode: if both decodes above failed, they would
        // return equal empty vectors, while premultipliedBytes is not empty.
        EXPECT_EQ(decodeTestPng(encodeTestPng(picture, c.form)), premultipliedBytes(picture));
    }
}

TEST(HB_Png, DamagedDataGivesAReasonAndNoPicture)
{
    const std::vector<uint8_t> good = encodeTestPng(colourTestPicture(true), PngForm::Rgba8);
    std::vector<uint8_t> badCrc = good;
    badCrc[good.size() / 2] ^= 0x55; // inside the compressed data
    const struct
    {
        std::vector<uint8_t> bytes;
        // False means the decoder has to give up before it asks for memory. For true the number of
        // calls isn't checked.
        bool reachesAllocation;
        const char* label;
    } cases[] = {
        {{}, false, "empty"},
        {{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}, false, "not a PNG"},
        {std::vector<uint8_t>(good.begin(), good.begin() + 8), false, "signature only"},
        {std::vector<uint8_t>(good.begin(), good.begin() + 40), false, "cut in the header"},
        {std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2)), true, "cut in the data"},
        {badCrc, true, "damaged data"},
        {withClaimedSize(good, 0, 12), false, "no width"},
        {withClaimedSize(good, 100000, 12), false, "wider than any skin"},
        {withClaimedSize(good, 16384, 16384), false, "more pixels than the limit"},
        {withClaimedSize(good, 0x7fffffff, 0x7fffffff), false, "a size whose bytes overflow"},
        {withClaimedSize(good, 5792, 5792), false, "a small file claiming a huge picture"},
        {withClaimedSize(good, 64, 12), true, "rows shorter than claimed"}};
    // The size cases keep the good file's data, so the claim alone decides. 16384 x 16384 would
    // need 1 GB at four bytes a pixel, and 5792 x 5792 would need 134189056 bytes. For 64 x 12 a
    // row takes 257 bytes where the data has 65, so its 780 bytes run out in the fourth row, after
    // memory was handed out.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        std::string error;
        int allocations = 0;
        EXPECT_TRUE(decodeTestPng(c.bytes, &error, &allocations).empty());
        EXPECT_FALSE(error.empty());
        if (!c.reachesAllocation)
        {
            EXPECT_EQ(allocations, 0);
        }
    }
}

// Gives a test a temporary folder and a view manager. Members are destroyed in reverse order, so
// the view manager and the graphics added to it go before the folder does.
class X11GraphicTest : public ::testing::Test
{
  protected:
    void SetUp() override { folder = std::filesystem::path(tempFolder.path()); }

    std::string writePng(const char* name, const TestPicture& picture)
    {
        const auto path = folder / name;
        writeTestFile(path, encodeTestPng(picture, PngForm::Rgba8));
        return path.string();
    }

    TempFolder tempFolder;
    std::filesystem::path folder;
    HB_ViewMan viewMan;
};

TEST_F(X11GraphicTest, AnOpaqueImageDrawsPixelExact)
{
    const TestPicture picture = colourTestPicture(false);
    // Constructing the graphic doesn't read the file. The isLoaded check has to come before
    // getWidth, which would load it.
    HB_X11_Graphic graphic(&viewMan, writePng("opaque.png", picture), 0);
    EXPECT_FALSE(graphic.isLoaded());
    EXPECT_EQ(graphic.getWidth(), 16.f); // a size query loads
    EXPECT_EQ(graphic.getHeight(), 12.f);
    EXPECT_TRUE(graphic.isLoaded());
    EXPECT_FALSE(graphic.hasTransparency());

    HB_X11_Context target(16, 12);
    SavePngOnFailure save(target);
    graphic.drawDefault(&target, {0.f, 0.f, 16.f, 12.f}, 0.f);
    // At alpha 255 premultiplied and plain bytes are the same, so the picture can be compared
    // directly. Target and picture are both 16 x 12, so nothing is scaled.
    EXPECT_EQ(contextBytes(target), picture.rgba);
    // Clearing makes the second comparison depend on draw alone; otherwise the pixels left by
    // drawDefault would satisfy it.
    target.clearPixels();
    graphic.draw(&target, {0.f, 0.f, 16.f, 12.f}, nullptr, nullptr, 0.f, 0.f, 1.f);
    EXPECT_EQ(contextBytes(target), picture.rgba);
}

TEST_F(X11GraphicTest, TransparentImagesStayPremultipliedThroughTheGammaPass)
{
    viewMan.setGraphicsGamma(0); // factor 1.3: the pixel pass runs
    const TestPicture picture = colourTestPicture(true);
    HB_X11_Graphic graphic(&viewMan, writePng("alpha.png", picture), 0);
    ASSERT_FALSE(graphic.ensureLoaded());
    EXPECT_TRUE(graphic.hasTransparency());
    HB_X11_Context target(16, 12);
    graphic.drawDefault(&target, {0.f, 0.f, 16.f, 12.f}, 0.f);
    expectPremultiplied(target);
    const std::vector<uint8_t> drawn = contextBytes(target);
    const std::vector<uint8_t> plain = premultipliedBytes(picture);
    // Alpha has to come through unchanged while green rises in many pixels. The top row has alpha
    // 0 and can't get brighter, which leaves 176 of the 192 pixels, and small premultiplied values
    // may round back to where they were, so the test asks for more than 80.
    int brighter = 0;
    for (size_t i = 0; i < drawn.size(); i += 4)
    {
        EXPECT_EQ(drawn[i + 3], plain[i + 3]);
        brighter += drawn[i + 1] > plain[i + 1];
    }
    EXPECT_GT(brighter, 80);
}

TEST_F(X11GraphicTest, GraphicsOfOneFileShareOneDecode)
{
    const std::string path = writePng("shared.png", colourTestPicture(false));
    HB_X11_Graphic first(&viewMan, path, 0), second(&viewMan, path, 0);
    const int64_t before = HB_X11_Graphic::getDecodeCount();
    EXPECT_FALSE(first.ensureLoaded());
    EXPECT_FALSE(second.ensureLoaded());
    EXPECT_EQ(HB_X11_Graphic::getDecodeCount(), before + 1);
    EXPECT_EQ(first.getImage(), second.getImage());

    // Releasing also drops the shared cache entry, while the second graphic keeps the image it
    // holds. The first one finds nothing to share on its next load, which makes the second decode.
    first.releaseImage(false);
    EXPECT_FALSE(first.isLoaded());
    EXPECT_TRUE(second.isLoaded());
    EXPECT_FALSE(first.ensureLoaded());
    EXPECT_EQ(HB_X11_Graphic::getDecodeCount(), before + 2);
}

TEST_F(X11GraphicTest, TheCacheGoesWithTheLastImageGraphic)
{
    const std::string path = writePng("last.png", colourTestPicture(false));
    // Graphics that live outside this test would keep the cache alive, so their number is taken
    // first. The count rises when a graphic is constructed, before it loads anything.
    const int inUse = HB_X11_Graphic::getImagesInUse();
    {
        HB_X11_Graphic graphic(&viewMan, path, 0);
        EXPECT_EQ(HB_X11_Graphic::getImagesInUse(), inUse + 1);
        graphic.ensureLoaded();
    }
    EXPECT_EQ(HB_X11_Graphic::getImagesInUse(), inUse);
    const int64_t before = HB_X11_Graphic::getDecodeCount();
    HB_X11_Graphic again(&viewMan, path, 0);
    again.ensureLoaded();
    // With no other image graphic around, the cache went at the end of the block and the file is
    // decoded again. If some were in use, the cached picture is still there and the count stays as
    // it was.
    EXPECT_EQ(HB_X11_Graphic::getDecodeCount(), before + (inUse == 0 ? 1 : 0));
}

// Files of a few kilobytes that decode to 64 MB each: the images held together stop at the cap,
// and the one past it is not loaded (with a line saying why) while the others stay drawn.
TEST_F(X11GraphicTest, DecodedImagesStopAtTheCap)
{
    constexpr uint32_t kSide = 4096;
    constexpr uint64_t kBytesEach = uint64_t{kSide} * kSide * 4;
    // One picture takes 4096 * 4096 * 4 = 67108864 bytes, so a cap of 256 MB fits four of them.
    const uint64_t fitting = HB_X11_Graphic::kMostDecodedBytes / kBytesEach;
    const std::vector<uint8_t> file = blankPng(kSide);
    ASSERT_LT(file.size(), size_t{1} << 20);
    std::vector<std::unique_ptr<HB_X11_Graphic>> graphics;
    // The loop runs to fitting inclusive and so makes one graphic too many. The paths have to
    // differ, because graphics of one file share a decode and would count once.
    for (uint64_t i = 0; i <= fitting; ++i)
    {
        const std::filesystem::path path = folder / ("huge" + std::to_string(i) + ".png");
        writeTestFile(path, file);
        graphics.push_back(std::make_unique<HB_X11_Graphic>(&viewMan, path.string(), 0));
    }
    for (uint64_t i = 0; i < fitting; ++i)
        EXPECT_FALSE(graphics[i]->ensureLoaded()) << i;
    // The capture starts after the loads that fit, so the line it finds comes from the last
    // graphic.
    LogCapture log;
    EXPECT_TRUE(graphics.back()->ensureLoaded());
    EXPECT_NE(log.text().find("the skin's images pass 256 MB"), std::string::npos) << log.text();
    EXPECT_EQ(graphics.back()->getImage(), nullptr);
    EXPECT_NE(graphics.front()->getImage(), nullptr);
}

TEST_F(X11GraphicTest, MissingOrForeignFilesLogOnEveryLoadAndDrawNothing)
{
    writeTestFile(folder / "text.png", {'h', 'e', 'l', 'l', 'o'});
    for (const char* name : {"missing.png", "text.png"})
    {
        SCOPED_TRACE(name);
        HB_X11_Graphic graphic(&viewMan, (folder / name).string(), 0);
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            // A fresh capture for each attempt means the first failure's line can't satisfy the
            // second check.
            LogCapture log;
            EXPECT_TRUE(graphic.ensureLoaded());
            EXPECT_NE(log.text().find(std::string("Error! loading ") + name + " failed!"), std::string::npos);
        }
        EXPECT_TRUE(graphic.hasLoadFailed());
        EXPECT_EQ(graphic.getImage(), nullptr);
        HB_X11_Context target(8, 8);
        graphic.drawDefault(&target, {0.f, 0.f, 8.f, 8.f}, 0.f);
        graphic.draw(&target, {0.f, 0.f, 8.f, 8.f}, nullptr, nullptr, 0.f, 30.f, 0.5f);
        // 8 * 8 * 4 = 256 zero bytes: neither drawing call may touch the target when there is no
        // image.
        EXPECT_EQ(contextBytes(target), std::vector<uint8_t>(8 * 8 * 4, 0));
    }
}

TEST_F(X11GraphicTest, NamesGammaFactorsAndTheLoaderPass)
{
    // The name is the file name up to its extension, cut at 30 characters. "k.png" gives "k", 40
    // letters give 30, and "knob", which has no extension, gives an empty name.
    const struct
    {
        std::string file, name;
    } names[] = {{"k.png", "k"}, {"knob", ""}, {std::string(40, 'n') + ".png", std::string(30, 'n')}};
    for (const auto& c : names)
    {
        HB_X11_Graphic graphic(&viewMan, "/skin/" + c.file, 0);
        EXPECT_EQ(graphic.getName(), c.name);
        EXPECT_EQ(graphic.getFileName(), c.file.substr(0, HB_X11_Graphic::kMaxStoredFileName));
    }
    const float factors[] = {1.3f, 1.15f, 1.f, 0.9f, 0.8f, 1.f};
    for (int gamma = 0; gamma < 6; ++gamma)
        EXPECT_EQ(HB_X11_Graphic::gammaFactor(gamma), factors[gamma]);

    // a pass leaves a decode that needs no graphic; the next pass takes up its picture
    auto* graphic = new HB_X11_Graphic(&viewMan, writePng("pass.png", colourTestPicture(false)), 0);
    viewMan.addGraphic(graphic);
    graphic->attach(nullptr);
    HB_ImageLoadPass pass;
    viewMan.getObjectHost()->broadcast(nullptr, HB_Graphic::kFlagGraphic, HB_Graphic::kMessageLoadImages, 0,
                                       &pass);
    // A pass gathers work and doesn't do it: the graphic adds a decode and counts as served, but
    // stays unloaded until run has put the picture where the next pass finds it.
    ASSERT_EQ(pass.served, 1);
    ASSERT_EQ(pass.decodes.size(), 1u);
    EXPECT_FALSE(graphic->isLoaded());
    EXPECT_FALSE(pass.decodes[0].run());
    HB_ImageLoadPass next;
    viewMan.getObjectHost()->broadcast(nullptr, HB_Graphic::kFlagGraphic, HB_Graphic::kMessageLoadImages, 0,
                                       &next);
    EXPECT_EQ(next.served, 0);
    EXPECT_TRUE(graphic->isLoaded());
    // After the second pass the graphic counts as loaded but still reports a height of 1; the
    // picture's 12 rows show after applyDecoded.
    EXPECT_EQ(graphic->getPixelHeight(), 1.f);
    graphic->applyDecoded();
    EXPECT_EQ(graphic->getPixelHeight(), 12.f);

    // a file whose decode failed is marked and never served again
    auto* broken = new HB_X11_Graphic(&viewMan, (folder / "gone.png").string(), 0);
    viewMan.addGraphic(broken);
    broken->attach(nullptr);
    HB_ImageLoadPass first;
    viewMan.getObjectHost()->broadcast(nullptr, HB_Graphic::kFlagGraphic, HB_Graphic::kMessageLoadImages, 0,
                                       &first);
    ASSERT_EQ(first.decodes.size(), 1u);
    EXPECT_TRUE(first.decodes[0].run());
    // The one who runs the decodes collects the keys of those that failed. The next pass gets a
    // pointer to that set, so the set has to outlive the broadcast.
    const std::set<std::string> failed = {first.decodes[0].key};
    HB_ImageLoadPass second;
    second.failedKeys = &failed;
    viewMan.getObjectHost()->broadcast(nullptr, HB_Graphic::kFlagGraphic, HB_Graphic::kMessageLoadImages, 0,
                                       &second);
    EXPECT_EQ(second.served, 0);
    EXPECT_TRUE(broken->hasLoadFailed());
}

TEST_F(X11GraphicTest, TheLoaderDecodesWhileTheGuiDrawsAndReleases)
{
    // the loader thread's pass and a second graphic of the file work while the GUI thread draws,
    // releases and rebuilds: every draw holds the pixels it reads
    const std::string path = writePng("race.png", colourTestPicture(true));
    auto* graphic = new HB_X11_Graphic(&viewMan, path, 0);
    viewMan.addGraphic(graphic);
    graphic->attach(nullptr);
    HB_X11_Graphic other(&viewMan, path, 0);
    HB_X11_Context target(16, 12);
    HB_ImageLoadPass pass;
    graphic->receiveMessage(nullptr, HB_Graphic::kMessageLoadImages, 0, &pass);
    ASSERT_EQ(pass.decodes.size(), 1u);
    std::atomic<bool> stop{false};
    std::thread loader(
        [&]
        {
            while (!stop)
            {
                // Running the same decode again and again keeps putting a picture into the shared
                // cache, while the other graphic's release takes it out, so the GUI thread meets
                // both states.
                pass.decodes[0].run();
                other.load();
                other.releaseImage(false); // drops the shared cache entry
            }
        });
    // Every third round releases after drawing and every seventh rebuilds, so round 21 does both
    // and round 22 has to draw from whatever that left behind.
    for (int i = 0; i < 300; ++i)
    {
        graphic->drawDefault(&target, {0.f, 0.f, 16.f, 12.f}, 0.f);
        if (i % 3 == 0) graphic->releaseImage(false);
        if (i % 7 == 0) graphic->rebuildImage(false);
    }
    stop = true;
    loader.join();
    // The target is checked after join, when no other thread is working on the images.
    expectPremultiplied(target);
    EXPECT_EQ(graphic->getWidth(), 16.f);
}

TEST(HB_X11_Graphic, ImagesAndTurnedFramesAreSavedForViewing)
{
    TempFolder temp;
    HB_ViewMan viewMan;
    const auto folder = std::filesystem::path(temp.path());
    // a pointer picture: a bar from the centre up, on a transparent square
    TestPicture pointer{32, 32, {}};
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x)
        {
            // The bar covers columns 14 to 17 in the upper half, and the ring lies between 12.5
            // and 15.5 pixels from the centre. Other pixels keep a colour but have alpha 0, so
            // they vanish once premultiplied.
            const bool bar = x >= 14 && x < 18 && y < 16;
            const bool ring = std::fabs(std::hypot(x - 15.5, y - 15.5) - 14) < 1.5;
            pointer.rgba.insert(pointer.rgba.end(),
                                {uint8_t(bar ? 250 : 90), uint8_t(bar ? 200 : 160), uint8_t(bar ? 60 : 230),
                                 uint8_t(bar || ring ? 255 : 0)});
        }
    auto* knob = new HB_MultiFrameGraphic(&viewMan, 0);
    knob->setName("knob_rot270");
    // The four frames hold the same picture, so a difference between the drawn knobs can't come
    // from the files.
    for (const char* frame : {"k0.png", "k1.png", "k2.png", "k3.png"})
    {
        writeTestFile(folder / frame, encodeTestPng(pointer, PngForm::Rgba8));
        knob->add(new HB_X11_Graphic(&viewMan, (folder / frame).string(), 0));
    }
    viewMan.addGraphic(knob);
    HB_X11_Context target(300, 80);
    target.setRGBA(0.1f, 0.1f, 0.12f, 1.f);
    target.fillRect({0.f, 0.f, 300.f, 80.f});
    const float values[] = {0.f, 0.2f, 0.45f, 0.7f, 0.95f};
    // The knobs start 58 pixels apart and are 48 wide; the last one covers 242 to 290 and stays
    // inside the 300 pixels.
    for (int i = 0; i < 5; ++i)
        knob->draw(&target, {10.f + 58.f * i, 12.f, 48.f, 48.f}, nullptr, nullptr, values[i], 0.f, 1.f);
    expectPremultiplied(target);
    // the first knob is untouched by rotation: its bar points straight up
    const auto* p = reinterpret_cast<const uint8_t*>(target.getPixels());
    // Pixel (34, 20) lies 24 right and 8 down in the first knob. Scaled from 48 to 32 that is
    // about (16, 5) in the picture, inside the bar, whose red is 250; the ring's red is 90 and the
    // background's about 26.
    EXPECT_GT(p[(20 * 300 + 34) * 4], 200);
    // The picture goes below the working directory and not into the temporary folder, so it is
    // still there after the test.
    const auto screens = std::filesystem::current_path() / "HB_View-screens";
    std::filesystem::create_directories(screens);
    EXPECT_TRUE(writeContextPng(target, (screens / "knob-frames.png").string()));
}

namespace
{

// Counts the image-rebuilt messages that reach the controls.
class RebuiltListener : public HB_Object
{
  public:
    explicit RebuiltListener(HB_ObjectHost* host)
    {
        // The control flag is set before the object joins the host, so that messages broadcast to
        // controls find it with the flag in place.
        mClassFlags = HB_GuiObject::kFlagControl;
        setHost(host);
    }
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override
    {
        if (message == HB_Graphic::kMessageImageRebuilt) rebuilt.push_back(data);
        HB_Object::receiveMessage(sender, message, value, data);
    }
    std::vector<void*> rebuilt;
};

} // namespace

TEST_F(X11GraphicTest, AttachLoadsWhenAskedAndRebuildingDecodesAgain)
{
    const std::string path = writePng("attach.png", colourTestPicture(false));
    auto* lazy = new HB_X11_Graphic(&viewMan, path, 0);
    viewMan.addGraphic(lazy);
    lazy->attach(nullptr);
    EXPECT_FALSE(lazy->isLoaded());
    viewMan.getGraphics().loadOnAttach = true;
    auto* eager = new HB_X11_Graphic(&viewMan, path, 0);
    viewMan.addGraphic(eager);
    eager->attach(nullptr);
    EXPECT_TRUE(eager->isLoaded());

    RebuiltListener listener(viewMan.getObjectHost());
    const int64_t before = HB_X11_Graphic::getDecodeCount();
    // Rebuilding decodes again although the image is already loaded, and it announces the graphic
    // itself as the message's data.
    EXPECT_FALSE(eager->rebuildImage(false));
    EXPECT_EQ(HB_X11_Graphic::getDecodeCount(), before + 1);
    EXPECT_EQ(listener.rebuilt, std::vector<void*>{eager});
    EXPECT_FALSE(lazy->rebuildImage(false)); // nothing loaded: nothing to rebuild
    EXPECT_EQ(listener.rebuilt.size(), 1u);
    // The listener leaves the host while it is still whole, since it is a local object and the
    // host belongs to the longer-lived fixture.
    listener.setHost(nullptr);
}

TEST_F(X11GraphicTest, AGraphicDrawnIntoANewPictureBecomesAnImageGraphic)
{
    HB_X11_Graphic source(&viewMan, writePng("source.png", colourTestPicture(false)), 0);
    // This graphic isn't handed to the view manager, so the test owns it and deletes it through
    // the unique_ptr.
    std::unique_ptr<HB_X11_Graphic> made(
        HB_X11_Graphic::create(source, 16, 12, "a name longer than thirty characters"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(std::string(made->getName()),
              std::string("a name longer than thirty characters").substr(0, 30));
    EXPECT_EQ(made->getWidth(), 16.f);
    EXPECT_EQ(made->getPixelHeight(), 12.f);
    EXPECT_FALSE(made->hasTransparency());
    HB_X11_Context target(16, 12);
    made->drawDefault(&target, {0.f, 0.f, 16.f, 12.f}, 0.f);
    EXPECT_EQ(contextBytes(target), colourTestPicture(false).rgba);
    // A picture without pixels can't be made; create reports that with null, so its result has to
    // be checked before use.
    EXPECT_EQ(HB_X11_Graphic::create(source, 0, 0, "empty"), nullptr);
}
