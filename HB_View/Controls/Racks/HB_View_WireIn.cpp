/*
 * Draws and manages the input end of a patch wire, where the value of a selector parameter names
 * the output the wire comes from. Connecting the parameter collects the value names; a new value
 * then looks up the output control, recomputes the path, colours the wire and raises it into the
 * layer list. Raised wires are painted directly or, in the natural style, from a picture that a
 * cache thread renders under a lock. A boss wire holds the list of wires and the sequence and
 * colour texts, and its timer does the resequencing that new texts ask for. Look, edit mode and
 * colour counter are shared by all wires.
 */
#include "Controls/Racks/HB_View_WireIn.h"

#include "Controls/Racks/HB_View_WireOut.h"
#include "Core/Objects/HB_Commands.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Drawing/HB_BlendModes.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "Drawing/HB_PathGeometry.h"
#include "ViewMan/Core/HB_LayerList.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{

const int32_t kWireSelectorKinds[] = {0};
const int32_t kWireTextKinds[] = {0x604};
const HB_PortDescriptor kWireInPorts[HB_View_WireIn::kNumPorts] = {
    {0, "Wire Param", 1, kWireSelectorKinds},
    {1, "WireSeqText", 1, kWireTextKinds},
    {2, "WireColourText", 1, kWireTextKinds},
};
const HB_Name32 kWireInColourNames[HB_View_WireIn::kNumColourSlots] = {"Ring", "Inner", "Outer", "Wire"};
const HB_Name32 kWireInGraphicNames[] = {"WirePlug"};
// The words "slim" and "see thru" also stand in the tables of readPreferences, which compares
// exact text, so a change of spelling has to be made in both places.
const HB_PreferenceHandlerRecord kWirePreferences[] = {
    {"Wire In", "WireWeight", "slim", 0, 1},
    {"Wire In", "WireTransparency", "see thru", 0, 1},
};
// The order of these 62 characters determines the keys. Colours are looked up by key in the colour
// text, so reordering them would detach the stored colours from their wires.
constexpr const char* kDigits = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int kUnlimitedValues = 256; // a damaged range must not make a huge list

} // namespace

// One state for the whole process, constructed at the first call, so it does not depend on the
// order of static initialisation.
HB_View_WireIn::Shared& HB_View_WireIn::shared()
{
    static Shared state;
    return state;
}

HB_ViewControl* HB_View_WireIn::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_WireIn(viewMan, bounds);
}

// The provisional colour looks one step ahead of the shared counter without advancing it, so
// nextWireColour arrives at the same index if no other wire has taken one in between.
HB_View_WireIn::HB_View_WireIn(HB_ViewMan* viewMan, const HB_Rect* bounds) : HB_ViewControl(viewMan, bounds)
{
    setNumberedName("Wire In");
    setup(0, kNumPorts, kWireInPorts, 0, nullptr, kNumColourSlots, kWireInColourNames, 1, kWireInGraphicNames, false);
    // provisional: set-up at message 75 gives the wire its colour
    mColourIndex = (shared().colourCounter + 1) % kNumColours;
}

HB_View_WireIn::~HB_View_WireIn()
{
    // The layer list holds plain pointers to controls, so the wire has to leave it before its
    // memory goes.
    if (HB_ViewMan* viewMan = getViewMan()) viewMan->getLayers().removeLayeredControl(this);
    // The sequence and colour ports belong together. The log shows 2 when only the sequence port
    // was connected and 1 when only the colour map exists.
    if (mHasSequencePort != (mColourMap != nullptr))
        HB_STD::debugPrint("ALERT! Wire missmatch! %d - %s", mHasSequencePort ? 2 : 1, getName());
    // no later cache thread may render into this wire's image
    HB_WireCacheUpdater::shared().forgetWire(this);
    if (shared().lastMenuWire == this) shared().lastMenuWire = nullptr;
}

// --- keys ---

uint32_t HB_View_WireIn::hashNames(const char* parameterName, const char* moduleName)
{
    // The hash runs on from the first name into the second, so their order matters but the border
    // between them does not. "A" and "B" give 65 * 37 + 66 = 2471. Overflow wraps, as the type is
    // unsigned, and the cast to signed char gives bytes above 127 the same value on every
    // platform.
    uint32_t hash = 0;
    for (const char* text : {parameterName, moduleName})
        for (const char* c = text; c && *c; ++c)
            hash = hash * 37u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*c)));
    return hash;
}

std::string HB_View_WireIn::keyOfHash(uint32_t hash)
{
    // Three base-62 digits, the lowest first: 2471 gives 53, 39 and 0, hence "RD0". There are 62 *
    // 62 * 62 = 238328 keys, so different hashes can share one.
    return {kDigits[hash % 62], kDigits[(hash / 62) % 62], kDigits[(hash / 3844) % 62]};
}

// A wire without a parameter starts from hash 0, that is from key "000".
void HB_View_WireIn::computeKey()
{
    uint32_t hash = 0;
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    if (const HB_parameter* p = getParamInfo(kPortWireParam))
    {
        const HB_ModuleInfo* module = bridge ? bridge->getModuleInfo(p->moduleNumber) : nullptr;
        hash = hashNames(p->longName, module ? module->key : "");
    }
    // Keys need to be unique only among the wires of one boss; without a boss no key counts as
    // taken.
    const auto taken = [this](const std::string& key)
    {
        return mBoss && std::any_of(mBoss->mWires.begin(), mBoss->mWires.end(), [&](const HB_View_WireIn* w)
                                    { return w && w != this && w->mKey == key; });
    };
    // A taken key moves on to the next hash: if "RD0" is in use, 2472 gives "SD0". Of two
    // colliding wires the one computed first keeps the plain key, so the order of these calls
    // affects the result.
    for (mKey = keyOfHash(hash); taken(mKey); mKey = keyOfHash(++hash)) {}
}

// --- ports and values ---

bool HB_View_WireIn::connectParameterPort(int i, const HB_parameter* parameter)
{
    HB_ViewMan* viewMan = getViewMan();
    if (i == kPortWireParam && parameter && (parameter->type & 0xFF) == k_int)
    {
        mMin = static_cast<int>(parameter->minValue);
        mMax = static_cast<int>(parameter->maxValue);
        mDefault = static_cast<int>(parameter->defaultValue);
        mModulationMenu = mMax > 10 && (parameter->flags & kParamFlagModSource) && viewMan
                              ? HB_Commands::findObjectCommand(viewMan, "ModulationMenu")
                              : nullptr;
        // Rebuilt from scratch on each connection. Position 0 stands for mMin, which is why
        // setParameterValue subtracts the minimum and setProperty adds it.
        mValueNames.clear();
        HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
        // Both ends are included, so a huge range yields at most 257 names. Without a bridge the
        // list stays empty and no output is looked up.
        for (int v = mMin; bridge && v <= std::min(mMax, mMin + kUnlimitedValues); ++v)
        {
            const HB_ValueToString::ValueString text =
                bridge->getValueStringForValue(parameter->paramNumber, HB_ParamValue::fromInt(v), 0);
            // The length is capped at 31 characters, so a text that fills its buffer without a
            // terminator is not read past it.
            mValueNames.emplace_back(text.value, strnlen(text.value, 31));
        }
    }
    else if ((i == kPortSequence || i == kPortColours) && parameter)
    {
        // the texts are bounded by the parameter's size (the terminator included)
        mTextCapacity = static_cast<size_t>(std::clamp(parameter->maxValue, 1.f, 65536.f));
        if (i == kPortSequence)
        {
            mHasSequencePort = true;
            mSequence.clear();
            // The timer carries out the resequencing that setParameterValue only marks, so it has
            // to run once sequence texts can arrive.
            setTimerActive(true);
        }
        else
        {
            HB_STD::debugPrint("wireColourMap initialized");
            mColourMap = std::make_unique<HB_BoundedStringMap>(kColourMapEntries);
        }
    }
    return HB_ViewControl::connectParameterPort(i, parameter);
}

// The link between value and output is the name alone: the control must be called the prefix plus
// the value name. A control of another type under that name gives null, just like no control at
// all.
HB_View_WireOut* HB_View_WireIn::findOutput(const std::string& valueName) const
{
    HB_ViewMan* viewMan = getViewMan();
    HB_ViewControl* root = viewMan ? viewMan->getRootControl() : nullptr;
    if (!root) return nullptr;
    const std::string name = std::string(HB_View_WireOut::kNamePrefix) + valueName;
    return dynamic_cast<HB_View_WireOut*>(HB_ViewControl::controlOf(root->findByName(name.c_str())));
}

void HB_View_WireIn::setParameterValue(int i, const void* value)
{
    if (!value) return;
    if (i == kPortSequence || i == kPortColours)
    {
        HB_ViewControl::setParameterValue(i, value);
        // The text may fill its whole capacity without a terminator, so the read is bounded. A
        // full one loses its last byte to leave room for the terminator: capacity 8 keeps at most
        // 7 characters.
        std::string text(static_cast<const char*>(value), strnlen(static_cast<const char*>(value), mTextCapacity));
        if (mTextCapacity > 0 && text.size() >= mTextCapacity) text.resize(mTextCapacity - 1);
        if (i == kPortSequence)
        {
            mSequence = text;
            if (mSequence.empty()) HB_STD::debugPrint("empty wire sequence set");
            // During wire editing only orphaned wires are removed, at once; otherwise the full
            // resequencing waits for the next timer call.
            if (shared().wireEdit)
                removeOrphanWires();
            else
                mNeedsResequencing = true;
        }
        else if (mColourMap && !text.empty())
        {
            // queued pictures of the old colours are stale
            for (HB_View_WireIn* wire : mWires)
                if (wire) HB_WireCacheUpdater::shared().dropJobsOf(wire);
            mColourMap->fromString(text);
            if (!shared().wireEdit) mNeedsResequencing = true;
        }
        return;
    }
    HB_ViewControl::setParameterValue(i, value);
    if (i != kPortWireParam) return;
    const float v = *static_cast<const float*>(value);
    // Adding a half before the cast rounds to the nearest step for values from 0 up: 2.6 becomes
    // 3.1 and then 3.
    mSelectedIndex = static_cast<int>(v + 0.5f);
    // the value names count from the minimum (a selector of minimum 0 is the usual case)
    const int name = mSelectedIndex - mMin;
    if (!mValueNames.empty())
    {
        // With minimum 1, value 3 takes name 2. A value outside the collected names leaves the
        // wire without a source.
        mSource = name >= 0 && name < static_cast<int>(mValueNames.size()) ? findOutput(mValueNames[static_cast<size_t>(name)])
                                                                           : nullptr;
        // A value other than 0 that leads to no output is noted as a missing source, while 0
        // stands for not connected.
        mSourceMissing = !mSource && mSelectedIndex != 0;
    }
    // Marks the area of the old path before it is recomputed; the call at the end marks the new
    // one. Without the first, the old wire would stay on screen.
    invalidateWire();
    if (shared().look.style == HB_Wires::kStyleNatural && mManaged) requestWireCache();
    updateWirePath(true);
    if (mSelectedIndex != 0 && mSource)
    {
        setWireColour(mColourIndex);
        raise(true);
        // With a clone source set, the output keeps the colour it has.
        if (!mCloneSource) mSource->setWireColour(getColour(kColourWire));
    }
    else
    {
        raise(false);
        mCloneSource = nullptr;
    }
    invalidateWire();
}

void HB_View_WireIn::raise(bool on)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return;
    viewMan->getLayers().addLayeredControl(this, on, false); // taken out or put back, then told
}

namespace
{

constexpr float kEndReach = 20.f;       // an end this close to another wire's path lies on it
constexpr int kMinCrossedPathPoints = 4; // paths with fewer points have no inner segment

} // namespace

// Returns the first wire in list order that passes within 20 units of either end of this one.
// Wires without a source are passed over, as are paths of fewer than four points. Of a five-point
// path, segments 1-2 and 2-3 are tested and the two outer ones are not.
HB_View_WireIn* HB_View_WireIn::findWireUnderAnEnd(const std::vector<HB_ViewControl*>& list) const
{
    if (mPathCount < 1) return nullptr;
    const vec2 ends[2] = {mPath[0], mPath[static_cast<size_t>(mPathCount - 1)]};
    for (size_t i = 0; i < list.size() && i < HB_LayerList::kMaxLayeredControls; ++i)
    {
        auto* other = dynamic_cast<HB_View_WireIn*>(list[i]);
        if (!other || other == this || !other->mSource || other->mPathCount < kMinCrossedPathPoints) continue;
        int count = 0;
        const vec2* path = other->getWirePath(&count);
        if (!path)
        {
            HB_STD::debugPrint("path is NULL. can't be right");
            return nullptr;
        }
        // the inner segments only: the ends of a wire sit on its plugs
        for (int k = 1; k + 2 < count; ++k)
            for (const vec2& end : ends)
                if (distanceToSegment(end, path[k], path[k + 1]) <= kEndReach) return other;
    }
    return nullptr;
}

// After this wire has been inserted, the wire lying under one of its ends is raised in turn and
// noted in swapped. Meeting a noted wire again while swapping ends the chain; otherwise two wires
// crossing each other's ends could raise one another endlessly. Each way of ending the chain
// empties swapped for the next one.
void HB_View_WireIn::raisedListChanged(const std::vector<HB_ViewControl*>& list, std::vector<HB_ViewControl*>& swapped,
                                       bool inserted, bool swapping)
{
    const bool listed = std::find(swapped.begin(), swapped.end(), this) != swapped.end();
    if (!inserted || (swapping && listed))
    {
        swapped.clear(); // the chain of raises ends here
        return;
    }
    HB_View_WireIn* below = findWireUnderAnEnd(list);
    if (!below)
    {
        swapped.clear();
        return;
    }
    if (std::find(swapped.begin(), swapped.end(), below) == swapped.end())
    {
        // A full list also ends the chain, without raising the wire that was found.
        if (swapped.size() >= HB_LayerList::kMaxLayeredControls)
        {
            swapped.clear();
            HB_STD::debugPrint("last-swapped-list is full. will clear it and return");
            return;
        }
        swapped.push_back(below);
    }
    if (HB_ViewMan* viewMan = getViewMan()) viewMan->getLayers().addLayeredControl(below, true, true);
}

void HB_View_WireIn::setSelector(float value, bool withUndo)
{
    // The undo entry is taken before the send, while the port still has its old value.
    if (withUndo) addParameterUndo(kPortWireParam);
    setAndSendParameterValue(kPortWireParam, &value);
}

void HB_View_WireIn::disconnectWithUndo()
{
    HB_ViewMan* viewMan = getViewMan();
    // The entry is recorded here, and setSelector is told not to add a second one. The commit
    // waits until both the value and the colour property have been changed.
    const bool recorded = addParameterUndo(kPortWireParam);
    setSelector(0.f, false);
    clearColourProperty();
    if (recorded && viewMan) viewMan->commitPendingUndo();
}

// --- properties ---

void HB_View_WireIn::setColourProperty(int index)
{
    char text[24];
    std::snprintf(text, sizeof text, "%d", index);
    setProperty("WireColor", 0, text);
}

void HB_View_WireIn::clearColourProperty()
{
    setProperty("WireColor", 0, nullptr);
}

void HB_View_WireIn::setProperty(const char* name, int32_t id, const char* value)
{
    if (!name) return;
    if (std::strcmp(name, "WireUp!") == 0)
    {
        if (mValueNames.empty()) return;
        // The first five characters are skipped and the rest is compared with the value names; a
        // null or shorter text looks for an empty name. A match at position 2 with minimum 0 sends
        // 2.
        const std::string wanted = value && std::strlen(value) > 5 ? value + 5 : "";
        const auto found = std::find(mValueNames.begin(), mValueNames.end(), wanted);
        if (found != mValueNames.end())
            setSelector(static_cast<float>(mMin + (found - mValueNames.begin())), true);
        // The boss refreshes its texts even when no name matched.
        if (mBoss) mBoss->updateWireTexts(this);
        return;
    }
    if (std::strcmp(name, "WireColor") == 0)
    {
        // A null value means removal: only the boss is told, and the wire keeps the colour it
        // shows.
        if (!value)
        {
            if (mBoss)
                mBoss->notifyBossAboutWireColourRemoval(this);
            else
                HB_STD::debugPrint("ALERT! %s inValue is NULL for %s", getName(), name);
            return;
        }
        const int index = std::atoi(value);
        // The double modulo also brings negative numbers into range: -1 becomes the last colour.
        // Text that is not a number counts as 0.
        setWireColour(((index % kNumColours) + kNumColours) % kNumColours);
        if (shared().look.style == HB_Wires::kStyleNatural && mManaged) requestWireCache();
        invalidateWire();
        if (!mBoss)
            findBoss();
        else if (mManaged)
            mBoss->wireColourChanged(this);
        return;
    }
    HB_ViewControl::setProperty(name, id, value);
}

std::span<const HB_PreferenceHandlerRecord> HB_View_WireIn::collectPreferenceHandlers() const
{
    // The span points to a static table, so it stays valid when the wire is gone.
    return kWirePreferences;
}

void HB_View_WireIn::readPreferences()
{
    // The position of a word is the number stored in the shared look, so the order must match the
    // constants of HB_Wires, and each table needs as many words as its loop counts. An unknown
    // word leaves the look as it is.
    static const char* const kStyles[] = {"thick", "slim", "line", "hair", "natural"};
    static const char* const kTransparencies[] = {"solid", "see thru", "x-ray", "ghosted"};
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return;
    HB_Wires::WireLook& look = shared().look;
    if (const char* weight = viewMan->getPreference(kPreferenceSection, "WireWeight", 0))
        for (int k = 0; k < HB_Wires::kNumStyles; ++k)
            if (std::strcmp(weight, kStyles[k]) == 0)
            {
                look.style = k;
                break;
            }
    if (const char* seeThrough = viewMan->getPreference(kPreferenceSection, "WireTransparency", 0))
        for (int k = 0; k < HB_Wires::kNumTransparencies; ++k)
            if (std::strcmp(seeThrough, kTransparencies[k]) == 0)
            {
                if (k != look.transparency && look.style == HB_Wires::kStyleNatural && mManaged) requestWireCache();
                look.transparency = k;
                break;
            }
    invalidateWire();
}

// --- colours ---

void HB_View_WireIn::setWireColour(int index)
{
    mColourIndex = index;
    char name[24];
    // Colour names count from 1, so index 0 asks for "WireC1". If no such colour exists, the slot
    // keeps its previous one although the index has changed.
    std::snprintf(name, sizeof name, "WireC%d", index + 1);
    if (HB_ViewMan* viewMan = getViewMan())
        if (HB_Colour* colour = viewMan->getColour(name)) setColour(colour, kColourWire);
}

void HB_View_WireIn::nextWireColour()
{
    Shared& s = shared();
    // The counter advances even when a stored colour replaces its result below.
    s.colourCounter += 1;
    int index = s.colourCounter % kNumColours;
    // A colour stored under this wire's key is preferred, but only while the wire is not yet
    // managed.
    if (mColourMap && !mManaged && mColourMap->contains(mKey))
        index = ((std::atoi(mColourMap->get(mKey).c_str()) % kNumColours) + kNumColours) % kNumColours;
    if (mSource)
    {
        setWireColour(index);
        mSource->setWireColour(getColour(kColourWire));
        // Storing the property goes through setProperty, which sets the colour once more and lets
        // a managed wire report to its boss. An unconnected wire stores nothing.
        setColourProperty(index);
    }
    else
    {
        setWireColour(index);
    }
}

HB_Wires::WireColour HB_View_WireIn::wireColour() const
{
    HB_Wires::WireColour c;
    if (const HB_Colour* colour = getColour(kColourWire)) colour->getRGBA(&c.r, &c.g, &c.b, &c.a);
    return c;
}

// --- path and drawing ---

void HB_View_WireIn::updateWirePath(bool recompute)
{
    const auto centre = [](const HB_Rect& r) { return vec2{r.x + r.w / 2.f, r.y + r.h / 2.f}; };
    // A connected wire takes its ends from the centres of the two controls, with a clone source
    // standing in for the output. While loose or dragged from its source it keeps mStart and mEnd
    // as they were set. Only that second case invalidates by itself; for a connected wire the
    // caller does it.
    if (mSource && !mDraggingFromSource)
    {
        if (!recompute) return;
        mStart = centre(mCloneSource ? mCloneSource->getBounds() : mSource->getBounds());
        mEnd = centre(getBounds());
        mPathCount = HB_Wires::computeWirePath(mStart, mEnd, mPath.data(), static_cast<int>(mPath.size()));
        return;
    }
    if (recompute) mPathCount = HB_Wires::computeWirePath(mStart, mEnd, mPath.data(), static_cast<int>(mPath.size()));
    invalidateWire();
}

void HB_View_WireIn::invalidateWire()
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan || mPathCount <= 0) return;
    // The margin of 8 has to cover the painted width of the wire. cacheRect uses the same margin,
    // so the repainted area and the picture cover the same rectangle.
    const HB_Rect dirty = HB_Wires::pathBounds(mPath.data(), mPathCount, 8.f);
    viewMan->invalidateRect(&dirty);
}

// The pointer leads into the wire's own array, and the next recomputation overwrites the points
// behind it.
const vec2* HB_View_WireIn::getWirePath(int* count) const
{
    if (count) *count = mPathCount;
    return mPath.data();
}

HB_Rect HB_View_WireIn::cacheRect() const
{
    return mPathCount > 0 ? HB_Wires::pathBounds(mPath.data(), mPathCount, 8.f) : getBounds();
}

void HB_View_WireIn::copyBounds(HB_Rect* out) const
{
    if (!out)
    {
        HB_STD::debugPrint("Not funny! Do not pass NULL please!");
        return;
    }
    *out = cacheRect();
}

void HB_View_WireIn::requestWireCache()
{
    if (!getColour(kColourWire) || !mSource || mPathCount < 2) return;
    // Raised before the job is handed over, so that it cannot be set late over a job that has
    // already ended.
    mImage.busy.store(true);
    // Path, colour, width and transparency are copied into the job, so later changes on this side
    // do not disturb a rendering under way. The wire and its image are passed as plain pointers,
    // which is why the destructor calls forgetWire.
    PaintWireJob job;
    job.viewMan = getViewMan();
    job.wire = this;
    job.image = &mImage;
    job.count = mPathCount;
    job.colour = wireColour();
    job.width = HB_Wires::styleWidth(shared().look.style);
    job.transparency = shared().look.transparency;
    std::copy(mPath.begin(), mPath.begin() + mPathCount, job.points.begin());
    job.bounds = cacheRect();
    HB_WireCacheUpdater::shared().request(job);
}

bool HB_View_WireIn::hasCachedImage()
{
    // The cache thread writes the image, so even this flag is read under the lock.
    std::lock_guard<std::mutex> guard(mImage.lock);
    return mImage.valid;
}

// Paints the plug only; the wire itself is painted by drawRaised, above the other controls.
void HB_View_WireIn::draw(HB_Context* context, const HB_Rect& area)
{
    (void)area;
    if (!context) return;
    HB_Wires::paintPlug(context, getBounds(), getGraphic(0), getColour(kColourRing), getColour(kColourInner));
    if (HB_Colour* outer = getColour(kColourOuter)) context->setColour(outer);
}

void HB_View_WireIn::paintCachedImage(HB_Context* context)
{
    const HB_Rect rect = cacheRect();
    // The stored pixels fit one to one only at scale 1 and are blended only the normal way. The
    // position is rounded to whole pixels after adding the origin.
    if (context->getScale() == 1.f && context->getBlendMode() == kBlendNormal)
    {
        // only the wire's own pixels: its bounds are mostly transparent
        std::lock_guard<std::mutex> guard(mImage.lock);
        mImage.image.blendInto(context, static_cast<int>(std::lround(rect.x + context->getOriginX())),
                               static_cast<int>(std::lround(rect.y + context->getOriginY())));
        return;
    }
    // scaled (or another blend): the picture unpacked once into a context of its own, kept while the
    // wire's size holds, and scaled to the window
    HB_ViewMan* viewMan = getViewMan();
    // Compared through offscreenSide, because the context was created with sides derived that way
    // and not with the raw size of the rectangle.
    if (mShown && (mShown->getWidth() != HB_ViewMan::offscreenSide(rect.w) ||
                   mShown->getHeight() != HB_ViewMan::offscreenSide(rect.h)))
        mShown.reset();
    if (!mShown && viewMan)
    {
        mShown = viewMan->createOffscreenContext(rect);
        mShownGeneration = 0;
    }
    if (!mShown) return;
    {
        std::lock_guard<std::mutex> guard(mImage.lock);
        // The picture is unpacked again only when its generation has changed, after clearing so
        // that nothing of the previous one shows through. The lock ends before the scaling, which
        // reads only mShown, so the cache thread is not held up by it.
        if (mShownGeneration != mImage.generation)
        {
            mShown->clearPixels();
            mImage.image.drawInto(mShown.get(), 0, 0);
            mShownGeneration = mImage.generation;
        }
    }
    mShown->compositeScaled(context, rect, 0);
}

void HB_View_WireIn::drawRaised(HB_Context* context, const HB_Rect& area)
{
    int first = 0, last = 0;
    // The range found serves only as a test here: a wire with no part inside the area is not
    // painted.
    if (!context || !HB_Wires::findVisibleWireRange(area, mPath.data(), mPathCount, first, last)) return;
    if (mSource)
    {
        if (!isVisible() || !mSource->isVisible()) return;
        // Managed wires in the natural style come from the picture. A dragged wire is painted
        // directly, since its path changes faster than pictures would be worth making.
        if (shared().look.style == HB_Wires::kStyleNatural && mManaged && !mBeingDragged)
        {
            // Until a picture is ready the wire is painted directly, so it never disappears, and a
            // new one is requested only if none is under way.
            if (!hasCachedImage() || isCacheBusy())
            {
                HB_Wires::paintWireInStyle(context, area, mPath.data(), mPathCount, wireColour(), shared().look);
                if (!isCacheBusy()) requestWireCache();
            }
            else
                paintCachedImage(context);
            return;
        }
    }
    else if (!(shared().looseEnd && mBeingDragged) || !isVisible())
        return;
    HB_Wires::paintWireInStyle(context, area, mPath.data(), mPathCount, wireColour(), shared().look);
}

void HB_View_WireIn::timer()
{
    if (mNeedsResequencing) reSequenceWires();
    // Cleared after the call, so a request raised by the resequencing itself does not start
    // another round on the next tick.
    mNeedsResequencing = false;
    if (shared().look.style != HB_Wires::kStyleNatural) return;
    HB_ViewMan* viewMan = getViewMan();
    for (HB_View_WireIn* wire : mWires)
    {
        if (!wire || !wire->mSource || !wire->isVisible() || !wire->mSource->isVisible() || !wire->mManaged ||
            wire->mBeingDragged || wire->isCacheBusy())
            continue;
        bool fresh = false;
        {
            std::lock_guard<std::mutex> guard(wire->mImage.lock);
            // A finished picture that has not been drawn yet gets its area repainted once; after
            // drawing, wasDrawn ends the repeats. The lock covers only these two flags and is
            // released before the view is invalidated.
            fresh = wire->mImage.valid && !wire->mImage.image.wasDrawn();
        }
        if (!fresh || !viewMan) continue;
        HB_Rect rect;
        wire->copyBounds(&rect);
        viewMan->invalidateRect(&rect);
    }
}
