/*
 * Tests the rig with a small fader whose results can be worked out by hand, and tests the picture
 * comparer by itself. faderOptions supplies the control type and a parameter at 0.25, and
 * kFaderSkin places the fader and connects the two. The rig tests then drag it, use its menu or
 * read its pixels. The comparer tests need no rig: they draw into a plain pixel context and use
 * ScopedBless to decide whether expectImage writes a reference or checks against it.
 */
#include "Support/ViewTestRig.h"

#include "ViewMan/Menus/HB_Menu.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace
{

// A vertical fader: a drag moves its value by 1/100 per unit, Shift by 1/1000; the context menu
// offers "Half"; it draws its value as a bar from the bottom.
class RigFader : public viewcoretest::TestControl
{
  public:
    RigFader(HB_ViewMan* viewMan, const HB_Rect* bounds) : TestControl(viewMan, *bounds) {}
    const char* getTypeName() const override { return "RigFader"; }
    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds) { return new RigFader(viewMan, bounds); }

    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override
    {
        if (modifiers & kModifierContext)
        {
            HB_Menu::Menu menu(getViewMan(), 0);
            // The action runs when the test chooses the entry, after mouseDown has returned, so it
            // captures the fader and nothing local.
            menu.addAction("Half", true, [this] { set(0.5f); });
            getViewMan()->showMenuAt(*p, 0, menu);
            return false;
        }
        // Moves are measured from the press, not from the previous move, so the number of steps in
        // a drag doesn't change where it ends.
        mStartY = p->y;
        mStartValue = getValue(kValue);
        return true;
    }
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override
    {
        // y grows downwards, so moving up raises the value: pressed at y 50 with 0.25, a move to y
        // 30 gives 0.25 + 20 * 0.01 = 0.45.
        const float perUnit = modifiers & kModifierFine ? 0.001f : 0.01f;
        set(mStartValue + (mStartY - p->y) * perUnit);
        return false;
    }
    void draw(HB_Context* context, const HB_Rect&) override
    {
        const HB_Rect b = getBounds();
        context->setRGBA32(0x404850ffu);
        context->fillRect(b);
        // At 0.25 the 80 unit high fader gets a bar of 20 units, from y 70 to 90.
        const float h = b.h * getValue(kValue);
        context->setRGBA32(0xf0a020ffu);
        context->fillRect({b.x, b.y + b.h - h, b.w, h});
    }

  private:
    void set(float value)
    {
        // Clamped before sending, so a drag past either end sends 0 or 1.
        value = std::clamp(value, 0.f, 1.f);
        setAndSendParameterValue(kValue, &value);
        invalidate();
    }
    float mStartY = 0.f, mStartValue = 0.f;
};

const char kFaderSkin[] = "CONTROL type='RigFader' name='Level' parent='root' bounds='20 10 20 80'\n"
                          "PARAMETER control='Level' port='Value' module='Osc1' parameter='Level'\n";

ViewTestRig::Options faderOptions()
{
    ViewTestRig::Options options;
    options.parameters = [](RigBridge& b) {
        HB_parameter level = viewcoretest::floatParameter("Level", 0.f, 1.f);
        level.flags |= kParamFlagAutomatable;
        b.add(level, 1, 0.25f);
    };
    // The name has to match the type in kFaderSkin, since the skin reader creates the control by
    // it.
    options.controlTypes.push_back(HB_ControlTypeInfo{"RigFader", 20, 80, 0, RigFader::create});
    return options;
}

// Sets or clears HB_TEST_BLESS while alive.
class ScopedBless
{
  public:
    explicit ScopedBless(bool on)
    {
        // Copied into a string because the pointer from getenv may not survive the setenv or
        // unsetenv that follows. An empty mSaved means the variable was unset, and the destructor
        // then unsets it again.
        if (const char* v = std::getenv("HB_TEST_BLESS")) mSaved = v;
        if (on) setenv("HB_TEST_BLESS", "1", 1);
        else unsetenv("HB_TEST_BLESS");
    }
    ~ScopedBless()
    {
        if (mSaved) setenv("HB_TEST_BLESS", mSaved->c_str(), 1);
        else unsetenv("HB_TEST_BLESS");
    }

  private:
    std::optional<std::string> mSaved;
};

} // namespace

TEST(ViewTestRig, ADragReachesTheParameterWithOneGestureAndOneUndoStep)
{
    ViewTestRig rig(kFaderSkin, 100, 100, faderOptions());
    // The cases build on each other and must keep their order: 0.25 + 0.20 = 0.45, then 0.45 -
    // 0.10 = 0.35, then with the fine modifier 0.35 + 50 * 0.001 = 0.40.
    const struct
    {
        float dy;
        uint32_t modifiers;
        float expected;
    } cases[] = {{-20.f, 0, 0.45f}, {10.f, 0, 0.35f}, {-50.f, HB_ViewControl::kModifierFine, 0.40f}};
    for (const auto& c : cases)
    {
        rig.bridge().gestures.clear();
        rig.viewMan().undoSteps.clear();
        rig.drag("Level", 0.f, c.dy, c.modifiers);
        EXPECT_NEAR(rig.lastSent("Level"), c.expected, 1e-5f) << c.dy;
        EXPECT_EQ(rig.gestures(), (std::vector<std::string>{"begin Level", "end Level"}));
        EXPECT_EQ(rig.undoSteps(), std::vector<std::string>{"Change Parameter"});
    }
}

TEST(ViewTestRig, AMenuChoiceRunsItsAction)
{
    ViewTestRig rig(kFaderSkin, 100, 100, faderOptions());
    rig.rightClick("Level");
    EXPECT_EQ(rig.menuItems(), std::vector<std::string>{"Half"});
    // A title that isn't in the menu is refused and leaves the menu open, so "Half" can still be
    // chosen next.
    EXPECT_FALSE(rig.chooseMenu("Quarter"));
    ASSERT_TRUE(rig.chooseMenu("Half"));
    EXPECT_EQ(rig.lastSent("Level"), 0.5f);
}

TEST(ViewTestRig, TheFirstPictureShowsTheValueFromTheTable)
{
    ViewTestRig rig(kFaderSkin, 60, 100, faderOptions());
    // The fader covers x 20 to 40 and y 10 to 90, so 5,5 is bare root, while 30,20 and 30,85 lie
    // on either side of the bar's top at y 70.
    EXPECT_EQ(rig.context().pixel(5, 5), (Pixel{0x20, 0x24, 0x28, 0xff})) << "background";
    EXPECT_EQ(rig.context().pixel(30, 20), (Pixel{0x40, 0x48, 0x50, 0xff})) << "above the bar";
    EXPECT_EQ(rig.context().pixel(30, 85), (Pixel{0xf0, 0xa0, 0x20, 0xff})) << "the bar at 0.25";
    rig.expectImage("tests/data/HB_View/Rig/fader-quarter.png");
}

TEST(ReferenceImage, AMissingReferenceFailsAndLeavesThePictureBesideIt)
{
    PixelTestContext ctx(4, 4);
    ctx.setRGBA32(0x00ff00ffu);
    ctx.fillRect({0.f, 0.f, 4.f, 4.f});
    TempFolder folder;
    const std::string reference = folder.path() + "/green.png";
    // Without this, a run started with blessing on would write the reference instead of failing.
    ScopedBless plain(false);
    EXPECT_NONFATAL_FAILURE(expectImage(ctx, reference), "no reference picture");
    EXPECT_FALSE(std::filesystem::exists(reference)) << "only blessing writes a reference";
    EXPECT_TRUE(std::filesystem::exists(folder.path() + "/green.new.png"));
}

TEST(ReferenceImage, TheComparerCatchesAChangedPictureAndToleratesSmallOnes)
{
    PixelTestContext ctx(8, 8);
    ctx.setRGBA32(0x3060c0ffu);
    ctx.fillRect({0.f, 0.f, 8.f, 8.f});
    TempFolder folder;
    const std::string reference = folder.path() + "/blue.png";
    {
        // The inner scope ends blessing as soon as the reference is written, so later calls
        // compare.
        ScopedBless bless(true);
        expectImage(ctx, reference);
    }
    ASSERT_TRUE(std::filesystem::exists(reference));
    ScopedBless plain(false);
    expectImage(ctx, reference); // the same picture

    // The tolerance is inclusive: a change of 2 passes at 2, and 3 does not.
    const struct
    {
        int channelChange, tolerance;
        bool matches;
    } cases[] = {{2, 2, true}, {3, 2, false}, {40, 2, false}, {40, 40, true}};
    for (const auto& c : cases)
    {
        PixelTestContext changed(8, 8);
        std::memcpy(changed.getPixels(), ctx.getPixels(), 8 * 8 * 4);
        // Changes the second byte, green, of the pixel at x 6, y 5, which the report must then
        // name. Green starts at 0x60, so adding 40 doesn't wrap.
        reinterpret_cast<uint8_t*>(changed.getPixels())[(5 * 8 + 6) * 4 + 1] += static_cast<uint8_t>(c.channelChange);
        const ImageComparison result = compareWithReference(changed, reference, c.tolerance);
        EXPECT_EQ(result.matches, c.matches) << c.channelChange << " " << c.tolerance << ": " << result.report;
        if (!c.matches) { EXPECT_NE(result.report.find("first at 6,5"), std::string::npos) << result.report; }
    }
    PixelTestContext changed(8, 8);
    std::memcpy(changed.getPixels(), ctx.getPixels(), 8 * 8 * 4);
    // This word has the same bytes in either byte order, opaque red, and differs from the blue by
    // far more than the default tolerance.
    changed.getPixels()[0] = 0xff0000ffu;
    EXPECT_NONFATAL_FAILURE(expectImage(changed, reference), "1 pixels differ");
    PixelTestContext larger(9, 8);
    EXPECT_NONFATAL_FAILURE(expectImage(larger, reference), "is 8x8, the picture 9x8");
}
