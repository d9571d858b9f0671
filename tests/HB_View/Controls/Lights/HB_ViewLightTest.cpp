// Lights and lit primitives: the light's place and softness, hard, soft and area shadows, the
// primitive's sphere size, shapes and shading, untouched pixels, the pane that fills the scene
// lists of its buffer, and the picture of a lit sphere.

#include "Controls/Lights/HB_ViewLight.h"
#include "Controls/Lights/HB_ViewPrimitive.h"

#include "../Basic/BasicControlsTestRig.h"
#include "Drawing/HB_Colour.h"
#include "Support/PixelTestRig.h"
#include "Support/ReferenceImage.h"
#include "Support/ViewTestRig.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

using basiccontrolstest::Rig;

namespace
{

// A scene: lights and primitives made on a headless view manager and entered into a buffer's lists.
struct SceneRig : Rig
{
    SceneRig(int width = 120, int height = 120) : buffer(width, height) { buffer.clear(); }
    HB_ViewLight* light(HB_Rect bounds, float x, float y, float z, const char* size = "1.00")
    {
        auto* l = make<HB_ViewLight>(bounds);
        l->setProperty("x", 0, std::to_string(x).c_str());
        l->setProperty("y", 0, std::to_string(y).c_str());
        l->setProperty("z", 0, std::to_string(z).c_str());
        l->setProperty("size", 0, size);
        buffer.registerObject(l, 0);
        return l;
    }
    HB_ViewPrimitive* primitive(HB_Rect bounds, int shape, int cap = HB_ViewPrimitive::kCapFlat)
    {
        auto* p = make<HB_ViewPrimitive>(bounds);
        p->setProperty("baseShape", 0, std::to_string(shape).c_str());
        p->setProperty("capStyle", 0, std::to_string(cap).c_str());
        buffer.registerItem(p, 0);
        return p;
    }
    PixelTestContext buffer;
};

TEST(HB_ViewLight, PositionFollowsTheSignedSquaresAndSoftnessHalvesPerUnit)
{
    SceneRig rig;
    HB_ViewLight* centred = rig.light({0.f, 0.f, 100.f, 40.f}, 0.f, 0.f, 0.f);
    EXPECT_EQ(centred->computePosition(), (HB_ViewLight::Vec3{50.f, 20.f, 0.f}));
    HB_ViewLight* left = rig.light({0.f, 0.f, 100.f, 40.f}, -3.f, 2.f, 4.f);
    EXPECT_EQ(left->computePosition(), (HB_ViewLight::Vec3{41.f, 24.f, 16.f}));
    EXPECT_EQ(rig.light({0.f, 0.f, 100.f, 40.f}, 3.f, 0.f, 0.f)->computePosition()[0], 59.f);

    for (const auto& [softness, factor] : {std::pair{"0", 1.f}, {"1", 0.5f}, {"10", 1.f / 1024.f}})
    {
        centred->setProperty("softness", 0, softness);
        centred->prepare();
        EXPECT_FLOAT_EQ(centred->getSoftnessFactor(), factor) << softness;
    }
    // an empty "Light" slot lights in the skin's white
    EXPECT_EQ(centred->getLightColour(), rig.viewMan->getColour("white"));
}

TEST(HB_ViewLight, ShadowsAreHardAtSizeOneSoftAboveAndNeverFromTheLitPrimitive)
{
    SceneRig rig;
    // a light 100 above the middle, a ball of radius 10 (top at 20) over the middle, a floor
    HB_ViewLight* light = rig.light({0.f, 0.f, 100.f, 100.f}, 0.f, 0.f, 10.f);
    rig.primitive({40.f, 40.f, 20.f, 20.f}, HB_ViewPrimitive::kSphere);
    HB_ViewPrimitive* floor = rig.primitive({0.f, 0.f, 100.f, 100.f}, HB_ViewPrimitive::kBox);
    float direction[3] = {9.f, 9.f, 9.f}, intensity = 9.f;

    EXPECT_FALSE(light->illuminateHard(&rig.buffer, floor, direction, &intensity, {50.f, 50.f}, 0.f));
    EXPECT_EQ(intensity, 9.f); // outputs untouched
    EXPECT_FALSE(light->illuminate(&rig.buffer, floor, direction, &intensity, {50.f, 50.f}, 0.f));
    ASSERT_TRUE(light->illuminate(&rig.buffer, floor, direction, &intensity, {95.f, 95.f}, 0.f));
    EXPECT_EQ(intensity, light->getBrightness());
    EXPECT_NEAR(std::hypot(direction[0], direction[1], direction[2]), 1.f, 1e-5f);

    // the ball lit from above is not shadowed by itself
    HB_ViewPrimitive* ball = HB_ViewPrimitive::primitiveAt(&rig.buffer, 0);
    EXPECT_TRUE(light->illuminateHard(&rig.buffer, ball, direction, &intensity, {50.f, 50.f}, 20.f));
    EXPECT_TRUE(light->illuminateArea(&rig.buffer, ball, direction, &intensity, {50.f, 50.f}, 20.f));

    // size 2: far from the ball full brightness, deep behind it dark, at its rim in between
    light->setProperty("size", 0, "2.00");
    ASSERT_TRUE(light->illuminate(&rig.buffer, floor, direction, &intensity, {95.f, 95.f}, 0.f));
    EXPECT_EQ(intensity, light->getBrightness());
    EXPECT_FALSE(light->illuminate(&rig.buffer, floor, direction, &intensity, {50.f, 50.f}, 0.f));
    ASSERT_TRUE(light->illuminate(&rig.buffer, floor, direction, &intensity, {61.f, 50.f}, 0.f));
    EXPECT_GT(intensity, 0.f);
    EXPECT_LT(intensity, 1.f);
}

TEST(HB_ViewPrimitive, ASphereOfRadiusHalfInAHundredIsFiftyAndShape3IsTheSphere)
{
    SceneRig rig;
    HB_ViewPrimitive* ball = rig.primitive({10.f, 10.f, 100.f, 100.f}, HB_ViewPrimitive::kSphere);
    ball->render(&rig.buffer);
    EXPECT_EQ(rig.buffer.pixel(60 + 49, 60)[3], 255);
    EXPECT_EQ(rig.buffer.pixel(60 + 51, 60)[3], 0);
    EXPECT_EQ(rig.buffer.pixel(60, 60 - 49)[3], 255);
    const std::vector<uint32_t> sphere(rig.buffer.getPixels(), rig.buffer.getPixels() + 120 * 120);

    // at GUI scale 2 the buffer holds two pixels per unit: the radius is 100 pixels
    PixelTestContext doubled(240, 240);
    doubled.clear();
    doubled.setScale(2.f, 240.f, 240.f);
    ball->render(&doubled);
    EXPECT_EQ(doubled.pixel(2 * (60 + 49), 120)[3], 255);
    EXPECT_EQ(doubled.pixel(2 * (60 + 51), 120)[3], 0);

    ball->setProperty("baseShape", 0, "3");
    rig.buffer.clear();
    ball->render(&rig.buffer);
    EXPECT_EQ(std::vector<uint32_t>(rig.buffer.getPixels(), rig.buffer.getPixels() + 120 * 120), sphere);
}

TEST(HB_ViewPrimitive, WithoutLightsAmbientTimesItsColourAndUnhitPixelsKeepTheirContent)
{
    SceneRig rig(64, 64);
    std::fill(rig.buffer.getPixels(), rig.buffer.getPixels() + 64 * 64, 0xff102030u);
    HB_ViewPrimitive* disc = rig.primitive({0.f, 0.f, 64.f, 64.f}, HB_ViewPrimitive::kCylinder);
    HB_Colour orange;
    orange.setRGBA(1.f, 0.5f, 0.f, 1.f);
    disc->setColour(&orange, HB_ViewPrimitive::kColourAmbient);
    disc->setProperty("ambient", 0, "0.50");
    disc->prepare();
    disc->render(&rig.buffer);
    // the cylinder's top: radius 0.4 x 64 around the middle, every point alike (flat cap)
    const auto centre = rig.buffer.pixel(32, 32);
    EXPECT_EQ(centre[0], 128);
    EXPECT_EQ(centre[1], 64);
    EXPECT_EQ(centre[2], 0);
    EXPECT_EQ(centre[3], 255);
    EXPECT_EQ(rig.buffer.pixel(32 + 24, 32), centre);
    EXPECT_EQ(rig.buffer.getPixels()[0], 0xff102030u);
    EXPECT_EQ(rig.buffer.getPixels()[32 * 64 + 60], 0xff102030u);
    disc->setColour(nullptr, HB_ViewPrimitive::kColourAmbient);
}

TEST(HB_ViewPrimitive, LimitsOfItsInput)
{
    SceneRig rig;
    HB_ViewPrimitive* p =
        rig.primitive({0.f, 0.f, 100.f, 100.f}, HB_ViewPrimitive::kCylinder, HB_ViewPrimitive::kCapRipple);
    // the ripple at its very centre is flat rather than a division by zero
    const HB_ViewPrimitive::Vec3 c = p->getCentre();
    EXPECT_EQ(p->getCapNormal(c, c), (HB_ViewPrimitive::Vec3{0.f, 0.f, 1.f}));
    // a scene list index past the end finds nothing
    EXPECT_EQ(HB_ViewLight::lightAt(&rig.buffer, 40), nullptr);
    EXPECT_EQ(HB_ViewPrimitive::primitiveAt(&rig.buffer, -1), nullptr);
    EXPECT_EQ(HB_ViewLight::lightAt(&rig.buffer, 0), nullptr); // the primitive is no light
    // a context without pixels draws nothing
    class NoPixels : public HB_Context
    {
      public:
        bool isValid() override { return false; }
    } none;
    LogCapture log;
    p->render(&none);
    p->renderSphere(&none, {50.f, 50.f}, 20.f);
    EXPECT_EQ(log.lines().size(), 2u);
    EXPECT_TRUE(log.contains("but not offscreen..."));
    // a box with bevel 0 bends no edge
    HB_ViewPrimitive* box = rig.primitive({0.f, 0.f, 100.f, 100.f}, HB_ViewPrimitive::kBox);
    EXPECT_EQ(box->getBevelWidth(), 0.f);
    float normal[3] = {};
    ASSERT_TRUE(box->intersect(normal, nullptr, nullptr, {1.f, 50.f, 1000.f}, {0.f, 0.f, -1.f}));
    EXPECT_EQ(normal[2], 1.f);
}

TEST(HB_ViewLight, PropertiesAtTheirLimits)
{
    SceneRig rig;
    HB_ViewLight* light = rig.light({0.f, 0.f, 100.f, 100.f}, 100.f, -100.f, 100.f, "100.00");
    EXPECT_EQ(light->computePosition(), (HB_ViewLight::Vec3{50.f + 10000.f, 50.f - 10000.f, 10000.f}));
    rig.primitive({0.f, 0.f, 100.f, 100.f}, HB_ViewPrimitive::kSphere);
    HB_ViewPrimitive* floor = rig.primitive({0.f, 0.f, 100.f, 100.f}, HB_ViewPrimitive::kBox);
    float direction[3] = {}, intensity = 0.f;
    // the widest penumbra stays a finite intensity between none and the brightness
    if (light->illuminate(&rig.buffer, floor, direction, &intensity, {50.f, 50.f}, 0.f))
    {
        EXPECT_GE(intensity, 0.f);
        EXPECT_LE(intensity, light->getBrightness());
    }
    for (const char* softness : {"10.00", "1000", "-5", "nan"})
    {
        light->setProperty("softness", 0, softness);
        light->prepare();
        EXPECT_TRUE(std::isfinite(light->getSoftnessFactor())) << softness;
        EXPECT_GT(light->getSoftnessFactor(), 0.f) << softness;
        EXPECT_LE(light->getSoftnessFactor(), 1.f) << softness;
    }
    // a primitive at its extremes still renders finite, premultiplied pixels
    HB_ViewPrimitive* big =
        rig.primitive({0.f, 0.f, 120.f, 120.f}, HB_ViewPrimitive::kSphere, HB_ViewPrimitive::kCapRipple);
    big->setProperty("radius", 0, "10.00");
    big->setProperty("specular", 0, "100.00");
    big->prepare();
    big->render(&rig.buffer);
    expectPremultiplied(rig.buffer);
    EXPECT_EQ(rig.buffer.pixel(0, 0)[3], 255); // radius 1200 covers the whole buffer
}

TEST(HB_ViewLight, OwnMenuItemsAreTakenWithoutEffect)
{
    HB_NativeMenuEntry item{};
    const struct
    {
        int32_t source, id;
        bool chosen, taken;
    } cases[] = {{HB_ViewControl::kEditMenuSource, 0x10005, true, true},
                 {0, 0x320005, true, true},
                 {0, 0x310005, true, false},
                 {HB_ViewControl::kEditMenuSource, 0x10006, true, false},
                 {0, 0x10006, false, true}};
    for (const auto& c : cases)
    {
        item.id = c.id;
        EXPECT_EQ(HB_ViewLight::takesMenuItemWithoutEffect(c.source, c.chosen, &item), c.taken)
            << std::hex << c.id;
    }
}

// The pane lights its primitives in its buffer: a dark panel, a dome-capped sphere under two lights,
// and a small cylinder beside it whose shadow falls on a floor box.
const char* kLitPaneSkin = "COLOUR name='Ball' rgba='3060e0ff'\n"
                           "COLOUR name='Floor' rgba='404850ff'\n"
                           "CONTROL type='Pane' name='Stage' parent='root' bounds='0 0 128 64'\n"
                           "PROPERTY control='Stage' name='useOffscreen' id='0' value='YES'\n"
                           "CONTROL type='ViewLight' name='Key' parent='Stage' bounds='0 0 128 64'\n"
                           "PROPERTY control='Key' name='x' id='0' value='-6.00'\n"
                           "PROPERTY control='Key' name='y' id='0' value='-5.00'\n"
                           "PROPERTY control='Key' name='z' id='0' value='10.00'\n"
                           "CONTROL type='ViewLight' name='Fill' parent='Stage' bounds='0 0 128 64'\n"
                           "PROPERTY control='Fill' name='x' id='0' value='7.00'\n"
                           "PROPERTY control='Fill' name='z' id='0' value='8.00'\n"
                           "PROPERTY control='Fill' name='brightness' id='0' value='0.40'\n"
                           "CONTROL type='ViewPrimitive' name='Floor' parent='Stage' bounds='0 0 128 64'\n"
                           "PROPERTY control='Floor' name='baseShape' id='0' value='2'\n"
                           "PROPERTY control='Floor' name='extrusion' id='0' value='0.00'\n"
                           "PROPERTY control='Floor' name='extent2' id='0' value='0.50'\n"
                           "PROPERTY control='Floor' name='ambient' id='0' value='0.30'\n"
                           "PROPERTY control='Floor' name='colours' id='0' value='Floor'\n"
                           "CONTROL type='ViewPrimitive' name='Ball' parent='Stage' bounds='34 6 52 52'\n"
                           "PROPERTY control='Ball' name='baseShape' id='0' value='0'\n"
                           "PROPERTY control='Ball' name='radius' id='0' value='0.45'\n"
                           "PROPERTY control='Ball' name='extrusion' id='0' value='24.00'\n"
                           "PROPERTY control='Ball' name='specular' id='0' value='20.00'\n"
                           "PROPERTY control='Ball' name='colours' id='0' value='Ball'\n";

TEST(HB_ViewPrimitive, ThePaneEntersItsLightsAndPrimitivesAndTheSphereIsLit)
{
    LogCapture log;
    ViewTestRig rig(kLitPaneSkin, 128, 64);
    EXPECT_TRUE(log.contains("adding light Key"));
    EXPECT_TRUE(log.contains("adding light Fill"));
    EXPECT_TRUE(log.contains("adding primitive Ball"));
    rig.expectImage("tests/data/HB_View/Controls/lit-sphere.png");
}

std::array<float, 4> rectValues(const HB_Rect& r)
{
    return {r.x, r.y, r.w, r.h};
}

const char* kSmallMembersSkin = "CONTROL type='Pane' name='Stage' parent='root' bounds='0 0 128 64'\n"
                                "CONTROL type='ViewLight' name='Key' parent='Stage' bounds='10 10 8 8'\n"
                                "CONTROL type='ViewPrimitive' name='Ball' parent='Stage' bounds='40 10 20 20'\n";

// Lights and primitives act on their whole pane: what the editor tests for hits and redraws is the
// pane's own rectangle, while the light's place and the solid's geometry stay with their own.
TEST(HB_ViewLight, HitsAndRedrawsOfSceneMembersCoverTheirPane)
{
    ViewTestRig rig(kSmallMembersSkin, 128, 64);
    HB_ViewControl* stage = rig.control("Stage");
    auto* key = rig.controlAs<HB_ViewLight>("Key");
    auto* ball = rig.controlAs<HB_ViewPrimitive>("Ball");
    ASSERT_NE(stage, nullptr);
    ASSERT_NE(key, nullptr);
    ASSERT_NE(ball, nullptr);
    for (HB_ViewControl* member : {static_cast<HB_ViewControl*>(key), static_cast<HB_ViewControl*>(ball)})
    {
        EXPECT_EQ(rectValues(*member->getBoundsPointer()), rectValues(stage->getBounds())) << member->getName();
        EXPECT_EQ(rectValues(member->getScreenBounds()), rectValues(stage->getBounds())) << member->getName();
    }
    EXPECT_EQ(rectValues(key->getBounds()), (std::array<float, 4>{10.f, 10.f, 8.f, 8.f}));
    EXPECT_EQ(key->computePosition(), (HB_ViewLight::Vec3{14.f, 14.f, 0.f}));

    const vecT<float> farCorner{120.f, 60.f}; // in the pane, outside both members' own rectangles
    HB_ViewControl* hit = rig.root()->getControlInPoint(&farCorner, false, nullptr);
    ASSERT_NE(hit, nullptr);
    EXPECT_NE(hit->getFlags() & HB_ViewLight::kFlagLitScene, 0u) << hit->getName();

    // a member without a parent answers its own rectangle
    SceneRig scene;
    HB_ViewLight* alone = scene.light({2.f, 3.f, 4.f, 5.f}, 0.f, 0.f, 0.f);
    EXPECT_EQ(rectValues(*alone->getBoundsPointer()), (std::array<float, 4>{2.f, 3.f, 4.f, 5.f}));
}

} // namespace
