// The fixed-band EQ views: their curves, handles, drags, menus and pictures, driven as a user would.

#include "Controls/EQ/HB_View_EQView.h"

#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "Support/NativeMenuRig.h"
#include "Support/ViewTestRig.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

using viewcoretest::floatParameter;

namespace
{

// A square handle of one colour, the size a skin's handle image would have.
class SquareHandle : public HB_Graphic
{
  public:
    // The colour is packed with red in the top byte and alpha in the lowest. For 0xe05050ff red is
    // 0xe0, which is 224 / 255 or about 0.88.
    SquareHandle(uint32_t rgba, float size) : HB_Graphic(nullptr, 0)
    {
        setWidth(size);
        setHeight(size);
        mColour.setRGBA(((rgba >> 24) & 0xff) / 255.f, ((rgba >> 16) & 0xff) / 255.f,
                        ((rgba >> 8) & 0xff) / 255.f, (rgba & 0xff) / 255.f);
    }
    // Fills whatever rectangle the caller passes and ignores the colours and numbers that follow
    // it, so the pictures depend only on where the view puts its handles.
    void draw(HB_Context* context, const HB_Rect& rect, HB_Colour*, HB_Colour*, float, float, float) override
    {
        context->setColour(&mColour);
        context->fillRect(rect);
    }

  private:
    HB_Colour mColour;
};

// The default is separate from the value the parameter starts with. The Clear test depends on
// this: G3 starts at 6 and goes back to 0. The automatable flag is added with OR so that flags
// already set are kept.
HB_parameter namedFloat(const char* name, float minimum, float maximum, float defaultValue = 0.f)
{
    HB_parameter p = floatParameter(name, minimum, maximum);
    p.defaultValue = defaultValue;
    p.flags |= kParamFlagAutomatable;
    return p;
}

// A four- or six-band view at (10, 10) bound to module Osc1: "F1".."Fn", "G1".."Gn", "Q1".."Qn" and
// "Out", their meters "F1 M" ... "Out M" when asked, and "Mode" of the given maximum (none below 0).
struct EQRig
{
    // The order of names is the port order of the view: frequencies, gains, Qs, output gain, then
    // the same list again for the meters. The index of a name therefore serves as its port number,
    // and changing the order of the loops would bind parameters to the wrong ports.
    EQRig(const char* type, int bands, bool meters, float modeMaximum, std::vector<float> start = {})
    {
        std::string skin =
            std::string("CONTROL type='") + type + "' name='EQ' parent='root' bounds='10 10 221 117'\n";
        std::vector<std::string> names;
        for (const char* prefix : {"F", "G", "Q"})
            for (int k = 1; k <= bands; ++k)
                names.push_back(prefix + std::to_string(k));
        names.push_back("Out");
        // Taken before the meters are added: 13 for four bands, 19 for six. The loop below needs
        // this fixed bound because it appends to the vector it reads.
        const size_t setPorts = names.size();
        if (meters)
            for (size_t i = 0; i < setPorts; ++i)
                names.push_back(names[i] + " M");
        for (size_t i = 0; i < names.size(); ++i)
            skin += "PARAMETER control='EQ' port='" + portName(type, static_cast<int>(i)) +
                    "' module='Osc1' parameter='" + names[i] + "'\n";
        // A negative maximum leaves the mode port unbound, which is how the menu test gets a menu
        // without mode entries.
        if (modeMaximum >= 0)
            skin += "PARAMETER control='EQ' port='EQ Mode' module='Osc1' parameter='Mode'\n";
        ViewTestRig::Options options;
        // Captures by value, so the callback has its own copies of the names and start values.
        options.parameters = [=](RigBridge& b)
        {
            for (size_t i = 0; i < names.size(); ++i)
            {
                // Folds a meter onto the value it belongs to. With four bands index 14, "F2 M",
                // becomes 1, so it gets the range and start value of F2.
                const size_t setIndex = i % setPorts;
                const int band = static_cast<int>(setIndex) % bands;
                const bool gain =
                    setIndex >= static_cast<size_t>(bands) && setIndex < static_cast<size_t>(2 * bands);
                // Gains and the output gain run from -36 to 36; frequencies and Qs run from 0 to
                // 100 with a default of 50.
                HB_parameter p = gain || setIndex == setPorts - 1 ? namedFloat(names[i].c_str(), -36, 36)
                                                                  : namedFloat(names[i].c_str(), 0, 100, 50);
                if (i >= setPorts) p.type = k_meter;
                // A start list may be short or empty. Frequencies without an entry are spread 20
                // apart, 0, 20, 40 and so on, which keeps the handles from covering each other;
                // everything else becomes 0.
                const float value = setIndex < start.size() ? start[setIndex]
                                                            : (setIndex < size_t(bands) ? 20.f * band : 0.f);
                b.add(p, 1, value);
            }
            if (modeMaximum >= 0)
            {
                HB_parameter mode("Mode", "Mode", k_int, kUnitGeneric, 0.f, modeMaximum, 0.f);
                b.add(mode, 1, 0.f);
            }
        };
        rig = std::make_unique<ViewTestRig>(skin, 241, 137, options);
        view = rig->controlAs<HB_View_FixedBandEQ>("EQ");
    }
    // Asks a temporary view for the port's name, so the skin follows the control's own port table.
    // The name is returned as a string of its own because both views are gone when the function
    // returns. A type other than "EQView" is treated as the six-band one.
    static std::string portName(const char* type, int i)
    {
        const HB_Rect bounds{0, 0, 221, 117};
        HB_View_EQView four(nullptr, &bounds);
        HB_View_EQ6_View six(nullptr, &bounds);
        // Both arms of the conditional need a common type, so the first is cast to the base class
        // and the second converts to it.
        HB_ViewControl& v = std::string(type) == "EQView" ? static_cast<HB_ViewControl&>(four) : six;
        return v.getPortDescriptor(i)->name;
    }
    // Square handles of 10 px on every band and the gain handle.
    void addHandles()
    {
        // Seven colours: enough for six bands and the gain handle.
        const uint32_t colours[] = {0xe05050ff, 0x50e050ff, 0x5080ffff, 0xe0e050ff,
                                    0xe050e0ff, 0x50e0e0ff, 0xffffffff};
        // The bound is inclusive because the gain handle follows the last band. Handle h uses
        // graphic slot 1 + h, and the view is given a plain pointer while the vector keeps
        // ownership.
        for (int h = 0; h <= view->getBandCount(); ++h)
        {
            handles.push_back(std::make_unique<SquareHandle>(colours[h], 10.f));
            view->setGraphic(handles.back().get(), 1 + h);
        }
    }
    // The middle of the handle as drawn, in the window coordinates the mouse helpers take. Read it
    // again after an edit, since the handle moves with its values.
    vecT<float> handleCentre(int h)
    {
        const HB_Rect r = view->getHandleDrawRect(h);
        return {r.x + r.w / 2.f, r.y + r.h / 2.f};
    }

    // Members are destroyed in reverse order, so declaring this before rig makes the view go first
    // and the graphics it points to afterwards.
    std::vector<std::unique_ptr<SquareHandle>> handles; // outlive the rig's view
    std::unique_ptr<ViewTestRig> rig;
    HB_View_FixedBandEQ* view = nullptr;
};

TEST(FixedBandEQ, PortsFollowTheBandCount)
{
    ViewTestRig bare("", 50, 50);
    const HB_Rect bounds{0, 0, 221, 117};
    EXPECT_EQ(std::string(HB_View_EQ6_View(&bare.viewMan(), &bounds).getName()).rfind("EQ6_View ", 0), 0u);
    EXPECT_EQ(std::string(HB_View_EQView(&bare.viewMan(), &bounds).getName()).rfind("EQView ", 0), 0u);
    struct Case
    {
        const char* type;
        int ports;
        std::vector<std::pair<int, const char*>> names;
    };
    // Each view has two sets of three ports per band plus an output gain, and one mode port: 2 *
    // 19 + 1 is 39 for six bands, 2 * 13 + 1 is 27 for four.
    const Case cases[] = {
        {"EQ6_View",
         39,
         {{0, "Freq LowShelf"},
          {4, "Freq Mid4"},
          {5, "Freq HiShelf"},
          {12, "S/Q Low"},
          {17, "S/Q High"},
          {18, "Output Gain"},
          {19, "Freq LowShelf M"},
          {37, "Output Gain M"},
          {38, "EQ Mode"}}},
        {"EQView",
         27,
         {{3, "Freq HiShelf"},
          {7, "Gain HiShelf"},
          {10, "Q Mid2"},
          {12, "Output Gain"},
          {25, "Output Gain M"},
          {26, "EQ Mode"}}},
    };
    for (const Case& c : cases)
    {
        EQRig eq(c.type, std::string(c.type) == "EQView" ? 4 : 6, false, -1);
        ASSERT_NE(eq.view, nullptr) << c.type;
        EXPECT_EQ(eq.view->getNumPorts(), c.ports);
        EXPECT_STREQ(eq.view->getTypeName(), c.type);
        for (const auto& [port, name] : c.names)
            EXPECT_STREQ(eq.view->getPortDescriptor(port)->name, name);
    }
}

TEST(FixedBandEQ, FlatCurveLiesOnTheCentreTwoPixelsApart)
{
    EQRig eq("EQView", 4, true, -1);
    std::array<vecT<float>, 101> points;
    eq.view->buildCurve(false, points.data());
    for (int i = 0; i <= 100; i += 25)
    {
        // The view's offset of 10, an inset of 10, then 2 px for each of the 101 points. The
        // centre line is 58, half of 117 rounded down.
        EXPECT_FLOAT_EQ(points[i].x, 10.f + 10.f + 2.f * i);
        EXPECT_FLOAT_EQ(points[i].y, 10.f + 58.f);
    }
    // the modulated curve rides on twice the modulated output gain
    const float out = 5.f;
    // modulatedPort turns the port of a set value into that of its meter; for the output gain of
    // four bands this is 12 to 25.
    eq.view->setParameterValue(eq.view->modulatedPort(eq.view->outputGainPort()), &out);
    eq.view->buildCurve(true, points.data());
    EXPECT_FLOAT_EQ(points[50].y, 10.f + 58.f - 10.f);
}

TEST(FixedBandEQ, PeakSpreadsOverFewerPointsAsQRises)
{
    const HB_Rect bounds{0, 0, 221, 117};
    // The shape functions need no view manager, so a bare view is enough.
    HB_View_EQView view(nullptr, &bounds);
    struct Case
    {
        float q;
        int spread;
    };
    for (const Case& c : {Case{0, 50}, Case{50, 12}, Case{100, 7}})
    {
        // Zeroed because the shapes are added to what the points already hold; points that stay at
        // 0 were not touched by the shape.
        std::array<vecT<float>, 101> points{};
        view.addPeakShape(points.data(), 101, 30.f, 20.f, c.q);
        int right = 0;
        // Counts the changed points from the centre to the right, the centre included, so the
        // count is one side of the bell.
        for (int i = 30; i <= 100; ++i)
            right += points[i].y != 0.f;
        EXPECT_EQ(right, c.spread) << "Q " << c.q;
        // An amount of 20 lifts the centre by 20, which is negative because y grows downwards.
        EXPECT_NEAR(points[30].y, -20.f, 1e-3f);
    }
}

TEST(FixedBandEQ, ShapesReachTheirLevels)
{
    const HB_Rect bounds{0, 0, 221, 117};
    HB_View_EQView view(nullptr, &bounds);
    std::array<vecT<float>, 101> shelf{};
    view.addLowShelfShape(shelf.data(), 101, 20.f, 10.f, 0.f); // 85 points of transition from point 0
    EXPECT_NEAR(shelf[0].y, -10.f, 1e-3f);
    // With 85 points of transition starting at 0, point 84 is the last one lifted and 85 the first
    // at rest.
    EXPECT_EQ(shelf[84].y < 0.f && shelf[85].y == 0.f, true);
    EXPECT_FLOAT_EQ(shelf[100].y, 0.f);
    std::array<vecT<float>, 101> high{};
    // Position 80 is the mirror image of 20 on points 0 to 100, so the full level is now at point
    // 100.
    view.addHighShelfShape(high.data(), 101, 80.f, 10.f, 0.f);
    EXPECT_NEAR(high[100].y, -10.f, 1e-3f);
    EXPECT_FLOAT_EQ(high[0].y, 0.f);
    std::array<vecT<float>, 101> lowPass{};
    // The pass level is 48 above the baseline even with an amount of 0. The top Q adds a bump of
    // 18 at the cutoff point.
    view.addLowPassShape(lowPass.data(), 101, 50.f, 0.f, 100.f);
    EXPECT_FLOAT_EQ(lowPass[0].y, -48.f);
    EXPECT_FLOAT_EQ(lowPass[50].y, -48.f - 18.f); // the resonance bump
    std::array<vecT<float>, 101> bandPass{};
    // A band pass has no plateau: the peak is 48 + 24 and point 0 stays on the baseline.
    view.addBandPassShape(bandPass.data(), 101, 50.f, 0.f, 100.f);
    EXPECT_FLOAT_EQ(bandPass[50].y, -48.f - 24.f);
    EXPECT_FLOAT_EQ(bandPass[0].y, 0.f);
}

TEST(FixedBandEQ, WritesOutsideThePointsAreSkippedAndLogged)
{
    const HB_Rect bounds{0, 0, 221, 117};
    HB_View_EQView view(nullptr, &bounds);
    LogCapture log;
    // Half the usual number of points, so the part of the shape that is mirrored about point 100
    // falls beyond the end.
    std::array<vecT<float>, 50> points{};
    view.addHighPassShape(points.data(), 50, 50.f, 0.f, 0.f); // mirrored about point 100
    EXPECT_TRUE(log.contains("SETPOINT OUT OF BOUNDS"));
}

TEST(FixedBandEQ, ValuesFromAnywhereNeverLeaveThePoints)
{
    EQRig eq("EQView", 4, false, 4);
    // The port loop includes the mode port, so the rounding of the mode has to cope with the same
    // values.
    for (float bad : {NAN, INFINITY, -1e30f})
        for (int port = 0; port <= eq.view->modePort(); ++port)
            eq.view->setParameterValue(port, &bad);
    // the shapes take any position, amount and width without writing outside their points
    const float extremes[] = {-1e30f, -200.f, -16.6667f, 0.f, 250.f, 1e30f, NAN};
    // The array is reused for all 49 pairs and its contents are not compared. The point of the
    // loop is that each call returns without leaving the 101 points.
    std::array<vecT<float>, 101> points{};
    for (float f : extremes)
        for (float q : extremes)
        {
            eq.view->addPeakShape(points.data(), 101, f, 1.f, q);
            eq.view->addLowShelfShape(points.data(), 101, f, 1.f, q);
            eq.view->addHighShelfShape(points.data(), 101, f, 1.f, q);
            eq.view->addLowPassShape(points.data(), 101, f, 1.f, q);
            eq.view->addHighPassShape(points.data(), 101, f, 1.f, q);
            eq.view->addBandPassShape(points.data(), 101, f, 1.f, q);
        }
    // Paints once with the centre baseline and once with the low one, while the view has already
    // been given the bad values. The last mode sent must still be accepted as 2.
    for (int mode : {0, 2})
    {
        const auto m = static_cast<float>(mode);
        eq.view->setParameterValue(eq.view->modePort(), &m);
        eq.rig->paintAll();
    }
    EXPECT_EQ(eq.view->getEQMode(), 2);
}

TEST(FixedBandEQ, ModeTableAndBaselines)
{
    EQRig six("EQ6_View", 6, false, 4);
    using S = HB_View_FixedBandEQ::Shape;
    // The arguments are the mode, then the band counted from 0. Modes below 0 use the row of mode
    // 0, so band 3 of six gives a high shelf for -1.
    EXPECT_EQ(six.view->shapeOfBand(0, 5), S::HighShelf);
    EXPECT_EQ(six.view->shapeOfBand(1, 4), S::None);
    EXPECT_EQ(six.view->shapeOfBand(2, 3), S::HighPass);
    EXPECT_EQ(six.view->shapeOfBand(-1, 3), S::HighShelf);
    EQRig four("EQView", 4, false, 4);
    EXPECT_EQ(four.view->shapeOfBand(0, 3), S::HighShelf);
    EXPECT_EQ(four.view->shapeOfBand(4, 0), S::BandPass);
    // host mode values round halves away from zero; modes of 2 and up lie 10 px above the bottom
    struct Case
    {
        float sent;
        int32_t mode;
        float baseline;
    };
    // 1.5 becomes 2 and -0.5 becomes -1. A mode of 5 is kept even though the parameter ends at 4,
    // and it draws a flat line on the low baseline.
    for (const Case& c :
         {Case{1.5f, 2, 10 + 117 - 10}, Case{-0.5f, -1, 10 + 58}, Case{5.f, 5, 10 + 117 - 10}})
    {
        four.view->setParameterValue(four.view->modePort(), &c.sent);
        EXPECT_EQ(four.view->getEQMode(), c.mode) << c.sent;
        std::array<vecT<float>, 101> points;
        four.view->buildCurve(false, points.data());
        // In mode 2 the last band is a high pass whose pass level lifts point 100 by 48, from 117
        // to 69. The other two modes add nothing there.
        EXPECT_FLOAT_EQ(points[100].y, c.mode == 2 ? c.baseline - 48.f : c.baseline);
    }
}

TEST(FixedBandEQ, DragMovesFrequencyAndGainOfTheHandle)
{
    struct Case
    {
        vecT<float> to; // relative to the view
        float frequency, gain;
    };
    // Two pixels make one unit on both axes. For the first case x is 60 px past the inset, giving
    // 30, and y is 46, 12 px above the centre of 58, giving 6. The last two lie outside the view
    // and stop at 0 or 100 and at 24 or -24, short of the parameter's 36.
    const Case cases[] = {
        {{10 + 60, 10 + 36}, 30, 6},
        {{10 + 2 * 80, 58}, 80, 0},
        {{-5, -20}, 0, 24}, // left of the first point, above the inset
        {{230, 140}, 100, -24},
    };
    for (const Case& c : cases)
    {
        EQRig eq("EQView", 4, false, -1);
        eq.addHandles();
        // The targets are relative to the view, so its offset of 10 is added. Handle 1 is band 2.
        eq.rig->dragFromTo(eq.handleCentre(1), {10 + c.to.x, 10 + c.to.y});
        EXPECT_FLOAT_EQ(eq.rig->lastSent("F2"), c.frequency) << c.to.x;
        EXPECT_FLOAT_EQ(eq.rig->lastSent("G2"), c.gain) << c.to.y;
        // Releasing the button must drop the selection, or later moves would still edit the band.
        EXPECT_EQ(eq.view->getSelectedHandle(), -1);
        EXPECT_FALSE(eq.rig->undoSteps().empty());
    }
}

TEST(FixedBandEQ, RelativeDragsOfQAndOutputGain)
{
    // In port order: four frequencies, four gains of 0, four Qs of 30 and an output gain of 0.
    EQRig eq("EQView", 4, false, -1, {20, 40, 60, 80, 0, 0, 0, 0, 30, 30, 30, 30, 0});
    eq.addHandles();
    // a right-button press on band 3 drags its Q, one unit per pixel, upwards increasing
    const vecT<float> band3 = eq.handleCentre(2);
    // 12 px up takes Q from 30 to 42; the 40 px sideways have no effect.
    eq.rig->dragFromTo(band3, {band3.x + 40, band3.y - 12}, HB_ViewControl::kModifierContext);
    EXPECT_FLOAT_EQ(eq.rig->lastSent("Q3"), 42.f);
    EXPECT_EQ(eq.rig->bridge().sent.size(), 4u); // only the Q port, once per move
    // the gain handle: half a unit per pixel, up to 36
    const vecT<float> gain = eq.handleCentre(4);
    eq.rig->dragFromTo(gain, {gain.x, gain.y - 20});
    EXPECT_FLOAT_EQ(eq.rig->lastSent("Out"), 10.f);
    // The handle has moved with its value, so its centre is read again. Another 200 px would add
    // 100 to the 10 already set, and the result stops at the parameter's maximum.
    eq.rig->dragFromTo(eq.handleCentre(4), {gain.x, gain.y - 200});
    EXPECT_FLOAT_EQ(eq.rig->lastSent("Out"), 36.f);
}

TEST(FixedBandEQ, OutputGainFromTheHostDrawsTheHandleAtMost56Above)
{
    EQRig eq("EQView", 4, false, -1);
    eq.addHandles();
    struct Case
    {
        float out, lift;
    };
    // The handle moves 2 px per unit, so 10 gives 20 px, while 30 would give 60 and is held at 56.
    for (const Case& c : {Case{10, 20}, Case{30, 56}, Case{-30, -56}})
    {
        eq.view->setParameterValue(eq.view->outputGainPort(), &c.out);
        const HB_Rect r = eq.view->getHandleDrawRect(4);
        EXPECT_FLOAT_EQ(r.y + r.h / 2.f, 10.f + 58.f - c.lift) << c.out;
        // The gain handle keeps to the right edge of the view whatever its value.
        EXPECT_FLOAT_EQ(r.x + r.w, 10.f + 221.f);
    }
}

TEST(FixedBandEQ, ContextMenuEntries)
{
    struct Case
    {
        const char* type;
        int bands;
        float modeMaximum;
        std::vector<std::string> items;
    };
    // The mode parameter's maximum decides how many mode entries follow the three editing ones:
    // maximum + 1, so 3 gives four, 0 gives only "EQ", and an unbound mode gives none.
    const Case cases[] = {
        {"EQView", 4, 3, {"Copy", "Paste", "Clear", "EQ", "Peaks", "Filter LP-BP-BP-HP", "Bandpasses"}},
        {"EQView",
         4,
         4,
         {"Copy", "Paste", "Clear", "EQ", "Peaks", "Filter LP-BP-BP-HP", "Bandpasses", "Panned BPs"}},
        {"EQView", 4, -1, {"Copy", "Paste", "Clear"}},
        {"EQ6_View", 6, 0, {"Copy", "Paste", "Clear", "EQ"}},
    };
    for (const Case& c : cases)
    {
        EQRig eq(c.type, c.bands, false, c.modeMaximum);
        eq.rig->clickAt({20, 20}, HB_ViewControl::kModifierContext);
        EXPECT_EQ(eq.rig->menuItems(), c.items) << c.type << " " << c.modeMaximum;
    }
}

TEST(FixedBandEQ, ModeEntriesSendTheirModeAndTickTheCurrentOne)
{
    EQRig eq("EQView", 4, false, 4);
    const float mode = 3.f;
    eq.view->setParameterValue(eq.view->modePort(), &mode);
    eq.rig->clickAt({20, 20}, HB_ViewControl::kModifierContext);
    const int32_t entry = nativemenurig::findEntry(eq.rig->viewMan(), "Bandpasses");
    // The entry's number is used to look up its flags on the next line, so the test stops here if
    // it was not found.
    ASSERT_GT(entry, 0);
    EXPECT_NE(eq.rig->viewMan().getNativeMenuEntry(entry)->flags & kNativeMenuChecked, 0u);
    ASSERT_TRUE(eq.rig->chooseMenu("Filter LP-BP-BP-HP"));
    // The mode sent is the entry's place among the mode entries, counted from 0.
    EXPECT_FLOAT_EQ(eq.rig->lastSent("Mode"), 2.f);
}

TEST(FixedBandEQ, CopyPasteAndClear)
{
    EQRig eq("EQView", 4, false, -1, {10, 30, 50, 70, 3, -3, 6, -6, 11, 22, 33, 44, 5});
    // Paste before any Copy of the process sends nothing (no stored values outside the drag ranges)
    eq.rig->clickAt({20, 20}, HB_ViewControl::kModifierContext);
    // The stored values are shared by the whole process, so this check holds only if no test run
    // earlier in it has used Copy.
    ASSERT_TRUE(eq.rig->chooseMenu("Paste"));
    EXPECT_TRUE(eq.rig->bridge().sent.empty());

    eq.rig->clickAt({20, 20}, HB_ViewControl::kModifierContext);
    ASSERT_TRUE(eq.rig->chooseMenu("Copy"));
    eq.rig->clickAt({20, 20}, HB_ViewControl::kModifierContext);
    ASSERT_TRUE(eq.rig->chooseMenu("Clear"));
    // Clear sends each parameter's default, 50 for a frequency and 0 for a gain. F3 already was
    // 50, so G3, which was 6, is the one that shows the change.
    EXPECT_FLOAT_EQ(eq.rig->lastSent("F3"), 50.f);
    EXPECT_FLOAT_EQ(eq.rig->lastSent("G3"), 0.f);

    // another view of the class shares the buffer
    EQRig other("EQView", 4, false, -1);
    other.rig->clickAt({20, 20}, HB_ViewControl::kModifierContext);
    ASSERT_TRUE(other.rig->chooseMenu("Paste"));
    // All 13 set values are sent: three for each of four bands and the output gain. They are the
    // ones copied before the Clear, such as 44 for Q4.
    EXPECT_EQ(other.rig->bridge().sent.size(), 13u);
    EXPECT_FLOAT_EQ(other.rig->lastSent("Q4"), 44.f);
    EXPECT_FLOAT_EQ(other.rig->lastSent("G2"), -3.f);
}

TEST(FixedBandEQ, CommandClickTakesOverTheModulatedValues)
{
    // The set frequencies are all 0, so the 20 and 80 sent below can only come from the view's
    // modulated values.
    EQRig eq("EQView", 4, false, -1, {0, 0, 0, 0});
    eq.rig->clickAt({20, 20}, HB_ViewControl::kModifierCommand);
    // unconnected meters keep their start values
    EXPECT_FLOAT_EQ(eq.rig->lastSent("F1"), 20.f);
    EXPECT_FLOAT_EQ(eq.rig->lastSent("F4"), 80.f);
    EXPECT_EQ(eq.rig->bridge().sent.size(), 13u);
}

TEST(FixedBandEQ, TimerReadsTheMeters)
{
    EQRig eq("EQView", 4, true, -1);
    RigBridge& bridge = eq.rig->bridge();
    // Changes the value in the bridge without telling the view; the tick is what makes the view
    // fetch it.
    bridge.values[static_cast<size_t>(bridge.indexOf("G2 M"))] = 7.f;
    eq.rig->tick();
    std::array<vecT<float>, 101> points;
    eq.view->buildCurve(true, points.data());
    // A gain of 7 lifts by 14 px. The other gains are 0, so no other band adds to this point.
    EXPECT_NEAR(points[20].y, 10.f + 58.f - 14.f, 1e-3f); // the bell of band 2 at its modulated frequency 20
    EXPECT_TRUE(bridge.sent.empty());
}

// The two curves and the handles as a musician sees them.
TEST(FixedBandEQ, Pictures)
{
    const char colours[] = "COLOUR name='field' rgba='1c2026ff'\n"
                           "COLOUR name='edge' rgba='708090ff'\n"
                           "COLOUR name='set' rgba='f0c040ff'\n"
                           "COLOUR name='mod' rgba='40a0f0ff'\n"
                           "PROPERTY control='EQ' name='colours' id='0' value='field'\n"
                           "PROPERTY control='EQ' name='colours' id='1' value='edge'\n"
                           "PROPERTY control='EQ' name='colours' id='2' value='set'\n"
                           "PROPERTY control='EQ' name='colours' id='3' value='mod'\n";
    struct Case
    {
        const char* type;
        int bands;
        float mode;
        std::vector<float> values;
        const char* file;
    };
    // Values are in port order, as for the rig: frequencies, gains, Qs, output gain. The second
    // case is in mode 2 and combines Qs of 100 and 0 on its outer bands.
    const Case cases[] = {
        {"EQView", 4, 0, {15, 40, 65, 85, 8, -10, 12, -6, 30, 20, 80, 30, 4}, "eq4-mode0.png"},
        {"EQView", 4, 2, {30, 40, 60, 70, 0, 0, 0, 0, 100, 30, 30, 0, 0}, "eq4-mode2.png"},
        {"EQ6_View",
         6,
         0,
         {10, 25, 45, 60, 75, 90, 6, -8, 10, -12, 4, -4, 0, 40, 60, 20, 80, 0, 0},
         "eq6-mode0.png"},
    };
    for (const Case& c : cases)
    {
        EQRig eq(c.type, c.bands, false, 4, c.values);
        // The colours are read into a rig that already exists, so the control they name is there
        // to receive them.
        eq.rig->read(colours);
        eq.addHandles();
        eq.view->setParameterValue(eq.view->modePort(), &c.mode);
        eq.rig->paintAll();
        eq.rig->expectImage(std::string("tests/data/HB_View/Controls/EQ/") + c.file);
    }
}

} // namespace
