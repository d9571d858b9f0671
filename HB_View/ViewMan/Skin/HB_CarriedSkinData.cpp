// The carried skin's zip (made by the build, see CMakeLists.txt) between two hidden symbols; the
// assembler reads the file, so no megabyte-long array passes through the compiler. The hash header
// changes with the zip, so a compiler cache never hands out an object with older bytes.
#include "HB_CarriedSkinHash.h"

#ifndef Q3_CARRIED_SKIN_ZIP
#error "the build names the carried skin's zip"
#endif

extern const char kCarriedSkinSha256[];
const char kCarriedSkinSha256[] = Q3_CARRIED_SKIN_SHA256;

asm(".section .rodata\n"
    ".balign 16\n"
    ".globl kCarriedSkinZip\n"
    ".hidden kCarriedSkinZip\n"
    "kCarriedSkinZip:\n"
    ".incbin \"" Q3_CARRIED_SKIN_ZIP "\"\n"
    ".globl kCarriedSkinZipEnd\n"
    ".hidden kCarriedSkinZipEnd\n"
    "kCarriedSkinZipEnd:\n"
    ".byte 0\n"
    ".previous\n");
