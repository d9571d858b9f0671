// HB_View_Interface: editor messages through the engine's "iCom" module, meta parameter targets,
// parameter locks, the modulation source list and the in-use marks of modulation sources.
#include "Core/Interface/HB_View_Interface.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Control/HB_ViewControl.h"
#include "Engine/Instances/HB_InterCom.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// Bounds a record in both directions: the buffer a message is formatted into, and the length
// handed to the parser when one is read back.
constexpr size_t kInterComRecordSize = 1024;
constexpr int32_t kNoTarget = -1;
// The value -1 has when read as an unsigned 16-bit word. Callers may pass either form for "no
// target"; what gets stored is -1.
constexpr int32_t kNoTargetWord = 65535;
// Only bits 0 to 22 of a usage mask are looked at, so two meters cover 46 sources.
constexpr int kSourcesPerMask = 23;

// A null value reads as 0, so a message count that cannot be fetched means no messages.
float floatAt(const void* value)
{
    return value ? *static_cast<const float*>(value) : 0.f;
}

// A usage meter carries its mask as the raw bits of its float value.
uint32_t usageMask(HB_View_Interface& bridge, int32_t parameter)
{
    const void* value = parameter >= 1 ? bridge.getParameterValue(parameter) : nullptr;
    // Without a meter all bits are set, so sources show as in use rather than wrongly idle.
    if (!value) return 0xFFFFFFFFu;
    uint32_t bits;
    // Copies the bits unchanged. A cast would convert the number instead: 1.0f has the bits
    // 0x3F800000, but casts to 1.
    std::memcpy(&bits, value, sizeof bits);
    return bits;
}

// Group names reach every object of their class bits, or the view manager alone when it is one
// of them; any other addressee is the name of one GUI object.
void dispatchInterComMessage(HB_ViewMan* viewMan, const HB_InterComObject::Message& message,
                             int32_t addressees)
{
    uint32_t groups = 0;
    bool viewManAddressed = false;
    // Indexed by addressee, so the count passed in must not exceed kMaxReceivers.
    bool handled[HB_InterComObject::kMaxReceivers] = {};
    for (int32_t a = 0; a < addressees; ++a)
        for (int k = 0; k < HB_InterComObject::kNumClassNames; ++k)
            if (std::strcmp(message.receivers[a], HB_InterComObject::kClassNames[k]) == 0)
            {
                // The bit number is the index in kClassNames: a match at index 3 adds 8. Several
                // group names in one message add up to one mask and so to one broadcast.
                groups |= 1u << k;
                handled[a] = true;
                viewManAddressed |= std::strcmp(message.receivers[a], "ViewMan") == 0;
            }
    if (!viewMan) return;
    if (groups && viewManAddressed)
        viewMan->receiveCom(message.subject, message.value);
    else if (groups)
        viewMan->broadcastMessage(groups, HB_View_Interface::kMessageInterComGroup, 0, nullptr);
    for (int32_t a = 0; a < addressees; ++a)
    {
        // A name already taken as a group is not looked up again as an object name. Without a root
        // control there is no tree to search.
        if (handled[a] || !viewMan->getRootControl()) continue;
        if (HB_GuiObject* target = HB_GuiObject::findByName(viewMan->getRootControl(), message.receivers[a]))
            target->receiveCom(message.subject, message.value);
    }
}

} // namespace

void HB_View_Interface::sendInterComMessage(const char* addressee, const char* subject, const char* data)
{
    const HB_parameter* message = findParameter("iCom", "iMSG");
    // A null string counts as empty and passes; exactly kInterComFieldLength characters are still
    // accepted. The addressee below is measured as a whole, so a list such as "VAzad,GC1" counts
    // with its comma.
    if (std::strlen(subject ? subject : "") > kInterComFieldLength)
    {
        HB_STD::debugPrint(
            "this subject string will explode in your face (32 chars max). will return instead.. "
            "it's for your own good. trust me.");
        return;
    }
    if (std::strlen(addressee ? addressee : "") > kInterComFieldLength)
    {
        HB_STD::debugPrint(
            "this addressee string will explode in your face (32 chars max). will return instead.. "
            "it's for your own good. trust me.");
        return;
    }
    if (!message)
    {
        HB_STD::debugPrint("CAN'T FIND iCom:iMSG");
        return;
    }
    char record[kInterComRecordSize];
    HB_InterComObject::formatInterComMessage(record, sizeof record, addressee ? addressee : "",
                                             subject ? subject : "", data ? data : "");
    view_setParameter(message->paramNumber, record);
}

// Finds the two queue parameters by name once and keeps their numbers until the count of
// parameters or modules changes.
const HB_View_Interface::InterComPlaces& HB_View_Interface::interComPlaces()
{
    const int32_t parameters = getNumParameters(), modules = getNumModules();
    if (mInterCom.parameters == parameters && mInterCom.modules == modules) return mInterCom;
    // The new counts are stored together with -1 before the lookup, so a failed search is
    // remembered too and is neither repeated nor reported on every tick.
    mInterCom = {parameters, modules, -1, -1};
    const HB_parameter* queued = findParameter("iCom", "MSGqd");
    const HB_parameter* transmit = findParameter("iCom", "iMSGt");
    // Both numbers are set or neither is, which is why the caller needs to test only the queued
    // one.
    if (!queued || !transmit)
        HB_STD::debugPrint("can't find InterCom message queue parameter");
    else
        mInterCom.queued = queued->paramNumber, mInterCom.transmit = transmit->paramNumber;
    return mInterCom;
}

void HB_View_Interface::receiveInterComMessages()
{
    // read before the queue: a message posted after it moves the stamp again
    const uint64_t news = getEditorNewsStamp();
    if (news == mInterComNewsSeen) return;
    const InterComPlaces& places = interComPlaces();
    // Returns without marking the news as seen, so the same stamp is tried again on the next call.
    // A count that cannot be read below is handled the same way.
    if (places.queued < 0) return;
    // the count is a meter the engine writes atomically: a tick with nothing posted takes no lock
    const void* count = getParameterValue(places.queued);
    if (!count)
    {
        HB_STD::debugPrint("can't get InterCom message queue value");
        return;
    }
    if (static_cast<int>(floatAt(count)) <= 0)
    {
        mInterComNewsSeen = news;
        return;
    }
    // the engine queues under the same mutex: no record is half written while we read, and every
    // post the stamp counted is in the count read below
    std::lock_guard<std::mutex> guard(HB_InterComObject::interComMutex);
    mInterComNewsSeen = news;
    // Read again under the lock, since messages may have been added after the first look.
    const int n = static_cast<int>(floatAt(getParameterValue(places.queued)));
    HB_InterComObject::Message message;
    for (int k = 0; k < n; ++k)
    {
        // Asked anew in each pass, because the loop takes one record per call for n queued
        // messages. Fetching the pointer once before the loop would parse the same text n times.
        const auto* text = static_cast<const char*>(getParameterValue(places.transmit));
        if (!text) continue;
        const int32_t addressees =
            HB_InterComObject::parseInterComMessage(message, text, static_cast<int32_t>(kInterComRecordSize));
        mInterComSubject = message.subject;
        mInterComData = message.value;
        // Runs with interComMutex held. A std::mutex is not recursive, so a handler reached from
        // here must not lock it again on this thread.
        dispatchInterComMessage(getViewMan(), message, addressees);
    }
    // The message ends with this call, so the two members must not go on referring to it.
    mInterComSubject = nullptr;
    mInterComData = nullptr;
}

HB_parameter* HB_View_Interface::editableDescription(int32_t index)
{
    // The descriptions are the editor's own copies, read and edited on the GUI thread only: the
    // lock bit and the meta ranges live there, and the engine learns of them through messages
    // and values.
    return const_cast<HB_parameter*>(getParamInfo(index, false));
}

void HB_View_Interface::lockParameter(const HB_parameter* description, bool lock)
{
    // The caller's description serves only for its number; the change is made in the copy looked
    // up here.
    HB_parameter* editable = description ? editableDescription(description->paramNumber) : nullptr;
    if (!editable) return;
    // Already in the wanted state: no message goes out. Past this test the bit is known to differ,
    // so flipping it below sets the right state.
    if (((editable->flags & kParamFlagLocked) != 0) == lock) return;
    editable->flags ^= kParamFlagLocked;
    char index[16];
    HB_STD::sprintv(index, "%d", editable->paramNumber);
    sendInterComMessage("VAzad,GC1", lock ? "lock Parameter" : "unlock Parameter", index);
}

// --- meta parameters ---

int32_t HB_View_Interface::getNumMetaParameters()
{
    // Restarts the walk of getNextMetaParameterName, so call this before going through the names.
    mMetaCursor = 0;
    return mNumMetaParameters;
}

// Steps on from the last hit to the next parameter of continuous type and wraps at the end. The
// cursor moves before it tests: with 5 parameters and the cursor at 0 the order is 1, 2, 3, 4, 0.
// Since it wraps, the caller has to stop by count; "NoMeta" comes back only if a full round finds
// none.
const char* HB_View_Interface::getNextMetaParameterName()
{
    const int32_t n = getNumParameters();
    if (n <= 0) return "NoMeta";
    int32_t index = mMetaCursor;
    for (int32_t step = 0; step < n; ++step)
    {
        index = index + 1 < n ? index + 1 : 0;
        const HB_parameter* info = getParamInfo(index, false);
        // The kind sits in the low byte of type; the higher bits are masked off before comparing.
        if (info && (info->type & 0xFF) == k_continuous)
        {
            mMetaCursor = index;
            return info->longName;
        }
    }
    mMetaCursor = index;
    return "NoMeta";
}

namespace
{

const HB_parameter* metaSlotParameter(HB_View_Interface& bridge, const char* prefix, int32_t meta,
                                      int32_t slot)
{
    char name[24];
    // Names count from 1: prefix "MT", meta 0 and slot 2 give "MT13". There is no separator, so
    // the names stay unambiguous only while both numbers have one digit: 1 and 11 would read the
    // same as 11 and 1.
    HB_STD::sprintv(name, "%s%d%d", prefix, meta + 1, slot + 1);
    return bridge.findParameter("VAzad", name);
}

} // namespace

int32_t HB_View_Interface::getModulationTarget(int32_t meta, int32_t slot)
{
    const HB_parameter* target = metaSlotParameter(*this, "MT", meta, slot);
    return target ? static_cast<int32_t>(floatAt(getParameterValue(target->paramNumber))) : -1;
}

// Assigns, clears or toggles a target, despite its name. With slot -1 it picks the slot itself;
// then it stores the target, updates the info display and resets the two amounts that belong to
// the slot.
void HB_View_Interface::getModulationTargetName(int32_t meta, int32_t target, int32_t slot)
{
    if (target >= 1 && target <= 65534 && slot == -1)
        for (int32_t s = mNumMetaTargets - 1; s >= 0; --s)
        {
            const int32_t current = getModulationTarget(meta, s);
            if (current == target)
            {
                slot = s;
                target = kNoTarget; // assigning it again takes it off
                break;
            }
            // Going downwards leaves the lowest free slot as the result. With slots holding 40,
            // -1, -1, target 52 lands in slot 1, while target 40 matches slot 0 and is taken off.
            if (current == kNoTarget) slot = s;
        }
    // Also reached when a clear request, or a target outside 1 to 65534, comes without a slot.
    if (slot < 0) return; // every slot taken
    const HB_parameter* mt = metaSlotParameter(*this, "MT", meta, slot);
    if (!mt) return;
    const int32_t v = target == kNoTarget || target == kNoTargetWord ? kNoTarget : target;
    const float vf = static_cast<float>(v);
    view_setParameter(mt->paramNumber, &vf);

    const HB_parameter* targetInfo = v >= 0 ? getParamInfo(v, false) : nullptr;
    if (HB_InfoDisplayRecord* record = getViewMan() ? getViewMan()->getInfoDisplayRecord(0) : nullptr)
    {
        const HB_ModuleInfo* module = getModuleInfo(mt->moduleNumber);
        char text[160];
        if (targetInfo)
            HB_STD::sprintv(text, "%s -> %s", mt->longName, targetInfo->longName);
        else
            HB_STD::sprintv(text, "%s unassigned", mt->longName);
        record->setOwner(module ? module->longName : "");
        record->setTitle(mt->longName);
        record->setValueText(text);
        getViewMan()->commitInfoDisplayRecord(0, 1);
    }
    // A cleared slot falls back to -100 to 100 around 0, giving amounts of 100 and -100.
    const float lo = targetInfo ? targetInfo->minValue : -100.f;
    const float hi = targetInfo ? targetInfo->maxValue : 100.f;
    const float current = targetInfo ? floatAt(getParameterValue(v)) : 0.f;
    const float range = hi - lo;
    // the slot sweeps the target from its current value up to its maximum and down to its minimum
    const struct
    {
        const char* prefix;
        // For a target from 0 to 10 that stands at 3, ML gets 7 and MR gets -3.
        float reach;
    } reaches[] = {{"ML", hi - current}, {"MR", lo - current}};
    for (const auto& reach : reaches)
    {
        const HB_parameter* found = metaSlotParameter(*this, reach.prefix, meta, slot);
        HB_parameter* amount = found ? editableDescription(found->paramNumber) : nullptr;
        if (!amount) continue;
        // Limits of plus and minus the full range hold both amounts wherever the current value
        // lies between lo and hi.
        amount->minValue = -range;
        amount->maxValue = range;
        amount->defaultValue = 0.f;
        view_setParameter(amount->paramNumber, &reach.reach);
    }
}

// --- modulation sources ---

HB_View_Interface::ModulatorList HB_View_Interface::buildModulatorList(const HB_parameter* selector)
{
    // One name per selector value, in order, so entry k belongs to value minimum + k. An empty
    // entry closes the list: values 0 to 30 give 31 names and 32 entries.
    ModulatorList list;
    if (!selector) return list;
    const int32_t minimum = static_cast<int32_t>(selector->minValue);
    // A maximum below the minimum gives 0 here, leaving just the end entry.
    const int32_t count = std::max(static_cast<int32_t>(selector->maxValue) - minimum + 1, 0);
    list.assign(static_cast<size_t>(count) + 1, ModulatorName{});
    for (int32_t k = 0; k < count; ++k)
    {
        const std::string text =
            getValueStringForValue(selector->paramNumber, HB_ParamValue::fromInt(minimum + k), 0).toString();
        HB_STD::sprintvn(list[static_cast<size_t>(k)].data(), list[0].size(), "%s", text.c_str());
    }
    return list;
}

void HB_View_Interface::createModulatorList(const HB_parameter* selector)
{
    // Without a selector the earlier list and count stay as they are.
    if (!selector) return;
    mNumModulators = static_cast<int32_t>(selector->maxValue) + 1;
    if (!mModulatorNames.empty())
    {
        HB_STD::debugPrint("Warning: HB_View_Interface::createModulatorList probably called multiple times ( "
                           "ModSourceString != nullptr )");
        mModulatorNames.clear();
    }
    mModulatorNames = buildModulatorList(selector);
}

// An index in range wins and the name is not checked against it. Otherwise the first entry with
// that name counts, and -1 means neither helped.
int32_t HB_View_Interface::findModulatorIndex(const char* name, int32_t index) const
{
    if (index >= 0 && index < mNumModulators) return index;
    for (size_t k = 0; name && k < mModulatorNames.size(); ++k)
        if (std::strcmp(mModulatorNames[k].data(), name) == 0) return static_cast<int32_t>(k);
    return -1;
}

void HB_View_Interface::setModuleRecordInUse(HB_ModuleInfo* module, bool flag)
{
    // If the module already carries the wanted mark, its owned modules are not visited either.
    if (!module || ((module->group & kModuleInUse) != 0) == flag) return;
    auto apply = [flag](HB_ModuleInfo* record)
    {
        if (flag)
            record->group |= static_cast<int32_t>(kModuleInUse);
        else
            record->group &= ~static_cast<int32_t>(kModuleInUse);
    };
    apply(module);
    for (int16_t linked : module->ownedModules)
    {
        // The first negative entry ends the list of owned modules.
        if (linked < 0) break;
        // Goes one level deep: modules owned by an owned module are not followed.
        if (HB_ModuleInfo* record = getModuleInfo(linked)) apply(record);
    }
}

void HB_View_Interface::setModuleInUse(const char* key, bool flag)
{
    setModuleRecordInUse(findModule(key), flag);
}

void HB_View_Interface::setModuleInUseByName(const char* name, bool flag)
{
    setModuleRecordInUse(findModuleByName(name), flag);
}

bool HB_View_Interface::isModuleInUse(const char* key)
{
    const HB_ModuleInfo* module = findModule(key);
    return module && (module->group & kModuleInUse);
}

bool HB_View_Interface::isModuleIdInUse(int32_t moduleId)
{
    // The range is tested before the record is asked for, so any number may be passed.
    const HB_ModuleInfo* module =
        moduleId >= 0 && moduleId < getNumModules() ? getModuleInfo(moduleId) : nullptr;
    return module && (module->group & kModuleInUse);
}

bool HB_View_Interface::isModuleActive(const HB_ModuleInfo* module) const
{
    return module && (module->group & kModuleInUse);
}

bool HB_View_Interface::isModuleIndexActive(int32_t moduleId)
{
    return isModuleIdInUse(moduleId);
}

// Compares both usage masks with those of the last call and marks and announces the sources whose
// bit changed; with all set, every covered source is handled.
void HB_View_Interface::updateModulationHighlight(bool all, int32_t parameterIndex)
{
    if (getNumModules() == 0 || mModulatorNames.empty()) return;
    const uint32_t masks[2] = {usageMask(*this, mModUsage1Param), usageMask(*this, mModUsage2Param)};
    const uint32_t previous[2] = {mPreviousUsage1, mPreviousUsage2};
    HB_ViewControl* root = getViewMan() ? getViewMan()->getRootControl() : nullptr;
    const int32_t last = static_cast<int32_t>(mModulatorNames.size()) - 1; // the empty end entry
    for (int half = 0; half < 2; ++half)
    {
        // entry 0 is the "no source" option; mask 1 covers entries 1..23, mask 2 entries 24..46
        const int32_t firstEntry = half == 0 ? 1 : 24;
        // With 30 modulators the halves take 23 and 6 entries, 1 to 23 and 24 to 29. With 10 the
        // second count is negative and its loop does not run.
        const int32_t count = std::min(mNumModulators - (half == 0 ? 1 : 24), kSourcesPerMask);
        for (int32_t i = 0; i < count && firstEntry + i < last; ++i)
        {
            const bool bit = (masks[half] >> i) & 1u;
            const bool was = (previous[half] >> i) & 1u;
            if (!all && bit == was) continue;
            char* name = mModulatorNames[static_cast<size_t>(firstEntry + i)].data();
            // The mark is set before the broadcast, so a listener that asks for the module's state
            // gets the new one.
            setModuleInUseByName(name, bit);
            if (root)
                root->broadcastToListeners(HB_GuiObject::kFlagControl, kListenedSourceInUse, bit ? 1 : 0, name);
        }
    }
    // Stored only after both halves are done, as the base for the next comparison.
    mPreviousUsage1 = masks[0];
    mPreviousUsage2 = masks[1];
    // Sent even if no bit changed; parameterIndex is merely passed on to the listeners.
    if (root)
        root->broadcastToListeners(HB_GuiObject::kFlagControl, kListenedUsageUpdated, parameterIndex, nullptr);
}
