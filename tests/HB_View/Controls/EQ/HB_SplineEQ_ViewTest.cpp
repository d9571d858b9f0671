// The spline EQ view: its responses, port mappings, edits and picture.

#include "Controls/EQ/HB_SplineEQ_View.h"

#include "Support/ViewTestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

using viewcoretest::floatParameter;

namespace
{

// Colour and property lines for the control named EQ, covering colour slots 1 to 22. Each line
// ends in a newline because the whole text is appended to the skin in one piece. Paired slots
// alternate c1 and c2, and slots 11 to 14 use f1 and f2, the same two colours at an alpha of 40
// hex.
constexpr const char* kSplineEQColours = "COLOUR name='zero' rgba='607080ff'\n"
                                 "COLOUR name='mix' rgba='ffffffff'\n"
                                 "COLOUR name='c1' rgba='e06060ff'\n"
                                 "COLOUR name='f1' rgba='e0606040'\n"
                                 "COLOUR name='c2' rgba='60e060ff'\n"
                                 "COLOUR name='f2' rgba='60e06040'\n"
                                 "COLOUR name='hc' rgba='ffd040ff'\n"
                                 "PROPERTY control='EQ' name='colours' id='1' value='zero'\n"
                                 "PROPERTY control='EQ' name='colours' id='2' value='mix'\n"
                                 "PROPERTY control='EQ' name='colours' id='3' value='c1'\n"
                                 "PROPERTY control='EQ' name='colours' id='4' value='c2'\n"
                                 "PROPERTY control='EQ' name='colours' id='5' value='c1'\n"
                                 "PROPERTY control='EQ' name='colours' id='6' value='c2'\n"
                                 "PROPERTY control='EQ' name='colours' id='7' value='c1'\n"
                                 "PROPERTY control='EQ' name='colours' id='8' value='c2'\n"
                                 "PROPERTY control='EQ' name='colours' id='9' value='c1'\n"
                                 "PROPERTY control='EQ' name='colours' id='10' value='c2'\n"
                                 "PROPERTY control='EQ' name='colours' id='11' value='f1'\n"
                                 "PROPERTY control='EQ' name='colours' id='12' value='f2'\n"
                                 "PROPERTY control='EQ' name='colours' id='13' value='f1'\n"
                                 "PROPERTY control='EQ' name='colours' id='14' value='f2'\n"
                                 "PROPERTY control='EQ' name='colours' id='15' value='hc'\n"
                                 "PROPERTY control='EQ' name='colours' id='16' value='hc'\n"
                                 "PROPERTY control='EQ' name='colours' id='17' value='hc'\n"
                                 "PROPERTY control='EQ' name='colours' id='18' value='hc'\n"
                                 "PROPERTY control='EQ' name='colours' id='19' value='c1'\n"
                                 "PROPERTY control='EQ' name='colours' id='20' value='c2'\n"
                                 "PROPERTY control='EQ' name='colours' id='21' value='c1'\n"
                                 "PROPERTY control='EQ' name='colours' id='22' value='c2'\n";

// The view at (10, 10), 221 x 117 (plot 18, 18, 205 x 101), with bands 1 and 2 and "Global Gain"
// bound to "F1", "G1", "Q1", "F2", "G2", "Q2" and "Global".
struct SplineRig
{
    // Writes the skin text first and registers the parameters through the options, because the rig
    // takes both when it is built. The parameter names in the skin must match those added to the
    // bridge.
    explicit SplineRig(bool colours = true)
    {
        std::string skin = "CONTROL type='SplineEQ_View' name='EQ' parent='root' bounds='10 10 221 117'\n";
        const char* bindings[][2] = {{"Freq Band 1", "F1"},    {"Gain Band 1", "G1"}, {"Q Band 1", "Q1"},
                                     {"Freq Band 2", "F2"},    {"Gain Band 2", "G2"}, {"Q Band 2", "Q2"},
                                     {"Global Gain", "Global"}};
        // The first pass adds PARAMETER control='EQ' port='Freq Band 1' module='Osc1'
        // parameter='F1'.
        for (const auto& b : bindings)
            skin += std::string("PARAMETER control='EQ' port='") + b[0] + "' module='Osc1' parameter='" +
                    b[1] + "'\n";
        if (colours) skin += kSplineEQColours;
        ViewTestRig::Options options;
        options.parameters = [](RigBridge& b)
        {
            // Frequencies are in semitone-like units, twelve to the octave: 0 stands for 55 Hz and
            // 36 for 440 Hz, as the mapping test below shows.
            for (const char* name : {"F1", "F2"})
                b.add(floatParameter(name, -48, 120), 1, 0.f);
            for (const char* name : {"G1", "G2", "Global"})
                b.add(floatParameter(name, -24, 24), 1, 0.f);
            for (const char* name : {"Q1", "Q2"})
                b.add(floatParameter(name, 0, 100), 1, 50.f);
        };
        // 241 x 137 leaves a 10 px margin on each side of the 221 x 117 view, so a test can put
        // the pointer outside the view but still in the window.
        rig = std::make_unique<ViewTestRig>(skin, 241, 137, options);
        view = rig->controlAs<HB_View_SplineEQ>("EQ");
    }
    // Goes straight to the view and not through the bridge, so what the bridge records as sent
    // comes from edits made in the view.
    void set(int port, float v) { view->setParameterValue(port, &v); }
    void paint() { rig->paintAll(); }

    // Owns the control that view points to, so view must not be used once rig is gone.
    std::unique_ptr<ViewTestRig> rig;
    HB_View_SplineEQ* view = nullptr;
};

TEST(SplineEQ, FreshBandsLieFlatOnTheZeroLine)
{
    const HB_Rect bounds{0, 0, 221, 117};
    SplineRig s;
    // Built directly, without a skin, so no parameter is bound to it and the checks below see its
    // own starting values.
    HB_View_SplineEQ fresh(&s.rig->viewMan(), &bounds);
    // rfind with position 0 can match only at the start, so this is a prefix test and leaves the
    // rest of the name open.
    EXPECT_EQ(std::string(fresh.getName()).rfind("EQ_Spline_View ", 0), 0u);
    EXPECT_EQ(fresh.getNumPorts(), 27);
    EXPECT_STREQ(fresh.getPortDescriptor(23)->name, "Q Band 8");
    EXPECT_STREQ(fresh.getPortDescriptor(26)->name, "Morph Gain 1");
    EXPECT_STREQ(fresh.getColourSlotName(26), "HoveredFill4");
    s.view = &fresh;
    // The save and restore pair keeps state changes made by the direct draw call from staying in
    // the rig's context.
    s.rig->context().saveState();
    fresh.draw(&s.rig->context(), bounds);
    s.rig->context().restoreState();
    const float freqs[] = {100, 500, 2000, 10000};
    ASSERT_EQ(fresh.getHandlePositions().size(), 4u);
    for (int b = 0; b < 4; ++b)
    {
        EXPECT_FLOAT_EQ(fresh.getBand(b).freq, freqs[b]);
        // Handle positions include the 8 px inset of the plot, while curve points are relative to
        // the plot. The zero line is therefore 58.5 for a handle and 50.5, half of 101, for a
        // curve.
        EXPECT_NEAR(fresh.getHandlePositions()[b].y, 8.f + 50.5f, 1e-3f);
        for (const auto& p : fresh.getBandCurves()[static_cast<size_t>(b)])
            ASSERT_NEAR(p.y, 50.5f, 0.05f) << b << " " << p.x;
    }
    const auto mixed = fresh.sumBandCurves();
    // One point for each pixel of the plot's width: 221 less 8 on both sides is 205. The tolerance
    // of 0.2 for the sum allows four bands an error of 0.05 each.
    EXPECT_EQ(mixed.size(), 205u);
    for (const auto& p : mixed)
        ASSERT_NEAR(p.y, 50.5f, 0.2f);
}

TEST(SplineEQ, PortValuesMapToHertzAndQ)
{
    SplineRig s;
    // Only one of freq and q is compared in a case: freq for port 0, q for port 16. The other is a
    // filler.
    struct Case
    {
        int port;
        float value;
        float freq, q;
    };
    // 36 units down is three octaves, so 440 Hz becomes 55 Hz. Q is not linear in the port value:
    // 0, 50 and 100 give 0.1, 4 and 12, where a straight line would give 6.05 in the middle.
    const Case cases[] = {{0, 36, 440, 1}, {0, 0, 55, 1}, {16, 50, 0, 4}, {16, 0, 0, 0.1f}, {16, 100, 0, 12}};
    for (const Case& c : cases)
    {
        s.set(c.port, c.value);
        if (c.port == 0)
            EXPECT_NEAR(s.view->getBand(0).freq, c.freq, c.freq * 1e-3f) << c.value;
        else
            EXPECT_NEAR(s.view->getBand(0).q, c.q, 1e-4f) << c.value;
    }
    // bands 5 to 8 have no record; the snapshot port only logs
    LogCapture log;
    // Port 4 is the frequency of band 5. Nothing is compared after it; the call just has to
    // return.
    s.set(4, 36);
    s.set(HB_View_SplineEQ::kPortSnapshotMorph, 0.25f);
    EXPECT_TRUE(log.contains("MORPH: 0.25"));
    // The exact logarithm is about 8.78136, so the expected value pins the approximation itself.
    // The error of about 0.005 octaves is nearly 0.06 port units, which is why the drag test
    // computes its expectation with the same function.
    EXPECT_NEAR(HB_View_SplineEQ::fastLog2(440.f), 8.7861328125f, 1e-6f);
}

TEST(SplineEQ, BellReachesItsGainAtTheHandle)
{
    SplineRig s;
    // Frequency ports start at 0, gain ports at 8 and Q ports at 16, each followed by the band
    // counted from 0.
    s.set(8 + 1, 12.f); // band 2, a bell at 500 Hz
    s.paint();
    const vecT<float> handle = s.view->getHandlePositions()[1];
    // Handles are in window coordinates and curves in plot coordinates; 18 is the view's 10 px
    // offset plus the 8 px inset.
    const float xh = handle.x - 18.f;
    const auto& curve = s.view->getBandCurves()[1];
    // The curve need not have a point exactly at the handle's x, so the closest one is compared.
    const auto nearest = std::min_element(curve.begin(), curve.end(),
                                          [xh](const auto& a, const auto& b)
                                          { return std::fabs(a.x - xh) < std::fabs(b.x - xh); });
    EXPECT_NEAR(nearest->y, s.view->gainToY(12.f), 1.f); // about 4 px per dB
    EXPECT_NEAR(handle.y - 18.f, 0.f, 1e-3f);            // +12 dB is the top of the plot
}

TEST(SplineEQ, DragToTheEdgesAndGlobalGain)
{
    struct Case
    {
        vecT<float> to;
        float freq, gain;
    };
    // Both targets lie outside the plot, so the drag stops at its edges. The gain ends at 12 or
    // -12 although the parameter's range is -24 to 24, so the limit comes from the view.
    const Case cases[] = {{{0, 0}, 19.87f, 12}, {{300, 200}, 19866.f, -12}};
    for (const Case& c : cases)
    {
        // A new rig for each case, so the drag starts from an unedited band and the last sent
        // values belong to this case.
        SplineRig s;
        s.paint();
        s.rig->dragFromTo(s.view->getHandlePositions()[0], c.to);
        EXPECT_NEAR(s.view->getBand(0).freq, c.freq, c.freq * 2e-3f);
        EXPECT_FLOAT_EQ(s.rig->lastSent("G1"), c.gain);
        // The inverse of the frequency mapping: octaves above 440 Hz times 12, plus 36. The two
        // edges come to about -18 and 102, both inside the parameter's range.
        EXPECT_NEAR(s.rig->lastSent("F1"), (HB_View_SplineEQ::fastLog2(c.freq) - 8.7861328125f) * 12.f + 36.f,
                    0.05f);
    }
    SplineRig s;
    s.set(HB_View_SplineEQ::kPortGlobalGain, 12.f);
    // 12 dB is half the plot's height, 50.5 px, and negative because y grows downwards.
    EXPECT_FLOAT_EQ(s.view->getGlobalGainShift(), -50.5f);
}

TEST(SplineEQ, HoverWheelAndDoubleClick)
{
    SplineRig s;
    s.set(1, 36.f); // band 2 at 440 Hz, clear of band 1
    s.paint();
    const vecT<float> handle = s.view->getHandlePositions()[1];
    s.rig->hover(handle);
    // An assertion that ends the test, because the wheel step below acts on the hovered band.
    ASSERT_EQ(s.view->getHoverIndex(), 1);
    // a value from the host while the pointer rests on a handle still lands (automation is not lost)
    s.set(8 + 1, 6.f);
    EXPECT_FLOAT_EQ(s.view->getBand(1).gain, 6.f);
    s.rig->wheel("EQ", 5);
    // Q2 starts at 50 and five wheel steps add one unit each.
    EXPECT_NEAR(s.rig->lastSent("Q2"), 55.f, 0.5f);
    s.paint();
    // The position is read again after a paint because the gain of 6 has moved the handle since it
    // was first stored.
    s.rig->doubleClickAt(s.view->getHandlePositions()[1]);
    EXPECT_FLOAT_EQ(s.rig->lastSent("G2"), 0.f);
    EXPECT_FLOAT_EQ(s.view->getBand(1).gain, 0.f);
    // away from the handles the wheel does nothing
    s.rig->hover({200, 120});
    // Counting the sent values is needed here: the last value alone could not show that nothing
    // new was sent.
    const size_t sent = s.rig->bridge().sent.size();
    s.rig->wheel("EQ", 3);
    EXPECT_EQ(s.rig->bridge().sent.size(), sent);
}

TEST(SplineEQ, NonFiniteValuesAndTinyBoundsDrawNothingWrong)
{
    SplineRig s;
    // A known good frequency goes in first, so that an ignored bad value shows as 440 Hz being
    // kept.
    s.set(0, 36.f);
    for (float bad : {NAN, INFINITY, -INFINITY})
        for (int port : {0, 8, 16, HB_View_SplineEQ::kPortGlobalGain})
            s.set(port, bad);
    EXPECT_NEAR(s.view->getBand(0).freq, 440.f, 0.5f);
    EXPECT_EQ(s.view->getGlobalGainShift(), 0.f);
    s.paint();
    // With an 8 px inset on both sides a 12 px view has no room for a plot, 12 - 16 being
    // negative, so drawing must leave no handles.
    const HB_Rect tiny{0, 0, 12, 12};
    HB_View_SplineEQ small(&s.rig->viewMan(), &tiny);
    small.draw(&s.rig->context(), tiny);
    EXPECT_TRUE(small.getHandlePositions().empty());
}

TEST(SplineEQ, Picture)
{
    SplineRig s;
    // Band 1 is put at about 98 Hz with 6 dB, band 2 at 880 Hz with -8 dB and a high Q. The paint
    // before the hover supplies the handle position, and the stored image shows band 2 hovered.
    s.set(0, 10.f);
    s.set(1, 48.f);
    s.set(8, 6.f);
    s.set(8 + 1, -8.f);
    s.set(16 + 1, 80.f);
    s.set(8 + 3, 0.f);
    s.paint();
    s.rig->hover(s.view->getHandlePositions()[1]);
    s.rig->expectImage("tests/data/HB_View/Controls/EQ/spline-eq.png");
}

} // namespace
