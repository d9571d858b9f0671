/*
 * Gives host and plug-in one memory layout for the data their calls exchange. Methods mostly
 * answer with a tresult, while the details travel in records the caller passes by pointer or
 * reference. One ProcessData gathers a block's audio buffers, parameter changes, events and
 * transport state through pointers. Field order, widths and enumerator values belong to the
 * contract, so changing one breaks hosts that are already built.
 */
#pragma once
/* The VST3 binary interface on x86-64 Linux, declared in our own words: result codes, ids,
   records and constants as Linux hosts read them. Ids are the 16 bytes a host passes to
   queryInterface (each 32-bit word most significant byte first); records keep natural alignment;
   texts are UTF-16 in char16_t. Vst3AbiCheck.cpp pins every size and offset. */

#include <cstddef>
#include <cstdint>

namespace Steinberg
{

using int8 = int8_t;
using uint8 = uint8_t;
using int16 = int16_t;
using uint16 = uint16_t;
using int32 = int32_t;
using uint32 = uint32_t;
using int64 = int64_t;
using uint64 = uint64_t;
using tresult = int32_t;
using TBool = uint8_t;
using char8 = char;
using char16 = char16_t;
using TUID = char[16];
using String128 = char16[128];

// kResultOk and kResultTrue are both 0 and kResultFalse is 1, so a result used directly as a
// condition reads backwards: compare it with kResultTrue.
enum : tresult
{
    kNoInterface = -1,
    kResultOk = 0,
    kResultTrue = 0,
    kResultFalse = 1,
    kInvalidArgument = 2,
    kNotImplemented = 3,
    kInternalError = 4,
    kNotInitialized = 5,
    kOutOfMemory = 6,
};

// An interface or class id as its four declared words; bytes() gives the Linux memory order.
struct Vst3Id
{
    uint32_t w[4];
    // Picks word i / 4 and shifts the wanted byte down; i must be 0 to 15. For IPluginBase::iid,
    // byte(5) computes 0x156E45AE >> 16 = 0x156E, and the cast keeps 0x6E.
    constexpr uint8_t byte(int i) const { return static_cast<uint8_t>(w[i / 4] >> (24 - 8 * (i % 4))); }
};
// Whether 16 raw id bytes equal the id.
bool sameId(const void* bytes, const Vst3Id& id);
void writeId(const Vst3Id& id, void* bytes16);

struct PFactoryInfo
{
    enum : int32 { kNoFlags = 0, kClassesDiscardable = 1, kLicenseCheck = 2, kComponentNonDiscardable = 8, kUnicode = 16 };
    char8 vendor[64];
    char8 url[256];
    char8 email[128];
    int32 flags;
};

struct PClassInfo
{
    enum : int32 { kManyInstances = 0x7FFFFFFF };
    char8 cid[16];
    int32 cardinality;
    char8 category[32];
    char8 name[64];
};

struct PClassInfo2
{
    char8 cid[16];
    int32 cardinality;
    char8 category[32];
    char8 name[64];
    uint32 classFlags;
    char8 subCategories[128];
    char8 vendor[64];
    char8 version[64];
    char8 sdkVersion[64];
};

// Only name, vendor, version and sdkVersion widen to UTF-16. The longer name moves classFlags from
// offset 116 in PClassInfo2 to 16 + 4 + 32 + 128 = 180, so the two records cannot be read as each
// other.
struct PClassInfoW
{
    char8 cid[16];
    int32 cardinality;
    char8 category[32];
    char16 name[64];
    uint32 classFlags;
    char8 subCategories[128];
    char16 vendor[64];
    char16 version[64];
    char16 sdkVersion[64];
};

struct ViewRect
{
    int32 left, top, right, bottom;
};

enum : int32 { kIBSeekSet = 0, kIBSeekCur = 1, kIBSeekEnd = 2 };

namespace Vst
{

using ParamID = uint32;
using ParamValue = double;
using SpeakerArrangement = uint64;
using Speaker = uint64;
using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using UnitID = int32;
using ProgramListID = int32;
using CtrlNumber = int16;
using Sample32 = float;
using Sample64 = double;

enum : int32 { kAudio = 0, kEvent = 1 };
enum : int32 { kInput = 0, kOutput = 1 };
enum : int32 { kMain = 0, kAux = 1 };
enum : int32 { kRealtime = 0, kPrefetch = 1, kOffline = 2 };
enum : int32 { kSample32 = 0, kSample64 = 1 };
enum : int32 { kRootUnitId = 0, kNoParentUnitId = -1, kNoProgramListId = -1 };
inline constexpr ParamID kNoParamId = 0xFFFFFFFFu;
// These follow the MIDI controller numbers 0 to 127, so pressure and pitch bend share the
// CtrlNumber type in IMidiMapping.
inline constexpr int32 kCtrlAfterTouch = 128;
inline constexpr int32 kCtrlPitchBend = 129;

enum RestartFlags : int32
{
    kReloadComponent = 0x1,
    kIoChanged = 0x2,
    kParamValuesChanged = 0x4,
    kLatencyChanged = 0x8,
    kParamTitlesChanged = 0x10,
    kMidiCCAssignmentChanged = 0x20,
};

namespace SpeakerArr
{
// An arrangement has one bit for each speaker, so its set bits count the channels: kStereo has
// two, k50 = 55 = 0b110111 has five and k51 = 63 has six. kMono uses a bit of its own, not the
// left speaker's.
inline constexpr SpeakerArrangement kEmpty = 0;
inline constexpr SpeakerArrangement kMono = 0x80000;
inline constexpr SpeakerArrangement kStereo = 0x3;
inline constexpr SpeakerArrangement k50 = 55;
inline constexpr SpeakerArrangement k51 = 63;
} // namespace SpeakerArr

struct BusInfo
{
    enum : uint32 { kDefaultActive = 1, kIsControlVoltage = 2 };
    MediaType mediaType;
    BusDirection direction;
    int32 channelCount;
    String128 name;
    BusType busType;
    uint32 flags;
};

struct RoutingInfo
{
    MediaType mediaType;
    int32 busIndex;
    int32 channel;
};

struct ProcessSetup
{
    int32 processMode;
    int32 symbolicSampleSize;
    int32 maxSamplesPerBlock;
    double sampleRate;
};

struct AudioBusBuffers
{
    int32 numChannels;
    // Bit n marks channel n as silent, so a fully silent stereo bus has 0x3. The buffers must
    // still be filled with zeros, since a reader may ignore the flags.
    uint64 silenceFlags;
    // symbolicSampleSize in ProcessData tells which of the two pointers to use.
    union
    {
        Sample32** channelBuffers32;
        Sample64** channelBuffers64;
    };
};

struct Chord
{
    uint8 keyNote;
    uint8 rootNote;
    int16 chordMask;
};

struct FrameRate
{
    uint32 framesPerSecond;
    uint32 flags;
};

struct ProcessContext
{
    // The Valid bits tell which fields below may be read. A state of 0x402 means playing with a
    // valid tempo, while barPositionMusic holds nothing to rely on.
    enum : uint32
    {
        kPlaying = 0x2,
        kCycleActive = 0x4,
        kRecording = 0x8,
        kProjectTimeMusicValid = 0x200,
        kTempoValid = 0x400,
        kBarPositionValid = 0x800,
        kCycleValid = 0x1000,
        kTimeSigValid = 0x2000,
    };
    uint32 state;
    double sampleRate;
    int64 projectTimeSamples;
    int64 systemTime;
    int64 continousTimeSamples;
    double projectTimeMusic;
    double barPositionMusic;
    double cycleStartMusic;
    double cycleEndMusic;
    double tempo;
    int32 timeSigNumerator;
    int32 timeSigDenominator;
    Chord chord;
    int32 smpteOffsetSubframes;
    FrameRate frameRate;
    int32 samplesToNextClock;
};

struct NoteOnEvent
{
    int16 channel;
    int16 pitch;
    float tuning; // cents
    float velocity;
    int32 length;
    int32 noteId;
};

struct NoteOffEvent
{
    int16 channel;
    int16 pitch;
    float velocity;
    int32 noteId;
    float tuning;
};

struct DataEvent
{
    uint32 size;
    uint32 type;
    // Belongs to the sender of the event; a receiver that needs the bytes after process returns
    // must copy them.
    const uint8* bytes;
};

struct PolyPressureEvent
{
    int16 channel;
    int16 pitch;
    float pressure;
    int32 noteId;
};

struct NoteExpressionValueEvent
{
    uint32 typeId;
    int32 noteId;
    double value;
};

struct NoteExpressionTextEvent
{
    uint32 typeId;
    int32 noteId;
    uint32 textLen;
    const char16* text;
};

struct ChordEvent
{
    int16 root;
    int16 bassNote;
    int16 mask;
    uint16 textLen;
    const char16* text;
};

struct ScaleEvent
{
    int16 root;
    int16 mask;
    uint16 textLen;
    const char16* text;
};

struct LegacyMIDICCOutEvent
{
    uint8 controlNumber;
    char8 channel;
    char8 value;
    char8 value2;
};

// type selects the union member that may be read. Pointers and a double inside the union align it
// to 8, so it starts at offset 24 although the fields before it end at 20.
struct Event
{
    enum : uint16
    {
        kNoteOnEvent = 0,
        kNoteOffEvent = 1,
        kDataEvent = 2,
        kPolyPressureEvent = 3,
        kNoteExpressionValueEvent = 4,
        kNoteExpressionTextEvent = 5,
        kChordEvent = 6,
        kScaleEvent = 7,
        kLegacyMIDICCOutEvent = 0xFFFF,
    };
    int32 busIndex;
    int32 sampleOffset;
    double ppqPosition;
    uint16 flags;
    uint16 type;
    union
    {
        NoteOnEvent noteOn;
        NoteOffEvent noteOff;
        DataEvent data;
        PolyPressureEvent polyPressure;
        NoteExpressionValueEvent noteExpressionValue;
        NoteExpressionTextEvent noteExpressionText;
        ChordEvent chord;
        ScaleEvent scale;
        LegacyMIDICCOutEvent midiCCOut;
    };
};

struct ParameterInfo
{
    enum : int32
    {
        kNoFlags = 0,
        kCanAutomate = 0x1,
        kIsReadOnly = 0x2,
        kIsWrapAround = 0x4,
        kIsList = 0x8,
        kIsHidden = 0x10,
        kIsProgramChange = 0x8000,
        kIsBypass = 0x10000,
    };
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    // 0 means continuous, and n means n + 1 states. With 3, a normalised 0.5 gives min(3, 0.5 * 4)
    // = state 2, and state 2 converts back to 2 / 3.
    int32 stepCount;
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    int32 flags;
};

struct UnitInfo
{
    UnitID id;
    UnitID parentUnitId;
    String128 name;
    ProgramListID programListId;
};

struct ProgramListInfo
{
    ProgramListID id;
    String128 name;
    int32 programCount;
};

// ProcessData holds only pointers to these, so names are enough; Vst3Interfaces.h defines them and
// includes this header, which therefore cannot include it back.
class IParameterChanges;
class IEventList;

struct ProcessData
{
    int32 processMode;
    int32 symbolicSampleSize;
    int32 numSamples;
    int32 numInputs;
    int32 numOutputs;
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    // The host may leave this null, so test it before reading the state.
    ProcessContext* processContext;
};

} // namespace Vst
} // namespace Steinberg
