/*
 * Implements the shared behaviour of VST3 objects: id and text conversion, a memory stream, a
 * class factory, an audio component and parameter text. The three interface classes count
 * references alike: an object starts at 1, a successful query adds one for the caller, and release
 * deletes at 0. The factory matches a class id to a registered creation function and passes the
 * host the interface it asked for. The audio component answers bus questions from lists that its
 * add functions fill and terminate empties, so a bus index is simply the order of adding.
 */
#include "Platform/vst3/Vst3Base.h"

#include "Platform/text/Utf16.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace Steinberg
{

bool sameId(const void* bytes, const Vst3Id& id)
{
    if (!bytes) return false;
    const auto* b = static_cast<const uint8_t*>(bytes);
    // Reads the id through byte(i), the same order writeId stores, so bytes written there compare
    // equal here.
    for (int i = 0; i < 16; ++i)
        if (b[i] != id.byte(i)) return false;
    return true;
}

void writeId(const Vst3Id& id, void* bytes16)
{
    auto* b = static_cast<uint8_t*>(bytes16);
    for (int i = 0; i < 16; ++i)
        b[i] = id.byte(i);
}

void copyAsciiToUtf16(char16* to, size_t size, const char* from)
{
    if (!to || size == 0) return;
    size_t i = 0;
    // One unit is kept for the terminator: size 4 turns "Gain" into "Gai". The cast through
    // uint8_t stops a signed char from widening 0xE9 to 0xFFE9. A null source gives an empty text.
    for (; from && from[i] && i + 1 < size; ++i)
        to[i] = static_cast<char16>(static_cast<uint8_t>(from[i]));
    to[i] = 0;
}

void copyText(char8* to, size_t size, const char* from)
{
    if (!to || size == 0) return;
    // snprintf terminates the text and cuts it to size - 1 bytes, counted as bytes and not as
    // characters.
    std::snprintf(to, size, "%s", from ? from : "");
}

std::string utf16ToUtf8(const char16* from, size_t maxUnits, size_t maxBytes)
{
    return HB_Utf16::toUtf8(from, maxUnits, maxBytes);
}

bool fuidFromString(const char* text, uint8_t bytes[16])
{
    if (!text || std::strlen(text) != 32) return false;
    // Digits are collected here and copied only at the end, so a bad digit late in the text cannot
    // leave bytes half written.
    uint8_t parsed[16];
    for (int i = 0; i < 16; ++i)
    {
        unsigned value = 0;
        // Two digits make one byte, high half first: "A5" gives 10 * 16 + 5 = 165.
        for (int k = 0; k < 2; ++k)
        {
            const char c = text[2 * i + k];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) return false;
            value = value * 16 + static_cast<unsigned>(digit);
        }
        parsed[i] = static_cast<uint8_t>(value);
    }
    std::memcpy(bytes, parsed, 16);
    return true;
}

int32 speakerCount(Vst::SpeakerArrangement arrangement)
{
    // Each speaker is one bit, so the number of set bits is the channel count: 0x3F gives 6.
    return std::popcount(arrangement);
}

Vst::Speaker speakerAt(Vst::SpeakerArrangement arrangement, int32 index)
{
    // seen counts the set bits passed so far: in 0x33 (bits 0, 1, 4, 5) index 2 gives 0x10. A
    // negative index never matches and gives 0.
    for (int32 bit = 0, seen = 0; bit < 64; ++bit)
        if (arrangement & (Vst::Speaker{1} << bit))
            if (seen++ == index) return Vst::Speaker{1} << bit;
    return 0;
}

namespace
{

// Speaker bits: L 0, R 1, C 2, LFE 3, Ls 4, Rs 5, Lc 6, Rc 7, S 8, Sl 9, Sr 10, Tc 11, Tfl 12,
// Tfc 13, Tfr 14, Trl 15, Trc 16, Trr 17, LFE2 18, M 19.
struct ArrangementName
{
    Vst::SpeakerArrangement mask;
    const char* name;
};

// Each mask is the sum of its speaker bits: 0x2D63F is 0x3F for L R C LFE Ls Rs, 0x600 for Sl Sr
// and 0x2D000 for the four top speakers Tfl Tfr Trl Trr. A new row needs a mask that is not in the
// table yet, since the first match wins.
constexpr ArrangementName kArrangementNames[] = {
    {0x80000, "Mono"},
    {0x3, "Stereo"},
    {0x30, "Stereo (Ls Rs)"},
    {0xC0, "Stereo (Lc Rc)"},
    {0x600, "Stereo (Sl Sr)"},
    {0xC, "Stereo (C LFE)"},
    {0x5000, "Stereo (Tfl Tfr)"},
    {0x7, "LRC"},
    {0xF, "LRC+LFE"},
    {0x103, "LRS"},
    {0x107, "LRCS"},
    {0x10B, "LRS+LFE"},
    {0x10F, "LRCS+LFE"},
    {0x33, "Quadro"},
    {0x3B, "Quadro+LFE"},
    {0x37, "5.0"},
    {0x3F, "5.1"},
    {0x137, "6.0 Cine"},
    {0x13F, "6.1 Cine"},
    {0x633, "6.0 Music"},
    {0x63B, "6.1 Music"},
    {0x637, "7.0"},
    {0x63F, "7.1"},
    {0xF7, "7.0 SDDS"},
    {0xFF, "7.1 SDDS"},
    {0x2D63F, "7.1.4"},
    {0x2D637, "7.0.4"},
    {0x2D03F, "5.1.4"},
    {0x2D037, "5.0.4"},
};

} // namespace

const char* speakerArrangementName(Vst::SpeakerArrangement arrangement)
{
    // The mask must match exactly; an arrangement with one speaker more or less is not found. The
    // names are literals, so the pointer stays valid and is never null.
    for (const ArrangementName& row : kArrangementNames)
        if (row.mask == arrangement) return row.name;
    return "";
}

// --- Vst3MemoryStream ---

tresult Vst3MemoryStream::queryInterface(const TUID iid, void** obj)
{
    if (sameId(iid, FUnknown::iid) || sameId(iid, IBStream::iid))
    {
        *obj = static_cast<IBStream*>(this);
        addRef();
        return kResultOk;
    }
    if (obj) *obj = nullptr;
    return kNoInterface;
}

uint32 Vst3MemoryStream::release()
{
    const uint32 left = mRefs.drop();
    // left is a local copy because no member may be touched once the object has deleted itself.
    if (left == 0) delete this;
    return left;
}

tresult Vst3MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead)
{
    if (numBytesRead) *numBytesRead = 0;
    if (numBytes < 0 || (!buffer && numBytes > 0)) return kInvalidArgument;
    const int64 size = static_cast<int64>(mBytes.size());
    // A seek may have put the position past the end, which makes the difference negative and the
    // count 0. With 10 bytes, position 8 and 4 requested, n is 2; a short read still returns
    // kResultOk, so callers must look at numBytesRead.
    const int64 n = std::clamp<int64>(size - mPosition, 0, numBytes);
    if (n > 0) std::memcpy(buffer, mBytes.data() + mPosition, static_cast<size_t>(n));
    mPosition += n;
    if (numBytesRead) *numBytesRead = static_cast<int32>(n);
    return kResultOk;
}

tresult Vst3MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (numBytesWritten) *numBytesWritten = 0;
    if (numBytes < 0 || (!buffer && numBytes > 0)) return kInvalidArgument;
    const auto end = static_cast<size_t>(mPosition) + static_cast<size_t>(numBytes);
    // Writing inside the data overwrites it and never shrinks the stream. After a seek past the
    // end the gap is filled with zeros: size 4, position 6 and 2 bytes written give size 8 with
    // bytes 4 and 5 zero.
    if (end > mBytes.size()) mBytes.resize(end);
    if (numBytes > 0) std::memcpy(mBytes.data() + mPosition, buffer, static_cast<size_t>(numBytes));
    mPosition = static_cast<int64>(end);
    if (numBytesWritten) *numBytesWritten = numBytes;
    return kResultOk;
}

tresult Vst3MemoryStream::seek(int64 pos, int32 mode, int64* result)
{
    const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? mPosition : static_cast<int64>(mBytes.size());
    // An unknown mode has taken the end as its base above, but is refused here before it is used.
    // Positions past the end are accepted, those before the start are not, and a refusal leaves
    // mPosition as it was.
    if (mode < kIBSeekSet || mode > kIBSeekEnd || base + pos < 0) return kInvalidArgument;
    mPosition = base + pos;
    if (result) *result = mPosition;
    return kResultOk;
}

tresult Vst3MemoryStream::tell(int64* pos)
{
    if (!pos) return kInvalidArgument;
    *pos = mPosition;
    return kResultOk;
}

// --- Vst3PluginFactory ---

Vst3PluginFactory::~Vst3PluginFactory()
{
    if (mHostContext) mHostContext->release();
}

void Vst3PluginFactory::registerClass(const PClassInfo2& info, CreateFunction create, void* context)
{
    // The order of registration is the index that hosts enumerate. context is only handed back to
    // create and never released here, so it must stay valid as long as instances can be created.
    // If a class id is registered twice, createInstance uses the first.
    mClasses.push_back({info, create, context});
}

tresult Vst3PluginFactory::queryInterface(const TUID iid, void** obj)
{
    if (!obj) return kInvalidArgument;
    // The later factory interfaces extend the earlier ones, so one pointer serves all four ids.
    if (sameId(iid, FUnknown::iid) || sameId(iid, IPluginFactory::iid) || sameId(iid, IPluginFactory2::iid) ||
        sameId(iid, IPluginFactory3::iid))
    {
        *obj = static_cast<IPluginFactory3*>(this);
        addRef();
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 Vst3PluginFactory::release()
{
    const uint32 left = mRefs.drop();
    if (left == 0) delete this;
    return left;
}

tresult Vst3PluginFactory::getFactoryInfo(PFactoryInfo* info)
{
    if (!info) return kInvalidArgument;
    *info = mInfo;
    return kResultOk;
}

const Vst3PluginFactory::Entry* Vst3PluginFactory::entry(int32 index) const
{
    // The pointer goes into mClasses, so a later registerClass may invalidate it.
    return index >= 0 && index < static_cast<int32>(mClasses.size()) ? &mClasses[static_cast<size_t>(index)]
                                                                      : nullptr;
}

tresult Vst3PluginFactory::getClassInfo(int32 index, PClassInfo* info)
{
    const Entry* e = entry(index);
    if (!info || !e) return kInvalidArgument;
    // The older structure holds only part of PClassInfo2, so the fields are copied one at a time.
    std::memcpy(info->cid, e->info.cid, sizeof(info->cid));
    info->cardinality = e->info.cardinality;
    std::memcpy(info->category, e->info.category, sizeof(info->category));
    std::memcpy(info->name, e->info.name, sizeof(info->name));
    return kResultOk;
}

tresult Vst3PluginFactory::getClassInfo2(int32 index, PClassInfo2* info)
{
    const Entry* e = entry(index);
    if (!info || !e) return kInvalidArgument;
    *info = e->info;
    return kResultOk;
}

tresult Vst3PluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info)
{
    const Entry* e = entry(index);
    if (!info || !e) return kInvalidArgument;
    std::memcpy(info->cid, e->info.cid, sizeof(info->cid));
    info->cardinality = e->info.cardinality;
    std::memcpy(info->category, e->info.category, sizeof(info->category));
    // 64 is the room in UTF-16 units, terminator included.
    copyAsciiToUtf16(info->name, 64, e->info.name);
    info->classFlags = e->info.classFlags;
    std::memcpy(info->subCategories, e->info.subCategories, sizeof(info->subCategories));
    copyAsciiToUtf16(info->vendor, 64, e->info.vendor); // empty: the factory's vendor applies
    copyAsciiToUtf16(info->version, 64, e->info.version);
    copyAsciiToUtf16(info->sdkVersion, 64, e->info.sdkVersion);
    return kResultOk;
}

tresult Vst3PluginFactory::createInstance(const char8* cid, const char8* iid, void** obj)
{
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    if (!cid || !iid) return kInvalidArgument;
    for (const Entry& e : mClasses)
    {
        if (std::memcmp(e.info.cid, cid, 16) != 0) continue;
        FUnknown* instance = e.create(e.context);
        if (!instance) return kOutOfMemory;
        // An instance created with count 1 goes to 2 here and back to 1 at the release, which
        // leaves the host as sole owner. If the query fails, that release destroys the instance.
        const tresult result = instance->queryInterface(iid, obj);
        instance->release(); // the query's reference is the host's
        if (result != kResultOk) *obj = nullptr;
        // Whatever code a failed query gave, the host sees kNoInterface; an unregistered class id
        // gives kInvalidArgument below.
        return result == kResultOk ? kResultOk : kNoInterface;
    }
    return kInvalidArgument;
}

tresult Vst3PluginFactory::setHostContext(FUnknown* context)
{
    // The new context is retained before the old one is released; in the other order, passing the
    // same object again could destroy it in between.
    if (context) context->addRef();
    if (mHostContext) mHostContext->release();
    mHostContext = context;
    return kResultOk;
}

namespace Vst
{

Vst3AudioEffect::~Vst3AudioEffect()
{
    // Covers an object destroyed without terminate, which otherwise has already cleared the
    // pointer, so the reference is not dropped twice.
    if (mHostContext) mHostContext->release();
}

uint32 Vst3AudioEffect::release()
{
    const uint32 left = mRefs.drop();
    if (left == 0) delete this;
    return left;
}

tresult Vst3AudioEffect::initialize(FUnknown* context)
{
    // A stored context marks the component as initialised; terminate clears it, after which
    // initialize is accepted again.
    if (mHostContext) return kResultFalse;
    mHostContext = context;
    if (mHostContext) mHostContext->addRef();
    return kResultOk;
}

tresult Vst3AudioEffect::terminate()
{
    // Emptying the lists lets a subclass that adds its buses in initialize start afresh instead of
    // doubling them.
    removeAllBuses();
    if (mHostContext) mHostContext->release();
    mHostContext = nullptr;
    return kResultOk;
}

tresult Vst3AudioEffect::getControllerClassId(TUID)
{
    return kResultFalse;
}

tresult Vst3AudioEffect::setIoMode(int32)
{
    return kNotImplemented;
}

std::vector<Vst3Bus>& Vst3AudioEffect::busList(MediaType type, BusDirection dir)
{
    // Nothing is checked here: any type other than kAudio lands in the event lists, so bus and
    // getBusCount test both arguments first.
    if (type == kAudio) return dir == kInput ? mAudioInputs : mAudioOutputs;
    return dir == kInput ? mEventInputs : mEventOutputs;
}

Vst3Bus* Vst3AudioEffect::bus(MediaType type, BusDirection dir, int32 index)
{
    if ((type != kAudio && type != kEvent) || (dir != kInput && dir != kOutput)) return nullptr;
    std::vector<Vst3Bus>& list = busList(type, dir);
    // The pointer is valid only until a bus is added to that list or the lists are cleared.
    return index >= 0 && index < static_cast<int32>(list.size()) ? &list[static_cast<size_t>(index)] : nullptr;
}

int32 Vst3AudioEffect::getBusCount(MediaType type, BusDirection dir)
{
    if ((type != kAudio && type != kEvent) || (dir != kInput && dir != kOutput)) return 0;
    return static_cast<int32>(busList(type, dir).size());
}

tresult Vst3AudioEffect::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& info)
{
    const Vst3Bus* b = bus(type, dir, index);
    if (!b) return kInvalidArgument;
    info.mediaType = type;
    info.direction = dir;
    info.channelCount = b->channelCount();
    copyAsciiToUtf16(info.name, 128, "");
    // Names are cut to 127 units, which leaves the last of the 128 for the terminator.
    const size_t n = std::min<size_t>(b->name.size(), 127);
    std::copy_n(b->name.data(), n, info.name);
    info.name[n] = 0;
    info.busType = b->busType;
    info.flags = b->flags;
    return kResultOk;
}

tresult Vst3AudioEffect::getRoutingInfo(RoutingInfo&, RoutingInfo&)
{
    return kNotImplemented;
}

tresult Vst3AudioEffect::activateBus(MediaType type, BusDirection dir, int32 index, TBool state)
{
    Vst3Bus* b = bus(type, dir, index);
    if (!b) return kInvalidArgument;
    // Only the flag is recorded; the bus keeps its place, index and arrangement.
    b->active = state != 0;
    return kResultOk;
}

tresult Vst3AudioEffect::setActive(TBool state)
{
    mActive = state != 0;
    return kResultOk;
}

tresult Vst3AudioEffect::setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                            int32 numOuts)
{
    if (numIns < 0 || numOuts < 0 || (numIns > 0 && !inputs) || (numOuts > 0 && !outputs)) return kInvalidArgument;
    // All checks come before the first assignment, so a refused request changes nothing. Fewer
    // arrangements than buses are accepted and the remaining buses keep theirs. The masks
    // themselves are not judged; a subclass that supports only some layouts has to override this.
    if (numIns > static_cast<int32>(mAudioInputs.size()) || numOuts > static_cast<int32>(mAudioOutputs.size()))
        return kResultFalse;
    for (int32 i = 0; i < numIns; ++i)
        mAudioInputs[static_cast<size_t>(i)].arrangement = inputs[i];
    for (int32 i = 0; i < numOuts; ++i)
        mAudioOutputs[static_cast<size_t>(i)].arrangement = outputs[i];
    return kResultOk;
}

tresult Vst3AudioEffect::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr)
{
    const Vst3Bus* b = bus(kAudio, dir, index);
    if (!b) return kResultFalse;
    arr = b->arrangement;
    return kResultOk;
}

tresult Vst3AudioEffect::canProcessSampleSize(int32 symbolicSampleSize)
{
    // Only 32-bit samples are accepted, so processing code in a subclass need not handle 64-bit
    // buffers unless it overrides this.
    return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

tresult Vst3AudioEffect::setupProcessing(ProcessSetup& setup)
{
    mSetup = setup;
    return kResultOk;
}

tresult Vst3AudioEffect::setProcessing(TBool)
{
    return kResultOk;
}

uint32 Vst3AudioEffect::getProcessContextRequirements()
{
    return 0x4 | 0x8 | 0x10 | 0x40 | 0x80 | 0x400; // positions, cycle, tempo, time signature, transport
}

tresult Vst3AudioEffect::connect(IConnectionPoint* other)
{
    // The other side is not stored, so no reference is taken and disconnect has none to give back.
    return other ? kResultOk : kInvalidArgument;
}

tresult Vst3AudioEffect::disconnect(IConnectionPoint* other)
{
    return other ? kResultOk : kInvalidArgument;
}

tresult Vst3AudioEffect::notify(IMessage* message)
{
    return message ? kResultOk : kInvalidArgument;
}

void Vst3AudioEffect::addAudioInput(const char16* name, SpeakerArrangement arrangement, BusType type, uint32 flags)
{
    // The values follow the field order of Vst3Bus, so reordering that struct breaks these calls.
    // An audio bus leaves eventChannels at 0 because channelCount derives from the arrangement.
    // The bus starts active whatever flags says.
    mAudioInputs.push_back({name, kAudio, kInput, type, flags, arrangement, 0, true});
}

void Vst3AudioEffect::addAudioOutput(const char16* name, SpeakerArrangement arrangement, BusType type, uint32 flags)
{
    mAudioOutputs.push_back({name, kAudio, kOutput, type, flags, arrangement, 0, true});
}

void Vst3AudioEffect::addEventInput(const char16* name, int32 channels, BusType type, uint32 flags)
{
    // The reverse of the audio case: arrangement stays 0 and channels is what channelCount
    // returns.
    mEventInputs.push_back({name, kEvent, kInput, type, flags, 0, channels, true});
}

void Vst3AudioEffect::removeAllBuses()
{
    mAudioInputs.clear();
    mAudioOutputs.clear();
    mEventInputs.clear();
    mEventOutputs.clear();
}

bool Parameter::setNormalized(ParamValue v)
{
    const ParamValue clamped = std::clamp(v, 0.0, 1.0);
    // The comparison uses the clamped value: setting 1.5 on a parameter already at 1.0 reports no
    // change.
    if (clamped == valueNormalized) return false;
    valueNormalized = clamped;
    return true;
}

void Parameter::toString(ParamValue x, String128 string) const
{
    char text[64];
    // toPlain is virtual, so a subclass that scales its value gets its own units printed here.
    // With the base conversion and precision 4, 0.5 prints as "0.5000".
    std::snprintf(text, sizeof(text), "%.*f", static_cast<int>(std::clamp(precision, 0, 16)), toPlain(x));
    copyAsciiToUtf16(string, 128, text);
}

bool Parameter::fromString(const char16* string, ParamValue& x) const
{
    double plain = 0.0;
    if (!scanDouble(string, plain)) return false;
    // x is written only when a number was found. The result is not clamped here; setNormalized
    // does that when the value is stored.
    x = toNormalized(plain);
    return true;
}

namespace
{
std::string narrowForScan(const char16* text)
{
    // strtod and strtoll need narrow text. At most 128 units are read, the size of a String128,
    // and a null text becomes an empty one, which the scans report as no number.
    std::string narrow = utf16ToUtf8(text, 128, 255);
    return narrow;
}
} // namespace

bool scanDouble(const char16* text, double& out)
{
    const std::string narrow = narrowForScan(text);
    char* end = nullptr;
    const double v = std::strtod(narrow.c_str(), &end);
    // strtod leaves end at the start when it finds no number. Text after a number is ignored, so
    // "12.5 dB" reads as 12.5. The decimal point is that of the current C locale, as it is for the
    // printing in Parameter::toString.
    if (end == narrow.c_str()) return false;
    out = v;
    return true;
}

bool scanInt(const char16* text, int64& out)
{
    const std::string narrow = narrowForScan(text);
    char* end = nullptr;
    // Base 10 is fixed, so "0x10" reads as 0, and "7.9" stops at the point and gives 7. Values out
    // of range come back as the nearest limit of long long.
    const long long v = std::strtoll(narrow.c_str(), &end, 10);
    if (end == narrow.c_str()) return false;
    out = v;
    return true;
}

} // namespace Vst
} // namespace Steinberg
