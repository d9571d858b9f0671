#pragma once
/* The framework's printf-like language.

   HB_STD::VarArgs is the argument list: up to 100 typed slots collected from a C++ parameter
   pack (never from C varargs), so a format that names more conversions than it was given
   arguments throws "Error in getNext..." instead of reading past the caller's stack, and a text
   conversion never dereferences something that was not passed as a pointer.

   Formatting always has a bound: sprintv() on a char array knows its size; a plain pointer
   target must go through sprintvn() with its size. Scanning %s needs a sized buffer too
   (a char array, or HB_STD::ScanBuffer). The cores live in HB_STD_Format.cpp; the log writer
   (HB_STD_Log.cpp) shares the conversion code through HB_STD::FormatSink. */

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

class HB_String;

namespace HB_STD
{

// A %s target for SScanf when the caller only has a pointer: copies at most size - 1 characters.
struct ScanBuffer
{
    char* text;
    size_t size;
};

class VarArgs
{
  public:
    static constexpr int kMaxSlots = 100;

    enum class Kind : uint8_t
    {
        Int,
        Double,
        Text,      // const char* (or a char array) to read
        String,    // const HB_String*
        Pointer,   // any other pointer: scanner targets, %v's four floats
        SizedText, // a writable char buffer with its size (scanner %s)
        Null,
    };

    // What a Pointer slot points at, so the scanner never stores 4 bytes into a char.
    enum class Pointee : uint8_t
    {
        Other,
        Int32,
        UInt32,
        Float,
        Double,
        Char,
    };

    struct Slot
    {
        Kind kind;
        Pointee pointee;
        bool writable;
        union
        {
            int32_t i;
            double d;
            const void* p;
        };
        size_t size; // capacity of a SizedText slot, in bytes
    };

    VarArgs() = default;

    template <class... A> static VarArgs collect(A&&... args)
    {
        static_assert(sizeof...(A) <= kMaxSlots, "a format takes at most 100 arguments");
        VarArgs v;
        (v.add(std::forward<A>(args)), ...);
        return v;
    }

    // Each hands out the next slot and advances; past the last one, or on a slot of the wrong
    // kind, it throws the text "Error in getNextInt" / "...Ptr" / "...Double" as a const char*.
    int32_t getNextInt();
    double getNextDouble();
    const void* getNextPtr();
    const char* getNextText();        // %s: a text or NULL
    const HB_String* getNextString(); // %S: a string or NULL
    Slot getNextSlot();               // scanner targets, with their kind

    int count() const { return mCount; }
    int readPosition() const { return mReadPosition; }

  private:
    template <class P> static constexpr Pointee pointeeOf()
    {
        if constexpr (std::is_same_v<P, int32_t>)
            return Pointee::Int32;
        else if constexpr (std::is_same_v<P, uint32_t>)
            return Pointee::UInt32;
        else if constexpr (std::is_same_v<P, float>)
            return Pointee::Float;
        else if constexpr (std::is_same_v<P, double>)
            return Pointee::Double;
        else if constexpr (std::is_same_v<P, char>)
            return Pointee::Char;
        else
            return Pointee::Other;
    }

    template <class T> void add(T&& value)
    {
        using R = std::remove_reference_t<T>;
        using D = std::remove_cv_t<R>;
        Slot& s = mSlots[mCount++];
        s.size = 0;
        s.pointee = Pointee::Other;
        s.writable = false;
        if constexpr (std::is_array_v<R>)
        {
            using E = std::remove_extent_t<R>;
            if constexpr (std::is_same_v<E, char>)
            {
                s.kind = Kind::SizedText;
                s.size = std::extent_v<R>;
            }
            else
            {
                s.kind = std::is_same_v<E, const char> ? Kind::Text : Kind::Pointer;
                s.pointee = pointeeOf<std::remove_cv_t<E>>();
                s.writable = !std::is_const_v<E>;
            }
            s.p = static_cast<const void*>(value);
        }
        else if constexpr (std::is_same_v<D, ScanBuffer>)
        {
            s.kind = value.text ? Kind::SizedText : Kind::Null;
            s.p = value.text;
            s.size = value.size;
        }
        else if constexpr (std::is_same_v<D, std::nullptr_t>)
        {
            s.kind = Kind::Null;
            s.p = nullptr;
        }
        else if constexpr (std::is_pointer_v<D>)
        {
            using E = std::remove_pointer_t<D>;
            using P = std::remove_cv_t<E>;
            if constexpr (std::is_same_v<P, char>)
                s.kind = Kind::Text;
            else if constexpr (std::is_same_v<P, HB_String>)
                s.kind = Kind::String;
            else
                s.kind = Kind::Pointer;
            if (value == nullptr) s.kind = Kind::Null;
            s.pointee = pointeeOf<P>();
            s.writable = !std::is_const_v<E>;
            s.p = static_cast<const void*>(value);
        }
        else if constexpr (std::is_floating_point_v<D>)
        {
            s.kind = Kind::Double;
            s.d = static_cast<double>(value);
        }
        else
        {
            static_assert(std::is_integral_v<D> || std::is_enum_v<D>,
                          "format arguments are integers, floats or pointers");
            s.kind = Kind::Int;
            s.i = static_cast<int32_t>(value);
        }
    }

    Slot mSlots[kMaxSlots];
    int mReadPosition = 0;
    int mCount = 0;
};

// Formatter core: writes at most capacity - 1 characters and a terminator, returns the count
// written. NULL target or format: logs "HB_STD::sprintv target NULL" / "... format NULL", returns 0.
int formatArgs(char* target, size_t capacity, const char* format, VarArgs args);

// Writes one number without a terminator (at most 32 characters) and returns its length.
int formatFloat(char* target, const double* value, int precision);

template <size_t N, class... A> int sprintv(char (&target)[N], const char* format, A&&... args)
{
    return formatArgs(target, N, format, VarArgs::collect(std::forward<A>(args)...));
}

template <class... A> int sprintvn(char* target, size_t size, const char* format, A&&... args)
{
    return formatArgs(target, size, format, VarArgs::collect(std::forward<A>(args)...));
}

// The same; kept for callers that skip the checks before collection (the core still checks).
template <size_t N, class... A> int sprintvUnchecked(char (&target)[N], const char* format, A&&... args)
{
    return formatArgs(target, N, format, VarArgs::collect(std::forward<A>(args)...));
}

int scanArgs(const char* text, const char* format, VarArgs args);

// Copies at most 31 characters into a 32-byte field and always terminates it.
void copyString32(char* field, const char* source);

} // namespace HB_STD

// Scanner: returns the number of conversions counted.
template <class... A> int SScanf(const char* text, const char* format, A&&... args)
{
    return HB_STD::scanArgs(text, format, HB_STD::VarArgs::collect(std::forward<A>(args)...));
}

// Reads one number at the start of text; returns the characters used.
int parseFloat(const char* text, float* out, bool allowComma);
