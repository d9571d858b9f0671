/*
 * Checks the picture that follows the pointer during a drag, by drawing it into an off-screen
 * context and reading the pixels back. A label comes from the item's file name or promised name,
 * and is drawn in white on a translucent grey band. When a style gives a frame, the picture takes
 * that size and puts the icon and the text inside it; without one, the style only replaces the
 * text or font size of the plain label. Expected text widths are measured with a second, one-pixel
 * context, so they follow the font in use.
 */
#include "Exchange/HB_X11_DragImage.h"

#include "Drawing/HB_Graphic.h"
#include "Drawing/HB_X11_Context.h"
#include "Support/PixelTestRig.h"
#include "Support/ReferenceImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{

// The stride counts pixels, not bytes, because it indexes an array of 32-bit words. Colour
// channels come back premultiplied by alpha, as they are stored.
uint8_t dragImageChannel(HB_X11_Context& context, int x, int y, int channel)
{
    const uint32_t pixel =
        context.getPixels()[static_cast<size_t>(y) * static_cast<size_t>(context.getStride()) + x];
    return static_cast<uint8_t>(pixel >> (8 * channel)); // byte 0 red to byte 3 alpha
}

// A folder icon's stand-in: its frame filled with one opaque orange.
class DragIconGraphic : public HB_Graphic
{
  public:
    DragIconGraphic() : HB_Graphic(nullptr, 0)
    {
        setWidth(14.f);
        setHeight(14.f);
    }
    void draw(HB_Context* context, const HB_Rect& rect, HB_Colour*, HB_Colour*, float, float, float) override
    {
        // The word holds red in its top byte and alpha in its lowest, the reverse of the stored
        // pixel that dragImageChannel takes apart.
        context->setRGBA32(0xe09030ffu);
        context->fillRect(rect);
    }
};

// A folder row's picture as the folder tree describes it, at line height 16.
HB_Clipboard::DragLabelStyle folderRowStyle(HB_Graphic* icon)
{
    HB_Clipboard::DragLabelStyle style;
    style.frame = {0.f, 0.f, 120.f, 16.f};
    style.iconFrame = {0.f, 2.5f, 14.f, 14.f};
    style.icon = icon;
    // The x of 12 is a distance from the icon's right edge, so the text starts at 14 + 12 = 26;
    // without an icon it counts from the left of the frame.
    style.textFrame = {12.f, -2.f, 0.f, 16.f};
    style.text = "Pads";
    style.fontSize = 11.f;
    return style;
}

// The columns in which a pixel is near white.
std::vector<int> whiteColumns(HB_X11_Context& image)
{
    // Red and blue are both tested so that the orange icon does not count: its red is 224 but its
    // blue only 48, and the grey band reaches about 102. A column is entered once, and in rising
    // order, so front and back are the leftmost and rightmost white columns.
    std::vector<int> columns;
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = 0; y < image.getHeight(); ++y)
            if (dragImageChannel(image, x, y, 0) > 200 && dragImageChannel(image, x, y, 2) > 200)
            {
                columns.push_back(x);
                break;
            }
    return columns;
}

} // namespace

TEST(HB_X11_DragImage, AnItemIsLabelledByItsFileOrPromisedName)
{
    HB_Clipboard::Item file, folder, promised, value, empty;
    file.addFile("/presets/Pads/Warm Pad.vqp", HB_Clipboard::kVQPPreset);
    // The trailing slash must not leave an empty name: the label is the last folder, Pads.
    folder.addFile("/presets/Pads/", HB_Clipboard::kFolder);
    // This promise yields no file, so the label can only come from kDropName, and labelling does
    // not depend on the file being made.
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
    // The band is the text width rounded up to whole pixels, plus 4 for the margins.
    EXPECT_EQ(image->getWidth(), static_cast<int>(std::ceil(measure.getTextWidth("Warm Pad.vqp"))) + 4);
    const int middle = image->getHeight() / 2;
    EXPECT_EQ(dragImageChannel(*image, 0, 0, 3), 0) << "the corner is rounded off";
    // Column 1 lies in the left margin, clear of the text. Grey is 0.5 x 0.8 x 255 = 102 and alpha
    // 0.8 x 255 = 204.
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_NEAR(dragImageChannel(*image, 1, middle, channel), 102, 2) << "grey 0.5 at 0.8, premultiplied";
    EXPECT_NEAR(dragImageChannel(*image, 1, middle, 3), 204, 2);
    // Red alone is enough to find the text, since the band's own red stays near 102.
    uint8_t brightest = 0;
    for (int x = 2; x < image->getWidth() - 2; ++x)
        for (int y = 0; y < image->getHeight(); ++y)
            brightest = std::max(brightest, dragImageChannel(*image, x, y, 0));
    EXPECT_GT(brightest, 200) << "white text over the band";
    expectPremultiplied(*image);
}

TEST(HB_X11_DragImage, AnInitiatorsPictureIsItsIconAndTextOnABandOverItsFrame)
{
    DragIconGraphic icon;
    HB_Clipboard::Item folder;
    folder.addFile("/presets/Local/Pads/", HB_Clipboard::kFolder);
    const auto image = HB_X11_DragImage::draw(folder, folderRowStyle(&icon));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getWidth(), 120);
    EXPECT_EQ(image->getHeight(), 16);
    // the icon in its frame, opaque
    EXPECT_EQ(dragImageChannel(*image, 7, 10, 0), 0xe0);
    EXPECT_EQ(dragImageChannel(*image, 7, 10, 1), 0x90);
    EXPECT_EQ(dragImageChannel(*image, 7, 10, 3), 0xff);
    // the name in white from the text distance right of the icon, not beyond its width
    HB_X11_Context measure(1, 1);
    measure.setFontSize(11.f);
    const int textRight = 26 + static_cast<int>(std::ceil(measure.getTextWidth("Pads")));
    const std::vector<int> white = whiteColumns(*image);
    ASSERT_FALSE(white.empty()) << "the name is drawn";
    EXPECT_GE(white.front(), 26);
    EXPECT_LE(white.back(), textRight);
    // the band fills the rest of the frame
    EXPECT_NEAR(dragImageChannel(*image, 100, 8, 0), 102, 2);
    EXPECT_NEAR(dragImageChannel(*image, 100, 8, 3), 204, 2);
    expectPremultiplied(*image);
    expectImage(*image, "tests/data/HB_View/Exchange/drag-picture-folder.png");

    // a packed folder comes without its icon: the name moves to the text distance
    HB_Clipboard::DragLabelStyle packed = folderRowStyle(nullptr);
    const auto plain = HB_X11_DragImage::draw(folder, packed);
    ASSERT_NE(plain, nullptr);
    // The same pixel was orange in the picture with the icon, so this shows that the band fills
    // the place of a missing icon.
    EXPECT_NEAR(dragImageChannel(*plain, 7, 10, 0), 102, 2) << "band, no icon";
    const std::vector<int> moved = whiteColumns(*plain);
    ASSERT_FALSE(moved.empty());
    EXPECT_GE(moved.front(), 12);
    EXPECT_LT(moved.front(), 26);
}

TEST(HB_X11_DragImage, WithoutAFrameTheLabelBandTakesTheStylesTextAndSize)
{
    HB_Clipboard::Item preset;
    preset.addFile("/presets/Pads/Warm Pad.vqp", HB_Clipboard::kVQPPreset);
    HB_Clipboard::DragLabelStyle none, named, sized;
    named.text = "Osc1";
    sized.fontSize = 15.f;
    // An empty style falls back to the file name at size 11. The other two styles set one field
    // each, which shows that text and font size are replaced independently.
    const struct
    {
        const HB_Clipboard::DragLabelStyle* style;
        const char* label;
        float fontSize;
    } cases[] = {{&none, "Warm Pad.vqp", 11.f}, {&named, "Osc1", 11.f}, {&sized, "Warm Pad.vqp", 15.f}};
    for (const auto& test : cases)
    {
        const auto image = HB_X11_DragImage::draw(preset, *test.style);
        const auto expected = HB_X11_DragImage::draw(test.label, test.fontSize);
        ASSERT_NE(image, nullptr);
        ASSERT_NE(expected, nullptr);
        EXPECT_EQ(image->getWidth(), expected->getWidth()) << test.label;
        EXPECT_EQ(image->getHeight(), expected->getHeight()) << test.label;
        // Compares whole rows, stride times height, so a picture drawn through a style has to
        // match the plain label pixel for pixel.
        EXPECT_TRUE(std::equal(image->getPixels(),
                               image->getPixels() + static_cast<size_t>(image->getStride()) * image->getHeight(),
                               expected->getPixels()))
            << test.label;
    }
}
