#pragma once
// The host's preset file of an Audio Unit: the class-info dictionary as an XML property list,
// named after the file it is saved to.

#include "Platform/ausdk/AUPlist.h"

#include <string>

namespace HB_AU_PresetFile
{
// The file name without its extension; "." and ".." stay whole.
std::string presetName(const std::string& path);
// Numbers as <real> (whole ones as <integer>), texts escaped, data in base64.
std::string writeXml(const ausdk::Plist& root);
} // namespace HB_AU_PresetFile
