#pragma once
/* The bridge between the clipboard model and X selections (the system clipboard and drags on
   Linux). Writing offers, per clipboard, the targets TARGETS, UTF8_STRING,
   "text/plain;charset=utf-8", TEXT (answered in UTF-8) and STRING (Latin-1, '?' for what it
   lacks) for texts, "text/uri-list" and "text/plain" (the paths, one a line) for files and one
   MIME target per type of our own ("application/x-com.ostrel.*"), each produced only when
   another application asks.
   Reading turns another application's targets back into clipboard items: one item per file of
   the URI list, the other values on the first, each file typed by its name or content. Main
   thread only. */

#include "Core/Objects/HB_Rect.h"
#include "Exchange/HB_Clipboard.h"
#include "Platform/x11/X11Selection.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace HB_X11_Clipboard
{

inline constexpr const char* kTargetUtf8 = "UTF8_STRING";
inline constexpr const char* kTargetPlainText = "text/plain;charset=utf-8";
inline constexpr const char* kTargetUriList = "text/uri-list";
inline constexpr const char* kTargetString = "STRING";
inline constexpr const char* kTargetText = "TEXT";
inline constexpr const char* kTargetPlainPaths = "text/plain";

// UTF-8 as ISO Latin-1, the encoding of STRING; a character outside it, or a broken sequence,
// becomes '?'.
std::string latin1FromUtf8(std::string_view text);

// The target of a clipboard type; "" for a type that is not written by itself.
std::string targetForType(HB_Clipboard::Type type);
// The type a target reads back as; nothing for targets not read.
std::optional<HB_Clipboard::Type> typeForTarget(std::string_view target);

// "file://" and the absolute path, percent-encoded outside the unreserved characters and '/'.
std::string fileUri(const std::string& path);
// The local path of a "file:" URI (empty or "localhost" host); nothing for other schemes, other
// hosts, relative paths, bad percent-encoding or an encoded NUL.
std::optional<std::string> pathFromUri(std::string_view uri);
// The paths of a URI list: comments, blank lines and non-file URIs are skipped.
std::vector<std::string> pathsFromUriList(std::string_view list);

// The targets that offer the clipboard's content. Promised files are produced, on the first
// request, into a private temporary folder that lives as long as the returned targets.
std::vector<x11::SelectionTarget> makeTargets(HB_Clipboard::Clipboard* clipboard);

// Appends the items that the targets of another application carry; reader answers one target.
using TargetReader = std::function<std::optional<std::string>(const std::string& target)>;
void addItemsFromTargets(HB_Clipboard::Clipboard& clipboard, const std::vector<std::string>& targets,
                         const TargetReader& reader);
// Reads the selection's owner the same way; false when no owner answered its targets.
bool addItemsFromSelection(HB_Clipboard::Clipboard& clipboard, x11::Selection& selection);

// Where the parts of a dragged item's picture go: the label (its text's size plus 4 points of
// width) sits right of the image; the frame starts at origin.
struct DragImageFrame
{
    HB_Rect frame;
    HB_Rect image;
    HB_Rect label;
};
DragImageFrame dragImageFrame(vecT<float> imageSize, std::optional<vecT<float>> labelTextSize, vecT<float> origin);

} // namespace HB_X11_Clipboard
