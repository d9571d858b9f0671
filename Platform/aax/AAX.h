#pragma once
/* The AAX stand-in's shared records: result codes, four-character ids, the text record, the
   plug-in chunk and the MIDI packet stream. Written from what the wrapper calls; no AAX host runs
   on Linux, so the tests play the host through these declarations. */

#include <cstdint>
#include <string>

using AAX_Result = int32_t;
using AAX_CTypeID = uint32_t;
using AAX_CFieldIndex = int32_t;
using AAX_CParamID = const char*;

inline constexpr AAX_Result AAX_SUCCESS = 0;
inline constexpr AAX_Result AAX_ERROR_INVALID_PARAMETER_ID = -20001;
inline constexpr AAX_Result AAX_ERROR_INVALID_STRING_CONVERSION = -20002;
inline constexpr AAX_Result AAX_ERROR_NULL_OBJECT = -20004;
inline constexpr AAX_Result AAX_ERROR_INVALID_CHUNK_INDEX = -20006;
inline constexpr AAX_Result AAX_ERROR_INVALID_CHUNK_ID = -20007;
inline constexpr AAX_Result AAX_ERROR_INCORRECT_CHUNK_SIZE = -20008;
inline constexpr AAX_Result AAX_ERROR_INVALID_ARGUMENT = -20012;
inline constexpr AAX_Result AAX_ERROR_INVALID_FIELD_INDEX = -20025;
inline constexpr AAX_Result AAX_ERROR_PLUGIN_INTERNAL = -20030;

// "MIn " is 0x4D496E20: the first character is the most significant byte.
constexpr AAX_CTypeID AAX_FourCC(const char (&text)[5])
{
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
           (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

// The SDK's text record (AAX_IString): owned UTF-8 text.
class AAX_CString
{
  public:
    AAX_CString() = default;
    AAX_CString(const char* text) : mText(text ? text : "") {}
    void Set(const char* text) { mText = text ? text : ""; }
    const char* Get() const { return mText.c_str(); }
    uint32_t Length() const { return static_cast<uint32_t>(mText.size()); }
    bool operator==(const AAX_CString& other) const { return mText == other.mText; }
    bool operator==(const char* other) const { return other && mText == other; }

  private:
    std::string mText;
};

// The plug-in chunk as the host stores it: a 56-byte header, then fSize bytes of data.
struct AAX_SPlugInChunkHeader
{
    int32_t fSize;
    int32_t fVersion;
    AAX_CTypeID fManufacturerID;
    AAX_CTypeID fProductID;
    AAX_CTypeID fPlugInID;
    AAX_CTypeID fChunkID;
    unsigned char fName[32];
};
struct AAX_SPlugInChunk : AAX_SPlugInChunkHeader
{
    char fData[1];
};
static_assert(sizeof(AAX_SPlugInChunkHeader) == 56);

// One MIDI packet of a node's stream: the sample offset in the block, then the message, status
// first, from byte 8.
struct AAX_CMidiPacket
{
    uint32_t mTimestamp;
    uint32_t mLength;
    unsigned char mData[4];
    bool mIsImmediate;
};
static_assert(sizeof(AAX_CMidiPacket) == 16);

struct AAX_CMidiStream
{
    uint32_t mBufferSize; // packets
    AAX_CMidiPacket* mBuffer;
};
