/*
 * Tests the companion of a knob, which binds a small knob and a display to the target parameter's
 * "Depth" and "Source" partners and draws the modulation ring as a draw procedure on the target
 * knob. CompanionRig builds the skin and a bridge holding the parameters; a test chooses a source,
 * sets a depth, then draws the target knob into a RingStrokeContext that keeps the stroked lines
 * and colours. The source has to be announced by message after its value is written, or the
 * companion is not told of it. The value 0 stands for no source and gives no ring.
 */
#include "Controls/Modulation/HB_View_KnobModCompanion.h"

#include "Controls/Displays/HB_View_Display.h"
#include "Core/Log/HB_STD_Log.h"
#include "Drawing/HB_Colour.h"
#include "Support/PixelTestRig.h"
#include "Support/ViewTestRig.h"
#include "ViewMan/Core/HB_DirtyRegions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using Companion = HB_View_KnobModCompanion::Control;
using viewcoretest::floatParameter;

namespace
{

// Every chosen source is named "LFO", so its colours are "ModColour_LFO" and "ModHighlightColour_LFO".
class CompanionSourceBridge : public RigBridge
{
  public:
    // Picks parameters by "Source" in the long name and answers "LFO" whatever the value, so the
    // colour names don't depend on which source number a test chooses. An unknown index or another
    // parameter goes to the base class.
    HB_ValueToString::ValueString getValueStringForValue(int32_t index, HB_ParamValue value,
                                                         int32_t alternative) override
    {
        const HB_parameter* p = getParamInfo(index, false);
        if (!p || std::strstr(p->longName, "Source") == nullptr)
            return RigBridge::getValueStringForValue(index, value, alternative);
        return HB_ValueToString::ValueString("LFO", "", "{value}");
    }
};

// Records what the ring strokes: the polylines and the colours they were stroked in.
class RingStrokeContext : public PixelTestContext
{
  public:
    RingStrokeContext() : PixelTestContext(200, 100) {}
    void setColour(const HB_Colour* colour) override
    {
        current = colour;
        PixelTestContext::setColour(colour);
    }
    // The points are copied, as the array is the caller's. One colour is pushed per line, so lines
    // and colours share their indices. The colours are kept as pointers and tests compare them by
    // identity.
    void strokePath(const vec2* points, int count, bool closed, float width) override
    {
        lines.emplace_back(points, points + count);
        colours.push_back(current);
        PixelTestContext::strokePath(points, count, closed, width);
    }
    std::vector<std::vector<vec2>> lines;
    std::vector<const HB_Colour*> colours;
    const HB_Colour* current = nullptr;
};

// Collects log text from construction to destruction. The destructor sets the sink to null rather
// than to an earlier one, so two of these must not overlap. Where it is declared relative to the
// rig decides whether messages from building the skin are included.
class CompanionLog : public HB_STD::LogSink
{
  public:
    CompanionLog() { HB_STD::setLogSink(this); }
    ~CompanionLog() override { HB_STD::setLogSink(nullptr); }
    void write(const char* text, size_t length) override { lines.append(text, length); }
    std::string lines;
};

// Range and current value of the "Cutoff" parameter; the minimum also serves as its default. A
// negative minimum, as in -50 to 50, makes the target bipolar.
struct CompanionTargetParameter
{
    float minimum;
    float maximum;
    float value;
};

// "Cutoff" of Osc1 with its partners; a second module has partners of the same names, and Osc1
// has a depth of another parameter, none of which the companion may take.
struct CompanionRig
{
    explicit CompanionRig(CompanionTargetParameter target = {0.f, 100.f, 50.f}, const std::string& extra = "")
    {
        ViewTestRig::Options options;
        options.bridge = &bridge;
        options.parameters = [target](RigBridge& b)
        {
            // In the add calls below, the second argument is the module and the third the current
            // value. The "Cutoff Source" of module 2 is added before that of module 1 and stands
            // at 4, so a search by name alone would bind the wrong one and see a source already
            // chosen.
            b.addModule("Osc2");
            b.add(floatParameter("Reso Depth", -1.f, 1.f), 1, 0.f);
            b.add(HB_parameter("Cutoff", "Cutoff", k_float, kUnitGeneric, target.minimum, target.maximum,
                               target.minimum),
                  1, target.value);
            b.add(HB_parameter("Cutoff Source", "Cutoff Source", k_int, kUnitGeneric, 0.f, 8.f, 0.f), 2, 4.f);
            b.add(HB_parameter("Cutoff Source", "Cutoff Source", k_int, kUnitGeneric, 0.f, 8.f, 0.f), 1, 0.f);
            b.add(floatParameter("Cutoff Depth", -1.f, 1.f), 1, 0.f);
            b.add(floatParameter("Cutoff Depth", -1.f, 1.f), 2, 1.f);
        };
        // The knob comes before the companion because the TargetKnob property looks its control up
        // by name. The extra lines are appended last, so they can add knobs and companions but
        // come after Mod has its target.
        rig = std::make_unique<ViewTestRig>(
            "COLOUR name='ModColour_LFO' rgba='20a0f0ff'\n"
            "COLOUR name='ModHighlightColour_LFO' rgba='c0f0ffff'\n"
            "COLOUR name='ring' rgba='f08020ff'\n"
            "COLOUR name='ringHighlight' rgba='fff0c0ff'\n"
            "CONTROL type='Knob' name='Cutoff' parent='root' bounds='10 10 60 60'\n"
            "PARAMETER control='Cutoff' port='Knob Value' module='Osc1' parameter='Cutoff'\n"
            "CONTROL type='Label' name='Caption' parent='root' bounds='10 75 60 14'\n"
            "CONTROL type='KnobModCompanion' name='Mod' parent='root' bounds='80 26 109 28'\n"
            "PROPERTY control='Mod' name='TargetKnob' id='1' value='Cutoff'\n" +
                extra,
            200, 100, options);
        companion = rig->controlAs<Companion>("Mod");
        knob = rig->controlAs<HB_View_Knob>("Cutoff");
    }
    // Name and module are both compared, as "Cutoff Source" and "Cutoff Depth" exist in two
    // modules. The result is a reference into the bridge's values, so assigning to it changes the
    // engine's side without telling any control. An unknown pair throws, which fails the test.
    float& value(const char* name, int32_t module)
    {
        for (size_t i = 0; i < bridge.parameters.size(); ++i)
            if (bridge.parameters[i].moduleNumber == module && std::strcmp(bridge.parameters[i].longName, name) == 0)
                return bridge.values[i];
        throw std::runtime_error(name);
    }
    // The engine's depth, handed to the small knob as the value relay hands a changed value on.
    void setDepth(float depth)
    {
        // Both sides get the depth, as after a finished relay; the test of a sent depth sets them
        // apart on purpose.
        value("Cutoff Depth", 1) = depth;
        companion->findMiniKnob()->setParameterValue(HB_View_Knob::kPortValue, &depth);
    }
    // Writing the value alone reaches no control; the message makes the companion look at its
    // source again and add or remove the ring.
    void chooseSource(float source)
    {
        value("Cutoff Source", 1) = source;
        companion->receiveMessage(nullptr, Companion::kMessageSourcesInUse, 0, nullptr);
    }
    // Draws the target knob, not the companion, because the ring hangs on the knob. Each call uses
    // a new context, so the recorded lines belong to this one drawing.
    std::unique_ptr<RingStrokeContext> drawKnob()
    {
        auto context = std::make_unique<RingStrokeContext>();
        knob->draw(context.get(), knob->getBounds());
        return context;
    }
    // The ring's sweep in degrees, from its first point to its last, positive clockwise.
    float ringSweep(const RingStrokeContext& context) const
    {
        // Angles are 0 at the top, negative to the left and positive to the right: a point level
        // with the centre on the left gives -90. The jump from 180 to -180 lies at the bottom, in
        // the gap of the knob's 300-degree sweep, so a ring from -90 to 150 gives 240 without
        // wrapping. With nothing stroked, at(0) throws, so callers expecting no ring must check
        // the lines first.
        const HB_Rect& r = knob->getBounds();
        const float cx = r.x + r.w / 2.f, cy = r.y + r.h / 2.f;
        auto angle = [&](vec2 p) { return std::atan2(p.x - cx, cy - p.y) * 180.f / std::numbers::pi_v<float>; };
        const auto& line = context.lines.at(0);
        return angle(line.back()) - angle(line.front());
    }

    // Declared before the rig so that it is destroyed after it: the rig is given the bridge's
    // address.
    CompanionSourceBridge bridge;
    std::unique_ptr<ViewTestRig> rig;
    Companion* companion = nullptr;
    HB_View_Knob* knob = nullptr;
};

} // namespace

TEST(HB_View_KnobModCompanion, BindsOnlyThePartnersOfTheTargetsModule)
{
    CompanionRig t;
    ASSERT_NE(t.companion, nullptr);
    ASSERT_EQ(t.companion->getTargetKnob(), t.knob);
    HB_View_Knob* miniKnob = t.companion->findMiniKnob();
    HB_View_Display* display = t.companion->findDisplay();
    ASSERT_TRUE(miniKnob && display);
    const HB_parameter* depth = miniKnob->getParamInfo(HB_View_Knob::kPortValue);
    const HB_parameter* active = miniKnob->getParamInfo(HB_View_Knob::kPortActive);
    const HB_parameter* source = display->getParamInfo(HB_View_Display::kPortValue);
    ASSERT_TRUE(depth && active && source);
    EXPECT_STREQ(depth->longName, "Cutoff Depth");
    EXPECT_EQ(depth->moduleNumber, 1);
    EXPECT_STREQ(source->longName, "Cutoff Source");
    EXPECT_EQ(source->moduleNumber, 1);
    // The small knob's active port and the display's value port share one parameter, the source,
    // so the depth knob can follow whether a source is chosen.
    EXPECT_EQ(active, source);
    // The small knob sits 2 units inside the companion's 80 26 109 28: x is 80 + 2, y is 26 + 2
    // and the height 28 - 4 = 24.
    const HB_Rect& k = miniKnob->getBoundsPointer()[0];
    EXPECT_EQ((std::vector<float>{k.x, k.y, k.w, k.h}), (std::vector<float>{82.f, 28.f, 15.f, 24.f}));

    // built again (the editor is built), it keeps its two sub-views and their bindings
    t.companion->receiveMessage(nullptr, Companion::kMessageEditorBuilt, 0, nullptr);
    EXPECT_EQ(t.companion->findMiniKnob(), miniKnob);
    EXPECT_EQ(t.companion->getNumChildren(), 2);
}

TEST(HB_View_KnobModCompanion, WithoutPartnersTheSubViewsStayUnboundAndNoRingIsDrawn)
{
    // Installed before the rig, because the expected message is logged while the skin is built.
    CompanionLog log;
    // Two ways to have no partners: Lonely's target has a parameter, "Reso Depth", for which no
    // source or depth exists, while Loose has no parameter at all. The sub-views are made in both
    // cases and merely stay unbound.
    CompanionRig t({0.f, 100.f, 50.f}, "CONTROL type='Knob' name='Reso' parent='root' bounds='10 10 40 40'\n"
                                       "PARAMETER control='Reso' port='Knob Value' module='Osc1' parameter='Reso Depth'\n"
                                       "CONTROL type='Knob' name='Loose' parent='root' bounds='10 10 40 40'\n"
                                       "CONTROL type='KnobModCompanion' name='Lonely' parent='root' bounds='80 60 109 28'\n"
                                       "PROPERTY control='Lonely' name='TargetKnob' id='1' value='Reso'\n"
                                       "CONTROL type='KnobModCompanion' name='Unbound' parent='root' bounds='80 60 109 28'\n"
                                       "PROPERTY control='Unbound' name='TargetKnob' id='1' value='Loose'\n");
    for (const char* name : {"Lonely", "Unbound"})
    {
        auto* companion = t.rig->controlAs<Companion>(name);
        ASSERT_NE(companion->findMiniKnob(), nullptr) << name;
        EXPECT_EQ(companion->findMiniKnob()->getParamInfo(HB_View_Knob::kPortValue), nullptr) << name;
        EXPECT_EQ(companion->findDisplay()->getParamInfo(HB_View_Display::kPortValue), nullptr) << name;
        companion->receiveMessage(nullptr, Companion::kMessageSourcesInUse, 0, nullptr);
        EXPECT_FALSE(companion->getTargetKnob()->hasDrawProcedure(companion)) << name;
    }
    EXPECT_NE(log.lines.find("Can't connect SubViews without Target Knob is attached to parameter."), std::string::npos);
}

TEST(HB_View_KnobModCompanion, DepthSpansTheDepthParametersRange)
{
    // The value 20 of 0 to 100 lies 60 degrees into the 300-degree sweep, which leaves 240 ahead.
    // A depth of 0.25 sweeps 0.25 x 300 = 75 degrees. Depths of -1 and 1 would sweep 300 either
    // way and are cut to -60 and 240, while the percentage stays uncut at -100 and 100.
    const struct
    {
        float depth;
        float percent;
        float sweep; // degrees from the knob's place, the target at the middle of a 300-degree sweep
    } cases[] = {{-1.f, -100.f, -60.f}, {1.f, 100.f, 240.f}, {0.25f, 25.f, 75.f}, {-0.1f, -10.f, -30.f}, {0.f, 0.f, 0.f}};
    for (const auto& c : cases)
    {
        CompanionRig t({0.f, 100.f, 20.f}); // 60 degrees left of the top: the ring stops at either end
        t.chooseSource(3.f);
        t.setDepth(c.depth);
        ASSERT_TRUE(t.knob->hasDrawProcedure(t.companion));
        const auto context = t.drawKnob();
        EXPECT_FLOAT_EQ(t.companion->getRing().amount, c.percent) << "depth " << c.depth;
        // At depth 0 the draw procedure is still registered but strokes nothing, so there is no
        // line to measure.
        if (c.sweep == 0.f)
            EXPECT_TRUE(context->lines.empty()) << "depth " << c.depth;
        else
            EXPECT_NEAR(t.ringSweep(*context), c.sweep, 1.f) << "depth " << c.depth;
    }
}

TEST(HB_View_KnobModCompanion, BipolarTargetSweepsHalfAsFar)
{
    // Both targets stand at a fifth of their range, (20 - 0) / 100 and (-30 + 50) / 100, so the
    // rings start at the same place and neither reaches an end. Only the bipolar range differs:
    // 0.25 x 300 = 75 degrees becomes 37.5.
    const struct
    {
        CompanionTargetParameter target;
        float sweep;
    } cases[] = {{{0.f, 100.f, 20.f}, 75.f}, {{-50.f, 50.f, -30.f}, 37.5f}};
    for (const auto& c : cases)
    {
        CompanionRig t(c.target);
        t.chooseSource(3.f);
        t.setDepth(0.25f);
        EXPECT_NEAR(t.ringSweep(*t.drawKnob()), c.sweep, 1.f) << "minimum " << c.target.minimum;
    }
}

TEST(HB_View_KnobModCompanion, RingFollowsTheSourceAndGoesWithIt)
{
    // Other shows the same parameter as Cutoff, so its partners exist and the ring can move over
    // with the source still chosen.
    CompanionRig t({0.f, 100.f, 50.f}, "CONTROL type='Knob' name='Other' parent='root' bounds='10 10 40 40'\n"
                                       "PARAMETER control='Other' port='Knob Value' module='Osc1' parameter='Cutoff'\n");
    t.setDepth(0.5f);
    EXPECT_FALSE(t.knob->hasDrawProcedure(t.companion));
    t.chooseSource(3.f);
    EXPECT_TRUE(t.knob->hasDrawProcedure(t.companion));
    t.chooseSource(0.f);
    EXPECT_FALSE(t.knob->hasDrawProcedure(t.companion));
    t.chooseSource(2.f);
    // a companion attached to another knob takes its ring with it
    t.companion->setProperty("TargetKnob", 1, "Other");
    // The count shows that the old knob keeps no procedure at all, where a leftover would go on
    // drawing the ring of a companion that has moved on.
    EXPECT_EQ(t.knob->getNumDrawProcedures(), 0u);
    EXPECT_TRUE(t.rig->controlAs<HB_View_Knob>("Other")->hasDrawProcedure(t.companion));
}

// The sources' usage is announced many times a second while nothing changes: the knob is drawn
// again only when its ring comes, goes or changes colour.
TEST(HB_View_KnobModCompanion, AnAnnouncementThatChangesNothingDrawsNothing)
{
    CompanionRig t;
    t.setDepth(0.5f);
    const auto dirtySlots = [&]
    {
        // A slot counts once its area is at least 1, so empty slots are passed over.
        int n = 0;
        for (int k = 0; k < HB_DirtyRegions::kNumSlots; ++k)
        {
            const HB_Rect& slot = t.rig->viewMan().getDirtyRegions().getSlot(k);
            if (slot.w * slot.h >= 1.f) ++n;
        }
        return n;
    };
    struct Step
    {
        float source;
        bool redrawn;
        const char* what;
    };
    const Step steps[] = {{0.f, false, "still no source"}, {3.f, true, "a source: the ring comes"},
                          {3.f, false, "the same source"},  {0.f, true, "no source: the ring goes"},
                          {0.f, false, "still none"}};
    // The steps build on each other, since each compares its source with the one before. The tick
    // clears what building the rig or the previous step left dirty, and the assertion makes sure
    // that any slot counted afterwards comes from this announcement.
    for (const Step& step : steps)
    {
        t.rig->tick();
        ASSERT_EQ(dirtySlots(), 0) << step.what;
        t.chooseSource(step.source);
        EXPECT_EQ(dirtySlots() > 0, step.redrawn) << step.what;
    }
}

TEST(HB_View_KnobModCompanion, RingColourSlotsWinOverTheSourceColours)
{
    CompanionRig t;
    t.chooseSource(3.f);
    t.setDepth(1.f);
    HB_Colour* source = t.rig->viewMan().getColour("ModColour_LFO");
    HB_Colour* sourceHighlight = t.rig->viewMan().getColour("ModHighlightColour_LFO");
    ASSERT_TRUE(source && sourceHighlight);
    // The ring is stroked first and its highlight second. Pointers are compared, so an equal
    // colour from another object would not pass.
    EXPECT_EQ(t.drawKnob()->colours, (std::vector<const HB_Colour*>{source, sourceHighlight}));

    HB_Colour* ring = t.rig->viewMan().getColour("ring");
    HB_Colour* highlight = t.rig->viewMan().getColour("ringHighlight");
    t.companion->setColour(ring, Companion::kColourRing);
    t.companion->setColour(highlight, Companion::kColourRingHighlight);
    EXPECT_EQ(t.drawKnob()->colours, (std::vector<const HB_Colour*>{ring, highlight}));
}

// A depth the small knob has just sent may not have reached the engine when the target knob is
// drawn again; the ring shows the sent depth, or it would stay wrong until the next change.
TEST(HB_View_KnobModCompanion, TheRingShowsTheDepthTheKnobSentBeforeTheEngineTakesIt)
{
    CompanionRig t({0.f, 100.f, 20.f});
    t.chooseSource(3.f);
    t.setDepth(0.f);
    const float sent = 0.25f;
    t.companion->findMiniKnob()->setAndSendParameterValue(HB_View_Knob::kPortValue, &sent);
    // Puts the engine's value back to 0 while the small knob keeps 0.25. A ring that read the
    // engine would have the amount 0 and no line; read from the knob it is 25 percent and 0.25 x
    // 300 = 75 degrees.
    t.value("Cutoff Depth", 1) = 0.f; // the engine has not taken it yet
    const auto context = t.drawKnob();
    EXPECT_FLOAT_EQ(t.companion->getRing().amount, 25.f);
    EXPECT_NEAR(t.ringSweep(*context), 75.f, 1.f);
}

TEST(HB_View_KnobModCompanion, DepthWithoutRangeKeepsTheLastDepth)
{
    CompanionRig t;
    t.chooseSource(3.f);
    t.setDepth(0.5f);
    // This drawing gives the ring a last depth to keep: 0.5 of a range reaching 1 is 50 percent.
    t.drawKnob();
    ASSERT_FLOAT_EQ(t.companion->getRing().amount, 50.f);
    // Minimum and maximum are equal here, so scaling the depth by its range would divide by zero.
    // Name and module stay those of the real partner, leaving the range as the difference under
    // test.
    HB_parameter flat = floatParameter("Cutoff Depth", 0.f, 0.f);
    flat.paramNumber = t.bridge.indexOf("Cutoff Depth");
    flat.moduleNumber = 1;
    t.companion->findMiniKnob()->connectParameterPort(HB_View_Knob::kPortValue, &flat);
    t.drawKnob();
    EXPECT_FLOAT_EQ(t.companion->getRing().amount, 50.f);
}

TEST(HB_View_KnobModCompanion, TargetKnobNamingAnythingButAKnobKeepsTheTarget)
{
    const struct
    {
        const char* value;
        const char* logged;
    } cases[] = {
        {"Caption", "ERROR[HB_View_KnobModCompanion::setProperty]: Found control of name 'Caption' if not of type "
                    "HB_View_Knob."},
        {"Nowhere", "ERROR[HB_View_KnobModCompanion::setProperty]: Can't find control of name 'Nowhere'."},
    };
    for (const auto& c : cases)
    {
        // A new rig per case starts from the target Cutoff again. The log is installed after the
        // rig, so it holds just what setProperty reports.
        CompanionRig t;
        CompanionLog log;
        t.companion->setProperty("TargetKnob", 1, c.value);
        EXPECT_EQ(t.companion->getTargetKnob(), t.knob) << c.value;
        EXPECT_NE(log.lines.find(c.logged), std::string::npos) << log.lines;
    }
}

TEST(HB_View_KnobModCompanion, ScriptNamesTheTargetKnob)
{
    CompanionRig t;
    char* text = nullptr;
    size_t size = 0;
    // The stream allocates the buffer itself. Text and size are valid only once the file is
    // closed, so the string is made after fclose, and the buffer has to be released with free.
    FILE* file = open_memstream(&text, &size);
    t.companion->outputProperties(file);
    std::fclose(file);
    const std::string script(text, size);
    std::free(text);
    // The leading newline in the expected text checks that the property starts a line of its own.
    EXPECT_NE(script.find("\nPROPERTY control='Mod' name='TargetKnob' id='1' value='Cutoff'"), std::string::npos)
        << script;
}

TEST(HB_View_KnobModCompanion, RingPicture)
{
    CompanionRig t;
    t.chooseSource(3.f);
    t.setDepth(0.7f);
    // The target's value is written to the bridge and handed to the knob, so both agree when the
    // picture is drawn. At 30 the knob is 90 degrees into its sweep, and a depth of 0.7 adds 210,
    // which ends the ring exactly at 300.
    t.value("Cutoff", 1) = 30.f;
    t.knob->setParameterValue(HB_View_Knob::kPortValue, &t.value("Cutoff", 1));
    t.rig->expectImage("tests/data/HB_View/Modulation/knob-mod-companion.png");
}

TEST(HB_View_KnobModCompanion, AttachKnobFromTheEditMenuTakesKnobsOnly)
{
    CompanionRig t({0.f, 100.f, 50.f}, "CONTROL type='Knob' name='Other' parent='root' bounds='10 10 40 40'\n");
    auto* other = t.rig->controlAs<HB_View_Knob>("Other");
    auto* caption = t.rig->control("Caption");
    const int32_t source = HB_ViewControl::kEditMenuSource;
    HB_NativeMenuEntry label{"Caption", 0, 16, caption};
    // The result is 1 for the label as well as for the knob: it says that the item was handled,
    // not that the target changed.
    EXPECT_EQ(t.companion->handleMenuPerformed({0.f, 0.f}, source, true, &label), 1);
    EXPECT_EQ(t.companion->getTargetKnob(), t.knob);
    // Both entries carry their control as a pointer to the common base class, so the handler must
    // find out for itself whether it is a knob.
    HB_NativeMenuEntry knob{"Other", 0, 16, static_cast<HB_ViewControl*>(other)};
    EXPECT_EQ(t.companion->handleMenuPerformed({0.f, 0.f}, source, true, &knob), 1);
    EXPECT_EQ(t.companion->getTargetKnob(), other);
    // the sub-views stay: a new target rebinds them, it does not rebuild them
    EXPECT_EQ(t.companion->getNumChildren(), 2);
}
