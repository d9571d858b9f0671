// Which skin script files an editor reads and from where: script files into the reader, scripts
// injected under a parent, the default skin, the selectable scripts and the built-in message pane.
#include "ViewMan/Core/HB_ViewMan.h"

#include "Core/Layout/HB_RootView.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Files/HB_SpecialFolders.h"
#include "ViewMan/Skin/HB_ResourcePaths.h"
#include "ViewMan/Skin/HB_SkinImages.h"
#include "ViewMan/Skin/HB_SkinLocation.h"

#include <cstring>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace fs = std::filesystem;

namespace
{

// A skin script held in the program, so the pane can be shown when no script file can be read. The
// order matters: the reader looks names up as it goes, so the colours stand before the PROPERTY
// lines that use them, and the pane stands before the labels that name it as parent.
constexpr const char* kMessagePaneScript =
    "COLOUR name='defaultBackground' rgba='c0c0c0ff'\n"
    "COLOUR name='defaultBorder' rgba='000000ff'\n"
    "COLOUR name='defaultText' rgba='000000ff'\n"
    "CONTROL type='Pane' name='MsgPane' bounds='0.00 0.00 600.00 400.00' parent='root' layerMask='ffffffff'\n"
    "PROPERTY control='MsgPane' name='colours' id='0' value='defaultBackground'\n"
    "PROPERTY control='MsgPane' name='colours' id='1' value='defaultBorder'\n"
    "PROPERTY control='MsgPane' name='colours' id='2' value='none'\n"
    "PROPERTY control='MsgPane' name='colours' id='3' value='none'\n"
    "PROPERTY control='MsgPane' name='layer' id='0' value='Layer 1'\n"
    "CONTROL type='Label' name='Message3' bounds='000.00 000.00 600.00 100.00' parent='MsgPane' "
    "layerMask='ffffffff'\n"
    "CONTROL type='Label' name='Message' bounds='000.00 100.00 600.00 100.00' parent='MsgPane' "
    "layerMask='ffffffff'\n"
    "CONTROL type='Label' name='Message2' bounds='000.00 200.00 600.00 50.00' parent='MsgPane' "
    "layerMask='ffffffff'\n"
    "CONTROL type='Label' name='Message4' bounds='000.00 250.00 600.00 50.00' parent='MsgPane' "
    "layerMask='ffffffff'\n";

// The named script inside the folder; empty when there is no folder (the name would be read from and
// saved to the working directory) or the name is absolute or steps out with "..".
std::string pathInFolder(const std::optional<std::string>& folder, const std::string& name)
{
    const fs::path path(name);
    // Parts are compared whole: in a folder /S, "Sub/a.txt" gives "/S/Sub/a.txt" and "a..b.txt" is
    // accepted, while "Sub/../a.txt" gives an empty string although it would end up inside the
    // folder. Callers take the empty string as a refusal and read nothing.
    if (!folder || path.is_absolute() ||
        std::any_of(path.begin(), path.end(), [](const fs::path& part) { return part == ".."; }))
        return {};
    return (fs::path(*folder) / path).string();
}

// A text parameter's value, bounded by its buffer; empty when the engine has no such parameter.
std::string engineText(HB_View_Interface* bridge, const char* module, const char* parameter)
{
    const HB_parameter* info = bridge ? bridge->findParameter(module, parameter) : nullptr;
    const auto* text = info ? static_cast<const char*>(bridge->getParameterValue(info->paramNumber)) : nullptr;
    // Only the low byte of the type is compared, so flags in the higher bits do not matter.
    if (text == nullptr || (info->type & 0xFF) != k_complex) return {};
    // The scan stops after maxValue characters if no closing zero comes first. The limit itself is
    // held between 1 and 65536, so an odd maxValue can neither turn into a huge size nor a
    // negative one.
    return std::string(text, strnlen(text, static_cast<size_t>(std::clamp(info->maxValue, 1.f, 65536.f))));
}

} // namespace

// A flag of -1 with an empty path asks for the main skin, which is then read as editable. With a
// path given, -1 means the same as any other value but 0: editable. parentName goes on to
// readScriptFile, where it replaces the placeholder in the text.
void HB_ViewMan::loadSetup(const std::string& path, int32_t flag, const char* parentName)
{
    std::string file = path;
    if (flag == -1 && file.empty())
    {
        const std::optional<std::string> mainSkin = mResources.getResourcePath(kResourceMainSkin);
        if (!mainSkin)
        {
            HB_STD::debugPrint("ERROR(HB_ViewMan::loadSetup): view setup path invalid.");
            showMessagePane("Installation Issue: No GUI resources", true);
            return;
        }
        file = *mainSkin;
        flag = 1;
    }
    HB_STD::debugPrint("LOADING %s", file.c_str());
    // The destructor releases the misses on every way out of the read. INCLUDE and THEME lines can
    // call loadSetup again while this call still runs, so keepMisses and releaseMisses are called
    // in nested pairs.
    struct KeptMisses
    {
        HB_ViewMan& viewMan;
        explicit KeptMisses(HB_ViewMan& v) : viewMan(v) { viewMan.mColours.keepMisses(); }
        ~KeptMisses() { viewMan.mColours.releaseMisses(); }
    } kept(*this);
    readScriptFile(file, flag != 0, parentName);
}

// Checks in rising order of cost: the file's identity, its size, then its content. True means that
// the text was handed to the reader; damaged lines inside it do not change the answer. The
// failures differ in what the user sees: a missing, oversized or empty file brings up the message
// pane, a refusal by the read limits or a missing placeholder does not.
bool HB_ViewMan::readScriptFile(const std::string& path, bool editable, const char* parentName)
{
    std::error_code error;
    const fs::path canonical = fs::weakly_canonical(path, error);
    // Keyed by the canonical path, so that different spellings count as one file:
    // "Scripts/./a.txt" and "Scripts/a.txt" give the same key. If no canonical path can be formed,
    // the path as given has to do.
    const std::string key = error ? path : canonical.string();
    if (!mSkin.getReadLimits().admitFile(key, path)) return false;
    // A script read under a parent is an addition to the skin on show, so the current file keeps
    // its value.
    if (parentName == nullptr) mSkin.setCurrentFile(path);
    // a folder opens as a stream but throws on the first read
    const bool regular = fs::is_regular_file(path, error);
    // A failing file_size answers the largest uintmax_t, so the size must not be used for an
    // allocation before the checks below have passed.
    const uintmax_t size = regular ? fs::file_size(path, error) : 0;
    std::ifstream in(path, std::ios::binary);
    if (!mSkin.getReadLimits().admitBytes(size, path)) return false;
    if (size > kMostScriptBytes)
        HB_STD::debugPrintFmt("ERROR: {} is refused: {} bytes is more than a skin script may hold", path,
                              size);
    if (!regular || error || !in || size > kMostScriptBytes)
    {
        HB_STD::debugPrint("ALERT Installation Issue: No GUI resources");
        showMessagePane("Installation Issue: No GUI resources", true);
        return false;
    }
    // one read of the size found, then whatever a file grown since then holds beyond it
    std::string text(static_cast<size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(size));
    // A file that has shrunk since its size was taken delivers fewer bytes. Without this cut the
    // text would end in zeros that were never in the file.
    text.resize(static_cast<size_t>(in.gcount()));
    text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (text.empty())
    {
        showMessagePane("Installation Issue: GUI Script empty", true);
        return false;
    }
    // With a parent given, a text that holds no placeholder is not read at all, since nothing in
    // it would refer to that parent.
    if (parentName != nullptr && !HB_SkinState::replacePlaceholder(text, parentName))
    {
        HB_STD::debugPrint("'*placeholder*' not found but parent set in loadSetup!");
        return false;
    }
    // The file counts as entered for the whole of the nested read, so scripts that its INCLUDE
    // lines bring in are admitted while it is still open. The early returns all lie before this
    // line, so none of them needs a leave.
    mSkin.getReadLimits().enter(key, size);
    loadScriptText(text.c_str(), static_cast<int64_t>(text.size()), editable);
    mSkin.getReadLimits().leave();
    return true;
}

void HB_ViewMan::loadScriptTextWithParent(const char* text, int32_t flag, const char* parentName)
{
    if (text == nullptr) return;
    // The replacement works in place, so it is done on a copy and the caller's text stays as it
    // was.
    std::string copy = text;
    if (parentName != nullptr && !HB_SkinState::replacePlaceholder(copy, parentName))
    {
        HB_STD::debugPrint("'*placeholder*' not found but parent set in loadSetup!");
        return;
    }
    loadScriptText(copy.c_str(), static_cast<int64_t>(copy.size()), flag != 0);
}

void HB_ViewMan::injectSetup(int32_t flag, const char* parentName)
{
    const std::optional<std::string> inject = mResources.getResourcePath(kResourceInject);
    if (!inject)
    {
        HB_STD::debugPrint("ERROR(HB_ViewMan::injectSetup): could not load inject file.");
        return;
    }
    loadSetup(*inject, flag, parentName);
}

// Called for INCLUDE lines as well as from outside the reader. "default" is a reserved name: it is
// not looked up as a file but resolved by chooseDefaultSkin, which also decides the theme.
void HB_ViewMan::loadScript(const std::string& name)
{
    HB_STD::debugPrint("filename %s", name.c_str());
    const std::optional<std::string> scripts = mResources.getResourcePath(kResourceScripts);
    std::string path;
    if (name == "default")
    {
        std::string chosen;
        const int32_t theme = chooseDefaultSkin(chosen);
        getSkin().setThemeIndex(theme);
        // A theme's path was put together by scanThemes and is used as it stands. A record with
        // theme index 0 holds a name relative to the Scripts folder, which has to pass
        // pathInFolder first.
        path = theme != 0 ? chosen : pathInFolder(scripts, chosen);
    }
    else
        path = pathInFolder(scripts, name);
    if (path.empty())
    {
        HB_STD::debugPrint("ERROR(HB_ViewMan::loadScript): '%s' is outside the Scripts folder, not read.",
                           name.c_str());
        return;
    }
    HB_STD::debugPrint("loadSetup %s", path.c_str());
    loadSetup(path, mSkin.isEditing() ? 1 : 0, nullptr);
}

// Tries the engine's text parameter, then the user's preference, then the product's own default
// file. The first name that belongs to a registered script wins, and an unknown name falls through
// to the next choice. The path's meaning depends on the answer: relative to the Scripts folder for
// 0, usable directly otherwise.
int32_t HB_ViewMan::chooseDefaultSkin(std::string& path)
{
    const std::string fileText = engineText(getViewInterface(), "VAzad", "GFile");
    if (!fileText.empty())
        if (const HB_ScriptRecord* record = mSkin.getScripts().findScriptByName(fileText.c_str()))
        {
            HB_STD::debugPrint("!HB_STD::Strcmp( G_File, AScript->name ) %s", record->name.c_str());
            path = record->path;
            return record->themeIndex;
        }
    const char* preferred = mSkin.getScripts().empty() ? nullptr : getPreference("AllViews", "DefaultSkin", 0);
    if (preferred != nullptr)
        if (const HB_ScriptRecord* record = mSkin.getScripts().findScriptByName(preferred))
        {
            path = record->path;
            HB_STD::debugPrint("will load %s, because it's set as user preference default skin", path.c_str());
            return record->themeIndex;
        }
    // The name is joined without a separator: a sub of "Abc" gives "Abcdefault.txt".
    // makeSkinDefault writes this file and readDefaultScriptTarget reads it, so the three have to
    // agree on the name.
    path = std::string(mProduct.sub) + "default.txt";
    return 0;
}

void HB_ViewMan::showMessagePane(const char* text, bool /*center*/)
{
    // The text is kept in the skin state because the pane's script has none of its own. That
    // script goes straight to loadScriptText and not through a file, so a failed file read that
    // ends here cannot set off another one.
    mSkin.setMessagePaneText(text ? text : "unspecified error");
    HB_STD::debugPrint("%s", mSkin.getMessagePaneText().c_str());
    loadScriptText(kMessagePaneScript, static_cast<int64_t>(std::char_traits<char>::length(kMessagePaneScript)),
                   false);
}

// Reads back the choice that makeSkinDefault wrote and answers with the name of the matching
// script record, not with the text in the file. On false, name is left as it was.
bool HB_ViewMan::readDefaultScriptTarget(std::string& name) const
{
    const std::optional<std::string> scripts = mResources.getResourcePath(kResourceScripts);
    if (!scripts) return false;
    const fs::path file = fs::path(*scripts) / (std::string(mProduct.sub) + "default.txt");
    std::error_code error;
    if (!fs::is_regular_file(file, error)) return false;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    std::getline(in, line);
    // A file with CR LF line ends leaves the CR on the line, so it is cut there. Without a CR,
    // find gives npos and the limit of 255 characters applies.
    line = line.substr(0, std::min(line.find('\r'), size_t{255}));
    const bool theme = line.rfind("THEME", 0) == 0;
    // the format's literal characters are stepped over one text character each, then a word is read
    const size_t start = std::char_traits<char>::length(theme ? "THEME name='" : "INCLUDE filename='");
    // For "INCLUDE filename='Dark.txt'" the literal part is 18 characters long and the closing
    // quote stands at 26, which leaves "Dark.txt". Without an end mark the count is larger than
    // what remains, and substr takes the rest.
    const std::string target =
        start < line.size() ? line.substr(start, line.find_first_of("' \t", start) - start) : std::string();
    const auto& records = mSkin.getScripts().all();
    // An INCLUDE line names a script by its path, whereas a THEME line names it by its record
    // name.
    const auto found = std::find_if(records.begin(), records.end(), [&](const HB_ScriptRecord& record)
                                    { return record.path == target || (theme && record.name == target); });
    if (found == records.end() || target.empty()) return false;
    name = found->name;
    return true;
}

void HB_ViewMan::scanThemes()
{
    const HB_OptionalPath themes = SFindDirectoryForDefinition(kFolderThemes, kDomainUser, &mProduct, kMustExist);
    if (!themes) return;
    std::vector<fs::path> folders;
    std::error_code error;
    for (fs::directory_iterator it(*themes, error), end; !error && it != end; it.increment(error))
        if (it->is_directory(error) && !error) folders.push_back(it->path());
    std::sort(folders.begin(), folders.end()); // themes are numbered in name order on every file system
    // Numbering starts at 1 because 0 marks a script that belongs to no theme.
    int32_t counter = 1;
    for (const fs::path& folder : folders)
    {
        fs::create_directory(folder / "Scripts", error);
        const fs::path script = folder / "Scripts" / (std::string(mProduct.sub) + ".txt");
        // A folder without a script for this product uses up no number: if A, B and C exist and B
        // has none, A becomes 1 and C becomes 2.
        if (!fs::is_regular_file(script, error)) continue;
        mSkin.getScripts().addScript(script.string(), folder.filename().string(), counter,
                  fs::exists(folder / "EditorSetup.txt", error) ? 1 : 0);
        // The images are filed under the same number as the script, so the counter may move on
        // only after both calls.
        getImages().scanImages((folder / "Images").string(), counter);
        ++counter;
    }
}

// With a root view the skin hangs below it as its first child; without one the root control is the
// skin itself. rootView may be null if the caller does not need it, and receives null when there
// is no root view.
HB_ViewControl* HB_ViewMan::getSkinTopControl(HB_ViewControl** rootView) const
{
    if (rootView) *rootView = mRootView;
    return mRootView ? HB_ViewControl::controlOf(mRootView->getFirstChild()) : mRootControl;
}

void HB_ViewMan::clearSkin()
{
    // undo steps name the controls that go; their animations and ring entries leave with them
    flushUndoHistory();
    if (mRootView || mEditRootPane)
        rebuildRootView(); // the old one goes with every control of the skin
    else
        deleteControlTree();
    mSkin.setMessagePaneText({});
    requestRedraw();
}

HB_Rect HB_ViewMan::fitWindowToSkin()
{
    HB_ViewControl* rootView = nullptr;
    HB_ViewControl* top = getSkinTopControl(&rootView);
    if (top == nullptr) return {};
    // the top control's bounds, and its shown children's only in edit mode: content that a scroll
    // view clips or a hidden page holds never grows the window
    HB_Rect extent;
    top->getExtent(&extent, false);
    // Moves the skin so that its extent begins at 0, 0: an extent starting at x -10 shifts the
    // control by 10.
    top->moveBy(false, false, -extent.x, -extent.y);
    for (HB_ViewControl* window : {rootView, mRootControl})
        if (window != nullptr && window != top)
        {
            const HB_Rect& b = window->getBounds();
            // The last two arguments are differences, not sizes: a window 500 wide around an
            // extent of 600 is given 100.
            window->setBounds(false, 0.f, 0.f, extent.w - b.w, extent.h - b.h);
        }
    mDirtyRegions.clear();
    // The controls keep unscaled units and only the answer is scaled: 600 by 400 at a scale of 1.5
    // gives 900 by 600.
    return {0.f, 0.f, extent.w * mGUIScale, extent.h * mGUIScale};
}

// The answer tells only whether the position names a script. A script that is then refused or
// cannot be read still counts as switched, because the old skin has gone by that time.
bool HB_ViewMan::switchSkin(size_t position)
{
    // Has to happen before clearSkin, which deletes the controls; the pointer would otherwise name
    // a control that no longer exists.
    mInput.mouseControl = nullptr;
    mInput.mouseDownOwned = false;
    const HB_ScriptRecord* found = mSkin.getScripts().getScript(position);
    if (found == nullptr) return false;
    const HB_ScriptRecord record = *found; // reading the skin may register further scripts
    // Nothing returns between here and the reset further down, so the flag cannot stay set.
    mSkin.setSwitching(true);
    clearSkin();
    const int32_t flag = mSkin.isEditing() ? 1 : 0;
    if (record.themeIndex != 0)
    {
        mSkin.setThemeIndex(record.themeIndex);
        loadSetup(record.path, flag, nullptr);
    }
    else
    {
        mSkin.setThemeIndex(0);
        const std::optional<std::string> scripts = mResources.getResourcePath(kResourceScripts);
        const std::string path = pathInFolder(scripts, record.path);
        if (!path.empty())
        {
            // Only a skin outside the themes becomes the main skin. makeSkinDefault relies on
            // this: it finds a theme by its index and any other skin by the main skin's path.
            mResources.setResourcePath(kResourceMainSkin, path);
            loadSetup(path, flag, nullptr);
        }
        else if (scripts)
            HB_STD::debugPrint("ERROR(HB_ViewMan::switchSkin): '%s' is outside the Scripts folder, not read.",
                               record.path.c_str());
    }
    if (!mSkin.isEditing()) fitWindowToSkin();
    if (mObjectHost) mObjectHost->broadcast(nullptr, HB_GuiObject::kFlagControl, 75, 0, &mUIOpenCounter);
    std::printf("done loading '%s'\n", mResources.getResourcePath(kResourceMainSkin).value_or("").c_str());
    updateTimerChain();
    mSkin.setSwitching(false);
    setGUIScale(getGUIScale());
    requestRedraw();
    return true;
}

// Records the choice twice, in the default file and in the user's preference, which
// chooseDefaultSkin asks first. The answer is 1 only when both steps were reached; the checks that
// can refuse the choice come before the file is opened, so a refusal leaves the old default in
// place.
int32_t HB_ViewMan::makeSkinDefault()
{
    const std::optional<std::string> scripts = mResources.getResourcePath(kResourceScripts);
    if (!scripts)
    {
        HB_STD::debugPrint("Not a valid script path, can't make default");
        return 0;
    }
    const std::string choiceFile = (fs::path(*scripts) / (std::string(mProduct.sub) + "default.txt")).string();
    std::string line, name, logLine;
    if (mSkin.getThemeIndex() > 0)
    {
        const auto& records = mSkin.getScripts().all();
        const auto theme = std::find_if(records.begin(), records.end(),
                                        [&](const HB_ScriptRecord& record)
                                        { return record.themeIndex == mSkin.getThemeIndex(); });
        if (theme == records.end())
        {
            HB_STD::debugPrint("Not a valid script, can't make default");
            return 0;
        }
        name = theme->name;
        // The file written is itself a one-line skin script. When it is loaded as the default
        // skin, the reader's THEME or INCLUDE line leads on to the chosen script.
        line = "THEME name='" + name + "'\n";
        logLine = "new default theme: '" + name + "'";
    }
    else
    {
        const std::optional<std::string> mainSkin = mResources.getResourcePath(kResourceMainSkin);
        // the main skin that includes the default choice must not become that choice
        if (!mainSkin || *mainSkin == choiceFile || *mainSkin == (fs::path(*scripts) / mProduct.sub).string())
        {
            HB_STD::debugPrint("Couldn't make default: Editor opened on default theme...");
            return 0;
        }
        const std::string file = HB_SkinState::getFileNamePart(*mainSkin);
        line = "INCLUDE filename='" + file + "'\n";
        logLine = "new default: '" + file + "'";
        name = mSkin.getScripts().findScriptNameByPath(file);
    }
    FILE* out = std::fopen(choiceFile.c_str(), "wb+");
    if (out == nullptr)
    {
        HB_STD::debugPrint("couldn't write: '%s'", choiceFile.c_str());
        return 0;
    }
    std::fputs(line.c_str(), out);
    std::fclose(out);
    HB_STD::debugPrint("%s", logLine.c_str());
    // A main skin that no record names has its file written but gets no preference, since there
    // would be no name to look up later.
    if (name.empty()) return 0;
    setPreference("AllViews", "DefaultSkin", name.c_str(), 0, 1, true);
    return 1;
}
