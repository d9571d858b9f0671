/*
 * Carries text commands both ways between editor and engine. Incoming text is parsed into a
 * message on the stack and delivered at once, first as one broadcast to object classes, then to
 * modules addressed by name. Outgoing text is formatted into a ring buffer, whose unread count
 * tells the editor when to pop. The ring indexes and the count are shared by posting and popping,
 * so a reader must hold interComMutex while it pops.
 */
#include "Engine/Instances/HB_InterCom.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/System/HB_STD_Memory.h"
#include "Core/Params/HB_Types.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Manager/HB_EngineMessages.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace
{

constexpr uint32_t kInterComComplexText = 1540;
constexpr uint32_t kMessageFlags = 0x8001180;
constexpr uint32_t kTransmitFlags = 0x8000180;

HB_parameter* interComRecords()
{
    static HB_parameter records[] = {
        HB_parameter("iMSG", "intercom MSG", kInterComComplexText, kUnitGeneric, 0.f, 1.f, 1.f)
            .withFlags(kMessageFlags),
        HB_parameter("iMSGt", "MSG transmit", kInterComComplexText, kUnitGeneric, 0.f, 1.f, 1.f)
            .withFlags(kTransmitFlags),
        HB_parameter("MSGqd", "messages queued", k_meter, kUnitGeneric, 0.f, 100.f, 0.f),
    };
    return records;
}

// Where the parser stores characters: a field and its size, or nowhere once the receivers run out.
struct Field
{
    // With no text pointer, store discards characters, so the parser can run on past surplus
    // receivers without a special case.
    char* text = nullptr;
    int32_t size = 0;
    int32_t length = 0;

    void store(char c)
    {
        if (!text || length >= size - 1) return; // a full field keeps its first size - 1 characters
        text[length++] = c;
        text[length] = '\0';
    }
};

} // namespace

// The position of a name is its bit number in the mask that deliver builds, so the order must
// match the class flags.
const char* const HB_InterComObject::kClassNames[kNumClassNames] = {
    "AudioMan",    "AudioObject", "AudioCircuit", "AudioMetaProcess", "AudioModulator", "AudioMixer",
    "AudioEffect", "AudioProxy",  "ViewMan",      "ViewObject",       "ViewControl",    "ViewGraphic",
    "ViewColour",  "ViewSurface", "ViewFilter",   "ViewSceneObject",
};

std::mutex HB_InterComObject::interComMutex;

// Runs through the text once, with field pointing at the current destination.
// "\@AudioMan,Foo\#load\+7" fills receivers "AudioMan" and "Foo", subject "load" and value "7",
// and returns 2. An empty name between two commas still counts as a receiver.
int32_t HB_InterComObject::parseInterComMessage(Message& message, const char* text, int32_t limit)
{
    // Zeroing also terminates every field, so those the text never mentions read as empty strings.
    std::memset(&message, 0, sizeof(message));
    int32_t receivers = 0;
    // Characters before the first marker go to the value, so a text without markers is all value.
    Field field{message.value, kValueFieldSize};
    bool inReceiverList = false;
    const auto nextReceiver = [&]()
    {
        // A ninth receiver gets an empty Field: its characters vanish and the count stays at 8.
        field = receivers < kMaxReceivers ? Field{message.receivers[receivers], kNameFieldSize} : Field{};
        if (receivers < kMaxReceivers) ++receivers;
    };
    if (!text) return 0;
    for (int32_t i = 0; i < limit; ++i)
    {
        const char c = text[i];
        // A backslash before any other character, or as the last one within limit, is stored as
        // ordinary text.
        if (c == '\\' && i + 1 < limit && (text[i + 1] == '#' || text[i + 1] == '+' || text[i + 1] == '@'))
        {
            const char escape = text[++i];
            if (escape == '#')
                field = Field{message.subject, kNameFieldSize};
            else if (escape == '+')
                field = Field{message.value, kValueFieldSize};
            else
                nextReceiver();
            // Commas separate names only after "\@"; in a subject or value they are stored like
            // any other character.
            inReceiverList = escape == '@';
        }
        else if (inReceiverList && c == ',')
            nextReceiver();
        else
        {
            if (c == '\0') break;
            field.store(c);
        }
    }
    return receivers;
}

// Both sizes are raised to at least 1, so the ring always has an entry 0 and the index wrap stays
// in range.
HB_InterComObject::HB_InterComObject(HB_AudioMan* engine, const char* name, int32_t capacity,
                                     int32_t entrySize)
    : HB_AudioObject(engine, name), mCapacity(std::max(capacity, 1)), mEntrySize(std::max(entrySize, 1))
{
    setModuleProperties(0, 3, 0, 0, 0);
    // Widened before multiplying, so large sizes don't overflow 32-bit arithmetic.
    const size_t bytes = static_cast<size_t>(mCapacity) * static_cast<size_t>(mEntrySize);
    mRing = static_cast<char*>(HB_MALLOC(bytes));
    std::memset(mRing, 0, bytes);
}

HB_InterComObject::~HB_InterComObject()
{
    HB_FREE(mRing);
}

const HB_parameter* HB_InterComObject::getParamInfo(int32_t index)
{
    if (index < kParamMessage || index > kParamQueued) return nullptr;
    HB_parameter* records = interComRecords();
    // The records are static and shared by all objects of this class, so the maxima are set from
    // this object's sizes on each call.
    records[kParamMessage].maxValue = static_cast<float>(mEntrySize - 1);
    records[kParamTransmit].maxValue = static_cast<float>(mEntrySize - 1);
    records[kParamQueued].maxValue = static_cast<float>(mCapacity);
    return &records[index];
}

void* HB_InterComObject::getParameterPointer(int32_t index)
{
    return index == kParamQueued ? &mCount : nullptr;
}

// Reading "iMSGt" has a side effect: each successful call consumes one message. The returned
// pointer leads into the ring itself, so the text must be used or copied before a later post
// reuses that entry.
void* HB_InterComObject::getParameterData(int32_t index)
{
    // the count is the meter "MSGqd", which the render reads without the mutex
    std::atomic_ref<float> count(mCount);
    const float unread = count.load(std::memory_order_relaxed);
    if (index != kParamTransmit || unread <= 0.5f) return nullptr;
    // Steps first, then reads, because mReadIndex names the entry read last.
    mReadIndex = mReadIndex + 1 < mCapacity ? mReadIndex + 1 : 0;
    count.store(std::max(unread - 1.f, 0.f), std::memory_order_relaxed);
    return entry(mReadIndex);
}

void HB_InterComObject::queueMessage(const char* receiver, const char* subject, const char* value)
{
    // The render posts from the audio thread, which must not wait for the editor's read loop, nor
    // log there: a refused post during a render is dropped silently.
    std::unique_lock<std::mutex> guard(interComMutex, std::try_to_lock);
    if (!guard.owns_lock())
    {
        const HB_AudioMan* engine = getOwner();
        if (!engine || !engine->isRendering())
            HB_STD::debugPrint("HB_InterComObject::queueMessage busy, message dropped: \"%s\"", subject);
        return;
    }
    // Same step-then-use order as the pop: both indexes start at 0, so with 4 entries the first
    // post and the first pop both use entry 1.
    mWriteIndex = mWriteIndex + 1 < mCapacity ? mWriteIndex + 1 : 0;
    formatInterComMessage(entry(mWriteIndex), static_cast<size_t>(mEntrySize), receiver, subject, value);
    std::atomic_ref<float> count(mCount);
    const float unread = count.load(std::memory_order_relaxed);
    if (unread < static_cast<float>(mCapacity - 1))
        count.store(unread + 1.f, std::memory_order_relaxed);
    else
        HB_STD::debugPrint("Too many messages queued");
    // counted inside the lock: a reader that locks after seeing the count finds the text
    if (HB_AudioMan* engine = getOwner()) engine->countEditorNews();
}

void HB_InterComObject::formatInterComMessage(char* out, size_t size, const char* receiver,
                                              const char* subject, const char* value)
{
    HB_STD::sprintvn(out, size, "\\@%s\\#%s\\+%s", receiver, subject, value);
}

const char* HB_InterComObject::getMessageSubject()
{
    return mCurrentSubject;
}

const char* HB_InterComObject::getMessageValue()
{
    return mCurrentValue;
}

// Parses and delivers within the call, so handlers have run by the time broadcastMessage and
// receiveCommand return here.
void HB_InterComObject::setParameterComplex(int32_t index, const void* data, int32_t size)
{
    if (index != kParamMessage || !data) return;
    Message message;
    // A size of 0 or less means no stated length: with entries of 256 bytes, sizes 0 and 1000 both
    // give a limit of 256, and 100 gives 100.
    const int32_t limit = size > 0 ? std::min(size, mEntrySize) : mEntrySize;
    const int32_t receiverCount = parseInterComMessage(message, static_cast<const char*>(data), limit);
    // The broadcast in deliver passes no text, so these pointers must be set first for
    // getMessageSubject and getMessageValue to supply it.
    mCurrentSubject = message.subject;
    mCurrentValue = message.value;
    deliver(message, receiverCount);
    // message lives on this stack frame; left set, the pointers would dangle after the return.
    mCurrentSubject = nullptr;
    mCurrentValue = nullptr;
}

// Class names are gathered first, so an object matching several of them is addressed by a single
// broadcast. "AudioObject,AudioMixer" sets bits 1 and 5, mask 0x22, and naming a class twice
// changes nothing. The remaining names are then looked up one by one, in list order, and a
// repeated module name is delivered again.
void HB_InterComObject::deliver(const Message& message, int32_t receiverCount)
{
    uint32_t classMask = 0;
    bool done[kMaxReceivers] = {};
    for (int32_t r = 0; r < receiverCount; ++r)
        for (int32_t bit = 0; bit < kNumClassNames; ++bit)
            if (std::strcmp(message.receivers[r], kClassNames[bit]) == 0)
            {
                classMask |= 1u << bit;
                done[r] = true;
            }
    if (classMask) broadcastMessage(classMask, HB_Message_InterCom, 0, nullptr);

    for (int32_t r = 0; r < receiverCount; ++r)
    {
        if (done[r]) continue;
        const char* name = message.receivers[r];
        HB_AudioMan* engine = getOwner();
        // The module lookup comes first, so a module called "Preferences" would receive the
        // message instead of the audio preferences.
        if (HB_AudioObject* module = engine ? engine->findModuleByName(name) : nullptr)
            module->receiveCommand(message.subject, message.value);
        else if (engine && std::strcmp(name, "Preferences") == 0) // no module: the audio preferences
            engine->receivePreferencesCom(message.subject, message.value);
        else
            HB_STD::debugPrint("HB_InterComObject::setParameterComplex addressee not found for name: \"%s\"",
                               name);
    }
}
