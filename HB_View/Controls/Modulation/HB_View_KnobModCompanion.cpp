/*
 * Gives a target knob a companion made of a small knob and a display, and draws a modulation ring
 * on the target itself. Setting a target or receiving the editor-built message creates or reuses
 * the two sub-views and binds them to parameters named after the target's own. refreshModulation
 * then reads the chosen source and the active value, picks the colours, and installs or removes a
 * draw procedure on the target. That procedure calls drawRing whenever the target runs it, and the
 * depth is read only there. Without a target, sub-views are neither built nor bound and the
 * refresh does nothing.
 */
#include "Controls/Modulation/HB_View_KnobModCompanion.h"

#include "Controls/Displays/HB_View_Display.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Core/Log/HB_STD_Log.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <cstring>
#include <vector>

namespace HB_View_KnobModCompanion
{

namespace
{

const HB_Name32 kCompanionColourNames[Control::kNumColourSlots] = {"Ring", "RingHighlight"};
constexpr int32_t kItemConnect = 0x10005, kItemAttachKnob = 16;
constexpr int32_t kMenuSeparatorFlags = 0x80000, kMenuItemFlags = 0x20000, kMenuCheckedFlags = 0x60000;
constexpr HB_Rect kMiniKnobBounds{2.f, 2.f, 15.f, 24.f};
constexpr HB_Rect kDisplayBounds{28.f, 4.f, 79.f, 20.f};

// Looks at direct children only, not deeper, and gives null when none has the type. The parent
// itself must not be null.
template <class T> T* firstChildOf(const HB_Tree* parent)
{
    for (HB_Tree* node = parent->getFirstChild(); node; node = node->getNextSibling())
        if (auto* found = dynamic_cast<T*>(node)) return found;
    return nullptr;
}

// Exact, case-sensitive match against either of the parameter's two names.
bool sameName(const HB_parameter& p, const std::string& name)
{
    return name == p.longName || name == p.shortName;
}

} // namespace

HB_ViewControl* Control::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new Control(viewMan, bounds);
}

Control::Control(HB_ViewMan* viewMan, const HB_Rect* bounds) : HB_ViewControl(viewMan, bounds)
{
    setNumberedName("KnobModCompanion");
    setup(0, 0, nullptr, 0, nullptr, kNumColourSlots, kCompanionColourNames, 0, nullptr, false);
    listenFor(kListenedLayerChanged);
    listenFor(kListenedUsageUpdated);
}

Control::~Control()
{
    // no knob may keep calling the ring drawing of a companion that is gone; while the whole tree
    // goes, the knob may be gone already, without its farewell
    if (!isTreeGoing()) removeDrawProc();
}

// Searched afresh on each call instead of being stored, so no pointer is left behind when
// deleteSubViews destroys the children.
HB_View_Knob* Control::findMiniKnob() const
{
    return firstChildOf<HB_View_Knob>(this);
}

HB_View_Display* Control::findDisplay() const
{
    return firstChildOf<HB_View_Display>(this);
}

// Null is accepted and detaches the companion: the ring goes, and the two calls below return
// early.
void Control::setTargetKnob(HB_View_Knob* knob)
{
    // Has to run before the assignment, because removeDrawProc acts on whatever mTargetKnob holds.
    // Setting the same knob again leaves its ring in place.
    if (knob != mTargetKnob) removeDrawProc();
    mTargetKnob = knob;
    handleViewInitialized();
    // Needed for freshly created sub-views, since handleViewInitialized refreshes by itself only
    // when it reuses existing ones.
    refreshModulation();
}

// --- sub-views ---

void Control::handleViewInitialized()
{
    if (!mTargetKnob)
    {
        HB_STD::debugPrint("HB_View_KnobModCompanion::createSubViews: Can't create SubViews without Target Knob.");
        return;
    }
    // Existing children are reused only if both a knob and a display are among them; otherwise all
    // of them are deleted and a full pair is built, so a second call does not add a second pair.
    if (getFirstChild())
    {
        HB_View_Knob* miniKnob = findMiniKnob();
        HB_View_Display* display = findDisplay();
        if (miniKnob && display)
        {
            reconnectPorts(miniKnob, display);
            refreshModulation();
            return;
        }
        HB_STD::debugPrint(
            "HB_View_KnobModCompanion::handleViewInitialized: Deleteing all containing views. Setup is incomplete.");
        deleteSubViews();
    }
    createSubViews();
}

void Control::deleteSubViews()
{
    HB_ViewMan* viewMan = getViewMan();
    std::vector<HB_Tree*> children;
    // The children are collected first because unlinking changes the sibling links this loop
    // follows.
    for (HB_Tree* node = getFirstChild(); node; node = node->getNextSibling()) children.push_back(node);
    if (viewMan)
        for (HB_Tree* child : children)
            forEachViewControl(child,
                               [viewMan](HB_ViewControl* control)
                               {
                                   if (viewMan->getKeyFocusControl() == control)
                                       viewMan->setMouseControl(viewMan->getRootControl(), false);
                               });
    // Every child leaves the tree before the selection moves to this control, and deletion comes
    // last, so nothing on this path meets a freed child through the tree.
    for (HB_Tree* child : children) child->unlink();
    if (viewMan) viewMan->selectControl(this, false);
    for (HB_Tree* child : children) delete child;
}

// Builds both sub-views or neither. False means there is no view manager or one of the controls
// could not be made.
bool Control::createSubViews()
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return false;
    HB_Rect knobBounds = kMiniKnobBounds, displayBounds = kDisplayBounds;
    auto* miniKnob = dynamic_cast<HB_View_Knob*>(viewMan->createControl("Knob", &knobBounds));
    if (!miniKnob) return false;
    auto* display = dynamic_cast<HB_View_Display*>(viewMan->createControl("Display", &displayBounds));
    if (!display)
    {
        // Not yet added as a child, so nothing in the tree owns the small knob and it has to be
        // deleted here.
        delete miniKnob;
        return false;
    }
    addChildControl(miniKnob, kAllLayers, true);
    addChildControl(display, kAllLayers, true);
    reconnectPorts(miniKnob, display);
    return true;
}

// May be called repeatedly: each callback is added only if none with this key is on the port, and
// connectPorts leaves bound ports as they are.
void Control::reconnectPorts(HB_View_Knob* miniKnob, HB_View_Display* display)
{
    if (!mTargetKnob)
    {
        HB_STD::debugPrint("HB_View_KnobModCompanion::reconnectPorts: Can't connect parameters without Target Knob.");
        return;
    }
    if (!miniKnob || !display) return;
    // The object's address serves as the key, which is distinct for each living companion.
    const auto key = reinterpret_cast<uint64_t>(this);
    Port* depthPort = miniKnob->getPort(HB_View_Knob::kPortValue);
    Port* activePort = miniKnob->getPort(HB_View_Knob::kPortActive);
    if (depthPort && !findPortExec(*depthPort, key))
        addPortExec(*depthPort, {[this](HB_ViewMan*)
                                 {
                                     // A new depth only needs a redraw, since drawRing reads the
                                     // depth itself. The target is tested when the callback runs,
                                     // because it can be cleared after the callback was added.
                                     if (mTargetKnob) mTargetKnob->invalidate();
                                     return HB_Exec::Repeat::Done;
                                 },
                                 key, HB_Exec::Mode::LatestOnly});
    if (activePort && !findPortExec(*activePort, key))
        addPortExec(*activePort, {[this](HB_ViewMan*)
                                  {
                                      // The active value decides whether there is a ring at all,
                                      // so this takes the full refresh and not just a redraw.
                                      refreshModulation();
                                      return HB_Exec::Repeat::Done;
                                  },
                                  key, HB_Exec::Mode::LatestOnly});
    connectPorts(miniKnob, display);
}

// Existing bindings win over derived ones. The small knob's active port and the display's value
// port share one parameter, the source. Expects a target, which reconnectPorts has checked.
void Control::connectPorts(HB_View_Knob* miniKnob, HB_View_Display* display)
{
    const HB_parameter* depth = miniKnob->getParamInfo(HB_View_Knob::kPortValue);
    const HB_parameter* active = miniKnob->getParamInfo(HB_View_Knob::kPortActive);
    const HB_parameter* source = display->getParamInfo(HB_View_Display::kPortValue);
    if (depth || active || source)
    {
        // Once any port is bound, only the missing half of the active and source pair is filled in
        // from the other. A depth binding alone leaves both unbound.
        if (!active && source) miniKnob->connectParameterPort(HB_View_Knob::kPortActive, source);
        if (active && !source) display->connectParameterPort(HB_View_Display::kPortValue, active);
        return;
    }
    const HB_parameter* target = mTargetKnob->getParamInfo(HB_View_Knob::kPortValue);
    if (!target)
    {
        HB_STD::debugPrint("HB_View_KnobModCompanion::createSubViews: Can't connect SubViews without Target Knob is "
                           "attached to parameter.");
        return;
    }
    // Copied into a string before anything is bound, as binding may change the parameter list. A
    // target named "Cutoff" leads to a search for "Cutoff Source" and "Cutoff Depth".
    const std::string longName = target->longName;
    connectSubViewParameters(miniKnob, display, target->moduleNumber, longName + " Source", longName + " Depth");
}

void Control::connectSubViewParameters(HB_View_Knob* miniKnob, HB_View_Display* display, int32_t module,
                                       const std::string& sourceName, const std::string& depthName)
{
    HB_View_Interface* viewInterface = getViewMan() ? getViewMan()->getViewInterface() : nullptr;
    if (!viewInterface) return;
    // the count is read again each time: binding may publish parameters
    for (int32_t i = 0; i < viewInterface->getNumParameters(); ++i)
    {
        const HB_parameter* r = viewInterface->getParamInfo(i, false);
        // Restricting the search to the target's module keeps an equally named parameter of
        // another module from being bound.
        if (!r || r->moduleNumber != module) continue;
        if (sameName(*r, sourceName))
        {
            // One source parameter feeds both controls: the display shows it, and the small knob's
            // active port uses it to decide on the ring.
            miniKnob->connectParameterPort(HB_View_Knob::kPortActive, r);
            display->connectParameterPort(HB_View_Display::kPortValue, r);
        }
        else if (sameName(*r, depthName))
            miniKnob->connectParameterPort(HB_View_Knob::kPortValue, r);
    }
}

// --- the ring ---

void Control::refreshModulation()
{
    // Can be called at any time: without a target it does nothing, and a missing small knob or
    // display just skips its own part.
    if (!mTargetKnob) return;
    HB_View_Knob* miniKnob = findMiniKnob();
    bool changed = false;
    if (HB_View_Display* display = getFirstChild() ? findDisplay() : nullptr)
    {
        const HB_parameter* source = display->getParamInfo(HB_View_Display::kPortValue);
        const auto* value = source ? static_cast<const float*>(display->getPortParameterValue(HB_View_Display::kPortValue))
                                   : nullptr;
        // When the source has no value to read, the previous colours stay and changed remains
        // false.
        if (value)
        {
            // A source value of 0 or less means that none is chosen; both colours then become
            // null, and the small knob is hidden if the property asks for it.
            const bool chosen = *value > 0.f;
            if (miniKnob && mHideModKnobForNone) miniKnob->setHidden(!chosen);
            HB_ViewMan* viewMan = getViewMan();
            HB_Colour* colour = chosen && viewMan ? viewMan->getModColours().get(source->paramNumber, *value) : nullptr;
            HB_Colour* highlight =
                chosen && viewMan ? viewMan->getModColours().getHighlight(source->paramNumber, *value) : nullptr;
            // Compares colour pointers, not their contents, and must come before the two
            // assignments.
            changed = colour != mModColour || highlight != mModHighlightColour;
            mModColour = colour;
            mModHighlightColour = highlight;
        }
    }
    // Taken before the ring is installed or removed, so that the comparison at the end can tell
    // whether it came or went.
    const bool ringBefore = mTargetKnob->hasDrawProcedure(this);
    const auto* active =
        miniKnob ? static_cast<const float*>(miniKnob->getPortParameterValue(HB_View_Knob::kPortActive)) : nullptr;
    // Only a readable value changes the ring: non-zero installs it, zero removes it, and a null
    // pointer leaves it as it is.
    if (active && *active != 0.f)
        installDrawProc();
    else if (active)
        removeDrawProc();
    // the sources' usage is announced many times a second: the knob is drawn again only when its
    // ring came, went or changed colour
    if (changed || ringBefore != mTargetKnob->hasDrawProcedure(this)) mTargetKnob->invalidate();
}

// The companion's address identifies the procedure, so a knob carries at most one ring per
// companion however often the refresh runs. The callback captures this, which is why the
// destructor removes it.
void Control::installDrawProc()
{
    if (!mTargetKnob || mTargetKnob->hasDrawProcedure(this)) return;
    mTargetKnob->addDrawProcedure(this, [this](HB_View_Knob*, void*, HB_Context* context) { drawRing(context); });
}

void Control::removeDrawProc()
{
    if (mTargetKnob) mTargetKnob->removeDrawProcedure(this);
}

// Uses mTargetKnob without a test because it runs as that knob's draw procedure, and setTargetKnob
// takes the procedure off the old knob before switching.
void Control::drawRing(HB_Context* context)
{
    HB_Colour* ring = getColour(kColourRing);
    HB_Colour* highlight = getColour(kColourRingHighlight);
    // Colours set on the companion's own slots take precedence over those of the modulation
    // source.
    mRing.colour = ring ? ring : mModColour;
    mRing.secondColour = highlight ? highlight : mModHighlightColour;
    // the knobs' own port values, not the engine's: a value just sent may not have reached the
    // engine when the ring is drawn, and nothing later would draw it again
    if (HB_View_Knob* miniKnob = findMiniKnob())
    {
        // Depth is mapped from its parameter's range to -100..100. With a range of -1 to 1, a
        // depth of 0.5 gives 1.5 / 2 * 200 - 100 = 50.
        const HB_parameter* depth = miniKnob->getParamInfo(HB_View_Knob::kPortValue);
        const float d = miniKnob->getValue(HB_View_Knob::kPortValue);
        // a depth parameter without a range keeps the last depth rather than dividing by zero
        if (depth && depth->maxValue > depth->minValue)
            mRing.amount = (d - depth->minValue) / (depth->maxValue - depth->minValue) * 200.f - 100.f;
    }
    // A target without a parameter still gets its ring drawn, with a null parameter and a value of
    // 0.
    const HB_parameter* target = mTargetKnob->getParamInfo(HB_View_Knob::kPortValue);
    const float value = target ? mTargetKnob->getValue(HB_View_Knob::kPortValue) : 0.f;
    HB_Rect square;
    mTargetKnob->getKnobRect(&square);
    HB_View_Knob::drawRing(context, square, target, mRing, value);
}

// --- messages, menus, script ---

void Control::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    // The editor-built, pane-shown and sources-in-use messages end here and are not passed to the
    // base class.
    if (message == kMessageEditorBuilt)
    {
        handleViewInitialized();
        refreshModulation();
        return;
    }
    if (message == kMessagePaneShown || message == kMessageSourcesInUse)
    {
        refreshModulation();
        return;
    }
    // Only the pointer is dropped, without removing the draw procedure, because the knob is the
    // one going away. The message still goes on to the base class.
    if (message == kMessageControlGone && mTargetKnob && sender == static_cast<HB_Object*>(mTargetKnob))
        mTargetKnob = nullptr;
    HB_ViewControl::receiveMessage(sender, message, value, data);
}

// The entries point straight at the members, so a value written through them takes effect at the
// next drawing. The ring's amount is not offered because drawRing computes it. The caller's array
// needs room for four entries.
int Control::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    using namespace HB_View_Property;
    int n = 0;
    d[n++] = {kFloat, "Ring Radius", nullptr, &mRing.radius, 0.f, 999.f, 95.f, 1.f};
    d[n++] = {kFloat, "Ring Width", nullptr, &mRing.width, 0.f, 50.f, 4.f, 1.f};
    d[n++] = {kFloat, "Ring Range", nullptr, &mRing.range, -360.f, 360.f, 150.f, 1.f};
    d[n++] = {kBoolean, "Hide Mod-Knob for None", nullptr, &mHideModKnobForNone, 0.f, 1.f, 0.f, 1.f};
    return n;
}

void Control::outputProperties(FILE* file)
{
    HB_ViewControl::outputProperties(file);
    // The target is saved by name, and setProperty finds it again by that name. Without a target
    // no line is written.
    if (file && mTargetKnob)
        std::fprintf(file, "\nPROPERTY control='%s' name='TargetKnob' id='1' value='%s'", getName(),
                     mTargetKnob->getName());
}

// The base class sees every property first. The named knob must already be in the tree under the
// root, as the lookup is made once, here; on failure the present target stays.
void Control::setProperty(const char* name, int32_t id, const char* value)
{
    HB_ViewControl::setProperty(name, id, value);
    if (!name || !value || std::strcmp(name, "TargetKnob") != 0) return;
    HB_ViewControl* root = getViewMan() ? getViewMan()->getRootControl() : nullptr;
    HB_GuiObject* found = root ? HB_GuiObject::findByName(root, value) : nullptr;
    if (auto* knob = dynamic_cast<HB_View_Knob*>(found))
        setTargetKnob(knob);
    else if (found)
        HB_STD::debugPrintText(std::string("ERROR[HB_View_KnobModCompanion::setProperty]: Found control of name '") +
                               value + "' if not of type HB_View_Knob.");
    else
        HB_STD::debugPrintText(std::string("ERROR[HB_View_KnobModCompanion::setProperty]: Can't find control of name '") +
                               value + "'.");
}

// With popUp set, the menu is started and opened here; otherwise the entries are added to a menu
// the caller has begun, and 1 is returned.
int32_t Control::performEditMenu(vecT<float> point, bool popUp)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return 0;
    if (popUp)
    {
        viewMan->getMainMenu(this, point, kEditMenuSource);
        viewMan->addNativeMenuItem(0, 0, getName(), nullptr, kMenuItemFlags, nullptr);
    }
    // Passes false because the menu is opened once, at the end, after the companion's own entries
    // have been added.
    HB_ViewControl::performEditMenu(point, false);
    viewMan->addNativeMenuItem(0, 0, "-", nullptr, kMenuSeparatorFlags, nullptr);
    const int32_t knobs = viewMan->addNativeSubMenu(0, "Attach Knob", nullptr, false);
    forEachViewControl(viewMan->getRootControl(),
                       [&](HB_ViewControl* control)
                       {
                           // Leaves out the companion's own small knob, so it cannot be offered as
                           // its own target. Each entry carries its control's pointer for
                           // handleMenuPerformed and shows a check mark on the present target.
                           if (std::strcmp(control->getTypeName(), "Knob") == 0 && control->getParent() != this)
                               viewMan->addNativeMenuItem(knobs, kItemAttachKnob, control->getName(), nullptr,
                                                          control == mTargetKnob ? kMenuCheckedFlags : kMenuItemFlags,
                                                          control);
                       });
    viewMan->addNativeMenuItem(0, kItemConnect, "Connect Parameter", nullptr, kMenuItemFlags, nullptr);
    return popUp ? viewMan->popUpMenu(0, 0) : 1;
}

// A menu closed without a choice counts as handled. Entries of other menus, and ids not known
// here, go to the base class.
int Control::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen, const HB_NativeMenuEntry* item)
{
    if (!chosen) return 1;
    if (source != kEditMenuSource || !item) return HB_ViewControl::handleMenuPerformed(point, source, chosen, item);
    // The whole id has to be compared before the low 16 bits: 0x10005 & 0xFFFF is 5, so the next
    // branch would otherwise catch this entry and return 0.
    if (item->id == kItemConnect)
    {
        reconnectPorts(findMiniKnob(), findDisplay());
        refreshModulation();
    }
    else if ((item->id & 0xFFFF) == 5)
        return 0;
    else if ((item->id & 0xFFFF) == kItemAttachKnob)
    {
        // The untyped pointer must first go back to HB_ViewControl, the type it was stored as. The
        // dynamic cast is then needed because the menu chose its entries by type name only.
        if (auto* knob = dynamic_cast<HB_View_Knob*>(static_cast<HB_ViewControl*>(item->data)))
            setTargetKnob(knob);
    }
    else
        return HB_ViewControl::handleMenuPerformed(point, source, chosen, item);
    // Reached only after one of the companion's own two entries; the other branches have returned.
    invalidate();
    return 1;
}

} // namespace HB_View_KnobModCompanion
