/*
 * Decodes a PNG held in memory into a caller-supplied buffer and, separately, loads a file's bytes
 * for it. decode checks the signature, sets up libpng and hands over to decodeRows, which reads
 * the header, tests the limits, fixes the output layout, asks for the buffer and fills it. One
 * ReadState serves both libpng callbacks: readBytes advances its offset and onError leaves the
 * reason in it before jumping back. Alpha is multiplied in only after libpng has finished with the
 * rows.
 */
#include "png/PngDecoder.h"

#include <png.h>

#include <cstdio>
#include <cstring>

namespace HB_Png
{

namespace
{

constexpr uint64_t kMostDeflateRatio = 1032;

struct ReadState
{
    const uint8_t* data;
    size_t size;
    size_t offset = 0;
    char message[160] = {};
};

void readBytes(png_structp png, png_bytep out, png_size_t length)
{
    auto* state = static_cast<ReadState*>(png_get_io_ptr(png));
    // offset never passes size, so the subtraction cannot wrap, whereas offset + length could.
    // png_error does not return, so the copy below runs only when enough bytes are left.
    if (length > state->size - state->offset) png_error(png, "the file ends early");
    std::memcpy(out, state->data + state->offset, length);
    state->offset += length;
}

void onError(png_structp png, png_const_charp message)
{
    auto* state = static_cast<ReadState*>(png_get_error_ptr(png));
    // Copied before the jump, because the text may sit in a libpng stack frame that the jump
    // discards; longer texts are cut to 159 characters.
    std::snprintf(state->message, sizeof state->message, "%s", message ? message : "damaged data");
    // libpng requires that an error handler never return; this lands at the setjmp in decodeRows.
    png_longjmp(png, 1);
}

// Replaces libpng's default handler, which would print to stderr; decoding goes on after a
// warning.
void onWarning(png_structp, png_const_charp)
{
}

// Expands every form to 8-bit RGBA; false when the result would not be 4 bytes a pixel.
bool setTransforms(png_structp png, png_infop info)
{
    const int colourType = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (depth == 16) png_set_scale_16(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    // Opaque alpha is added only where neither an alpha channel nor tRNS supplies the fourth byte:
    // RGB 10, 20, 30 becomes 10, 20, 30, 255.
    if (!(colourType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // Makes png_get_rowbytes describe the transformed rows, so it must follow every png_set call
    // above; a row 100 pixels wide must now take 400 bytes.
    png_read_update_info(png, info);
    return png_get_rowbytes(png, info) == size_t{png_get_image_width(png, info)} * 4;
}

void premultiply(uint8_t* pixels, uint64_t count)
{
    for (uint64_t i = 0; i < count; ++i, pixels += 4)
    {
        const unsigned a = pixels[3];
        if (a == 255) continue;
        // Adding 127 rounds to nearest: colour 200 at alpha 128 gives (25600 + 127) / 255 = 100.
        // Alpha 0 gives 0.
        for (int c = 0; c < 3; ++c)
            pixels[c] = static_cast<uint8_t>((pixels[c] * a + 127) / 255);
    }
}

// The libpng part: no object with a destructor lives between its setjmp and a longjmp.
bool decodeRows(ReadState& state, png_structp png, png_infop info, const PixelAllocator& allocate,
                std::vector<png_bytep>& rows, uint8_t*& pixels, uint32_t& width, uint32_t& height)
{
    // Any libpng error below returns here a second time. rows, pixels and the sizes are the
    // caller's variables, so they outlive the jump.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, &state, readBytes);
    // Set before png_read_info so that libpng itself rejects an oversized header.
    png_set_user_limits(png, kMaxSide, kMaxSide);
    png_set_chunk_malloc_max(png, 8u << 20);
    png_read_info(png, info);
    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    // The side limit is not enough: 16384 x 16384 is eight times kMaxPixels. The product is taken
    // in 64 bits.
    if (width == 0 || height == 0 || uint64_t{width} * height > kMaxPixels)
    {
        std::snprintf(state.message, sizeof state.message, "%u x %u pixels is beyond the limit", width,
                      height);
        return false;
    }
    // Deflate packs at most 1032 bytes into one: a file too short for its declared rows is refused
    // before its pixels are allocated (a few bytes could otherwise ask for 128 MB).
    const uint64_t rowBytes = png_get_rowbytes(png, info);
    // Each row carries one filter byte. This must come before setTransforms, while rowBytes still
    // means the file's own packing: 1000 x 1000 RGBA needs 4001000 filtered bytes, so at least
    // 3876 bytes of file.
    const uint64_t filteredBytes = uint64_t{height} * (rowBytes + 1);
    if (rowBytes == 0 || state.size < filteredBytes / kMostDeflateRatio)
    {
        std::snprintf(state.message, sizeof state.message, "%zu bytes of data cannot hold %u x %u pixels",
                      state.size, width, height);
        return false;
    }
    if (!setTransforms(png, info))
    {
        std::snprintf(state.message, sizeof state.message, "unsupported pixel layout");
        return false;
    }
    // The buffer stays the allocator's: a later failure returns false without freeing it, possibly
    // with some rows already written.
    pixels = allocate(width, height);
    if (!pixels)
    {
        std::snprintf(state.message, sizeof state.message, "no memory for %u x %u pixels", width, height);
        return false;
    }
    rows.resize(height);
    for (uint32_t y = 0; y < height; ++y)
        rows[y] = pixels + size_t{y} * width * 4;
    png_read_image(png, rows.data());
    return true;
}

} // namespace

bool decode(const uint8_t* data, size_t size, const PixelAllocator& allocate, std::string* error)
{
    const auto fail = [error](const char* reason)
    {
        if (error) *error = reason;
        return false;
    };
    // The size test comes first because png_sig_cmp reads 8 bytes. The signature is not consumed;
    // libpng reads it again from offset 0.
    if (!data || size < 8 || png_sig_cmp(data, 0, 8) != 0) return fail("not a PNG file");
    ReadState state{data, size};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, onError, onWarning);
    if (!png) return fail("no memory for the PNG reader");
    png_infop info = png_create_info_struct(png);
    if (!info)
    {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return fail("no memory for the PNG reader");
    }
    std::vector<png_bytep> rows;
    uint8_t* pixels = nullptr;
    uint32_t width = 0, height = 0;
    const bool ok = decodeRows(state, png, info, allocate, rows, pixels, width, height);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) return fail(state.message[0] ? state.message : "damaged PNG data");
    premultiply(pixels, uint64_t{width} * height);
    return true;
}

bool readFile(const std::string& path, std::vector<uint8_t>& bytes, std::string* error)
{
    const auto fail = [&](const char* reason)
    {
        if (error) *error = reason;
        return false;
    };
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return fail("cannot open the file");
    bytes.clear();
    uint8_t chunk[65536];
    size_t n = 0;
    // fread gives 0 at the end and on an error alike, so ferror decides after the loop, before the
    // file is closed.
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
    {
        // Tested before appending, so bytes never grows past the limit; after a failure it may
        // hold the part read so far.
        if (bytes.size() + n > kMaxFileBytes)
        {
            std::fclose(file);
            return fail("the file is too large");
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    const bool readError = std::ferror(file) != 0;
    std::fclose(file);
    return readError ? fail("cannot read the file") : true;
}

} // namespace HB_Png
