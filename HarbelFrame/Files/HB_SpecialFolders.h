#pragma once
/* Special folders: where every file that lives outside the host's project is kept.

   SFindDirectory builds a folder path level by level from a system base folder (the user's
   or the machine-wide Library, Application Support, Documentation, Desktop or Downloads) and
   passes the levels that belong to the product through SEnsureDirectory, which checks, follows,
   creates and repairs them as the creation mode asks. An empty result means "no such folder";
   none of these routines throws, and they may run on any thread at the same time.

   On Linux the base folders follow the XDG base directories:
     user domain (0)     Library, Application Support -> $XDG_DATA_HOME (~/.local/share)
                         Documentation -> $XDG_DATA_HOME/Documentation
                         Desktop -> ~/Desktop, Downloads -> ~/Downloads
     local domain        Library, Application Support -> first entry of $XDG_DATA_DIRS
                         (/usr/local/share), Documentation below it; no Desktop or Downloads
     network domain (2)  none
   A machine-wide (local domain) look-up answers with the machine's folder where it exists or this
   user could make it, and otherwise with the same folder below the user's $XDG_DATA_HOME: a user
   who may not write /usr/local/share keeps the bank, the tunings and the module presets at home,
   and what an administrator installed there is still found first.
   Library/Preferences and Library/Caches would be $XDG_CONFIG_HOME and $XDG_CACHE_HOME; no
   folder kind reaches them. */

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

struct HB_ProcessDescription;

using HB_OptionalPath = std::optional<std::filesystem::path>;

// Folder kinds; the numbers are stored by callers and never change. 19 and 22 are unused.
enum HB_FolderKind : int32_t
{
    kFolderProduct = 0,        // AppSupport/maker/product
    kFolderPresets = 1,        // Library/Audio/Presets/maker/(sub or product)
    kFolderModules = 2,        // product/Modules
    kFolderNKS = 3,            // product/NKS/sub
    kFolderMetaAssignment = 4, // product/MetaAssignment
    kFolderTunefiles = 5,      // AppSupport/maker/Tunefiles
    kFolderCCMaps = 6,         // AppSupport/maker/CCMaps
    kFolderLibrary = 7,        // Library of the domain, as found
    kFolderMaker = 8,          // AppSupport/maker
    kFolderVST = 9,            // Library/Audio/Plug-Ins/VST
    kFolderComponents = 10,    // Library/Audio/Plug-Ins/Components
    kFolderDesktop = 11,       // the user's Desktop, as found
    kFolderDocumentation = 12, // Documentation/maker/product
    kFolderDownloads = 13,     // the user's Downloads, as found
    kFolderPresetDatabase = 14,
    kFolderWavetables = 15,
    kFolderModalProfiles = 16,
    kFolderPreviews = 17,    // NKS/sub/.previews
    kFolderUserLibrary = 18, // the user's Library, as found
    kFolderBackups = 20,
    kFolderReceipts = 21,
    kFolderThemes = 23, // AppSupport/maker/Themes
    kFolderLocale = 24,
    kFolderMidiPrograms = 25, // the machine-wide presets folder/MIDI Programs, whatever the domain
    kFolderMakerShared = 26,  // as kFolderMaker
    kFolderSamples = 27,
};

// Domains: 0 the user's, 2 the network's, any other value (callers pass 1) the machine's.
inline constexpr int32_t kDomainUser = 0;
inline constexpr int32_t kDomainLocal = 1;
inline constexpr int32_t kDomainNetwork = 2;

// Creation modes of every product level; any other value acts as kCreateMissing.
inline constexpr int32_t kCreateMissing = 0; // create with all parents, repair permissions
inline constexpr int32_t kMustExist = 1;     // a missing folder ends the look-up empty
inline constexpr int32_t kPathOnly = 2;      // a missing folder is accepted as a path

// The base folders SFindSystemFolder knows, numbered as the platform numbers them.
enum NSSearchPathDirectory : uint32_t
{
    NSLibraryDirectory = 5,
    NSDocumentationDirectory = 8,
    NSDesktopDirectory = 12,
    NSApplicationSupportDirectory = 14,
    NSDownloadsDirectory = 15,
};

// Empty for an unknown kind (without a log line) and whenever a level cannot be had. maker,
// product and sub are folder names; sub may be empty. A name with a ".." element is refused.
HB_OptionalPath SFindDirectory(HB_FolderKind kind, int32_t domain, const std::string& maker,
                               const std::string& product, const std::string& sub, int32_t mode);

// The folder of one module: "Tuning" shares the maker's Tunefiles folder, every other module
// gets its own folder below the product's Modules folder.
HB_OptionalPath SFindModuleDirectory(int32_t domain, const std::string& maker, const std::string& product,
                                     const std::string& sub, const std::string& moduleName, int32_t mode);

// SFindDirectory with the maker, product and sub-folder names of an engine's process description
// (manufacturer, main, sub); empty without a description.
HB_OptionalPath SFindDirectoryForDefinition(HB_FolderKind kind, int32_t domain,
                                            const HB_ProcessDescription* description, int32_t mode);

std::string getTempDirectory(); // "/tmp"

// Whether this user may write the folder, or make it: its nearest existing level is a folder they
// may write.
bool isWritableByUser(const std::filesystem::path& folder);

// One level: an existing folder (or a link to one) is repaired and returned; a missing one is
// handled by mode; anything else gives empty.
HB_OptionalPath SEnsureDirectory(const std::filesystem::path& path, int32_t mode);

// The base folder of a domain; nothing is tested or created.
HB_OptionalPath SFindSystemFolder(int32_t domain, NSSearchPathDirectory systemFolder);
