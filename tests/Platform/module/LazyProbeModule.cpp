// A module that calls zlib and the maths library only through generated lazy entries (its own,
// hidden), as the plug-ins call the editor's libraries: the entries' test loads it with dlopen.

#include <zlib.h>

#include <cmath>
#include <cstring>

extern "C" __attribute__((visibility("default"))) unsigned long lazyProbeCrc(const char* text)
{
    return crc32(0, reinterpret_cast<const Bytef*>(text), static_cast<uInt>(std::strlen(text)));
}

// floating-point arguments arrive in vector registers, mixed with an integer one in jn
extern "C" __attribute__((visibility("default"))) double lazyProbeMaths(double x, double y, int n)
{
    return hypot(x, y) + jn(n, x);
}
