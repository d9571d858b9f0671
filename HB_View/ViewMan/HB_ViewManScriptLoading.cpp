// Which skin script files an editor reads and from where: script files into the reader, scripts
// injected under a parent, the default skin, the selectable scripts and the built-in message pane.
#include "ViewMan/HB_ViewMan.h"

#include "Core/HB_STD_Log.h"
#include "Core/HB_Types.h"
#include "Core/HB_View_Interface.h"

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

// Text loaded under a parent carries this mark wherever the parent control's name belongs;
// replacePlaceholder puts the name in before the text is loaded.
constexpr const char* kPlaceholder = "*placeholder*";
constexpr uintmax_t kMaxScriptBytes = 16 * 1024 * 1024; // a larger file is no skin script

// Held in the program so that showMessagePane works when no resource file can be read. The message
// itself is not part of the script. By their bounds the labels stack as Message3 (y 0 to 100),
// Message (100 to 200), Message2 (200 to 250) and Message4 (250 to 300), so their numbers do not
// follow the order on screen.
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

// A script name confined to its folder: no absolute path and no ".." step.
bool isConfinedName(const std::string& name)
{
    // Joining a folder with an absolute path drops the folder, so an absolute name would replace
    // the Scripts folder instead of extending it.
    const fs::path path(name);
    if (path.is_absolute()) return false;
    // Whole steps are compared: "sub/../../x" is refused, while "a..b.txt" passes because no step
    // of it equals "..".
    return std::none_of(path.begin(), path.end(), [](const fs::path& part) { return part == ".."; });
}

// A text parameter's value, bounded by its buffer; empty when the engine has no such parameter.
std::string engineText(HB_View_Interface* bridge, const char* module, const char* parameter)
{
    const HB_parameter* info = bridge ? bridge->findParameter(module, parameter) : nullptr;
    const auto* text = info ? static_cast<const char*>(bridge->getParameterValue(info->paramNumber)) : nullptr;
    // The value is read as text only when the low byte of the type is k_complex; for another type
    // the pointer must not be taken for a string.
    if (text == nullptr || (info->type & 0xFF) != k_complex) return {};
    // maxValue serves as the buffer's size, so the read ends there even without a terminator: with
    // 256, at most 256 characters are taken. The clamp keeps that bound between 1 and 65536.
    return std::string(text, strnlen(text, static_cast<size_t>(std::clamp(info->maxValue, 1.f, 65536.f))));
}

} // namespace

// Either slash counts as a separator, whatever the platform: "skins/blue\main.txt" gives
// "main.txt". A path that ends in a slash gives an empty string.
std::string HB_ViewMan::getFileNamePart(const std::string& path)
{
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Changes text in place and tells whether the mark occurred at all, which callers with a parent
// make a condition for loading. With the parent "Main", "parent='*placeholder*'" becomes
// "parent='Main'"; a null name just removes the mark.
bool HB_ViewMan::replacePlaceholder(std::string& text, const char* parentName)
{
    const std::string parent = parentName ? parentName : "";
    bool found = false;
    // the search goes on after the inserted name, which may itself hold the placeholder
    for (size_t at = text.find(kPlaceholder); at != std::string::npos;
         at = text.find(kPlaceholder, at + parent.size()))
    {
        text.replace(at, std::char_traits<char>::length(kPlaceholder), parent);
        found = true;
    }
    return found;
}

// Flag -1 with an empty path asks for the main skin, which then loads as editable because flag
// becomes 1. A given path is used as it stands, and any flag other than 0 makes it editable, -1
// included.
void HB_ViewMan::loadSetup(const std::string& path, int32_t flag, const char* parentName)
{
    std::string file = path;
    if (flag == -1 && file.empty())
    {
        const std::optional<std::string> mainSkin = getResourcePath(kResourceMainSkin);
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
    readScriptFile(file, flag != 0, parentName);
}

// Nesting, file, emptiness and placeholder are checked in that order, and a failed check leaves
// the script unloaded. True means that the text was handed to loadScriptText.
bool HB_ViewMan::readScriptFile(const std::string& path, bool editable, const char* parentName)
{
    std::error_code error;
    const fs::path canonical = fs::weakly_canonical(path, error);
    // Two spellings of one file, such as "a/../b.txt" and "b.txt", must give one key, or a script
    // that loads itself would get past the check below. A path that can't be resolved is its own
    // key.
    const std::string key = error ? path : canonical.string();
    if (std::find(mScriptsBeingRead.begin(), mScriptsBeingRead.end(), key) != mScriptsBeingRead.end() ||
        mScriptsBeingRead.size() >= kMaxScriptNesting)
    {
        HB_STD::debugPrint("ERROR(HB_ViewMan::loadSetup): '%s' is already being read, not read again.", path.c_str());
        return false;
    }
    // A script read under a parent adds to the skin already loaded, so only a read without a
    // parent changes the current skin file.
    if (parentName == nullptr) mCurrentSkinFile = path;
    // a folder opens as a stream but throws on the first read
    const bool regular = fs::is_regular_file(path, error);
    const uintmax_t size = regular ? fs::file_size(path, error) : 0;
    std::ifstream in(path, std::ios::binary);
    // A file of exactly kMaxScriptBytes (16777216) still loads. The error code comes from the last
    // filesystem call, so a failed file_size ends here too.
    if (!regular || error || !in || size > kMaxScriptBytes)
    {
        HB_STD::debugPrint("ALERT Installation Issue: No GUI resources");
        showMessagePane("Installation Issue: No GUI resources", true);
        return false;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.empty())
    {
        showMessagePane("Installation Issue: GUI Script empty", true);
        return false;
    }
    if (parentName != nullptr && !replacePlaceholder(text, parentName))
    {
        HB_STD::debugPrint("'*placeholder*' not found but parent set in loadSetup!");
        return false;
    }
    // The key is listed only while loadScriptText runs, so a file can be read again later but not
    // from within itself. Push and pop must stay paired, since the length of the list is also the
    // nesting depth.
    mScriptsBeingRead.push_back(key);
    loadScriptText(text.c_str(), static_cast<int64_t>(text.size()), editable);
    mScriptsBeingRead.pop_back();
    return true;
}

// Does for text in memory what readScriptFile does for a file, but without the nesting check, the
// message pane or a change of the current skin file. The placeholder is replaced in a copy, so the
// caller's text stays as it is.
void HB_ViewMan::loadScriptTextWithParent(const char* text, int32_t flag, const char* parentName)
{
    if (text == nullptr) return;
    std::string copy = text;
    if (parentName != nullptr && !replacePlaceholder(copy, parentName))
    {
        HB_STD::debugPrint("'*placeholder*' not found but parent set in loadSetup!");
        return;
    }
    loadScriptText(copy.c_str(), static_cast<int64_t>(copy.size()), flag != 0);
}

void HB_ViewMan::injectSetup(int32_t flag, const char* parentName)
{
    const std::optional<std::string> inject = getResourcePath(kResourceInject);
    if (!inject)
    {
        HB_STD::debugPrint("ERROR(HB_ViewMan::injectSetup): could not load inject file.");
        return;
    }
    loadSetup(*inject, flag, parentName);
}

void HB_ViewMan::loadScript(const std::string& name)
{
    HB_STD::debugPrint("filename %s", name.c_str());
    const std::string scripts = getResourcePath(kResourceScripts).value_or("");
    std::string path;
    if (name == "default")
    {
        std::string chosen;
        const int32_t theme = chooseDefaultSkin(chosen);
        setThemeIndex(theme);
        // Theme 0 means a path relative to the Scripts folder, so it must pass the same test as a
        // name given by the caller. With another theme the chosen path is used unchanged.
        path = theme != 0 ? chosen : (fs::path(scripts) / chosen).string();
        if (theme == 0 && !isConfinedName(chosen)) path.clear();
    }
    else if (isConfinedName(name))
        path = (fs::path(scripts) / name).string();
    if (path.empty())
    {
        HB_STD::debugPrint("ERROR(HB_ViewMan::loadScript): '%s' is outside the Scripts folder, not read.",
                           name.c_str());
        return;
    }
    HB_STD::debugPrint("loadSetup %s", path.c_str());
    loadSetup(path, mSkinEditing ? 1 : 0, nullptr);
}

// Tries the engine's text parameter first, then the user's preference, then the product's own
// default. A name that matches no listed script falls through to the next source. With the sub
// name "Abc" and no match, the result is theme 0 and "Abcdefault.txt".
int32_t HB_ViewMan::chooseDefaultSkin(std::string& path)
{
    const std::string fileText = engineText(getViewInterface(), "VAzad", "GFile");
    if (!fileText.empty())
        if (const ScriptRecord* record = findScriptByName(fileText.c_str()))
        {
            HB_STD::debugPrint("!HB_STD::Strcmp( G_File, AScript->name ) %s", record->name.c_str());
            path = record->path;
            return record->themeIndex;
        }
    // With no scripts listed a preferred name could match nothing, so the preference is not even
    // asked for.
    const char* preferred = mScripts.empty() ? nullptr : getPreference("AllViews", "DefaultSkin", 0);
    if (preferred != nullptr)
        if (const ScriptRecord* record = findScriptByName(preferred))
        {
            path = record->path;
            HB_STD::debugPrint("will load %s, because it's set as user preference default skin", path.c_str());
            return record->themeIndex;
        }
    path = std::string(mProduct.sub) + "default.txt";
    return 0;
}

void HB_ViewMan::showMessagePane(const char* text, bool /*center*/)
{
    mMessagePaneText = text ? text : "unspecified error";
    HB_STD::debugPrint("%s", mMessagePaneText.c_str());
    loadScriptText(kMessagePaneScript, static_cast<int64_t>(std::char_traits<char>::length(kMessagePaneScript)),
                   false);
}

// The path identifies a script: a second record with the same path is dropped and the first keeps
// its name, theme and flag. Adding can move the records, so pointers from getScript and
// findScriptByName must not be held across this call.
void HB_ViewMan::addScript(const std::string& path, const std::string& name, int32_t themeIndex, int32_t flag)
{
    const bool known = std::any_of(mScripts.begin(), mScripts.end(),
                                   [&](const ScriptRecord& record) { return record.path == path; });
    if (!known) mScripts.push_back({path, name, themeIndex, flag});
}

const HB_ViewMan::ScriptRecord* HB_ViewMan::getScript(size_t position) const
{
    return position < mScripts.size() ? &mScripts[position] : nullptr;
}

// Names may repeat, since addScript compares paths only; the first one added wins. The match is
// exact, case included.
const HB_ViewMan::ScriptRecord* HB_ViewMan::findScriptByName(const char* name) const
{
    if (name == nullptr) return nullptr;
    const auto found = std::find_if(mScripts.begin(), mScripts.end(),
                                    [&](const ScriptRecord& record) { return record.name == name; });
    return found == mScripts.end() ? nullptr : &*found;
}
