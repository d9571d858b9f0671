#pragma once
/* The editor's texts in the selected locale. A locale is an archive "<name>.ostrel-locale" in the
   product's Locale folder: "strings.json" maps the program's own texts (the keys) to the locale's,
   the platform file "strings_linux.json" is laid over it, and "dialogs/" holds the dialog
   descriptions. A text without a translation shows as its key. Locale archives come from outside:
   damage gives a log line and an empty or partial table, never a failure of the editor. GUI
   thread only. */

#include "Archives/HB_FileArchive.h"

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
    // without its archive one "Installation Error!" message is queued for the user.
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

    // The index in names that a system language code selects: "de_DE" is cut to "de"; a code
    // of another length than two, or one not among the names, selects 0.
    static int32_t chooseLocale(std::string language, const std::vector<std::string>& names);

  private:
    std::optional<std::filesystem::path> localeFolder() const;
    void readStrings(HB_FileArchive::Reader& reader);
    // Lays an entry's texts over the table; a damaged entry is logged.
    void overlayStrings(HB_FileArchive::Reader& reader, const char* entryName);
    void queueInstallationError();

    HB_ViewMan* mViewMan;
    std::atomic<int32_t> mSelectedIndex{-1};
    std::vector<std::string> mLocaleNames{"en"};
    std::map<std::string, std::string> mStringTable;
    std::optional<std::filesystem::path> mLocaleFolder;
};

// A copy of the text, translated when there is a locale and the record asks for it.
std::string localizedText(const HB_DialogText& text, HB_Locale* locale);
