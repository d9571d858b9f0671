/*
 * Holds child modules and runs them through a list of records kept in the circuit's data block.
 * Adding a child counts its records and switches, the block's size follows from those counts, and
 * setup lays the block out and fills one record per module, or one per copy when the channels are
 * split. The run list then names the records to run and their order. Parameter changes go to the
 * owner as routing changes, or flip a record's process bit together with a fade. Edits of the run
 * list raise a counter that makes remembered run positions stale.
 */
#include "Model/HB_Circuit.h"

#include "Core/Params/HB_ConstantTables.h"
#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/System/HB_STD_Memory.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_ParameterProcessor.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

namespace
{

constexpr uint32_t kCircuitFlags = kAOFlagCircuit | kAOFlagMidiEvents;
constexpr uint32_t kSwitchFlags = 0x84; // automatable, reports changes to the circuit
constexpr int kSwitchNameChars = 6;     // characters of the module name in a switch's short name

// Rounds up to a multiple of 16: 33 becomes 48, while 32 stays 32.
int32_t roundUpCircuitBytes(int32_t bytes)
{
    return (bytes + 15) & ~15;
}

// Starting point for every switch entry. setupParameterTable copies it, and setupPlainRecords then
// writes the module's name into the copy, so the shared description itself stays unnamed.
const HB_parameter& activeSwitchTemplate()
{
    static const HB_parameter description =
        HB_parameter("#", "Active ", kUnitGeneric).withIntRange(0, 1, 1).withFlags(kSwitchFlags);
    return description;
}

const HB_parameter& syncTriggerDescription()
{
    static const HB_parameter description =
        HB_parameter("CiTr", "Sync Trigger", kUnitGeneric).withIntRange(0, 1, 1).withFlags(0x104);
    return description;
}

// The field is a plain integer, so code that tests or changes it after the records are filled goes
// through this atomic view. Setting or clearing one bit is then a single read-modify-write that
// keeps the other bits.
std::atomic_ref<uint32_t> switchesOf(circuitModule& record)
{
    return std::atomic_ref<uint32_t>(record.switches);
}

} // namespace

// Same look-up as the overload that takes a record pointer, but the caller has already chosen the
// first channel. With first 4 and two channels, channel 1 gives 5; channel 2 is logged and still
// gives 6.
int32_t GetBufferChannelOffset(const circuitModule& record, int32_t first, int32_t channel) noexcept
{
    if (record.numChannels == 0)
    {
        HB_STD::debugPrint("Zero Channels means we don't have any per bus... that is can't work");
        return first;
    }
    if (channel >= record.numChannels)
        HB_STD::debugPrint("GetBufferChannelOffset: channel is out of range (%d vs %d)", channel,
                           int32_t(record.numChannels));
    return first + channel;
}

// ---------------------------------------------------------------------------------------------
// Construction and tree

HB_CircuitObject::HB_CircuitObject(HB_AudioMan* owner, const char* name, int32_t channels,
                                   int32_t channelBase)
    : HB_AudioObject(owner, name), mChannels(channels), mChannelBase(channelBase)
{
    setModuleProperties(kCircuitFlags, 0, channels, 0, 0);
}

HB_CircuitObject::~HB_CircuitObject()
{
    // Only the storage is released and no HB_parameter destructor runs, so that type must not come
    // to own anything that needs freeing.
    if (mParameterTable) HB_STD::trackedFree(mParameterTable, __FILE__, __LINE__);
}

// Counts here decide the size of the data block and the parameter table, so children have to be
// added before either is made. A refused child is not attached to the tree, and the caller learns
// of it only from the log.
void HB_CircuitObject::add(HB_Tree* child)
{
    HB_AudioObject* module = asModule(child);
    if (!module) return;
    if (module->getNumChannels() > mChannels)
    {
        HB_STD::debugPrint("CIRCUIT ERROR: AudioObject %s needs more Channels than available! %d vs %d",
                           module->getName(), module->getNumChannels(), mChannels);
        return;
    }
    HB_AudioObject::add(module);
    const uint32_t flags = module->getClassFlags();
    // The split mode is read at this moment: setChannelSplit has to come before the first child,
    // or the record count will not match what setup fills in.
    if ((flags & kAOFlagSplittable) != 0 && mChannelSplit)
    {
        // a module without channels runs once
        const int32_t copies = module->getNumChannels() > 0 ? mChannels / module->getNumChannels() : 1;
        module->setVoiceCount(copies);
        mRecordCount += copies;
    }
    else
        ++mRecordCount;
    if ((flags & kAOFlagActiveSwitch) != 0)
    {
        raiseParameterCount(1);
        ++mCircuitParameterCount;
        ++mActiveSwitchCount;
    }
}

circuitModule* HB_CircuitObject::getRecord(int32_t index)
{
    DataHeader* header = getDataHeader();
    if (!header || !header->records || index < 0 || index >= header->recordCount) return nullptr;
    return &header->records[index];
}

// Gives the first match. In a split circuit that is copy 0 of the module, so callers that change
// the record found leave the other copies as they were.
int32_t HB_CircuitObject::findRecord(HB_AudioObject* module)
{
    DataHeader* header = getDataHeader();
    if (!header || !header->records || !module) return -1;
    for (int32_t i = 0; i < header->recordCount; ++i)
        if (header->records[i].module == module) return i;
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Memory and setup

int32_t HB_CircuitObject::getVoiceDataSize()
{
    return kVoiceDataSize;
}

// Has to cover exactly what setup carves out of the block: the header, the switches, then the
// records and one 4-byte run-list entry for each. A new array in setup needs its bytes added here
// too.
int32_t HB_CircuitObject::getDataSize()
{
    const int32_t perRecord = static_cast<int32_t>(sizeof(circuitModule)) + 4; // record and run-list entry
    return roundUpCircuitBytes(kHeaderSize + perRecord * mRecordCount +
                     static_cast<int32_t>(sizeof(ActiveSwitch)) * mActiveSwitchCount);
}

// Fixes the parameter order that the index arithmetic elsewhere relies on: routings first, then
// active switches, then the sync trigger last. With 2 routings and 3 switches, the switches are 2
// to 4 and the trigger is 5.
void HB_CircuitObject::setupParameterTable()
{
    const int32_t routingCount = getRoutingCount();
    const int32_t total = routingCount + mActiveSwitchCount + (mSyncTrigger ? 1 : 0);
    if (mParameterTable) HB_STD::trackedFree(mParameterTable, __FILE__, __LINE__);
    mParameterTable = nullptr;
    mParameterTableSize = 0;
    if (total == 0) return;
    mParameterTable = static_cast<HB_parameter*>(
        HB_STD::trackedMalloc(sizeof(HB_parameter) * static_cast<size_t>(total), 16, __FILE__, __LINE__));
    mParameterTableSize = total;
    // The memory is raw, so each entry is built in place by copy construction rather than
    // assigned.
    for (int32_t i = 0; i < routingCount; ++i)
        new (&mParameterTable[i]) HB_parameter(mRouting[static_cast<size_t>(i)].description);
    for (int32_t j = 0; j < mActiveSwitchCount; ++j)
    {
        HB_parameter* entry = new (&mParameterTable[routingCount + j]) HB_parameter(activeSwitchTemplate());
        entry->paramNumber = routingCount + j;
    }
    if (mSyncTrigger) new (&mParameterTable[total - 1]) HB_parameter(syncTriggerDescription());
}

// Expects the children and routing parameters to be complete. The parameter table is built even
// without a data block; everything after that writes into the block and is skipped when there is
// none.
void HB_CircuitObject::setup(globalData* g)
{
    setupParameterTable();
    mGlobals = g;
    DataHeader* header = getDataHeader();
    if (!header) return; // no memory assigned
    // The cursor walks the block in the order switches, records, run list. The two counts must
    // still be the ones getDataSize used, or the arrays would run past the block.
    uint8_t* cursor = reinterpret_cast<uint8_t*>(header) + kHeaderSize;
    header->activeSwitches = nullptr;
    if (mActiveSwitchCount != 0)
    {
        header->activeSwitches = reinterpret_cast<ActiveSwitch*>(cursor);
        cursor += sizeof(ActiveSwitch) * static_cast<size_t>(mActiveSwitchCount);
    }
    header->records = reinterpret_cast<circuitModule*>(cursor);
    cursor += sizeof(circuitModule) * static_cast<size_t>(mRecordCount);
    header->runList = reinterpret_cast<int32_t*>(cursor);
    cursor += sizeof(int32_t) * static_cast<size_t>(mRecordCount);
    header->recordCount = mRecordCount;
    header->runCount = mRecordCount;
    // The run list is new, so positions remembered by findRunPosition must not match any more.
    countRunEdit();
    header->circuitIndex = getCircuitIndex();
    const uintptr_t end = (reinterpret_cast<uintptr_t>(cursor) + 15) & ~uintptr_t(15);
    header->freeArea = reinterpret_cast<uint8_t*>(end);
    // The end mark in the first place makes the collected list empty.
    header->collected[0] = kCollectedEnd;

    // children's voice data begins right after the circuit's 32 bytes
    if (uint8_t* voice = static_cast<uint8_t*>(getVoiceData(0)))
    {
        // Rounded up to 16 bytes: a voice at 0x1008 ends its own 32 bytes at 0x1028, so the
        // children begin at 0x1030. The address is stored as bytes at offset 16 of the circuit's
        // voice data.
        const uintptr_t children =
            (reinterpret_cast<uintptr_t>(voice) + kVoiceDataSize + 15) & ~uintptr_t(15);
        std::memcpy(voice + 16, &children, sizeof(children));
    }

    // Keeps the number of switches the array was laid out for, as the member is about to become
    // the running index of the next free switch.
    const int32_t switchCapacity = mActiveSwitchCount;
    mActiveSwitchCount = 0; // counted again while the records are filled
    if (mChannelSplit)
        setupSplitRecords(*header, g);
    else
        setupPlainRecords(*header, g, switchCapacity);
    header->activeSwitchCount = mActiveSwitchCount;
    if (header->runCount > kMaxCollected)
    {
        // the collected list that the render runs holds 127 records: rather than run a part of
        // the circuit without a word, it runs nothing
        HB_STD::debugPrint("ERROR: circuit %s has %d records to run, more than %d; it is switched off",
                           getName(), header->runCount, kMaxCollected);
        header->runCount = 0;
    }
}

// Sets up one record for one copy of a module. Copies share the module's data block but have their
// own voice data. Input, output and third offsets stay zero here; the callers set the first two.
void HB_CircuitObject::fillRecord(circuitModule& record, HB_AudioObject* module, int32_t copy, globalData* g)
{
    // Clearing everything first leaves the record with no fade running and thirdOffset at channel
    // 0.
    std::memset(static_cast<void*>(&record), 0, sizeof(record));
    record.module = module;
    record.process = module->getProcessFunction(g);
    record.voiceData = module->getVoiceData(copy);
    record.dataBlock = module->getDataBlock();
    record.numChannels = static_cast<uint8_t>(module->getNumChannels());
    record.switches = 3;
    record.displayFlag = 1;
    record.fadeTime = circuitModule::kDefaultFadeTime;
}

// Gives each splittable module one record per whole copy, side by side in the channels, and other
// modules one record at offset 0. With 5 channels and a module 2 wide, add counted 5 / 2 = 2
// copies; here they get offsets 0 and 2, and since 4 + 2 exceeds 5 the walk moves to the next
// child.
void HB_CircuitObject::setupSplitRecords(DataHeader& header, globalData* g)
{
    HB_AudioObject* child = getFirstChildModule();
    int32_t copy = 0;
    int32_t offset = 0;
    for (int32_t i = 0; i < mRecordCount && child; ++i)
    {
        const bool splittable =
            (child->getClassFlags() & kAOFlagSplittable) != 0 && child->getNumChannels() > 0;
        const int32_t width = splittable ? child->getNumChannels() : mChannels;
        header.runList[i] = i;
        circuitModule& record = header.records[i];
        fillRecord(record, child, copy, g);
        record.inputOffset = static_cast<uint8_t>(offset);
        record.outputOffset = static_cast<uint8_t>(offset);
        offset += width;
        // Move on once no further whole copy fits: a module never gets more records than copies.
        if (offset + width > mChannels)
        {
            child = child->getNextSiblingModule();
            copy = 0;
            offset = 0;
            // The children ran out before the counted records did. The remaining records are left
            // unfilled, so the message reports both numbers.
            if (!child && i + 1 != mRecordCount)
            {
                std::printf("ERROR: %d CircuitModules set up, %d expected\n", i + 1, mRecordCount);
                std::fflush(stdout);
                return;
            }
        }
        else
            ++copy;
    }
}

// One record per child in tree order, placed at the module's own channels shifted by the channel
// base. Modules with an active switch also get a switch paired with their record.
void HB_CircuitObject::setupPlainRecords(DataHeader& header, globalData* g, int32_t switchCapacity)
{
    const int32_t routingCount = getRoutingCount();
    HB_AudioObject* module = getFirstChildModule();
    for (int32_t i = 0; i < mRecordCount && module; ++i, module = module->getNextSiblingModule())
    {
        header.runList[i] = i;
        circuitModule& record = header.records[i];
        fillRecord(record, module, 0, g);
        record.inputOffset = static_cast<uint8_t>(module->getFirstChannel() + mChannelBase);
        record.outputOffset = static_cast<uint8_t>(module->getSecondChannel() + mChannelBase);
        // only the switches counted when their modules were added have room
        if ((module->getClassFlags() & kAOFlagActiveSwitch) == 0 || !mParameterTable ||
            mActiveSwitchCount >= switchCapacity)
            continue;
        const int32_t tableIndex = routingCount + mActiveSwitchCount;
        // The state starts at 0, and i ties the switch to its record, which is how
        // parameterChanged finds the record again. Switch and record numbers differ as soon as a
        // module without a switch comes earlier.
        header.activeSwitches[mActiveSwitchCount] = ActiveSwitch{0, i};
        HB_parameter& entry = mParameterTable[tableIndex];
        entry.paramNumber = i;
        entry.moduleParamNumber = i;
        char shortName[HB_parameter::kShortNameSize] = "#";
        // The name stops at a colon or after six characters: a module called "Chorus:1" gives
        // "#Chorus", and below "Active #Chorus".
        for (int c = 0; c < kSwitchNameChars && module->getName()[c] != 0 && module->getName()[c] != ':'; ++c)
            shortName[c + 1] = module->getName()[c];
        std::memcpy(entry.shortName, shortName, sizeof(entry.shortName));
        char longName[HB_parameter::kLongNameSize];
        HB_STD::sprintv(longName, "Active %s", shortName);
        std::memcpy(entry.longName, longName, sizeof(entry.longName));
        ++mActiveSwitchCount;
    }
}

// Second chance for modules that had no process function while setup filled the records. Functions
// already present are kept.
void HB_CircuitObject::init()
{
    DataHeader* header = getDataHeader();
    if (!header || !header->records) return;
    for (int32_t i = 0; i < header->recordCount; ++i)
    {
        circuitModule& record = header->records[i];
        if (!record.process && record.module) record.process = record.module->getProcessFunction(mGlobals);
    }
}

// ---------------------------------------------------------------------------------------------
// Configuration

void HB_CircuitObject::setChannelSplit(bool on)
{
    mChannelSplit = on;
}

// Setting the same state twice must not change the parameter count again, hence the early return.
// The table gets its trigger entry only in setup.
void HB_CircuitObject::setSyncTriggerEnabled(bool on)
{
    if (on == mSyncTrigger) return;
    mSyncTrigger = on;
    raiseParameterCount(on ? 1 : -1);
}

// Returns the routing index, which is also the parameter index because routings come first, or -1
// when all places are taken. Every routing added moves the switches and the sync trigger up by
// one. Three options give the range 0 to 2.
int32_t HB_CircuitObject::addRoutingParameter(int32_t optionCount, const char* longName, int32_t defaultValue)
{
    const int32_t k = getRoutingCount();
    if (k >= kMaxRoutingParameters)
    {
        HB_STD::debugPrint("ALERT! HB_CircuitObject::addRoutingParameter: %s has no room for routing %d",
                           getName(), k + 1);
        return -1;
    }
    char shortName[HB_parameter::kShortNameSize];
    char name[HB_parameter::kLongNameSize];
    // The first routing has no number and later ones count from 2, so the short names run CrcR,
    // CrcR2, CrcR3.
    if (k == 0)
        HB_STD::sprintv(shortName, "CrcR");
    else
        HB_STD::sprintv(shortName, "CrcR%d", k + 1);
    if (longName && longName[0] != 0)
        HB_STD::sprintv(name, "%s", longName);
    else if (k == 0)
        HB_STD::sprintv(name, "Circuit Routing");
    else
        HB_STD::sprintv(name, "Circuit Routing %d", k + 1);
    const HB_parameter description = HB_parameter(shortName, name, kUnitGeneric)
                                         .withIntRange(0, optionCount - 1, defaultValue)
                                         .withFlags(kSwitchFlags);
    mRouting.push_back(RoutingItem{optionCount, nullptr, description});
    raiseParameterCount(1);
    ++mCircuitParameterCount;
    return k;
}

// Only the pointer is kept: the array has to outlive its use by the circuit and hold as many names
// as the optionCount given to addRoutingParameter.
void HB_CircuitObject::setRoutingOptionNames(int32_t routingIndex, const HB_Name32* names)
{
    if (routingIndex < 0 || routingIndex >= getRoutingCount()) return;
    mRouting[static_cast<size_t>(routingIndex)].optionNames = names;
}

int32_t HB_CircuitObject::getRoutingValue(int32_t routingIndex)
{
    DataHeader* header = getDataHeader();
    if (!header || routingIndex < 0 || routingIndex >= kMaxRoutingParameters) return 0;
    return header->routingValues[routingIndex];
}

// Shortens or restores the run list without touching its entries. Rebuilding a routing starts with
// a count of 0, after which each setModule call appends one record.
void HB_CircuitObject::setRunCount(int32_t count)
{
    DataHeader* header = getDataHeader();
    if (!header) return;
    // the run list has one entry per record, and the render collects at most kMaxCollected
    header->runCount = count < 0 ? 0 : (count > header->recordCount ? header->recordCount : count);
    // Counted even if the number is unchanged, because the entries may be about to be rewritten.
    countRunEdit();
    if (header->runCount > kMaxCollected)
    {
        HB_STD::debugPrint("ERROR: circuit %s has %d records to run, more than %d; it is switched off",
                           getName(), header->runCount, kMaxCollected);
        header->runCount = 0;
    }
}

uint64_t HB_CircuitObject::getChannelsRead(const circuitModule& record, uint64_t firsts)
{
    return getChannelsReadFor(record, firsts, kAllChannels);
}

// Collects the channels that matter for the wanted ones by walking the records until nothing is
// added. The circuit's own record and first channels are not needed, as its children's records
// hold the real offsets. Without records the answer is all channels, so that no reader is
// overlooked.
uint64_t HB_CircuitObject::getChannelsReadFor(const circuitModule&, uint64_t, uint64_t wanted)
{
    DataHeader* header = getDataHeader();
    if (!header || !header->records) return kAllChannels;
    // the channels that count only grow, so the walk ends once a pass adds none
    uint64_t channels = 0;
    // One pass is not enough when a source runs before its user. Say one-channel record A goes
    // from 2 to 3, B from 3 to 0, and 0 is wanted. Pass one finds B and adds 3; pass two finds
    // that A writes 3 and adds 2; pass three adds nothing and ends the loop. With 64 bits that
    // only get set, the loop must end.
    uint64_t before = 0;
    do
    {
        before = channels;
        for (int32_t i = 0; i < header->recordCount; ++i)
        {
            const circuitModule& record = header->records[i];
            if (!record.module) continue;
            const uint64_t firsts = getRecordFirsts(record);
            const int32_t faded = std::clamp(record.module->getNumChannels(), 0, kMaxFadeChannels);
            // Channels found so far count as wanted too, which is what carries the search from a
            // record back to those feeding it.
            const uint64_t counted = wanted | channels;
            channels |= record.module->getChannelsReadFor(record, firsts, counted);
            // Goes beyond what the module itself reports: if the record's output, spread over its
            // width, touches a counted channel, its input, output and third channels all count.
            if ((spreadChannels(getFadeOutputFirsts(record), faded) & counted) != 0)
                channels |= spreadChannels(firsts, faded);
        }
    } while (channels != before);
    return channels;
}

// A record that never had thirdOffset set still contributes channel 0 here, since the field starts
// at zero.
uint64_t HB_CircuitObject::getRecordFirsts(const circuitModule& record)
{
    return channelBit(record.inputOffset) | channelBit(record.outputOffset) | channelBit(record.thirdOffset);
}

uint64_t HB_CircuitObject::getFadeOutputFirsts(const circuitModule& record)
{
    return channelBit(record.outputOffset);
}

// Appends a record to the run list and moves it to the given channels. It fails while the list is
// full, which is its state after setup, so setRunCount has to lower the count first. Call order
// becomes run order.
void HB_CircuitObject::setModule(const char* fullName, int32_t inputOffset, int32_t outputOffset)
{
    DataHeader* header = getDataHeader();
    const int32_t index = findRecord(findByFullName(getFirstChildModule(), fullName));
    // A missing header makes findRecord return -1, so the first test also protects the header
    // reads that follow it.
    if (index < 0 || header->runCount >= header->recordCount || header->runCount >= kMaxCollected)
    {
        HB_STD::debugPrint("HB_CircuitObject::setModule( '%s' ) failed\n", fullName ? fullName : "");
        return;
    }
    header->runList[header->runCount] = index;
    header->records[index].inputOffset = static_cast<uint8_t>(inputOffset);
    header->records[index].outputOffset = static_cast<uint8_t>(outputOffset);
    ++header->runCount;
    countRunEdit();
}

// Moves a record without changing whether or when it runs. An index of 0 or more proves that the
// header and records exist, so they are used without another test.
bool HB_CircuitObject::setChannelOffsets(const char* fullName, int32_t inputOffset, int32_t thirdOffset,
                                         int32_t outputOffset)
{
    const int32_t index = findRecord(findByFullName(getFirstChildModule(), fullName));
    if (index < 0)
    {
        HB_STD::debugPrint("Error: HB_CircuitObject::setChannelOffsets() no module %s found",
                           fullName ? fullName : "");
        return false;
    }
    circuitModule& record = getDataHeader()->records[index];
    record.inputOffset = static_cast<uint8_t>(inputOffset);
    record.outputOffset = static_cast<uint8_t>(outputOffset);
    record.thirdOffset = static_cast<uint8_t>(thirdOffset);
    return true;
}

int32_t HB_CircuitObject::getChannelBase()
{
    return mChannelBase;
}

// Records that are already filled keep their offsets; the base is added only when setup fills
// them.
void HB_CircuitObject::setChannelBase(int32_t base)
{
    mChannelBase = base;
}

// ---------------------------------------------------------------------------------------------
// Parameters

const HB_parameter* HB_CircuitObject::getParamInfo(int32_t index)
{
    if (index < 0 || index >= getNumParameters()) return nullptr;
    if (mParameterTable) return index < mParameterTableSize ? &mParameterTable[index] : nullptr;
    const int32_t routingCount = getRoutingCount();
    if (index < routingCount) return &mRouting[static_cast<size_t>(index)].description;
    const int32_t j = index - routingCount;
    if (mSyncTrigger && j >= mActiveSwitchCount) return &syncTriggerDescription();
    return &activeSwitchTemplate();
}

// Points at the value itself in the data block, so a write through it changes the routing value or
// switch state that parameterChanged reads next. The sync trigger has no storage here and gives
// null.
void* HB_CircuitObject::getParameterPointer(int32_t index)
{
    DataHeader* header = getDataHeader();
    if (!header || index < 0) return nullptr;
    const int32_t routingCount = getRoutingCount();
    if (index < routingCount) return &header->routingValues[index];
    const int32_t j = index - routingCount;
    if (j < header->activeSwitchCount && header->activeSwitches) return &header->activeSwitches[j].state;
    return nullptr;
}

int32_t HB_CircuitObject::getOptionNames(int32_t index, const HB_Name32** names)
{
    const int32_t routingCount = getRoutingCount();
    if (index >= 0 && index < routingCount && mRouting[static_cast<size_t>(index)].optionNames)
    {
        const RoutingItem& item = mRouting[static_cast<size_t>(index)];
        if (names) *names = item.optionNames;
        return item.optionCount;
    }
    // a routing parameter without names lands here too, with j below 0
    if (index - routingCount < mActiveSwitchCount)
    {
        if (names) *names = kOffOnNames;
        return kNumOffOnNames;
    }
    // The sync trigger ends up here: with 2 routings and 3 switches its index 5 gives 5 - 2 = 3,
    // which is not below 3.
    if (names) *names = nullptr;
    return 0;
}

// The fade fields are written before the atomic change of the bit, so a thread that loads the new
// bit with acquire order also sees the fade that belongs to it. The owner is told last.
void HB_CircuitObject::switchRecord(circuitModule& record, bool on)
{
    if (on)
    {
        beginActivateFade(&record);
        switchesOf(record).fetch_or(circuitModule::kProcessBit);
    }
    else
    {
        beginBypassFade(&record);
        switchesOf(record).fetch_and(~circuitModule::kProcessBit);
    }
    if (HB_AudioMan* owner = getOwner()) owner->countRoutingChange();
}

// Has to follow each change of the run list or its count: the number is part of every stored hint,
// so raising it makes the older ones miss.
void HB_CircuitObject::countRunEdit() noexcept
{
    mRunEdits.fetch_add(1, std::memory_order_relaxed);
    if (HB_AudioMan* owner = getOwner()) owner->countRoutingChange();
}

// The new value must already be in the data block, since only the index is used from the
// arguments. Routing changes are handed to the owner; switch changes are carried out here.
void HB_CircuitObject::parameterChanged(int32_t* index, float*, float*)
{
    if (!index) return;
    const int32_t routingCount = getRoutingCount();
    if (*index >= 0 && *index < routingCount)
    {
        if (HB_AudioMan* owner = getOwner())
            owner->circuitRoutingChanged(this, *index, getRoutingValue(*index));
        return;
    }
    const int32_t j = *index - routingCount;
    DataHeader* header = getDataHeader();
    if (header && header->activeSwitches && j >= 0 && j < header->activeSwitchCount)
    {
        const ActiveSwitch& pair = header->activeSwitches[j];
        circuitModule* record = getRecord(pair.record);
        if (!record) return;
        const bool on = pair.state != 0;
        // Setting a switch to the state its record already has stops here, so that it neither
        // starts a fade nor calls activate again.
        if (on == ((switchesOf(*record).load() & circuitModule::kProcessBit) != 0)) return;
        switchRecord(*record, on);
        if (on && record->module) record->module->activate();
        // Linked modules take the same state as the one switched, whatever theirs was. They get
        // the fade and the bit but no activate call from here.
        HB_AudioObject** linked = nullptr;
        const int32_t count = record->module ? record->module->getLinkedModules(&linked) : 0;
        for (int32_t k = 0; k < count && linked; ++k)
            if (circuitModule* follower = getRecord(findRecord(linked[k]))) switchRecord(*follower, on);
        return;
    }
    if (!mSyncTrigger)
        HB_STD::debugPrint("ALERT: HB_CircuitObject got bypass info for non-existing Module\n");
}

// ---------------------------------------------------------------------------------------------
// Switch fades

void HB_CircuitObject::beginBypassFade(circuitModule* record)
{
    // An activation that has not left position 1 yet is simply cancelled, as the record is still
    // at the bypassed end.
    if (record->fading && record->fadePosition == 1.f)
    {
        record->fading = 0;
        record->fadeDirection = 1;
        return;
    }
    globalData* g = getOwnerGlobalData();
    record->fadeStartTick = g ? static_cast<int64_t>(g->totalTicks) : 0;
    if (!record->fading)
    {
        record->fadePosition = 0.f;
        record->fading = 1;
    }
    record->fadeDirection = 1;
}

// Mirror of beginBypassFade: starts at 1 and heads for 0, the active end. A bypass fade still at
// position 0 is dropped, because the module has not begun to fade out.
void HB_CircuitObject::beginActivateFade(circuitModule* record)
{
    if (record->fading && record->fadePosition == 0.f)
    {
        record->fading = 0;
        record->fadeDirection = 0;
        return;
    }
    globalData* g = getOwnerGlobalData();
    record->fadeStartTick = g ? static_cast<int64_t>(g->totalTicks) : 0;
    if (!record->fading)
    {
        record->fadePosition = 1.f;
        record->fading = 1;
    }
    record->fadeDirection = 0;
}

// ---------------------------------------------------------------------------------------------
// Enabling and messages

bool HB_CircuitObject::isEnabled(int32_t moduleID)
{
    if (HB_AudioObject* parent = getParentModule())
        if (!parent->isEnabled(getModuleID())) return false;
    if (moduleID == 0 || moduleID == getModuleID()) return true;
    DataHeader* header = getDataHeader();
    if (!header || !header->records) return false;
    const int32_t p = findRunPosition(*header, moduleID);
    if (p < 0) return false;
    return (switchesOf(header->records[header->runList[p]]).load() & circuitModule::kProcessBit) != 0;
}

// Finds the first run-list position of a module, trying a remembered position before the scan.
// Modules whose IDs share a hint slot overwrite each other's entry, which costs a scan but not a
// wrong answer, as the stored ID is compared.
int32_t HB_CircuitObject::findRunPosition(const DataHeader& header, int32_t moduleID) noexcept
{
    const auto runsModule = [&](int32_t p)
    {
        const int32_t index = header.runList[p];
        if (index < 0 || index >= header.recordCount) return false;
        const HB_AudioObject* module = header.records[index].module;
        return module && module->getStoredModuleID() == moduleID;
    };
    // Split circuits hold several records of one module: only a scan finds the first.
    std::atomic<uint64_t>* hint =
        mChannelSplit ? nullptr : &mRunPositionHints[static_cast<uint32_t>(moduleID) % kRunPositionHints];
    // Only the low 24 bits fit into a hint.
    const uint64_t edits = mRunEdits.load(std::memory_order_relaxed) & 0xFFFFFFu;
    if (hint)
    {
        // A hint packs the edit number from bit 40, the position in bits 32 to 39 and the ID in
        // the low 32 bits. Edit 5, position 3 and ID 17 are stored as (5 << 40) | (3 << 32) | 17.
        // Being one atomic word, it cannot be read half written.
        const uint64_t h = hint->load(std::memory_order_relaxed);
        const auto p = static_cast<int32_t>((h >> 32) & 0xFF);
        if ((h >> 40) == edits && static_cast<uint32_t>(h) == static_cast<uint32_t>(moduleID) &&
            p < header.runCount && runsModule(p))
            return p;
    }
    for (int32_t p = 0; p < header.runCount; ++p)
    {
        if (!runsModule(p)) continue;
        // The position has 8 bits, so one above 255 is returned without being remembered.
        if (hint && p <= 0xFF)
            hint->store((edits << 40) | (static_cast<uint64_t>(p) << 32) | static_cast<uint32_t>(moduleID),
                        std::memory_order_relaxed);
        return p;
    }
    return -1;
}

// A circuit offers a process function like any other module, which lets it stand as a single
// record inside a parent circuit.
HB_ProcessFunction HB_CircuitObject::getProcessFunction(globalData*)
{
    return &circuitProcess;
}

// Refreshes the stored process functions when a module's choice changes. Null data means all
// records; otherwise those with that data block, which covers every copy of a split module. The
// base class gets each message as well.
void HB_CircuitObject::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    if (message == HB_Message_ProcessChanged)
    {
        DataHeader* header = getDataHeader();
        for (int32_t i = 0; header && header->records && i < header->recordCount; ++i)
        {
            circuitModule& record = header->records[i];
            if (record.module && (!data || record.dataBlock == data))
                record.process = record.module->getProcessFunction(mGlobals);
        }
    }
    else if (message == HB_Message_ProcessorAnnounced)
        keepProcessorHead(dynamic_cast<HB_ParameterProcessor*>(sender));
    HB_AudioObject::receiveMessage(sender, message, value, data);
}

// Takes a processor only if nothing precedes it and it is a direct child of this circuit. A null
// from the cast in receiveMessage is ignored.
void HB_CircuitObject::keepProcessorHead(HB_ParameterProcessor* processor)
{
    // Only the circuit that holds the head walks the chain: a second walk in the same collection
    // would attach every entry twice.
    if (processor && !processor->getPreviousProcessor() && processor->getParent() == this)
        mProcessorHead = processor;
}

// Updates the targets from the head onwards in chain order. The step limit ends the walk even if
// the links form a ring.
void HB_CircuitObject::updateAnnouncedProcessors(globalData* g) noexcept
{
    int32_t steps = 0;
    for (HB_ParameterProcessor* p = mProcessorHead; p && steps < kMaxProcessorChain;
         p = p->getNextProcessor())
    {
        p->updateTargets(g);
        ++steps;
    }
}

// Walks the same chain under the same limit, but only refreshes resting processors and needs no
// global data.
void HB_CircuitObject::refreshRestingProcessors() noexcept
{
    int32_t steps = 0;
    for (HB_ParameterProcessor* p = mProcessorHead; p && steps < kMaxProcessorChain;
         p = p->getNextProcessor())
    {
        p->refreshResting();
        ++steps;
    }
}
