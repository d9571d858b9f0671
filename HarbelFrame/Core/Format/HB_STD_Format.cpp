/*
 * Turns format strings and typed arguments into text, and reads text back into the caller's
 * variables by a similar format. For output, formatCore walks the format, convert handles one
 * conversion and pulls its argument from VarArgs, and the characters go to a FormatWriter. For
 * input, scanArgs walks text and format side by side and gives each conversion a slot whose kind
 * is checked before it is written. Both directions share the read position in VarArgs, which moves
 * on by one with each argument taken, so arguments must come in the order of the conversions.
 * Running out of them throws a text.
 */
#include "Core/Format/HB_STD_Format.h"

#include "Core/Format/HB_FormatWriter.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Text/HB_String.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace HB_STD
{

namespace
{

const char* const kFormatNoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// Throws the pointer itself, so handlers must catch const char*, as formatArgs does, and the text
// must outlive the throw; the callers here pass literals.
[[noreturn]] void throwText(const char* text)
{
    throw text;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

struct Signs
{
    bool any;      // a '+' or a '-' was read
    bool negative; // a '-' was read
};

// The framework's numbers take an optional '+' and then an optional '-' ("+-5" is -5).
Signs readSigns(const char*& p)
{
    Signs signs{false, false};
    if (*p == '+')
    {
        signs.any = true;
        ++p;
    }
    if (*p == '-')
    {
        signs.any = signs.negative = true;
        ++p;
    }
    return signs;
}

void printFormatMismatch()
{
    std::fputs("format mismatch error\n", stdout);
}

void putUnsigned(FormatWriter& out, uint32_t value, unsigned base, bool upper)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // Room for the ten decimal or eight hex digits of a 32-bit value; a base as small as 2 would
    // need 32.
    char reversed[16];
    int n = 0;
    do
    {
        reversed[n++] = digits[value % base];
        value /= base;
    } while (value != 0);
    while (n > 0)
        out.put(reversed[--n], false);
}

void putSigned(FormatWriter& out, int32_t value)
{
    if (value < 0)
    {
        out.put('-', false);
        // Subtracting as unsigned also works for the smallest int, whose positive value,
        // 2147483648, does not fit an int32_t.
        putUnsigned(out, 0u - static_cast<uint32_t>(value), 10, false);
        return;
    }
    putUnsigned(out, static_cast<uint32_t>(value), 10, false);
}

// Writes a note number as name and octave, counting octaves from 0: 61 is 61 % 12 = 1 and 61 / 12
// = 5, so "C#5". Every negative note gives the same text, for example "N/A-1".
void putNote(FormatWriter& out, int32_t note, const char* negativeText)
{
    if (note < 0)
    {
        out.putText(negativeText, false);
        putSigned(out, -1);
        return;
    }
    out.putText(kFormatNoteNames[note % 12], false);
    putSigned(out, note / 12);
}

void putNumber(FormatWriter& out, double value, int precision)
{
    // formatFloat writes at most 31 characters here: a sign, ten integer digits, the point and 19
    // decimals. It promises no terminator, so only the returned count tells where the text ends.
    char text[40];
    int n = formatFloat(text, &value, precision);
    for (int k = 0; k < n; ++k)
        out.put(text[k], false);
}

void putString(FormatWriter& out, const HB_String* string)
{
    if (string == nullptr || !string->isValid()) return;
    const int length = string->getLength();
    // An empty string and one above 10000 units both write nothing; the long one is not cut to
    // fit.
    if (length < 1 || length > 10000) return;
    // one UTF-16 unit becomes at most 3 bytes of UTF-8
    std::string converted(static_cast<size_t>(length) * 3 + 1, '\0');
    string->getCString(converted.data(), length * 3, 0);
    out.putText(converted.c_str(), true);
}

// Checks a float on its way into the log and writes what stands for it; false when the
// number itself should still be written.
bool putSpecialFloat(FormatWriter& out, float f, const char* check)
{
    if (std::isnan(f))
    {
        debugPrint("test_Float NaN at check %s", check);
        out.putText("NaN", false);
        return true;
    }
    if (std::isinf(f))
    {
        debugPrint("test_Float infinity at check %s", check);
        out.putText("inf", false);
        return true;
    }
    // A denormal is only reported; the caller still writes the number.
    if (std::fpclassify(f) == FP_SUBNORMAL) debugPrint("test_Float denormal at check %s", check);
    return false;
}

void putLoggedFloat(FormatWriter& out, double value, int precision)
{
    // The check sees the value as a float, so a finite double beyond the float range, such as
    // 1e300, is logged as "inf".
    if (!putSpecialFloat(out, static_cast<float>(value), "printfdouble")) putNumber(out, value, precision);
}

void putFourFloats(FormatWriter& out, const float* values)
{
    for (int k = 0; k < 4; ++k)
    {
        if (k > 0) out.put(' ', false);
        const float f = values[k];
        if (putSpecialFloat(out, f, "logging")) continue;
        // Large values are reported in a message of their own and still written below with two
        // decimals.
        if (std::fabs(f) > 100000.0f)
        {
            char big[128];
            std::snprintf(big, sizeof big, "%f - %s", static_cast<double>(f), "logging");
            debugPrint("test_Float BIGZAHL at %s", big);
        }
        putNumber(out, f, 2);
    }
}

struct Precision
{
    int value;
    bool valid; // not negative and followed by 'f'
    const char* next;
};

// Reads the precision after a point: an optional '+', an optional '-', decimal digits.
Precision readPrecision(const char* p)
{
    const bool negative = readSigns(p).negative;
    int value = 0;
    while (*p >= '0' && *p <= '9')
    {
        // Stops growing at four digits, so a long run of digits cannot overflow; formatFloat later
        // lowers anything above 19 to 19.
        if (value < 1000) value = value * 10 + (*p - '0');
        ++p;
    }
    if (*p == 'f' && !negative) return {value, true, p + 1};
    // The caller goes on at the character that broke the pattern and takes no argument. "%.3d"
    // thus writes a plain "d", and its number is left for the next conversion.
    return {0, false, p};
}

// One conversion at p (the character after '%'); returns where the format goes on.
const char* convert(FormatWriter& out, const char* p, VarArgs& args, FormatVariant variant)
{
    const bool log = variant == FormatVariant::Log;
    switch (*p)
    {
    case '%':
        out.put('%', false);
        return p + 1;
    case 'd':
        putSigned(out, args.getNextInt());
        return p + 1;
    case 'u':
        putUnsigned(out, static_cast<uint32_t>(args.getNextInt()), 10, false);
        return p + 1;
    case 'x':
    case 'X':
        putUnsigned(out, static_cast<uint32_t>(args.getNextInt()), 16, *p == 'X');
        return p + 1;
    case 'c':
        out.put(static_cast<char>(args.getNextInt() & 0xff), true);
        return p + 1;
    case 's':
    {
        const char* text = args.getNextText();
        out.putText(text ? text : "NULL", text != nullptr);
        return p + 1;
    }
    case 'S':
        putString(out, args.getNextString());
        return p + 1;
    case 'M':
    case 'm':
        putNote(out, args.getNextInt(), *p == 'M' ? "N/A" : "n/a");
        return p + 1;
    case 'f':
        if (log)
            putLoggedFloat(out, args.getNextDouble(), 2);
        else
            putNumber(out, args.getNextDouble(), 2);
        return p + 1;
    case '.':
    {
        const Precision precision = readPrecision(p + 1);
        if (!precision.valid)
        {
            printFormatMismatch();
            return precision.next;
        }
        if (log)
            putLoggedFloat(out, args.getNextDouble(), precision.value);
        else
            putNumber(out, args.getNextDouble(), precision.value);
        return precision.next;
    }
    case 'v':
    {
        // The argument is taken in both variants, so later conversions stay in step, although the
        // buffer variant writes nothing for it. The pointer must lead to four floats.
        const void* floats = args.getNextPtr();
        if (log && floats != nullptr) putFourFloats(out, static_cast<const float*>(floats));
        return p + 1;
    }
    default:
        // The test for the end keeps the walk from stepping over the terminator when the unknown
        // letter is the last character. No argument is taken in either variant.
        if (log) return p[1] == '\0' ? p + 1 : p + 2; // drops '%', this character and the next
        out.put(*p, true);
        return p + 1;
    }
}

// Writes into a caller's buffer and stops one short of its end.
class BufferWriter : public FormatWriter
{
  public:
    BufferWriter(char* target, size_t capacity) : mTarget(target), mCapacity(capacity) {}
    void put(char c, bool) override
    {
        // Keeps the last byte free for finish. With a capacity of 4, "abcdef" becomes "abc" and
        // the count is 3, the characters stored and not the length the full text would have had.
        // The capacity must be at least 1, which formatArgs checks.
        if (mCount + 1 < mCapacity) mTarget[mCount++] = c;
    }
    int finish()
    {
        mTarget[mCount] = '\0';
        return static_cast<int>(mCount);
    }

  private:
    char* mTarget;
    size_t mCapacity;
    size_t mCount = 0;
};

} // namespace

void FormatWriter::putText(const char* text, bool copied)
{
    while (*text != '\0')
        put(*text++, copied);
}

void formatCore(FormatWriter& out, const char* format, VarArgs& args, FormatVariant variant)
{
    const char* p = format;
    while (*p != '\0')
    {
        if (*p != '%')
        {
            out.put(*p++, true);
            continue;
        }
        ++p;
        // A single '%' at the end of the format writes nothing.
        if (*p == '\0') break;
        p = convert(out, p, args, variant);
    }
}

int32_t VarArgs::getNextInt()
{
    if (mReadPosition >= mCount) throwText("Error in getNextInt");
    const Slot& s = mSlots[mReadPosition++];
    if (s.kind == Kind::Int) return s.i;
    // The range is tested before the cast, since converting a double that does not fit an int is
    // undefined. 3.9 gives 3 and -3.9 gives -3; NaN, infinity and values out of range give 0 on
    // the next line.
    if (s.kind == Kind::Double && std::isfinite(s.d) && std::fabs(s.d) < 2147483648.0)
        return static_cast<int32_t>(s.d);
    if (s.kind == Kind::Double) return 0;
    throwText("Error in getNextInt");
}

double VarArgs::getNextDouble()
{
    if (mReadPosition >= mCount) throwText("Error in getNextDouble");
    const Slot& s = mSlots[mReadPosition++];
    if (s.kind == Kind::Double) return s.d;
    if (s.kind == Kind::Int) return s.i;
    throwText("Error in getNextDouble");
}

const void* VarArgs::getNextPtr()
{
    if (mReadPosition >= mCount) throwText("Error in getNextPtr");
    const Slot& s = mSlots[mReadPosition++];
    if (s.kind == Kind::Int || s.kind == Kind::Double) throwText("Error in getNextPtr");
    // Every kind that is not a number passes, so the caller must know what the pointer leads to.
    return s.p;
}

const char* VarArgs::getNextText()
{
    if (mReadPosition >= mCount) throwText("Error in getNextPtr");
    const Slot& s = mSlots[mReadPosition++];
    // A null argument is accepted and returned as it is; convert then writes "NULL" for it.
    if (s.kind == Kind::Text || s.kind == Kind::SizedText || s.kind == Kind::Null)
        return static_cast<const char*>(s.p);
    throwText("Error in getNextPtr");
}

const HB_String* VarArgs::getNextString()
{
    if (mReadPosition >= mCount) throwText("Error in getNextPtr");
    const Slot& s = mSlots[mReadPosition++];
    if (s.kind == Kind::String || s.kind == Kind::Null) return static_cast<const HB_String*>(s.p);
    throwText("Error in getNextPtr");
}

// Hands out the slot without looking at its kind; the scan functions check it against their
// conversion.
VarArgs::Slot VarArgs::getNextSlot()
{
    if (mReadPosition >= mCount) throwText("Error in getNextPtr");
    return mSlots[mReadPosition++];
}

// The arguments come by value, so reading them here does not move the caller's read position.
int formatArgs(char* target, size_t capacity, const char* format, VarArgs args)
{
    if (target == nullptr || capacity == 0)
    {
        debugPrint("HB_STD::sprintv target NULL");
        return 0;
    }
    if (format == nullptr)
    {
        debugPrint("HB_STD::sprintv format NULL");
        return 0;
    }
    BufferWriter out(target, capacity);
    try
    {
        formatCore(out, format, args, FormatVariant::Buffer);
    }
    catch (const char*)
    {
        out.finish(); // keep the target a text even when the caller gave too few arguments
        throw;
    }
    return out.finish();
}

// Writes the number without a terminator that callers could rely on and returns its length. The
// target needs room for 31 characters.
int formatFloat(char* target, const double* value, int precision)
{
    double v = *value;
    int n = 0;
    if (std::isnan(v))
    {
        std::memcpy(target, "NaN", 3);
        return 3;
    }
    // The sign is written before any rounding, so -0.001 with two decimals becomes "-0.00".
    // Negative zero is not below 0 and gets no sign.
    if (v < 0)
    {
        target[n++] = '-';
        v = -v;
    }
    // Larger values would not suit the integer conversion below. Infinity ends here too, as
    // "beyond" or "-beyond".
    if (v > 2147483647.0)
    {
        std::memcpy(target + n, "beyond", 7);
        return n + 6;
    }
    if (precision > 19) precision = 19;

    // work area: a guard digit that absorbs a carry, the integer part, the fraction
    char work[32];
    int w = 0;
    work[w++] = '0';
    double i = std::trunc(v);
    char digits[12];
    int nd = std::snprintf(digits, sizeof digits, "%u", static_cast<uint32_t>(i));
    std::memcpy(work + w, digits, static_cast<size_t>(nd));
    w += nd;

    // Without decimals there is neither a point nor rounding: 2.9 gives "2".
    if (precision > 0)
    {
        work[w++] = '.';
        // Takes up to seven decimals per round, so each chunk stays at or below 9999999 and fits
        // the 32-bit conversion. Afterwards v holds the scaled rest and i its whole part, which
        // makes v - i the fraction still to be written.
        for (int left = precision; left > 0;)
        {
            const int k = left < 7 ? left : 7;
            const double scale = std::pow(10.0, k);
            const double r = (v - i) * scale;
            const double chunk = std::min(std::trunc(r), scale - 1); // rounding must not carry out
            char piece[12];
            std::snprintf(piece, sizeof piece, "%0*u", k, static_cast<uint32_t>(chunk));
            std::memcpy(work + w, piece, static_cast<size_t>(k));
            w += k;
            v = r;
            i = chunk;
            left -= k;
        }
        const double d = v - i;
        const bool lastOdd = ((work[w - 1] - '0') & 1) != 0;
        // Rounds to nearest, and a tie goes to the even digit: with two decimals 0.125 leaves 12
        // and a rest of 0.5 and stays "0.12", while 0.375 leaves 37 and becomes "0.38".
        if (d > 0.5 || (d == 0.5 && lastOdd))
        {
            // Carries to the left across the point. 9.999 with two decimals stands as "09.99" with
            // a rest of about 0.9; the nines turn to 0 and the guard digit to 1, giving "10.00".
            for (int k = w - 1; k >= 0; --k)
            {
                if (work[k] == '.') continue;
                if (work[k] == '9')
                {
                    work[k] = '0';
                    continue;
                }
                ++work[k];
                break;
            }
        }
    }

    // drop leading zeros, keeping one before the point or a lone zero
    int start = 0;
    while (start < w - 1 && work[start] == '0' && work[start + 1] != '.')
        ++start;
    std::memcpy(target + n, work + start, static_cast<size_t>(w - start));
    return n + (w - start);
}

// The field must hold 32 bytes: at most 31 characters are copied and the terminator follows the
// last one. Bytes after it keep their old content.
void copyString32(char* field, const char* source)
{
    size_t k = 0;
    for (; k < 31 && source[k] != '\0'; ++k)
        field[k] = source[k];
    field[k] = '\0';
}

namespace
{

// The pieces of one scanner conversion; text is the read position, stop the format character
// after the conversion letter.
struct ScanState
{
    const char* text;
    const char* textStart;
    int count;
};

// Writes only through a writable pointer of exactly the expected type; otherwise the target stays
// as it was and a message is logged. T must be the type that expected names, because the cast
// relies on it.
template <class T> void store(const VarArgs::Slot& slot, VarArgs::Pointee expected, T value)
{
    if (slot.kind == VarArgs::Kind::Pointer && slot.writable && slot.pointee == expected)
        *static_cast<T*>(const_cast<void*>(slot.p)) = value;
    else
        debugPrint("Error: SScanf argument does not match its conversion");
}

void scanInt(ScanState& s, const VarArgs::Slot& slot)
{
    const Signs signs = readSigns(s.text);
    // Collected as unsigned so that too many digits wrap around instead of overflowing a signed
    // value.
    uint32_t value = 0;
    bool digits = false;
    while (*s.text >= '0' && *s.text <= '9')
    {
        value = value * 10u + static_cast<uint32_t>(*s.text++ - '0');
        digits = true;
    }
    // A sign alone stores 0; with neither sign nor digit the target keeps its value. The
    // conversion is counted either way, so the count does not prove that a value was stored.
    if (digits || signs.any)
        store(slot, VarArgs::Pointee::Int32, static_cast<int32_t>(signs.negative ? 0u - value : value));
    ++s.count;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void scanUnsigned(ScanState& s, const VarArgs::Slot& slot, unsigned base)
{
    uint32_t value = 0;
    bool digits = false;
    // Takes no sign. The comparison with base ends a decimal number at a letter: 'a' is digit 10,
    // accepted for base 16 and refused for base 10.
    for (int d; (d = hexDigit(*s.text)) >= 0 && d < static_cast<int>(base); ++s.text)
    {
        value = value * base + static_cast<uint32_t>(d);
        digits = true;
    }
    if (digits)
    {
        // an int target is fine for %u/%x, as the callers have always passed
        VarArgs::Slot target = slot;
        if (target.pointee == VarArgs::Pointee::Int32) target.pointee = VarArgs::Pointee::UInt32;
        store(target, VarArgs::Pointee::UInt32, value);
    }
    ++s.count;
}

void scanFloat(ScanState& s, const VarArgs::Slot& slot)
{
    float value = 0.f;
    // Accepts a comma as the decimal point, so "0,5" reads as 0.5. Text without a number moves
    // nothing forward and stores 0.
    s.text += parseFloat(s.text, &value, true);
    if (slot.pointee == VarArgs::Pointee::Double)
        store(slot, VarArgs::Pointee::Double, static_cast<double>(value));
    else
        store(slot, VarArgs::Pointee::Float, value);
    ++s.count;
}

// Reads up to the format character that follows the conversion. "%s,%d" on "kick,12" stores
// "kick", scanArgs then steps over the comma on both sides, and 12 is read next. When "%s" ends
// the format, stop is the terminator and the rest of the text is taken.
void scanText(ScanState& s, const VarArgs::Slot& slot, char stop)
{
    if (slot.kind != VarArgs::Kind::SizedText || slot.size == 0)
    {
        debugPrint("Error: SScanf %%s needs a sized buffer");
        while (*s.text != '\0' && *s.text != stop)
            ++s.text;
        return;
    }
    char* out = static_cast<char*>(const_cast<void*>(slot.p));
    size_t n = 0;
    // Text beyond the buffer is read but not stored, so the next conversion still starts at the
    // stop character.
    for (; *s.text != '\0' && *s.text != stop; ++s.text)
        if (n + 1 < slot.size) out[n++] = *s.text;
    out[n] = '\0';
    ++s.count;
}

void scanChar(ScanState& s, const VarArgs::Slot& slot)
{
    const bool charTarget = slot.writable && slot.pointee == VarArgs::Pointee::Char;
    if (slot.kind == VarArgs::Kind::SizedText || (slot.kind == VarArgs::Kind::Text && charTarget))
        *static_cast<char*>(const_cast<void*>(slot.p)) = *s.text;
    else
        debugPrint("Error: SScanf argument does not match its conversion");
    ++s.count;
}

// One conversion; letter is the character after '%'.
void scanOne(ScanState& s, char letter, char stop, VarArgs& args)
{
    switch (letter)
    {
    case 'd':
    case 'u':
    case 'x':
    case 'X':
    case 'f':
    case 's':
    case 'c':
    {
        const VarArgs::Slot slot = args.getNextSlot();
        // A null argument uses up its place, but no text is read for it and it is not counted.
        if (slot.kind == VarArgs::Kind::Null) return;
        if (letter == 'd')
            scanInt(s, slot);
        else if (letter == 'u')
            scanUnsigned(s, slot, 10);
        else if (letter == 'x' || letter == 'X')
            scanUnsigned(s, slot, 16);
        else if (letter == 'f')
            scanFloat(s, slot);
        else if (letter == 's')
            scanText(s, slot, stop);
        else
            scanChar(s, slot);
        return;
    }
    case 'S':
        debugPrint("percent-S not supported in SScanf!");
        // Takes the argument and skips the text up to stop, so the conversions after it stay in
        // step.
        args.getNextSlot();
        while (*s.text != '\0' && *s.text != stop)
            ++s.text;
        return;
    default:
        if (s.text > s.textStart) --s.text;
        return;
    }
}

} // namespace

int scanArgs(const char* text, const char* format, VarArgs args)
{
    if (text == nullptr || format == nullptr) return 0;
    while (isBlank(*format))
        ++format;
    ScanState s{text, text, 0};
    while (isBlank(*s.text))
        ++s.text;
    // Ends as soon as the text is used up: "12" with "%d %d" returns 1 and leaves the second
    // target alone.
    while (*format != '\0' && *s.text != '\0')
    {
        if (*format != '%')
        {
            ++format;
            ++s.text; // ordinary format characters are not compared, only skipped
            continue;
        }
        const char letter = format[1];
        // This test also makes reading format[2] below valid, as it is then at worst the
        // terminator.
        if (letter == '\0') break;
        while (isBlank(*s.text))
            ++s.text;
        scanOne(s, letter, format[2], args);
        if (*s.text == '\0') return s.count;
        format += 2;
    }
    return s.count;
}

} // namespace HB_STD

// Returns how many characters were read, 0 when the text starts with nothing numeric. Leading
// blanks are not skipped here; scanArgs does that before it calls scanFloat.
int parseFloat(const char* text, float* out, bool allowComma)
{
    const char* p = text;
    const bool negative = HB_STD::readSigns(p).negative;
    double value = 0.0;
    while (*p >= '0' && *p <= '9')
        value = value * 10.0 + (*p++ - '0');
    if (*p == '.' || (allowComma && *p == ','))
    {
        ++p;
        int fractionDigits = 0;
        while (*p >= '0' && *p <= '9')
        {
            value = value * 10.0 + (*p++ - '0');
            ++fractionDigits;
        }
        // The decimals were gathered as whole digits, so the point is put back at the end: "1.25"
        // is 125 with two decimals, times 0.01.
        value *= std::pow(10.0, -fractionDigits);
    }
    // An exponent counts only after at least two characters: "50e1" is 500, but "5e3" stops before
    // the 'e' with 5 and a length of 1.
    if (p - text >= 2 && (*p == 'e' || *p == 'E'))
    {
        ++p;
        const bool negativeExponent = HB_STD::readSigns(p).negative;
        int exponent = 0;
        bool digits = false;
        while (*p >= '0' && *p <= '9')
        {
            // The limit keeps the int from overflowing on a long exponent, which by then is far
            // outside the range of a double anyway.
            if (exponent < 100000) exponent = exponent * 10 + (*p - '0');
            ++p;
            digits = true;
        }
        if (digits) value *= std::pow(10.0, negativeExponent ? -exponent : exponent);
    }
    // With a null out the call only measures the number's length.
    if (out != nullptr) *out = static_cast<float>(negative ? -value : value);
    return static_cast<int>(p - text);
}
