// MIDI learn and controller dispatch (HB_AudioManMidiLearn.h): every control change becomes its
// engine events, arms new assignments for the parameters the editor chose, pairs 14-bit
// controllers right after a learn and drives the assigned parameters.
//
// Threads: processMidiLearn runs on the thread that hands MIDI to the engine, the audio thread in
// the plug-in formats. There the map is only try-locked (a busy table keeps a learn armed and
// lets a dispatch move nothing) and the files a learn changed are left to the idle timer.

#include "Engine/Midi/HB_AudioManMidiLearn.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Programs/HB_AudioManPrograms.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Engine/Midi/HB_MidiAssignMap.h"

#include <algorithm>
#include <atomic>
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
constexpr double kFourteenBitSteps = 16128.0; // 126 * 128: the top of the 14-bit scale

constexpr size_t kMaxProducts = 32; // as many as the instance records

// One map per product, kept for the process, like the preferences of the product.
struct MapRegistry
{
    std::mutex mutex;
    std::array<std::string, kMaxProducts> products;
    std::array<std::unique_ptr<MidiAssignMap>, kMaxProducts> maps;
};

MapRegistry& midiMapRegistry()
{
    static MapRegistry instance;
    return instance;
}

// Encoder127: v below 64 is +v, else v - 128; Encoder64: v - 64.
int32_t signedDelta(uint8_t type, int32_t value)
{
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
    if (range == 0.0) return 0;
    return static_cast<int32_t>(std::floor(std::clamp((x - lo) / range, 0.0, 1.0) * kFourteenBitSteps + 0.5));
}

bool sameAssign(const MidiAssign& a, const MidiAssign& b)
{
    return a.channel == b.channel && a.controller == b.controller && a.mode == b.mode && a.page == b.page &&
           a.pageOnly == b.pageOnly && a.parameter == b.parameter;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Engage

void HB_AudioManMidiLearn::resolveParameters()
{
    static constexpr const char* kControls[kNumControls] = {"CtrlA", "CtrlB", "CtrlC", "CtrlD"};
    static constexpr const char* kBipolar[kNumControls] = {"bCA", "bCB", "bCC", "bCD"};
    auto find = [this](const char* name)
    {
        const HB_parameter* p = mEngine.findParameter("VAzad", name);
        return p ? p->paramNumber : -1;
    };
    for (int32_t k = 0; k < kNumControls; ++k)
    {
        mControlParams[k] = find(kControls[k]);
        mBipolarParams[k] = find(kBipolar[k]);
    }
    mLearnModeParam = find("MidiL");
    mLearnTypeParam = find("MidiT");
    getMap();
}

float HB_AudioManMidiLearn::coreValue(int32_t index) const
{
    return index >= 0 ? mEngine.getParameterValue(index, false) : 0.f;
}

// ---------------------------------------------------------------------------------------------
// The map and its pages

MidiAssignMap* HB_AudioManMidiLearn::getMap()
{
    if (MidiAssignMap* map = mMap.load(std::memory_order_acquire)) return map;
    if (!mEngine.mRecords.instanceRec) return nullptr;
    MidiAssignMap* map = getProductMap(mEngine.mProcessDescription.sub);
    mMap.store(map, std::memory_order_release);
    return map;
}

MidiAssignMap* HB_AudioManMidiLearn::getProductMap(const char* product)
{
    if (!product) return nullptr;
    MapRegistry& r = midiMapRegistry();
    const std::lock_guard<std::mutex> lock(r.mutex);
    for (size_t i = 0; i < r.maps.size(); ++i)
    {
        if (!r.maps[i])
        {
            r.products[i] = product;
            r.maps[i] = std::make_unique<MidiAssignMap>();
        }
        if (r.products[i] == product) return r.maps[i].get();
    }
    HB_STD::debugPrint("ALERT! No room for the MIDI assign map of %s", product);
    return nullptr;
}

// The audio thread's look-up: the map engage made; none when there is none.
MidiAssignMap* HB_AudioManMidiLearn::findMapNoWait()
{
    return mMap.load(std::memory_order_acquire);
}

bool HB_AudioManMidiLearn::findPage(int32_t page, MidiAssignPage* found)
{
    MidiAssignMap* map = getMap();
    if (map && found)
    {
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

// ---------------------------------------------------------------------------------------------
// Arming and removing, from the editor's thread

void HB_AudioManMidiLearn::setTarget(int32_t parameter)
{
    mLearnTargets[0].store(parameter, std::memory_order_relaxed);
    mLearnTargetCount.store(parameter >= 0 ? 1 : 0, std::memory_order_release);
}

void HB_AudioManMidiLearn::addTarget(int32_t parameter)
{
    const int32_t count = mLearnTargetCount.load(std::memory_order_acquire);
    if (parameter < 0 || count >= kMaxLearnTargets) return;
    mLearnTargets[count].store(parameter, std::memory_order_relaxed);
    mLearnTargetCount.store(count + 1, std::memory_order_release);
}

void HB_AudioManMidiLearn::removeAssignsForParameter(int32_t parameter)
{
    MidiAssignMap* map = getMap();
    if (!map) return;
    map->removeAssignsForParameter(parameter);
    mEngine.mPrograms->writeMidiBankCache();
}

void HB_AudioManMidiLearn::clearAssigns()
{
    MidiAssignMap* map = getMap();
    if (!map) return;
    {
        const std::lock_guard<std::mutex> lock(map->getMutex());
        map->setNumberOfMIDIassigns(0);
    }
    mEngine.mPrograms->writeMidiBankCache();
}

// ---------------------------------------------------------------------------------------------
// The idle timer's part

bool HB_AudioManMidiLearn::writePendingFiles()
{
    if (!mFilesPending.exchange(false, std::memory_order_acq_rel)) return false;
    mEngine.mPrograms->writeMidiBankCache();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Control changes

double HB_AudioManMidiLearn::getEngineTime() const
{
    const globalData* g = mEngine.mRecords.globals;
    if (!g || !(g->sampleRateD > 0.0)) return 0.0;
    return static_cast<double>(g->totalTicks) * 16.0 / g->sampleRateD;
}

void HB_AudioManMidiLearn::processMidiLearn(int32_t channel, int32_t controller, int32_t value,
                                            uint32_t timeStamp)
{
    if (channel < 0 || channel > 15 || controller < 0 || controller > 127 || value < 0 || value > 127) return;
    const float v = static_cast<float>(value);
    if (controller == kControllerSustain) mEngine.mSustainDown[channel] = value > 63;
    queueControllerEvents(channel, controller, value, timeStamp);
    switch (controller)
    {
    case kControllerSustain:
        mEngine.queueMidiEventFields(kMidiEventSustain, channel, timeStamp, 64.f, v);
        return;
    case kControllerAllNotesOff:
        mEngine.queueMidiEventFields(kMidiEventAllSoundOff, channel, timeStamp, 123.f, v);
        return;
    case kControllerBankSelect:
        mEngine.mPrograms->setBankSelect(value);
        HB_STD::debugPrint("MidiBankSelect %d", value);
        return;
    case kControllerModWheel:
        mEngine.queueMidiEventFields(kMidiEventModWheel, channel, timeStamp, 1.f, v / 127.f);
        break;
    default:
        break;
    }
    mEngine.queueMidiEventFields(kMidiEventController, channel, timeStamp, static_cast<float>(controller),
                                 v / 127.f);
    learn(channel, controller);
    pairFourteenBit(channel, controller);
    dispatch(channel, controller, value);
}

// Controls A to D: the core parameters "CtrlA".."CtrlD" name their controllers (0 none).
void HB_AudioManMidiLearn::queueControllerEvents(int32_t channel, int32_t controller, int32_t value,
                                                 uint32_t timeStamp)
{
    for (int32_t k = 0; k < kNumControls; ++k)
    {
        if (mControlParams[k] < 0) continue;
        const auto assigned = static_cast<int32_t>(coreValue(mControlParams[k]));
        if (assigned == 0 || assigned != controller) continue;
        float field2 = static_cast<float>(value) / 127.f;
        if (mBipolarParams[k] >= 0 && coreValue(mBipolarParams[k]) != 0.f)
            field2 = std::clamp((static_cast<float>(value) - 64.f) / 63.f, -1.f, 1.f);
        mEngine.queueMidiEventFields(kMidiEventCtrlA + k, channel, timeStamp, static_cast<float>(controller),
                                     field2);
    }
}

// ---------------------------------------------------------------------------------------------
// Learning

void HB_AudioManMidiLearn::learn(int32_t channel, int32_t controller)
{
    const int32_t count = std::min(mLearnTargetCount.load(std::memory_order_acquire), kMaxLearnTargets);
    if (count <= 0) return;
    MidiAssignMap* map = findMapNoWait();
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t target = mLearnTargets[i].load(std::memory_order_relaxed);
        if (target < 0) continue;
        if (map)
        {
            if (!learnOne(*map, target, channel, controller)) return; // busy: learn on the next message
            mFilesPending.store(true, std::memory_order_release);     // also when nothing was added
        }
        mLearnTargets[i].store(-1, std::memory_order_relaxed);
    }
    mLearnTargetCount.store(0, std::memory_order_release);
}

bool HB_AudioManMidiLearn::learnOne(MidiAssignMap& map, int32_t target, int32_t channel, int32_t controller)
{
    std::unique_lock<std::mutex> lock(map.getMutex(), std::try_to_lock);
    if (!lock.owns_lock()) return false;                // the editor changes the table
    const int32_t count = map.getNumberOfMIDIassigns(); // under the lock: the editor may have changed it
    HB_STD::debugPrint("Midi Learning %d", target);
    if (mLearnModeParam < 0) return true;
    const auto mode = static_cast<int32_t>(coreValue(mLearnModeParam));
    HB_STD::debugPrint("mode %d", mode);
    if (mode == 0 || mLearnTypeParam < 0) return true;
    if (target >= mEngine.getNumInternalParameters())
    {
        HB_STD::debugPrint("MIDI assign not added: no parameter %d", target);
        return true;
    }
    const auto type = static_cast<int32_t>(coreValue(mLearnTypeParam));
    int32_t page = mEngine.getPage();
    if (page < 0 || map.getNumberOfPages() == 0) page = 0;
    HB_STD::debugPrint("ch %d, cc %d, page %d, mode %d, type %d, parameter %d", channel, controller, page,
                       mode, type, target);
    MidiAssign entry{};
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
        if (table[i].parsedFlag == 0 && sameAssign(table[i], entry))
        {
            HB_STD::debugPrint("MIDI assign not added because controller is already used");
            return true;
        }
    }
    if (count >= MidiAssignMap::kMaxAssigns)
    {
        // a full table keeps its last, uncounted entry free; never write past it
        HB_STD::debugPrint("error: too many midi assigns. cannot set any more!");
        return true;
    }
    table[count] = entry;
    mLastLearnTime = getEngineTime();
    HB_STD::debugPrint("updated timestamp for last MIDI learn");
    mLastLearned = entry;
    map.setNumberOfMIDIassigns(count + 1);
    return true;
}

// A partner controller 32 apart on the same channel within 10 ms makes the learned entries 14-bit.
void HB_AudioManMidiLearn::pairFourteenBit(int32_t channel, int32_t controller)
{
    if (mLastLearnTime < 0.0) return;
    if ((controller + 32 != mLastLearned.controller && controller - 32 != mLastLearned.controller) ||
        channel != mLastLearned.channel - 1)
        return;
    HB_STD::debugPrint("checking for 14 bit midi cc!");
    const double elapsed = getEngineTime() - mLastLearnTime;
    MidiAssignMap* map = findMapNoWait();
    if (elapsed > kFourteenBitWindow || !map)
    {
        HB_STD::debugPrint("stop waiting for 14 bit cc. time passed since last learn %fs", elapsed);
        mLastLearnTime = -1.0;
        return;
    }
    HB_STD::debugPrint("14 bit midi cc detected!");
    {
        std::unique_lock<std::mutex> lock(map->getMutex(), std::try_to_lock);
        if (!lock.owns_lock()) return; // the editor changes the table: the partner's next message pairs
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
    mFilesPending.store(true, std::memory_order_release);
}

// ---------------------------------------------------------------------------------------------
// Dispatch

void HB_AudioManMidiLearn::dispatch(int32_t channel, int32_t controller, int32_t value)
{
    MidiAssignMap* map = findMapNoWait();
    if (!map) return;
    std::unique_lock<std::mutex> lock(map->getMutex(), std::try_to_lock);
    if (!lock.owns_lock()) return; // the table is being changed: this message moves nothing
    MidiAssign* table = map->getAssigns();
    const int32_t count = map->getNumberOfMIDIassigns();
    for (int32_t i = 0; i < count; ++i)
        dispatchOne(*map, table[i], i, channel, controller, value);
}

void HB_AudioManMidiLearn::goToNeighbourPage(MidiAssignMap& map, int32_t mode)
{
    const int32_t current = mEngine.getPage();
    const MidiAssignPage* page = nullptr;
    for (uint32_t i = 0; i < map.getNumberOfPages() && !page; ++i)
        if (map.getPages()[i].id == current) page = &map.getPages()[i];
    if (!page)
    {
        HB_STD::debugPrint("can't find page %d", current);
        mEngine.setPage(1);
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
    mEngine.setPage(next != 0 ? next : 1);
}

void HB_AudioManMidiLearn::dispatchOne(MidiAssignMap& map, MidiAssign& e, int32_t index, int32_t channel,
                                       int32_t controller, int32_t value)
{
    const bool lowPart = e.type == kControllerContinuous14bit && controller >= 32 && controller < 64;
    const bool matches = e.controller == controller || (lowPart && e.controller == controller - 32);
    if (!matches || (e.channel != 0 && e.channel != channel + 1)) return;
    if (e.page != 0 && e.pageOnly == 1)
    {
        HB_STD::debugPrint("if page %d selected - it is %d", e.page, mEngine.getPage());
        if (mEngine.getPage() != e.page) return;
    }
    else if (e.page != 0)
    {
        mEngine.setPage(e.page);
    }

    int32_t mode = lowPart ? static_cast<int32_t>(kAssignModeFine) : e.mode;
    if (mode >= kAssignModePageLeft && mode <= kAssignModePageDown)
    {
        if (value != 0) goToNeighbourPage(map, mode);
        return;
    }
    const bool changesNothing = mode == kAssignModeNone || mode >= kAssignModePage;
    if (changesNothing) return;
    int32_t target = e.parameter;
    const bool selected = mode == kAssignModeSelected || mode == kAssignModeFineSelected;
    // the editor's and the host's value changes select parameters on their threads
    if (selected) target = std::atomic_ref<int32_t>(mEngine.mSelectedParameter).load(std::memory_order_relaxed);
    if (selected && target <= 0) return;
    // an entry without a valid parameter ("none", or one the product no longer has) moves nothing
    const HB_parameter* p = target >= 0 && target < mEngine.getNumInternalParameters()
                                ? mEngine.getParamInfo(target, false)
                                : nullptr;
    if (!p)
    {
        if (mRefusedAssign != index)
            HB_STD::debugPrint("MIDI assign %d:%d has no parameter (%d); ignored", e.channel, e.controller,
                               target);
        mRefusedAssign = index;
        return;
    }
    if (selected)
        mode =
            ((p->type & 0xFF) == k_int || mode == kAssignModeSelected) ? kAssignModeInteger : kAssignModeFine;
    else
        std::atomic_ref<int32_t>(mEngine.mSelectedParameter).store(target, std::memory_order_relaxed);

    const double lo = p->minValue, hi = p->maxValue, range = hi - lo;
    const double x = mEngine.getParameterValue(target, false);
    const int32_t position = fourteenBitPosition(x, lo, range);
    double y = x;
    switch (mode)
    {
    case kAssignModeNormal:
    case kAssignModeInteger:
    case kAssignModeOctaves:
    case kAssignModeSemitone:
    {
        const double step = mode == kAssignModeOctaves ? 12.0 : mode == kAssignModeSemitone ? 0.1 : 1.0;
        if (isRelative(e.type) && step == 1.0)
        {
            e.stepRemainder += signedDelta(e.type, value);
            const auto divisor = std::clamp(static_cast<int32_t>(128.0 / std::max(1.0, range)), 1, 10);
            y = x + e.stepRemainder / divisor;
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

    if (mode == kAssignModeInteger) y = x + std::floor(y - x + 0.5);
    if (mode == kAssignModeOctaves)
    {
        y = x + 12.0 * (std::floor((y + 120.0) / 12.0) - std::floor((x + 120.0) / 12.0));
        if (y > hi || y < lo) y = x;
    }
    if (mode == kAssignModeSemitone && e.type >= kControllerEncoder64 && e.type <= kControllerContinuous14bit)
        y = std::clamp(std::floor((x + 126.0) / 12.0) * 12.0 - 126.0 + (118 * value / 127 + 1) * 0.1, lo, hi);
    y = std::isnan(y) ? lo : std::clamp(y, lo, hi);
    y = pickMenuValue(*p, y);
    if (y == x) return;

    mEngine.setParameterValue(target, false, static_cast<float>(y));
    if (!mEngine.mHostNotify.hasHostCallback())
        HB_STD::debugPrint("No Host-Callback!");
    else
        mEngine.mHostNotify.callHost(1, target);
}

// A parameter with a value menu steps through the menu's allowed entries in menu order.
double HB_AudioManMidiLearn::pickMenuValue(const HB_parameter& target, double y)
{
    const char* name = nullptr;
    if (target.flags & kParamFlagModSource)
        name = "ModulationMenu";
    else if (target.extraFlags & kParamExtraHasMenuName)
        name = target.menuName;
    if (!name) return y;
    int32_t count = 0;
    const HB_AudioMan::HB_ValueMenuEntry* entries =
        mEngine.lookupValueMenu(name, mEngine.mProcessDescription.sub, &count);
    if (!entries) return y;
    auto allowed = [&](const HB_AudioMan::HB_ValueMenuEntry& entry)
    {
        return entry.value >= 0 && entry.value < HB_parameter::kNumMappedValues &&
               target.hasMappedValue(entry.value);
    };
    const auto usable = static_cast<int32_t>(std::count_if(entries, entries + count, allowed));
    // a maximum of 0 gives no scale to step along: the first entry
    const double hi = target.maxValue;
    const double j = hi != 0.0 ? std::floor(y * (usable - 1) / hi + 0.5) : 0.0;
    int32_t k = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        if (!allowed(entries[i])) continue;
        if (k++ == j) return entries[i].value;
    }
    return y;
}

// ---------------------------------------------------------------------------------------------
// The engine's operations, handed to its helper

MidiAssignMap* HB_AudioMan::getMidiAssignMap()
{
    return mMidiLearn->getMap();
}

void HB_AudioMan::processMidiLearn(int32_t channel, int32_t controller, int32_t value, uint32_t timeStamp)
{
    // a block standing aside for a state load keeps the controller for the block after it
    if (HB_HostBlockTurn::standsAside(this))
        return (void)mRender.keptEvents.keepController(channel, controller, value);
    mMidiLearn->processMidiLearn(channel, controller, value, timeStamp);
}

// The owner's menu first, then the one registered for every owner.
const HB_AudioMan::HB_ValueMenuEntry* HB_AudioMan::lookupValueMenu(const char* name, const char* owner,
                                                                   int32_t* count)
{
    const HB_ValueMenu* menu = HB_ValueMenu::lookup(name, owner);
    if (!menu) menu = HB_ValueMenu::lookup(name, "");
    if (count) *count = menu ? menu->getCount() : 0;
    return menu ? menu->getEntries() : nullptr;
}
