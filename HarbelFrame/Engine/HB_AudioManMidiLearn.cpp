// MIDI learn and controller dispatch: every control change becomes its engine events, arms new
// assignments for the parameters the editor chose, pairs 14-bit controllers right after a learn
// and drives the assigned parameters.
//
// Threads: processMidiLearn runs on the thread that hands MIDI to the engine, the audio thread in
// the plug-in formats. Learning and the 14-bit conversion lock the map and write the assign file
// there, as they always have; the dispatch, which runs for every controller message, only
// try-locks the map: while the editor changes the table, a message moves no parameter.

#include "Engine/HB_AudioManager.h"

#include "Core/HB_STD_Log.h"
#include "Core/HB_Types.h"
#include "Engine/HB_GlobalData.h"
#include "Engine/HB_MidiAssignMap.h"
#include "Engine/HB_PreferencesAudio.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace
{

constexpr int32_t kControllerBankSelect = 0;
constexpr int32_t kControllerModWheel = 1;
constexpr int32_t kControllerSustain = 64;
constexpr int32_t kControllerAllNotesOff = 123;
constexpr double kFourteenBitWindow = 0.01;   // seconds between a learn and its partner controller
// A 7-bit value v lands at v * 128 on this scale, so 63 is exactly the middle and 126 already the
// top; 127 would overshoot and is cut to the maximum during dispatch.
constexpr double kFourteenBitSteps = 16128.0; // 126 * 128: the top of the 14-bit scale

// One map per product, kept for the process, like the preferences that name the product.
struct MapRegistry
{
    // Guards both arrays, not the contents of the maps, which have their own mutex. Slots fill
    // from the front and are not emptied again, so a raw map pointer stays valid for the process.
    std::mutex mutex;
    std::array<std::string, HB_PreferencesAudio::kMaxInstances> products;
    std::array<std::unique_ptr<MidiAssignMap>, HB_PreferencesAudio::kMaxInstances> maps;
};

MapRegistry& registry()
{
    static MapRegistry instance;
    return instance;
}

// Encoder127: v below 64 is +v, else v - 128; Encoder64: v - 64.
int32_t signedDelta(uint8_t type, int32_t value)
{
    // 64 is rest here: 65 gives +1 and 63 gives -1. In the other encoding 1 gives +1 and 127 gives
    // -1.
    if (type == kControllerEncoder64) return value - 64;
    return value < 64 ? value : value - 128;
}

bool isRelative(uint8_t type)
{
    return type == kControllerEncoder127 || type == kControllerEncoder64;
}

// The controller's 14-bit position in 0..16128 of x, a value in lo..hi.
int32_t fourteenBitPosition(double x, double lo, double range)
{
    // A parameter whose limits coincide could divide zero by zero below and convert a NaN to an
    // integer.
    if (range == 0.0) return 0;
    // Rounds to the nearest step: halfway through the range gives 8064, which is 63 * 128, so the
    // upper seven bits are 63 and the lower seven 0.
    return static_cast<int32_t>(std::floor(std::clamp((x - lo) / range, 0.0, 1.0) * kFourteenBitSteps + 0.5));
}

// type and parsedFlag are left out, so callers test them where they matter: relearning a
// controller with another type counts as a duplicate, while pairing asks for an equal type too.
bool sameAssign(const MidiAssign& a, const MidiAssign& b)
{
    return a.channel == b.channel && a.controller == b.controller && a.mode == b.mode && a.page == b.page &&
           a.pageOnly == b.pageOnly && a.parameter == b.parameter;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The map and its pages

MidiAssignMap* HB_AudioMan::getMidiAssignMap()
{
    // The cached pointer spares later calls the registry lock; this acquire pairs with the release
    // stores of the pointer, so the map is seen fully built.
    if (MidiAssignMap* map = mMidiAssignMap.load(std::memory_order_acquire)) return map;
    if (!mInstanceRec || !mPreferences) return nullptr;
    MapRegistry& r = registry();
    const std::lock_guard<std::mutex> lock(r.mutex);
    const char* product = mPreferences->getProductName();
    for (size_t i = 0; i < r.maps.size(); ++i)
    {
        // An empty slot is reached only after every filled one failed to match, so the product is
        // new and claims it; the comparison below then succeeds at once.
        if (!r.maps[i])
        {
            r.products[i] = product;
            r.maps[i] = std::make_unique<MidiAssignMap>();
        }
        if (r.products[i] != product) continue;
        mMidiAssignMap.store(r.maps[i].get(), std::memory_order_release);
        return r.maps[i].get();
    }
    HB_STD::debugPrint("ALERT! No room for the MIDI assign map of %s", product);
    return nullptr;
}

// The audio thread's look-up: an existing map only, and only when the registry is free.
MidiAssignMap* HB_AudioMan::findMidiAssignMapNoWait()
{
    if (MidiAssignMap* map = mMidiAssignMap.load(std::memory_order_acquire)) return map;
    if (!mInstanceRec || !mPreferences) return nullptr;
    MapRegistry& r = registry();
    // A busy registry counts as no map: the dispatcher drops the message, and a later one looks
    // again.
    std::unique_lock<std::mutex> lock(r.mutex, std::try_to_lock);
    if (!lock.owns_lock()) return nullptr;
    const char* product = mPreferences->getProductName();
    for (size_t i = 0; i < r.maps.size() && r.maps[i]; ++i)
    {
        if (r.products[i] != product) continue;
        mMidiAssignMap.store(r.maps[i].get(), std::memory_order_release);
        return r.maps[i].get();
    }
    return nullptr;
}

bool HB_AudioMan::findPage(int32_t page, MidiAssignPage* found)
{
    MidiAssignMap* map = getMidiAssignMap();
    if (map && found)
    {
        // The page is copied out under the lock, so the caller's copy stays whole when the table
        // changes afterwards.
        const std::lock_guard<std::mutex> lock(map->getMutex());
        const uint32_t count = map->getNumberOfPages();
        for (uint32_t i = 0; i < count; ++i)
        {
            if (map->getPages()[i].id != page) continue;
            *found = map->getPages()[i];
            return true;
        }
    }
    HB_STD::debugPrint("can't find page %d", page);
    return false;
}

const HB_AudioMan::HB_ValueMenuEntry* HB_AudioMan::lookupValueMenu(const char* name, const char* owner,
                                                                   int32_t* count)
{
    const HB_ValueMenu* menu = HB_ValueMenu::lookup(name, owner);
    if (!menu) menu = HB_ValueMenu::lookup(name, "");
    if (count) *count = menu ? menu->getCount() : 0;
    return menu ? menu->getEntries() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Arming and removing, from the editor's thread

void HB_AudioMan::setMidiLearnTarget(int32_t parameter)
{
    // The slot is written before the count is released, so a MIDI thread that sees the count also
    // sees the target. A negative parameter leaves the count at 0 and thereby disarms.
    mLearnTargets[0].store(parameter, std::memory_order_relaxed);
    mLearnTargetCount.store(parameter >= 0 ? 1 : 0, std::memory_order_release);
}

void HB_AudioMan::clearMidiLearnTarget()
{
    setMidiLearnTarget(-1);
}

void HB_AudioMan::addMidiLearnTarget(int32_t parameter)
{
    const int32_t count = mLearnTargetCount.load(std::memory_order_acquire);
    if (parameter < 0 || count >= kMaxLearnTargets) return;
    mLearnTargets[count].store(parameter, std::memory_order_relaxed);
    mLearnTargetCount.store(count + 1, std::memory_order_release);
}

void HB_AudioMan::removeMidiAssignsForParameter(int32_t parameter)
{
    MidiAssignMap* map = getMidiAssignMap();
    if (!map) return;
    map->removeAssignsForParameter(parameter);
    writeMidiBankCache();
}

void HB_AudioMan::clearMidiAssigns()
{
    MidiAssignMap* map = getMidiAssignMap();
    if (!map) return;
    {
        // The inner braces release the map before the cache is written; learning and pairing keep
        // the same order.
        const std::lock_guard<std::mutex> lock(map->getMutex());
        map->setNumberOfMIDIassigns(0);
    }
    writeMidiBankCache();
}

// ---------------------------------------------------------------------------------------------
// Control changes

double HB_AudioMan::getEngineTime() const
{
    if (!mGlobals || !(mGlobals->sampleRateD > 0.0)) return 0.0;
    // One tick is 16 samples: 3000 ticks at 48000 Hz are 1 second, and the clock advances in steps
    // of a third of a millisecond.
    return static_cast<double>(mGlobals->totalTicks) * 16.0 / mGlobals->sampleRateD;
}

void HB_AudioMan::processMidiLearn(int32_t channel, int32_t controller, int32_t value, uint32_t timeStamp)
{
    // Everything after this relies on these ranges: channel indexes mSustainDown, and learning
    // stores channel and controller in single bytes.
    if (channel < 0 || channel > 15 || controller < 0 || controller > 127 || value < 0 || value > 127) return;
    const float v = static_cast<float>(value);
    if (controller == kControllerSustain) mSustainDown[channel] = value > 63;
    queueControllerEvents(channel, controller, value, timeStamp);
    // Sustain, all notes off and bank select return from here and so can't be learned or drive an
    // assigned parameter. The mod wheel sends its own event, then goes on as an ordinary
    // controller.
    switch (controller)
    {
    case kControllerSustain:
        queueMidiEventFields(kMidiEventSustain, channel, timeStamp, 64.f, v);
        return;
    case kControllerAllNotesOff:
        queueMidiEventFields(kMidiEventAllSoundOff, channel, timeStamp, 123.f, v);
        return;
    case kControllerBankSelect:
        setBankSelect(value);
        HB_STD::debugPrint("MidiBankSelect %d", value);
        return;
    case kControllerModWheel:
        queueMidiEventFields(kMidiEventModWheel, channel, timeStamp, 1.f, v / 127.f);
        break;
    default:
        break;
    }
    queueMidiEventFields(kMidiEventController, channel, timeStamp, static_cast<float>(controller), v / 127.f);
    // Learning comes first so that the message that creates an entry also moves its parameter.
    // Pairing must precede dispatch: the partner message then finds the entry already 14-bit and
    // acts as its low part.
    learnMidiAssigns(channel, controller);
    pairFourteenBit(channel, controller);
    dispatchMidiAssigns(channel, controller, value);
}

// Controls A to D: the core parameters "CtrlA".."CtrlD" name their controllers (0 none).
void HB_AudioMan::queueControllerEvents(int32_t channel, int32_t controller, int32_t value,
                                        uint32_t timeStamp)
{
    static constexpr const char* kControls[4] = {"CtrlA", "CtrlB", "CtrlC", "CtrlD"};
    static constexpr const char* kBipolar[4] = {"bCA", "bCB", "bCC", "bCD"};
    if (!mParaMan) return;
    for (int32_t k = 0; k < 4; ++k)
    {
        const HB_parameter* number = findParameter("VAzad", kControls[k]);
        if (!number) continue;
        const int32_t assigned = static_cast<int32_t>(getParameterValue(number->paramNumber, false));
        // There is no break after a match: controls that name the same controller each queue their
        // own event.
        if (assigned == 0 || assigned != controller) continue;
        const HB_parameter* bipolar = findParameter("VAzad", kBipolar[k]);
        // Unipolar, 0..1. A bipolar control is centred on 64 instead: 64 gives 0, 127 gives 1, and
        // 0 gives -64/63, which the clamp brings to -1.
        float field2 = static_cast<float>(value) / 127.f;
        if (bipolar && getParameterValue(bipolar->paramNumber, false) != 0.f)
            field2 = std::clamp((static_cast<float>(value) - 64.f) / 63.f, -1.f, 1.f);
        // Relies on the four control events having consecutive numbers, in the order of kControls.
        queueMidiEventFields(kMidiEventCtrlA + k, channel, timeStamp, static_cast<float>(controller), field2);
    }
}

// ---------------------------------------------------------------------------------------------
// Learning

void HB_AudioMan::learnMidiAssigns(int32_t channel, int32_t controller)
{
    if (mLearnTargetCount.load(std::memory_order_acquire) <= 0) return;
    MidiAssignMap* map = getMidiAssignMap();
    // The count is read anew each round because the editor can append a target while this runs;
    // the minimum keeps the index inside the table.
    for (int32_t i = 0; i < std::min(mLearnTargetCount.load(std::memory_order_acquire), kMaxLearnTargets);
         ++i)
    {
        const int32_t target = mLearnTargets[i].load(std::memory_order_relaxed);
        if (target < 0) continue;
        if (map)
        {
            learnOne(*map, target, channel, controller);
            writeMidiBankCache(); // also when nothing was added
        }
        // Cleared even without a map, so the request is used up by this message and not kept for a
        // later one.
        mLearnTargets[i].store(-1, std::memory_order_relaxed);
    }
    mLearnTargetCount.store(0, std::memory_order_release);
}

void HB_AudioMan::learnOne(MidiAssignMap& map, int32_t target, int32_t channel, int32_t controller)
{
    const std::lock_guard<std::mutex> lock(map.getMutex());
    const int32_t count = map.getNumberOfMIDIassigns(); // under the lock: the editor may have changed it
    const HB_parameter* learnMode = findParameter("VAzad", "MidiL");
    HB_STD::debugPrint("Midi Learning %d", target);
    if (!learnMode) return;
    const auto mode = static_cast<int32_t>(getParameterValue(learnMode->paramNumber, false));
    HB_STD::debugPrint("mode %d", mode);
    const HB_parameter* learnType = findParameter("VAzad", "MidiT");
    if (mode == 0 || !learnType) return;
    if (target >= getNumInternalParameters())
    {
        HB_STD::debugPrint("MIDI assign not added: no parameter %d", target);
        return;
    }
    const auto type = static_cast<int32_t>(getParameterValue(learnType->paramNumber, false));
    int32_t page = getPage();
    // Page 0 ties the entry to no page. An entry learned on page 1 or higher gets pageOnly and
    // answers only while that page is selected.
    if (page < 0 || map.getNumberOfPages() == 0) page = 0;
    HB_STD::debugPrint("ch %d, cc %d, page %d, mode %d, type %d, parameter %d", channel, controller, page,
                       mode, type, target);
    MidiAssign entry{};
    // Stored as 1..16, because dispatch reads channel 0 as any channel.
    entry.channel = static_cast<uint8_t>(channel + 1);
    entry.controller = static_cast<uint8_t>(controller);
    entry.parameter = target;
    entry.mode = static_cast<uint8_t>(mode);
    entry.page = static_cast<uint8_t>(page);
    entry.type = static_cast<uint8_t>(type);
    entry.pageOnly = page >= 1 ? 1 : 0;
    MidiAssign* table = map.getAssigns();
    for (int32_t i = 0; i < count; ++i)
    {
        // Entries with a parsedFlag other than 0 don't count as duplicates, so a learned entry may
        // stand beside an equal one of that kind.
        if (table[i].parsedFlag == 0 && sameAssign(table[i], entry))
        {
            HB_STD::debugPrint("MIDI assign not added because controller is already used");
            return;
        }
    }
    if (count >= MidiAssignMap::kMaxAssigns)
    {
        // a full table keeps its last, uncounted entry free; never write past it
        HB_STD::debugPrint("error: too many midi assigns. cannot set any more!");
        return;
    }
    table[count] = entry;
    // Opens the window for a 14-bit partner. mLastLearned is a copy to search by, since the table
    // may change before the partner arrives.
    mLastLearnTime = getEngineTime();
    HB_STD::debugPrint("updated timestamp for last MIDI learn");
    mLastLearned = entry;
    map.setNumberOfMIDIassigns(count + 1);
}

// A partner controller 32 apart on the same channel within 10 ms makes the learned entries 14-bit.
void HB_AudioMan::pairFourteenBit(int32_t channel, int32_t controller)
{
    // A negative time means that no learn is waiting.
    if (mLastLearnTime < 0.0) return;
    // Other controllers return here without ending the wait. With controller 7 just learned, 39
    // passes; the learning message itself fails the test, so it can't pair with itself.
    if ((controller + 32 != mLastLearned.controller && controller - 32 != mLastLearned.controller) ||
        channel != mLastLearned.channel - 1)
        return;
    HB_STD::debugPrint("checking for 14 bit midi cc!");
    const double elapsed = getEngineTime() - mLastLearnTime;
    MidiAssignMap* map = getMidiAssignMap();
    // A partner that comes late ends the wait, and the entry keeps the type it was learned with.
    if (elapsed > kFourteenBitWindow || !map)
    {
        HB_STD::debugPrint("stop waiting for 14 bit cc. time passed since last learn %fs", elapsed);
        mLastLearnTime = -1.0;
        return;
    }
    HB_STD::debugPrint("14 bit midi cc detected!");
    {
        const std::lock_guard<std::mutex> lock(map->getMutex());
        MidiAssign* table = map->getAssigns();
        for (int32_t i = 0; i < map->getNumberOfMIDIassigns(); ++i)
        {
            MidiAssign& e = table[i];
            if (sameAssign(e, mLastLearned) && e.type == mLastLearned.type &&
                e.parsedFlag == mLastLearned.parsedFlag)
                e.type = kControllerContinuous14bit;
        }
        mLastLearnTime = -1.0;
    }
    writeMidiBankCache();
}

// ---------------------------------------------------------------------------------------------
// Dispatch

void HB_AudioMan::dispatchMidiAssigns(int32_t channel, int32_t controller, int32_t value)
{
    MidiAssignMap* map = findMidiAssignMapNoWait();
    if (!map) return;
    // Held for the whole loop, since dispatchOne writes step remainders into the entries.
    std::unique_lock<std::mutex> lock(map->getMutex(), std::try_to_lock);
    if (!lock.owns_lock()) return; // the table is being changed: this message moves nothing
    MidiAssign* table = map->getAssigns();
    const int32_t count = map->getNumberOfMIDIassigns();
    // Each matching entry acts, so one controller can move several parameters. A page change or
    // newly selected parameter from one entry already counts for the entries after it.
    for (int32_t i = 0; i < count; ++i)
        dispatchOne(*map, table[i], i, channel, controller, value);
}

// Runs with the map's mutex held by dispatchMidiAssigns. It searches the pages itself because
// findPage would lock the same mutex again on this thread, which std::mutex doesn't allow.
void HB_AudioMan::goToNeighbourPage(MidiAssignMap& map, int32_t mode)
{
    const int32_t current = getPage();
    const MidiAssignPage* page = nullptr;
    for (uint32_t i = 0; i < map.getNumberOfPages() && !page; ++i)
        if (map.getPages()[i].id == current) page = &map.getPages()[i];
    if (!page)
    {
        HB_STD::debugPrint("can't find page %d", current);
        setPage(1);
        return;
    }
    char name[MidiAssignPage::kNameSize];
    std::memcpy(name, page->name, sizeof(name));
    name[sizeof(name) - 1] = 0;
    uint8_t next = 0;
    switch (mode)
    {
    case kAssignModePageLeft:
        HB_STD::debugPrint("we are at page '%s' going LEFT to %d", name, page->left);
        next = page->left;
        break;
    case kAssignModePageRight:
        HB_STD::debugPrint("we are at page '%s' going RIGHT to %d", name, page->right);
        next = page->right;
        break;
    case kAssignModePageUp:
        next = page->up;
        break;
    default:
        next = page->down;
        break;
    }
    // A neighbour of 0 means none and leads to page 1, as an unknown current page does.
    setPage(next != 0 ? next : 1);
}

void HB_AudioMan::dispatchOne(MidiAssignMap& map, MidiAssign& e, int32_t index, int32_t channel,
                              int32_t controller, int32_t value)
{
    // A 14-bit entry also hears the controller 32 above its own: an entry for 7 takes 39 as its
    // low seven bits.
    const bool lowPart = e.type == kControllerContinuous14bit && controller >= 32 && controller < 64;
    const bool matches = e.controller == controller || (lowPart && e.controller == controller - 32);
    if (!matches || (e.channel != 0 && e.channel != channel + 1)) return;
    // pageOnly makes the page a condition; without it the page is an action, and the entry
    // switches to it before moving its parameter. Page 0 does neither.
    if (e.page != 0 && e.pageOnly == 1)
    {
        HB_STD::debugPrint("if page %d selected - it is %d", e.page, getPage());
        if (getPage() != e.page) return;
    }
    else if (e.page != 0)
    {
        setPage(e.page);
    }

    // The low seven bits are a fine adjustment whatever the entry's own mode is, so they can't
    // step pages or move by octaves.
    int32_t mode = lowPart ? static_cast<int32_t>(kAssignModeFine) : e.mode;
    if (mode >= kAssignModePageLeft && mode <= kAssignModePageDown)
    {
        // The 0 that a button sends on release must not step a second time.
        if (value != 0) goToNeighbourPage(map, mode);
        return;
    }
    const bool changesNothing = mode == kAssignModeNone || mode >= kAssignModePage;
    if (changesNothing) return;
    int32_t target = e.parameter;
    const bool selected = mode == kAssignModeSelected || mode == kAssignModeFineSelected;
    if (selected) target = mSelectedParameter;
    // Here 0 also counts as nothing selected, though an entry may name parameter 0 directly.
    if (selected && target <= 0) return;
    // an entry without a valid parameter ("none", or one the product no longer has) moves nothing
    const HB_parameter* p =
        target >= 0 && target < getNumInternalParameters() ? getParamInfo(target, false) : nullptr;
    if (!p)
    {
        // Remembers the last refused entry, so a turning knob doesn't log a line for each message.
        if (mRefusedAssign != index)
            HB_STD::debugPrint("MIDI assign %d:%d has no parameter (%d); ignored", e.channel, e.controller,
                               target);
        mRefusedAssign = index;
        return;
    }
    // Selected modes turn into a plain one for the switch below: whole steps for integer
    // parameters or kAssignModeSelected, otherwise fine. A direct entry instead makes its
    // parameter the selected one.
    if (selected)
        mode =
            ((p->type & 0xFF) == k_int || mode == kAssignModeSelected) ? kAssignModeInteger : kAssignModeFine;
    else
        mSelectedParameter = target;

    const double lo = p->minValue, hi = p->maxValue, range = hi - lo;
    const double x = getParameterValue(target, false);
    // Derived from the parameter's present value, not stored, so each half of a controller pair
    // replaces its own seven bits and keeps the other's.
    const int32_t position = fourteenBitPosition(x, lo, range);
    double y = x;
    switch (mode)
    {
    case kAssignModeNormal:
    case kAssignModeInteger:
    case kAssignModeOctaves:
    case kAssignModeSemitone:
    {
        // Absolute 7-bit values span the range: with 0..10, value 63 gives 5 and 126 gives 10.
        const double step = mode == kAssignModeOctaves ? 12.0 : mode == kAssignModeSemitone ? 0.1 : 1.0;
        if (isRelative(e.type) && step == 1.0)
        {
            // Small ranges need several encoder ticks per unit. Range 32 gives divisor 4: three
            // ticks of +1 leave a remainder of 3 and no move, the fourth moves by 1.
            e.stepRemainder += signedDelta(e.type, value);
            const auto divisor = std::clamp(static_cast<int32_t>(128.0 / std::max(1.0, range)), 1, 10);
            y = x + e.stepRemainder / divisor;
            // Division and remainder both go toward zero, so turning back works alike: -5 with
            // divisor 4 moves by -1 and keeps -1.
            e.stepRemainder %= divisor;
        }
        else if (isRelative(e.type))
            y = x + step * signedDelta(e.type, value);
        else if (e.type == kControllerContinuous7bit)
            y = std::min(hi, lo + range * (value * 128) / kFourteenBitSteps);
        else if (e.type == kControllerContinuous14bit)
            y = std::min(hi, lo + range * (value * 128 + (position & 0x7F)) / kFourteenBitSteps);
        break;
    }
    case kAssignModeFine:
        // Absolute 7-bit values set the hundredths and keep the whole part: 3.2 with value 64
        // becomes 3.50. For the 14-bit low part, position 8064 and value 32 give 8096 / 16128 of
        // the range.
        if (isRelative(e.type))
            y = x + 0.01 * signedDelta(e.type, value);
        else if (e.type == kControllerContinuous7bit)
            y = std::floor(x) + (value * 100 / 127) * 0.01;
        else if (e.type == kControllerContinuous14bit)
            y = std::min(hi, lo + range * ((position & 0x3F80) | value) / kFourteenBitSteps);
        break;
    default:
        break;
    }

    // Rounds the movement, not the result, so a fractional start keeps its fraction: from 3.25
    // towards 7.9 is 4.65, rounded to 5, giving 8.25.
    if (mode == kAssignModeInteger) y = x + std::floor(y - x + 0.5);
    if (mode == kAssignModeOctaves)
    {
        // Moves by the number of octave borders between x and y, which keeps the place within the
        // octave: from 3 towards 20 gives 15.
        y = x + 12.0 * (std::floor((y + 120.0) / 12.0) - std::floor((x + 120.0) / 12.0));
        // Clamping would land elsewhere in the octave, so a step beyond the limits is dropped
        // instead.
        if (y > hi || y < lo) y = x;
    }
    // For the types in this range y is set afresh, within 5.9 of a multiple of 12: with x = 0 the
    // base is -6, so value 0 gives -5.9, 64 gives 0 and 127 gives 5.9.
    if (mode == kAssignModeSemitone && e.type >= kControllerEncoder64 && e.type <= kControllerContinuous14bit)
        y = std::clamp(std::floor((x + 126.0) / 12.0) * 12.0 - 126.0 + (118 * value / 127 + 1) * 0.1, lo, hi);
    // std::clamp would pass a NaN on, so it is replaced first.
    y = std::isnan(y) ? lo : std::clamp(y, lo, hi);
    y = pickMenuValue(*p, y);
    // An unchanged value is neither set nor reported to the host.
    if (y == x) return;

    setParameterValue(target, false, static_cast<float>(y));
    if (!mHostCallback)
        HB_STD::debugPrint("No Host-Callback!");
    else
        mHostCallback(1, target, mHostCallbackData);
}

// A parameter with a value menu steps through the menu's allowed entries in menu order.
double HB_AudioMan::pickMenuValue(const HB_parameter& target, double y)
{
    const char* name = nullptr;
    if (target.flags & kParamFlagModSource)
        name = "ModulationMenu";
    else if (target.extraFlags & kParamExtraHasMenuName)
        name = target.menuName;
    if (!name) return y;
    int32_t count = 0;
    const HB_ValueMenuEntry* entries = lookupValueMenu(name, mProcessDescription.sub, &count);
    if (!entries) return y;
    auto allowed = [&](const HB_ValueMenuEntry& entry)
    {
        // The bounds are tested first, so hasMappedValue isn't asked about a value outside the
        // mapped ones.
        return entry.value >= 0 && entry.value < HB_parameter::kNumMappedValues &&
               target.hasMappedValue(entry.value);
    };
    const auto usable = static_cast<int32_t>(std::count_if(entries, entries + count, allowed));
    // a maximum of 0 gives no scale to step along: the first entry
    const double hi = target.maxValue;
    // Spreads the value over the allowed entries: with five of them, maximum 10 and y = 6, j is
    // floor(2.9) = 2, the third allowed entry.
    const double j = hi != 0.0 ? std::floor(y * (usable - 1) / hi + 0.5) : 0.0;
    int32_t k = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        if (!allowed(entries[i])) continue;
        if (k++ == j) return entries[i].value;
    }
    // Reached when no entry is allowed or j lies outside them; the value stays as it was.
    return y;
}
