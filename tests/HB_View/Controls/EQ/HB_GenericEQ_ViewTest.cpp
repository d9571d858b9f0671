// The generic EQ view: ports and binding from an EQ description, the filter-shape frames, the band
// curves and their pictures, and editing by hand.

#include "Controls/EQ/HB_GenericEQ_View.h"

#include "Curves/UnoSpline_Shaping.h"
#include "Drawing/HB_MultiFrameGraphic.h"
#include "Graphics/HB_View_SVG.h"
#include "Support/ViewTestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace genericeqviewtest
{

using S = HB_GenericEQ_BandState;
using View = HB_View_GenericEQ_View;

// --- the skin's filter shapes: SVG frames of 100 x 100, y down ---

std::string svgPath(const std::string& d)
{
    // The path text is pasted unescaped between single quotes, so it must not contain an
    // apostrophe.
    return "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'><path id='Curve' d='" + d +
           "' fill='none' stroke='black'/></svg>";
}

// A bell from 0.1 up to 0.9 and back; `spread` (0..50) is how far its flanks reach in.
std::string peakFrame(float spread)
{
    // A larger spread gives a wider bell. With 45 the control points are a = 5 and b = 32, so the
    // curve leaves the floor early. With 6 they are 44 and 47.6, so it stays low until close to
    // the middle. The second half mirrors the first about x = 50.
    const float a = 50.f - spread, b = 50.f - spread * 0.4f;
    char d[160];
    std::snprintf(d, sizeof d, "M0,90 C%.1f,90 %.1f,10 50,10 C%.1f,10 %.1f,90 100,90", a, b, 100.f - b,
                  100.f - a);
    return svgPath(d);
}

// Rises once from 0.1 at the left edge to 0.9 at the right. The control points are mirrored about
// the box centre. A value of 50 puts both at x = 50 and gives a mid slope of 1.6; a value of 20
// puts them at 20 and 80 and gives a slope of 1.
std::string shelfFrame(float steep)
{
    char d[120];
    std::snprintf(d, sizeof d, "M0,90 C%.1f,90 %.1f,10 100,10", steep, 100.f - steep);
    return svgPath(d);
}

// From the bottom up to 0.9 and back. The first frame rises straight: the band-pass levels are read
// off its first slope, which then meets the peak. Later frames lean their slopes in by `reach`.
std::string bandPassFrame(float reach)
{
    if (reach == 0.f) return svgPath("M0,100 L50,10 L100,100");
    char d[160];
    // A reach of 30 gives control points at x = 30, 40, 60 and 70, symmetric about the peak at 50.
    std::snprintf(d, sizeof d, "M0,100 C%.1f,100 %.1f,10 50,10 C%.1f,10 %.1f,100 100,100", reach,
                  50.f - reach / 3.f, 50.f + reach / 3.f, 100.f - reach);
    return svgPath(d);
}

// Stop band at the bottom up to the pass band at 0.9, the knee at the middle.
std::string highPassFrame(float knee)
{
    // A larger knee is steeper: 8 puts the control points at x = 28 and 42, while 25 crosses them
    // over to 45 and 25. Keep it below 30, because from there on x stops increasing along the
    // curve and there is no longer one level per x.
    char d[160];
    std::snprintf(d, sizeof d, "M0,100 L20,100 C%.1f,100 %.1f,10 50,10 L100,10", 20.f + knee, 50.f - knee);
    return svgPath(d);
}

// A multi-frame graphic of SVG frames named f0, f1, ... (frames sort by name).
std::unique_ptr<HB_MultiFrameGraphic> animation(const char* name, const std::vector<std::string>& frames)
{
    auto graphic = std::make_unique<HB_MultiFrameGraphic>(nullptr, 0);
    graphic->setName(name);
    for (size_t i = 0; i < frames.size(); ++i)
    {
        // The frame is handed over as a raw pointer and is not deleted here.
        auto* frame = new HB_View_SVG(frames[i]);
        // The index is written without padding. In a plain text sort "f10" would come before "f2",
        // so keep the lists to ten frames or pad the number.
        frame->setName(("f" + std::to_string(i)).c_str());
        graphic->add(frame);
    }
    return graphic;
}

// Owns one graphic per filter family. The view is given raw pointers, so a Shapes object has to
// outlive the view it is attached to.
struct Shapes
{
    // Ordered from widest to narrowest, since Q runs through the frames in this order: with five
    // frames Q 0 is the first, Q 50 the third (spread 25) and Q 100 the last.
    // QPicksTheFramesAndGainScalesThePeak depends on both the order and the count.
    std::unique_ptr<HB_MultiFrameGraphic> peak =
        animation("Peaking", {peakFrame(45), peakFrame(35), peakFrame(25), peakFrame(15), peakFrame(6)});
    std::unique_ptr<HB_MultiFrameGraphic> shelf = animation("Shelving", {shelfFrame(50), shelfFrame(20)});
    std::unique_ptr<HB_MultiFrameGraphic> bandPass =
        animation("Bandpass", {bandPassFrame(0), bandPassFrame(30)});
    std::unique_ptr<HB_MultiFrameGraphic> highPass =
        animation("Highpass", {highPassFrame(25), highPassFrame(8)});
    void attachTo(View* view) const
    {
        view->setGraphic(peak.get(), View::kGraphicPeaking);
        view->setGraphic(shelf.get(), View::kGraphicShelving);
        view->setGraphic(bandPass.get(), View::kGraphicBandpass);
        view->setGraphic(highPass.get(), View::kGraphicHighpass);
    }
};

// A frame that is a plain graphic, not an SVG.
class PlainFrame : public HB_Graphic
{
  public:
    // Needs no content: it exists to be a frame of the wrong type for the shape loader.
    PlainFrame() : HB_Graphic(nullptr, 0) {}
    void draw(HB_Context*, const HB_Rect&, HB_Colour*, HB_Colour*, float, float, float) override {}
};

// --- an EQ module's table as the engine lays it out: description, changed flag, mode, selected band,
// then nine parameters per band (type, resonator type, stereo mode, frequency, gain, Q, width, pan, shift)
// ---

int32_t spectralIndex(int32_t type) noexcept
{
    static constexpr int32_t kIndex[] = {3, 5, 6,
                                         0, 1, 8}; // bell, low shelf, high shelf, high-pass, low-pass, off
    // The range check comes before the table access, so -1 or 6 gives 8, the same answer as the
    // module's own off type 5. Type 4 gives 1.
    return type >= 0 && type < 6 ? kIndex[type] : 8;
}

// Deliberately fewer than the eight bands the view has ports for, so the tests also cover bands
// that stay unbound.
constexpr int kModuleBands = 6;
// Turns a band and a field, both counted from 0, into an index in the module table. The 4 skips
// the parameters ahead of the bands: band 1, field 3 (frequency) is 4 + 9 + 3 = 16. Nothing is
// range checked, so field 9 would silently land on the next band's type.
int bandParameter(int band, int field)
{
    return 4 + 9 * band + field;
}

HB_parameter moduleParameter(const std::string& name, uint32_t type, float lo, float hi, float def)
{
    HB_parameter p(name.c_str(), name.c_str(), type, kUnitGeneric, lo, hi, def);
    // Added with |= so that flags set by the constructor survive.
    p.flags |= kParamFlagAutomatable;
    return p;
}

// Stands in for the engine's parameter table. The position of a parameter is its identity here:
// bandParameter(), describe() and the literal indices in the tests all rely on the order of the
// add calls in the constructor.
struct EqModuleBridge : RigBridge
{
    EqModuleBridge()
    {
        addModule("EQ1");
        const int32_t module = 2;
        // These four must stay first and in this order. They take indices 0 to 3, and describe()
        // picks the changed flag, the mode and the selected band by those numbers.
        add(moduleParameter("EqDesc", k_int, 0, 1, 0), module, 0);
        add(moduleParameter("EqDeCh", k_int, 0, 1, 0), module, 0);
        add(moduleParameter("Mode", k_int, 0, 1, 0), module, 0);
        add(moduleParameter("BSel", k_int, 0, 5, 0), module, 0);
        // The position in this list is the field number used in the range choices below and passed
        // to bandParameter().
        const char* fields[] = {"FType", "BP", "StM", "Freq", "Gain", "Q", "Width", "Pan", "FrqSh"};
        for (int b = 0; b < kModuleBands; ++b)
            for (int f = 0; f < 9; ++f)
            {
                const std::string name = "B" + std::to_string(b + 1) + fields[f];
                const bool integer = f < 3;
                // Gain runs from -24 to 24, pan from -100 to 100 and the frequency shift from -50
                // to 50. Frequency, Q and width run from 0 to 100, and the three integer fields
                // start at 0.
                const float lo = f == 4 ? -24.f : f == 7 ? -100.f : f == 8 ? -50.f : 0.f;
                const float hi = f == 0   ? 5.f
                                 : f == 1 ? 3.f
                                 : f == 2 ? 1.f
                                 : f == 4 ? 24.f
                                 : f == 8 ? 50.f
                                          : 100.f;
                // The bands start spread out at frequencies 10, 25, 40, 55, 70 and 85, so their
                // handles do not coincide. Q starts at 50 and the rest at 0, which makes each band
                // a bell without gain. Many expectations below are computed from these starting
                // values.
                const float value = f == 3 ? 10.f + 15.f * b : f == 5 ? 50.f : 0.f;
                add(moduleParameter(name, integer ? k_int : k_float, lo, hi, f == 5 ? 50.f : 0.f), module,
                    value);
            }
        publish();
    }
    // The record points at this table's own parameters, as the module's points at its table.
    HB_GenericEQ_Description describe(bool resonatorMode, int64_t bandCount = kModuleBands)
    {
        // Value initialisation leaves the pointers of bands 6 and 7 null, also when bandCount
        // claims more bands than the loop fills. The record holds addresses of elements in this
        // bridge's table, so it is valid only as long as the bridge lives and its parameters stay
        // in place.
        HB_GenericEQ_Description d{};
        d.bandCount = bandCount;
        d.moduleName = "EQ1";
        for (int b = 0; b < kModuleBands; ++b)
        {
            // Field 1 replaces field 0 in the resonator mode: for band 0 that is parameter 5
            // instead of 4. The other pointers are the same in both modes.
            d.typeParams[b] = &parameters[static_cast<size_t>(bandParameter(b, resonatorMode ? 1 : 0))];
            d.freqParams[b] = &parameters[static_cast<size_t>(bandParameter(b, 3))];
            d.gainParams[b] = &parameters[static_cast<size_t>(bandParameter(b, 4))];
            d.qParams[b] = &parameters[static_cast<size_t>(bandParameter(b, 5))];
            d.panParams[b] = &parameters[static_cast<size_t>(bandParameter(b, 7))];
            d.stereoShiftParams[b] = &parameters[static_cast<size_t>(bandParameter(b, 8))];
        }
        d.changedParam = &parameters[1];
        d.modeParam = &parameters[2];
        d.selectedBandParam = &parameters[3];
        d.filterTypeIndex = spectralIndex;
        return d;
    }
};

// The view at (10, 10) in a 241 x 137 editor over the module table, its description handed in.
struct GenericEQRig
{
    // The description is sent last, when the control exists and has its colours and shapes. The
    // switches let a test leave out shapes or colours, or announce a band count other than the six
    // the table has.
    explicit GenericEQRig(bool withShapes = true, int64_t bandCount = kModuleBands, bool colours = true)
    {
        // The bounds leave a margin of ten pixels on each side: 10 + 221 + 10 = 241 and 10 + 117 +
        // 10 = 137.
        std::string skin = "CONTROL type='GenericEQ_View' name='EQ' parent='root' bounds='10 10 221 117'\n";
        ViewTestRig::Options options;
        options.bridge = &bridge;
        rig = std::make_unique<ViewTestRig>(skin, 241, 137, options);
        view = rig->controlAs<View>("EQ");
        if (colours) colour();
        if (withShapes) shapes.attachTo(view);
        record = bridge.describe(false, bandCount);
        // A port value is passed by address, and this port's value is itself a pointer, hence the
        // pointer to a pointer. The local may go out of scope after the call, but the record it
        // points to is a member and stays.
        const HB_GenericEQ_Description* address = &record;
        view->setParameterValue(S::kPortDescription, &address);
    }
    void colour()
    {
        // Each entry is a slot name and an rgba value in hex. The names must match the view's slot
        // names letter for letter, "GainHanlde" included, as they are looked up by name. The fills
        // have alpha 40, so overlapping bands show through.
        const char* lines[] = {
            "Background 181c20ff",       "Border 50585fff",        "Value f0f0f0ff",
            "EQ_Handle1 e05050ff",       "EQ_Handle2 50c050ff",    "EQ_Handle3 5080ffff",
            "EQ_Handle4 e0c040ff",       "EQ_Handle5 c050e0ff",    "EQ_Handle6 40c0c0ff",
            "EQ_HandleOutline ffffffff", "EQ_HandleText 101010ff", "EQ_Fill1 e0505040",
            "EQ_Fill2 50c05040",         "EQ_Fill3 5080ff40",      "EQ_Fill4 e0c04040",
            "EQ_Fill5 c050e040",         "EQ_Fill6 40c0c040",      "EQ_Outline1 e05050ff",
            "EQ_Outline2 50c050ff",      "EQ_Outline3 5080ffff",   "EQ_Outline4 e0c040ff",
            "EQ_Outline5 c050e0ff",      "EQ_Outline6 40c0c0ff",   "EQ_NeutralLine 80808080",
            "GainHanlde ffd040ff"};
        for (const char* line : lines)
        {
            char name[32];
            unsigned rgba = 0;
            // The width 31 leaves room for the terminator in name[32].
            std::sscanf(line, "%31s %x", name, &rgba);
            // Each colour has its own allocation because the view receives its address. Colours
            // stored by value would move when the vector grows.
            colours.push_back(std::make_unique<HB_Colour>());
            colours.back()->setRGBAHex(rgba);
            view->replaceColourByName(colours.back().get(), name);
        }
    }
    // Changes a parameter as the engine would. The value goes into the bridge's store, which
    // value() reads, and is then sent on to the view; with just one of the two steps the store and
    // the view would disagree.
    void set(int index, float value)
    {
        bridge.values[static_cast<size_t>(index)] = value;
        rig->bridge().extern_setParameter(index, &value, false);
    }
    float value(int index) const { return bridge.values[static_cast<size_t>(index)]; }

    // The declaration order matters. Members are destroyed in reverse, so the rig goes first,
    // while the bridge, shapes, colours and record it was given still exist. Moving rig further up
    // would leave it with dangling pointers during teardown.
    EqModuleBridge bridge;
    Shapes shapes;
    std::vector<std::unique_ptr<HB_Colour>> colours;
    HB_GenericEQ_Description record{};
    std::unique_ptr<ViewTestRig> rig;
    View* view = nullptr;
};

std::string imagePath(const char* name)
{
    return std::string(Q3_SOURCE_DIR) + "/tests/data/HB_View/Controls/GenericEQ/" + name + ".png";
}

// --- ports and binding ---

TEST(GenericEQView, PortsColourSlotsAndName)
{
    const HB_Rect bounds{0, 0, 221, 117};
    View view(nullptr, &bounds);
    // The first 25 ports (three groups of eight bands plus the output gain) are repeated as meter
    // ports 25 higher, so 0 pairs with 25 and 24 with 49. The cases below pick mostly the ends of
    // the groups, where a shifted layout shows first.
    EXPECT_EQ(view.getNumPorts(), 79);
    EXPECT_EQ(view.getNumColourSlots(), 32);
    EXPECT_EQ(view.getNumGraphicSlots(), 5);
    // rfind with position 0 tests for a prefix; what follows the space is left open.
    EXPECT_EQ(std::string(view.getName()).rfind("EQ_Generic_View ", 0), 0u) << view.getName();
    struct Case
    {
        int port;
        const char* name;
        int32_t kind;
    };
    const Case cases[] = {{0, "Freq band1", k_float},
                          {15, "Gain band8", k_float},
                          {24, "Output Gain", k_float},
                          {25, "Freq band1 M", k_meter},
                          {49, "Output Gain M", k_meter},
                          {50, "EQ Mode", k_int},
                          {51, "EQ Actions", k_int},
                          {52, "EQ Description", 3076},
                          {53, "EQ Description Changed", k_int},
                          {61, "Filter Type band8", k_int},
                          {62, "Selected Band", k_int},
                          {63, "Pan band1", k_float},
                          {78, "StereoFreqShift band8", k_float}};
    for (const Case& c : cases)
    {
        const HB_PortDescriptor* d = view.getPortDescriptor(c.port);
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(d->name, c.name);
        ASSERT_EQ(d->numKinds, 1);
        EXPECT_EQ(d->kinds[0], c.kind) << c.name;
    }
    EXPECT_STREQ(view.getColourSlotName(31), "GainHanlde");
    EXPECT_STREQ(view.getColourSlotName(View::kColourNeutralLine), "EQ_NeutralLine");
}

TEST(GenericEQView, ADescriptionBindsTheModulesBandParameters)
{
    GenericEQRig eq;
    EXPECT_EQ(eq.view->initState(), 2);
    for (int k = 0; k < kModuleBands; ++k)
    {
        SCOPED_TRACE(k);
        // An unbound port gives -1, so a missing binding fails the comparison instead of
        // dereferencing null.
        const auto index = [&](int port)
        { return eq.view->getParamInfo(port) ? eq.view->getParamInfo(port)->paramNumber : -1; };
        // The numbers are written out instead of calling bandParameter(), so a mistake in the
        // helper cannot hide a wrong binding. For k = 1 the frequency is 9 + 7 = 16.
        EXPECT_EQ(index(S::kPortFreq + k), 9 * k + 7);
        EXPECT_EQ(index(S::kPortGain + k), 9 * k + 8);
        EXPECT_EQ(index(S::kPortQ + k), 9 * k + 9);
        EXPECT_EQ(index(S::kPortPan + k), 9 * k + 11);
        EXPECT_EQ(index(S::kPortStereoShift + k), 9 * k + 12);
        EXPECT_EQ(index(S::kPortFilterType + k), 9 * k + 4);
        // No test code has set these values, so they can only have come through the new
        // connections.
        EXPECT_FLOAT_EQ(eq.view->bands().freq[static_cast<size_t>(k)],
                        10.f + 15.f * k); // delivered on connection
    }
    for (int k = kModuleBands; k < 8; ++k)
        EXPECT_EQ(eq.view->getParamInfo(S::kPortFreq + k), nullptr) << k;
    EXPECT_EQ(eq.view->getParamInfo(S::kPortEqMode)->paramNumber, 2);
    EXPECT_EQ(eq.view->getParamInfo(S::kPortSelectedBand)->paramNumber, 3);
    // in the resonator mode the band types come from the second type parameter
    eq.record = eq.bridge.describe(true);
    // The same address is sent a second time with changed contents. The view has to bind again
    // even though the pointer is equal to the one it already has.
    const HB_GenericEQ_Description* address = &eq.record;
    eq.view->setParameterValue(S::kPortDescription, &address);
    EXPECT_EQ(eq.view->getParamInfo(S::kPortFilterType)->paramNumber, 5);
}

TEST(GenericEQView, BandCountsAboveEightAreLimitedToTheArrays)
{
    GenericEQRig eq(true, 12);
    EXPECT_EQ(eq.view->bands().bandCount, 8);
    eq.rig->paintAll(); // draws and hit-tests eight bands, never a ninth
}

TEST(GenericEQView, TheDescriptionChangedFlagReinitialisesOnlyOnAToggle)
{
    GenericEQRig eq;
    // Captured after the rig is built, so messages from the first initialisation do not count.
    LogCapture log;
    // Neither value counts as a toggle: the flag starts at 0, and 0.5 does not yet amount to a
    // change.
    const float values[] = {0.f, 0.5f};
    for (float v : values)
        eq.view->setParameterValue(S::kPortDescriptionChanged, &v);
    EXPECT_FALSE(log.contains("EqDescription changed, reinitializing!"));
    const float one = 1.f;
    eq.view->setParameterValue(S::kPortDescriptionChanged, &one);
    EXPECT_TRUE(log.contains("EqDescription changed, reinitializing!"));
    EXPECT_EQ(eq.view->initState(), 2);
}

TEST(GenericEQView, TheDescriptionIsForgottenOnNullAndWhenThePortLetsGo)
{
    GenericEQRig eq;
    ASSERT_NE(eq.view->description(), nullptr);
    const HB_GenericEQ_Description* none = nullptr;
    eq.view->setParameterValue(S::kPortDescription, &none);
    EXPECT_EQ(eq.view->description(), nullptr);
    // Bound again first, otherwise the disconnect below would find nothing to forget and the last
    // check would prove nothing.
    const HB_GenericEQ_Description* address = &eq.record;
    eq.view->setParameterValue(S::kPortDescription, &address);
    ASSERT_NE(eq.view->description(), nullptr);
    eq.view->connectParameterPort(S::kPortDescription, nullptr); // the module goes
    EXPECT_EQ(eq.view->description(), nullptr);
}

TEST(GenericEQView, UnhandledPortsAndUnknownLayoutsAreLogged)
{
    const HB_Rect bounds{0, 0, 221, 117};
    View view(nullptr, &bounds);
    LogCapture log;
    const float one = 1.f;
    view.setParameterValue(S::kPortEqActions, &one);
    EXPECT_TRUE(log.contains("HB_View_GenericEQ_View::setParameterValue(): Unhandled inNumPort 51"));
    view.addFilterConfigurationForName(7, "6 Peaks");
    EXPECT_TRUE(log.contains("Error: no configuration found for mode: 6 Peaks."));
    const char* names[] = {"4 Peaks",     "LS-Peak-Peak-HS", "LS-P-P-P-P-HS",
                           "LP-BP-BP-HP", "4 Bandpasses",    "Panned Bandpasses"};
    for (int id = 0; id < 6; ++id)
        view.addFilterConfigurationForName(id, names[id]);
    // Exactly six: the rejected id 7 must not have left an entry behind.
    ASSERT_EQ(view.configurations().size(), 6u);
    for (int id = 0; id < 6; ++id)
        EXPECT_EQ(view.configurations()[static_cast<size_t>(id)]->id(), id);
    EXPECT_TRUE(view.hasBandPassLayout());
}

TEST(GenericEQView, WithoutModeParameterNorDescriptionTheFirstDrawingWaits)
{
    // Capturing starts before the rig is built, so messages from construction are caught too.
    LogCapture log;
    ViewTestRig rig("CONTROL type='GenericEQ_View' name='EQ' parent='root' bounds='10 10 221 117'\n", 241,
                    137);
    rig.paintAll();
    auto* view = rig.controlAs<View>("EQ");
    EXPECT_TRUE(log.contains("no ports yet?"));
    // State 1 is the waiting state, against 2 once a description is bound; a mode of -1 means that
    // none has been received.
    EXPECT_EQ(view->initState(), 1);
    EXPECT_EQ(view->bands().eqMode, -1);
}

// --- shape frames ---

TEST(GenericEQView, FramesContinueFlatForHalfTheirWidthOnBothSides)
{
    const HB_Rect bounds{0, 0, 221, 117};
    View view(nullptr, &bounds);
    auto peaks = animation("Peaking", {peakFrame(40), peakFrame(20)});
    auto plain = std::make_unique<HB_View_SVG>(peakFrame(30));
    view.setGraphic(peaks.get(), View::kGraphicPeaking);
    view.setGraphic(plain.get(), View::kGraphicShelving); // not an animation: skipped quietly
    LogCapture log;
    view.loadFilterShapes();
    EXPECT_EQ(log.text(), "");
    const View::ShapeFrames& s = view.shapeFrames(View::kFamilyPeak);
    ASSERT_EQ(s.frames.size(), 2u);
    EXPECT_EQ(s.neutral.size(), 2u);
    EXPECT_EQ(s.full.size(), 2u);
    EXPECT_EQ(s.bottoms.size(), 2u);
    EXPECT_EQ(s.tops.size(), 2u);
    const UnoSpline::Array& c = s.frames[0];
    const int n = c.pointCount();
    // Frame coordinates are normalised to a width of 1, so half a width on both sides makes the
    // curve run from -0.5 to 1.5.
    EXPECT_NEAR(c.points[0].XY.x, -0.5f, 1e-5f);
    EXPECT_NEAR(c.points[n - 1].XY.x, 1.5f, 1e-5f);
    EXPECT_NEAR(c.points[0].XY.y, c.points[1].XY.y, 1e-6f);
    EXPECT_NEAR(c.points[n - 1].XY.y, c.points[n - 2].XY.y, 1e-6f);
    // Levels count upwards while the SVG counts down: y = 90 of 100 becomes 0.1, and the peak at y
    // = 10 becomes 0.9.
    EXPECT_NEAR(s.neutral[0], 0.1f, 1e-5f);
    EXPECT_NEAR(s.full[0], 0.9f, 1e-5f);
    EXPECT_TRUE(view.shapeFrames(View::kFamilyShelf).frames.empty());
}

TEST(GenericEQView, AFrameThatIsNoSVGIsLoggedAndSkipped)
{
    const HB_Rect bounds{0, 0, 221, 117};
    View view(nullptr, &bounds);
    auto peaks = animation("Peaking", {peakFrame(40)});
    auto* png = new PlainFrame;
    // Sorts behind "f0". The message is expected to say frame 1, the position in the graphic and
    // not the number in the name.
    png->setName("f9");
    peaks->add(png);
    view.setGraphic(peaks.get(), View::kGraphicPeaking);
    LogCapture log;
    view.loadFilterShapes();
    EXPECT_TRUE(log.contains("not a SVG: Peaking frame 1"));
    EXPECT_EQ(view.shapeFrames(View::kFamilyPeak).frames.size(), 1u);
}

TEST(GenericEQView, PassFamiliesShareTheFirstFramesOuterPointsWhateverTheirCounts)
{
    const HB_Rect bounds{0, 0, 221, 117};
    View view(nullptr, &bounds);
    // the second frame has fewer points than the first, the third is a bare line
    auto bands =
        animation("Bandpass", {bandPassFrame(30), svgPath("M0,90 L50,10 L100,90"), svgPath("M0,90 L100,90")});
    auto highs = animation("Highpass", {highPassFrame(20), svgPath("M0,95 L100,10")});
    view.setGraphic(bands.get(), View::kGraphicBandpass);
    view.setGraphic(highs.get(), View::kGraphicHighpass);
    view.loadFilterShapes();
    const View::ShapeFrames& bp = view.shapeFrames(View::kFamilyBandPass);
    // At least two, not three: the test leaves open whether the bare line is kept as a frame. What
    // it checks is that the kept frames agree at their outer points.
    ASSERT_GE(bp.frames.size(), 2u);
    const UnoSpline::Array& f0 = bp.frames[0];
    for (const UnoSpline::Array& r : bp.frames)
    {
        const int n = r.pointCount();
        EXPECT_FLOAT_EQ(r.points[0].XY.x, f0.points[0].XY.x);
        EXPECT_FLOAT_EQ(r.points[0].XY.y, r.points[n - 1].XY.y); // both ends at the level b
        EXPECT_FLOAT_EQ(r.points[n - 1].XY.x, f0.points[f0.pointCount() - 1].XY.x);
    }
    EXPECT_EQ(bp.neutral.size(), bp.frames.size());
    const View::ShapeFrames& hp = view.shapeFrames(View::kFamilyHighPass);
    ASSERT_EQ(hp.frames.size(), 2u);
    EXPECT_FLOAT_EQ(hp.frames[1].points[0].XY.y, hp.frames[0].points[0].XY.y);
    EXPECT_EQ(hp.full.size(), 2u);
}

// --- band curves ---

float curveTop(const UnoSpline::Array& c)
{
    // Pixel y grows downwards, so the highest point has the smallest y. Only the stored points are
    // looked at, and an empty curve returns 1e9.
    float top = 1e9f;
    for (int i = 0; i < c.pointCount(); ++i)
        top = std::min(top, c.points[i].XY.y);
    return top;
}

TEST(GenericEQView, QPicksTheFramesAndGainScalesThePeak)
{
    GenericEQRig eq;
    View& v = *eq.view;
    eq.set(bandParameter(0, 3), 50.f);
    eq.set(bandParameter(0, 4), 12.f);
    eq.set(bandParameter(0, 5), 50.f);
    ASSERT_TRUE(v.makeSpline(0, false, 0));
    // Has to be a copy, because makeSpline() writes its next result into the same scratch curve.
    const UnoSpline::Array atHalf = v.scratchCurve();
    // a +12 dB peak reaches 24 scaleY above the centre line
    EXPECT_NEAR(curveTop(atHalf), v.centreY() - 24.f * v.scaleY(), 0.01f);
    // Q 50 of five frames is frame 2 alone: the same curve as a view that has only that frame
    const HB_Rect bounds{10, 10, 221, 117};
    // Uses the same bounds as the rig's view, so both curves come out in the same pixel
    // coordinates and can be compared point by point.
    View single(nullptr, &bounds);
    auto only = animation("Peaking", {peakFrame(25)});
    single.setGraphic(only.get(), View::kGraphicPeaking);
    // Hands over the current values of the other view, so the two differ in their frames alone.
    for (int port : {S::kPortFreq, S::kPortGain, S::kPortQ})
        single.setParameterValue(port, eq.view->getPortParameterValue(port));
    ASSERT_TRUE(single.makeSpline(0, false, 0));
    ASSERT_EQ(single.scratchCurve().pointCount(), atHalf.pointCount());
    for (int i = 0; i < atHalf.pointCount(); ++i)
    {
        EXPECT_NEAR(single.scratchCurve().points[i].XY.x, atHalf.points[i].XY.x, 1e-3f);
        EXPECT_NEAR(single.scratchCurve().points[i].XY.y, atHalf.points[i].XY.y, 1e-3f);
    }
    // Q 0 the widest frame, Q 100 the narrowest: 20 px beside the handle the first stands higher
    const float beside = v.axisLeft() + 100.f * v.scaleX() + 20.f;
    eq.set(bandParameter(0, 5), 0.f);
    ASSERT_TRUE(v.makeSpline(0, false, 0));
    const float wide = v.scratchCurve().valueAt(true, beside);
    eq.set(bandParameter(0, 5), 100.f);
    ASSERT_TRUE(v.makeSpline(0, false, 0));
    // Smaller y means higher, so the wide curve must be the smaller number, here by more than 5
    // pixels.
    EXPECT_LT(wide, v.scratchCurve().valueAt(true, beside) - 5.f);
    // no gain: flat on the centre line
    eq.set(bandParameter(0, 4), 0.f);
    ASSERT_TRUE(v.makeSpline(0, false, 0));
    EXPECT_NEAR(curveTop(v.scratchCurve()), v.centreY(), 1e-3f);
}

TEST(GenericEQView, ALowShelfMirrorsTheHighShelfAboutItsBox)
{
    GenericEQRig eq;
    View& v = *eq.view;
    eq.set(bandParameter(0, 3), 50.f);
    eq.set(bandParameter(0, 4), 9.f);
    eq.set(bandParameter(0, 0), 2.f); // high shelf
    ASSERT_TRUE(v.makeSpline(0, false, 0));
    // Copied for the comparison, as the low shelf below overwrites the scratch curve.
    const UnoSpline::Array high = v.scratchCurve();
    eq.set(bandParameter(0, 0), 1.f); // low shelf
    ASSERT_TRUE(v.makeSpline(0, false, 0));
    const float centre = v.axisLeft() + 100.f * v.scaleX();
    // The low shelf at distance d on one side must equal the high shelf at the same distance on
    // the other. The gain is the same for both, so the mirroring is left to right and not up and
    // down.
    for (float d : {-60.f, -20.f, -5.f, 0.f, 5.f, 20.f, 60.f})
        EXPECT_NEAR(v.scratchCurve().valueAt(true, centre + d), high.valueAt(true, centre - d), 0.05f) << d;
}

TEST(GenericEQView, InModesFromTwoTheNeutralLineLiesTenPixelsAboveTheBottom)
{
    GenericEQRig eq;
    eq.view->setEqMode(2);
    // Painting fills the summed points. The bands have no gain yet, so the sum lies on the neutral
    // line: the view ends at y = 127, which puts the line at 117.
    eq.rig->paintAll();
    const HB_Rect& b = eq.view->getBounds();
    ASSERT_FALSE(eq.view->summedPoints().empty());
    for (const vecT<float>& p : eq.view->summedPoints())
        ASSERT_FLOAT_EQ(p.y, b.y + b.h - 10.f);
}

TEST(GenericEQView, ABandWithoutShapesIsDrawnByTheFallbackAndLogged)
{
    GenericEQRig eq(false);
    const float settings[][4] = {{1, 10, 6, 20}, {0, 30, -8, 50}, {0, 50, 10, 80}, {0, 70, 4, 30},
                                 {5, 80, 0, 50}, {2, 90, -6, 20}}; // type, frequency, gain, Q per band
    for (int b = 0; b < kModuleBands; ++b)
        for (int f : {0, 3, 4, 5})
            eq.set(bandParameter(b, f), settings[b][f == 0 ? 0 : f - 2]);
    LogCapture log;
    eq.rig->paintAll();
    EXPECT_TRUE(log.contains("can't spline band 0 for 301 points"));
    eq.rig->expectImage(imagePath("fallback"));
}

TEST(GenericEQView, FallbackPeaksEndAtTheirFlanks)
{
    const HB_Rect bounds{0, 0, 221, 117};
    View view(nullptr, &bounds);
    std::vector<vecT<float>> points(301);
    // A peak of height 20 centred on point 150 with Q 0. The points start at zero and height is
    // expected as negative y, hence -20 at the centre.
    view.addPeakShape(points.data(), 301, 150.f, 20.f, 0.f);
    EXPECT_FLOAT_EQ(points[150].y, -20.f);
    for (size_t i = 0; i < points.size(); ++i)
    {
        if (i < 100 || i > 200) // 50 points each side at Q 0, no bumps beyond
        {
            ASSERT_FLOAT_EQ(points[i].y, 0.f) << i;
        }
    }
}

// One picture per band type: band 2 of the module takes the type, the others are off.
TEST(GenericEQView, PicturesPerBandType)
{
    struct Case
    {
        const char* name;
        float type; // the module's spectral type
        float gain, q;
        int mode;
    };
    const Case cases[] = {{"peak", 0, 9, 40, 0},        {"low-shelf", 1, 8, 30, 0},
                          {"high-shelf", 2, -8, 30, 0}, {"high-pass", 3, 0, 50, 0},
                          {"low-pass", 4, 0, 70, 0},    {"band-pass-mode1", 0, 0, 60, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh rig per picture, so no setting of one case carries over to the next.
        GenericEQRig eq;
        for (int b = 0; b < kModuleBands; ++b)
            eq.set(bandParameter(b, 0), b == 1 ? c.type : 5.f);
        eq.set(bandParameter(1, 3), 50.f);
        eq.set(bandParameter(1, 4), c.gain);
        eq.set(bandParameter(1, 5), c.q);
        if (c.mode == 1)
        {
            // the resonator's numbering: band 2 a band-pass (index 2), the others off (8)
            eq.set(2, 1.f);
            // The identity function lets the numbers written to the type ports below reach the
            // view unchanged. The module's table would turn 2 into 6.
            eq.record.filterTypeIndex = [](int32_t v) noexcept { return v; };
            const HB_GenericEQ_Description* address = &eq.record;
            // Sent before the type values, because connecting a port delivers the module's own
            // value and would replace them.
            eq.view->setParameterValue(S::kPortDescription, &address);
            // Covers eight ports, not six, so the two without a module parameter are switched off
            // as well.
            for (int b = 0; b < 8; ++b)
            {
                const float index = b == 1 ? 2.f : 8.f;
                eq.view->setParameterValue(S::kPortFilterType + b, &index);
            }
        }
        eq.rig->expectImage(imagePath(c.name));
    }
}

// --- editing ---

TEST(GenericEQView, AFineDragOfHundredPixelsMovesTheFrequencyByOne)
{
    GenericEQRig eq;
    const vecT<float> h = eq.view->handleCentre(1);
    const float before = eq.value(bandParameter(1, 3));
    // A fine drag moves 0.01 per pixel, so 100 pixels make exactly 1. The coarse drag in the next
    // test moves 0.5 per pixel.
    eq.rig->dragFromTo(h, {h.x + 100.f, h.y}, HB_ViewControl::kModifierFine);
    EXPECT_NEAR(eq.value(bandParameter(1, 3)), before + 1.f, 1e-4f);
}

TEST(GenericEQView, OptionDragsMoveEveryBandFromItsOwnStart)
{
    GenericEQRig eq;
    const vecT<float> h = eq.view->handleCentre(2);
    // 20 pixels to the right add 10 to the frequency and 8 pixels up add 4 dB, 0.5 per pixel for
    // both. Each band moves from its own start, so their spacing is kept; the last one goes from
    // 85 to 95 and does not reach the limit of 100.
    eq.rig->dragFromTo(h, {h.x + 20.f, h.y - 8.f}, HB_ViewControl::kModifierCoarse);
    for (int b = 0; b < kModuleBands; ++b)
    {
        EXPECT_NEAR(eq.value(bandParameter(b, 3)), std::min(10.f + 15.f * b + 10.f, 100.f), 1e-3f) << b;
        EXPECT_NEAR(eq.value(bandParameter(b, 4)), 4.f, 1e-3f) << b;
    }
}

TEST(GenericEQView, ARightDragChangesQOnly)
{
    GenericEQRig eq;
    const vecT<float> h = eq.view->handleCentre(0);
    // The vertical part changes Q by 1 per pixel, upwards to more: 50 + 20 = 70. The 30 pixels
    // sideways must have no effect.
    eq.rig->dragFromTo(h, {h.x + 30.f, h.y - 20.f}, HB_ViewControl::kModifierContext);
    EXPECT_FLOAT_EQ(eq.value(bandParameter(0, 3)), 10.f);
    EXPECT_FLOAT_EQ(eq.value(bandParameter(0, 4)), 0.f);
    EXPECT_FLOAT_EQ(eq.value(bandParameter(0, 5)), 70.f);
}

TEST(GenericEQView, DraggingShowsTheBandsValueText)
{
    GenericEQRig eq;
    const vecT<float> h = eq.view->handleCentre(2); // frequency 40: 110 * 2^(28 / 12) Hz
    eq.rig->dragFromTo(h, {h.x, h.y - 10.f});
    HB_InfoDisplayRecord* record = eq.rig->viewMan().getInfoDisplayRecord(0);
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->getTitle(), "Band 3");
    // 10 pixels up are 5 dB, and the drag is strictly vertical so that the frequency stays at 40.
    // The title counts bands from 1, so band index 2 is "Band 3".
    EXPECT_STREQ(record->getValueText(), "5.00 dB @ 554 Hz");
}

TEST(GenericEQView, TheOutputMarkerDragsBeyondItsDrawnRange)
{
    GenericEQRig eq;
    ViewTestRig& rig = *eq.rig;
    const HB_Rect& b = eq.view->getBounds();
    // The marker is grabbed near the right edge at the centre line, where the output gain is 0.
    const vecT<float> marker{b.x + b.w - 5.f, eq.view->centreY()};
    rig.press(marker);
    // The target lies above the editor itself, so the drag has to go on outside the view's bounds.
    rig.moveTo({marker.x, marker.y - 200.f});
    rig.release({marker.x, marker.y - 200.f});
    EXPECT_FLOAT_EQ(eq.view->bands().outputGain, 36.f);
}

TEST(GenericEQView, FormantPresetsAndAMissingName)
{
    GenericEQRig eq;
    LogCapture log;
    eq.view->applyFormantPreset("Robot A");
    EXPECT_TRUE(log.contains("not in it?!?"));
    eq.view->applyFormantPreset("Male E");
    const float hz[] = {400.f, 1620.f, 2400.f, 2800.f};
    for (int k = 0; k < 4; ++k)
    {
        const float f = eq.value(bandParameter(k, 3));
        // Converts the parameter back to Hz: 12 steps per octave, with 110 Hz at 12. For 400 Hz
        // the parameter is about 34.35. The check allows one percent.
        EXPECT_NEAR(110.f * std::pow(2.f, (f - 12.f) / 12.f), hz[k], hz[k] * 0.01f) << k;
    }
    EXPECT_FLOAT_EQ(eq.value(bandParameter(1, 4)), -12.f);
    EXPECT_FLOAT_EQ(eq.value(bandParameter(3, 5)), 47.f);
}

TEST(GenericEQView, AnOptionDoubleClickOnAnOffBandSendsThreeInModeZero)
{
    GenericEQRig eq;
    eq.set(bandParameter(4, 0), 5.f); // off
    // The module's 5 passes through the description's type function and arrives as the view's own
    // off value.
    ASSERT_EQ(eq.view->bands().bandType[4], kGenericEQ_Off);
    eq.rig->doubleClickAt(eq.view->handleCentre(4), HB_ViewControl::kModifierCoarse);
    // This is the raw module parameter, before the type function is applied.
    EXPECT_FLOAT_EQ(eq.value(bandParameter(4, 0)), 3.f);
    eq.rig->doubleClickAt(eq.view->handleCentre(3), HB_ViewControl::kModifierCoarse);
    EXPECT_FLOAT_EQ(eq.value(bandParameter(3, 0)), 0.f);
    EXPECT_FALSE(eq.rig->undoSteps().empty());
}

TEST(GenericEQView, TheContextMenuOffersCopyPasteClearAndTheModes)
{
    GenericEQRig eq;
    const HB_Rect& b = eq.view->getBounds();
    // Near the top edge, well away from the handles, which sit on the centre line while the gains
    // are 0.
    const vecT<float> empty{b.x + 60.f, b.y + 8.f};
    eq.rig->clickAt(empty, HB_ViewControl::kModifierContext);
    const std::vector<std::string> items = eq.rig->menuItems();
    ASSERT_GE(items.size(), 3u);
    EXPECT_EQ(items[0], "Copy");
    EXPECT_EQ(items[1], "Paste");
    ASSERT_TRUE(eq.rig->chooseMenu("Copy"));
    // Changed after the copy, so the 0 expected at the end can only come from the pasted state.
    eq.set(bandParameter(0, 4), 7.f);
    eq.rig->clickAt(empty, HB_ViewControl::kModifierContext);
    ASSERT_TRUE(eq.rig->chooseMenu("Paste"));
    EXPECT_FLOAT_EQ(eq.value(bandParameter(0, 4)), 0.f);
}

TEST(GenericEQView, EQActionsAreMomentary)
{
    ViewTestRig::Options options;
    // Adds an integer parameter with a range of 0 to 3 to module 1, which the skin line below
    // binds to the action port under the name Osc1.
    options.parameters = [](RigBridge& b) { b.add(moduleParameter("Act", k_int, 0, 3, 0), 1, 0.f); };
    ViewTestRig rig("CONTROL type='GenericEQ_View' name='EQ' parent='root' bounds='10 10 221 117'\n"
                    "PARAMETER control='EQ' port='EQ Actions' module='Osc1' parameter='Act'\n",
                    241, 137, options);
    const int32_t action = rig.bridge().indexOf("Act");
    rig.clickAt({70.f, 18.f}, HB_ViewControl::kModifierContext);
    const std::vector<std::string> items = rig.menuItems();
    ASSERT_GE(items.size(), 4u);
    LogCapture log;
    // The last item is the action with the highest number, 3.
    ASSERT_TRUE(rig.chooseMenu(items.back().c_str()));
    EXPECT_TRUE(log.contains("handled eqAction is called. Action 3"));
    // Without the second send the parameter would stay at 3, and choosing the same action again
    // would be no change.
    EXPECT_EQ(rig.sentCount(action), 2); // the action, then back to 0
    EXPECT_FLOAT_EQ(rig.lastSent(action), 0.f);
}

} // namespace genericeqviewtest
