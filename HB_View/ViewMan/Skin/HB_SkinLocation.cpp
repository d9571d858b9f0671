#include "ViewMan/Skin/HB_SkinLocation.h"

#include "Core/Log/HB_STD_Log.h"
#include "Scripts/HB_ScriptLine.h"
#include "ViewMan/Skin/HB_CarriedSkin.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Skin/HB_SkinReadLimits.h"
#include "ViewMan/Skin/HB_ResourcePaths.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <dlfcn.h>

namespace
{

bool isSkinFolder(const std::filesystem::path& folder)
{
    std::error_code error;
    return !folder.empty() && std::filesystem::is_directory(folder / "Scripts", error);
}

// The notices of HB_openSkin by view manager, until initialize takes them (GUI thread).
std::map<const HB_ViewMan*, std::string>& skinTroubles()
{
    static std::map<const HB_ViewMan*, std::string> troubles;
    return troubles;
}

std::filesystem::path userDataFolder()
{
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return xdg;
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local/share";
    return {};
}

std::filesystem::path userSkinFolder(const std::string& product)
{
    const std::filesystem::path data = userDataFolder();
    return data.empty() || product.empty() ? std::filesystem::path() : data / "ostrel" / product / "Skin";
}

// Line ends as the reader numbers its lines: LF, or a CR not followed by LF.
bool endsLine(const std::string& text, size_t i)
{
    return text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'));
}

// The first line holding a byte no script text has (controls other than tab, CR and LF).
std::optional<size_t> findForeignLine(const std::string& text)
{
    size_t line = 1;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7f) return line;
        line += endsLine(text, i);
    }
    return std::nullopt;
}

// A line that makes the reader read, or later find, another script.
struct ScriptStep
{
    enum class Kind
    {
        Include,
        Theme,
        Alternative
    } kind;
    size_t line;
    size_t controlsBefore; // the script's CONTROL lines above this one
    std::string name;      // the INCLUDE's file, the THEME's or ALTERNATIVE's name
    std::string file;      // the ALTERNATIVE's file
};

// What the check needs of one script file, read once however often the skin names it.
struct ScriptSummary
{
    bool readable = false; // a regular file that opens
    uintmax_t bytes = 0;
    std::optional<size_t> foreignLine; // the first line holding a byte that no script text has
    std::vector<size_t> controlLines;  // the line of each CONTROL
    std::vector<ScriptStep> steps;
};

// The lines are split as the reader splits them, so a control that is indented, quoted, behind a
// comment or after a lone CR counts as it will be built.
void summarizeText(const std::string& text, ScriptSummary& summary)
{
    using Kind = HB_ScriptAttributeKind;
    HB_ScriptLine line;
    size_t number = 1;
    for (size_t position = 0; position < text.size();)
    {
        const size_t start = position;
        position = readScriptLine(line, text.data(), text.size(), position);
        const char* keyword = line.keyword();
        const size_t before = summary.controlLines.size();
        if (std::strcmp(keyword, "CONTROL") == 0)
            summary.controlLines.push_back(number);
        else if (std::strcmp(keyword, "INCLUDE") == 0)
        {
            if (const char* name = findScriptAttribute(line, "filename", Kind::Text))
                summary.steps.push_back({ScriptStep::Kind::Include, number, before, name, {}});
        }
        else if (std::strcmp(keyword, "THEME") == 0)
        {
            if (const char* name = findScriptAttribute(line, "name", Kind::Text))
                summary.steps.push_back({ScriptStep::Kind::Theme, number, before, name, {}});
        }
        else if (std::strcmp(keyword, "ALTERNATIVE") == 0)
        {
            const char* file = findScriptAttribute(line, "filename", Kind::Text);
            const std::string path = file ? file : "";
            if (const char* name = findScriptAttribute(line, "name", Kind::Text); name && !path.empty())
                summary.steps.push_back({ScriptStep::Kind::Alternative, number, before, name, path});
        }
        for (size_t i = start; i < position; ++i)
            number += endsLine(text, i);
    }
}

ScriptSummary summarizeScript(const std::filesystem::path& file)
{
    ScriptSummary summary;
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return summary;
    summary.bytes = std::filesystem::file_size(file, error);
    std::ifstream in(file, std::ios::binary);
    summary.readable = !error && in;
    if (!summary.readable || summary.bytes == 0 || summary.bytes > kMostScriptBytes) return summary;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    summary.foreignLine = findForeignLine(text);
    if (!summary.foreignLine) summarizeText(text, summary);
    return summary;
}

// Follows a skin's scripts as the reader reads them: every INCLUDE, and every THEME named by an
// ALTERNATIVE before it, reads its script again each time, so a script named ten times counts ten
// times. A script already being read or beyond the reader's nesting is passed over, as the reader
// passes it over. The controls of every read add up over the folder (they live in one editor);
// the bytes of one read of a script and all it reads must stay within kMostScriptBytes, and its
// reads within kMostScriptReads.
class SkinWalk
{
  public:
    SkinWalk(std::filesystem::path scripts, std::string product)
        : mScripts(std::move(scripts)), mProduct(std::move(product))
    {
    }

    // One read of root, as the editor starts it; the trouble as "<file>, line <n>: <reason>".
    std::optional<std::string> read(const std::filesystem::path& root)
    {
        mRoot = root;
        mRootLine = 1;
        mBytes = 0;
        mReads = 0;
        return walk(root);
    }

    bool wasRead(const std::filesystem::path& file) { return mRead.count(keyOf(file)) != 0; }

  private:
    static std::string keyOf(const std::filesystem::path& file)
    {
        std::error_code error;
        const std::filesystem::path canonical = std::filesystem::weakly_canonical(file, error);
        return error ? file.string() : canonical.string();
    }

    // The file a name of an INCLUDE (or a THEME's script) reads, as HB_ViewMan::loadScript finds it;
    // empty when the reader reads nothing there. "default" is the default choice's script, which
    // the editor reads when its preferences choose no other skin.
    std::filesystem::path resolve(const std::string& name) const
    {
        namespace fs = std::filesystem;
        if (name == "default") return mScripts / (mProduct + "default.txt");
        const fs::path path(name);
        const bool outside =
            path.is_absolute() ||
            std::any_of(path.begin(), path.end(), [](const fs::path& part) { return part == ".."; });
        return outside ? fs::path() : mScripts / path;
    }

    const ScriptSummary& summaryOf(const std::string& key, const std::filesystem::path& file)
    {
        auto found = mSummaries.find(key);
        if (found == mSummaries.end()) found = mSummaries.emplace(key, summarizeScript(file)).first;
        return found->second;
    }

    // Where a trouble met inside the read shows: the root's line that led there, and the inner place.
    std::string place(const std::filesystem::path& file, size_t line) const
    {
        if (file == mRoot) return mRoot.string() + ", line " + std::to_string(line) + ": ";
        return mRoot.string() + ", line " + std::to_string(mRootLine) + " (through " + file.string() +
               ", line " + std::to_string(line) + "): ";
    }

    std::optional<std::string> walk(const std::filesystem::path& file)
    {
        const std::string key = keyOf(file);
        mRead.insert(key);
        const ScriptSummary& summary = summaryOf(key, file);
        if (summary.bytes > kMostScriptBytes && file == mRoot)
            return file.string() + ", line 1: " + std::to_string(summary.bytes) +
                   " bytes is more than a skin script may hold (" + std::to_string(kMostScriptBytes) + ")";
        if (!summary.readable) return file.string() + ", line 1: the file cannot be read";
        if (mStack.empty()) mBytes = summary.bytes;
        // the reader shows its message pane for an empty main script (an included one never gets here)
        if (summary.bytes == 0 && file == mScripts / (mProduct + ".txt"))
            return file.string() + ", line 1: the main script is empty";
        if (summary.foreignLine)
            return file.string() + ", line " + std::to_string(*summary.foreignLine) +
                   ": bytes that are no script text";
        mStack.push_back(key);
        std::optional<std::string> trouble = walkSteps(file, summary);
        mStack.pop_back();
        return trouble;
    }

    std::optional<std::string> walkSteps(const std::filesystem::path& file, const ScriptSummary& summary)
    {
        size_t counted = 0;
        for (const ScriptStep& step : summary.steps)
        {
            if (std::optional<std::string> trouble =
                    countControls(file, summary, counted, step.controlsBefore))
                return trouble;
            counted = step.controlsBefore;
            if (mStack.size() == 1) mRootLine = step.line;
            if (std::optional<std::string> trouble = takeStep(file, step)) return trouble;
        }
        return countControls(file, summary, counted, summary.controlLines.size());
    }

    std::optional<std::string> countControls(const std::filesystem::path& file, const ScriptSummary& summary,
                                             size_t from, size_t to)
    {
        const size_t room = kMostSkinControls - std::min(mControls, kMostSkinControls);
        if (to - from > room)
            return place(file, summary.controlLines[from + room]) + "more controls than a skin may hold (" +
                   std::to_string(kMostSkinControls) + ")";
        mControls += to - from;
        return std::nullopt;
    }

    std::optional<std::string> takeStep(const std::filesystem::path& file, const ScriptStep& step)
    {
        if (step.kind == ScriptStep::Kind::Alternative)
        {
            // the reader keeps one record a file, and finds a name's first
            if (std::none_of(mRecords.begin(), mRecords.end(),
                             [&](const auto& r) { return r.second == step.file; }))
                mRecords.emplace_back(step.name, step.file);
            return std::nullopt;
        }
        std::string name = step.name;
        if (step.kind == ScriptStep::Kind::Theme)
        {
            const auto record = std::find_if(mRecords.begin(), mRecords.end(),
                                             [&](const auto& r) { return r.first == step.name; });
            if (record == mRecords.end()) return std::nullopt;
            name = record->second;
        }
        return readNamed(file, step, name);
    }

    std::optional<std::string> readNamed(const std::filesystem::path& file, const ScriptStep& step,
                                         const std::string& name)
    {
        auto resolved = mResolved.find(name); // a skin may name one script thousands of times
        if (resolved == mResolved.end())
        {
            const std::filesystem::path target = resolve(name);
            resolved =
                mResolved.emplace(name, std::make_pair(target, target.empty() ? "" : keyOf(target))).first;
        }
        const auto& [target, key] = resolved->second;
        if (target.empty()) return std::nullopt;
        if (std::find(mStack.begin(), mStack.end(), key) != mStack.end() ||
            mStack.size() >= static_cast<size_t>(HB_SkinReadLimits::kMaxNesting))
            return std::nullopt;
        const ScriptSummary& summary = summaryOf(key, target);
        // the reader shows its message pane in the skin for each of these
        if (!summary.readable || summary.bytes == 0)
            return place(file, step.line) + "the script '" + step.name + "' is missing, empty or unreadable";
        if (summary.bytes > kMostScriptBytes - std::min(mBytes, kMostScriptBytes))
            return place(file, step.line) + "the scripts it reads hold more than a skin script may (" +
                   std::to_string(kMostScriptBytes) + " bytes)";
        if (++mReads > kMostScriptReads)
            return place(file, step.line) + "it reads more scripts than a skin may (" +
                   std::to_string(kMostScriptReads) + ")";
        mBytes += summary.bytes;
        return walk(target);
    }

    const std::filesystem::path mScripts;
    const std::string mProduct;
    std::map<std::string, ScriptSummary> mSummaries;                                // by canonical path
    std::map<std::string, std::pair<std::filesystem::path, std::string>> mResolved; // name: file, key
    std::set<std::string> mRead;
    std::vector<std::string> mStack;                           // the scripts being read, outermost first
    std::vector<std::pair<std::string, std::string>> mRecords; // ALTERNATIVE name and file, in order
    size_t mControls = 0;
    uintmax_t mBytes = 0; // of the current read
    size_t mReads = 0;    // scripts the current read has read
    std::filesystem::path mRoot;
    size_t mRootLine = 1; // the root's line whose INCLUDE or THEME is being followed
};

} // namespace

std::filesystem::path HB_moduleFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&HB_moduleFolder), &info) == 0 || !info.dli_fname) return {};
    std::error_code error;
    const std::filesystem::path module = std::filesystem::canonical(info.dli_fname, error);
    return error ? std::filesystem::path() : module.parent_path();
}

std::filesystem::path HB_findSkinFolder(const char* product, const std::filesystem::path& fallback)
{
    const std::string name = product ? product : "";
    if (const std::filesystem::path user = userSkinFolder(name); isSkinFolder(user)) return user;
    if (const std::filesystem::path module = HB_moduleFolder(); !module.empty())
        for (const std::filesystem::path& installed :
             {module.parent_path() / "Resources" / "Skin", module / (name + ".skin")})
            if (isSkinFolder(installed)) return installed;
    return fallback;
}

void HB_useSkinFolder(HB_ViewMan& viewMan, const std::filesystem::path& skin)
{
    if (skin.empty()) return;
    viewMan.getResources().setResourcePath(kResourceScripts, (skin / "Scripts").string());
    viewMan.getResources().setResourcePath(kResourceImages, (skin / "Images").string());
    viewMan.getResources().setResourcePath(kResourceFonts, (skin / "Fonts").string());
}

std::optional<std::string> HB_checkSkinFolder(const std::filesystem::path& skin, const std::string& product)
{
    namespace fs = std::filesystem;
    const fs::path scripts = skin / "Scripts";
    const fs::path main = scripts / (product + ".txt");
    std::error_code error;
    if (!fs::is_regular_file(main, error)) return main.string() + ", line 1: the main script is missing";
    // the main script first; then every other script the editor may read on its own (its setup,
    // injected panels, selectable skins), unless a read before has already followed it
    std::vector<fs::path> roots{main};
    for (fs::directory_iterator it(scripts, error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == ".txt" && it->path() != main && it->is_regular_file(error))
            roots.push_back(it->path());
    SkinWalk walk(scripts, product);
    for (const fs::path& root : roots)
        if (root == main || !walk.wasRead(root))
            if (std::optional<std::string> trouble = walk.read(root)) return trouble;
    return std::nullopt;
}

void HB_openSkin(HB_ViewMan& viewMan, const char* product)
{
    static std::atomic<bool> told{false};
    skinTroubles().erase(&viewMan);
    const std::string name = product ? product : "";
    const std::filesystem::path carried = HB_carriedSkinFolder(product);
    std::filesystem::path skin = HB_findSkinFolder(product, carried);
    if (skin == userSkinFolder(name))
        if (const std::optional<std::string> trouble = HB_checkSkinFolder(skin, name))
        {
            HB_STD::debugPrintFmt("the skin in {} is not used: {}", skin.string(), *trouble);
            // without the carried skin (nowhere to unpack it) the editor says it has no skin at all
            if (!told.exchange(true))
                skinTroubles()[&viewMan] =
                    "The skin in '" + skin.string() + "' is damaged (" + *trouble + "). " +
                    (carried.empty() ? "The skin the plug-in carries could not be unpacked: neither the cache "
                                       "folder nor the temporary folder can be written."
                                     : "The editor uses the skin the plug-in carries.");
            skin = carried;
        }
    HB_useSkinFolder(viewMan, skin);
}

std::string HB_takeSkinTrouble(const HB_ViewMan& viewMan)
{
    const auto found = skinTroubles().find(&viewMan);
    if (found == skinTroubles().end()) return {};
    std::string text = std::move(found->second);
    skinTroubles().erase(found);
    return text;
}
