#pragma once
/* The state block: the patch text, then, when complex parameters carry bytes, a section that
   holds those bytes as printable text (a run-length and dictionary coder with a checksum).

   Binary image: chunks of a 16-byte HB_PatchChunkHeader and `size` payload bytes, back to back.
   Encoded image: "?", 10 reference longs ("xxxxxxxx:"), 26 reference bytes ("xx:" .. "xx!"),
   data items, "=" and the checksum in decimal; a line feed after every 64 characters.

   Everything read here may come from a host or a preset file: sizes, counts and offsets are
   checked before use and the inflated size is bounded by the caller's maxBytes. */

#include <cstdint>
#include <vector>

struct HB_PatchChunkHeader
{
    uint32_t tag;         // kPatchChunkTag
    int32_t size;         // payload bytes: the parameter's capacity
    uint32_t minimumBits; // float32 bit copy
    uint32_t defaultBits; // float32 bit copy
};

static_assert(sizeof(HB_PatchChunkHeader) == 16);

constexpr uint32_t kPatchChunkTag = 0x48426263;         // "HBbc"; its bytes read "cbBH"
constexpr uint32_t kPatchChunkTagReversed = 0x63624248; // written in the opposite byte order
constexpr int32_t kMaxBinaryImageBytes = 16 << 20;      // bound on the inflated section

// Worst-case characters encodeBinarySection writes for n bytes (never less than n, since the
// destination is also the encoder's work space).
int32_t encodedSectionBound(int32_t n);

// Encodes n bytes into destination (encodedSectionBound(n) bytes); returns the characters
// written, line feeds included.
int32_t encodeBinarySection(char* destination, const uint8_t* source, int32_t n);

// Checks and expands the encoded text (at most textLength characters; a zero byte ends it
// earlier) into at most maxBytes bytes. A null destination only checks and walks the text.
bool decodeBinarySection(uint8_t* destination, const char* text, int32_t textLength, int32_t maxBytes);

// The payload of chunk n within an image of imageSize bytes, and its size; null and size 0
// when there is none. Chunks stored in the opposite byte order are repaired in place; a word
// payload (bytePayload false) is reversed as 32-bit words.
uint8_t* findBinaryChunk(uint8_t* image, int32_t imageSize, int32_t n, int32_t* size, bool bytePayload);

// Lays out the state block in block: the optional prefix (its terminator becomes a line feed),
// the patch text, padding and, when imageSize > 0, the section header and encoded image with
// its end bytes. Returns the block's reported size.
int32_t assembleStateBlock(std::vector<char>& block, const char* prefix, const char* text, int32_t textLength,
                           const uint8_t* image, int32_t imageSize);

// Finds the section in a block of blockLength bytes, checks the image size it announces
// (1..kMaxBinaryImageBytes) and decodes it into image. False when the block has no valid section.
bool readBinarySection(const char* block, int32_t blockLength, std::vector<uint8_t>& image);
