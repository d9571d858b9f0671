/*
 * Writes a 4 x 4 context as a PNG, reads it back with libpng and compares the first row with its
 * unpremultiplied values.
 */
#include "Support/PixelTestRig.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>

TEST(PixelTestRig, ThePngHoldsTheUnpremultipliedPixels)
{
    PixelTestContext ctx(4, 4);
    // Each channel is divided by its alpha on writing: 0x80008000 has green 128 at alpha 128 and
    // becomes 255, and 0x40404040 becomes white at alpha 64. The pixel with alpha 0 stays all
    // zero.
    const uint32_t pixels[4] = {0xff0000ffu, 0x80008000u, 0x00000000u,
                                0x40404040u}; // a row, red in the low byte
    std::memcpy(ctx.getPixels(), pixels, sizeof pixels);
    TempFolder folder;
    const std::string path = folder.path() + "/four.png";
    ASSERT_TRUE(writeContextPng(ctx, path));

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> read(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, read.data(), 0, nullptr));
    EXPECT_EQ(image.width, 4u);
    EXPECT_EQ(image.height, 4u);
    // Four pixels of 4 bytes make the 16 bytes of the first row.
    const std::vector<uint8_t> firstRow(read.begin(), read.begin() + 16);
    EXPECT_EQ(firstRow,
              (std::vector<uint8_t>{255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 0, 0, 255, 255, 255, 64}));
    // The parent folders do not exist, so the writer must report failure by returning false.
    EXPECT_FALSE(writeContextPng(ctx, folder.path() + "/missing/folder/x.png"));
}
