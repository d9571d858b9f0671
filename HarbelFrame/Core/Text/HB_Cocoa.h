#pragma once
/* Conversions between the framework's types and the platform's: geometry to and from the
   CoreGraphics records, platform strings to UTF-8, and file URLs to and from paths.

   On Linux the platform string is the CoreFoundation layer's CFStringRef, and a file URL is its
   text ("file:///a%20b/x.txt"), which is also what X11 drag and drop carries. None of these
   throws: what cannot be converted gives an empty text or nothing. */

#include "Core/Objects/HB_Rect.h"
#include "Platform/mac/CGGeometry.h"
#include "Platform/mac/CoreFoundation.h"

#include <optional>
#include <string>
#include <string_view>

namespace HB_Cocoa
{

inline CGRect toNSRect(const HB_Rect& rect)
{
    return {{rect.x, rect.y}, {rect.w, rect.h}};
}

inline HB_Rect fromNSRect(const CGRect& rect)
{
    return {static_cast<float>(rect.origin.x), static_cast<float>(rect.origin.y),
            static_cast<float>(rect.size.width), static_cast<float>(rect.size.height)};
}

inline CGPoint toNSPoint(const vecT<float>& point)
{
    return {point.x, point.y};
}

// UTF-8 in Unicode NFD; empty for a null string, one that holds an unpaired surrogate, or when
// the normalisation fails.
std::string toStdString(CFStringRef string);

// The path of a "file://" URL (empty host or "localhost") with its percent escapes decoded;
// nothing for another scheme, a broken escape, or a decoded text that is not UTF-8 or holds a
// zero byte. A query or fragment is not part of the path.
std::optional<std::string> pathFromURL(std::string_view url);

// The file URL of path, made absolute against the working folder, every byte outside
// A-Z a-z 0-9 - . _ ~ / percent-escaped. A folder's URL ends with "/": isFolder says whether
// path is one; without it the file system is asked.
std::string fileURLFromPath(const std::string& path, std::optional<bool> isFolder = std::nullopt);

// The order of names in the preset browser: -1, 0 or 1. Case-, accent- and width-insensitive
// (Unicode compatibility case folding, marks stripped), digit runs compared by value, ties broken
// by the bytes so that different texts never compare equal. Linux offers no locale collation
// here, so no locale's own letter order is applied. A text that is not UTF-8 compares by its
// bytes (HB_CocoaCompare.cpp).
int compareLocalized(std::string_view first, std::string_view second);

} // namespace HB_Cocoa
