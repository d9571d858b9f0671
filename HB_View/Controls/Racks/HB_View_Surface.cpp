/*
 * Paints a graphic over the whole area of the parent control and can keep an off-screen context
 * matched to that parent. The drawing and the context both use the parent's bounds, not the
 * control's own, so without a parent they do nothing. The context exists only after
 * addOffScreenContext has made it; from then on boundsChanged keeps its size and origin in step.
 */
#include "Controls/Racks/HB_View_Surface.h"

#include "Core/Params/HB_ConstantTables.h"
#include "Core/Log/HB_STD_Log.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <cmath>
#include <cstring>

namespace
{

const HB_Name32 kSurfaceGraphicNames[] = {"SurfaceBackground"};
const HB_Name32 kCompositingNames[] = {"switch blendmode", "offscreen buffer", "live drawing", ""};

// The descriptor keeps a pointer to the control's own field, so it must not outlive the control,
// and the type given must match that field.
HB_View_Property::Descriptor describe(const char* name, HB_View_Property::Type type, const HB_Name32* choices,
                                      void* value, float max, float defaultValue)
{
    HB_View_Property::Descriptor d;
    d.type = type;
    std::strncpy(d.name, name, sizeof d.name - 1);
    d.choices = choices;
    d.value = value;
    d.max = max;
    d.defaultValue = defaultValue;
    d.precision = 1.f;
    return d;
}

} // namespace

HB_View_Surface::HB_View_Surface(HB_ViewMan* viewMan, const HB_Rect* bounds) : HB_ViewControl(viewMan, bounds)
{
    setNumberedName("Surface");
    setup(kFlagSurface, 0, nullptr, 0, nullptr, 0, nullptr, 1, kSurfaceGraphicNames, false);
}

HB_View_Surface::~HB_View_Surface() = default;

HB_ViewControl* HB_View_Surface::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_Surface(viewMan, bounds);
}

// Writes three entries without a size check: the caller's array must have room for them.
int HB_View_Surface::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    using namespace HB_View_Property;
    d[0] = describe("BlendMode", kInteger, kBlendModeNames, &blendMode, 14.f, 0.f);
    d[1] = describe("compositing", kInteger, kCompositingNames, &compositing, 2.f, 0.f);
    d[2] = describe("keepOffscreenCached", kBoolean, nullptr, &keepOffscreenCached, 1.f, 1.f);
    return 3;
}

void HB_View_Surface::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    HB_ViewControl* parent = controlOf(getParent());
    HB_Graphic* graphic = getGraphic(0);
    if (!parent || !graphic) return;
    graphic->draw(context, parent->getBounds(), nullptr, nullptr, 0.f, 0.f, 1.f);
}

void HB_View_Surface::addOffScreenContext()
{
    HB_ViewControl* parent = controlOf(getParent());
    HB_ViewMan* viewMan = getViewMan();
    if (!parent)
    {
        HB_STD::debugPrint("HB_View_Surface::addOffScreenContext() with parent NULL");
        return;
    }
    if (!viewMan) return;
    mOffscreenContext = viewMan->createOffscreenContext(parent->getBounds());
    // The negative origin lets drawing go on in window coordinates: with the parent at (100, 50),
    // the point (110, 60) lands at (10, 10).
    if (mOffscreenContext) mOffscreenContext->setOrigin(-parent->getBounds().x, -parent->getBounds().y);
}

void HB_View_Surface::boundsChanged()
{
    HB_ViewControl* parent = controlOf(getParent());
    if (!mOffscreenContext || !parent) return;
    const HB_Rect& pb = parent->getBounds();
    const int w = HB_ViewMan::offscreenSide(std::trunc(pb.w));
    const int h = HB_ViewMan::offscreenSide(std::trunc(pb.h));
    // The buffer is resized only when its pixel size differs, but the origin is set each time, as
    // a parent can move without changing size.
    if (mOffscreenContext->getPixelWidth() != w || mOffscreenContext->getPixelHeight() != h)
        mOffscreenContext->setSize(w, h);
    mOffscreenContext->setOrigin(-pb.x, -pb.y);
}
