#pragma once
/* The default skin carried inside the plug-in file (scripts, images and the font its text is
   drawn with, zipped by the build and assembled into this module), so a plug-in copied alone
   still opens its full editor. The editor reads skins from folders, so the zip is unpacked once
   per content into the user's cache folder, $XDG_CACHE_HOME (default ~/.cache)/ostrel/<product>/
   Skin-<content hash>, or into a private folder of the temporary directory when the cache cannot
   be written (ostrel-<uid>, mode 0700; since anyone may plant that name, a link, another user's
   folder or one open to others is refused for a fresh folder of this user's, ostrel-<uid>-XXXXXX,
   which later processes reuse). Where neither can be written there is no carried
   skin (scripts, images and fonts are all read by path) and the editor says it has no resources.
   A folder unpacked before is used only while it holds the zip's files as packed (sizes and
   CRCs, no links, nothing more); otherwise it is unpacked again. Several processes may unpack at
   once: each writes a folder of its own and renames it into place; a loser of that race uses the
   winner's. A skin folder that the user keeps or
   that is installed beside the plug-in wins over this one (HB_SkinLocation.h). */

#include <cstddef>
#include <filesystem>
#include <string_view>

// The unpacked carried skin; empty (with a log line) when it cannot be unpacked anywhere.
std::filesystem::path HB_carriedSkinFolder(const char* product);

// Unpacks a zip held in memory into a folder that must not exist yet; entries whose names would
// leave the folder are refused. False (with a log line) on any failure; the folder may then hold
// part of the archive.
bool HB_unpackSkinZip(std::string_view zip, const std::filesystem::path& folder);
