/*
 * Carries the calls between a VST3 host and a plug-in. A host starts at IPluginFactory, creates a
 * component and a controller by class id, and reaches further interfaces of an object through
 * queryInterface. Audio runs through IComponent and IAudioProcessor: setup and activation first,
 * then process with its parameter queues and events. Edits run the other way, from the controller
 * through IComponentHandler to the host, and reach the processor as IParameterChanges. The editor
 * made by createView asks for a new size through IPlugFrame and, on Linux, gets timers and
 * descriptor events from IRunLoop.
 */
#pragma once
/* The VST3 COM interfaces the plug-in and q3host use: each a class of pure virtual methods in the
   host's slot order (no destructor, no data), and its id. The tests pin every slot through the
   compiler's member-pointer encoding. */

#include "Platform/vst3/Vst3Types.h"

namespace Steinberg
{

// Its three methods fill slots 0 to 2 of every interface below, so a pointer to one of them also
// works as an FUnknown pointer. A virtual destructor would take slots of its own and shift what a
// host calls; objects end through release instead.
class FUnknown
{
  public:
    static constexpr Vst3Id iid{{0x00000000, 0x00000000, 0xC0000000, 0x00000046}};
    // The result leaves as a void pointer, so an implementation must store it already converted to
    // the interface asked for: with several bases the addresses differ. A successful call gives
    // the caller a reference that it must release. The parameter iid hides the static member of
    // that name.
    virtual tresult queryInterface(const TUID iid, void** obj) = 0;
    virtual uint32 addRef() = 0;
    virtual uint32 release() = 0;
};

// IComponent and IEditController both derive from this, so an object implementing both holds two
// FUnknown bases. A direct conversion to FUnknown is then ambiguous and must go through one of
// them, the same one each time, because COM identifies an object by that pointer.
class IPluginBase : public FUnknown
{
  public:
    static constexpr Vst3Id iid{{0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625}};
    virtual tresult initialize(FUnknown* context) = 0;
    virtual tresult terminate() = 0;
};

class IPluginFactory : public FUnknown
{
  public:
    static constexpr Vst3Id iid{{0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F}};
    virtual tresult getFactoryInfo(PFactoryInfo* info) = 0;
    virtual int32 countClasses() = 0;
    virtual tresult getClassInfo(int32 index, PClassInfo* info) = 0;
    // cid and iid point at 16 raw id bytes, not at text. A zero byte may occur anywhere, as in
    // FUnknown's id, so string functions do not work on them.
    virtual tresult createInstance(const char8* cid, const char8* iid, void** obj) = 0;
};

// Later factory versions append and never reorder: getClassInfo2 takes slot 7 after the four
// methods of IPluginFactory, and IPluginFactory3 adds slots 8 and 9. Each iid hides the inherited
// one, so queryInterface has to compare every version's id.
class IPluginFactory2 : public IPluginFactory
{
  public:
    static constexpr Vst3Id iid{{0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB}};
    virtual tresult getClassInfo2(int32 index, PClassInfo2* info) = 0;
};

class IPluginFactory3 : public IPluginFactory2
{
  public:
    static constexpr Vst3Id iid{{0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931}};
    virtual tresult getClassInfoUnicode(int32 index, PClassInfoW* info) = 0;
    virtual tresult setHostContext(FUnknown* context) = 0;
};

class IBStream : public FUnknown
{
  public:
    static constexpr Vst3Id iid{{0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B}};
    virtual tresult read(void* buffer, int32 numBytes, int32* numBytesRead) = 0;
    virtual tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) = 0;
    virtual tresult seek(int64 pos, int32 mode, int64* result) = 0;
    virtual tresult tell(int64* pos) = 0;
};

// Named ahead because the two refer to each other: setFrame takes a frame, and resizeView takes a
// view.
class IPlugFrame;

// The editor view a host embeds; on Linux the parent is an X window id carried in the pointer.
class IPlugView : public FUnknown
{
  public:
    static constexpr Vst3Id iid{{0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29}};
    virtual tresult isPlatformTypeSupported(const char8* type) = 0;
    virtual tresult attached(void* parent, const char8* type) = 0;
    virtual tresult removed() = 0;
    virtual tresult onWheel(float distance) = 0;
    virtual tresult onKeyDown(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult onKeyUp(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult getSize(ViewRect* size) = 0;
    virtual tresult onSize(ViewRect* newSize) = 0;
    virtual tresult onFocus(TBool state) = 0;
    virtual tresult setFrame(IPlugFrame* frame) = 0;
    virtual tresult canResize() = 0;
    virtual tresult checkSizeConstraint(ViewRect* rect) = 0;
};

class IPlugFrame : public FUnknown
{
  public:
    static constexpr Vst3Id iid{{0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3}};
    // The plug-in asks here for a new size, and the host answers through IPlugView::onSize,
    // possibly before this call returns, so the view must be ready for re-entry.
    virtual tresult resizeView(IPlugView* view, ViewRect* newSize) = 0;
};

class IPlugViewContentScaleSupport : public FUnknown
{
  public:
    static constexpr Vst3Id iid{{0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F}};
    virtual tresult setContentScaleFactor(float factor) = 0;
};

inline constexpr const char8* kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";

// Virtual key codes and key modifiers of onKeyDown / onKeyUp.
enum VirtualKeyCodes : int16
{
    KEY_BACK = 1,
    KEY_RETURN = 4,
    KEY_ESCAPE = 6,
    KEY_SPACE = 7,
    KEY_LEFT = 11,
    KEY_UP = 12,
    KEY_RIGHT = 13,
    KEY_DOWN = 14,
    KEY_DELETE = 22,
    KEY_F1 = 40,
    KEY_F5 = 44,
    KEY_ALT = 56,
    VKEY_FIRST_ASCII = 128,
};
inline constexpr int16 kLastVirtualKeyCode = 74;
// Bits that combine in the modifiers argument. VST3 reports the Ctrl key of Windows and Linux as
// kCommandKey, so Shift with Ctrl is 1 | 4 = 5 there.
enum KeyModifier : int16
{
    kShiftKey = 1 << 0,
    kAlternateKey = 1 << 1,
    kCommandKey = 1 << 2,
    kControlKey = 1 << 3,
};

namespace Linux
{

class IEventHandler : public FUnknown
{
  public:
    static constexpr Vst3Id iid{{0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983}};
    virtual void onFDIsSet(int32 fd) = 0;
};

class ITimerHandler : public FUnknown
{
  public:
    static constexpr Vst3Id iid{{0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9}};
    virtual void onTimer() = 0;
};

// Serves the plug-in's descriptors and timers from the host's event loop. A handler must be
// unregistered before it is destroyed, or the loop would call a dead object.
class IRunLoop : public FUnknown
{
  public:
    static constexpr Vst3Id iid{{0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389}};
    virtual tresult registerEventHandler(IEventHandler* handler, int32 fd) = 0;
    virtual tresult unregisterEventHandler(IEventHandler* handler) = 0;
    virtual tresult registerTimer(ITimerHandler* handler, uint64 milliseconds) = 0;
    virtual tresult unregisterTimer(ITimerHandler* handler) = 0;
};

} // namespace Linux

namespace Vst
{

class IMessage;

class IAttributeList : public FUnknown
{
  public:
    static constexpr Vst3Id iid{{0x1E5F0AEB, 0xCC7F4533, 0xA2544011, 0x38AD5EE4}};
    virtual tresult setInt(const char8* id, int64 value) = 0;
    virtual tresult getInt(const char8* id, int64& value) = 0;
    virtual tresult setFloat(const char8* id, double value) = 0;
    virtual tresult getFloat(const char8* id, double& value) = 0;
    virtual tresult setString(const char8* id, const char16* string) = 0;
    // The size counts bytes, not characters: a String128 has 128 * 2 = 256.
    virtual tresult getString(const char8* id, char16* string, uint32 sizeInBytes) = 0;
    virtual tresult setBinary(const char8* id, const void* data, uint32 sizeInBytes) = 0;
    virtual tresult getBinary(const char8* id, const void*& data, uint32& sizeInBytes) = 0;
};

class IStreamAttributes : public FUnknown
{
  public:
    static constexpr Vst3Id iid{{0xD6CE2FFC, 0xEFAF4B8C, 0x9E74F1BB, 0x12DA44B4}};
    virtual tresult getFileName(String128 name) = 0;
    virtual IAttributeList* getAttributes() = 0;
};

class IConnectionPoint : public FUnknown
{
  public:
    static constexpr Vst3Id iid{{0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1}};
    virtual tresult connect(IConnectionPoint* other) = 0;
    virtual tresult disconnect(IConnectionPoint* other) = 0;
    virtual tresult notify(IMessage* message) = 0;
};

class IComponent : public IPluginBase
{
  public:
    static constexpr Vst3Id iid{{0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802}};
    virtual tresult getControllerClassId(TUID classId) = 0;
    virtual tresult setIoMode(int32 mode) = 0;
    virtual int32 getBusCount(MediaType type, BusDirection dir) = 0;
    virtual tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) = 0;
    virtual tresult getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
    virtual tresult activateBus(MediaType type, BusDirection dir, int32 index, TBool state) = 0;
    virtual tresult setActive(TBool state) = 0;
    virtual tresult setState(IBStream* state) = 0;
    virtual tresult getState(IBStream* state) = 0;
};

// The order is setupProcessing while inactive, IComponent::setActive(true), setProcessing(true),
// then process for each block; stopping runs backwards. Buffers for the largest block belong in
// the setup steps, since process runs on the audio thread and must not allocate or wait.
class IAudioProcessor : public FUnknown
{
  public:
    static constexpr Vst3Id iid{{0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D}};
    virtual tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                       int32 numOuts) = 0;
    virtual tresult getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) = 0;
    virtual tresult canProcessSampleSize(int32 symbolicSampleSize) = 0;
    virtual uint32 getLatencySamples() = 0;
    virtual tresult setupProcessing(ProcessSetup& setup) = 0;
    virtual tresult setProcessing(TBool state) = 0;
    // numSamples may be 0 when the host only delivers parameter changes, possibly without buffers,
    // so those changes must be read before any early return.
    virtual tresult process(ProcessData& data) = 0;
    virtual uint32 getTailSamples() = 0;
};

class IProcessContextRequirements : public FUnknown
{
  public:
    static constexpr Vst3Id iid{{0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0}};
    // Returns a bit set of the context data the processor needs. VST3 numbers these bits
    // separately from ProcessContext::state, so kTempoValid and its neighbours do not fit here.
    virtual uint32 getProcessContextRequirements() = 0;
};

class IComponentHandler : public FUnknown
{
  public:
    static constexpr Vst3Id iid{{0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6}};
    virtual tresult beginEdit(ParamID id) = 0;
    virtual tresult performEdit(ParamID id, ParamValue valueNormalized) = 0;
    virtual tresult endEdit(ParamID id) = 0;
    // flags combines RestartFlags: new values together with a new latency are 0x4 | 0x8 = 0xC.
    virtual tresult restartComponent(int32 flags) = 0;
};

class IComponentHandler2 : public FUnknown
{
  public:
    static constexpr Vst3Id iid{{0xF040B4B3, 0xA36045EC, 0xABCDC045, 0xB4D5A2CC}};
    virtual tresult setDirty(TBool state) = 0;
    virtual tresult requestOpenEditor(const char8* name) = 0;
    virtual tresult startGroupEdit() = 0;
    virtual tresult finishGroupEdit() = 0;
};

class IEditController : public IPluginBase
{
  public:
    static constexpr Vst3Id iid{{0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E}};
    // Receives what IComponent::getState wrote, so the controller must understand that format;
    // setState and getState below carry the controller's own data.
    virtual tresult setComponentState(IBStream* state) = 0;
    virtual tresult setState(IBStream* state) = 0;
    virtual tresult getState(IBStream* state) = 0;
    virtual int32 getParameterCount() = 0;
    virtual tresult getParameterInfo(int32 paramIndex, ParameterInfo& info) = 0;
    virtual tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) = 0;
    virtual tresult getParamValueByString(ParamID id, char16* string, ParamValue& valueNormalized) = 0;
    virtual ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
    virtual ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
    virtual ParamValue getParamNormalized(ParamID id) = 0;
    virtual tresult setParamNormalized(ParamID id, ParamValue value) = 0;
    virtual tresult setComponentHandler(IComponentHandler* handler) = 0;
    // The caller receives a reference and must release it; null means there is no such view.
    virtual IPlugView* createView(const char8* name) = 0;
};

class IUnitInfo : public FUnknown
{
  public:
    static constexpr Vst3Id iid{{0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1}};
    virtual int32 getUnitCount() = 0;
    virtual tresult getUnitInfo(int32 unitIndex, UnitInfo& info) = 0;
    virtual int32 getProgramListCount() = 0;
    virtual tresult getProgramListInfo(int32 listIndex, ProgramListInfo& info) = 0;
    virtual tresult getProgramName(ProgramListID listId, int32 programIndex, String128 name) = 0;
    virtual tresult getProgramInfo(ProgramListID listId, int32 programIndex, const char8* attributeId,
                                   String128 attributeValue) = 0;
    virtual tresult hasProgramPitchNames(ProgramListID listId, int32 programIndex) = 0;
    virtual tresult getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch,
                                        String128 name) = 0;
    virtual UnitID getSelectedUnit() = 0;
    virtual tresult selectUnit(UnitID unitId) = 0;
    virtual tresult getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel,
                                 UnitID& unitId) = 0;
    // The first argument is a ProgramListID or a UnitID; both are int32, so the type cannot tell
    // them apart.
    virtual tresult setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) = 0;
};

class IMidiMapping : public FUnknown
{
  public:
    static constexpr Vst3Id iid{{0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5}};
    // Controllers reach a VST3 plug-in as parameter changes: the host asks here which parameter
    // stands behind a controller number, including kCtrlAfterTouch and kCtrlPitchBend beyond the
    // usual 0 to 127.
    virtual tresult getMidiControllerAssignment(int32 busIndex, int16 channel, CtrlNumber midiControllerNumber,
                                                ParamID& id) = 0;
};

class IEventList : public FUnknown
{
  public:
    static constexpr Vst3Id iid{{0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44}};
    virtual int32 getEventCount() = 0;
    virtual tresult getEvent(int32 index, Event& e) = 0;
    virtual tresult addEvent(Event& e) = 0;
};

// Holds one parameter's changes within a block, ordered by sampleOffset and joined by straight
// lines. With 0.0 at offset 0 and 1.0 at offset 100, the value at offset 50 is 0.5.
class IParamValueQueue : public FUnknown
{
  public:
    static constexpr Vst3Id iid{{0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA}};
    virtual ParamID getParameterId() = 0;
    virtual int32 getPointCount() = 0;
    virtual tresult getPoint(int32 index, int32& sampleOffset, ParamValue& value) = 0;
    virtual tresult addPoint(int32 sampleOffset, ParamValue value, int32& index) = 0;
};

class IParameterChanges : public FUnknown
{
  public:
    static constexpr Vst3Id iid{{0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D}};
    virtual int32 getParameterCount() = 0;
    virtual IParamValueQueue* getParameterData(int32 index) = 0;
    // The returned queue belongs to the list, so the caller does not release it.
    virtual IParamValueQueue* addParameterData(const ParamID& id, int32& index) = 0;
};

class IHostApplication : public FUnknown
{
  public:
    static constexpr Vst3Id iid{{0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5}};
    virtual tresult getName(String128 name) = 0;
    // These id parameters are non-const char pointers, so a constexpr Vst3Id cannot be passed
    // directly; its bytes first go into a TUID, for example through writeId.
    virtual tresult createInstance(TUID cid, TUID iid, void** obj) = 0;
};

} // namespace Vst
} // namespace Steinberg
