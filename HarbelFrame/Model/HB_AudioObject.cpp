/*
 * Implements the common behaviour of a module in the tree: names and keys, lookup, numbering by
 * messages, enabling, modulation attachment, latency, timing and the linking of event chains.
 * Several walks recurse into the first child and then the next sibling, so a call on one node also
 * covers the siblings after it. The numbering messages share a counter through their data pointer,
 * and the IDs and offsets they assign must exist before the messages that index tables with them.
 * Enabling combines class flags, the parent's answer and the engine's words of used signals.
 */
#include "Model/HB_AudioObject.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Manager/HB_EngineMessages.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Engine/Instances/HB_InterCom.h"
#include "Model/HB_Circuit.h"
#include "Model/HB_ModuleInfo.h"
#include "Patch/HB_ModSourceName.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdio>
#include <cstring>

namespace
{

bool isNameDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Bridges the plain function pointer that getProcessFunction returns to the virtual process
// method. The module is taken from the record; a record without one is skipped.
void baseProcess(int32_t* start, int32_t* count, circuitModule* record, globalData* g) noexcept
{
    if (record && record->module) record->module->process(start, count, record, g);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction

HB_AudioObject::HB_AudioObject(HB_AudioMan* owner, const char* name) : mOwner(owner)
{
    mClassFlags = kAOFlagAudioObject;
    setNames(name);
}

HB_AudioObject::~HB_AudioObject()
{
    dropSharedMemory();
    // Guards the division below against zero. A unit stands for 16 samples: 6,400,000 ns over 100
    // units is 6,400,000 / 1600 = 4000 ns per sample. accountProcessingTime resets the totals
    // after each period, so the figure covers only the time since the last reset.
    if (mUnitTotal != 0)
    {
        // nanoseconds per sample is microseconds per 1000 samples
        const uint64_t perThousand = mTimeTotal / (mUnitTotal * 16);
        HB_STD::debugPrint("%s took %d microseconds for 1000 samples", mFullName,
                           static_cast<int32_t>(perThousand));
    }
}

void HB_AudioObject::setModuleProperties(uint32_t typeFlags, int32_t numParameters, int32_t numChannels,
                                         int32_t numModulationOutputs, int32_t numModulationSections)
{
    // Flags are added to those already set, while the counts are replaced, so a second call cannot
    // clear a flag.
    mClassFlags |= typeFlags;
    mNumParameters = numParameters;
    mNumChannels = numChannels;
    mNumModOutputs = numModulationOutputs;
    mNumModSections = numModulationSections;
}

// ---------------------------------------------------------------------------------------------
// Names

void HB_AudioObject::setNames(const char* name)
{
    HB_STD::copyString32(mFullName, name ? name : "untitled");
    // Clears the whole array so that nothing of an earlier key or alias remains behind a shorter
    // new key; setAlias searches for these zeros.
    std::memset(mKey, 0, sizeof(mKey));
    // The key is the text before the first colon, cut at kMaxKeyLength and without trailing
    // spaces: "Osc1 : Oscillator 1" gives "Osc1". A name without a colon is its own key, up to
    // that length.
    size_t length = 0;
    while (length < kMaxKeyLength && mFullName[length] != 0 && mFullName[length] != ':')
        ++length;
    while (length > 0 && mFullName[length - 1] == ' ')
        --length;
    std::memcpy(mKey, mFullName, length);
}

const char* HB_AudioObject::getName() const
{
    return mFullName;
}

std::string HB_AudioObject::getLongName() const
{
    // The result is the text after the first colon, less one space: "Osc1: Oscillator 1" gives
    // "Oscillator 1". A name such as "A:B", with a single character behind the colon, comes back
    // whole.
    const size_t length = std::strlen(mFullName);
    if (length <= 2) return mFullName;
    // Only up to the third-last character: a colon there leaves at least two characters after it.
    for (size_t i = 0; i + 2 < length; ++i)
    {
        if (mFullName[i] != ':') continue;
        size_t begin = i + 1;
        if (mFullName[begin] == ' ') ++begin;
        return std::string(mFullName + begin);
    }
    return mFullName;
}

std::string HB_AudioObject::getKeyStem()
{
    const std::string key(mKey);
    const size_t length = std::strlen(mFullName);
    // The digits are counted at the end of the full name but cut from the key: "Osc12: Oscillator
    // 12" ends in two digits, so the key "Osc12" gives "Osc". With "Osc12: Oscillator" the count
    // is zero and the key stays whole.
    size_t digits = 0;
    while (digits < length && isNameDigit(mFullName[length - 1 - digits]))
        ++digits;
    // An empty or all-digit name is judged by the key's own trailing digits instead; "12" gives an
    // empty stem.
    if (length == 0 || digits == length)
    {
        size_t end = key.size();
        while (end > 0 && isNameDigit(key[end - 1]))
            --end;
        return key.substr(0, end);
    }
    // The lengths are unsigned, so without this test the subtraction below would wrap around.
    if (digits > key.size()) return key;
    return key.substr(0, key.size() - digits);
}

std::string HB_AudioObject::getKeyWithoutFirstDigit()
{
    std::string key(mKey);
    // Only the first digit goes, wherever it stands: "Osc12" becomes "Osc2". A key without digits
    // is returned unchanged.
    const auto digit = std::find_if(key.begin(), key.end(), isNameDigit);
    if (digit != key.end()) key.erase(digit);
    return key;
}

bool HB_AudioObject::hasNumberedKey()
{
    return getKeyStem() != mKey;
}

bool HB_AudioObject::findAlias(const char* text)
{
    if (!text) return false;
    size_t compared = std::strlen(text);
    // Text as long as the key is compared without its last character, so "Osc2" matches the key
    // "Osc1". Shorter text matches as a prefix, and empty text matches any key.
    if (compared == std::strlen(mKey) && compared > 0) --compared;
    return std::strncmp(text, mKey, compared) == 0;
}

void HB_AudioObject::setAlias(const char* alias)
{
    if (!alias) return;
    const size_t length = strnlen(alias, kMaxKeyLength);
    // The alias is packed into mKey behind the key's terminator. The loop looks for two zeros in a
    // row and writes from the second: with the key "Osc1", p is 4 and the alias starts at index 5.
    // String comparisons on mKey still end at the first zero and see the key alone. A further
    // alias goes behind the previous one in the same way.
    for (size_t p = 0; p < 23; ++p)
    {
        if (mKey[p] != 0 || mKey[p + 1] != 0) continue;
        std::memcpy(mKey + p + 1, alias, length);
        mKey[p + 1 + length] = 0;
        mAliasFlag = 1;
        return;
    }
}

void HB_AudioObject::getModulationSourceLabel(int32_t output, HB_ModSourceName* label)
{
    if (!label) return;
    const char* colon = std::strchr(mFullName, ':');
    // from the second character after the colon; a colon at the very end leaves nothing
    const char* text = !colon ? mFullName : (colon[1] != 0 ? colon + 2 : colon + 1);
    std::memset(label->label, 0, sizeof(label->label));
    // Several outputs are told apart by their index, counted from 0: "LFO1: Wobble" with two
    // outputs gives "Wobble 0" and "Wobble 1".
    if (mNumModOutputs < 2)
        HB_STD::sprintv(label->label, "%s", text);
    else
        HB_STD::sprintv(label->label, "%s %d", text, output);
    label->flags = 0x000A0000;
    label->valueCount = 1;
}

// ---------------------------------------------------------------------------------------------
// Tree

void HB_AudioObject::add(HB_Tree* child)
{
    HB_AudioObject* module = asModule(child);
    if (module)
    {
        // The search runs before the child is linked, so the child cannot be reported as a
        // conflict with itself. A duplicate key is only logged: the child is added all the same,
        // and findByKey then returns whichever module comes first in its walk.
        HB_AudioObject* root = asModule(getRoot());
        HB_AudioObject* existing = findByKey(root, module->mKey);
        if (existing)
            HB_STD::debugPrint("HB_AudioObject::add: new item \"%s\" is conflicting with module \"%s",
                               module->getName(), existing->getName());
    }
    HB_Tree::add(child);
    // The child and its descendants take over this module's group; the false keeps the call from
    // running on into siblings.
    if (module) module->setGroup(mGroup, true, false);
}

// Searches in pre-order: a node, then its subtree, then its next sibling. The siblings after the
// starting node are searched too, and a null tree or key finds nothing. findByFullName and
// findByID walk the same way.
HB_AudioObject* HB_AudioObject::findByKey(HB_AudioObject* tree, const char* key)
{
    for (HB_AudioObject* node = tree; node && key; node = node->getNextSiblingModule())
    {
        if (std::strcmp(node->mKey, key) == 0) return node;
        if (HB_AudioObject* found = findByKey(node->getFirstChildModule(), key)) return found;
    }
    return nullptr;
}

HB_AudioObject* HB_AudioObject::findByFullName(HB_AudioObject* tree, const char* name)
{
    for (HB_AudioObject* node = tree; node && name; node = node->getNextSiblingModule())
    {
        if (std::strcmp(node->mFullName, name) == 0) return node;
        if (HB_AudioObject* found = findByFullName(node->getFirstChildModule(), name)) return found;
    }
    return nullptr;
}

HB_AudioObject* HB_AudioObject::findByID(HB_AudioObject* tree, int32_t moduleID)
{
    for (HB_AudioObject* node = tree; node; node = node->getNextSiblingModule())
    {
        if (node->mModuleID == moduleID) return node;
        if (HB_AudioObject* found = findByID(node->getFirstChildModule(), moduleID)) return found;
    }
    return nullptr;
}

void HB_AudioObject::setGroup(int32_t group, bool toChildren, bool toSiblings)
{
    mGroup = group;
    // The child is called with both flags set, which is what carries the group through the entire
    // child list and below it.
    if (toChildren)
        if (HB_AudioObject* child = getFirstChildModule()) child->setGroup(group, true, true);
    if (toSiblings)
        if (HB_AudioObject* next = getNextSiblingModule()) next->setGroup(group, toChildren, true);
}

int32_t HB_AudioObject::getGroup()
{
    return mGroup;
}

void HB_AudioObject::setPage(int32_t page)
{
    mPage = page;
    if (HB_AudioObject* child = getFirstChildModule()) child->setPage(page);
}

int32_t HB_AudioObject::getPage()
{
    return mPage;
}

// ---------------------------------------------------------------------------------------------
// Messages

void HB_AudioObject::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    switch (message)
    {
    case HB_Message_DescribeModule:
        describe(data);
        break;
    case HB_Message_CountModSources:
        if (data) numberModulationOutputs(static_cast<int32_t*>(data));
        break;
    case HB_Message_CountModSignals:
        if (data && mNumModSections != 0)
        {
            // The section range starts at the counter's present value: a counter at 5 and three
            // sections give first section 5 and leave 8 for the next module.
            int32_t* counter = static_cast<int32_t*>(data);
            mFirstModSection = *counter;
            *counter += mNumModSections;
        }
        break;
    case HB_Message_ModSourceLabels:
        // The label table is shared by the modules, and each writes from its own mFirstModOutput,
        // so HB_Message_CountModSources must have gone round first.
        if (data)
            for (int32_t i = 0; i < mNumModOutputs; ++i)
                getModulationSourceLabel(i, static_cast<HB_ModSourceName*>(data) + mFirstModOutput + i);
        break;
    case HB_Message_NumberModules:
        if (data) mModuleID = (*static_cast<int32_t*>(data))++;
        break;
    case HB_Message_StoreModuleTable:
        // The ID serves as the index, so HB_Message_NumberModules must come before this, and the
        // table needs room for the highest ID.
        if (data) static_cast<HB_AudioObject**>(data)[mModuleID] = this;
        break;
    case HB_Message_NumberGroups:
        if (data && isCircuit()) mCircuitIndex = (*static_cast<int32_t*>(data))++;
        break;
    case HB_Message_StoreGroupTable:
        // Maps circuit index to module ID, which requires both numbering messages beforehand. The
        // test keeps modules with a negative index out of the table.
        if (data && mCircuitIndex >= 0) static_cast<int32_t*>(data)[mCircuitIndex] = mModuleID;
        break;
    case HB_Message_Diagnostics:
        printDiagnostics();
        break;
    case HB_Message_InterCom:
        // an InterCom message addressed to this module's class: the sender holds subject and value
        if (auto* interCom = dynamic_cast<HB_InterComObject*>(sender))
        {
            const char* subject = interCom->getMessageSubject();
            const char* text = interCom->getMessageValue();
            if (subject && text) receiveCommand(subject, text); // none outside a delivery
        }
        break;
    default:
        break;
    }
    // The base class gets the message in every case, after this module has taken its numbers.
    HB_Object::receiveMessage(sender, message, value, data);
}

void HB_AudioObject::describe(void* infos)
{
    if (!infos) return;
    // The array is indexed by module ID, so the modules must be numbered before they are
    // described.
    HB_ModuleInfo& info = static_cast<HB_ModuleInfo*>(infos)[mModuleID];
    info.moduleID = mModuleID;
    // Copies raw bytes rather than a string, so aliases stored behind the key's terminator come
    // along as far as the field reaches.
    std::memcpy(info.key, mKey, sizeof(info.key));
    const std::string longName = getLongName();
    // Clearing first and copying at most one byte less than the field keeps a shortened name
    // terminated.
    std::memset(info.longName, 0, sizeof(info.longName));
    std::memcpy(info.longName, longName.data(), std::min(longName.size(), sizeof(info.longName) - 1));
    info.hasAliases = mAliasFlag;
    info.group = mGroup;
    info.hasParameters = mNumParameters > 0 ? 1 : 0;
    info.attribute = mCategoryIndex;
}

void HB_AudioObject::numberModulationOutputs(int32_t* counter)
{
    if (mNumModOutputs <= 0) return;
    mFirstModOutput = *counter;
    *counter += mNumModOutputs;
    for (int32_t i = 0; i < mNumModOutputs; ++i)
    {
        // Each usage word holds 23 outputs. With the counter at 22 and three outputs, outputs 22
        // and 23 set bits 21 and 22 of the first word, output 24 sets bit 0 of the second, and the
        // counter moves to 25.
        const int32_t k = mFirstModOutput + i;
        if (k < 1) continue; // 0 means no source
        if (k <= 23)
            mModUsageBits[0] |= 1u << (k - 1);
        else if (k <= kMaxModulationOutputs)
            mModUsageBits[1] |= 1u << (k - 24);
        else
            HB_STD::assertFailed(HB_ASSERT_TEXT("Modulators exceed 46, need to increse ModUsageBits"));
    }
}

uint64_t HB_AudioObject::getModulationUsageBits() const
{
    // The second word starts at bit 32, so output 24 appears there and bits 23 to 31 stay empty.
    // isModulationOutputUsed joins the engine's words with the same spacing; the two layouts must
    // change together.
    return static_cast<uint64_t>(mModUsageBits[0]) | (static_cast<uint64_t>(mModUsageBits[1]) << 32);
}

// ---------------------------------------------------------------------------------------------
// Identity, activity and enabling

int32_t HB_AudioObject::getModuleID()
{
    return mModuleID;
}

int32_t HB_AudioObject::getNumChannels()
{
    return mNumChannels;
}

void HB_AudioObject::setChannelRange(int32_t first, int32_t second)
{
    mFirstChannel = first;
    mSecondChannel = second;
}

int32_t HB_AudioObject::getFirstChannel()
{
    return mFirstChannel;
}

int32_t HB_AudioObject::getSecondChannel()
{
    return mSecondChannel;
}

int32_t HB_AudioObject::getNumInputs()
{
    return 0;
}

int32_t HB_AudioObject::getNumOutputs()
{
    return 0;
}

bool HB_AudioObject::isModulationSource()
{
    return mNumModOutputs > 0;
}

const char* HB_AudioObject::getCpuHint()
{
    return nullptr;
}

HB_AudioObjectMethod* HB_AudioObject::createScriptMethod(const char*, int32_t)
{
    return nullptr;
}

bool HB_AudioObject::readComplexPath(int32_t, const char (*)[32], int32_t, float*)
{
    return false;
}

bool HB_AudioObject::writeComplexPath(int32_t, const char (*)[32], int32_t, float)
{
    return false;
}

bool HB_AudioObject::callComplexPath(int32_t, const char (*)[32], int32_t, void*, void*, int32_t)
{
    return false;
}

void HB_AudioObject::changeUseCount(bool raise)
{
    mUseCount += raise ? 1 : -1;
}

// Both ask a module without child modules nothing more (most modules, several times a voice and
// block); the walk's accessors are inline.
bool HB_AudioObject::isActive()
{
    if (hasActiveOwnUses()) return true;
    HB_AudioObject* child = getFirstChildModule();
    // A circuit answers from its own uses alone. Any other parent counts as active as soon as one
    // child does, and hasRestingUses follows the same rule.
    if (!child || isCircuit()) return false;
    for (; child; child = child->getNextSiblingModule())
        if (child->isActive()) return true;
    return false;
}

bool HB_AudioObject::hasRestingUses()
{
    if (mRestingUses != 0) return true;
    HB_AudioObject* child = getFirstChildModule();
    if (!child || isCircuit()) return false;
    for (; child; child = child->getNextSiblingModule())
        if (child->hasRestingUses()) return true;
    return false;
}

globalData* HB_AudioObject::getOwnerGlobalData() const
{
    return mOwner ? mOwner->getGlobalData() : nullptr;
}

bool HB_AudioObject::isEnabled(int32_t)
{
    // The order matters: the always-enabled flag wins even over a disabled parent. Next the parent
    // is asked with this module's ID, which lets an overriding parent switch off single children.
    // Only then does the use of the modulation outputs decide.
    if (mClassFlags & kAOFlagAlwaysEnabled) return true;
    HB_AudioObject* parent = getParentModule();
    if (parent && !parent->isEnabled(mModuleID)) return false;
    return isModulationOutputUsed(getOwnerGlobalData());
}

bool HB_AudioObject::isIDEnabled()
{
    return isEnabled(mModuleID);
}

void HB_AudioObject::setAlwaysEnabled(bool on)
{
    if (on)
        mClassFlags |= kAOFlagAlwaysEnabled;
    else
        mClassFlags &= ~kAOFlagAlwaysEnabled;
    if (mOwner) mOwner->countRoutingChange();
}

bool HB_AudioObject::movesInSilence(const globalData*)
{
    return false;
}

bool HB_AudioObject::isModulationOutputUsed(const globalData* g)
{
    // Modules without kAOFlagNeededWhenUsed count as used whatever happens to their outputs, so
    // for them isEnabled depends on the parent alone.
    if ((mClassFlags & kAOFlagNeededWhenUsed) == 0 || (mClassFlags & kAOFlagAlwaysEnabled) != 0) return true;
    if (!g) return false; // no usage word yet: nothing uses the outputs
    const uint64_t used =
        static_cast<uint64_t>(g->activeSignal(0)) | (static_cast<uint64_t>(g->activeSignal(1)) << 32);
    // One common bit is enough: a module with outputs 1 and 2 stays in use while only output 2 is
    // active.
    return (getModulationUsageBits() & used) != 0;
}

bool HB_AudioObject::isOwnedBy(HB_AudioObject* module)
{
    return (mClassFlags & kAOFlagPartOfParent) != 0 && module && getParentModule() == module && mOwned != 0;
}

HB_UnusedRun HB_AudioObject::getUnusedRun() noexcept
{
    return {};
}

HB_RestRun HB_AudioObject::getRestRun() noexcept
{
    return {};
}

void HB_AudioObject::activate()
{
}

void HB_AudioObject::activateTree()
{
    // The recursion comes before the module's own activate, so children are activated before their
    // parent and later siblings before earlier ones. When a module is disabled its children are
    // skipped, but its siblings and its own activate still run.
    if (HB_AudioObject* child = getFirstChildModule())
        if (isEnabled(0)) child->activateTree();
    if (HB_AudioObject* next = getNextSiblingModule()) next->activateTree();
    activate();
}

// ---------------------------------------------------------------------------------------------
// Modulation attachment

ModulationEntry* HB_AudioObject::setAttachedObject(ModulationEntry* entry, int64_t tick)
{
    // A part of a parent keeps no list of its own; the entry climbs until it reaches a module
    // without that flag or without a parent.
    if ((mClassFlags & kAOFlagPartOfParent) != 0)
        if (HB_AudioObject* parent = getParentModule()) return parent->setAttachedObject(entry, tick);
    ModulationEntry* previous = mLastAttached;
    mLastAttached = entry;
    // A new tick starts a new list and returns null; within the same tick the former last entry is
    // returned, so the caller can link the new one behind it. Attaching A and then B at a new tick
    // 7 returns null, then A, and leaves A as first and B as last.
    if (tick == mAttachTick) return previous;
    mAttachTick = tick;
    mFirstAttached = entry;
    return nullptr;
}

ModulationEntry* HB_AudioObject::getFirstAttachedObject()
{
    return mFirstAttached;
}

ModulationEntry* HB_AudioObject::getLastAttachedObject()
{
    return mLastAttached;
}

bool HB_AudioObject::wantsModulatedCopy()
{
    return true;
}

bool HB_AudioObject::clampsModulatedValues()
{
    return true;
}

int32_t HB_AudioObject::getLinkedModules(HB_AudioObject*** modules)
{
    if (modules) *modules = nullptr;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Latency

int32_t HB_AudioObject::getLatency()
{
    return mLatency;
}

bool HB_AudioObject::getBypassLatencyFlag()
{
    return false;
}

int16_t HB_AudioObject::getBypassLatency()
{
    return 0;
}

int32_t HB_AudioObject::getReportedLatency()
{
    // Sums this module and the siblings after it, and for a circuit its contents as well; children
    // of other modules are not added. A disabled module counts only with its bypass latency, if it
    // has one: an enabled module with 32 followed by a disabled one with bypass latency 16 gives
    // 48.
    int32_t latency = 0;
    if (isIDEnabled())
        latency = getLatency();
    else if (getBypassLatencyFlag())
        latency = getBypassLatency();
    if (HB_AudioObject* next = getNextSiblingModule()) latency += next->getReportedLatency();
    if (isCircuit())
        if (HB_AudioObject* child = getFirstChildModule()) latency += child->getReportedLatency();
    return latency;
}

// ---------------------------------------------------------------------------------------------
// Running

HB_ProcessFunction HB_AudioObject::getProcessFunction(globalData*)
{
    return &baseProcess;
}

void HB_AudioObject::process(int32_t*, int32_t*, circuitModule*, globalData*) noexcept
{
}

void HB_AudioObject::accountProcessingTime(int32_t count, uint64_t elapsedNs, const globalData& g) noexcept
{
    if (count <= 0) return;
    // Voice lanes measure the same module at once: the figures are relaxed atomics, and a sum
    // lost at a period's end only blurs one report.
    constexpr auto relaxed = std::memory_order_relaxed;
    // fetch_add returns the value before the addition, so count is added once more to get the new
    // total.
    const uint64_t units =
        std::atomic_ref<uint64_t>(mUnitTotal).fetch_add(static_cast<uint64_t>(count), relaxed) +
        static_cast<uint64_t>(count);
    std::atomic_ref<uint64_t>(mTimeTotal).fetch_add(elapsedNs, relaxed);
    const uint64_t ratio = elapsedNs / static_cast<uint64_t>(count);
    std::atomic_ref<uint64_t> largest(mLargestRatio);
    if (ratio > largest.load(relaxed)) largest.store(ratio, relaxed);
    std::atomic_ref<uint64_t>(mLastMeasuredTick).store(g.totalTicks, relaxed);
    // about two seconds of audio
    const uint64_t period = static_cast<uint64_t>(static_cast<int64_t>(g.sampleRate) * 2 / 16);
    // The period is counted in units of 16 samples: at 48000 Hz it is 96000 / 16 = 6000 units.
    if (units > period)
    {
        // Reading and clearing happen in one step, so time added by another lane lands either in
        // this report or in the next sum. The divisors turn nanoseconds over two seconds into
        // percent: 400,000,000 / 2000 / 10000 = 20.
        const uint64_t time = std::atomic_ref<uint64_t>(mTimeTotal).exchange(0, relaxed);
        std::atomic_ref<float>(mLoad).store(static_cast<float>(static_cast<double>(time) / 2000.0 / 10000.0),
                                            relaxed);
        std::atomic_ref<uint64_t>(mUnitTotal).store(0, relaxed);
        largest.store(0, relaxed);
    }
}

// ---------------------------------------------------------------------------------------------
// Events

HB_MidiEventChain* HB_AudioObject::collectMidiEventChains(HB_MidiEventChain* tail)
{
    // Flagged modules are appended in pre-order and the new tail is handed on through the
    // recursion, so the return value is the last element linked. With a null tail nothing is
    // linked and null comes back.
    if ((mClassFlags & kAOFlagMidiEvents) != 0 && tail)
    {
        tail->setNextMidiChain(this);
        tail = this;
    }
    if (HB_AudioObject* child = getFirstChildModule()) tail = child->collectMidiEventChains(tail);
    if (HB_AudioObject* next = getNextSiblingModule()) return next->collectMidiEventChains(tail);
    return tail;
}

HB_GateEventChain* HB_AudioObject::collectGateEventChains(HB_GateEventChain* tail)
{
    // The same walk under its own flag: both chains follow tree order but may contain different
    // modules.
    if ((mClassFlags & kAOFlagGateEvents) != 0 && tail)
    {
        tail->setNextGateChain(this);
        tail = this;
    }
    if (HB_AudioObject* child = getFirstChildModule()) tail = child->collectGateEventChains(tail);
    if (HB_AudioObject* next = getNextSiblingModule()) return next->collectGateEventChains(tail);
    return tail;
}

void HB_AudioObject::receiveCommand(const char*, const char*)
{
}

uint64_t HB_AudioObject::getChannelsRead(const circuitModule&, uint64_t)
{
    // Claiming all channels is the cautious default; a module that reads fewer has to override
    // this to say so.
    return kAllChannels;
}

uint64_t HB_AudioObject::getChannelsReadFor(const circuitModule& record, uint64_t firsts, uint64_t)
{
    // Falls back to the general answer, so a module that overrides only getChannelsRead is covered
    // here too.
    return getChannelsRead(record, firsts);
}

uint64_t HB_AudioObject::spreadChannels(uint64_t firsts, int32_t width) noexcept
{
    uint64_t channels = 0;
    // Takes the lowest set bit as a first channel, marks width channels from there, then clears
    // that bit with bits - 1. First channels 0 and 2 with width 2 give channels 0 to 3;
    // overlapping ranges merge, and a width of 0 gives none.
    for (uint64_t bits = firsts; bits != 0; bits &= bits - 1)
        for (int32_t k = 0; k < width; ++k)
            channels |= channelBit(std::countr_zero(bits) + k);
    return channels;
}

void HB_AudioObject::setSideChainBuffer(int32_t sideChain)
{
    HB_STD::debugPrint(
        "ALERT! HB_AudioObject::setSideChainBuffer called on side chain agnostic module %s SideChain: %d\n",
        mFullName, sideChain);
}

// ---------------------------------------------------------------------------------------------
// Diagnostics

void HB_AudioObject::printDiagnostics()
{
    static constexpr const char* kRule =
        "--------------------------------------------------------------------";
    std::printf("\n%s\nDataDiagnostics Object %s:\n%s\n\n", kRule, mFullName, kRule);
    std::fflush(stdout);
}

void HB_AudioObject::setTestValuePointer(float* value)
{
    // Only the address is kept, so the value must stay alive for as long as printTestValue may be
    // called.
    mTestValue = value;
}

void HB_AudioObject::printTestValue(const char* text)
{
    // A missing pointer is reported, but a value of exactly zero prints nothing, which keeps
    // silent stretches out of the output.
    if (!mTestValue)
        std::printf("#TEST# NULL @ %s - (%s)\n", text ? text : "", mFullName);
    else if (*mTestValue != 0.f)
        std::printf("#TEST# %f @ %s - (%s)\n", static_cast<double>(*mTestValue), text ? text : "", mFullName);
    std::fflush(stdout);
}
