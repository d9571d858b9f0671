/*
 * Builds and reads the state block: the patch text, then a marker, the image size and the binary
 * image in printable form. The encoder gives frequent words and bytes single letters, replaces
 * repeats by numbers and closes with a checksum; assembleStateBlock puts the result behind the
 * text. On the way back readBinarySection finds the marker, checks the size and has
 * decodeBinarySection expand the text, and findBinaryChunk then walks the chunks of an image,
 * turning round those of the other byte order in place. The functions keep no state between calls,
 * but encoder and decoder share the format and have to change together.
 */
#include "Patch/HB_StateBlock.h"

#include "Core/Log/HB_STD_Log.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_map>

namespace
{

// The letters q to z name the 10 reference longs and A to Z the 26 reference bytes, while a to p
// are the 16 nibble values, so neither count can grow without new characters.
constexpr int32_t kRefLongs = 10;
constexpr int32_t kRefBytes = 26;
constexpr int32_t kLineLength = 64;
constexpr const char* kStateSectionMarker = "$$$$";
// The decimal number behind the marker is the image size in bytes, from which readBinarySection
// sizes its buffer.
constexpr const char* kSectionHeader =
    "\n\n// Section for ugly compressed binary Data\n// DON'T TOUCH THIS\n\n$$$$%d\n";

// memcpy because p may lie at an address not aligned for a word. The value is in the host's byte
// order, which does not reach the text, since the encoder spells words byte by byte as they lie in
// memory.
uint32_t loadWord(const uint8_t* p)
{
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

uint64_t loadLong(const uint8_t* p)
{
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

uint32_t reverseWord(uint32_t w)
{
    return (w >> 24) | ((w >> 8) & 0xff00u) | ((w << 8) & 0xff0000u) | (w << 24);
}

// A word of four equal bytes is never a reference long: the byte runs encode it.
bool isUniform(uint32_t w)
{
    return w == (w & 0xffu) * 0x01010101u;
}

// Covers the line feeds of the writer as well as spaces, tabs and carriage returns. Zero is not
// blank: it ends the text in TextCursor.
bool isBlankByte(uint8_t c)
{
    return c >= 1 && c <= 32;
}

// Every character after the "?" goes through here: a line feed after each 64th.
class StateLineWriter
{
  public:
    // The buffer must hold encodedSectionBound(n) characters for an image of n bytes, as put
    // writes without a limit of its own.
    explicit StateLineWriter(char* out) : mOut(out) {}

    void start()
    {
        mOut[mCount++] = '?';
        // The question mark is the first of the 64 characters of its line.
        mColumn = 1;
    }
    void put(char c)
    {
        mOut[mCount++] = c;
        if (mColumn >= kLineLength - 1)
        {
            mOut[mCount++] = '\n';
            mColumn = 0;
        }
        else
        {
            ++mColumn;
        }
    }
    // High nibble first, from a for 0 to p for 15: 0x3C becomes "dm".
    void putByte(uint8_t b)
    {
        put(static_cast<char>('a' + (b >> 4)));
        put(static_cast<char>('a' + (b & 15)));
    }
    void putNumber(uint32_t value)
    {
        char digits[12];
        const int len = std::snprintf(digits, sizeof(digits), "%u", value);
        for (int i = 0; i < len; ++i)
            put(digits[i]);
    }
    void putSignedNumber(int32_t value)
    {
        char digits[12];
        const int len = std::snprintf(digits, sizeof(digits), "%d", value);
        for (int i = 0; i < len; ++i)
            put(digits[i]);
    }
    int32_t count() const { return mCount; }
    const char* text() const { return mOut; }

  private:
    char* mOut;
    int32_t mCount = 0;
    int32_t mColumn = 0;
};

// The end of the run of byte b from p: whole words past the next word boundary, then bytes.
// Only the words are skipped, so the caller still sees every word boundary inside the run.
int32_t skipRun(const uint8_t* source, int32_t p, int32_t n, uint8_t b)
{
    const uint32_t run = 0x01010101u * b;
    const uint64_t run16 = 0x0101010101010101ull * b;
    while (p < n && p % 4 != 0 && source[p] == b)
        ++p;
    // the long runs (mostly zeros) 16 bytes a step, then the last whole words one by one
    while (n - p >= 16 && loadLong(source + p) == run16 && loadLong(source + p + 8) == run16)
        p += 16;
    while (n - p >= 4 && loadWord(source + p) == run)
        p += 4;
    // May stop inside the run with up to three of its bytes left; callers go on from there byte by
    // byte.
    return p;
}

// An entry that is never filled stays at word 0 and count 0, and it does match zero words. An
// image with fewer than 10 different words of unequal bytes therefore has its zero words written
// as references: eight zero bytes alone become "q1".
struct RefLong
{
    uint32_t word = 0;
    uint32_t count = 0;
};

// The 10 most frequent aligned words (not of four equal bytes); among equal counts the word met
// first ranks higher.
std::array<RefLong, kRefLongs> chooseReferenceLongs(const uint8_t* source, int32_t n)
{
    std::array<RefLong, kRefLongs> top{};
    // Up to three bytes behind the last whole word take no part in the count.
    const int32_t words = n / 4;
    struct Seen
    {
        int32_t first;
        uint32_t count;
    };
    std::unordered_map<uint32_t, Seen> seen;
    // the first word at or after i not of four equal bytes (words at the end); runs of one such
    // word, the image's long stretches of zeros, are passed in one step
    auto nextCounted = [&](int32_t i)
    {
        // The word at i is uniform, so skipRun moves on by at least one whole word and the loop
        // makes progress.
        while (i < words && isUniform(loadWord(source + 4 * i)))
            i = skipRun(source, 4 * i, 4 * words, source[4 * i]) / 4;
        return i;
    };
    for (int32_t i = nextCounted(0); i < words; i = nextCounted(i + 1))
    {
        auto [it, inserted] = seen.try_emplace(loadWord(source + 4 * i), Seen{i, 0});
        ++it->second.count;
    }
    // Ranking in a second pass over the image, not over the hash map, makes the order depend on
    // the image alone, so equal images give equal texts. A word is ranked once, at its first
    // position.
    for (int32_t i = nextCounted(0); i < words; i = nextCounted(i + 1))
    {
        const uint32_t w = loadWord(source + 4 * i);
        const Seen& s = seen.at(w);
        if (s.first != i) continue;
        for (int32_t k = 0; k < kRefLongs; ++k)
        {
            // Strictly less, so an equal count stays behind the earlier word: counts of 3, 5 and 3
            // in order of appearance rank as 5, the first 3, the second 3. Lower entries move down
            // and the last one drops out.
            if (top[static_cast<size_t>(k)].count < s.count)
            {
                std::copy_backward(top.begin() + k, top.end() - 1, top.end());
                top[static_cast<size_t>(k)] = {w, s.count};
                break;
            }
        }
    }
    return top;
}

// The index of w among the reference longs, -1 when it is none of them.
int32_t referenceIndex(const std::array<RefLong, kRefLongs>& refs, uint32_t w)
{
    for (int32_t k = 0; k < kRefLongs; ++k)
        if (refs[static_cast<size_t>(k)].word == w) return k;
    return -1;
}

} // namespace

int32_t encodedSectionBound(int32_t n)
{
    // An image byte costs at most two characters, as a repeat number never has more digits than
    // the bytes it stands for. To that come 9 per reference long, 3 per reference byte and 16 for
    // the question mark, the equals sign and the sum, then the line feeds. 1000 bytes give 2184 +
    // 34 + 2 = 2220.
    const int64_t body = 2 * static_cast<int64_t>(std::max(n, 0)) + kRefLongs * 9 + kRefBytes * 3 + 16;
    const int64_t bound = std::max<int64_t>(body + body / (kLineLength - 1) + 2, n);
    return static_cast<int32_t>(std::min<int64_t>(bound, INT32_MAX));
}

int32_t encodeBinarySection(char* destination, const uint8_t* source, int32_t n)
{
    if (!destination || !source || n < 0) return 0;
    const std::array<RefLong, kRefLongs> refs = chooseReferenceLongs(source, n);

    // Counts the starts of runs, not bytes, since a run costs one item however long it is. Bytes
    // that skipRun leaves over equal their predecessor and are not counted again.
    std::array<uint32_t, 256> histogram{};
    for (int32_t p = 0; p < n;)
    {
        if (p == 0 || source[p] != source[p - 1]) ++histogram[source[p]];
        ++p;
        p = skipRun(source, p, n, source[p - 1]);
    }
    // Bytes covered by reference longs are not written singly, so they are taken off. An image of
    // the word 05 06 07 05 three times has 4 starts of 05 but loses 2 * 3, and -2 wraps to
    // 4294967294. The ranking affects only the length of the text, because the header lists the
    // chosen bytes.
    for (const RefLong& r : refs)
    {
        uint8_t b[4];
        std::memcpy(b, &r.word, 4);
        for (int k = 0; k < 4; ++k)
            if (k == 0 || b[k] != b[k - 1]) histogram[b[k]] -= r.count; // wraps: ranks high
    }
    std::array<uint8_t, 256> order{};
    for (int k = 0; k < 256; ++k)
        order[static_cast<size_t>(k)] = static_cast<uint8_t>(k);
    // Stable, so that among equal counts the lower byte value comes first.
    std::stable_sort(order.begin(), order.end(),
                     [&](uint8_t a, uint8_t b) { return histogram[a] > histogram[b]; });
    // The letter number of a byte value, -1 for values outside the 26; those are spelled as two
    // nibble letters.
    std::array<int16_t, 256> letter;
    letter.fill(-1);
    for (int k = 0; k < kRefBytes; ++k)
        letter[order[static_cast<size_t>(k)]] = static_cast<int16_t>(k);

    StateLineWriter out(destination);
    out.start();
    // All 10 longs and 26 bytes are written, used or not, because their position in the header is
    // what gives them their letter.
    for (const RefLong& r : refs)
    {
        uint8_t b[4];
        std::memcpy(b, &r.word, 4);
        for (uint8_t byte : b)
            out.putByte(byte);
        out.put(':');
    }
    for (int k = 0; k < kRefBytes; ++k)
    {
        out.putByte(order[static_cast<size_t>(k)]);
        out.put(k + 1 < kRefBytes ? ':' : '!');
    }

    // pending counts repeats of the last byte item that are not written yet; previous is that
    // byte, or -1 when the next byte has to become an item of its own. An image of five bytes 0x41
    // and one 0x09 ends up as "B4A": the two counts are equal, so 0x09 gets A and 0x41 gets B.
    uint32_t pending = 0;
    int32_t previous = -1;
    int32_t p = 0;
    while (p < n)
    {
        // The test on the uniform word matters for zero runs: while an unfilled entry holds word
        // 0, their whole words go to the reference branch below instead of being counted here.
        if (previous >= 0 && p % 4 == 0 && referenceIndex(refs, 0x01010101u * static_cast<uint32_t>(previous)) < 0)
        {
            // Inside a run no word can be a reference long: count whole words of it at once.
            const int32_t end = skipRun(source, p, n, static_cast<uint8_t>(previous));
            pending += static_cast<uint32_t>(end - p);
            p = end;
            if (p >= n) break;
        }
        if (p % 4 == 0 && n - p >= 4)
        {
            const uint32_t w = loadWord(source + p);
            const int32_t k = referenceIndex(refs, w);
            if (k >= 0)
            {
                // The number belongs to the byte item before, so it has to come out ahead of the
                // reference letter.
                if (pending) out.putNumber(pending);
                out.put(static_cast<char>('q' + k));
                uint32_t repeats = 0;
                if (n - p >= 8)
                {
                    // The whole words that can follow this one: 10 bytes left allow 1.
                    const int32_t limit = (n - p) / 4 - 1;
                    while (static_cast<int32_t>(repeats) < limit &&
                           loadWord(source + p + 4 * (static_cast<int32_t>(repeats) + 1)) == w)
                        ++repeats;
                    if (repeats) out.putNumber(repeats);
                }
                p += 4 * (1 + static_cast<int32_t>(repeats));
                pending = 0;
                // A number behind a reference letter repeats the whole word, so the next byte must
                // start a new item even if it equals the word's last byte.
                previous = -1;
                continue;
            }
        }
        const uint8_t b = source[p];
        if (b == previous)
        {
            ++pending;
        }
        else
        {
            if (pending) out.putNumber(pending);
            if (letter[b] >= 0)
                out.put(static_cast<char>('A' + letter[b]));
            else
                out.putByte(b);
            previous = b;
            pending = 0;
        }
        ++p;
    }
    // A run that reaches the end of the image still has its count to write.
    if (pending) out.putNumber(pending);

    // Line feeds stay out of the sum, so wrapping the text differently does not change it. The
    // loop has to run before the equals sign goes in, which the reader leaves out as well.
    uint32_t sum = 0;
    for (int32_t i = 0; i < out.count(); ++i)
    {
        const uint8_t c = static_cast<uint8_t>(out.text()[i]);
        if (c > 32) sum += c;
    }
    out.put('=');
    out.putSignedNumber(static_cast<int32_t>(sum));
    // The length includes the line feeds and the sum; no terminating zero is written.
    return out.count();
}

namespace
{

// Walks an encoded text of at most length characters; a zero byte ends it.
class TextCursor
{
  public:
    TextCursor(const char* text, int32_t length) : mText(reinterpret_cast<const uint8_t*>(text))
    {
        mLength = 0;
        while (mLength < length && mText[mLength])
            ++mLength;
    }
    int32_t length() const { return mLength; }
    int32_t find(uint8_t c, int32_t from) const
    {
        for (int32_t i = from; i < mLength; ++i)
            if (mText[i] == c) return i;
        return -1;
    }
    // Position of the next non-blank character at or after from; length() at the end.
    int32_t skipBlanks(int32_t from) const
    {
        while (from < mLength && isBlankByte(mText[from]))
            ++from;
        return from;
    }
    uint8_t at(int32_t i) const { return mText[i]; }

  private:
    const uint8_t* mText;
    int32_t mLength;
};

// Compares the sum with the decimal digits behind the equals sign. Blanks are skipped between the
// digits, since the writer may break a line inside the number.
bool checksumMatches(const TextCursor& t, int32_t start, int32_t equals)
{
    uint32_t sum = 0;
    for (int32_t i = start; i < equals; ++i)
        if (!isBlankByte(t.at(i))) sum += t.at(i);
    char digits[12];
    const int len = std::snprintf(digits, sizeof(digits), "%d", static_cast<int32_t>(sum));
    int32_t pos = equals + 1;
    for (int i = 0; i < len; ++i)
    {
        pos = t.skipBlanks(pos);
        if (pos >= t.length()) return false;
        if (t.at(pos) != static_cast<uint8_t>(digits[i]))
        {
            HB_STD::debugPrint("Checksum mismatch: %d\n", static_cast<int32_t>(sum));
            return false;
        }
        ++pos;
    }
    return true;
}

bool isNibbleLetter(uint8_t c)
{
    return c >= 'a' && c <= 'p';
}

// copies times copies of a 1- or 4-byte item: runs of a byte (the usual long ones) as one memset
void fillRepeats(uint8_t* out, const uint8_t* item, int32_t itemSize, int64_t copies)
{
    if (itemSize == 1)
    {
        std::memset(out, item[0], static_cast<size_t>(copies));
        return;
    }
    for (int64_t r = 0; r < copies; ++r)
        std::memcpy(out + 4 * r, item, 4);
}

} // namespace

// Checks the sum first, then reads the header and expands the items. With a null destination it
// makes the same checks and writes nothing. A text that yields fewer than maxBytes bytes succeeds
// and leaves the rest untouched; after a failure destination may be partly filled.
bool decodeBinarySection(uint8_t* destination, const char* text, int32_t textLength, int32_t maxBytes)
{
    if (!text || textLength <= 0 || maxBytes < 0) return false;
    const TextCursor t(text, textLength);
    const int32_t start = t.find('?', 0);
    if (start < 0) return false;
    const int32_t equals = t.find('=', start);
    if (equals < 0) return false;
    if (!checksumMatches(t, start, equals)) return false;

    // Header: entries of nibble letters ended by any other character, up to "!".
    std::array<uint32_t, kRefLongs> longs{};
    std::array<uint8_t, kRefBytes> bytes{};
    int32_t longCount = 0, byteCount = 0;
    uint8_t nibbles[16];
    int32_t nibbleCount = 0;
    int32_t pos = start + 1;
    for (;; ++pos)
    {
        if (pos >= t.length())
        {
            HB_STD::debugPrint("reached EOF too early!");
            return false;
        }
        const uint8_t c = t.at(pos);
        if (isBlankByte(c)) continue;
        if (c >= 'a' && c <= 'z')
        {
            if (nibbleCount == 15) return false;
            nibbles[nibbleCount++] = static_cast<uint8_t>((c - 'a') & 15);
            continue;
        }
        // The length of an entry tells its kind: 2 letters make a byte, 8 a long, and other
        // lengths are dropped without an error. The order of arrival decides which letter the
        // entry answers to.
        if (nibbleCount == 2)
        {
            if (byteCount == kRefBytes)
            {
                HB_STD::debugPrint("more than 26 reference bytes!");
                return false;
            }
            bytes[static_cast<size_t>(byteCount++)] = static_cast<uint8_t>(nibbles[0] << 4 | nibbles[1]);
        }
        else if (nibbleCount == 8)
        {
            if (longCount == kRefLongs)
            {
                HB_STD::debugPrint("more than 10 reference longs!");
                return false;
            }
            uint8_t b[4];
            // Put together in memory order, as the encoder spelled the word, so both sides agree
            // on hosts of either byte order.
            for (int k = 0; k < 4; ++k)
                b[k] = static_cast<uint8_t>(nibbles[2 * k] << 4 | nibbles[2 * k + 1]);
            std::memcpy(&longs[static_cast<size_t>(longCount++)], b, 4);
        }
        nibbleCount = 0;
        if (c == '!') break;
    }
    ++pos;

    int64_t produced = 0;
    auto overflow = [&](int32_t at)
    {
        HB_STD::debugPrint("BUG! - bytesExpanded > maxBytes %d : %d at %d of %d\n",
                           static_cast<int32_t>(std::min<int64_t>(produced, INT32_MAX)), maxBytes, at,
                           equals);
        return false;
    };
    while (produced < maxBytes)
    {
        pos = t.skipBlanks(pos);
        if (pos >= equals) return true;
        const int32_t itemAt = pos;
        const uint8_t c = t.at(pos++);
        uint8_t item[4];
        int32_t itemSize = 0;
        if (isNibbleLetter(c))
        {
            pos = t.skipBlanks(pos);
            // The letters a to p come in pairs, and half a pair is an error.
            if (pos >= equals || !isNibbleLetter(t.at(pos)))
            {
                HB_STD::debugPrint("BUG! - Number identifier omitted by previous action\n");
                return false;
            }
            item[0] = static_cast<uint8_t>((c - 'a') << 4 | (t.at(pos++) - 'a'));
            itemSize = 1;
        }
        else if (c >= 'A' && c <= 'Z')
        {
            item[0] = bytes[static_cast<size_t>(c - 'A')];
            itemSize = 1;
        }
        else if (c >= 'q' && c <= 'z')
        {
            std::memcpy(item, &longs[static_cast<size_t>(c - 'q')], 4);
            itemSize = 4;
        }
        else if ((c >= 91 && c <= 96) || c >= 123)
        {
            // Such characters are passed over; a digit right behind one has no item to repeat and
            // fails in the branch below.
            continue;
        }
        else
        {
            HB_STD::debugPrint("BUG! - Number identifier omitted by previous action\n");
            return false;
        }
        // Repeat count, saturated so that a huge number cannot overflow.
        int64_t repeats = 0;
        for (;;)
        {
            // Blanks are skipped between digits too, because a line can end inside a number. pos
            // moves only past digits that were taken.
            const int32_t d = t.skipBlanks(pos);
            if (d >= equals || t.at(d) < '0' || t.at(d) > '9') break;
            repeats = std::min<int64_t>(repeats * 10 + (t.at(d) - '0'), INT32_MAX);
            pos = d + 1;
        }
        // The number counts the copies beyond the first, so "B4" gives five bytes. Even 2147483648
        // copies of 4 bytes fit in 64 bits, and a saturated count exceeds any maxBytes, so it is
        // refused before a byte is written.
        const int64_t total = (repeats + 1) * itemSize;
        if (produced + total > maxBytes) return overflow(itemAt);
        if (destination) fillRepeats(destination + produced, item, itemSize, repeats + 1);
        produced += total;
    }
    // The image is full: only blanks may remain before the equals sign.
    pos = t.skipBlanks(pos);
    if (pos != equals) return overflow(pos);
    return true;
}

// Walks from the first chunk, because the next header is found only by adding header and payload
// size. A chunk that is turned round is stored with its normal tag, so later calls leave it alone.
// bytePayload applies to all reversed chunks met on the way to n, not just the last. The result
// points into image; on failure it is null and size is 0.
uint8_t* findBinaryChunk(uint8_t* image, int32_t imageSize, int32_t n, int32_t* size, bool bytePayload)
{
    if (size) *size = 0;
    if (!image)
    {
        HB_STD::debugPrint("Binary Chunks are NULL!\n");
        return nullptr;
    }
    if (n < 0 || imageSize < 0) return nullptr;
    int64_t offset = 0;
    for (int32_t index = 0;; ++index)
    {
        const int32_t headerBytes = static_cast<int32_t>(sizeof(HB_PatchChunkHeader));
        uint8_t* chunk = image + offset;
        bool valid = imageSize - offset >= headerBytes;
        HB_PatchChunkHeader h{};
        if (valid)
        {
            std::memcpy(&h, chunk, sizeof(h));
            if (h.tag == kPatchChunkTagReversed)
            {
                h.tag = reverseWord(h.tag);
                h.size = static_cast<int32_t>(reverseWord(static_cast<uint32_t>(h.size)));
                h.minimumBits = reverseWord(h.minimumBits);
                h.defaultBits = reverseWord(h.defaultBits);
                // Tested before anything is stored, so a size that reaches beyond the image
                // changes no byte of it.
                valid = h.size >= 0 && imageSize - offset - headerBytes >= h.size;
                if (valid)
                {
                    std::memcpy(chunk, &h, sizeof(h));
                    if (!bytePayload)
                    {
                        // Whole words only: one to three bytes at the end of the payload stay as
                        // they are.
                        for (int32_t k = 0; k < h.size / 4; ++k)
                        {
                            const uint32_t w = reverseWord(loadWord(chunk + headerBytes + 4 * k));
                            std::memcpy(chunk + headerBytes + 4 * k, &w, 4);
                        }
                    }
                }
            }
            valid =
                valid && h.tag == kPatchChunkTag && h.size >= 0 && imageSize - offset - headerBytes >= h.size;
        }
        if (!valid)
        {
            HB_STD::debugPrint("FOUND INVALID BINARY CHUNK #%d\n", index);
            return nullptr;
        }
        if (index == n)
        {
            if (size) *size = h.size;
            return chunk + headerBytes;
        }
        offset += headerBytes + h.size;
    }
}

int32_t assembleStateBlock(std::vector<char>& block, const char* prefix, const char* text, int32_t textLength,
                           const uint8_t* image, int32_t imageSize)
{
    // The added character is the line feed that takes the place of the prefix's terminator.
    const int32_t prefixLength = prefix ? static_cast<int32_t>(std::strlen(prefix)) + 1 : 0;
    textLength = text ? std::max(textLength, 0) : 0;
    // One byte for a terminator, then up to a multiple of four: a prefix of 2 characters and a
    // text of 6 need 3 + 6 + 1 = 10, so c is 12.
    const int32_t c = (prefixLength + textLength + 1 + 3) & ~3;
    const bool withSection = image && imageSize > 0;
    char header[160];
    const int32_t headerLength =
        withSection ? std::snprintf(header, sizeof(header), kSectionHeader, imageSize) : 0;
    // The bound is about twice the image while the section usually takes a few percent of it: the
    // encoder writes into untouched scratch, so only the pages it fills are ever mapped.
    std::unique_ptr<char[]> encoded;
    int32_t encodedLength = 0;
    if (withSection)
    {
        encoded = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(encodedSectionBound(imageSize)));
        encodedLength = encodeBinarySection(encoded.get(), image, imageSize);
    }
    // The zero fill supplies the terminator and the padding behind the text.
    block.assign(
        static_cast<size_t>(c) + static_cast<size_t>(headerLength) + static_cast<size_t>(encodedLength) + 3, 0);
    if (prefixLength)
    {
        std::memcpy(block.data(), prefix, static_cast<size_t>(prefixLength - 1));
        block[static_cast<size_t>(prefixLength - 1)] = '\n';
    }
    if (textLength) std::memcpy(block.data() + prefixLength, text, static_cast<size_t>(textLength));
    if (!withSection)
    {
        block.resize(static_cast<size_t>(c));
        return c;
    }
    // The section starts on the last padding byte. With c = 12 and 9 characters of prefix and
    // text, that is position 11, and the zeros at 9 and 10 become line feeds below.
    char* at = block.data() + c - 1;
    std::memcpy(at, header, static_cast<size_t>(headerLength));
    std::memcpy(at + headerLength, encoded.get(), static_cast<size_t>(encodedLength));
    at[headerLength + encodedLength] = '\n';
    at[headerLength + encodedLength + 1] = 0;
    // A zero left between text and section would end the block for code that reads it as a string.
    // The eight bytes looked at cover up to three of padding and terminators at the end of the
    // text itself.
    for (int32_t i = std::max(0, c - 9); i < c - 1; ++i)
        if (block[static_cast<size_t>(i)] == 0) block[static_cast<size_t>(i)] = '\n';
    // Counts two zero bytes behind the closing line feed.
    const int32_t size = c + headerLength + encodedLength + 2;
    block.resize(static_cast<size_t>(size));
    return size;
}

bool readBinarySection(const char* block, int32_t blockLength, std::vector<uint8_t>& image)
{
    image.clear();
    if (!block || blockLength <= 0) return false;
    const char* end = block + blockLength;
    const char* marker = std::search(block, end, kStateSectionMarker, kStateSectionMarker + 4);
    if (marker == end) return false;
    const char* p = marker + 4;
    int64_t announced = 0;
    bool digits = false;
    while (p < end && *p >= '0' && *p <= '9')
    {
        // Held at one above the limit, so a long row of digits neither overflows nor passes the
        // range test.
        announced = std::min<int64_t>(announced * 10 + (*p++ - '0'), int64_t{kMaxBinaryImageBytes} + 1);
        digits = true;
    }
    if (!digits || announced <= 0 || announced > kMaxBinaryImageBytes)
    {
        HB_STD::debugPrint("ALERT! binary section size out of range (%d)\n",
                           static_cast<int32_t>(std::min<int64_t>(announced, INT32_MAX)));
        return false;
    }
    // Allocated only after the range test. The zero fill matters when the section expands to fewer
    // bytes than announced: the decoder accepts that, and the tail reads as zeros.
    image.assign(static_cast<size_t>(announced), 0);
    if (!decodeBinarySection(image.data(), p, static_cast<int32_t>(end - p), static_cast<int32_t>(announced)))
    {
        // A failed decode may have filled part of the image, so the caller gets an empty one
        // instead.
        image.clear();
        return false;
    }
    return true;
}
