/*
 * Keeps the string table of the selected locale and hands out readers for its archive. getReader
 * is the centre: it picks the archive from the Locale folder or the built-in one, fills the table
 * when needed and returns the reader; set goes through it, and so does translate in source mode.
 * The table has two layers, the base entry first and the platform entry over it. In source mode
 * getReader also looks for a new click and rebuilds the archives before it opens one. The
 * constructor selects a locale but reads no strings, so lookups need a getReader or set before
 * them.
 */
#include "Locale/HB_Locale.h"

#include "Archives/HB_FileArchiveZip.h"
#include "Core/Log/HB_STD_Log.h"
#include "Exchange/HB_Dialog.h"
#include "Files/HB_DesktopFiles.h"
#include "Files/HB_MacUtils.h"
#include "Files/HB_SpecialFolders.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Input/HB_InputState.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>


// The "en" archive the build makes from Projects/Quenta3/Locale (generated HB_LocaleBuiltIn.cpp).
extern const unsigned char kBuiltInEnglishLocale[];
extern const size_t kBuiltInEnglishLocaleSize;

namespace
{
// One key for every installation-error task, so that of several queued only the last runs.
const char kInstallationErrorKey = 0;

// Has three outcomes: nullopt for an absent entry, which is no error; a null value with error set
// for one that cannot be read or parsed; otherwise the parsed value with error untouched. The
// caller must pass an empty error and test it before using the value.
std::optional<nlohmann::json> parseLocaleEntry(HB_FileArchive::Reader& reader, const char* entryName,
                                               std::string& error)
{
    if (reader.findEntry(entryName) == nullptr) return std::nullopt;
    const std::optional<HB_FileView::Buffer> bytes = reader.readFile(entryName);
    if (!bytes)
    {
        error = "unreadable entry";
        return nlohmann::json();
    }
    try
    {
        return nlohmann::json::parse(bytes->data(), bytes->data() + bytes->size(), nullptr, true, false);
    }
    catch (const nlohmann::json::exception& e)
    {
        error = e.what();
        return nlohmann::json();
    }
}
// The archive at path, loaded; null with a log line when it cannot be.
std::unique_ptr<HB_FileArchive::Reader> loadArchive(const std::filesystem::path& path)
{
    std::unique_ptr<HB_FileArchive::Reader> reader = HB_FileArchive::createReader(path);
    if (!reader)
    {
        HB_STD::debugPrintFmt("ERROR(HB_Locale::getReader): can't create reader for dialogs '{}'.", path.string());
        return nullptr;
    }
    if (!reader->load(path, HB_FileArchive::Reader::RootPathType::folder))
    {
        HB_STD::debugPrintFmt("ERROR(HB_Locale::getReader): error while loading dialogs '{}'.", path.string());
        return nullptr;
    }
    return reader;
}
} // namespace

HB_Locale::HB_Locale(HB_ViewMan* viewMan)
    : mViewMan(viewMan)
{
    mSelectedIndex.exchange(chooseLocale(HB_MacUtils::getLanguageCode(), mLocaleNames));
    HB_LocaleBuild::Errors errors;
    // Built here so that the translators' archives are in place before the first getReader.
    // Problems go to the log alone, unlike in checkSources.
    compileLocaleSources(errors);
    if (!errors.empty()) HB_STD::debugPrintFmt("{}", joinLocaleErrors(errors));
}

HB_Locale::~HB_Locale() = default;

int32_t HB_Locale::chooseLocale(std::string language, const std::vector<std::string>& names)
{
    if (language.size() == 5) language.resize(2);
    int32_t index = 0;
    if (language.size() == 2)
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == language)
            {
                index = static_cast<int32_t>(i);
                break;
            }
    HB_STD::debugPrintFmt("HB_Locale: System Locale '{}' selected Locale '{}'", language,
                       names.empty() ? std::string() : names[static_cast<size_t>(index)]);
    return index;
}

const std::string& HB_Locale::getSelectedName() const
{
    // A negative index, the value before the constructor has chosen, reads as the first name.
    // mLocaleNames must hold at least one name, which its initialiser provides.
    const int32_t index = mSelectedIndex.load();
    return mLocaleNames[index < 0 ? 0 : static_cast<size_t>(index)];
}

void HB_Locale::set(const std::string& name)
{
    int32_t index = 0;
    for (size_t i = 0; i < mLocaleNames.size(); ++i)
        if (mLocaleNames[i] == name)
        {
            index = static_cast<int32_t>(i);
            break;
        }
    mSelectedIndex.exchange(index);
    std::unique_ptr<HB_FileArchive::Reader> reader = getReader();
    if (!reader)
    {
        queueInstallationError();
        return;
    }
    // getReader reads the table only while it is empty: a new selection always reads it.
    readStrings(*reader);
}

void HB_Locale::queueInstallationError()
{
    if (mViewMan == nullptr) return;
    HB_Exec::Task task;
    // The address of the constant is the key, as it is unique in the process; the character's
    // value plays no part.
    task.key = reinterpret_cast<uint64_t>(&kInstallationErrorKey);
    task.mode = HB_Exec::Mode::LatestOnly;
    // a timer runs the task: the message shows inside the editor, no nested loop holds the host
    task.callback = [](HB_ViewMan* viewMan) {
        HB_Dialog::showNotice(*viewMan, {"Installation Error!", 0},
                              {"Could not find Locale files.\n Please reinstall or contact ostrel support.", 0}, 4);
        return HB_Exec::Repeat::Done;
    };
    mViewMan->getTaskQueue().add(std::move(task));
}

std::optional<std::filesystem::path> HB_Locale::localeFolder() const
{
    if (mLocaleFolder) return mLocaleFolder;
    if (mViewMan == nullptr) return std::nullopt;
    const HB_ProcessDescription& product = mViewMan->getProcessDescription();
    return SFindDirectoryForDefinition(kFolderLocale, kDomainLocal, &product, kCreateMissing);
}

std::unique_ptr<HB_FileArchive::Reader> HB_Locale::getReader()
{
    // Must come first: a rebuild may replace the archive opened below, and it may end source mode,
    // on which the decision to read the strings depends.
    if (mSourceMode == 1) checkSources();
    const std::optional<std::filesystem::path> folder = localeFolder();
    const std::filesystem::path path =
        folder ? *folder / (getSelectedName() + kExtension) : std::filesystem::path();
    std::error_code error;
    std::unique_ptr<HB_FileArchive::Reader> reader;
    bool builtIn = false;
    // The built-in archive steps in at this point only for a file that does not exist. One that
    // exists but is damaged goes through loadArchive and is dealt with further down.
    if (mBuiltInAllowed && (!folder || !std::filesystem::exists(path, error)))
    {
        reader = builtInReader(getSelectedName());
        builtIn = reader != nullptr;
    }
    if (!reader && !folder)
    {
        HB_STD::debugPrint("ERROR(HB_Locale::getReader): can't access locale dir.");
        return nullptr;
    }
    if (!reader) reader = loadArchive(path);
    // Outside source mode a filled table is kept, so a caller who only needs the archive's other
    // entries does not cause the strings to be parsed again.
    const bool read = reader && (mSourceMode == 1 || mStringTable.empty());
    if (read) readStrings(*reader);
    // a damaged archive in the machine's folder: the texts the plug-in carries serve instead
    if (!builtIn && mBuiltInAllowed && (!reader || (read && mStringTable.empty())))
        if (std::unique_ptr<HB_FileArchive::Reader> carried = builtInReader("en"))
        {
            // Reached when no archive was loaded or when the read left the table empty, whatever
            // the cause. English is taken for any selected locale, and mSelectedIndex stays as it
            // is, so getSelectedName still gives the chosen name.
            HB_STD::debugPrintFmt("ERROR(HB_Locale::getReader): the locale '{}' is damaged: the built-in English "
                                  "texts are used",
                                  path.string());
            reader = std::move(carried);
            readStrings(*reader);
        }
    return reader;
}

void HB_Locale::readStrings(HB_FileArchive::Reader& reader)
{
    // Clearing first keeps a text of the earlier locale from showing for a key the new one lacks.
    // The platform entry comes second because the later text for a key replaces the earlier one.
    mStringTable.clear();
    overlayStrings(reader, "strings.json");
    overlayStrings(reader, kPlatformStrings);
}

void HB_Locale::overlayStrings(HB_FileArchive::Reader& reader, const char* entryName)
{
    std::string error;
    const std::optional<nlohmann::json> value = parseLocaleEntry(reader, entryName, error);
    if (!value) return;
    const bool isBase = std::string_view(entryName) == "strings.json";
    // An array is let through for the platform entry only, and an empty one adds nothing. For the
    // base entry anything but an object is an error.
    if (error.empty() && !value->is_object() && (isBase || !value->is_array()))
        error = std::string("type must be object, but is ") + value->type_name();
    if (error.empty())
        for (const auto& member : value->items())
        {
            if (!member.value().is_string())
            {
                // Members come in key order, so a platform entry {"a": "x", "b": 1, "c": "y"} sets
                // a, stops at b and does not reach c. The same content as base entry leaves the
                // table empty, which getReader takes for damage unless the platform entry fills it
                // again.
                error = std::string("value of '") + member.key() + "' must be string, but is " +
                        member.value().type_name();
                // The base table is all or nothing; the platform file keeps what it set.
                if (isBase) mStringTable.clear();
                break;
            }
            mStringTable[member.key()] = member.value().get<std::string>();
        }
    if (error.empty()) return;
    HB_STD::debugPrintFmt("ERROR(readStrings): Could not read '{}' file in locale '{}'. Parse error: {}", entryName,
                       getSelectedName(), error);
}

const std::string* HB_Locale::find(const std::string& key) const
{
    const auto it = mStringTable.find(key);
    return it == mStringTable.end() ? nullptr : &it->second;
}

// The result refers to the table or, for an unknown key, to the caller's own argument, so it must
// not outlive either. In source mode the next call may read the table anew and end the life of
// earlier results; localizedText avoids this by copying.
const std::string& HB_Locale::translate(const std::string& key)
{
    if (mSourceMode == 1) getReader(); // reads the strings again
    if (const std::string* text = find(key)) return *text;
    HB_STD::debugPrintFmt("ERROR(HB_Locale): String '{}' is not in string table of locale '{}'.", key,
                       getSelectedName());
    return key;
}

std::string localizedText(const HB_DialogText& text, HB_Locale* locale)
{
    if (locale == nullptr || text.translate == 0) return text.text;
    return locale->translate(text.text);
}

std::string HB_Locale::joinLocaleErrors(const HB_LocaleBuild::Errors& errors)
{
    std::string joined;
    for (const std::string& e : errors) joined += "ERROR: " + e + "\n";
    return joined;
}

std::optional<std::filesystem::path> HB_Locale::desktopFolder() const
{
    if (mDesktopFolder) return mDesktopFolder;
    return SFindSystemFolder(kDomainUser, NSDesktopDirectory);
}

bool HB_Locale::compileLocaleSources(HB_LocaleBuild::Errors& errors)
{
    namespace fs = std::filesystem;
    const std::optional<fs::path> desktop = desktopFolder();
    if (!desktop)
    {
        errors.emplace_back("Can't access desktop dir.");
        return false;
    }
    // Cleared here and set again only once the folder is found, so removing Locale_Source ends
    // source mode at the next build.
    mSourceMode = 0;
    const fs::path source = *desktop / "Locale_Source";
    std::error_code error;
    // symlink_status does not follow a link, so a link whose target is gone still counts as
    // present and goes on to be resolved. An absent folder is the normal case and gives false
    // without an error.
    if (!fs::exists(fs::symlink_status(source, error))) return false;
    bool differs = false, isFolder = false;
    const std::optional<fs::path> resolved = resolveSystemLink(source, differs, isFolder);
    if (!resolved)
    {
        errors.push_back(fmt::format("Can't resolve system link '{}'.", source.string()));
        return false;
    }
    if (!fs::is_directory(*resolved, error))
    {
        errors.push_back(fmt::format("Location '{}' is not a directory.", resolved->string()));
        return false;
    }
    // Set before the build, so that sources with errors keep source mode on and a later click
    // tries again.
    mSourceMode = 1;
    const std::optional<fs::path> localeDir = localeFolder();
    if (!localeDir)
    {
        errors.emplace_back("Can't access locale dir.");
        return false;
    }
    return HB_LocaleBuild::buildLocaleFolders(*resolved, *localeDir, errors);
}

void HB_Locale::checkSources()
{
    if (mViewMan == nullptr) return;
    const int64_t count = mViewMan->getInput().mouseDownCount;
    if (count == mLastMouseDownCount) return;
    // Stored before the build and the dialog, so that a lookup made while either runs sees no new
    // click and does not start another build.
    mLastMouseDownCount = count;
    HB_LocaleBuild::Errors errors;
    compileLocaleSources(errors);
    if (errors.empty()) return;
    const std::string joined = joinLocaleErrors(errors);
    HB_STD::debugPrintFmt("{}", joined);
    HB_Dialog::showDialog(*mViewMan, "HB_Locale.report", {}, {{"ReportText", joined}});
}

std::unique_ptr<HB_FileArchive::Reader> HB_Locale::builtInReader(const std::string& name)
{
    if (name != "en" || kBuiltInEnglishLocaleSize == 0) return nullptr;
    auto reader = std::make_unique<HB_FileArchive::ZIP::Reader>();
    if (!reader->loadBytes(kBuiltInEnglishLocale, kBuiltInEnglishLocaleSize, "en (built in)" + std::string(kExtension)))
        return nullptr;
    return reader;
}
