#pragma once
/* The conversion core shared by the buffer formatter (sprintv) and the log writer. Each output
   decides where characters go; the core decides what they are. The two variants differ only in
   how they treat an unknown conversion, non-finite floats and %v. */

#include "Core/Format/HB_STD_Format.h"

namespace HB_STD
{

class FormatWriter
{
  public:
    virtual ~FormatWriter() = default;
    // copied: the character is an ordinary format character or comes from a %s/%S text
    virtual void put(char c, bool copied) = 0;
    void putText(const char* text, bool copied);
};

enum class FormatVariant
{
    Buffer, // sprintv
    Log,    // debugPrint
};

// Walks the format; throws "Error in getNext..." when the arguments run out.
void formatCore(FormatWriter& out, const char* format, VarArgs& args, FormatVariant variant);

} // namespace HB_STD
