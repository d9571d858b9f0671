#pragma once
/* Where an editor finds its skin, first match wins:
   1. the user's own: $XDG_DATA_HOME (default ~/.local/share)/ostrel/<product>/Skin;
   2. the one installed with the plug-in, beside the module that holds this code: a VST3 bundle's
      Contents/Resources/Skin, or "<product>.skin" next to a single-file plug-in;
   3. the fallback the caller names: the skin carried inside the plug-in (HB_CarriedSkin.h).
   A skin folder counts when it holds "Scripts". Both format wrappers ask here. */

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

class HB_ViewMan;

// A skin script larger than this is refused before it is read. Edit mode writes every slot and
// bound out in full, about twice what the default skin's source holds (1.6 MB from 0.8 MB): the
// limit leaves that save room to grow, or the designer's next load would refuse their own save.
inline constexpr uintmax_t kMostScriptBytes = uintmax_t{8} << 20;
// A skin with more controls than this is refused before it is read: building controls costs more
// the more there are (each is announced to those before it), so a damaged script of 20,000 took
// 18 s to an unusable editor. Under twice the default skin's 6,650, whose panels reach every
// parameter.
inline constexpr size_t kMostSkinControls = 12000;
// One read of a script reads no more scripts than this through its INCLUDE and THEME lines (each
// time they are named): a chain of tiny scripts that each name the next twice doubles the reads at
// every step, and 17 of them held the editor for 15 s before the byte limit spoke. The default skin
// reads a handful.
inline constexpr size_t kMostScriptReads = 1000;

std::filesystem::path HB_findSkinFolder(const char* product, const std::filesystem::path& fallback);
// The folder of the module (shared object or program) that holds this code.
std::filesystem::path HB_moduleFolder();
// Points the view manager's scripts, images and fonts at the skin folder (nothing when empty).
void HB_useSkinFolder(HB_ViewMan& viewMan, const std::filesystem::path& skin);

// What makes a skin folder unusable, as "<file>, line <n>: <reason>": a missing or empty main
// script "<product>.txt"; a script (any ".txt" of its Scripts folder, or a file it reads) holding
// bytes no text has (a damaged or foreign file); a read of a script that, with every script its
// INCLUDE and THEME lines read (each time they are named), holds more than kMostScriptBytes or
// reads more than kMostScriptReads scripts; an INCLUDE or THEME of a missing or empty script; more
// than kMostSkinControls CONTROL lines in all the reads together. None for a usable folder.
std::optional<std::string> HB_checkSkinFolder(const std::filesystem::path& skin, const std::string& product);

// The editor's skin: HB_findSkinFolder's choice with the carried skin as the fallback; a damaged
// skin of the user's is passed over for the carried one, and the view manager is given the reason
// to show once per process (HB_takeSkinTrouble).
void HB_openSkin(HB_ViewMan& viewMan, const char* product);
// The reason HB_openSkin passed over the user's skin for this view manager, handed out once
// (initialize shows it as an alert); empty when there is none. GUI thread.
std::string HB_takeSkinTrouble(const HB_ViewMan& viewMan);
