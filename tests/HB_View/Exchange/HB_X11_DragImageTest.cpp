#include "Exchange/HB_X11_DragImage.h"

#include "Drawing/HB_X11_Context.h"
#include "Support/PixelTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{

uint8_t dragImageChannel(HB_X11_Context& context, int x, int y, int channel)
{
    const uint32_t pixel =
        context.getPixels()[static_cast<size_t>(y) * static_cast<size_t>(context.getStride()) + x];
    return static_cast<uint8_t>(pixel >> (8 * channel)); // byte 0 red to byte 3 alpha
}

} // namespace

TEST(HB_X11_DragImage, AnItemIsLabelledByItsFileOrPromisedName)
{
    HB_Clipboard::Item file, folder, promised, value, empty;
    file.addFile("/presets/Pads/Warm Pad.vqp", HB_Clipboard::kVQPPreset);
    folder.addFile("/presets/Pads/", HB_Clipboard::kFolder);
    promised.addFilePromise([](HB_Clipboard::Item&, const std::string&)
                            { return std::optional<std::string>(); },
                            HB_Clipboard::kFile);
    promised.setUserData(HB_Clipboard::kDropName, std::string("Bass 1.vqp"));
    value.addValue("0.5", HB_Clipboard::kText);
    const struct
    {
        const HB_Clipboard::Item* item;
        const char* label;
    } cases[] = {
        {&file, "Warm Pad.vqp"}, {&folder, "Pads"}, {&promised, "Bass 1.vqp"},
        {&value, "Item"},        {&empty, "Item"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(HB_X11_DragImage::labelOf(*test.item), test.label);
}

TEST(HB_X11_DragImage, TheLabelIsWhiteOnATranslucentRoundedGreyBand)
{
    const auto image = HB_X11_DragImage::draw("Warm Pad.vqp", 11.f);
    ASSERT_NE(image, nullptr);
    HB_X11_Context measure(1, 1);
    measure.setFontSize(11.f);
    EXPECT_EQ(image->getWidth(), static_cast<int>(std::ceil(measure.getTextWidth("Warm Pad.vqp"))) + 4);
    const int middle = image->getHeight() / 2;
    EXPECT_EQ(dragImageChannel(*image, 0, 0, 3), 0) << "the corner is rounded off";
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_NEAR(dragImageChannel(*image, 1, middle, channel), 102, 2) << "grey 0.5 at 0.8, premultiplied";
    EXPECT_NEAR(dragImageChannel(*image, 1, middle, 3), 204, 2);
    uint8_t brightest = 0;
    for (int x = 2; x < image->getWidth() - 2; ++x)
        for (int y = 0; y < image->getHeight(); ++y)
            brightest = std::max(brightest, dragImageChannel(*image, x, y, 0));
    EXPECT_GT(brightest, 200) << "white text over the band";
    expectPremultiplied(*image);
}
