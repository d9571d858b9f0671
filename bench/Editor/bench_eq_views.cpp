// EQ and envelope views: the generic EQ view drawn with eight bands cut from SVG shape frames (two
// peaks, two shelves, a low-pass, a high-pass and two more peaks), their fills and outlines and the
// summed curve; the segment envelope drawn with 32 one-slot segments of every shape and ratchet.
#include "../../tests/HB_View/Support/ViewCoreTestRig.h"
#include "Controls/EQ/HB_GenericEQ_View.h"
#include "Controls/Envelopes/HB_View_SegmentEnvelope.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_MultiFrameGraphic.h"
#include "Drawing/HB_X11_Context.h"
#include "Graphics/HB_View_SVG.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Wraps path data in a 100 x 100 SVG document. The frames share the id Curve and differ just in d,
// which must not contain a single quote, as that would end the attribute.
std::string framePath(const char* d)
{
    return std::string(
               "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'><path id='Curve' d='") +
           d + "' fill='none' stroke='black'/></svg>";
}

// Builds one graphic whose frames follow the order of paths, so the position in the list is the
// frame number. The names f0, f1 and so on follow the same count.
std::unique_ptr<HB_MultiFrameGraphic> frames(const char* name, const std::vector<std::string>& paths)
{
    auto graphic = std::make_unique<HB_MultiFrameGraphic>(nullptr, 0);
    graphic->setName(name);
    for (size_t i = 0; i < paths.size(); ++i)
    {
        auto* frame = new HB_View_SVG(framePath(paths[i].c_str()));
        frame->setName(("f" + std::to_string(i)).c_str());
        graphic->add(frame);
    }
    return graphic;
}

// Fills the filterTypeIndex hook of the description. It returns its argument unchanged, so the
// numbers in the types array below already are the filter-type indexes.
int32_t identity(int32_t v) noexcept
{
    return v;
}

// Holds the view together with what it is given by pointer: the graphics, the colours and the
// description. The scene has to live as long as the view is drawn.
struct EightBandScene
{
    EightBandScene()
    {
        viewMan = std::make_unique<HB_ViewMan>(&bridge, 0, nullptr);
        const HB_Rect bounds{0.f, 0.f, 221.f, 117.f};
        view = new HB_View_GenericEQ_View(viewMan.get(), &bounds);
        viewMan->addTopControl(view, false);
        // The graphics already exist here, although they are declared further down, because member
        // initialisers run before the constructor body. The view gets plain pointers, and the
        // scene keeps the ownership.
        view->setGraphic(peak.get(), HB_View_GenericEQ_View::kGraphicPeaking);
        view->setGraphic(shelf.get(), HB_View_GenericEQ_View::kGraphicShelving);
        view->setGraphic(bandPass.get(), HB_View_GenericEQ_View::kGraphicBandpass);
        view->setGraphic(highPass.get(), HB_View_GenericEQ_View::kGraphicHighpass);
        const int colourSlots[] = {HB_View_GenericEQ_View::kColourBackground,
                                   HB_View_GenericEQ_View::kColourValue,
                                   HB_View_GenericEQ_View::kColourNeutralLine};
        for (int slot : colourSlots)
            view->setColour(&line, slot);
        // The colour slots of the bands follow one another, so band b is the first slot plus b, up
        // to the first plus 7.
        for (int b = 0; b < 8; ++b)
        {
            view->setColour(&fill, HB_View_GenericEQ_View::kColourFill1 + b);
            view->setColour(&line, HB_View_GenericEQ_View::kColourOutline1 + b);
            view->setColour(&line, HB_View_GenericEQ_View::kColourHandle1 + b);
        }
        line.setRGBA(0.85f, 0.88f, 0.9f, 1.f);
        fill.setRGBA(0.3f, 0.6f, 0.9f, 0.25f);
        description.bandCount = 8;
        description.moduleName = "EQ1";
        description.filterTypeIndex = identity;
        // The value of this port is itself a pointer, and setParameterValue takes the address of a
        // value, hence the address of a local that holds the pointer. The description is a member
        // and outlives the constructor. Its fields are set before the view receives it.
        const HB_GenericEQ_Description* address = &description;
        view->setParameterValue(52, &address);
        const float mode = 0.f;
        view->setParameterValue(50, &mode);
        // filter-type indexes: peak 3, low shelf 5, high shelf 6, low-pass 1, high-pass 0
        const float types[8] = {5, 3, 3, 1, 0, 3, 3, 6};
        for (int b = 0; b < 8; ++b)
        {
            // Spreads the bands over the ranges: f runs from 8 to 92, g cycles through -6, -3, 0,
            // 3 and 6, and q rises from 20 to 83. Band 6 gets f = 80, g = -3 and q = 74.
            const float f = 8.f + 12.f * static_cast<float>(b), g = static_cast<float>((b % 5) * 3 - 6),
                        q = 20.f + 9.f * static_cast<float>(b);
            // The ports lie in groups of eight, one port for each band: band 3 uses 3, 11, 19 and
            // 57. A ninth band would run into the next group.
            view->setParameterValue(b, &f);
            view->setParameterValue(8 + b, &g);
            view->setParameterValue(16 + b, &q);
            view->setParameterValue(54 + b, &types[b]);
        }
    }

    // Declared first and so destroyed last. The view manager, declared below the graphics, the
    // colours and the description, goes before all of them.
    viewcoretest::TableBridge bridge;
    // Five widths of one peak, from broad to narrow: the control point left of the top moves from
    // x = 32 to 48 in steps of 4. In SVG y grows downwards, so 10 is the top and 90 the base line.
    std::unique_ptr<HB_MultiFrameGraphic> peak = frames(
        "Peaking",
        {"M0,90 C5,90 32,10 50,10 C68,10 95,90 100,90", "M0,90 C15,90 36,10 50,10 C64,10 85,90 100,90",
         "M0,90 C25,90 40,10 50,10 C60,10 75,90 100,90", "M0,90 C35,90 44,10 50,10 C56,10 65,90 100,90",
         "M0,90 C44,90 48,10 50,10 C52,10 56,90 100,90"});
    // The same rise in two slopes: the first frame is steeper in the middle, since both of its
    // control points sit at x = 50.
    std::unique_ptr<HB_MultiFrameGraphic> shelf =
        frames("Shelving", {"M0,90 C50,90 50,10 100,10", "M0,90 C20,90 80,10 100,10"});
    std::unique_ptr<HB_MultiFrameGraphic> bandPass =
        frames("Bandpass", {"M0,100 L50,10 L100,100", "M0,100 C30,100 40,10 50,10 C60,10 70,100 100,100"});
    std::unique_ptr<HB_MultiFrameGraphic> highPass =
        frames("Highpass",
               {"M0,100 L20,100 C45,100 25,10 50,10 L100,10", "M0,100 L20,100 C28,100 42,10 50,10 L100,10"});
    HB_Colour line, fill;
    HB_GenericEQ_Description description{};
    std::unique_ptr<HB_ViewMan> viewMan;
    HB_View_GenericEQ_View* view = nullptr; // owned by the view manager
};

// The scene is built once, outside the loop, and the context has the size of the view, so the loop
// measures painting alone.
void BM_DrawGenericEQEightBandsAndSum(benchmark::State& state)
{
    EightBandScene scene;
    HB_X11_Context context(221, 117);
    for (auto _ : state)
        scene.view->draw(&context, scene.view->getBounds());
}
BENCHMARK(BM_DrawGenericEQEightBandsAndSum)->Unit(benchmark::kMicrosecond);

void BM_DrawSegmentEnvelope32Slots(benchmark::State& state)
{
    viewcoretest::TableBridge bridge;
    HB_ViewMan viewMan(&bridge, 0, nullptr);
    const HB_Rect bounds{0.f, 0.f, 256.f, 64.f}; // the default size
    auto* view = new HB_View_SegmentEnvelope(&viewMan, &bounds);
    viewMan.addTopControl(view, false);
    HB_Colour background, line, segline;
    background.setRGBA(0.08f, 0.09f, 0.11f, 1.f);
    line.setRGBA(0.45f, 0.75f, 1.f, 1.f);
    segline.setRGBA(0.2f, 0.22f, 0.25f, 1.f);
    view->setColour(&background, HB_View_SegmentEnvelope::kColourBackground);
    view->setColour(&line, HB_View_SegmentEnvelope::kColourLine);
    view->setColour(&segline, HB_View_SegmentEnvelope::kColourSeglineLeft);
    view->setProperty("hexagonClip", 0, "5");
    // A reference into the view's own data, so the loop below writes the slots directly, with no
    // port or bridge between.
    SegmentEnvelopeData& b = view->envelopeForEditing();
    for (int i = 0; i < SegmentEnvelopeData::kSlots; ++i)
    {
        b.active[i] = 1;
        b.shape[i] = i % 3;
        // Nine values from -1 to 1 in steps of 0.25. As 9 is a multiple of 3, a curve value meets
        // the same shape each time: shape 0 gets -1, -0.25 and 0.5.
        b.curve[i] = static_cast<float>(i % 9) / 4.f - 1.f;
        // Thirteen values from 1 to 4. Since 9 and 13 have no common factor, a pair of curve and
        // ratchet would repeat only after 117 slots. Slot 31 gets shape 1, curve 0 and ratchet
        // 2.25.
        b.ratchet[i] = 1.f + static_cast<float>(i % 13) * 0.25f;
    }
    HB_X11_Context context(256, 64);
    for (auto _ : state)
        view->draw(&context, view->getBounds());
}
BENCHMARK(BM_DrawSegmentEnvelope32Slots)->Unit(benchmark::kMicrosecond);

} // namespace
