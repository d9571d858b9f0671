/*
 * Runs the drag of a wire from press to release in one of two modes, which mouseDown picks and
 * mMoveAll holds until mouseUp. A plain drag keeps a sagging curve in mPath, while a drag with the
 * context modifier shows a straight line from mStart to mEnd. drawRaised and copyBounds choose
 * between the two by mMoveAll and mPathCount, so mouseUp has to reset both. The result is handed
 * over by this control's name, either to the wire input under the pointer or in a broadcast. That
 * name is therefore the link to the source, and reassignPorts and the edit menu are the places
 * here that rewrite it.
 */
#include "Controls/Racks/HB_View_WireOut.h"

#include "Controls/Racks/HB_View_WireIn.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "ViewMan/Core/HB_LayerList.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{

// The order must match ColourSlot, because draw and drawRaised fetch the colours by those numbers.
const HB_Name32 kWireOutColourNames[HB_View_WireOut::kNumColourSlots] = {"Ring", "Inner", "Wire"};
const HB_Name32 kWireOutGraphicNames[] = {"WirePlug"};
constexpr uint32_t kWireOutControlsMask = 2048;
// Marks the menu items that performEditMenu adds for free source names, so that
// handleMenuPerformed can tell them from other items.
constexpr int32_t kItemSourceName = 0x10005;

vec2 centreOf(const HB_Rect& r)
{
    return {r.x + r.w / 2.f, r.y + r.h / 2.f};
}

// Its address travels as the untyped data of kMessageCountWires, and count is read back once the
// broadcast returns.
struct WireOutCounter
{
    int count = 0;
};

} // namespace

HB_ViewControl* HB_View_WireOut::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_WireOut(viewMan, bounds);
}

HB_View_WireOut::HB_View_WireOut(HB_ViewMan* viewMan, const HB_Rect* bounds) : HB_ViewControl(viewMan, bounds)
{
    setNumberedName("Wire Out");
    // The 1 is the length of kWireOutGraphicNames and has to grow with it; draw fetches that
    // graphic as number 0.
    setup(0, 0, nullptr, 0, nullptr, kNumColourSlots, kWireOutColourNames, 1, kWireOutGraphicNames, false);
}

HB_View_WireOut::~HB_View_WireOut()
{
    // A control deleted in the middle of a drag would otherwise leave a dangling pointer in the
    // raised list.
    if (HB_ViewMan* viewMan = getViewMan()) viewMan->getLayers().removeLayeredControl(this);
}

// The new name is built from the prototype's name, not from this control's current one. Without a
// prototype or module info the control keeps its old name and label, though the base class has
// already done its part.
void HB_View_WireOut::reassignPorts(int moduleIndex, bool withSiblings)
{
    HB_ViewControl::reassignPorts(moduleIndex, withSiblings);
    HB_ViewControl* prototype = getPrototype();
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    const HB_ModuleInfo* module = bridge ? bridge->getModuleInfo(moduleIndex) : nullptr;
    if (!prototype || !module) return;
    HB_STD::debugPrint("reassigning %s", prototype->getName());
    // The first five characters are the "Wire@" prefix, so a prototype "Wire@Env1" and a module
    // key "Lfo2" give "Wire@Lfo2". The label below shows the key alone.
    const std::string name = std::string(prototype->getName()).substr(0, 5) + module->key;
    HB_STD::debugPrint("to %s", name.c_str());
    setName(name.c_str());
    setLabelText(module->key);
}

void HB_View_WireOut::updateWirePath(bool recompute)
{
    // Without recompute the old points stay, so the call asks for a redraw of the place where the
    // wire was last painted.
    if (recompute) mPathCount = HB_Wires::computeWirePath(mStart, mEnd, mPath.data(), static_cast<int>(mPath.size()));
    if (HB_ViewMan* viewMan = getViewMan(); viewMan && mPathCount > 0)
    {
        const HB_Rect dirty = HB_Wires::pathBounds(mPath.data(), mPathCount, 8.f);
        viewMan->invalidateRect(&dirty);
    }
}

// Covers the straight line of a move-all drag, taking mStart and mEnd as they are now. A caller
// that changes mEnd must call it before and after the change, or the old line stays on screen.
void HB_View_WireOut::invalidateLine()
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return;
    const float x = std::floor(std::fmin(mStart.x, mEnd.x)), y = std::floor(std::fmin(mStart.y, mEnd.y));
    // There are 8 units of margin on each side, and one more makes up for rounding the corner
    // down. From x 10.5 to 30 the corner is 10 - 8 = 2 and the width 20 + 17 = 37, which reaches
    // 39 and so covers 30 + 8.
    const HB_Rect dirty{x - 8.f, y - 8.f, std::ceil(std::fabs(mEnd.x - mStart.x)) + 17.f,
                        std::ceil(std::fabs(mEnd.y - mStart.y)) + 17.f};
    viewMan->invalidateRect(&dirty);
}

bool HB_View_WireOut::mouseDown(const vecT<float>* p, uint32_t modifiers)
{
    if (!p) return false;
    HB_View_WireIn::Shared& shared = HB_View_WireIn::shared();
    HB_ViewMan* viewMan = getViewMan();
    // Stays set for the whole drag; mouseUp clears it on every path.
    shared.wireEdit = true;
    mStart = centreOf(getBounds());
    mEnd = *p;
    if (modifiers & kModifierContext)
    {
        // The count is only logged; the drag goes on even when it is 0.
        WireOutCounter counter;
        if (viewMan && viewMan->getRootControl())
            broadcastMessage(kWireOutControlsMask, HB_View_WireIn::kMessageCountWires, 0,
                                                        &counter);
        HB_STD::debugPrint("numWires: %d", counter.count);
        mMoveAll = true;
    }
    else
    {
        mMoveAll = false;
        // The counter advances with each plain press, even if the wire is then dropped on nothing,
        // so successive wires step through the colours. The index starts at 0 and the colour names
        // at 1: index 0 looks up "WireC1". If that colour is missing, the previous wire colour
        // stays.
        shared.colourCounter += 1;
        mColourIndex = shared.colourCounter % HB_View_WireIn::kNumColours;
        char name[24];
        std::snprintf(name, sizeof name, "WireC%d", mColourIndex + 1);
        if (HB_Colour* colour = viewMan ? viewMan->getColour(name) : nullptr) setWireColour(colour);
        updateWirePath(true);
    }
    // From here on drawRaised can paint the wire above the other controls. The matching removal is
    // in mouseUp, with the destructor as a fallback.
    if (viewMan) viewMan->getLayers().addLayeredControl(this, true, false);
    return true;
}

bool HB_View_WireOut::mouseDrag(const vecT<float>* p, uint32_t modifiers)
{
    (void)modifiers;
    if (!p) return false;
    if (mMoveAll)
    {
        // The line is painted from mEnd itself, so its old place has to be marked before mEnd
        // moves and its new place afterwards.
        invalidateLine();
        mEnd = *p;
        updateWirePath(true);
        invalidateLine();
    }
    else
    {
        // Marks the old curve while mPath still holds it; the recompute below overwrites those
        // points.
        updateWirePath(false);
        mEnd = *p;
        updateWirePath(true);
    }
    return false; // the pointer stays visible: the wire ends where it is
}

void HB_View_WireOut::mouseUp(const vecT<float>* p, uint32_t modifiers)
{
    (void)modifiers;
    HB_ViewMan* viewMan = getViewMan();
    HB_ViewControl* root = viewMan ? viewMan->getRootControl() : nullptr;
    // Stays null without a root control or a position, and the release then counts as one on empty
    // space.
    HB_ViewControl* under = root && p ? root->getControlInPoint(p, false, nullptr) : nullptr;
    if (mMoveAll)
    {
        // Has to run while mMoveAll is still set and mEnd still holds the last position, so that
        // the line is wiped from the screen.
        invalidateLine();
        auto* target = dynamic_cast<HB_View_WireOut*>(under);
        // Anything but a wire output under the pointer sends null as the new name, which stands
        // for disconnecting. The const_cast is there because message data is a plain void pointer;
        // receivers must only read the name.
        if (viewMan && viewMan->getRootControl())
            broadcastMessage(kWireOutControlsMask, HB_View_WireIn::kMessageMoveWires, 0,
                                                        target ? const_cast<char*>(target->getName()) : nullptr);
        if (viewMan) viewMan->commitPendingUndo();
    }
    else
    {
        updateWirePath(true);
        // The input receives this output's name as its source, then the index of the colour the
        // loose wire had. A release on anything else connects nothing, and the loose wire just
        // disappears.
        if (auto* input = dynamic_cast<HB_View_WireIn*>(under))
        {
            input->setProperty("WireUp!", 0, getName());
            input->setColourProperty(mColourIndex);
        }
    }
    // Both modes end here. With mMoveAll false and mPathCount 0, copyBounds reports the plug's own
    // rectangle again and drawRaised paints no wire.
    HB_View_WireIn::shared().wireEdit = false;
    if (viewMan) viewMan->getLayers().removeLayeredControl(this);
    mMoveAll = false;
    mPathCount = 0;
}

void HB_View_WireOut::draw(HB_Context* context, const HB_Rect& area)
{
    (void)area;
    if (!context) return;
    HB_Wires::paintPlug(context, getBounds(), getGraphic(0), getColour(kColourRing), getColour(kColourInner));
    if (HB_Colour* wire = getColour(kColourWire)) context->setColour(wire);
}

void HB_View_WireOut::drawRaised(HB_Context* context, const HB_Rect& area)
{
    if (!context) return;
    // Keeps its default values when the wire colour slot is empty.
    HB_Wires::WireColour colour;
    if (const HB_Colour* wire = getColour(kColourWire))
    {
        context->setColour(wire);
        wire->getRGBA(&colour.r, &colour.g, &colour.b, &colour.a);
    }
    if (mMoveAll)
        context->drawLine(mStart, mEnd, 5.f);
    else if (mPathCount > 0)
        HB_Wires::paintWireInStyle(context, area, mPath.data(), mPathCount, colour, HB_View_WireIn::shared().look);
}

// Reports the area of what is shown now: the padded line in a move-all drag, the curve's box while
// a path exists, otherwise the plug's bounds. The line's rectangle must stay the same as the one
// in invalidateLine.
void HB_View_WireOut::copyBounds(HB_Rect* out) const
{
    if (!out)
    {
        HB_STD::debugPrint("Not funny! Do not pass NULL please!");
        return;
    }
    if (mMoveAll)
    {
        const float x = std::floor(std::fmin(mStart.x, mEnd.x)), y = std::floor(std::fmin(mStart.y, mEnd.y));
        *out = {x - 8.f, y - 8.f, std::ceil(std::fabs(mEnd.x - mStart.x)) + 17.f,
                std::ceil(std::fabs(mEnd.y - mStart.y)) + 17.f};
        return;
    }
    *out = mPathCount > 0 ? HB_Wires::pathBounds(mPath.data(), mPathCount, 0.f) : getBounds();
}

int32_t HB_View_WireOut::performEditMenu(vecT<float> point, bool popUp)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return 0;
    if (popUp)
    {
        viewMan->getMainMenu(this, point, kEditMenuSource);
        viewMan->addNativeMenuItem(0, 0, getName(), nullptr, kNativeMenuCopyTitle, nullptr);
    }
    // The base class is always passed false, since the menu may only pop up at the end, once the
    // items below have been added.
    HB_ViewControl::performEditMenu(point, false);
    viewMan->addNativeMenuItem(0, 0, "-", nullptr, static_cast<int32_t>(kNativeMenuSeparator), nullptr);
    // Offers the value names of the wire input whose menu was last asked for, leaving out those
    // that already have an output. A value "Lfo2" is listed only if no control is called
    // "Wire@Lfo2", which keeps two outputs from claiming one source.
    HB_View_WireIn* asked = HB_View_WireIn::shared().lastMenuWire;
    if (asked && asked->getParamInfo(HB_View_WireIn::kPortWireParam) && !asked->getValueNames().empty() &&
        !asked->mModulationMenu)
        for (const std::string& valueName : asked->getValueNames())
        {
            const std::string name = kNamePrefix + valueName;
            HB_ViewControl* root = viewMan->getRootControl();
            if (root && root->findByName(name.c_str()))
                HB_STD::debugPrint("%s already exists", name.c_str());
            else
                viewMan->addNativeMenuItem(0, kItemSourceName, valueName.c_str(), nullptr, kNativeMenuCopyTitle, nullptr);
        }
    // When popUp is false the caller shows the menu itself, and 1 only reports that items were
    // added.
    return popUp ? viewMan->popUpMenu(0, 0) : 1;
}

int HB_View_WireOut::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen, const HB_NativeMenuEntry* item)
{
    // The item's title is the bare value name, so the prefix is put back before renaming. The base
    // class sees the event in either case.
    if (chosen && item && source == kEditMenuSource && item->id == kItemSourceName && item->title)
    {
        const std::string name = std::string(kNamePrefix) + item->title;
        HB_STD::debugPrint("%s", name.c_str());
        setName(name.c_str());
    }
    return HB_ViewControl::handleMenuPerformed(point, source, chosen, item);
}
