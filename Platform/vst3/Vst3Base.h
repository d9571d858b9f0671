#pragma once
/* Small bases for VST3 plug-ins (and q3host's host side): texts, ids from their 32-digit text,
   the speaker-arrangement names, a reference count, a memory stream, the factory with
   IPluginFactory 2 and 3, and the audio component with its bus lists (Vst3AudioEffect). Only what
   the plug-in takes from them; each answers with the Linux result codes. */

#include "Platform/vst3/Vst3Interfaces.h"

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace Steinberg
{

// --- texts ---
// Widens an ASCII or UTF-8 text unit by unit (bytes above 0x7F kept as their values), always
// terminated, cut to size - 1 units.
void copyAsciiToUtf16(char16* to, size_t size, const char* from);
// UTF-16 to UTF-8 up to the terminator or maxUnits, cut at maxBytes (no partial sequence).
std::string utf16ToUtf8(const char16* from, size_t maxUnits, size_t maxBytes);
void copyText(char8* to, size_t size, const char* from);

// --- ids ---
// A 32-hex-digit text (the four words in order) into the 16 bytes; false (bytes untouched) for
// any other text.
bool fuidFromString(const char* text, uint8_t bytes[16]);

// --- speaker arrangements ---
int32 speakerCount(Vst::SpeakerArrangement arrangement);
// The index-th speaker (set bit counted from bit 0), 0 when the arrangement has fewer.
Vst::Speaker speakerAt(Vst::SpeakerArrangement arrangement, int32 index);
// The arrangement's name, "" for one the table lacks.
const char* speakerArrangementName(Vst::SpeakerArrangement arrangement);

// --- reference counting for objects that one owner creates with count 1 ---
class Vst3RefCount
{
  public:
    uint32 add() { return ++mCount; }
    uint32 drop() { return --mCount; } // the caller deletes at 0
    uint32 count() const { return mCount.load(); }

  private:
    std::atomic<uint32> mCount{1};
};

// Answers queryInterface for each listed interface by converting `self` to it.
template <class Self, class... Interfaces> tresult queryAmong(Self* self, const TUID iid, void** obj)
{
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    const bool found = ((sameId(iid, Interfaces::iid) ? (*obj = static_cast<Interfaces*>(self), true) : false) ||
                        ...);
    if (!found) return kNoInterface;
    self->addRef();
    return kResultOk;
}

// --- a growable stream in memory: what hosts hand for state and what q3host uses ---
class Vst3MemoryStream : public IBStream
{
  public:
    Vst3MemoryStream() = default;
    explicit Vst3MemoryStream(std::vector<uint8_t> bytes) : mBytes(std::move(bytes)) {}
    virtual ~Vst3MemoryStream() = default;

    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override { return mRefs.add(); }
    uint32 release() override;
    tresult read(void* buffer, int32 numBytes, int32* numBytesRead) override;
    tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) override;
    tresult seek(int64 pos, int32 mode, int64* result) override;
    tresult tell(int64* pos) override;

    const std::vector<uint8_t>& bytes() const { return mBytes; }
    void rewind() { mPosition = 0; }

  private:
    Vst3RefCount mRefs;
    std::vector<uint8_t> mBytes;
    int64 mPosition = 0;
};

// --- the factory: classes registered once with their creation functions ---
class Vst3PluginFactory : public IPluginFactory3
{
  public:
    using CreateFunction = FUnknown* (*)(void* context);

    explicit Vst3PluginFactory(const PFactoryInfo& info) : mInfo(info) {}
    virtual ~Vst3PluginFactory();

    void registerClass(const PClassInfo2& info, CreateFunction create, void* context);

    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override { return mRefs.add(); }
    uint32 release() override;
    tresult getFactoryInfo(PFactoryInfo* info) override;
    int32 countClasses() override { return static_cast<int32>(mClasses.size()); }
    tresult getClassInfo(int32 index, PClassInfo* info) override;
    tresult createInstance(const char8* cid, const char8* iid, void** obj) override;
    tresult getClassInfo2(int32 index, PClassInfo2* info) override;
    tresult getClassInfoUnicode(int32 index, PClassInfoW* info) override;
    tresult setHostContext(FUnknown* context) override;

    uint32 referenceCount() const { return mRefs.count(); }

  private:
    struct Entry
    {
        PClassInfo2 info;
        CreateFunction create;
        void* context;
    };
    const Entry* entry(int32 index) const;

    Vst3RefCount mRefs;
    PFactoryInfo mInfo;
    std::vector<Entry> mClasses;
    FUnknown* mHostContext = nullptr; // held with a reference
};

namespace Vst
{

struct Vst3Bus
{
    std::u16string name;
    MediaType mediaType = kAudio;
    BusDirection direction = kInput;
    BusType busType = kMain;
    uint32 flags = BusInfo::kDefaultActive;
    SpeakerArrangement arrangement = 0; // audio buses
    int32 eventChannels = 0;            // event buses
    bool active = true;
    int32 channelCount() const { return mediaType == kAudio ? speakerCount(arrangement) : eventChannels; }
};

/* The audio component: IComponent, IAudioProcessor, IProcessContextRequirements and
   IConnectionPoint with the bus lists, the host context and the process setup. A product class
   derives from it, adds its own interfaces and answers queryInterface for all of them. */
class Vst3AudioEffect : public IComponent,
                        public IAudioProcessor,
                        public IProcessContextRequirements,
                        public IConnectionPoint
{
  public:
    Vst3AudioEffect() = default;
    virtual ~Vst3AudioEffect();

    uint32 addRef() override { return mRefs.add(); }
    uint32 release() override;

    // IPluginBase: keeps the context (with a reference); a second initialize is kResultFalse
    tresult initialize(FUnknown* context) override;
    tresult terminate() override; // removes the buses, drops the context
    // IComponent
    tresult getControllerClassId(TUID classId) override; // none: kResultFalse
    tresult setIoMode(int32 mode) override;
    int32 getBusCount(MediaType type, BusDirection dir) override;
    tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) override;
    tresult getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) override;
    tresult activateBus(MediaType type, BusDirection dir, int32 index, TBool state) override;
    tresult setActive(TBool state) override;
    // IAudioProcessor
    tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                               int32 numOuts) override;
    tresult getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) override;
    tresult canProcessSampleSize(int32 symbolicSampleSize) override;
    uint32 getLatencySamples() override { return 0; }
    tresult setupProcessing(ProcessSetup& setup) override; // stores the setup
    tresult setProcessing(TBool state) override;
    uint32 getTailSamples() override { return 0; }
    // IProcessContextRequirements: tempo, time signature, transport, positions
    uint32 getProcessContextRequirements() override;
    // IConnectionPoint: one object is component and controller, so nothing ever connects
    tresult connect(IConnectionPoint* other) override;
    tresult disconnect(IConnectionPoint* other) override;
    tresult notify(IMessage* message) override;

    FUnknown* hostContext() const { return mHostContext; }
    const ProcessSetup& processSetup() const { return mSetup; }
    bool isActive() const { return mActive; }
    uint32 referenceCount() const { return mRefs.count(); }

  protected:
    void addAudioInput(const char16* name, SpeakerArrangement arrangement, BusType type, uint32 flags);
    void addAudioOutput(const char16* name, SpeakerArrangement arrangement, BusType type, uint32 flags);
    void addEventInput(const char16* name, int32 channels, BusType type, uint32 flags);
    std::vector<Vst3Bus>& busList(MediaType type, BusDirection dir);
    Vst3Bus* bus(MediaType type, BusDirection dir, int32 index);
    void removeAllBuses();

  private:
    Vst3RefCount mRefs;
    FUnknown* mHostContext = nullptr;
    ProcessSetup mSetup{kRealtime, kSample32, 1024, 44100.0};
    bool mActive = false;
    std::vector<Vst3Bus> mAudioInputs, mAudioOutputs, mEventInputs, mEventOutputs;
};

/* One parameter as a controller presents it: its info, normalised value and precision, and the
   conversions a subclass overrides. Plain base for adapters built on the stack. */
class Parameter
{
  public:
    Parameter() = default;
    virtual ~Parameter() = default;

    virtual const ParameterInfo& getInfo() const { return info; }
    virtual ParameterInfo& getInfo() { return info; }
    virtual void setUnitID(UnitID id) { info.unitId = id; }
    virtual UnitID getUnitID() { return info.unitId; }
    virtual bool setNormalized(ParamValue v); // clamped to 0..1; true when it changed
    virtual ParamValue getNormalized() const { return valueNormalized; }
    virtual void toString(ParamValue valueNormalized, String128 string) const;
    virtual bool fromString(const char16* string, ParamValue& valueNormalized) const;
    virtual ParamValue toPlain(ParamValue valueNormalized) const { return valueNormalized; }
    virtual ParamValue toNormalized(ParamValue plainValue) const { return plainValue; }
    virtual int32 getPrecision() const { return precision; }
    virtual void setPrecision(int32 value) { precision = value; }

  protected:
    ParameterInfo info{};
    ParamValue valueNormalized = 0.0;
    int32 precision = 4;
};

// Reads a floating-point number from a UTF-16 text (blanks before it allowed); false when none.
bool scanDouble(const char16* text, double& out);
// Reads an integer the same way.
bool scanInt(const char16* text, int64& out);

} // namespace Vst
} // namespace Steinberg
