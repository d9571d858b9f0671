/*
 * Checks graphics from naming and script output through pixel adjustment and loading to the
 * drawing of multi-frame animations. RecordingImage stands in for real images: it loads by setting
 * a flag and appends its draws to a vector owned by the test, so frame choice, angle and opacity
 * can be read back without pixels. Graphics are reached either directly or through an HB_ViewMan,
 * which looks them up by name and broadcasts messages to them. For multi-frame graphics the name
 * matters, because parts of it such as _LED and _rot90 switch the way frames are picked.
 */
#include "Drawing/HB_Graphic.h"

#include "Drawing/HB_Colour.h"
#include "Drawing/HB_MultiFrameGraphic.h"
#include "Support/ViewCoreTestRig.h"
#include "TestSupport.h"
#include "ViewMan/Core/HB_GraphicList.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

// One recorded draw call of a test graphic.
struct GraphicDrawCall
{
    std::string name;
    float value, angle, alpha;
};

// An image graphic that loads by flag and records its draws.
class RecordingImage : public HB_PngGraphic
{
  public:
    // The vector is borrowed and may be null, in which case draws go unrecorded.
    RecordingImage(HB_ViewMan* viewMan, const char* fileName, std::vector<GraphicDrawCall>* calls = nullptr)
        : HB_PngGraphic(viewMan, fileName, 0), mCalls(calls)
    {
    }
    bool isLoaded() override { return loaded; }
    // The assignment is the point: the image becomes loaded and the call returns false. load()
    // below sets the same flag but returns true.
    bool ensureLoaded() override { return !(loaded = true); }
    bool load() override { return loaded = true; }
    // Writes the stored value directly, past the text parsing of setProperty, so that a NaN can be
    // planted.
    void setAdjustmentValue(int index, float value) { mAdjustments[index] = value; }
    void draw(HB_Context*, const HB_Rect&, HB_Colour*, HB_Colour*, float value, float angle,
              float alpha) override
    {
        if (mCalls) mCalls->push_back({getName(), value, angle, alpha});
    }

    bool loaded = false;

  private:
    std::vector<GraphicDrawCall>* mCalls;
};

std::string graphicScriptText(HB_Graphic& graphic)
{
    char* buffer = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&buffer, &size);
    graphic.receiveMessage(nullptr, HB_Graphic::kMessageWriteScript, 0, file);
    // The stream's buffer and size are dependable only after a flush or close, so the text is
    // copied after this. The buffer then belongs to the caller and has to be freed.
    std::fclose(file);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

} // namespace

TEST(HB_Graphic, NamesSizesAndTheShapeCounter)
{
    // The counter is shared by all graphics in the process, so the test compares against its
    // present value, not a fixed number.
    const int counter = HB_Graphic::getShapeCounter();
    RecordingImage shape(nullptr, "knob.png");
    EXPECT_EQ(HB_Graphic::getShapeCounter(), counter + 1);
    EXPECT_STREQ(shape.getName(), "knob");
    EXPECT_EQ(shape.getWidth(), 256.f);
    EXPECT_EQ(shape.getHeight(), 256.f);
    EXPECT_TRUE(shape.isScalable());
    EXPECT_EQ(shape.getGraphicClass(), 1);
    EXPECT_STREQ(shape.getTypeName(), "png");

    const struct
    {
        std::string file;
        // Names longer than four characters lose their last four, whatever these are: 30
        // characters leave 26, while "abcd" stays whole. From 31 characters on, the type name and
        // the counter are used instead.
        std::string name; // "#" stands for the shape counter after construction
    } cases[] = {{"a.png", "a"},
                 {"abcd", "abcd"},
                 {std::string(30, 'x'), std::string(26, 'x')},
                 {std::string(31, 'y'), "png #"},
                 {std::string(300, 'z'), "png #"}};
    for (const auto& c : cases)
    {
        RecordingImage image(nullptr, c.file.c_str());
        std::string expected = c.name;
        if (const size_t at = expected.find('#'); at != std::string::npos)
            expected.replace(at, 1, std::to_string(HB_Graphic::getShapeCounter()));
        EXPECT_EQ(image.getName(), expected) << c.file.size();
        // The file name has a limit of its own and is cut there, even when the graphic's name came
        // from the counter.
        EXPECT_EQ(image.getFileName(), c.file.substr(0, HB_PngGraphic::kMaxFileName));
    }
}

TEST(HB_Graphic, ScriptLinesAndProperties)
{
    HB_ViewMan viewMan;
    HB_MultiFrameGraphic graphic(&viewMan, 0);
    graphic.setName("dial");
    // Attaching counts a user. The unused image at the end of this test shows what an image
    // without one writes.
    graphic.attach(nullptr);
    EXPECT_EQ(graphicScriptText(graphic), "\n\nGRAPHIC name='dial' path='0' type='multi'"
                                          "\nGR_PROPERTY graphic='dial' name='width' id='0' value='256.00'"
                                          "\nGR_PROPERTY graphic='dial' name='height' id='0' value='256.00'"
                                          "\nGR_PROPERTY graphic='dial' name='scalable' id='0' value='yes'");
    graphic.setProperty("Exposure", 0, "3");
    graphic.setProperty("width", 0, "-4"); // not above 0: ignored
    graphic.setProperty("height", 0, "40.5");
    graphic.setProperty("scalable", 0, "YES"); // only "yes" is yes
    graphic.setProperty("Brightness", 0, "9");
    graphic.setPathIndex(2);
    viewMan.getGraphics().writingBackupScript = true;
    // The backup script holds the adjustment but not width, height or scalable, although two of
    // those were changed as well. "Brightness" is no known property and leaves no trace.
    EXPECT_EQ(graphicScriptText(graphic), "\n\nGRAPHIC name='dial' path='2' type='multi'"
                                          "\nGR_PROPERTY graphic='dial' name='Exposure' id='0' value='3.00'");
    viewMan.getGraphics().writingBackupScript = false;
    EXPECT_EQ(graphic.getWidth(), 256.f);
    EXPECT_EQ(graphic.getHeight(), 40.5f);
    EXPECT_FALSE(graphic.isScalable());

    // image graphics nobody uses write nothing
    RecordingImage unused(&viewMan, "unused.png");
    EXPECT_EQ(graphicScriptText(unused), "");
}

TEST(HB_Graphic, AdjustmentsAddUpTheParentChainAndAttachingReachesChildrenOnce)
{
    HB_MultiFrameGraphic parent(nullptr, 0);
    auto* child = new RecordingImage(nullptr, "child.png");
    parent.add(child);
    parent.setProperty("Gamma", 0, "0.3");
    child->setProperty("Gamma", 0, "0.2");
    // The child's own 0.2 and its parent's 0.3 are added when read; neither stored value changes.
    EXPECT_FLOAT_EQ(child->getAdjustment(HB_Graphic::kGamma), 0.5f);
    // An index past the last adjustment reads as 0.
    EXPECT_EQ(child->getAdjustment(9), 0.f);
    {
        LogCapture log;
        EXPECT_TRUE(child->hasAnyAdjustment());
        // The log gives the child's own value, not the sum of 0.5. Gamma is adjustment 2.
        EXPECT_NE(log.text().find("child Adjustment 2 = 0.2"), std::string::npos);
    }

    parent.attach(nullptr);
    parent.attach(nullptr);
    EXPECT_EQ(parent.getUseCount(), 2);
    // Only the first attach of the parent is passed down, so the child counts one user however
    // often its parent is used.
    EXPECT_EQ(child->getUseCount(), 1);

    LogCapture log;
    HB_Tree stranger;
    // A plain HB_Tree is not a graphic, so it is refused with a log line and the child count stays
    // at 1. This also keeps a stack object out of the tree.
    parent.add(&stranger);
    EXPECT_NE(log.text().find("TROUBLE in HB_Graphic::add!"), std::string::npos);
    EXPECT_EQ(parent.getNumChildren(), 1);
    EXPECT_EQ(parent.getFrameCount(), 1);
}

TEST(HB_Graphic, AdjustPixels)
{
    // Runs adjustPixels on a copy and returns it with one more byte, the transparency flag.
    // Adjustment -1 sets nothing, and a null value plants a NaN.
    const auto adjusted = [](std::vector<uint8_t> pixels, float gamma, int adjustment, const char* value)
    {
        RecordingImage image(nullptr, "pixels.png");
        static const char* const names[] = {"Exposure", "Offset", "Gamma", "Hue", "Saturation"};
        if (adjustment >= 0 && value)
            image.setProperty(names[adjustment], 0, value);
        else if (adjustment >= 0)
            image.setAdjustmentValue(adjustment, NAN); // no script text reads as not-a-number
        image.adjustPixels(pixels.data(), static_cast<int>(pixels.size() / 4), gamma);
        pixels.push_back(image.hasTransparency());
        return pixels;
    };
    const std::vector<uint8_t> opaque = {10, 128, 250, 255, 0, 0, 0, 255};
    // unchanged and opaque without adjustments at gamma 1
    EXPECT_EQ(adjusted(opaque, 1.f, -1, ""), (std::vector<uint8_t>{10, 128, 250, 255, 0, 0, 0, 255, 0}));
    // exposure 3 doubles, offset adds, the gamma factor bends
    EXPECT_EQ(adjusted({60, 100, 200, 255}, 1.f, 0, "3"), (std::vector<uint8_t>{120, 200, 255, 255, 0}));
    // Results are held at 255: 250 + 10 would be 260.
    EXPECT_EQ(adjusted({60, 100, 250, 255}, 1.f, 1, "10"), (std::vector<uint8_t>{70, 110, 255, 255, 0}));
    // Gamma 1.3 raises the channel to the power 1 / 1.3, taking 128 to 150. The ends 0 and 255
    // stay put under any such power.
    const auto bent = static_cast<uint8_t>(std::pow(128 / 255.0, 1 / 1.3) * 255 + 0.5);
    EXPECT_EQ(adjusted({128, 0, 255, 255}, 1.3f, -1, ""), (std::vector<uint8_t>{bent, 0, 255, 255, 0}));
    // hue turns red to green and blue
    EXPECT_EQ(adjusted({255, 0, 0, 255}, 1.f, 3, "120"), (std::vector<uint8_t>{0, 255, 0, 255, 0}));
    EXPECT_EQ(adjusted({255, 0, 0, 255}, 1.f, 3, "-120"), (std::vector<uint8_t>{0, 0, 255, 255, 0}));
    // premultiplied pixels are adjusted as colours and come back premultiplied, alpha kept
    const std::vector<uint8_t> half = {64, 32, 0, 128, 0, 0, 0, 0};
    const std::vector<uint8_t> out = adjusted(half, 1.f, 0, "3");
    // The values fit whole-number steps: 64 * 255 / 128 is 127, doubled 254, and back at alpha 128
    // it is 127. The second pixel has alpha 0, for which there is no colour to divide out.
    EXPECT_EQ(out, (std::vector<uint8_t>{127, 63, 0, 128, 0, 0, 0, 0, 1}));
    // Without adjustments the bytes return exactly. A trip through unmultiplied colour would have
    // turned 64 into 63.
    EXPECT_EQ(adjusted(half, 1.f, -1, ""), (std::vector<uint8_t>{64, 32, 0, 128, 0, 0, 0, 0, 1}));
    // not a number counts as no adjustment, with a log line
    LogCapture log;
    EXPECT_EQ(adjusted(opaque, 1.f, 0, nullptr), (std::vector<uint8_t>{10, 128, 250, 255, 0, 0, 0, 255, 0}));
    EXPECT_NE(log.text().find("not a number"), std::string::npos);
}

TEST(HB_Graphic, OneLoadPassLoadsAtMostTenUsedImages)
{
    HB_ViewMan viewMan;
    std::vector<RecordingImage*> images;
    for (int i = 0; i < 17; ++i)
    {
        images.push_back(new RecordingImage(&viewMan, ("img" + std::to_string(i) + ".png").c_str()));
        viewMan.addGraphic(images.back());
        if (i < 15) images.back()->attach(nullptr); // two stay unused
    }
    // One pass object travels through the whole broadcast, and its served count is what stops the
    // loading after ten images.
    HB_ImageLoadPass pass;
    viewMan.getObjectHost()->broadcast(nullptr, HB_Graphic::kFlagGraphic, HB_Graphic::kMessageLoadImages, 0,
                                       &pass);
    EXPECT_EQ(pass.served, 10);
    EXPECT_EQ(std::count_if(images.begin(), images.end(), [](RecordingImage* g) { return g->loaded; }), 10);
    // The count has to start at 0 again, or the second pass would already be at its limit. It then
    // serves the remaining 15 - 10 = 5.
    pass = {};
    viewMan.getObjectHost()->broadcast(nullptr, HB_Graphic::kFlagGraphic, HB_Graphic::kMessageLoadImages, 0,
                                       &pass);
    EXPECT_EQ(pass.served, 5);
    EXPECT_FALSE(images[15]->loaded);
    EXPECT_FALSE(images[16]->loaded);

    EXPECT_EQ(viewMan.getGraphic("img3"), images[3]);
    // The lookup by name is counted on the graphic found. The file name searches below start at
    // one graphic and reach the others in its list.
    EXPECT_EQ(images[3]->getLookupCount(), 1);
    EXPECT_EQ(images[0]->findByFileName("img16.png"), images[16]);
    EXPECT_EQ(images[0]->findByFileName("img99.png"), nullptr);
}

TEST(HB_Graphic, LookUpPrefersTheCurrentSkinVariant)
{
    HB_ViewMan viewMan;
    auto* plain = new HB_MultiFrameGraphic(&viewMan, 0);
    auto* variant = new HB_MultiFrameGraphic(&viewMan, 1);
    plain->setName("panel");
    variant->setName("panel");
    viewMan.addGraphic(plain);
    viewMan.addGraphic(variant);
    EXPECT_EQ(viewMan.getGraphic("panel"), plain);
    viewMan.getGraphics().skinVariant = 1;
    EXPECT_EQ(viewMan.getGraphic("panel"), variant);
    viewMan.getGraphics().skinVariant = 2;
    // No panel exists for variant 2, so the lookup falls back to the graphic of variant 0.
    EXPECT_EQ(viewMan.getGraphic("panel"), plain);
    EXPECT_EQ(viewMan.getGraphic("none"), nullptr);
    // Plain was the answer twice, for variants 0 and 2. The lookup won by the variant and the one
    // that found nothing do not count here.
    EXPECT_EQ(plain->getLookupCount(), 2);
}

// A control that notes which graphics announced a change to it.
class GraphicChangeProbe : public viewcoretest::TestControl
{
  public:
    using TestControl::TestControl;
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override
    {
        // Records the graphic carried in the message data, then passes the message on so that the
        // control still behaves as usual.
        if (message == HB_Graphic::kMessageImageRebuilt) changed.push_back(static_cast<HB_Graphic*>(data));
        TestControl::receiveMessage(sender, message, value, data);
    }
    std::vector<HB_Graphic*> changed;
};

TEST(HB_Graphic, AFrameNumberReachesEveryLEDAnimationOfTheList)
{
    HB_ViewMan viewMan;
    viewMan.updateGraphicFrames(2); // no graphics: nothing to do
    std::vector<GraphicDrawCall> calls;
    // frames keep their names' order: numbers of equal width keep it theirs
    const auto frameName = [](const char* name, int i, int frames)
    {
        // Numbers are padded to the width of the highest one: with 100 frames, 7 becomes "07".
        // Unpadded, "10" would sort before "2" and the frames would change places.
        const std::string number = std::to_string(i);
        return name + std::string(std::to_string(frames - 1).size() - number.size(), '0') + number;
    };
    const auto animation = [&](const char* name, int frames)
    {
        auto* graphic = new HB_MultiFrameGraphic(&viewMan, 0);
        graphic->setName(name);
        for (int i = 0; i < frames; ++i)
            graphic->add(new RecordingImage(nullptr, (frameName(name, i, frames) + ".png").c_str(), &calls));
        viewMan.addGraphic(graphic);
        return graphic;
    };
    HB_MultiFrameGraphic* dial = animation("dial", 4);
    HB_MultiFrameGraphic* lamp = animation("lamp_LED", 4);
    HB_MultiFrameGraphic* meter = animation("meter_LED", 7);
    auto* probe = new GraphicChangeProbe(&viewMan);
    // The probe has to be part of the view manager's controls to be told of rebuilt graphics.
    viewMan.addTopControl(probe, false);
    const auto drawnFirst = [&](HB_MultiFrameGraphic* graphic)
    {
        calls.clear();
        // Drawn at value 1, so a graphic that goes by value shows its last frame, while an LED
        // shows the frame set by updateGraphicFrames at full opacity.
        graphic->draw(nullptr, {0.f, 0.f, 10.f, 10.f}, nullptr, nullptr, 1.f, 0.f, 1.f);
        return calls.empty() ? std::string() : calls.front().name;
    };

    const struct
    {
        int32_t frame;
        // Each animation is held to its own length: frame 5 is past the lamp's last frame 3 but
        // still within the meter's seven.
        const char *lampFrame, *meterFrame; // held to the ends
    } cases[] = {{0, "lamp_LED0", "meter_LED0"}, {1, "lamp_LED1", "meter_LED1"},
                 {2, "lamp_LED2", "meter_LED2"}, {3, "lamp_LED3", "meter_LED3"},
                 {5, "lamp_LED3", "meter_LED5"}, {6, "lamp_LED3", "meter_LED6"},
                 {9, "lamp_LED3", "meter_LED6"}, {-1, "lamp_LED0", "meter_LED0"}};
    for (const auto& c : cases)
    {
        probe->changed.clear();
        viewMan.updateGraphicFrames(c.frame);
        EXPECT_EQ(drawnFirst(lamp), c.lampFrame) << c.frame;
        EXPECT_EQ(drawnFirst(meter), c.meterFrame) << c.frame;
        EXPECT_EQ(drawnFirst(dial), "dial3") << "an animation by value keeps drawing by value";
        // Both LEDs announce themselves on every update, even when their frame stays the same, as
        // the lamp's does from 5 to 6 to 9. The dial is not announced.
        EXPECT_EQ(probe->changed, (std::vector<HB_Graphic*>{lamp, meter})) << c.frame;
    }
    // every frame number of a longer animation lands on its own frame, never on the one before
    HB_MultiFrameGraphic* strip = animation("strip_LED", 100);
    for (int32_t frame = 0; frame < 100; ++frame)
    {
        viewMan.updateGraphicFrames(frame);
        EXPECT_EQ(drawnFirst(strip), frameName("strip_LED", frame, 100));
    }
}

class MultiFrameTest : public ::testing::Test
{
  protected:
    void makeFrames(const char* name, std::initializer_list<const char*> frameNames)
    {
        // The name is more than a label: it decides whether the frames are picked by value,
        // turned, or treated as an LED.
        graphic.setName(name);
        for (const char* frame : frameNames)
            graphic.add(new RecordingImage(nullptr, frame, &calls));
    }
    std::vector<GraphicDrawCall> drawAt(float value)
    {
        // Cleared first, so the returned copy holds the draws of this one call.
        calls.clear();
        graphic.draw(nullptr, {0.f, 0.f, 10.f, 10.f}, nullptr, nullptr, value, 0.f, 1.f);
        return calls;
    }

    HB_MultiFrameGraphic graphic{nullptr, 0};
    std::vector<GraphicDrawCall> calls;
};

TEST_F(MultiFrameTest, FramesStayInNameOrderAndTheValuePicksOne)
{
    // Frames are sorted as they are added, and a repeated name is kept as a frame of its own.
    makeFrames("knob", {"b.png", "a.png", "c.png", "b.png"});
    EXPECT_EQ(graphic.getFrameCount(), 4);
    char name[32];
    const char* expected[] = {"a", "b", "b", "c"};
    for (int i = 0; i < 4; ++i)
    {
        graphic.getFrameName(i, name);
        EXPECT_STREQ(name, expected[i]);
    }
    // An index past the end gives the last frame's name.
    graphic.getFrameName(99, name);
    EXPECT_STREQ(name, "c");
    EXPECT_EQ(graphic.getFrameIndex("c"), 3);
    EXPECT_EQ(graphic.getFrameIndex("d"), -1);
    EXPECT_EQ(graphic.findFrame("d"), nullptr);

    const struct
    {
        float value;
        int frame; // -1: nothing drawn
    } cases[] = {{0.f, 0},   {0.5f, 2},   {0.49f, 1},  {1.f, 3}, {1.5f, -1},
                 {-0.1f, 0}, {-0.5f, -1}, {1e30f, -1}, {NAN, -1}};
    for (const auto& c : cases)
    {
        const auto drawn = drawAt(c.value);
        if (c.frame < 0)
        {
            EXPECT_TRUE(drawn.empty()) << c.value;
            // A draw that picks no frame also clears the current one, so the frame of the case
            // before is not left standing.
            EXPECT_EQ(graphic.getCurrentFrame(), nullptr);
            continue;
        }
        ASSERT_EQ(drawn.size(), 1u) << c.value;
        EXPECT_EQ(graphic.getCurrentFrame(), graphic.getFrameAt(c.frame)) << c.value;
        EXPECT_EQ(drawn[0].alpha, 1.f);
    }
}

TEST_F(MultiFrameTest, ThreeFramesSwitchBetween74And76Percent)
{
    makeFrames("plain", {"f0.png", "f1.png", "f2.png"});
    // The switch lies at 0.75: 0.74 * 2 = 1.48 rounds to 1, and 0.76 * 2 = 1.52 rounds to 2.
    EXPECT_EQ(drawAt(0.74f).at(0).name, "f1");
    EXPECT_EQ(drawAt(0.76f).at(0).name, "f2");
}

TEST_F(MultiFrameTest, RotationTurnsOneFrameWhileTheNextFadesIn)
{
    makeFrames("knob_rot90", {"r0.png", "r1.png", "r2.png", "r3.png"});
    EXPECT_EQ(graphic.getRotation(), 90.f);
    // Four frames share 90 degrees, 30 for each step. Value 0.5 lies at 1.5 steps, halfway between
    // r1 and r2, so each is turned 15 degrees towards the other. r1 stays opaque and r2 is laid
    // over it with the fraction 0.5 as its alpha.
    const auto drawn = drawAt(0.5f);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].name, "r1");
    EXPECT_FLOAT_EQ(drawn[0].angle, -15.f);
    EXPECT_FLOAT_EQ(drawn[0].alpha, 1.f);
    EXPECT_EQ(drawn[1].name, "r2");
    EXPECT_FLOAT_EQ(drawn[1].angle, 15.f);
    EXPECT_FLOAT_EQ(drawn[1].alpha, 0.5f);
    EXPECT_EQ(drawAt(1.f).size(), 1u); // the ends draw one frame plainly
}

TEST_F(MultiFrameTest, AnLEDTakesItsFrameFromItsLevelAndItsOpacityFromTheValue)
{
    makeFrames("lamp_LED", {"l0.png", "l1.png", "l2.png"});
    ASSERT_TRUE(graphic.isLED());
    graphic.setLEDLevel(0.75f);
    // The level picks the frames: 0.75 * 2 = 1.5 gives l1, with l2 half faded in. The value 0.8
    // then scales both opacities, to 0.8 and 0.4.
    const auto drawn = drawAt(0.8f);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].name, "l1");
    EXPECT_FLOAT_EQ(drawn[0].alpha, 0.8f);
    EXPECT_EQ(drawn[1].name, "l2");
    EXPECT_FLOAT_EQ(drawn[1].alpha, 0.5f * 0.8f);

    HB_MultiFrameGraphic named(nullptr, 0);
    // Both name parts can stand together, and the rotation is read even when it is not at the end.
    named.setName("x_rot45_LED");
    EXPECT_EQ(named.getRotation(), 45.f);
    EXPECT_TRUE(named.isLED());
}
