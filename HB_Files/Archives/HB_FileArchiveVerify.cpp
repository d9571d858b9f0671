/*
 * Checks sound archives entry by entry and collects problems and a manifest for each, optionally
 * packing the folders afterwards. An archive is loaded through a Reader, its config is verified,
 * and its entries are sorted by top folder into separate checks. Presets, NKS presets and NKS
 * previews that pass their checks leave their names in shared sets, and once the last entry is
 * done these sets are compared with each other. An archive fails as soon as its report holds one
 * problem, while manifest lines do not affect the result. The reports stay in the context, and
 * finalize later writes them as log files.
 */
#include "Archives/HB_FileArchiveVerify.h"

#include "Archives/HB_FileArchiveConfig.h"
#include "Archives/HB_FileArchivePack.h"
#include "Core/Log/HB_STD_Log.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Instances/HB_PluginDefinition.h"
#include "Files/HB_DesktopFiles.h"
#include "Files/HB_PathHelpers.h"
#include "PresetDB/Scan/HB_Parser.h"
#include "PresetDB/Manager/HB_PresetListCompatibility.h"

#include <algorithm>
#include <fmt/format.h>
#include <iostream>
#include <map>
#include <unordered_set>

namespace fs = std::filesystem;

namespace HB_FileArchive
{

namespace
{
using NameSets = std::map<std::string, std::unordered_set<std::string>>; // sub product -> names

// The six name sets of one archive, each once for plug-in kind 0 and once for the others.
struct FoundNames
{
    // The index comes from kindIndex. The names come from nameInCategory, without sub product and
    // extensions, which is what makes the three sets comparable.
    NameSets presets[2], nks[2], previews[2];
};

// The preset list check over an entry's bytes; the found name is the product or module named.
HB_Parser::FileScanResult checkPresetEntry(const std::string& path, const HB_FileView::Buffer& bytes,
                                           const std::string& product, const std::string& module, bool nks)
{
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return HB_Parser::scanText(path, text, product, module, nks ? 1 : 0, 0);
}

// Bytes from 0x80 on are refused before isspace sees them, so a part of a UTF-8 character is not
// taken for a blank in some locale. The cast matters too: isspace is undefined for negative char
// values.
bool isLocaleSpace(char c)
{
    return static_cast<unsigned char>(c) < 0x80 && std::isspace(static_cast<unsigned char>(c));
}

// Text of blanks alone gives an empty string: the first loop runs to the end and the second has
// nothing left to do.
std::string trimmedLine(const std::string& text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && isLocaleSpace(text[begin]))
        ++begin;
    while (end > begin && isLocaleSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// "Presets/Prod/Bass/A.x" gives four elements. Element 0 selects the check, and element 1 is the
// sub product or, under Modules, the module folder.
std::vector<std::string> verifiedElementsOf(const std::string& entryPath)
{
    std::vector<std::string> elements;
    for (const fs::path& element : fs::path(entryPath))
        elements.push_back(element.string());
    return elements;
}

// Drops the folders of a name from nameInCategory: "Bass/A" becomes "A".
std::string shortName(const std::string& name)
{
    return fs::path(name).filename().string();
}

bool contains(const std::vector<std::string>& list, const std::string& value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// The same test on category decides in checkNksPreset between ".nksf" and ".nksfx", so the two
// have to change together.
int kindIndex(const HB_PluginDefinition& row)
{
    return row.category == 0 ? 0 : 1;
}

// Checks one entry of a verified archive.
class EntryChecker
{
  public:
    // Reader, report, names, sub products and context are kept as references and must outlive the
    // checker; verifyOne holds them for the whole loop over the entries.
    EntryChecker(Reader& reader, VerifyReport& report, FoundNames& names,
                 const std::vector<std::string>& subProducts, bool factoryContent,
                 const VerifyThreadContext& context)
        : mReader(reader), mReport(report), mNames(names), mSubProducts(subProducts),
          mFactoryContent(factoryContent), mContext(context)
    {
    }

    void check(const Entry& entry)
    {
        const std::string& path = entry.path;
        // A blank at either end is reported, but the check goes on with the path as it stands. "
        // Presets/Prod/Bass/A.x" therefore also gets "file not recognized", since its first
        // element is " Presets".
        if (const std::string clean = trimmedLine(path); clean != path)
            problem(fmt::format("{} '{}' is not trimmed. Should be '{}'",
                                entry.isFolder ? "directory name" : "file name", path, clean));
        // Folders leave only after the name check above, so their names are held to the same rule
        // as those of files.
        if (entry.isFolder || path == "config.json") return;
        const fs::path file(path);
        // A reader path without an extension, as a plain folder usually has, may contain Finder's
        // .DS_Store files, and they are passed over. In an archive whose path has an extension the
        // same file goes through the checks below like other entries.
        if (!fs::path(mReader.path).has_extension() && file.filename() == ".DS_Store") return;
        const std::vector<std::string> elements = verifiedElementsOf(path);
        const std::string& category = elements[0];
        if (category == "Modules" || category == "Presets")
            checkPreset(path, elements);
        else if (category == "Tunefiles")
            checkPlain(path, "tune file name", {".tun"}, "tunefile: '{}'", "'{}' unknown file in directory");
        else if (category == "Documentation")
            checkPlain(path, "documentationm file name", {".pdf", ".txt"}, "documentation file: '{}'",
                       "'{}' unknown or misplaced file");
        else if (category == "Wavetables")
            checkWavetable(path, elements);
        else if (category == "NKS Presets")
            checkNksPreset(path);
        else if (category == "NKS Previews")
            checkNksPreview(path);
        else
            problem(fmt::format("'{}' file not recognized", path));
    }

  private:
    // A single call makes __verifyArchive return false, and with it keeps __verifyAndPack from
    // packing. Use manifest for notes that should not stop anything.
    void problem(std::string text) { mReport.problems.push_back(std::move(text)); }
    void manifest(std::string text) { mReport.manifest.push_back(std::move(text)); }

    // The test in check sees only the ends of the whole path; this one sees the name without
    // folders and extension. "Documentation/Guide .pdf" passes there, but here its stem "Guide "
    // is reported with the proposal "Guide.pdf".
    void checkStem(const std::string& path, const char* what)
    {
        const fs::path file(path);
        const std::string stem = file.stem().string();
        if (const std::string clean = trimmedLine(stem); clean != stem)
            problem(fmt::format("{} '{}' is not trimmed. Should be '{}{}'", what, file.filename().string(),
                                clean, file.extension().string()));
    }

    // True when it added a problem; else product holds the sub product.
    bool checkSubfolder(const std::string& path, const std::string& category, std::string& product)
    {
        const std::vector<std::string> elements = verifiedElementsOf(path);
        const std::string parent = fs::path(path).parent_path().filename().string();
        // Without factory content a file may not lie directly in the category or in a sub product
        // folder: "Presets/Prod/A.x" is refused, "Presets/Prod/Bass/A.x" goes on. Only the name of
        // the direct parent counts, so a deeper folder named like a sub product is refused too.
        if (!mFactoryContent && (parent == category || contains(mSubProducts, parent)))
        {
            problem(fmt::format("'{}' requires a subfolder.", path));
            return true;
        }
        product = elements.size() > 1 ? elements[1] : std::string();
        // This also catches a factory file directly in the category: for "Presets/A.x" the product
        // is "A.x", which is not in the list. When the config names no sub products, no path gets
        // past this point.
        if (!contains(mSubProducts, product))
        {
            problem(fmt::format("in path '{}' product '{}' not supported.", path, product));
            return true;
        }
        return false;
    }

    void checkPreset(const std::string& path, const std::vector<std::string>& elements)
    {
        checkStem(path, "file name");
        // An entry that cannot be read and an empty one are treated alike, since neither has text
        // to scan.
        std::optional<HB_FileView::Buffer> bytes = mReader.readFile(path);
        if (!bytes || bytes->size() == 0)
        {
            problem(fmt::format("'{}' could not be loaded.", path));
            return;
        }
        // Files under Presets are scanned as module "main" against the sub product in their path.
        // Files under Modules take their module from the context's table and their product from
        // the archive's list.
        std::string module = "main", product;
        if (elements[0] == "Presets")
        {
            if (checkSubfolder(path, "Presets", product)) return;
        }
        else
        {
            const std::string folder = elements.size() > 1 ? elements[1] : std::string();
            std::optional<std::string> shortName;
            // Calling an empty std::function would throw. A context without the table leaves
            // shortName empty instead, so the file is reported and the remaining entries are still
            // checked.
            if (mContext.moduleShortName) shortName = mContext.moduleShortName(folder);
            if (!shortName)
            {
                problem(fmt::format("'{}' could not determine module shortname for '{}'.", path, folder));
                return;
            }
            if (mSubProducts.empty())
            {
                problem(fmt::format("'{}' has no sub product to be checked against.", path));
                return;
            }
            module = *shortName;
            // A path under Modules names no sub product, so the first one listed stands for the
            // archive. The empty list was ruled out above, as front() needs an element.
            product = mSubProducts.front();
        }
        const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        const HB_Parser::FileScanResult verdict = checkPresetEntry(path, *bytes, product, module, false);
        const HB_PluginDefinition* row = HB_AudioMan::findPluginDefinitionByName(product.c_str());
        // The row is tested before the verdict is looked at, because acceptPreset takes it by
        // reference.
        if (!row)
        {
            problem(fmt::format("preset '{}', subproduct {} not supported", path, product));
            return;
        }
        switch (verdict.kind)
        {
        case HB_Parser::kFileFits:
            // A fitting module file adds neither a name nor a manifest line. Its name stays out of
            // the sets, so checkNksConsistency does not ask for an NKS counterpart to it.
            if (elements[0] == "Presets") acceptPreset(path, text, product, *row);
            break;
        case HB_Parser::kFileOfOtherProduct:
            problem(fmt::format("'{}' wrong product name, found: '{}' expected: '{}'", path, verdict.text,
                                mContext.subProduct));
            break;
        case HB_Parser::kFileOfOtherType:
            problem(fmt::format("'{}' wrong module name, found: '{}' expected: '{}'", path, verdict.text, module));
            break;
        case HB_Parser::kFileExtraForList:
            // A support file goes into the manifest only, so it does not fail the archive.
            manifest(fmt::format("'{}' is support file. Please check if it is required.", path));
            break;
        default:
            problem(fmt::format("'{}' unknown or misplaced file", path));
            break;
        }
    }

    void acceptPreset(const std::string& path, std::string_view text, const std::string& product,
                      const HB_PluginDefinition& row)
    {
        // The name is recorded before the metadata is read. A preset without an author is reported
        // for that, but still counts as the counterpart of its NKS preset, which avoids a second,
        // misleading problem.
        mNames.presets[kindIndex(row)][product].insert(nameInCategory(path));
        const HB_Presets::MetaData meta = HB_Parser::readMetaData(text);
        if (meta.author.empty())
            problem(fmt::format("preset '{}' requires Author name.", path));
        else if (meta.bank.empty())
            problem(fmt::format("preset '{}' requires Bank name.", path));
        else
            manifest(fmt::format("preset '{}' (verified)", path));
    }

    // The found and unknown texts are format strings with one placeholder for the path. They
    // arrive as parameters, so fmt cannot check them at compile time and needs fmt::runtime.
    // Extensions are compared exactly: ".PDF" does not match ".pdf".
    void checkPlain(const std::string& path, const char* what, std::initializer_list<const char*> extensions,
                    const char* found, const char* unknown)
    {
        checkStem(path, what);
        const std::string extension = fs::path(path).extension().string();
        const bool known =
            std::any_of(extensions.begin(), extensions.end(), [&](const char* e) { return extension == e; });
        if (known)
            manifest(fmt::format(fmt::runtime(found), path));
        else
            problem(fmt::format(fmt::runtime(unknown), path));
    }

    // For a soundset titled "Foo", "Wavetables/a.wav" lacks a subfolder, "Wavetables/Bar/a.wav"
    // has the wrong one, and "Wavetables/Foo/a.wav" is listed. Folders below "Foo" are accepted as
    // well, because only element 1 is compared with the title.
    void checkWavetable(const std::string& path, const std::vector<std::string>& elements)
    {
        checkStem(path, "wavetable file name");
        const std::string extension = fs::path(path).extension().string();
        if (fs::path(path).parent_path().filename() == "Wavetables")
            problem(fmt::format("'{}' requires a subfolder.", path));
        else if (elements[1] != mReader.getTitle())
            problem(fmt::format("'{}' requires subfolder of same name as soundset: '{}'.", path,
                                mReader.getTitle()));
        else if (extension == ".wav" || extension == ".qvm")
            manifest(fmt::format("wavetable file: '{}'", path));
        else
            problem(fmt::format("'{}' unknown or misplaced file", path));
    }

    void checkNksPreset(const std::string& path)
    {
        // The extension is tested twice: here against both forms, before the entry is read, and
        // later against the one that suits the sub product's plug-in kind.
        const std::string extension = fs::path(path).extension().string();
        if (extension != ".nksf" && extension != ".nksfx")
        {
            problem(fmt::format("'{}' unknown or misplaced file", path));
            return;
        }
        std::optional<HB_FileView::Buffer> bytes = mReader.readFile(path);
        if (!bytes || bytes->size() == 0)
        {
            problem(fmt::format("'{}' could not be loaded", path));
            return;
        }
        std::string product;
        if (checkSubfolder(path, "NKS Presets", product)) return;
        const HB_PluginDefinition* row = HB_AudioMan::findPluginDefinitionByName(product.c_str());
        if (!row)
        {
            problem(fmt::format("nks preset '{}', subproduct {} not supported", path, product));
            return;
        }
        const char* wanted = row->category == 0 ? ".nksf" : ".nksfx";
        if (extension != wanted)
        {
            problem(fmt::format("'{}' extension should be '{}' but is '{}'", path, wanted, extension));
            return;
        }
        const HB_Parser::FileScanResult verdict = checkPresetEntry(path, *bytes, product, "main", true);
        // Unlike checkPreset, a support file or a wrong module has no message of its own here;
        // both end in the last branch as a problem.
        if (verdict.kind == HB_Parser::kFileFits)
        {
            mNames.nks[kindIndex(*row)][product].insert(nameInCategory(path));
            manifest(fmt::format("nks preset '{}' (verified)", path));
        }
        else if (verdict.kind == HB_Parser::kFileOfOtherProduct)
            problem(fmt::format("'{}' wrong product name, found: '{}' expected: '{}'", path, verdict.text,
                                mContext.subProduct));
        else
            problem(fmt::format("'{}' unkown or misplaced file", path));
    }

    // A preview is judged by its name and place alone; the audio is not read.
    void checkNksPreview(const std::string& path)
    {
        const fs::path file(path);
        if (file.extension() != ".ogg")
        {
            problem(fmt::format("'{}' unknown file in directory", path));
            return;
        }
        // The stem of "A.nksf.ogg" is "A.nksf", whose own extension is ".nksf". A plain "A.ogg"
        // gives an empty inner extension and is reported.
        const std::string inner = file.stem().extension().string();
        if (inner != ".nksf" && inner != ".nksfx")
        {
            problem(fmt::format("'{}' ogg file requires extension '.nksf.ogg' or '.nksfx.ogg'", path));
            return;
        }
        std::string product;
        if (checkSubfolder(path, "NKS Previews", product)) return;
        const HB_PluginDefinition* row = HB_AudioMan::findPluginDefinitionByName(product.c_str());
        if (!row)
        {
            problem(fmt::format("NKS Preview '{}', subproduct {} not supported", path, product));
            return;
        }
        // Both extensions are removed, so "NKS Previews/Prod/Bass/A.nksf.ogg" is stored as
        // "Bass/A", the same name its NKS preset gets.
        mNames.previews[kindIndex(*row)][product].insert(nameInCategory(path, true));
        manifest(fmt::format("nks preview '{}' found", path));
    }

    Reader& mReader;
    VerifyReport& mReport;
    FoundNames& mNames;
    const std::vector<std::string>& mSubProducts;
    bool mFactoryContent;
    const VerifyThreadContext& mContext;
};

void checkNksConsistency(VerifyReport& report, NameSets& presets, NameSets& nks, NameSets& previews,
                         const std::vector<std::string>& subProducts)
{
    // This has to run before the loop below, whose operator[] adds an empty set for each sub
    // product and would change both sizes. Previews are optional: with none at all there is no
    // complaint, but with previews for some products the NKS products without them are named.
    if (!previews.empty() && previews.size() != nks.size())
    {
        std::vector<std::string> missing;
        for (const auto& [product, names] : nks)
            if (!previews.count(product)) missing.push_back(product);
        if (missing.size() == 1)
            report.problems.push_back(fmt::format("product {} has no NKS previews", missing[0]));
        else if (missing.size() > 1)
            report.problems.push_back(
                fmt::format("products {} have no NKS previews", fmt::join(missing, ", ")));
    }
    for (const std::string& product : subProducts)
    {
        // A sub product without files of this plug-in kind gets three empty sets here, and the
        // conditions below then skip it. That is the normal case for a product in the pass for the
        // other kind.
        std::unordered_set<std::string>& presetNames = presets[product];
        std::unordered_set<std::string>& nksNames = nks[product];
        std::unordered_set<std::string>& previewNames = previews[product];
        if (!presetNames.empty())
        {
            // Uniqueness is judged without folders: "Bass/A" and "Lead/A" are different names in
            // the set, yet both count as "A" and are reported as appearing 2 times.
            std::map<std::string, int> counts;
            for (const std::string& name : presetNames)
                ++counts[shortName(name)];
            for (const auto& [name, count] : counts)
                if (count > 1)
                    report.problems.push_back(
                        fmt::format("preset name '{}' is not unique, appears {} times.", name, count));
            if (!nksNames.empty())
            {
                // Each NKS preset can serve one preset, so a match is removed. With the presets
                // "Bass/A" and "Lead/A" and a single NKS preset "Bass/A", one preset finds it and
                // the other is reported; which one depends on the order of the unordered set. What
                // remains at the end has no preset.
                std::vector<std::string> candidates(nksNames.begin(), nksNames.end());
                for (const std::string& preset : presetNames)
                {
                    auto match =
                        std::find_if(candidates.begin(), candidates.end(),
                                     [&](const std::string& n) { return shortName(n) == shortName(preset); });
                    if (match != candidates.end())
                        candidates.erase(match);
                    else
                        report.problems.push_back(
                            fmt::format("preset '{}' has no NKS preset counterpart", preset));
                }
                for (const std::string& left : candidates)
                    report.problems.push_back(fmt::format("NKS preset '{}' has no preset counterpart", left));
            }
            else if (!previewNames.empty())
                report.problems.push_back(fmt::format(
                    "Archive contains ostrel presets and NKS previews for product {}, but no NKS presets",
                    product));
        }
        if (!nksNames.empty() && !previewNames.empty())
        {
            // Previews are matched by their full name below the sub product, not by the short name
            // as above: NKS preset "Bass/A" needs the preview "Bass/A", and "Lead/A" does not
            // serve. The copy lets found names be erased without changing the collected set.
            std::unordered_set<std::string> candidates = previewNames;
            for (const std::string& name : nksNames)
                if (!candidates.erase(name))
                    report.problems.push_back(fmt::format("NKS preset '{}' has no NKS preview", name));
            for (const std::string& left : candidates)
                report.problems.push_back(
                    fmt::format("NKS preview '{}' has no NKS preset counterpart", left));
        }
    }
}

// Returns early only when there is no reader or loading fails. Later findings are added to the
// report and the check continues, so one run shows as many problems as it can.
void verifyOne(const fs::path& path, HB_DisplayInfo::Progress& progress, VerifyThreadContext& context,
               VerifyReport& report)
{
    std::unique_ptr<Reader> reader = createReader(path);
    if (!reader)
    {
        report.problems.push_back(
            fmt::format("'{}' has not archive format or doesn't exists.", path.string()));
        return;
    }
    reader->withChecksums = false; // nothing here compares contents
    if (!reader->load(path, Reader::RootPathType::folder))
    {
        report.problems.push_back(fmt::format("'{}' failed to load.", path.string()));
        return;
    }
    progress.setText("preparing verify");
    progress.setText("verifying config file");
    const bool factoryContent = reader->hasUserData("factory_content");
    verifyConfig(*reader, report);
    std::vector<std::string> subProducts;
    if (reader->hasUserData("sub_product"))
        subProducts = reader->get<std::vector<std::string>>("sub_product");
    else
        report.problems.push_back(fmt::format("soundset has no key '{}'.", "sub_product"));
    progress.setText("verifying files");
    FoundNames names;
    EntryChecker checker(*reader, report, names, subProducts, factoryContent, context);
    const std::vector<Entry>& entries = reader->getEntries();
    for (size_t i = 0; i < entries.size(); ++i)
    {
        // Runs from 0 to 100 over the entries: with 5 entries, index 2 gives 50. A single entry
        // would divide by zero and is set to 100.
        progress.setPercent(entries.size() > 1 ? float(i) / float(entries.size() - 1) * 100.f : 100.f);
        checker.check(entries[i]);
    }
    // The comparison needs complete sets, so it follows the last entry. The two plug-in kinds are
    // compared separately.
    for (int kind = 0; kind < 2; ++kind)
        checkNksConsistency(report, names.presets[kind], names.nks[kind], names.previews[kind], subProducts);
}
} // namespace

// Skips category and sub product and removes the last extension: "Presets/Prod/Bass/A.x" becomes
// "Bass/A". With bothExtensions a second one goes too, so a dot within the name survives in either
// case: "A.1.nksf" and "A.1.nksf.ogg" both end as "A.1". A path of two elements or fewer gives an
// empty name.
std::string nameInCategory(const std::string& entryPath, bool bothExtensions)
{
    fs::path relative;
    size_t index = 0;
    for (const fs::path& element : fs::path(entryPath))
        if (index++ >= 2) relative /= element;
    relative.replace_extension();
    if (bothExtensions) relative.replace_extension();
    return relative.generic_string();
}

bool __verifyArchive(const std::vector<fs::path>& paths, Verbose verbose, ProgressHandle progress,
                     std::shared_ptr<VerifyThreadContext> context)
{
    HB_STD::setThreadName("com.ostrel.verify-soundarchive");
    // The finisher is destroyed on leaving the function, after the last report has been stored, so
    // a context marked done has its reports complete. With verifyOnly at 0 the context stays open
    // for the packing that follows.
    std::optional<Finisher> finisher;
    if (context->verifyOnly != 0) finisher.emplace(progress, context);
    progress->setTotal(int32_t(paths.size()));
    bool result = true;
    for (size_t i = 0; i < paths.size(); ++i)
    {
        progress->setCurrent(int32_t(i + 1));
        progress->setText(fmt::format("verifying '{}'", paths[i].string()));
        VerifyReport report{paths[i], {}, {}};
        // The try block covers one archive: an exception becomes a problem in its report, and the
        // next path is still verified.
        try
        {
            verifyOne(paths[i], *progress, *context, report);
        }
        catch (const std::exception& e)
        {
            report.problems.push_back(fmt::format("INTERNAL ERROR: verify exception {}", e.what()));
        }
        if (verbose == Verbose::yes) writeVerifyReport(report, stderr);
        if (!report.problems.empty()) result = false;
        // Moving comes last because it empties the local report, which the lines above still read.
        context->reports.push_back(std::move(report));
    }
    return result;
}

// Needs verifyOnly to be 0, as otherwise __verifyArchive marks the context done before packing
// begins. One archive with a problem keeps all the folders from being packed. Exceptions are
// caught because this runs as a thread body, where an escaping one ends the program.
void __verifyAndPack(Type type, const std::vector<fs::path>& folders, Verbose verbose,
                     ProgressHandle progress, std::shared_ptr<VerifyThreadContext> context)
{
    try
    {
        if (__verifyArchive(folders, verbose, progress, context))
        {
            packFolders(type, folders, std::nullopt, verbose, progress, context);
            return;
        }
    }
    catch (const std::exception& e)
    {
        HB_STD::debugPrintText(fmt::format("ERROR: verify failed, {}", e.what()));
    }
    // Reached after a failed verification or an exception, where the context would otherwise stay
    // unfinished and an editor waiting for done would wait on.
    Finisher::finish(*progress, *context);
}

// Progress and context are captured as shared pointers by value, so they live as long as the
// worker, even if the caller lets go of its own. The thread is already running when it is
// returned.
std::unique_ptr<std::thread> verifyAndPack(Type type, std::vector<fs::path> folders, Verbose verbose,
                                           ProgressHandle progress,
                                           std::shared_ptr<VerifyThreadContext> context)
{
    return std::make_unique<std::thread>([type, folders = std::move(folders), verbose, progress, context]
                                         { __verifyAndPack(type, folders, verbose, progress, context); });
}

void writeVerifyReport(const VerifyReport& report, std::FILE* file)
{
    const auto put = [file](const std::string& text)
    {
        // The text is written with fputs and not as a format, so a percent sign in a path stays as
        // it is. Flushing after each piece puts the text in the file before it is closed, which
        // finalize relies on.
        std::fputs(text.c_str(), file);
        std::fflush(file);
    };
    if (report.problems.empty())
        put(fmt::format("verify for path {} passed.", report.path.string()));
    else
        put(fmt::format("verify for path {} reported {} problem(s):{}{}", report.path.string(),
                        report.problems.size(), "\n", "\n"));
    for (const std::string& problem : report.problems)
        put(problem + "\n");
    put("\n\nmanifest:\n\n");
    for (const std::string& line : report.manifest)
        put(line + "\n");
}

void VerifyThreadContext::finalize()
{
    for (const VerifyReport& report : reports)
    {
        std::string logPath = report.path.string();
        // The trailing slash of a folder is dropped so that the log lands beside it: "/x/Foo/"
        // gives "/x/Foo.ostrel-soundset-log.txt", not a file inside the folder. The size test
        // keeps a lone "/" intact.
        if (logPath.size() > 1 && logPath.back() == '/') logPath.pop_back();
        logPath += ".ostrel-soundset-log.txt";
        std::FILE* file = std::fopen(logPath.c_str(), "w+b");
        if (!file)
        {
            // When the log cannot be created, for instance in a read-only folder, the report goes
            // to stderr and the next one follows.
            writeVerifyReport(report, stderr);
            continue;
        }
        writeVerifyReport(report, file);
        // A plain verification opens its log in either case. With verifyOnly at 0 the log opens
        // only if there are problems; otherwise it is just written.
        if (!report.problems.empty() || verifyOnly == 1)
            HB_FilesystemSupport::openWithDefaultApplication(logPath);
        std::fclose(file);
    }
}

// For the name "Foo" it accepts a path such as "/x/Foo_NKS_Previews.zip" whose entries all begin
// with ".previews". An archive without entries passes too, since all_of is true for an empty
// range.
bool isNksPreviewsArchive(Reader& reader, const std::string& name)
{
    const std::string suffix = "_NKS_Previews.zip";
    const std::string& path = reader.path;
    // The length is compared first, because the subtraction is unsigned and would wrap around for
    // a path shorter than the suffix.
    if (path.size() < suffix.size() || path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    if (fs::path(path.substr(0, path.size() - suffix.size())).filename().string() != name) return false;
    return std::all_of(reader.getEntries().begin(), reader.getEntries().end(),
                       [](const Entry& entry) { return entry.path.rfind(".previews", 0) == 0; });
}

} // namespace HB_FileArchive
