/*
 * Shows one modulation source, resolved by name to an index in the interface's modulator list, and
 * ties it to the controls its matrix routes reach. A route change arrives through routingMoved();
 * some ticks later timer() runs fullCheck(), which folds the routes into a signature and renews
 * the clients if it differs. A lit assigner is checked on each timer call and attaches itself to
 * its clients. Selection travels as a broadcast: a matching index lights an assigner, another
 * index darkens it. The finder mode and the list of live assigners are shared by the whole
 * process.
 */
#include "Controls/Modulation/HB_View_ModAssigner.h"

#include "Controls/Modulation/HB_View_ModClient.h"
#include "Controls/Modulation/HB_View_Modulation.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "Preferences/HB_PreferenceOptions.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{

// Names are matched to slots by position, so a new entry has to go in at the same place here and
// in the class's colour enum.
const HB_Name32 kModAssignerColourNames[HB_View_ModAssigner::kNumColours] = {
    {"ModAssignerBackground"}, {"Text"}, {"Text Hilite"}, {"ModColour"}, {"BeamHighlight"}, {"Text Assigned"}};
const HB_Name32 kModAssignerGraphicNames[HB_View_ModAssigner::kNumGraphics] = {
    {"Background"}, {"Foreground"}, {"Highlight"}, {"Assigned"}, {"Mod Point Active"}};
// The position is the stored value: getHoverMarkerCenter() reads 0 as left and 2 as right. The
// empty name closes the list.
const HB_Name32 kAlignNames[] = {{"left"}, {"center"}, {"right"}, {""}};
const HB_Name32 kFinderModeNames[HB_View_ModAssigner::kNumFinderModes] = {
    {"Off"}, {"Highlights"}, {"Lasers"}, {"Tentacles"}};
// The same texts in the same order as kFinderModeNames, as plain strings; the two have to be
// changed together, since a mode number indexes both.
const char* const kFinderModeTexts[HB_View_ModAssigner::kNumFinderModes] = {"Off", "Highlights", "Lasers",
                                                                             "Tentacles"};

// Unsigned, so that the products in computeMatrixSignature() wrap around; signed overflow would be
// undefined.
constexpr uint32_t kSignatureFactor = 1012051u;

// Process-wide, GUI thread only: the target finder mode and the live assigners (so a client that
// goes can leave every assigner's list).
int32_t gTargetFinderMode = HB_View_ModAssigner::kFinderHighlights;
// A list inside the function is built on first use, so it exists however early an assigner is
// created.
std::vector<HB_View_ModAssigner*>& liveAssigners()
{
    static std::vector<HB_View_ModAssigner*> assigners;
    return assigners;
}

// The second letter is read only if the first matches, so a key of one letter stops at its
// terminator.
bool startsWithMM(const char* key)
{
    return key[0] == 'M' && key[1] == 'M';
}

} // namespace

// Joins two registers, the live list and the routing watchers; the destructor leaves both. The
// view manager may be null, in which case there is no fallback text colour and no watching.
HB_View_ModAssigner::HB_View_ModAssigner(HB_ViewMan* viewMan, const HB_Rect* bounds) : HB_FontControl(viewMan, bounds)
{
    setup(0, 0, nullptr, 0, nullptr, kNumColours, kModAssignerColourNames, kNumGraphics, kModAssignerGraphicNames, true);
    if (!getColour(kColourText) && viewMan) setColour(viewMan->getColour("black"), kColourText);
    setNumberedName("ModAssigner");
    liveAssigners().push_back(this);
    if (viewMan) viewMan->getTickRequests().addRoutingWatcher(this);
}

HB_View_ModAssigner::~HB_View_ModAssigner()
{
    // Only clients still tied to this assigner are detached; one that has since been attached to
    // another keeps that link.
    for (HB_View_ModClient* client : mMatrixClients)
        if (client->getAssigner() == this) client->detach();
    auto& live = liveAssigners();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    if (getViewMan()) getViewMan()->getTickRequests().removeRoutingWatcher(this);
}

HB_ViewControl* HB_View_ModAssigner::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_ModAssigner(viewMan, bounds);
}

HB_View_Interface* HB_View_ModAssigner::viewInterface() const
{
    return getViewMan() ? getViewMan()->getViewInterface() : nullptr;
}

HB_Colour* HB_View_ModAssigner::skinColour(const char* name) const
{
    return getViewMan() ? getViewMan()->getColour(name) : nullptr;
}

// ------------------------------------------------------------------------------ process-wide

int32_t HB_View_ModAssigner::getTargetFinderMode()
{
    return gTargetFinderMode;
}

void HB_View_ModAssigner::setTargetFinderMode(int32_t mode)
{
    // A number outside the modes is ignored and the current mode stays.
    if (mode >= 0 && mode < kNumFinderModes) gTargetFinderMode = mode;
}

const char* const* HB_View_ModAssigner::getTargetFinderModeNames()
{
    return kFinderModeTexts;
}

// Visits the node, its later siblings and everything below them, parents before children. A null
// node ends the walk, so an empty tree needs no check by the caller.
void HB_View_ModAssigner::forEachAssigner(HB_Tree* node, const std::function<void(HB_View_ModAssigner*)>& function)
{
    for (; node; node = node->getNextSibling())
    {
        if (auto* assigner = dynamic_cast<HB_View_ModAssigner*>(node)) function(assigner);
        forEachAssigner(node->getFirstChild(), function);
    }
}

// Compares addresses without following the pointer, so it may be asked about an assigner that has
// already been destroyed.
bool HB_View_ModAssigner::isLive(const HB_View_ModAssigner* assigner)
{
    const auto& live = liveAssigners();
    return assigner && std::find(live.begin(), live.end(), assigner) != live.end();
}

void HB_View_ModAssigner::refreshAllClients(HB_ViewMan* viewMan)
{
    if (!viewMan || !viewMan->getRootControl()) return;
    // The assigners are gathered first and updated afterwards, because a lit one walks the whole
    // tree again to find its clients.
    std::vector<HB_View_ModAssigner*> all;
    forEachAssigner(viewMan->getRootControl(), [&all](HB_View_ModAssigner* a) { all.push_back(a); });
    for (HB_View_ModAssigner* a : all)
    {
        // Passing the current state renews the list without lighting or darkening the assigner.
        a->updateMatrixClients(a->mHighlighted);
        a->invalidate();
    }
}

// Goes through every live assigner, since a client can be in several lists: two sources may reach
// the same control. It only drops the pointers and calls nothing on the client.
void HB_View_ModAssigner::forgetClient(HB_View_ModClient* client)
{
    for (HB_View_ModAssigner* a : liveAssigners())
        a->mMatrixClients.erase(std::remove(a->mMatrixClients.begin(), a->mMatrixClients.end(), client),
                                a->mMatrixClients.end());
}

// Brings each control bound to the parameter into view, in tree order. A negative index means no
// parameter and does nothing.
void HB_View_ModAssigner::revealControlsOf(HB_ViewMan* viewMan, int32_t parameterIndex)
{
    if (!viewMan || parameterIndex < 0) return;
    forEachViewControl(viewMan->getRootControl(), [parameterIndex](HB_ViewControl* c) {
        for (int i = 0; i < c->getNumPorts(); ++i)
            if (const HB_parameter* p = c->getParamInfo(i); p && p->paramNumber == parameterIndex) c->bringIntoView();
    });
}

// ------------------------------------------------------------------------------------ source

void HB_View_ModAssigner::setSourceName(const char* name)
{
    // Clears the whole field before copying, which also supplies the terminator for a cut name.
    // The argument must therefore not point into mSourceName itself. Null leaves the name empty.
    mSourceName.fill(0);
    // a script or menu text may be longer than the field: cut, never overrun
    if (name) std::strncpy(mSourceName.data(), name, mSourceName.size() - 1);
    // Forces the next getSourceIndex() to search for the new name.
    mSourceIndex = -1;
}

// Only an index above 0 is kept as found. 0 means the name is unknown or there is no list yet, and
// it is looked up again on the next call, so a source that appears later is still picked up.
int32_t HB_View_ModAssigner::getSourceIndex()
{
    if (mSourceIndex > 0) return mSourceIndex;
    mSourceIndex = 0;
    HB_View_Interface* bridge = viewInterface();
    const HB_View_Interface::ModulatorList* names = bridge ? bridge->getModulatorList() : nullptr;
    if (!names) return 0;
    // An empty name ends the list before its full size. The comparison covers the whole entry and
    // then the lengths, so a name that is only the beginning of another does not match it.
    for (size_t k = 0; k < names->size() && (*names)[k][0]; ++k)
        if (std::strncmp((*names)[k].data(), mSourceName.data(), (*names)[k].size()) == 0 &&
            strnlen(mSourceName.data(), mSourceName.size()) == strnlen((*names)[k].data(), (*names)[k].size()))
        {
            mSourceIndex = static_cast<int32_t>(k);
            break;
        }
    return mSourceIndex;
}

// Falls back step by step to the skin. Unlit it gives the same colour as beamColourA(), lit the
// same as beamColourB().
HB_Colour* HB_View_ModAssigner::getBeamColour(bool highlighted)
{
    if (highlighted && getColour(kColourBeamHighlight)) return getColour(kColourBeamHighlight);
    if (getColour(kColourMod)) return getColour(kColourMod);
    if (HB_Colour* c = skinColour("ModMatrixBeamOver")) return c;
    return skinColour(highlighted ? "white" : "orange");
}

HB_Colour* HB_View_ModAssigner::beamColourA() const
{
    if (HB_Colour* c = getColour(kColourMod)) return c;
    if (HB_Colour* c = skinColour("ModMatrixBeamOver")) return c;
    return skinColour("orange");
}

// Prefers the highlight and then follows the order of beamColourA(), but ends at white instead of
// orange.
HB_Colour* HB_View_ModAssigner::beamColourB() const
{
    if (HB_Colour* c = getColour(kColourBeamHighlight)) return c;
    if (HB_Colour* c = getColour(kColourMod)) return c;
    if (HB_Colour* c = skinColour("ModMatrixBeamOver")) return c;
    return skinColour("white");
}

// Borrows the graphic from an assigner of the same source when this one has none. The tree is
// walked once at most: a graphic found is stored in the slot, and a failed search is remembered by
// mModPointLookedUp.
HB_Graphic* HB_View_ModAssigner::getModPoint()
{
    if (HB_Graphic* g = getGraphic(kGraphicModPoint)) return g;
    if (mModPointLookedUp) return nullptr;
    mModPointLookedUp = true;
    HB_Graphic* graphic = nullptr;
    HB_Colour *beam = nullptr, *highlight = nullptr;
    forEachAssigner(getViewMan() ? getViewMan()->getRootControl() : nullptr, [&](HB_View_ModAssigner* a) {
        if (a->mSourceIndex != mSourceIndex) return;
        // Later assigners overwrite earlier finds, so the last match in tree order wins,
        // separately for the graphic and each colour.
        if (a->getGraphic(kGraphicModPoint)) graphic = a->getGraphic(kGraphicModPoint);
        if (a->getColour(kColourMod)) beam = a->getColour(kColourMod);
        if (a->getColour(kColourBeamHighlight)) highlight = a->getColour(kColourBeamHighlight);
    });
    setGraphic(graphic, kGraphicModPoint);
    // The colours are filled in only where this assigner has none of its own.
    if (!getColour(kColourMod) && beam) setColour(beam, kColourMod);
    if (!getColour(kColourBeamHighlight) && highlight) setColour(highlight, kColourBeamHighlight);
    return getGraphic(kGraphicModPoint);
}

// ---------------------------------------------------------------------- signature and clients

const std::vector<HB_View_ModAssigner::MatrixModule>& HB_View_ModAssigner::matrixModules()
{
    HB_View_Interface* bridge = viewInterface();
    // The list is built once, on the first call that has an interface. Earlier calls return it
    // empty without marking it as known, so they do not block the real search.
    if (mMatrixModulesKnown || !bridge) return mMatrixModules;
    mMatrixModulesKnown = true;
    for (int32_t id = 0; id < bridge->getNumModules(); ++id)
    {
        const HB_ModuleInfo* module = bridge->getModuleInfo(id);
        if (!module || !startsWithMM(module->key)) continue;
        const auto find = [bridge, id](const char* name) { return bridge->findParameterInModule(id, name); };
        MatrixModule m{id, find("Source"), find("Via"), find("Dest1"), find("Dest2"), find("Depth1"), find("Depth2")};
        // A module without a source parameter is left out, so m.source can be relied on. The other
        // parameters may be null, and whole() reads those as 0.
        if (m.source) mMatrixModules.push_back(m);
    }
    return mMatrixModules;
}

// Folds the two destinations of each module fed by this source into one number. Destinations 3 and
// 0 give 3 * 1012051 = 3036153, while 0 and 3 give just 3, so a swap is noticed. Without a route
// the result stays 0, which draw() treats as not assigned. Depths are not part of it; fullCheck()
// compares those separately.
int32_t HB_View_ModAssigner::computeMatrixSignature()
{
    HB_View_Interface* bridge = viewInterface();
    if (!bridge) return 0;
    const int32_t source = getSourceIndex();
    const auto whole = [bridge](const HB_parameter* p)
    { return p ? wholeMatrixValue(bridge->getParameterValueBitsOncePerPass(p->paramNumber)) : 0; };
    uint32_t h = 0; // wraps around by design
    for (const MatrixModule& m : matrixModules())
    {
        const int32_t d1 = whole(m.dest1), d2 = whole(m.dest2);
        // The destinations are tested first, so the source of a module with neither in use is not
        // read at all.
        if ((d1 > 0 || d2 > 0) && whole(m.source) == source)
            h = (h * kSignatureFactor + static_cast<uint32_t>(d1)) * kSignatureFactor + static_cast<uint32_t>(d2);
    }
    return static_cast<int32_t>(h);
}

// Stores the new signature and asks for a redraw only on a change; the result tells fullCheck()
// whether the clients have to be found again.
bool HB_View_ModAssigner::refreshMatrixSignature()
{
    const int32_t s = computeMatrixSignature();
    if (s == mMatrixSignature) return false;
    mMatrixSignature = s;
    invalidate();
    return true;
}

void HB_View_ModAssigner::updateMatrixClients(bool highlight)
{
    for (HB_View_ModClient* client : mMatrixClients) client->detach();
    mMatrixClients.clear();
    // Has to come before the search, because findMatrixClients() attaches clients only if
    // mHighlighted is already set.
    setHighlighted(highlight);
    // unlit, only the target finder reads the list: it is found when the finder asks, instead of
    // walking the whole editor at every route change (the opening's first tick checks every assigner)
    mMatrixClientsPending = !highlight;
    if (highlight) findMatrixClients();
}

void HB_View_ModAssigner::findMatrixClients()
{
    // Cleared before the early returns, so a search that finds no interface or no routes still
    // counts as done.
    mMatrixClientsPending = false;
    HB_View_Interface* bridge = viewInterface();
    if (!bridge || !getViewMan()) return;
    const std::vector<ModMatrixModulation> mods = bridge->getModMatrixLayout()->getModulationsFromSource(getSourceIndex());
    if (mods.empty()) return;
    std::vector<HB_View_ModClient*> found;
    forEachViewControl(getViewMan()->getRootControl(), [&](HB_ViewControl* control) {
        auto* client = dynamic_cast<HB_View_ModClient*>(control);
        if (!client) return;
        for (int port = 0; port < client->getNumPorts(); ++port)
        {
            const HB_parameter* p = client->getParamInfo(port);
            const auto route = std::find_if(mods.begin(), mods.end(),
                                            [p](const ModMatrixModulation& m) { return p && m.parameter == p; });
            // The null test inside the search keeps an unbound port from matching a route that has
            // no parameter.
            if (route == mods.end()) continue;
            found.push_back(client);
            // The client is given the depth parameter of this very route and target, which is the
            // value fullCheck() later compares with what the client shows.
            if (mHighlighted) client->attach(route->slot.getTargetParameter(ModMatrixSlot::kDepth, route->targetIndex), this);
            // Leaves at the first port with a route, so a control is listed once even if several
            // of its ports are modulated.
            return;
        }
    });
    mMatrixClients = std::move(found);
}

// ------------------------------------------------------------------------------------- timer

void HB_View_ModAssigner::fullCheck()
{
    // Gives 15 to 30 ticks. The value is used up only while a check is pending in an unlit
    // assigner.
    mTimerCountdown = 15 + (std::rand() & 15);
    // Renewed before the depth loop below, so that the loop runs over the clients of the current
    // routes.
    if (refreshMatrixSignature()) updateMatrixClients(mHighlighted);
    HB_View_Interface* bridge = viewInterface();
    const bool direct = bridge && bridge->isSourceSelectedDirectly(getSourceIndex());
    if (direct != mHasDirectModulation)
    {
        mHasDirectModulation = direct;
        invalidate();
    }
    // Depths are shown only by clients of a lit assigner, so an unlit one is finished here.
    if (!mHighlighted) return;
    for (HB_View_ModClient* client : mMatrixClients)
    {
        const HB_parameter* target = client->getMatrixTarget();
        // A client with no depth target has nothing to compare.
        if (!target || !bridge) continue;
        const float value = bridge->getParameterValueBits(target->paramNumber);
        if (value == client->getShownDepth()) continue; // NaN never compares equal: it redraws
        client->setShownDepth(value);
        client->invalidate();
    }
}

void HB_View_ModAssigner::setHighlighted(bool on)
{
    // A repeated state changes nothing and so does not call timerRestChanged() either.
    if (on == mHighlighted) return;
    mHighlighted = on;
    timerRestChanged();
}

void HB_View_ModAssigner::timer()
{
    if (mHighlighted)
    {
        fullCheck();
        return;
    }
    // the routes and selectors it shows are whole-number values: while the engine's count of their
    // changes stands still, an editor's hundred assigners read nothing and rest off the chain
    if (!mRoutingCheckPending || !viewInterface()) return;
    // With the countdown at 15 the check runs on the fifteenth tick after the route change, with
    // 30 on the thirtieth.
    if (--mTimerCountdown > 0) return; // staggered, so a change does not check them all in one tick
    // Cleared before the check, so a route change reported while it runs is kept for another
    // round.
    mRoutingCheckPending = false;
    timerRestChanged();
    fullCheck();
}

void HB_View_ModAssigner::routingMoved()
{
    // Further changes while a check is pending are covered by that check. The countdown is not
    // restarted, so a steady stream of changes cannot put it off.
    if (mRoutingCheckPending) return;
    mRoutingCheckPending = true;
    timerRestChanged();
}

// ---------------------------------------------------------------------------------- messages

void HB_View_ModAssigner::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    if (message == kMessageBackgroundClicked && mHighlighted)
    {
        setHighlighted(false);
        broadcastMessage(kControlClassMask, kMessageSourceSelected, 0, nullptr);
        invalidate();
    }
    else if (message == kMessageRedraw)
        invalidate();
    else if (message == kMessageSourceSelected && sender != this && value >= 0 && !data)
    {
        if (value == getSourceIndex())
        {
            // An assigner that is already lit and visible needs no extra check; otherwise one is
            // run at once, so the face and signature are current before the first paint.
            if (!(mHighlighted && isVisible(true)))
            {
                setHighlighted(true);
                fullCheck();
            }
            // Run even if it was lit already, so that selecting the same source again renews its
            // clients.
            updateMatrixClients(mHighlighted);
            invalidate();
        }
        else if (mHighlighted)
        {
            updateMatrixClients(false);
            invalidate();
        }
    }
    HB_FontControl::receiveMessage(sender, message, value, data);
}

// -------------------------------------------------------------------------------------- face

vecT<float> HB_View_ModAssigner::getHoverMarkerCenter() const
{
    const HB_Rect& b = getBounds();
    const float y = b.y + b.h * 0.5f;
    // The marker sits half a height in from the chosen edge, which leaves room for a square. For x
    // 10, width 100 and height 20, left gives 30 - 10 = 20, centre 60 and right 100.
    if (mMouseOverAlign == 0) return {b.x + b.h * 0.5f, y};
    if (mMouseOverAlign == 2) return {b.x + b.w - b.h * 0.5f, y};
    return {b.x + b.w * 0.5f, y};
}

void HB_View_ModAssigner::draw(HB_Context* context, const HB_Rect&)
{
    const HB_Rect& b = getBounds();
    context->setFont(getFont());
    context->setFontSize(getFontSize());
    if (HB_Graphic* g = getGraphic(kGraphicBackground)) g->drawDefault(context, b, 0.f);
    if (HB_Colour* c = getColour(kColourBackground))
    {
        context->setColour(c);
        context->fillRect(b);
    }
    if (HB_Graphic* g = getGraphic(kGraphicForeground)) g->drawDefault(context, b, 0.f);
    if (mHighlighted)
    {
        if (HB_Graphic* g = getGraphic(kGraphicHighlight)) g->drawDefault(context, b, 0.f);
    }
    else if (mMatrixSignature != 0 || mHasDirectModulation)
    {
        if (HB_Graphic* g = getGraphic(kGraphicAssigned)) g->drawDefault(context, b, 0.f);
    }
    // Starts with the plain colour and replaces it only if the slot for the state is filled, so a
    // skin without the special colours still gets readable text.
    HB_Colour* text = getColour(kColourText);
    if (mHighlighted && getColour(kColourTextHilite)) text = getColour(kColourTextHilite);
    if (!mHighlighted && mMatrixSignature != 0 && getColour(kColourTextAssigned)) text = getColour(kColourTextAssigned);
    if (text)
        context->setColour(text);
    else
        context->setRGBA32(0x808080ffu);
    if (mDisplayText[0])
        context->drawText(mDisplayText.data(), {b.x, b.y + getFontVOffset(), b.w, b.h}, getFontAlignment(),
                          getFontVAlignment());
    if (mHovered) drawTargetMarker(context, true, getHoverMarkerCenter());
    // Painted last, over the whole face. The name is searched for again at each paint while it is
    // unknown, so the tint disappears at the next redraw after the source turns up.
    if (getSourceIndex() == 0)
    {
        context->setRGBA32(0xff800080u); // the source is unknown
        context->fillRect(b);
    }
}

// ------------------------------------------------------------------------ properties, script

int HB_View_ModAssigner::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    using namespace HB_View_Property;
    // The base class fills the first n entries and the four here follow, so the array needs room
    // for n + 4.
    const int n = HB_FontControl::getPropertyDescriptors(d);
    const auto describe = [](Descriptor& out, Type type, const char* name, void* member, float maximum,
                             float byDefault, const HB_Name32* choices)
    {
        // Resetting the entry first also zeroes the name, so the copy below, one short of the
        // field, is always terminated.
        out = Descriptor{};
        out.type = type;
        std::strncpy(out.name, name, sizeof out.name - 1);
        out.value = member;
        out.max = maximum;
        out.defaultValue = byDefault;
        out.precision = 1.f;
        out.choices = choices;
    };
    describe(d[n], kText, "Display Text", mDisplayText.data(), 0.f, 0.f, nullptr);
    // Set after describe(), which would clear it.
    d[n].textCapacity = static_cast<int32_t>(mDisplayText.size());
    describe(d[n + 1], kInteger, "mouseOverAlign", &mMouseOverAlign, 2.f, 1.f, kAlignNames);
    describe(d[n + 2], kBoolean, "showMatrix", &mShowMatrix, 1.f, 1.f, nullptr);
    describe(d[n + 3], kBoolean, "clickThrough", &mClickThrough, 1.f, 0.f, nullptr);
    return n + 4;
}

void HB_View_ModAssigner::outputControl(FILE* file)
{
    HB_FontControl::outputControl(file);
    // Written as a property line that setProperty() reads back under the same name. An assigner
    // without a source writes none.
    if (mSourceName[0])
        std::fprintf(file, "\nPROPERTY control='%s' name='ModSource' id='0' value='%s'", getName(), mSourceName.data());
}

void HB_View_ModAssigner::setProperty(const char* name, int32_t id, const char* value)
{
    HB_FontControl::setProperty(name, id, value);
    // The base class has already seen the property; the source name is handled in addition.
    if (name && std::strcmp(name, "ModSource") == 0) setSourceName(value);
}

void HB_View_ModAssigner::providePreferenceDescriptors(std::vector<const HB_PreferenceDescriptor*>& descriptors)
{
    // Static, because the list keeps only its address and is read after this function has
    // returned. The default matches the starting value of gTargetFinderMode.
    static const HB_PreferenceDescriptor targetFinder{
        "ModAssigner", "Target Finder", "Highlights", 1, 1, 1, kFinderModeNames, kNumFinderModes};
    descriptors.push_back(&targetFinder);
}

// --------------------------------------------------------------------------- GUI editor menu

namespace
{
// The low 16 bits, 5 in both, mark the items of this class for handleMenuPerformed(); the high
// part tells them apart. 0x20005 & 0xFFFF gives 5.
constexpr int32_t kSourceItem = 0x10005, kDisplayTextItem = 0x20005;
}

// With popUp it opens a menu of its own and shows it at the end. Without, it adds its items to the
// menu already being built and returns 1, which is how a derived class can extend it.
int32_t HB_View_ModAssigner::performEditMenu(vecT<float> point, bool popUp)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return 0;
    if (popUp)
    {
        viewMan->getMainMenu(this, point, kEditMenuSource);
        viewMan->addNativeMenuItem(0, 0, getName(), nullptr, kNativeMenuCheckable | kNativeMenuCopyTitle, nullptr);
    }
    // Passes false so that the base class adds its items to this menu instead of showing one
    // itself.
    HB_FontControl::performEditMenu(point, false);
    viewMan->addNativeMenuItem(0, 0, "-", nullptr, static_cast<int32_t>(kNativeMenuSeparator), nullptr);
    viewMan->addNativeMenuItem(0, kDisplayTextItem, "Display Text", nullptr, kNativeMenuCheckable, nullptr);
    viewMan->addNativeMenuItem(0, 0, "-", nullptr, static_cast<int32_t>(kNativeMenuSeparator), nullptr);
    HB_View_Interface* bridge = viewInterface();
    if (const HB_View_Interface::ModulatorList* names = bridge ? bridge->getModulatorList() : nullptr)
        for (size_t k = 0; k < names->size() && (*names)[k][0]; ++k)
        {
            const bool current = std::strncmp((*names)[k].data(), mSourceName.data(), (*names)[k].size()) == 0;
            // All sources share one item number; the chosen one is told by its name, which
            // handleMenuPerformed() reads from item->data.
            viewMan->addNativeMenuItem(0, kSourceItem, (*names)[k].data(), nullptr,
                                       kNativeMenuCheckable | (current ? kNativeMenuChecked : 0) | kNativeMenuCopyTitle,
                                       const_cast<char*>((*names)[k].data()));
        }
    return popUp ? viewMan->popUpMenu(0, 0) : 1;
}

int HB_View_ModAssigner::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                                             const HB_NativeMenuEntry* item)
{
    // Items with another low half belong to the base class and are passed on below.
    if (source == kEditMenuSource && item && (item->id & 0xFFFF) == 5)
    {
        // Moving over or leaving an item without choosing it changes nothing, but counts as
        // handled.
        if (!chosen) return 1;
        if (item->id == kDisplayTextItem && getViewMan())
            getViewMan()->beginTextInput(this, static_cast<int32_t>(mDisplayText.size()), mDisplayText.data(), nullptr);
        else if (item->id == kSourceItem && item->data)
            setSourceName(static_cast<const char*>(item->data));
        invalidate();
        return 1;
    }
    return HB_FontControl::handleMenuPerformed(point, source, chosen, item);
}
