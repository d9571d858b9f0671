/*
 * Turns a click on one rectangle into a whole HTML image map, printed piece by piece. mouseDown
 * prints the page's frame and, between its parts, has the parent broadcast kMessageImageMap three
 * times; receiveMessage hands each pass to writePart, which prints one hot spot's share. The
 * passes must run in the order style, marker, tip, because each lands inside a different part of
 * the page.
 */
#include "Controls/Basic/HB_View_Hotspot.h"

#include "Core/Log/HB_STD_Log.h"
#include "Drawing/HB_Graphic.h"

namespace
{

const HB_Name32 kHotspotGraphicNames[] = {"HotSpotBackground"};

} // namespace

HB_ViewControl* HB_View_Hotspot::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_Hotspot(viewMan, bounds);
}

HB_View_Hotspot::HB_View_Hotspot(HB_ViewMan* viewMan, const HB_Rect* bounds) : HB_ViewControl(viewMan, bounds)
{
    setNumberedName("Hotspot");
    setup(0, 0, nullptr, 0, nullptr, 0, nullptr, 1, kHotspotGraphicNames, false);
}

// Without a graphic in slot 0 nothing is painted, though the rectangle still takes clicks.
void HB_View_Hotspot::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    if (HB_Graphic* graphic = getGraphic(0)) graphic->draw(context, getBounds(), nullptr, nullptr, 1.f, 0.f, 1.f);
}

// The page takes its size from the parent's bounds and its picture from the parent's first
// graphic, or from this control's name if there is none. Without a parent the broadcasts do
// nothing, so just the frame is printed.
bool HB_View_Hotspot::mouseDown(const vecT<float>* /*p*/, uint32_t /*modifiers*/)
{
    HB_ViewControl* parent = controlOf(getParent());
    const HB_Rect& page = parent ? parent->getBounds() : getBounds();
    const char* picture = getName();
    if (parent)
        if (HB_Graphic* graphic = parent->getGraphic(0)) picture = graphic->getName();
    const auto broadcast = [parent](int32_t part) {
        if (parent) parent->broadcastMessage(0, kMessageImageMap, part, nullptr);
    };
    HB_STD::debugPrint("<HTML><HEAD></HEAD><BODY>");
    HB_STD::debugPrint("<style type=\"text/css\">");
    HB_STD::debugPrint("DIV.image_map {display:block; width:%dpx; height:%dpx; background:url(%s%s.jpg); "
                       "position:relative; margin:2px auto 2px auto;}",
                       static_cast<int>(page.w), static_cast<int>(page.h), kImageFolder, picture);
    HB_STD::debugPrint("a.HotSpot { display:block;width: 24px; height: 24px; background:url(%sHotSpot.png); "
                       "padding-top:2px; overflow:visible; }",
                       kImageFolder);
    // Has to come before the closing style tag, since the rules printed by the hot spots belong
    // inside that block.
    broadcast(kPartStyle);
    HB_STD::debugPrint("</style>");
    HB_STD::debugPrint("<DIV class=\"image_map\">");
    broadcast(kPartMarker);
    HB_STD::debugPrint("</DIV>");
    // The tip boxes follow the closed image map, so they are not positioned inside it.
    broadcast(kPartTip);
    return true;
}

// Positions are relative to the parent, whose picture fills the page: a hot spot at x 130 in a
// parent at x 100 gets left 30. Fractions are cut off.
void HB_View_Hotspot::writePart(int32_t part)
{
    const HB_Rect& b = getBounds();
    HB_ViewControl* parent = controlOf(getParent());
    const int left = static_cast<int>(parent ? b.x - parent->getBounds().x : b.x);
    const int top = static_cast<int>(parent ? b.y - parent->getBounds().y : b.y);
    // The name ties the three parts together: the style rule addresses the marker's id, and the
    // marker's rel attribute addresses the tip box. Two hot spots of the same name would share
    // these ids.
    const char* name = getName();
    switch (part)
    {
    case kPartStyle:
        HB_STD::debugPrint("#hotspot_%s { display:block; left: %dpx; top: %dpx; width: %dpx; height: %dpx; "
                           "padding-top:2px; overflow:hidden; position:absolute;}",
                           name, left, top, static_cast<int>(b.w), static_cast<int>(b.h));
        break;
    case kPartMarker:
        HB_STD::debugPrint("\t<DIV id=\"hotspot_%s\"><a class=\"HotSpot\" "
                           "rel=\"{content:'tipContainer_%s',position:-1}\"></a></DIV>",
                           name, name);
        break;
    case kPartTip:
        HB_STD::debugPrint("\t<DIV id=\"tipContainer_%s\" class=\"tipContainer\">", name);
        HB_STD::debugPrint("\t\t<H3>%s</H3>", name);
        HB_STD::debugPrint("\t\tsome text about %s", name);
        HB_STD::debugPrint("\t</DIV>");
        break;
    default: break;
    }
}

void HB_View_Hotspot::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    // The image-map message ends here and is not passed on to the base class.
    if (message == kMessageImageMap) return writePart(value);
    // every other message keeps the framework's handling, the host's farewell among them
    HB_ViewControl::receiveMessage(sender, message, value, data);
}
