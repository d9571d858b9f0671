/*
 * Unpacks three byte fields and prints them; the longest text, 255.255.255, fills all 12 bytes
 * with its terminator.
 */
#include "Core/Log/HB_VersionInfo.h"

#include "Core/Format/HB_STD_Format.h"

void HB_VersionInfo::set(uint32_t packed)
{
    major = static_cast<int32_t>((packed >> 16) & 0xFF);
    minor = static_cast<int32_t>((packed >> 8) & 0xFF);
    patch = static_cast<int32_t>(packed & 0xFF);
    HB_STD::sprintv(text, "%d.%d.%d", major, minor, patch);
}
