#pragma once
/* The editor's texts in the selected locale. A locale is an archive "<name>.ostrel-locale" in the
   product's Locale folder: "strings.json" maps the program's own texts (the keys) to the locale's,
   the platform file "strings_linux.json" is laid over it, and "dialogs/" holds the dialog
   descriptions. A text without a translation shows as its key. Locale archives come from outside:
   damage gives a log line and an empty or partial table, never a failure of the editor. GUI
   thread only.

   Source mode, for translators: while a folder "Locale_Source" is on the user's Desktop, its
   locale folders are built into the archives (HB_LocaleBuild) when the locale is made and again
   after each click into the editor, problems go to the log and the report dialog, and every
   lookup reads the strings again. Without an archive in the Locale folder the archive built
   into the plug-in is used, and the built-in English one serves in place of an archive that
   cannot be read or whose string table is damaged. */

#include "Archives/HB_FileArchive.h"
#include "Locale/HB_LocaleBuild.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

class HB_ViewMan;

// A dialog text and whether it is translated (non-zero: translate).
struct HB_DialogText
{
    std::string text;
    int32_t translate = 0;
};

class HB_Locale
{
  public:
    static constexpr const char* kExtension = ".ostrel-locale";
    static constexpr const char* kPlatformStrings = "strings_linux.json";

    // viewMan owns the locale; it may be null (no product folder, no task queue).
    explicit HB_Locale(HB_ViewMan* viewMan);
    ~HB_Locale();
    HB_Locale(const HB_Locale&) = delete;
    HB_Locale& operator=(const HB_Locale&) = delete;

    // Selects the locale (the first known one when the name is unknown) and reads its strings;
    // without its archive or the built-in one, one "Installation Error!" message is queued.
    void set(const std::string& name);
    // The loaded reader of the selected locale's archive, null on failure.
    std::unique_ptr<HB_FileArchive::Reader> getReader();
    // The text for the key, or the key itself.
    const std::string& translate(const std::string& key);
    // Null when the key has no text (without a log line).
    const std::string* find(const std::string& key) const;

    const std::string& getSelectedName() const;
    // The folder the archives live in; tests and the build point it elsewhere.
    void setLocaleFolder(const std::filesystem::path& folder) { mLocaleFolder = folder; }
    void setDesktopFolder(const std::filesystem::path& folder) { mDesktopFolder = folder; }
    // Whether a missing archive falls back to the one the plug-in carries (tests turn it off).
    void setBuiltInAllowed(bool allowed) { mBuiltInAllowed = allowed; }

    // Builds "Locale_Source" of the Desktop into the Locale folder and switches source mode.
    bool compileLocaleSources(HB_LocaleBuild::Errors& errors);
    bool isSourceMode() const { return mSourceMode != 0; }
    // Each error as "ERROR: {}\n".
    static std::string joinLocaleErrors(const HB_LocaleBuild::Errors& errors);
    // The loaded reader of the archive of that name the plug-in carries, read from its memory
    // (nothing is written, so a read-only cache or home changes nothing); null for a locale it
    // does not carry.
    static std::unique_ptr<HB_FileArchive::Reader> builtInReader(const std::string& name);

    // The index in names that a system language code selects: "de_DE" is cut to "de"; a code
    // of another length than two, or one not among the names, selects 0.
    static int32_t chooseLocale(std::string language, const std::vector<std::string>& names);

  private:
    std::optional<std::filesystem::path> localeFolder() const;
    void readStrings(HB_FileArchive::Reader& reader);
    // Lays an entry's texts over the table; a damaged entry is logged.
    void overlayStrings(HB_FileArchive::Reader& reader, const char* entryName);
    void queueInstallationError();
    // The source build after a click since the last look; its problems go to the report dialog.
    void checkSources();
    std::optional<std::filesystem::path> desktopFolder() const;

    HB_ViewMan* mViewMan;
    std::atomic<int32_t> mSelectedIndex{-1};
    std::vector<std::string> mLocaleNames{"en"};
    std::map<std::string, std::string> mStringTable;
    std::optional<std::filesystem::path> mLocaleFolder;
    std::optional<std::filesystem::path> mDesktopFolder;
    int32_t mSourceMode = 0;
    bool mBuiltInAllowed = true;
    int64_t mLastMouseDownCount = -1;
};

// A copy of the text, translated when there is a locale and the record asks for it.
std::string localizedText(const HB_DialogText& text, HB_Locale* locale);
