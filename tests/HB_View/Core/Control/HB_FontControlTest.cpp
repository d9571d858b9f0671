/*
 * Checks how a font control gets its defaults from the preferences, resolves font names against
 * the font list, writes its properties and offers them in the edit menu. The fixture points a view
 * manager at a temporary fonts folder, and make() creates controls on it. Font list and
 * preferences are shared between controls, so the order in which controls come and go matters: the
 * list lasts as long as some font control exists, while preferences stay for the next one.
 */
#include "Core/Control/HB_FontControl.h"

#include "Drawing/HB_Font.h"
#include "TestSupport.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Skin/HB_ResourcePaths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

class TextBox : public HB_FontControl
{
  public:
    using HB_FontControl::HB_FontControl;
    const char* getTypeName() const override { return "TextBox"; }
};

// Counts requests rather than areas, then passes each on, so drawing works as usual.
class RedrawCountingViewMan : public HB_ViewMan
{
  public:
    using HB_ViewMan::HB_ViewMan;
    void addDirtyRect(const HB_Rect* rect) override
    {
        ++redraws;
        HB_ViewMan::addDirtyRect(rect);
    }
    int redraws = 0;
};

// An editor of the product "FontSynth" whose fonts folder holds two fonts.
class FontControlTest : public testing::Test
{
  protected:
    FontControlTest()
    {
        std::strcpy(product.sub, "FontSynth");
        viewMan.setProcessDescription(product);
        const fs::path fonts = fs::path(temp.path()) / "Fonts";
        fs::create_directories(fonts);
        // The list goes by file name alone: the contents are not fonts, and "notes.TTF" is left
        // out because of its upper-case extension.
        for (const char* file : {"Alpha.ttf", "Beta.ttf", "notes.TTF"})
            std::ofstream(fonts / file) << "not parsed by the list";
        viewMan.getResources().setResourcePath(kResourceFonts, fonts.string());
    }

    std::unique_ptr<TextBox> make()
    {
        const HB_Rect bounds{0, 0, 60, 20};
        auto box = std::make_unique<TextBox>(&viewMan, &bounds);
        // This name appears in the log messages and the PROPERTY lines that the tests compare.
        box->setName("Caption");
        return box;
    }

    // The order matters: the folder must exist before the XDG paths are redirected into it, and
    // both must be in place before the view manager is built. Destruction runs the other way
    // round, and a test's own controls are gone before any of these members.
    TempFolder temp;
    ScopedXdgFolders xdg{temp.path()};
    HB_ProcessDescription product{};
    RedrawCountingViewMan viewMan{nullptr, 0, nullptr};
};

std::string outputOf(HB_ViewControl& control)
{
    char* text = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&text, &size);
    control.outputProperties(file);
    std::fclose(file);
    std::string out(text, size);
    std::free(text);
    return out;
}

} // namespace

TEST_F(FontControlTest, DefaultsComeFromTheFontPreferencesWhichTheFirstControlCreates)
{
    {
        // Lives in its own block so that its destruction, which brings the number of list users
        // from 1 to 0, can be checked straight afterwards.
        auto box = make();
        EXPECT_EQ((std::vector<float>{float(box->getFontAlignment()), float(box->getFontVAlignment()),
                                      box->getFontSize(), box->getFontVOffset()}),
                  (std::vector<float>{1.f, 1.f, 9.f, -2.f}));
        EXPECT_EQ(box->getFont(), nullptr);
        // The defaults were not set by the test; creating the control stored them, with the size
        // written to two decimals.
        EXPECT_STREQ(viewMan.getPreference("Font", "FontAlignment", 0), "1");
        EXPECT_STREQ(viewMan.getPreference("Font", "FontSize", 0), "9.00");
        EXPECT_EQ(HB_Font::getFontListUsers(), 1);
    }
    EXPECT_EQ(HB_Font::getFontListUsers(), 0); // the last font control deletes the list
    EXPECT_EQ(HB_Font::getFontList(), nullptr);

    viewMan.setPreference("Font", "FontSize", "12", 0, 0, false);
    viewMan.setPreference("Font", "FontAlignment", "2", 0, 0, false);
    // Preferences are read when a control is created, so this one starts with size 12 and
    // alignment 2 instead of 9 and 1.
    auto box = make();
    EXPECT_EQ(box->getFontSize(), 12.f);
    EXPECT_EQ(box->getFontAlignment(), 2);
}

TEST_F(FontControlTest, TheFontPropertyNamesAFontOfTheListAndIsWrittenBack)
{
    auto box = make();
    const struct
    {
        const char* value;
        const char* font; // null: no font
        bool logged;
    } cases[] = {{"Beta", "Beta", false}, {"", "Alpha", false}, {"Gamma", nullptr, true}, {"notes", nullptr, true}};
    for (const auto& c : cases)
    {
        LogCapture log;
        box->setProperty("font", 0, c.value);
        // A name that is not in the list clears the font instead of keeping the previous one, and
        // the failure is logged with the control's name.
        EXPECT_STREQ(box->getFont() ? box->getFont()->getName() : nullptr, c.font) << c.value;
        EXPECT_EQ(log.contains(std::string("Caption - Font unavailable: ") + c.value), c.logged) << c.value;
    }
    // The last case left the control without a font, so one is set again before copying and
    // writing.
    box->setProperty("font", 0, "Beta");
    box->setProperty("FontVAlignment", 0, "bottom");
    box->setProperty("FontSize", 0, "14");
    EXPECT_EQ(box->getFontVAlignment(), 2);
    auto copy = make();
    box->copyPropertiesTo(copy.get());
    // Compares pointers: the copy refers to the same entry of the font list, not to a font of its
    // own.
    EXPECT_EQ(copy->getFont(), box->getFont());
    EXPECT_EQ((std::vector<float>{copy->getFontSize(), float(copy->getFontVAlignment())}),
              (std::vector<float>{14.f, 2.f}));
    // Only what differs from the defaults is written, so the untouched horizontal alignment is
    // missing. Each line begins with a line break and the last has none after it; alignment 2 is
    // written as the word "bottom".
    EXPECT_EQ(outputOf(*box), "\nPROPERTY control='Caption' name='font' id='0' value='Beta'"
                              "\nPROPERTY control='Caption' name='FontSize' id='0' value='14.00'"
                              "\nPROPERTY control='Caption' name='FontVAlignment' id='0' value='bottom'");
}

TEST_F(FontControlTest, TheEditMenuOffersFontsAndSizes)
{
    auto box = make();
    box->setVisible(true);
    box->setProperty("font", 0, "Beta");
    box->performEditMenu({5.f, 5.f}, true);
    std::vector<std::string> sizes, fonts;
    const HB_NativeMenuEntry* twelve = nullptr;
    // Menu entries are numbered from 1, so the count itself is a valid index.
    for (int32_t n = 1; n <= viewMan.getNativeMenuCount(); ++n)
    {
        const HB_NativeMenuEntry* entry = viewMan.getNativeMenuEntry(n);
        if (entry->id == HB_FontControl::kSizeItem) sizes.emplace_back(entry->title);
        // Flag 0x40000 marks the current font; the star makes it visible in the comparison, giving
        // "Beta*" here.
        if (entry->id == HB_FontControl::kFontItem)
            fonts.push_back(std::string(entry->title) + ((entry->flags & 0x40000) ? "*" : ""));
        if (entry->id == HB_FontControl::kSizeItem && std::strcmp(entry->title, "12px") == 0) twelve = entry;
    }
    EXPECT_EQ(sizes, (std::vector<std::string>{"6px", "7px", "8px", "9px", "10px", "11px", "12px", "13px", "14px",
                                               "18px", "22px", "28px", "36px", "48px", "72px"}));
    EXPECT_EQ(fonts, (std::vector<std::string>{"Alpha", "Beta*"}));
    EXPECT_EQ(HB_FontControl::kSizeItem, 0x10017) << "the size items' tag";
    ASSERT_NE(twelve, nullptr);

    // Taken just before the choice, since earlier steps may already have asked for redraws.
    const int redraws = viewMan.redraws;
    box->handleMenuPerformed({5.f, 5.f}, HB_FontControl::kEditMenuSource, true, twelve);
    EXPECT_EQ(box->getFontSize(), 12.f);
    EXPECT_GT(viewMan.redraws, redraws);
    // Without a chosen entry the call must cope with the null pointer and still return 1.
    EXPECT_EQ(box->handleMenuPerformed({5.f, 5.f}, HB_FontControl::kEditMenuSource, false, nullptr), 1);
}
