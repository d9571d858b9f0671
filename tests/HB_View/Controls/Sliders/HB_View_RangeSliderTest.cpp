// The range slider: clients and their ranges, handles kept apart by the minimum span, ranges set
// by clients and by parameters, zoom and scroll out and back, paging, full range by double click,
// pinned values and the script's client lines.

#include "Controls/Sliders/HB_View_RangeSlider.h"

#include "../Basic/BasicControlsTestRig.h"
#include "Drawing/HB_Colour.h"
#include "Support/NativeMenuRig.h"
#include "Support/PixelTestRig.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using basiccontrolstest::floatRange;
using basiccontrolstest::Rig;

namespace
{

// A client as the curve editor answers: range end 1.0, smallest span 0.01.
class FakeRangeClient : public iRangeSliderClient
{
  public:
    float getRangeStart() override { return 0.f; }
    float getRangeEnd() override { return 1.f; }
    float getMinimumSpan() override { return 0.01f; }
    void setVisibleRange(float lower, float upper) override { ranges.emplace_back(lower, upper); }
    std::vector<std::pair<float, float>> ranges;
};

// A control that is a client, for the script and the editor menu.
class ClientControl : public HB_ViewControl, public FakeRangeClient
{
  public:
    using HB_ViewControl::HB_ViewControl;
    const char* getTypeName() const override { return "ClientControl"; }
};

struct RangeRig : Rig
{
    // A vertical 24 x 103 slider: the track is 91 px between two 6 px handles. Parameters are
    // added before it, as the bridge sizes its tables when the editor opens.
    HB_View_RangeSlider* slider(HB_Rect bounds = {0.f, 0.f, 24.f, 103.f})
    {
        auto* s = make<HB_View_RangeSlider>(bounds);
        if (zoomId >= 0) s->connectParameterPort(HB_View_RangeSlider::kPortZoom, info(zoomId));
        if (scrollId >= 0) s->connectParameterPort(HB_View_RangeSlider::kPortScroll, info(scrollId));
        return s;
    }
    // Zoom and scroll parameters for ports 2 and 3 of the next slider.
    void addZoomAndScroll(float zoomMaximum = 100.f, float scrollMinimum = 0.f, float scrollMaximum = 1.f)
    {
        zoomId = bridge.add(floatRange("Zoom", 0.f, zoomMaximum), 1, 0.f);
        scrollId = bridge.add(floatRange("Scroll", scrollMinimum, scrollMaximum), 1, scrollMinimum);
    }
    int32_t zoomId = -1, scrollId = -1;
};

// The y of a value on the default slider's track.
float yOf(float v)
{
    return 6.f + 91.f * (1.f - v);
}

TEST(HB_View_RangeSlider, AClientGivesTheRangesAndTheHandlesKeepItsMinimumSpan)
{
    RangeRig rig;
    HB_View_RangeSlider* s = rig.slider();
    FakeRangeClient client;
    s->connectClient(&client, true);
    EXPECT_EQ(client.getSlider(), s);
    EXPECT_EQ(s->getLowerLimit(), 0.f);
    EXPECT_FLOAT_EQ(s->getLowerHandleMaximum(), 0.99f);
    EXPECT_FLOAT_EQ(s->getUpperHandleMinimum(), 0.01f);
    EXPECT_EQ(s->getUpperLimit(), 1.f);
    EXPECT_EQ(s->getLower(), 0.f);
    EXPECT_EQ(s->getUpper(), 1.f);
    EXPECT_TRUE(client.ranges.empty()); // the client is not told the range it gave

    // the handles run from 0 to 0.99 and from 0.01 to 1
    Rig::drag(s, {12.f, yOf(0.f) + 3.f}, {{12.f, -300.f}});
    EXPECT_FLOAT_EQ(s->getLower(), 0.99f);
    s->SetMinMax(nullptr, 0.f, 1.f);
    Rig::drag(s, {12.f, yOf(1.f) - 3.f}, {{12.f, 400.f}});
    EXPECT_FLOAT_EQ(s->getUpper(), 0.01f);

    // dragging one handle into the other stops at the 0.01 gap, both ways
    s->SetMinMax(nullptr, 0.3f, 0.6f);
    Rig::drag(s, {12.f, yOf(0.3f) + 3.f}, {{12.f, yOf(0.5f)}, {12.f, yOf(0.9f)}});
    EXPECT_FLOAT_EQ(s->getLower(), 0.59f);
    EXPECT_FLOAT_EQ(s->getUpper(), 0.6f);
    s->SetMinMax(nullptr, 0.3f, 0.6f);
    Rig::drag(s, {12.f, yOf(0.6f) - 3.f}, {{12.f, yOf(0.1f)}});
    EXPECT_FLOAT_EQ(s->getUpper(), 0.31f);
    // every drag step reached the client
    ASSERT_FALSE(client.ranges.empty());
    EXPECT_FLOAT_EQ(client.ranges.back().second, 0.31f);
}

TEST(HB_View_RangeSlider, EightClientsAtMostAndAClientMovesBetweenSliders)
{
    RangeRig rig;
    HB_View_RangeSlider* s = rig.slider();
    HB_View_RangeSlider* other = rig.slider({30.f, 0.f, 24.f, 103.f});
    std::vector<std::unique_ptr<FakeRangeClient>> clients;
    for (int i = 0; i < 9; ++i)
    {
        clients.push_back(std::make_unique<FakeRangeClient>());
        s->connectClient(clients.back().get(), true);
    }
    EXPECT_EQ(s->getClientCount(), 8);
    EXPECT_EQ(clients[8]->getSlider(), nullptr); // the ninth is refused
    s->SetMinMax(nullptr, 0.2f, 0.4f);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(clients[size_t(i)]->ranges.size(), 1u) << i;

    // connecting a client of another slider detaches it there first
    LogCapture log;
    other->connectClient(clients[0].get(), true);
    EXPECT_TRUE(log.contains("disconnecting"));
    EXPECT_EQ(clients[0]->getSlider(), other);
    EXPECT_FALSE(s->isClient(clients[0].get()));
    EXPECT_EQ(s->getClientCount(), 7);

    // a client that goes empties its slot; a slider that goes lets its clients go
    clients[1].reset();
    EXPECT_EQ(s->getClientCount(), 6);
    rig.viewMan.reset();
    EXPECT_EQ(clients[0]->getSlider(), nullptr);
    EXPECT_EQ(clients[2]->getSlider(), nullptr);
}

TEST(HB_View_RangeSlider, ARangeFromAClientReachesTheOthersButNotItself)
{
    RangeRig rig;
    HB_View_RangeSlider* s = rig.slider();
    FakeRangeClient a, b, c;
    for (FakeRangeClient* client : {&a, &b, &c})
        s->connectClient(client, true);
    a.notifySlider(0.25f, 0.5f);
    EXPECT_TRUE(a.ranges.empty());
    ASSERT_EQ(b.ranges.size(), 1u);
    EXPECT_EQ(b.ranges[0], std::make_pair(0.25f, 0.5f));
    EXPECT_EQ(c.ranges.size(), 1u);
    EXPECT_EQ(s->getLower(), 0.25f);

    // out of the client's range the width is kept: [0.9, 1.15] becomes [0.75, 1]
    b.notifySlider(0.9f, 1.15f);
    EXPECT_FLOAT_EQ(s->getLower(), 0.75f);
    EXPECT_EQ(s->getUpper(), 1.f);
}

TEST(HB_View_RangeSlider, BoundToParametersARangeOutsideThemChangesNothing)
{
    RangeRig rig;
    const int32_t lo = rig.bridge.add(floatRange("Lo", 0.f, 10.f), 1, 2.f);
    const int32_t hi = rig.bridge.add(floatRange("Hi", 0.f, 10.f), 1, 8.f);
    HB_View_RangeSlider* s = rig.slider();
    s->connectParameterPort(HB_View_RangeSlider::kPortMin, rig.info(lo));
    s->connectParameterPort(HB_View_RangeSlider::kPortMax, rig.info(hi));
    EXPECT_EQ(s->getUpperLimit(), 10.f);
    s->SetMinMax(nullptr, 3.f, 7.f);
    EXPECT_EQ(rig.value(lo), 3.f);
    EXPECT_EQ(rig.value(hi), 7.f);

    LogCapture log;
    s->SetMinMax(nullptr, -1.f, 7.f);
    s->SetMinMax(nullptr, 3.f, 11.f);
    EXPECT_EQ(log.lines().size(), 2u);
    EXPECT_TRUE(log.contains("HB_View_RangeSlider::SetMinMax not in Range..."));
    EXPECT_EQ(rig.value(lo), 3.f);
    EXPECT_EQ(rig.value(hi), 7.f);
    EXPECT_EQ(s->getLower(), 3.f);
}

TEST(HB_View_RangeSlider, ZoomAndScrollGoOutAndComeBack)
{
    RangeRig rig;
    rig.addZoomAndScroll();
    HB_View_RangeSlider* s = rig.slider();
    FakeRangeClient client;
    s->connectClient(&client, true);

    // the full range: zoom 0 and the scroll parameter's minimum
    s->sendZoomAndScroll();
    EXPECT_FLOAT_EQ(rig.value(rig.zoomId), 0.f);
    EXPECT_FLOAT_EQ(rig.value(rig.scrollId), 0.f);

    // a quarter at the end: two octaves less 0.01's share, scrolled to the end
    s->SetMinMax(nullptr, 0.75f, 1.f);
    s->sendZoomAndScroll();
    const double visible = 0.99 * 0.25 + 0.01;
    // (values reach the parameters in hundredths)
    EXPECT_NEAR(rig.value(rig.zoomId), std::log2(1.0 / visible) * 100.0 * 0.05, 0.005);
    EXPECT_NEAR(rig.value(rig.scrollId), 0.99 * 0.75 / (1.0 - visible), 0.005);

    // and back: zoom 10 (two octaves) and scroll 1 show the last quarter
    const float zoom = 10.f, scroll = 1.f;
    s->setParameterValue(HB_View_RangeSlider::kPortZoom, &zoom);
    s->setParameterValue(HB_View_RangeSlider::kPortScroll, &scroll);
    EXPECT_FLOAT_EQ(s->getLower(), 0.75f);
    EXPECT_FLOAT_EQ(s->getUpper(), 1.f);
}

TEST(HB_View_RangeSlider, ZoomAndScrollNeverDivideByAnEmptyRange)
{
    // a total range of 0 sends nothing
    RangeRig empty;
    const int32_t lo = empty.bridge.add(floatRange("Lo", 0.f, 0.f), 1, 0.f);
    const int32_t hi = empty.bridge.add(floatRange("Hi", 0.f, 0.f), 1, 0.f);
    empty.addZoomAndScroll();
    HB_View_RangeSlider* s = empty.slider();
    s->connectParameterPort(HB_View_RangeSlider::kPortMin, empty.info(lo));
    s->connectParameterPort(HB_View_RangeSlider::kPortMax, empty.info(hi));
    empty.bridge.values[size_t(empty.zoomId)] = 3.f;
    s->sendZoomAndScroll();
    EXPECT_EQ(empty.value(empty.zoomId), 3.f);

    // a zoom parameter whose maximum is 0, and a scroll parameter without range, are not read back
    RangeRig flat;
    flat.addZoomAndScroll(0.f, 0.5f, 0.5f);
    HB_View_RangeSlider* f = flat.slider();
    FakeRangeClient client;
    f->connectClient(&client, true);
    const float zero = 0.f, half = 0.5f;
    f->setParameterValue(HB_View_RangeSlider::kPortZoom, &zero);
    f->setParameterValue(HB_View_RangeSlider::kPortScroll, &half);
    EXPECT_EQ(f->getZoom(), 1.f);
    EXPECT_EQ(f->getScroll(), 0.f);
    EXPECT_EQ(f->getLower(), 0.f);
    EXPECT_EQ(f->getUpper(), 1.f);
}

TEST(HB_View_RangeSlider, ASlidablePressPagesByOneWidthAndADoubleClickCentres)
{
    RangeRig rig;
    HB_View_RangeSlider* s = rig.slider();
    FakeRangeClient client;
    s->connectClient(&client, true);
    s->setProperty("Slidable", 0, "YES");
    s->SetMinMax(nullptr, 0.f, 0.25f);

    // a press above the range pages it up by its width, 16 % a tick, ending exactly there
    vecT<float> above{12.f, 30.f};
    ASSERT_TRUE(s->handleMouseDown(&above, 0));
    s->handleMouseUp(&above, 0);
    ASSERT_TRUE(s->isSliding());
    std::vector<float> uppers;
    while (s->isSliding() && uppers.size() < 20)
    {
        s->timer();
        uppers.push_back(s->getUpper());
    }
    ASSERT_EQ(uppers.size(), 7u);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_NEAR(uppers[i], 0.25f + 0.04f * float(i + 1), 1e-5f) << i;
    EXPECT_FLOAT_EQ(s->getLower(), 0.25f);
    EXPECT_FLOAT_EQ(s->getUpper(), 0.5f);

    // during a slide a double click centres the range on the click
    vecT<float> below{12.f, yOf(0.05f)};
    ASSERT_TRUE(s->handleMouseDown(&below, 0));
    s->handleMouseUp(&below, 0);
    s->timer();
    const vecT<float> at{12.f, yOf(0.7f)};
    s->handleDoubleClick(&at, 0);
    EXPECT_FALSE(s->isSliding());
    EXPECT_NEAR(s->getLower(), 0.575f, 1e-4f); // one width, 0.25, around 0.7
    EXPECT_NEAR(s->getUpper(), 0.825f, 1e-4f);
}

TEST(HB_View_RangeSlider, DoubleClickOnTheBarShowsTheFullRangeAndASecondRestores)
{
    RangeRig rig;
    HB_View_RangeSlider* s = rig.slider();
    FakeRangeClient client;
    s->connectClient(&client, true);
    s->SetMinMax(nullptr, 0.25f, 0.5f);
    const vecT<float> onBar{12.f, yOf(0.375f)};
    s->handleDoubleClick(&onBar, 0);
    EXPECT_TRUE(s->isFullRangeShown());
    EXPECT_EQ(s->getLower(), 0.f);
    EXPECT_EQ(s->getUpper(), 1.f);
    s->handleDoubleClick(&onBar, 0);
    EXPECT_FALSE(s->isFullRangeShown());
    EXPECT_EQ(s->getLower(), 0.25f);
    EXPECT_EQ(s->getUpper(), 0.5f);
}

TEST(HB_View_RangeSlider, TheBarDragsWholeAndStopsAtTheLimit)
{
    RangeRig rig;
    HB_View_RangeSlider* s = rig.slider();
    FakeRangeClient client;
    s->connectClient(&client, true);
    s->setProperty("Drag Middle", 0, "YES");
    s->SetMinMax(nullptr, 0.2f, 0.6f);
    Rig::drag(s, {12.f, yOf(0.4f)}, {{12.f, yOf(0.4f) - 20.f}, {12.f, -200.f}});
    EXPECT_FLOAT_EQ(s->getUpper(), 1.f);
    EXPECT_FLOAT_EQ(s->getLower(), 0.6f);
}

TEST(HB_View_RangeSlider, PinnedValuesFollowTheirMetersAndBothTogetherRefusePresses)
{
    RangeRig rig;
    HB_parameter meter("Pin", "Pin", k_meter, kUnitGeneric, -1.f, 1.f, -1.f);
    const int32_t fixedMax = rig.bridge.add(meter, 1, 0.8f);
    const int32_t fixedBar = rig.bridge.add(meter, 1, -1.f);
    HB_View_RangeSlider* s = rig.slider();
    FakeRangeClient client;
    s->connectClient(&client, true);
    s->SetMinMax(nullptr, 0.2f, 0.6f);
    s->connectParameterPort(HB_View_RangeSlider::kPortFixedMax, rig.info(fixedMax));
    s->connectParameterPort(HB_View_RangeSlider::kPortFixedBar, rig.info(fixedBar));
    s->timer();
    EXPECT_FLOAT_EQ(s->getUpper(), 0.8f); // shifted, width kept
    EXPECT_FLOAT_EQ(s->getLower(), 0.4f);

    rig.bridge.values[size_t(fixedBar)] = 0.1f;
    s->timer();
    EXPECT_FLOAT_EQ(s->getLower(), 0.7f);
    EXPECT_FLOAT_EQ(s->getUpper(), 0.8f);

    vecT<float> p{12.f, yOf(0.75f)};
    EXPECT_FALSE(s->handleMouseDown(&p, 0));
    s->handleMouseUp(&p, 0);
}

TEST(HB_View_RangeSlider, KeysPickAPartAndStepIt)
{
    RangeRig rig;
    const int32_t lo = rig.bridge.add(floatRange("Lo", 0.f, 10.f), 1, 2.f);
    const int32_t hi = rig.bridge.add(floatRange("Hi", 0.f, 10.f), 1, 8.f);
    HB_View_RangeSlider* s = rig.slider();
    s->connectParameterPort(HB_View_RangeSlider::kPortMin, rig.info(lo));
    s->connectParameterPort(HB_View_RangeSlider::kPortMax, rig.info(hi));
    EXPECT_TRUE(s->handleKeyEvent('u', 0));
    EXPECT_EQ(s->getActivePart(), HB_View_RangeSlider::kActiveUpper);
    EXPECT_TRUE(s->handleKeyEvent('+', 0));
    EXPECT_EQ(rig.value(hi), 9.f);
    EXPECT_TRUE(s->handleKeyEvent('-', HB_ViewControl::kModifierFine));
    EXPECT_FLOAT_EQ(rig.value(hi), 8.99f);
    EXPECT_TRUE(s->handleKeyEvent('s', 0));
    EXPECT_TRUE(s->handleKeyEvent('+', 0)); // the bar moves whole
    EXPECT_FLOAT_EQ(rig.value(lo), 3.f);
    EXPECT_FLOAT_EQ(rig.value(hi), 9.99f);
    EXPECT_TRUE(s->handleKeyEvent(8, 0)); // Backspace: the full range
    EXPECT_EQ(rig.value(lo), 0.f);
    EXPECT_EQ(rig.value(hi), 10.f);
}

TEST(HB_View_RangeSlider, ItDrawsShadeBarAndHandleTriangles)
{
    RangeRig rig;
    HB_View_RangeSlider* s = rig.slider();
    FakeRangeClient client;
    s->connectClient(&client, true);
    s->SetMinMax(nullptr, 0.25f, 0.75f);
    s->setEditFlags(0);
    HB_Colour shade, bar, value;
    shade.setRGBA(0.15f, 0.15f, 0.18f, 1.f);
    bar.setRGBA(0.3f, 0.5f, 0.9f, 1.f);
    value.setRGBA(1.f, 1.f, 1.f, 1.f);
    s->setColour(&shade, HB_View_RangeSlider::kColourShade);
    s->setColour(&bar, HB_View_RangeSlider::kColourBar);
    s->setColour(&value, HB_View_RangeSlider::kColourValue);
    PixelTestContext context(24, 103);
    context.clear();
    s->draw(&context, s->getBounds());
    expectPremultiplied(context);
    EXPECT_GT(context.pixel(12, int(yOf(0.5f)))[2], 200);      // the bar
    EXPECT_LT(context.pixel(12, int(yOf(0.9f)))[2], 60);       // shade above it
    EXPECT_EQ(context.pixel(22, int(yOf(0.75f)) - 2)[0], 255); // the upper triangle's right-angle side
    for (int slot : {HB_View_RangeSlider::kColourShade, HB_View_RangeSlider::kColourBar,
                     HB_View_RangeSlider::kColourValue})
        s->setColour(nullptr, slot);
}

TEST(HB_View_RangeSlider, TheScriptNamesItsClientControlsAndTheRegistryMakesIt)
{
    RangeRig rig;
    auto* curve = rig.make<ClientControl>({40.f, 0.f, 100.f, 100.f});
    curve->setName("Curve");
    HB_ViewControl* made = rig.viewMan->createControl("RangeSlider", nullptr);
    ASSERT_NE(made, nullptr);
    rig.viewMan->addTopControl(made, false);
    auto* s = dynamic_cast<HB_View_RangeSlider*>(made);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getBounds().w, 24.f);
    EXPECT_EQ(s->getBounds().h, 103.f);

    s->setProperty("client", 0, "Curve");
    EXPECT_TRUE(s->isClient(curve));
    char* text = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&text, &size);
    s->outputProperties(f);
    std::fclose(f);
    const std::string out(text, size);
    std::free(text);
    EXPECT_NE(out.find("name='client' id='0' value='Curve'"), std::string::npos) << out;

    LogCapture log;
    s->setProperty("client", 0, s->getName()); // a control that is no client
    EXPECT_TRUE(log.contains("NULL -> iRangeSliderClient* client"));
    EXPECT_EQ(s->getClientCount(), 1);

    // the editor's menu lists the clients of the whole tree, ticked when connected, and toggles them
    rig.viewMan->getMainMenu(s, {0.f, 0.f}, HB_ViewControl::kEditMenuSource);
    s->addEditMenuItems(0);
    EXPECT_EQ(nativemenurig::itemsOf(*rig.viewMan, "Range Slider Clients"),
              std::vector<std::string>{"Curve"});
    EXPECT_TRUE(log.contains("RangeSlider_MenuMaker visitied 2 controls, found 1 sliders"));
    HB_NativeMenuEntry item{};
    item.id = HB_View_RangeSlider::kClientItem;
    item.data = static_cast<HB_ViewControl*>(curve);
    EXPECT_EQ(s->handleMenuPerformed({0.f, 0.f}, HB_ViewControl::kEditMenuSource, true, &item), 1);
    EXPECT_FALSE(s->isClient(curve));
    s->handleMenuPerformed({0.f, 0.f}, HB_ViewControl::kEditMenuSource, true, &item);
    EXPECT_TRUE(s->isClient(curve));
    rig.viewMan->releaseMenu();
}

} // namespace
