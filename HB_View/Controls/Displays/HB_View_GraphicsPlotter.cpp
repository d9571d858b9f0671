/*
 * Draws up to 16 skin graphics over a background, from a private copy of a scene block bound
 * through port 0. Control runs from timer(), which finds the block through liveScene() and
 * refreshes the copy mShown, to draw(), which reads that copy and leaves the shared block alone.
 * The two meet in mShown and in the invalidate() that follows a refresh.
 */
#include "Controls/Displays/HB_View_GraphicsPlotter.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Params/HB_Types.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

namespace
{

const HB_Name32 kPlotterColourNames[] = {"Background"};
const int32_t kPlotterBlockKinds[] = {k_complex};
const HB_PortDescriptor kPlotterPorts[] = {{0, "Scene", 1, kPlotterBlockKinds}};

// "Graphic 1" to "Graphic 20", shared by every plotter.
const std::array<HB_Name32, HB_View_GraphicsPlotter::kNumGraphics>& graphicNames()
{
    // Built on first use and kept for the program's life, so the data() pointer handed to setup()
    // stays valid.
    static const std::array<HB_Name32, HB_View_GraphicsPlotter::kNumGraphics> names = []
    {
        std::array<HB_Name32, HB_View_GraphicsPlotter::kNumGraphics> made{};
        for (int i = 0; i < HB_View_GraphicsPlotter::kNumGraphics; ++i)
            HB_STD::sprintv(made[static_cast<size_t>(i)], "Graphic %d", i + 1);
        return made;
    }();
    return names;
}

} // namespace

HB_ViewControl* HB_View_GraphicsPlotter::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_GraphicsPlotter(viewMan, bounds);
}

HB_View_GraphicsPlotter::HB_View_GraphicsPlotter(HB_ViewMan* viewMan, const HB_Rect* bounds)
    : HB_ViewControl(viewMan, bounds)
{
    setNumberedName("GraphicsScene");
    setup(0, 1, kPlotterPorts, 0, nullptr, 1, kPlotterColourNames, kNumGraphics, graphicNames().data(), true);
}

// maxValue is taken as the block's size in bytes. sizeof(Scene) is 336 with tail padding; less 7
// gives 329, the end of the changed byte, so a 328-byte block is refused. Callers must expect
// null.
HB_View_GraphicsPlotter::Scene* HB_View_GraphicsPlotter::liveScene()
{
    const HB_parameter* p = getParamInfo(0);
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    // a block smaller than the layout is not a scene
    if (!p || !bridge || p->maxValue < static_cast<float>(sizeof(Scene) - 7)) return nullptr;
    return static_cast<Scene*>(const_cast<void*>(bridge->getParameterValue(p->paramNumber)));
}

void HB_View_GraphicsPlotter::timer()
{
    Scene* live = liveScene();
    if (!live) return;
    std::atomic_ref<uint8_t> changed(live->changed);
    if (changed.load(std::memory_order_acquire) == 0) return;
    changed.store(0, std::memory_order_relaxed);
    std::memcpy(&mShown, live, offsetof(Scene, changed));
    // draw() indexes placements by this count, so a block that says 40 has to be cut to 16 here.
    mShown.count = std::min<uint64_t>(mShown.count, kMaxPlacements);
    invalidate();
}

void HB_View_GraphicsPlotter::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    const HB_Rect& b = getBounds();
    if (HB_Colour* background = getColour(0))
    {
        context->setColour(background);
        context->fillRect(b);
    }
    if (!getParamInfo(0)) return;
    for (uint64_t k = 0; k < mShown.count; ++k)
    {
        const Placement& at = mShown.placements[k];
        // The slot is unsigned, so one test covers the range; slot 20 or an empty slot skips this
        // placement and the loop goes on.
        HB_Graphic* graphic = at.graphic < kNumGraphics ? getGraphic(static_cast<int>(at.graphic)) : nullptr;
        if (!graphic) continue;
        const float w = graphic->getWidth() * at.scale, h = graphic->getHeight() * at.scale;
        // Turns the centre into a corner: with b.x 100, b.w 200, at.x 0.25 and w 40, the left edge
        // is 100 + 50 - 20 = 130.
        const HB_Rect rect{b.x + at.x * b.w - w / 2.f, b.y + at.y * b.h - h / 2.f, w, h};
        graphic->draw(context, rect, nullptr, nullptr, 1.f, 0.f, at.opacity);
    }
}
