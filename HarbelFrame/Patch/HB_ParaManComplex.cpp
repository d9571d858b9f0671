// Complex values, binary chunks, option lists, look-ups by name and the core module's reactions.

#include "Patch/HB_ParaMan.h"

#include "Core/Params/HB_ConstantTables.h"
#include "Core/Text/HB_MidiControllerNames.h"
#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/System/HB_STD_Memory.h"
#include "Core/Text/HB_STD_Text.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Manager/HB_EngineMessages.h"
#include "Model/HB_ModuleInfo.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{

// Marks the start of each chunk that writeBinaryChunks emits. putWord stores it lowest byte first,
// so the bytes in the buffer are 63 62 42 48.
constexpr uint32_t kChunkTag = 0x48426263; // "HBbc"; written little-endian its first byte is 'c'
constexpr int32_t kChunkHeaderBytes = 16;
// Floors for the seven meta text buffers, in the index order getMetaText uses. allocateTextBuffers
// applies them even when it is given no sizes.
constexpr int32_t kMinimumTextSizes[7] = {128, 512, 512, 512, 512, 512, 128};

const HB_Name32 kPatchFormatNames[3] = {"native", "vqp", "vqp extended"};
const HB_Name32 kPatchCompressionNames[2] = {"all modules", "active only"};
const HB_Name32 kChannelLayoutNames[9] = {"Auto/Surround", "Multichannel",    "Stereo 1+2",
                                          "Stereo 3+4",    "Stereo 5+6",      "Stereo 7+8",
                                          "Mono",          "Stereo-Surround", "Mono-Surround"};
const HB_Name32 kSurroundNames[3] = {"All Channels", "No LFE", "Dry C + LFE"};
const HB_Name32 kMidiLearnNames[8] = {"none",    "normal",   "integer",  "fine",
                                      "octaves", "semitone", "selected", "fineSelected"};
const HB_Name32 kArchitectureNames[1] = {"Mac x64"};
const HB_Name32 kTimbreTargetNames[5] = {"None", "Control A", "Control B", "Control C", "Control D"};
const HB_Name32 kPolarityNames[2] = {"Positive", "Bipolar"};

// Compares the low 16 bits of the type, so anything stored in the upper half is ignored. Texts
// follow different length and clearing rules from other complex values.
bool isText(const HB_parameter& p)
{
    return (p.type & 0xffff) == 0x604;
}

// Shifting the bytes out one by one gives the same order on any host and puts no alignment demand
// on out.
void putWord(uint8_t* out, uint32_t word)
{
    for (int k = 0; k < 4; ++k)
        out[k] = static_cast<uint8_t>(word >> (8 * k));
}

void putFloat(uint8_t* out, float value)
{
    // The bit pattern is copied, not the number converted: 1.0f becomes 0x3f800000 and is written
    // as 00 00 80 3f.
    uint32_t word;
    std::memcpy(&word, &value, sizeof(word));
    putWord(out, word);
}

// Skips one blank or underscore in either name at a time; the match holds once `name` ends.
bool looseMatch(const char* name, const char* given)
{
    // "Env 1" against "Env_1": the blank is skipped in name, then the underscore in given, and the
    // two 1s meet. If given ends first, only blanks and underscores may remain in name.
    while (*name)
    {
        if (*name == *given)
        {
            ++name;
            ++given;
            continue;
        }
        if (*name == ' ' || *name == '_')
            ++name;
        else if (*given == ' ' || *given == '_')
            ++given;
        else
            return false;
    }
    return true;
}

// Whether the field at place holds the `readable` bytes of data already, and zeros after them up
// to `cleared`: then a write leaves it as it was.
bool holdsAlready(const void* place, const void* data, int32_t readable, int32_t cleared) noexcept
{
    const auto* bytes = static_cast<const unsigned char*>(place);
    if (std::memcmp(bytes, data, static_cast<size_t>(readable)) != 0) return false;
    for (int32_t i = readable; i < cleared; ++i)
        if (bytes[i] != 0) return false;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Writing a complex value

void HB_ParaMan::setParameterValueComplex(int32_t id, const void* data, int32_t length)
{
    // Writes go by one of two routes: straight into the field when the module exposes its address,
    // or through setParameterComplex when it doesn't. Both count in mWrites only if the value
    // differs from what is held.
    if (!data)
    {
        HB_STD::debugPrint("HB_ParaMan::setParameterValueComplex with NULL data");
        return;
    }
    const HB_parameter* p = getParameterRecord(id);
    if (!p)
    {
        HB_STD::debugPrint("WTF? HB_ParaMan::setParameterValueComplex Param %d is NULL", id);
        return;
    }
    if ((p->type & 0xff) != k_complex) return;
    HB_AudioObject* module = ownerOf(*p);
    // For complex parameters maxValue is the size of the field in bytes, not a numeric limit.
    const int32_t size = static_cast<int32_t>(p->maxValue);
    // Oversized binary data is refused whole. A text may come with a larger length, because what
    // counts is whether its terminator lies within the field.
    if (!isText(*p) && size < length)
    {
        HB_STD::debugPrint("ALERT! PARAMAN COMPLEX PARAM TOO BIG (%d - %d) - %s %s", length, size,
                           module ? module->getName() : "?", p->longName);
        return;
    }
    // A length of zero or less means the whole field. With a field of 64 bytes, length 0 gives 64,
    // length 10 gives 10, and a text passed with length 100 gives 64.
    const int32_t n = std::max(0, length <= 0 ? size : std::min(length, size));
    // strnlen returns n when there is no terminator among the first n bytes. The length must
    // therefore include the terminator: "Lead" passes with length 5 and is refused with 4.
    if (isText(*p) &&
        static_cast<int32_t>(strnlen(static_cast<const char*>(data), static_cast<size_t>(n))) >= n)
    {
        HB_STD::debugPrint("ALERT! HB_AudioMan::setParameterValueComplex text too long for %s (%d)",
                           p->longName, n);
        HB_STD::printBacktrace();
        return;
    }
    if (!module) return;
    // parameterChanged takes its index and values by pointer, so they need to be local variables
    // here.
    int32_t local = p->moduleParamNumber;
    float zero = 0.f, alsoZero = 0.f;
    // a text is read up to its terminator: the caller's buffer may be shorter than the field
    const int32_t readable =
        isText(*p) ? static_cast<int32_t>(strnlen(static_cast<const char*>(data), static_cast<size_t>(n))) + 1
                   : n;
    if (void* place = module->getParameterPointer(local))
    {
        // a text's whole field is cleared past its terminator: the state saves the field, so
        // bytes of a longer earlier text would make equal texts save differently
        const int32_t cleared = isText(*p) ? size : n;
        // The comparison has to come before the copy, since afterwards the field would always
        // equal the data.
        if (!holdsAlready(place, data, readable, cleared)) mWrites.fetch_add(1, std::memory_order_relaxed);
        std::memcpy(place, data, static_cast<size_t>(readable));
        // For binary data cleared equals readable, so this clears nothing and bytes beyond a
        // shorter write keep their old content.
        std::memset(static_cast<char*>(place) + readable, 0, static_cast<size_t>(cleared - readable));
        // The value is already in place, so a module without the notify flag needs no call. In the
        // other branch setParameterComplex runs regardless of the flag, because it is what
        // delivers the value.
        if (!(p->flags & kParamFlagNotifyModule)) return;
        module->setParameterComplex(local, place, n);
    }
    else
    {
        // the value as a module keeps it, read as the editor reads it (the manager's own fields
        // of this kind answer a read with news, and are never set)
        const void* held = module == this ? nullptr : module->getParameterData(local);
        // With nothing to compare against, the write counts as a change.
        if (!held || !holdsAlready(held, data, readable, readable))
            mWrites.fetch_add(1, std::memory_order_relaxed);
        module->setParameterComplex(local, data, readable);
    }
    if (p->flags & kParamFlagNotifyModule) module->parameterChanged(&local, &zero, &alsoZero);
}

// ---------------------------------------------------------------------------------------------
// The complex-update set: ids 1.. of complex values the editor should fetch again

void HB_ParaMan::markComplexParameterChanged(int32_t id)
{
    if (id == 0) return; // 0 marks a free entry
    addComplexUpdate(id);
    // after the entry: an editor that reads the count looks again
    if (HB_AudioMan* engine = getOwner()) engine->countEditorNews();
}

void HB_ParaMan::addComplexUpdate(int32_t id)
{
    // The whole set is searched for the id before a free entry is taken. A read can free an entry
    // ahead of an existing one, so stopping at the first zero could store the same id twice.
    for (int32_t entry : mComplexUpdates)
        if (entry == id) return;
    for (int32_t& entry : mComplexUpdates)
        if (entry == 0)
        {
            entry = id;
            return;
        }
    // full: the oldest entry gives way
    std::memmove(mComplexUpdates, mComplexUpdates + 1, sizeof(mComplexUpdates) - sizeof(int32_t));
    mComplexUpdates[kComplexUpdateEntries - 1] = id;
}

// Packs a level into four bits: 0 for negative, 1 for below 0.001, and 2 to 15 for the rest. For
// example 0.5 gives 2 + 6 = 8, and 1.0 or more gives 15.
uint8_t HB_ParaMan::levelCode(float level)
{
    if (level < 0.f) return 0;
    level = std::min(level, 1.f);
    if (level < 0.001f) return 1;
    return static_cast<uint8_t>(2 + static_cast<int32_t>(level * 13.f));
}

void* HB_ParaMan::getParameterData(int32_t index)
{
    // Both answers point into members of this object, so the next read of the same parameter
    // overwrites them.
    const int32_t number = localToFixed(index);
    if (number == kUpdCplx)
    {
        // Each read hands out one id and removes it from the set. A result of 0 tells the reader
        // that the set is empty.
        mComplexUpdateOut = 0;
        for (int32_t& entry : mComplexUpdates)
            if (entry != 0)
            {
                mComplexUpdateOut = entry;
                entry = 0;
                break;
            }
        return &mComplexUpdateOut;
    }
    if (number == kLevels)
    {
        // Input level goes in the high four bits, output level in the low four. Full input with
        // silent output (0.0) gives 0xF1.
        for (int32_t c = 0; c < 16; ++c)
            mLevels[c] = static_cast<uint8_t>(levelCode(mServices->getInputLevel(c)) << 4 |
                                              levelCode(mServices->getOutputLevel(c)));
        return mLevels;
    }
    HB_STD::debugPrint("HB_ParaMan::getParameterData ( int id ) wrong id!!!|n");
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Binary chunks: tag, size, minimum, default, then size bytes of data

void* HB_ParaMan::complexSource(int32_t id)
{
    // The id indexes the table unchecked, so it must be from 0 to mCount - 1, as the loop in
    // writeBinaryChunks ensures.
    const HB_parameter& p = mTable[static_cast<size_t>(id)];
    // Directly registered storage takes precedence; the owning module is asked only when there is
    // none.
    if (void* place = mState->storage[id]) return place;
    HB_AudioObject* module = ownerOf(p);
    return module ? module->getParameterData(p.moduleParamNumber) : nullptr;
}

int32_t HB_ParaMan::writeBinaryChunks(uint8_t* out, int32_t capacity)
{
    // The result is the number of bytes written, so 0 also stands for having nothing to send.
    if (!out || !mState) return 0;
    int32_t position = 0;
    for (int32_t i = 0; i < mCount; ++i)
    {
        HB_parameter& p = mTable[static_cast<size_t>(i)];
        // A positive mSelMod limits the output to that module and the modules it owns; otherwise
        // the whole table is considered.
        if (mSelMod > 0 && !isInSelectedModule(mSelMod, p, ownerOf(p))) continue;
        if ((p.type & 0xff) != k_complex || !(p.flags & kParamFlagClearedOnPresetLoad) ||
            (p.flags & (kParamFlagHidden | kParamFlagNoKeyboard)))
            continue;
        // The flag is used up here, so a later call passes over this record until the flag is set
        // again.
        p.flags &= ~kParamFlagClearedOnPresetLoad;
        const int32_t size = std::max(0, static_cast<int32_t>(p.maxValue));
        // A 20-byte value needs 36 bytes of room. The loop ends at the first chunk that doesn't
        // fit, so the returned length covers whole chunks only.
        if (capacity - position < kChunkHeaderBytes + size)
        {
            HB_STD::debugPrint("ALERT! HB_ParaMan::writeBinaryChunks buffer full at %d %s", i, p.longName);
            break;
        }
        const void* data = complexSource(i);
        if (!data)
        {
            HB_STD::debugPrint("dataPtr == NULL");
            continue;
        }
        putWord(out + position, kChunkTag);
        putWord(out + position + 4, static_cast<uint32_t>(size));
        putFloat(out + position + 8, p.minValue);
        putFloat(out + position + 12, p.defaultValue);
        std::memcpy(out + position + kChunkHeaderBytes, data, static_cast<size_t>(size));
        // Chunks follow each other without padding. A 10-byte value moves the position by 26, so
        // the next header may start unaligned, which the bytewise writes allow.
        position += kChunkHeaderBytes + size;
    }
    return position;
}

bool HB_ParaMan::isInSelectedModule(int32_t selected, const HB_parameter& record, HB_AudioObject* module)
{
    if (record.moduleNumber == selected) return true;
    // A module other than the selected one counts only if the selected one is its parent and also
    // lists its number among its owned modules.
    HB_AudioObject* owner = module ? asModule(module->getParent()) : nullptr;
    if (!owner || owner->getModuleID() != selected) return false;
    const HB_ModuleInfo* info = mServices->getModuleInfo(selected);
    if (!info) return false;
    for (int16_t linked : info->ownedModules)
    {
        // -1 ends the list early; entries after it are not read.
        if (linked == -1) break;
        if (linked == record.moduleNumber) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Meta text buffers: "MetaA", "MetaD", "MetaH", "MetaCat", "MetaF", "MetaCha", "MetaB"

void HB_ParaMan::allocateTextBuffers(const int32_t sizes[7])
{
    for (int32_t k = 0; k < 7; ++k)
    {
        // A missing sizes array counts as all zeros. For the first buffer a request of 100 yields
        // 128, while 2000 yields 2000.
        const int32_t size = std::max(sizes ? sizes[k] : 0, kMinimumTextSizes[k]);
        // A buffer that is large enough keeps its address and text. Growing one frees it and
        // starts with zeros, so pointers obtained earlier from getMetaText must be fetched again.
        if (mMetaTexts[k] && (k == 6 || mMetaTextSizes[k] >= size)) continue; // "MetaB" never grows
        if (mMetaTexts[k]) HB_FREE(mMetaTexts[k]);
        mMetaTexts[k] = static_cast<char*>(HB_MALLOC(static_cast<size_t>(size)));
        std::memset(mMetaTexts[k], 0, static_cast<size_t>(size));
        mMetaTextSizes[k] = size;
    }
}

const char* HB_ParaMan::getMetaText(int32_t which) const
{
    return which >= 0 && which < 7 ? mMetaTexts[which] : nullptr;
}

void HB_ParaMan::convertMetaText(char* buffer, int32_t size, int32_t codePage)
{
    if (!buffer || size <= 0) return;
    // The bounded length lets the buffer arrive without a terminator.
    std::string source(buffer, strnlen(buffer, static_cast<size_t>(size)));
    std::string converted = HB_STD::toUtf8(source.c_str(), static_cast<HB_TextEncoding>(codePage));
    // UTF-8 can need more bytes than the source. Shortening the source and converting again avoids
    // cutting a converted character in half. With size 8 and seven one-byte letters that each
    // become two bytes, three letters remain.
    while (static_cast<int32_t>(converted.size()) >= size && !source.empty())
    {
        source.pop_back();
        converted = HB_STD::toUtf8(source.c_str(), static_cast<HB_TextEncoding>(codePage));
    }
    // The loop left the converted text shorter than size, so the extra byte for the terminator
    // fits.
    std::memcpy(buffer, converted.c_str(), converted.size() + 1);
}

// ---------------------------------------------------------------------------------------------
// Option names

void HB_ParaMan::buildOptionLists()
{
    const std::string api = mServices->getPluginAPI();
    // A name containing "AU" is shown as plain "AU" unless it ends in an asterisk, in which case
    // it is shown unchanged.
    const bool isAU = api.find("AU") != std::string::npos && (api.empty() || api.back() != '*');
    HB_STD::sprintv(mApiName[0], "%s", isAU ? "AU" : api.c_str());
    // The API name is refreshed on every call, but the controller list is built once, so the
    // pointer coreOptionNames hands out stays valid across later calls.
    if (!mControllerNames.empty()) return;
    // "None" takes index 0, which moves each controller name up by one: entry 7 of the source
    // array is option 8.
    Name none{};
    std::strcpy(none.data(), "None");
    mControllerNames.push_back(none);
    for (const auto& name : getMidiControllerNameArray())
        mControllerNames.push_back(name);
}

int32_t HB_ParaMan::getOptionNames(int32_t index, const HB_Name32** names)
{
    // The caller's pointer is cleared before anything else, so the early returns of 0 below leave
    // it null.
    if (!names) return 0;
    *names = nullptr;
    const HB_parameter* p = getParameterRecord(index);
    if (!p) return 0;
    // Modulation source selectors are handled before the integer test, as their names come from
    // the current sources and not from a module's own list.
    if ((p->flags & kParamFlagModSource) && p->maxValue <= static_cast<float>(mSourceCount))
        return selectorOptionNames(*p, names);
    if ((p->type & 0xff) != k_int) return 0;
    if (p->moduleNumber != getModuleID())
    {
        HB_AudioObject* module = ownerOf(*p);
        return module ? module->getOptionNames(p->moduleParamNumber, names) : 0;
    }
    const int32_t number = localToFixed(p->moduleParamNumber);
    return number < 0 ? 0 : coreOptionNames(number, names);
}

int32_t HB_ParaMan::coreOptionNames(int32_t number, const HB_Name32** names)
{
    // With fewer than three channels per bus, the channel layout and surround lists shrink to
    // their first entry.
    const bool narrow = mServices->getProcessDescription()->channelsPerBusMax < 3;
    switch (number)
    {
    case kSBase:
        *names = kNoteLengthNames;
        return kNumNoteLengthNames;
    case kPForm:
        *names = kPatchFormatNames;
        return 3;
    case kPComp:
        *names = kPatchCompressionNames;
        return 2;
    case kChLay:
        *names = kChannelLayoutNames;
        return narrow ? 1 : 9;
    case kSurrO:
        *names = kSurroundNames;
        return narrow ? 1 : 3;
    case kMidiL:
        *names = kMidiLearnNames;
        return 8;
    case kAPI:
        *names = mApiName;
        return 1;
    case kArch:
        *names = kArchitectureNames;
        return 1;
    case kCtrlA:
    case kCtrlB:
    case kCtrlC:
    case kCtrlD:
    // These five share the list made by buildOptionLists; until that has run, the count is 0.
    case kMPE_CC:
        *names = reinterpret_cast<const HB_Name32*>(mControllerNames.data());
        return static_cast<int32_t>(mControllerNames.size());
    case kMPE_Tgt:
        *names = kTimbreTargetNames;
        return 5;
    case kbCA:
    case kbCB:
    case kbCC:
    case kbCD:
        *names = kPolarityNames;
        return 2;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Look-ups by name

int32_t HB_ParaMan::findModuleIndex(const char* name)
{
    if (!name) return -1;
    if (std::strcmp(name, "Current") == 0) return mCurrentModule;
    // Without a selection, "Selected" means the same as "Current".
    if (std::strcmp(name, "Selected") == 0) return mSelMod > 0 ? mSelMod : mCurrentModule;
    const int32_t count = getModuleCount();
    if (count <= 0) return -1;
    // The search starts at the last hit, which makes repeated look-ups cheap. With 5 modules and a
    // cached 3 the order is 3, 4, 0, 1, 2.
    const int32_t start = mFindModuleCache >= 0 && mFindModuleCache < count ? mFindModuleCache : 0;
    auto longName = [this](int32_t m)
    {
        HB_AudioObject* module = getModuleAt(m);
        return module ? module->getLongName() : std::string();
    };
    // All modules are tried for an exact match first, so a loose match can't hide an exact one
    // further on.
    for (int32_t k = 0; k < count; ++k)
    {
        const int32_t m = (start + k) % count;
        if (longName(m) == name) return mFindModuleCache = m;
    }
    for (int32_t m = 0; m < count; ++m)
    {
        const std::string candidate = longName(m);
        // An empty candidate is skipped because looseMatch would accept it for any name.
        if (!candidate.empty() && looseMatch(candidate.c_str(), name)) return mFindModuleCache = m;
    }
    return -1;
}

int32_t HB_ParaMan::findParameterInModule(int32_t moduleIndex, const char* name)
{
    HB_AudioObject* module = getModuleAt(moduleIndex);
    if (!module || !name) return -1;
    const int32_t first = module->getFirstParameterIndex();
    // The count is cut so that the range stays within the table, even if the module reports more
    // parameters than remain.
    const int32_t count = std::min(module->countParameters(false), mCount - first);
    if (first < 0 || count <= 0) return -1;
    // The cache holds a table index shared by all modules, so one outside this module's range is
    // reset to its first parameter.
    if (mFindParamCache < first || mFindParamCache >= first + count) mFindParamCache = first;
    for (int32_t k = 0; k < count; ++k)
    {
        // With first 100, count 10 and a cached 107, the order is 107, 108, 109, then 100 to 106.
        const int32_t id = first + (mFindParamCache - first + k) % count;
        if (std::strcmp(mTable[static_cast<size_t>(id)].longName, name) == 0) return mFindParamCache = id;
    }
    for (int32_t id = first; id < first + count; ++id)
        if (looseMatch(mTable[static_cast<size_t>(id)].longName, name)) return mFindParamCache = id;
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Reactions to changes of the core module's own parameters

void HB_ParaMan::parameterChanged(int32_t* index, float* value, float*)
{
    if (!index || !value) return;
    const int32_t number = localToFixed(*index);
    // A negative number means the parameter is not one of the fixed ones, so it goes to the meta
    // parameter handler.
    if (number < 0)
        metaParameterChanged(*index, value);
    else
        fixedParameterChanged(number, *value);
}

void HB_ParaMan::fixedParameterChanged(int32_t number, float value)
{
    HB_AudioMan* engine = getOwner();
    switch (number)
    {
    case kPFile:
        // The host is not called while mReading is set.
        if (!mReading && engine) engine->callHostCallback(2, 0);
        break;
    case kMidiC:
        // The action is in mMidiC[1] and its target in mMidiC[0]; the value argument is not used
        // here. Action 4 ignores the target, and unlisted actions do nothing.
        switch (mMidiC[1])
        {
        case 0:
            mServices->forgetMidiAssignment(mMidiC[0]);
            break;
        case 1:
            mServices->startMidiLearn(mMidiC[0]);
            break;
        case 3:
            mServices->addMidiLearnParameter(mMidiC[0]);
            break;
        case 4:
            mServices->clearMidiAssignments();
            break;
        default:
            break;
        }
        break;
    case kCtrlA:
    case kCtrlB:
    case kCtrlC:
    case kCtrlD:
        if (engine) engine->callHostCallback(8, 0);
        break;
    case kbCA:
    case kbCB:
    case kbCC:
    case kbCD:
        // Control and polarity travel in one number: twice the control's offset from kbCA, plus 1
        // for bipolar. An offset of 2 gives 4 or 5. This needs the four constants to stay
        // consecutive and in order.
        if (engine)
            engine->broadcastMessage(0, HB_Message_ControllerPolarity,
                                     2 * (number - kbCA) + (value >= 0.5f ? 1 : 0), nullptr);
        break;
    default:
        break;
    }
}
