/*
 * Creates and configures a container with several named layers, and carries its settings through
 * property lists, script lines and copies. It shares the base class's page count and current page,
 * which serve as layer count and current layer, with a name and a graphic slot for each possible
 * layer. setProperty reads back the layer and switch lines that outputControl writes, and clone
 * rebuilds the layers one at a time. The constructor registers the pane with the view manager's
 * tick requests, and the destructor has to undo that and the pane's other registrations. Wheel
 * edits are passed up to the parent.
 */
#include "Controls/Racks/HB_View_Pane.h"
#include "Controls/Racks/ModMatrixPaneObserver.h"
#include "ViewMan/Core/HB_LayerList.h"

#include "Core/Params/HB_ConstantTables.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "Graphics/HB_ShapeRect.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <cmath>
#include <cstring>

namespace
{

const HB_Name32 kPaneColourNames[HB_View_Pane::kNumColourSlots] = {"Background", "Border", "BackHighlight",
                                                                   "Tint"};
// One background graphic per layer. The first slot keeps its script name; the others are named
// after their layer, so each has a default graphic and a label of its own.
const std::array<HB_Name32, HB_View_Pane::kMaxLayers> kPaneGraphicNames = []
{
    // Slot 0 has no number and slot i gets i + 1, so the second is "PaneBackground2" and the last
    // "PaneBackground32".
    std::array<HB_Name32, HB_View_Pane::kMaxLayers> names{};
    std::snprintf(names[0], sizeof names[0], "%s", "PaneBackground");
    for (int i = 1; i < HB_View_Pane::kMaxLayers; ++i)
        std::snprintf(names[static_cast<size_t>(i)], sizeof names[0], "PaneBackground%d", i + 1);
    return names;
}();
const int32_t kLayerMemoryKinds[] = {0, 3}; // an integer, or a meter the pane follows
const HB_PortDescriptor kPanePorts[HB_View_Pane::kNumPorts] = {{0, "LayerMem", 2, kLayerMemoryKinds}};
// The stored setting is an index into this list, so the order must match the Cache enum.
const HB_Name32 kCacheNames[] = {"Don't Cache", "Always Cache", "Auto", ""};
// In the order of the ModifierMode enum, for the same reason.
const HB_Name32 kModifierModeNames[] = {"none", "Alt", "Shift", "Both", ""};
constexpr int32_t kGraphicChanged = 55;

// The comparison is exact: "yes" or a null value counts as no.
bool paneIsYes(const char* value)
{
    return value != nullptr && std::strcmp(value, "YES") == 0;
}

// Rounded panes share one graphic, made the first time one is created.
HB_Graphic* sharedRoundRect(HB_ViewMan* viewMan)
{
    // The name is both the key of this lookup and the name given to the new shape below; if they
    // differed, every rounded pane would add another graphic. The view manager must not be null.
    if (HB_Graphic* existing = viewMan->getGraphic("defaultRoundRect")) return existing;
    auto* shape = new HB_RoundRect(viewMan, 0);
    shape->setName("defaultRoundRect");
    viewMan->addGraphic(shape); // the list owns it from here
    const char* colourNames[] = {"defaultBackground", "defaultBorder"};
    // A colour the view manager does not know is skipped and the shape keeps what it had. Each
    // colour that is set is announced to the controls.
    for (int i = 0; i < 2; ++i)
        if (HB_Colour* colour = viewMan->getColour(colourNames[i]))
        {
            shape->setColour(i, colour);
            shape->broadcastMessage(HB_View_Pane::kControlsMask, kGraphicChanged, 0, shape);
        }
    return shape;
}

} // namespace

HB_View_Pane::HB_View_Pane(HB_ViewMan* viewMan, const HB_Rect* bounds) : HB_ViewControl(viewMan, bounds)
{
    setNumberedName("Pane");
    mIsPageContainer = true;
    // A pane starts with one layer, though names and graphic slots for all 32 are prepared here,
    // so layers added later need no further setup.
    mNumPages = 1;
    mCurrentPage = 0;
    for (int i = 0; i < kMaxLayers; ++i)
        std::snprintf(mLayerNames[static_cast<size_t>(i)].data(), kLayerNameSize, "Layer %d", i + 1);
    setup(0, kNumPorts, kPanePorts, 0, nullptr, kNumColourSlots, kPaneColourNames, kMaxLayers,
          kPaneGraphicNames.data(), false);
    // This is the Z layer, the drawing order, and not the current layer of the pane.
    setLayer(0);
    // Lets the editor's tick reach the pane for layer requests made by other threads, also while a
    // hidden pane's own timer rests.
    if (viewMan) viewMan->getTickRequests().addThreadRequestTaker(this);
}

HB_View_Pane::~HB_View_Pane()
{
    removeModifierListeners(); // the view manager would call a dead pane on the next key
    // Otherwise the tick requests would keep a pointer to the destroyed pane and call it.
    if (getViewMan()) getViewMan()->getTickRequests().removeThreadRequestTaker(this);
    // a shown pane above the overlays that goes would keep the layer list suppressed for good
    if (isAboveOverlays && isVisible() && getViewMan())
        getViewMan()->getLayers().pushOverlaySuppression(false);
}

HB_ViewControl* HB_View_Pane::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_Pane(viewMan, bounds);
}

HB_ViewControl* HB_View_Pane::createCollapsible(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    auto* pane = new HB_View_Pane(viewMan, bounds);
    pane->makeCollapsible();
    return pane;
}

HB_ViewControl* HB_View_Pane::createRounded(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    auto* pane = new HB_View_Pane(viewMan, bounds);
    // The qualified call passes by the pane's own setGraphic, which ignores the index and takes
    // the current layer; here slot 0 is named outright.
    if (viewMan) pane->HB_ViewControl::setGraphic(sharedRoundRect(viewMan), 0);
    return pane;
}

// From here on getTypeName answers "CollPane", and setProperty collapses or expands the pane when
// its current layer gets a name.
void HB_View_Pane::makeCollapsible()
{
    mCollapsible = true;
    setTimerActive(true);
}

// Switching off only clears the flag; an attached observer stays in the chain. Switching on
// attaches one at most, however often it is called.
void HB_View_Pane::setModMatrixSlot(bool on)
{
    isModMatrixSlot = on;
    if (!on) return;
    for (HB_Tree* node = mObservers.get(); node; node = node->getNextSibling())
        if (dynamic_cast<ModMatrixPaneObserver*>(node)) return; // a second one would only repeat the work
    auto observer = std::make_unique<ModMatrixPaneObserver>(this);
    // The pane holds just the head of the chain. A further observer is released into it as a
    // sibling, and HB_Tree frees it along with the head.
    if (mObservers) mObservers->addSibling(observer.release());
    else mObservers = std::move(observer);
    setTimerActive(true);
}

// A null key clears the association; a key longer than 31 characters is cut.
void HB_View_Pane::setAssociatedModule(const char* key)
{
    std::snprintf(mAssociatedModule, sizeof mAssociatedModule, "%s", key ? key : "");
}

// Fills 16 entries, for which the caller's array must have room, and returns the count. The
// entries point at the live fields, so a value written through them runs no setter; whatever must
// follow a change has to be triggered elsewhere, as setProperty does for "ModifierMode".
int HB_View_Pane::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    using namespace HB_View_Property;
    int n = 0;
    d[n++] = describe("BlendMode", kInteger, kBlendModeNames, &blendMode, 0.f, 14.f, 1.f, 1.f);
    d[n++] = describe("Inset", kFloat, nullptr, &inset, 0.f, 10.f, 0.f, 1.f);
    d[n++] = describe("Radius", kFloat, nullptr, &radius, 0.f, 30.f, 12.f, 0.1f);
    d[n++] = describe("Highlight Width", kFloat, nullptr, &highlightWidth, 0.1f, 5.f, 2.f, 0.1f);
    d[n++] = describe("highlightAbove", kBoolean, nullptr, &highlightAbove, 0.f, 1.f, 0.f, 1.f);
    d[n++] = describe("useOffscreen", kBoolean, nullptr, &useOffscreen, 0.f, 1.f, 0.f, 1.f);
    d[n++] = describe("keepOffscreenCached", kInteger, kCacheNames, &keepOffscreenCached, 0.f, 2.f, 2.f, 1.f);
    d[n++] = describe("filtersOnBackground", kBoolean, nullptr, &filtersOnBackground, 0.f, 1.f, 1.f, 1.f);
    d[n++] = describe("composite Controls", kBoolean, nullptr, &compositeControls, 0.f, 1.f, 0.f, 1.f);
    d[n++] = describe("isAboveOverlays", kBoolean, nullptr, &isAboveOverlays, 0.f, 1.f, 0.f, 1.f);
    d[n++] = describe("Z Layer", kInteger, nullptr, &mZLayer, 0.f, 127.f, 0.f, 1.f);
    d[n++] = describe("clickThrough", kBoolean, nullptr, &clickThrough, 0.f, 1.f, 0.f, 1.f);
    d[n++] = describe("disableStandardMenu", kBoolean, nullptr, &disableStandardMenu, 0.f, 1.f, 0.f, 1.f);
    d[n++] = describe("ModifierMode", kInteger, kModifierModeNames, &mModifierMode, 0.f, 3.f, 0.f, 1.f);
    // The index is advanced one line later, so that the capacity goes into this same entry.
    d[n] = describe("Associated Module", kText, nullptr, mAssociatedModule, 0.f, 32.f, 32.f, 1.f);
    d[n++].textCapacity = sizeof mAssociatedModule;
    d[n++] = describe("isModMatrixSlot", kBoolean, nullptr, &isModMatrixSlot, 0.f, 1.f, 0.f, 1.f);
    return n;
}

void HB_View_Pane::setProperty(const char* name, int32_t id, const char* value)
{
    if (!name) return;
    // Runs first because the code below does not store everything itself: mModifierMode, for one,
    // must already hold its new value when applyModifierMode is called.
    HB_ViewControl::setProperty(name, id, value);
    if (std::strcmp(name, "layer") == 0)
    {
        if (id < 0 || id >= kMaxLayers)
        {
            HB_STD::debugPrintFmt("ERROR: Pane '{}' has no layer {}", getName(), id);
            return;
        }
        // Naming a layer also creates it, along with any gap below. With one layer, id 4 raises
        // the count to 5, and layers 1 to 3 keep default names such as "Layer 2".
        if (id >= mNumPages) mNumPages = id + 1;
        std::snprintf(mLayerNames[static_cast<size_t>(id)].data(), kLayerNameSize, "%s", value ? value : "");
        if (mCollapsible && id == mCurrentPage) collapseOrExpand(id);
        // The parameter may have named this layer before the script declared it, and a layer
        // outside the count selects layer 0. If the parameter holds 4 and layer 4 has just been
        // declared, sending the value again lets it take effect. A meter is left out, as the timer
        // polls it.
        const HB_parameter* p = getParamInfo(kLayerMemory);
        if (p && !layerMemoryIsMeter())
            if (const void* current = getPortParameterValue(kLayerMemory))
                if (*static_cast<const float*>(current) == static_cast<float>(id)) setParameterValue(kLayerMemory, current);
        return;
    }
    if (std::strcmp(name, "ModifierMode") == 0)
    {
        applyModifierMode();
        return;
    }
    // The switches below can only be turned on here: any value but "YES" returns and leaves them
    // as they are.
    if (!paneIsYes(value)) return;
    if (std::strcmp(name, "movable") == 0) mMovable = true;
    if (std::strcmp(name, "hideOnInit") == 0) mHideOnInit = true;
    if (std::strcmp(name, "RackMember") == 0) mRackMember = true;
    if (std::strcmp(name, "clickThrough") == 0) clickThrough = true;
    if (std::strcmp(name, "disableStandardMenu") == 0) disableStandardMenu = true;
}

void HB_View_Pane::outputControl(FILE* file)
{
    HB_ViewControl::outputControl(file);
    if (file == nullptr) return;
    // Ids are written in ascending order, so reading the lines back raises the layer count one
    // step at a time. Layer 0 gets its name line here but no graphics line.
    for (int i = 0; i < mNumPages; ++i)
    {
        std::fprintf(file, "\nPROPERTY control='%s' name='layer' id='%d' value='%s'", getName(), i, getLayerName(i));
        if (i == 0) continue;
        if (HB_Graphic* graphic = getGraphic(i))
            std::fprintf(file, "\nPROPERTY control='%s' name='graphics' id='%d' value='%s'", getName(), i,
                         graphic->getName());
    }
    const std::pair<bool, const char*> switches[] = {{mMovable, "movable"},
                                                     {mHideOnInit, "hideOnInit"},
                                                     {mRackMember, "RackMember"},
                                                     {clickThrough, "clickThrough"},
                                                     {disableStandardMenu, "disableStandardMenu"}};
    // Only switches that are on are written; a line that is absent leaves the default, off, when
    // the script is read.
    for (const auto& [on, property] : switches)
        if (on) std::fprintf(file, "\nPROPERTY control='%s' name='%s' id='0' value='YES'", getName(), property);
}

HB_ViewControl* HB_View_Pane::clone(bool withSiblings, HB_ViewControl* newParent, float dx, float dy)
{
    HB_ViewControl* copy = HB_ViewControl::clone(withSiblings, newParent, dx, dy);
    // The base class makes the copy; if that is not a pane there are no layers to carry over and
    // it is returned as it is.
    auto* pane = dynamic_cast<HB_View_Pane*>(copy);
    if (!pane) return copy;
    pane->setLayerName(0, getLayerName(0));
    // Starts at 1 because a new pane already has layer 0: with three layers, addLayer runs twice.
    // setGraphic ignores the index and writes to the copy's current layer, so graphic i reaches
    // slot i only when addLayer has made layer i current.
    for (int i = 1; i < mNumPages; ++i)
    {
        pane->addLayer();
        pane->setLayerName(i, getLayerName(i));
        if (HB_Graphic* graphic = getGraphic(i)) pane->setGraphic(graphic, i);
    }
    // These two flags are not among the property descriptors, so they are carried over by hand.
    pane->mRackMember = mRackMember;
    if (mCollapsible) pane->makeCollapsible();
    return copy;
}

void HB_View_Pane::setGraphic(HB_Graphic* graphic, int /*i*/)
{
    // a graphic always belongs to the layer being shown (the editor sets it there)
    HB_ViewControl::setGraphic(graphic, mCurrentPage);
    invalidate();
}

bool HB_View_Pane::connectParameterPort(int i, const HB_parameter* parameter)
{
    // The base class connects first, since whether the layer memory is a meter can be told only
    // once the port holds its parameter. Disconnecting, with a null parameter, leaves the timer
    // alone.
    const bool connected = HB_ViewControl::connectParameterPort(i, parameter);
    if (i == kLayerMemory && parameter && connected)
    {
        setTimerActive(true); // a meter is read on ticks
        timerRestChanged();   // hidden, only a meter keeps the timer running
    }
    return connected;
}

HB_ViewControl* HB_View_Pane::getControlInPoint(const vecT<float>* p, bool relative, HB_ViewControl* best)
{
    HB_ViewControl* hit = HB_ViewControl::getControlInPoint(p, relative, best);
    // Only a hit on the pane's own surface is dropped; children still receive the mouse. In edit
    // mode the pane stays reachable, or it could not be selected for editing.
    if (hit == this && clickThrough && !(getEditFlags() & kEditMode)) return nullptr;
    return hit;
}

// Nested panes hand the edit upwards until a control that is not a pane, or the topmost pane,
// takes it. beginWheelEdit, endWheelEdit and getWheelEditTarget must follow the same route, or an
// edit would begin on one control and end on another.
void HB_View_Pane::beginWheelEdit()
{
    if (HB_ViewControl* parent = controlOf(getParent()))
        parent->beginWheelEdit();
    else
        HB_ViewControl::beginWheelEdit();
}

void HB_View_Pane::endWheelEdit()
{
    if (HB_ViewControl* parent = controlOf(getParent()))
        parent->endWheelEdit();
    else
        HB_ViewControl::endWheelEdit();
}

HB_ViewControl* HB_View_Pane::getWheelEditTarget()
{
    if (HB_ViewControl* parent = controlOf(getParent())) return parent->getWheelEditTarget();
    return HB_ViewControl::getWheelEditTarget();
}

void HB_View_Pane::doubleClick(const vecT<float>* /*p*/, uint32_t /*modifiers*/)
{
    // Renaming in place is for edit mode only; otherwise a double click on the pane does nothing.
    if (!(getEditFlags() & kEditMode) || !getViewMan()) return;
    // The pane's own name storage is the edit buffer, with no copy between, so the capacity passed
    // must not exceed that storage.
    getViewMan()->startTextInputInplace(this, kLayerNameSize, const_cast<char*>(getName()), nullptr);
}
