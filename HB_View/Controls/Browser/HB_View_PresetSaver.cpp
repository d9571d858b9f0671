/*
 * Turns clicks, dialog answers and file drops on one text control into calls on the preset list
 * models. Connecting the preset port picks the list: mModuleName starts as the patch list's name
 * and becomes a module's or a tuning's, and quick saves and drops then go to the list of that
 * name. A click branches on whether that port has a parameter. The dialog saves run in two halves:
 * the first fills in the values and shows the dialog, and a callback later checks the button,
 * cleans the name and saves. List pointers are not kept between calls but found again by name
 * through the view interface, so a missing list ends the action quietly.
 */
#include "Controls/Browser/HB_View_PresetSaver.h"

#include "Controls/Basic/HB_View_Label.h"
#include "Controls/Browser/HB_View_PresetManager.h"
#include "Controls/Browser/HB_View_PresetSelector.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Text/HB_STD_Text.h"
#include "Core/Params/HB_Types.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "PresetList/Model/PresetListEditor.h"
#include "ViewMan/Core/HB_InfoDisplayRecord.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <fmt/format.h>

#include <cstring>
#include <filesystem>

namespace
{

// The order must follow the ColourSlot enum, because draw asks for a colour by its slot index
// while the names here are what setup registers.
const HB_Name32 kSaverColourNames[HB_View_PresetSaver::kNumColourSlots] = {"Background", "Border", "Text",
                                                                           "BackgroundHilite", "TextHilite"};
const HB_Name32 kSaverGraphicNames[] = {"PresetSaverBackground", "PresetSaverForeGround"};
const int32_t kSaverTextKinds[] = {1540};
const int32_t kSaverFormatKinds[] = {0};
const int32_t kSaverLockableKinds[] = {4, 260};
// Rows stand in the order of the Port enum, since every port lookup goes by index. The third value
// is the length of the kinds array beside it, 2 for the lockable port, so a kind added to an array
// needs its count raised too.
const HB_PortDescriptor kSaverPorts[HB_View_PresetSaver::kNumPorts] = {
    {0, "MPreset", 1, kSaverTextKinds},
    {1, "Format", 1, kSaverFormatKinds},
    {2, "Lockable", 2, kSaverLockableKinds}};
constexpr const char* kTuningName = "Tuning";
constexpr const char* kEngineModule = "VAzad";
// mouseEnter fills this record and mouseExit empties it, so both must use the same index.
constexpr int kHintRecord = 1;

// Matches six ASCII characters whatever the locale. Bytes of a multi-byte UTF-8 character are all
// 128 or above and never match, so trimming cannot cut such a character in half.
bool isTrimmed(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

HB_ViewControl* HB_View_PresetSaver::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_PresetSaver(viewMan, bounds);
}

HB_View_PresetSaver::HB_View_PresetSaver(HB_ViewMan* viewMan, const HB_Rect* bounds)
    : HB_FontControl(viewMan, bounds)
{
    setName("PresetSaver");
    setup(0, kNumPorts, kSaverPorts, 0, nullptr, kNumColourSlots, kSaverColourNames, 2, kSaverGraphicNames,
          false);
}

HB_View_PresetSaver::~HB_View_PresetSaver() = default;

// Null when the control has no view manager; callers test for it before use or rely on a lookup
// that has already failed without it.
HB_View_Interface* HB_View_PresetSaver::bridge() const
{
    return getViewMan() ? getViewMan()->getViewInterface() : nullptr;
}

ModulePresetList* HB_View_PresetSaver::findList(const std::string& name) const
{
    HB_View_Interface* b = bridge();
    return b ? b->getModulePresetList(name) : nullptr;
}

// Searches from the window's root control, so it reaches controls outside this one's own subtree,
// such as the browser's folders and selector.
HB_ViewControl* HB_View_PresetSaver::findControl(const char* name) const
{
    HB_ViewControl* root = getViewMan() ? getViewMan()->getRootControl() : nullptr;
    return root ? controlOf(HB_GuiObject::findByName(root, name)) : nullptr;
}

// --- properties ---

int HB_View_PresetSaver::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    using namespace HB_View_Property;
    // The base class fills the front of the array and the three switches follow it: with 20
    // inherited entries they take indices 20 to 22 and 23 is returned. The caller's array must
    // have room for them all. Each descriptor carries the member's address.
    int n = HB_FontControl::getPropertyDescriptors(d);
    d[n++] = describe("openBrowserOption", kBoolean, nullptr, &mOpenBrowserOption, 0.f, 1.f, 1.f, 1.f);
    d[n++] = describe("canCopyPaste", kBoolean, nullptr, &mCanCopyPaste, 0.f, 1.f, 1.f, 1.f);
    d[n++] = describe("canSave", kBoolean, nullptr, &mCanSave, 0.f, 1.f, 1.f, 1.f);
    return n;
}

void HB_View_PresetSaver::outputProperties(FILE* file)
{
    HB_FontControl::outputProperties(file);
    // The pane is written by name, under the same key that setProperty reads back; without a pane
    // no line is written.
    if (file && mClientPane)
        std::fprintf(file, "\nPROPERTY control='%s' name='clientpane' id='1' value='%s'", getName(),
                     mClientPane->getName());
}

void HB_View_PresetSaver::setProperty(const char* name, int32_t id, const char* value)
{
    HB_FontControl::setProperty(name, id, value);
    // The name is resolved once, at this call, so the pane has to be in the control tree already
    // when the property is set.
    if (name && value && std::strcmp(name, "clientpane") == 0) mClientPane = findControl(value);
}

// --- ports ---

bool HB_View_PresetSaver::connectParameterPort(int i, const HB_parameter* p)
{
    HB_View_Interface* b = bridge();
    if (i == kPortModulePreset && p && b)
    {
        // The long name decides the case: an ordinary module's parameter carries the name of its
        // preset list, while "Tuning" stands for a list whose name has to be asked for.
        if (std::strcmp(p->longName, kTuningName) != 0)
        {
            mModuleName = p->longName;
            mModuleShortName = p->shortName;
            // An existing list is kept, so connecting again or connecting a second saver for the
            // same module does not create it twice. The parameter's maximum becomes the name
            // capacity; it is raised to at least 0 first because converting a negative float to
            // size_t is undefined.
            if (!b->getModulePresetList(mModuleName))
                b->createModulePresetLists(mModuleName, mModuleShortName, ModulePresetList::kModulePresets,
                                           static_cast<size_t>(std::max(p->maxValue, 0.f)));
            if (auto* label = dynamic_cast<HB_View_Label*>(findControl("_PresetType")))
                label->setText(mModuleName.c_str());
        }
        else
        {
            mModuleName = b->getTuningPresetName(p);
            const ModulePresetList* tuning = b->getModulePresetList(mModuleName);
            mModuleShortName = tuning ? tuning->getModuleType() : std::string();
            // The table parameter is looked for in the module that owns the tuning parameter, so
            // the Lockable port follows the same module as the preset name.
            HB_ModuleInfo* module = b->getModuleInfo(p->moduleNumber);
            const HB_parameter* table = module ? b->findParameter(module->key, "MTunT") : nullptr;
            if (table)
            {
                HB_FontControl::connectParameterPort(kPortLockable, table);
                connectParameter("Lockable", module->key, "MTunT", nullptr);
            }
            else
                HB_STD::debugPrint("NO TUNINGTBALE FOUND - %s", module ? module->key : "");
        }
    }
    return HB_FontControl::connectParameterPort(i, p);
}

void HB_View_PresetSaver::setParameterValue(int i, const void* value)
{
    // The value's type depends on the port: the format arrives as a float, cut toward zero to a
    // whole number, and the preset name as zero-terminated text. Reading one as the other would
    // misinterpret memory. The base class receives the value in each case.
    if (i == kPortFormat && value && bridge())
        bridge()->setPatchFormat(static_cast<int32_t>(*static_cast<const float*>(value)));
    else if (i == kPortModulePreset && value)
    {
        mPresetName = static_cast<const char*>(value);
        invalidate();
    }
    HB_FontControl::setParameterValue(i, value);
}

bool HB_View_PresetSaver::setPortText(int port, const std::string& text)
{
    // A patch saver has no parameter on the preset port, so a call for that port sends nothing and
    // returns false; handleDrop counts on this and makes the call for both kinds of saver.
    const HB_parameter* p = getParamInfo(port);
    if (!p) return false;
    const size_t capacity = static_cast<size_t>(std::max(p->maxValue, 1.f));
    const std::string cut = HB_STD::truncateUtf8(text, capacity);
    setAndSendParameterValue(port, cut.c_str());
    return true;
}

// --- clicks ---

bool HB_View_PresetSaver::mouseDown(const vecT<float>* p, uint32_t flags)
{
    if (!p) return false;
    // The kind is asked at each click and not stored, so a saver changes its behaviour as soon as
    // its preset port gains or loses a parameter. moduleClick relies on this test and uses the
    // parameter without checking it.
    return isModuleSaver() ? moduleClick(*p, flags) : patchClick(*p, flags);
}

bool HB_View_PresetSaver::moduleClick(vecT<float> point, uint32_t flags)
{
    const HB_parameter* p = getParamInfo(kPortModulePreset);
    // For a tuning the parameter's long name is just "Tuning", so the list name found at
    // connection is used; for any other module the long name is itself the key.
    const std::string key =
        mModuleName != kPatchList && std::strcmp(p->longName, kTuningName) == 0 ? mModuleName : p->longName;
    HB_ViewControl* folders = findControl("_PresetFolders");
    // The options menu also stands in for the browser when the window has no folder control or the
    // browser option is off, so a plain click still leads somewhere.
    if ((flags & kControl) || !folders || !mOpenBrowserOption) return moduleOptionsMenu(point, flags) != 0;
    if (auto* manager = dynamic_cast<HB_View_PresetManager*>(folders)) manager->setModuleName(key);
    auto* selector = dynamic_cast<HB_View_PresetSelector*>(findControl("_ModulePresets"));
    // Must be read before the selector is handed this saver in the next call; afterwards the
    // answer would no longer tell whether the browser was already showing this saver's presets.
    const bool alreadyServing = selector && selector->getLinkedSaver() == this;
    if (selector) selector->setModulePresetList(key, this);
    if (auto* label = dynamic_cast<HB_View_Label*>(findControl("_PresetType")))
        label->setText(mModuleName.c_str());
    if (mClientPane)
    {
        // A hidden pane opens. A visible one closes if it was already serving this saver, so a
        // second click toggles it; if it was serving another saver it stays open and just changes
        // its content.
        if (!mClientPane->isVisible())
            mClientPane->setVisible(true);
        else if (alreadyServing)
            mClientPane->setVisible(false);
    }
    return false;
}

bool HB_View_PresetSaver::patchClick(vecT<float> point, uint32_t flags)
{
    HB_View_Interface* b = bridge();
    if (flags & kControl)
    {
        // With a format parameter the context click goes straight to the menu. Without one it is
        // looked up and connected on demand, and if the engine has none the click carries on below
        // as an ordinary or command click.
        if (getParamInfo(kPortFormat)) return presetOptionsMenu(point, flags) != 0;
        if (const HB_parameter* format = b ? b->findParameter(kEngineModule, "PForm") : nullptr)
        {
            connectParameter("Format", kEngineModule, "PForm", nullptr);
            // Connects the port directly if the connection by name has not given it a parameter,
            // so that the menu finds one.
            if (!getParamInfo(kPortFormat)) HB_FontControl::connectParameterPort(kPortFormat, format);
            return presetOptionsMenu(point, flags) != 0;
        }
    }
    // A plain click picks the dialog from the current patch format: 0, or no view interface, gives
    // the native one and any other value the one with the meta texts.
    if (!(flags & kCommand))
    {
        (b && b->getPatchFormat() != 0) ? saveVQPPatch() : saveNativePatch();
        return false;
    }
    quickSave(flags);
    return false;
}

void HB_View_PresetSaver::quickSave(uint32_t flags)
{
    ModulePresetList* list = findList(mModuleName);
    if (!list) return;
    // the list's save writes beside the old file and renames: a failed write keeps the preset
    if (list->getDatabase(ModulePresetList::kWriteAccess))
        list->savePatch(list->getCurrentPresetName(), true, false, nullptr);
    // Option is tested first, so with both keys held the list steps back. Flags 12 (command and
    // option) load the previous preset, 9 (command and shift) the next, and 8 alone stays on the
    // current one.
    if (flags & kOption)
        list->loadPreviousPreset();
    else if (flags & kShift)
        list->loadNextPreset();
}

// --- the info display's hint ---

bool HB_View_PresetSaver::mouseEnter(vecT<float> /*previous*/, vecT<float> /*point*/)
{
    HB_ViewMan* viewMan = getViewMan();
    HB_InfoDisplayRecord* record = viewMan ? viewMan->getInfoDisplayRecord(kHintRecord) : nullptr;
    if (!record) return true;
    record->setOwner("");
    record->setTitle("");
    // A saver bound to a parameter still counts as a patch saver here when its module name is the
    // patch list's.
    const bool patchSaver = !isModuleSaver() || mModuleName == kPatchList;
    record->setValueText(patchSaver ? "Save Preset" : mModuleName.c_str());
    viewMan->commitInfoDisplayRecord(kHintRecord, 1);
    return true;
}

void HB_View_PresetSaver::mouseExit(vecT<float> /*previous*/, vecT<float> /*point*/)
{
    HB_ViewMan* viewMan = getViewMan();
    HB_InfoDisplayRecord* record = viewMan ? viewMan->getInfoDisplayRecord(kHintRecord) : nullptr;
    if (!record) return;
    record->setOwner("");
    record->setTitle("");
    record->setValueText("");
    viewMan->commitInfoDisplayRecord(kHintRecord, 0);
}

// --- dialogs ---

std::string HB_View_PresetSaver::cleanDialogText(const std::string& text)
{
    // Unwanted characters go first and trimming comes second, so a control character at either end
    // cannot shield the spaces behind it. For example, two spaces, "My", code 1, " Pad", a space
    // and a line feed become "My Pad".
    std::string kept;
    for (const char c : text)
    {
        // Plain char may be signed: a UTF-8 byte such as 0xC3 would then read as -61, fall below
        // 32 and be dropped, which would destroy accented letters.
        const auto code = static_cast<unsigned char>(c);
        if ((code < 32 && c != '\t' && c != '\n' && c != '\r') || code == 127)
        {
            HB_STD::debugPrint("illegal code %d. ignored because it's < 32", static_cast<int>(code));
            continue;
        }
        kept.push_back(c);
    }
    size_t begin = 0, end = kept.size();
    // Text made up of white space alone moves begin up to end, the second loop does not run and
    // the result is empty, which the save callbacks take as no name.
    while (begin < end && isTrimmed(kept[begin]))
        ++begin;
    while (end > begin && isTrimmed(kept[end - 1]))
        --end;
    return kept.substr(begin, end - begin);
}

std::pair<std::string, int32_t> HB_View_PresetSaver::readMeta(const char* parameter) const
{
    HB_View_Interface* b = bridge();
    const HB_parameter* p = b ? b->findParameter(kEngineModule, parameter) : nullptr;
    const auto* text = p ? static_cast<const char*>(b->getParameterValue(p->paramNumber)) : nullptr;
    if (!p) return {"", 0};
    // A parameter that exists but has no text yet gives an empty string along with its real
    // capacity, so the dialog can still limit the field.
    return {text ? std::string(text) : std::string(), static_cast<int32_t>(std::max(p->maxValue, 0.f))};
}

void HB_View_PresetSaver::writeMeta(const char* parameter, const std::string& text)
{
    HB_View_Interface* b = bridge();
    if (const HB_parameter* p = b ? b->findParameter(kEngineModule, parameter) : nullptr)
        b->view_setParameter(p->paramNumber, text.c_str());
}

void HB_View_PresetSaver::saveVQPPatch()
{
    ModulePresetList* list = findList(kPatchList);
    // Write access and an editor are checked before the dialog opens, so nobody is asked for a
    // name that could not be saved.
    if (!list || !list->getDatabase(ModulePresetList::kWriteAccess) || !list->getEditor()) return;
    struct Meta
    {
        const char* parameter;
        const char* field;
        std::pair<std::string, int32_t> before;
    };
    // The author entry must stay first, because the restore after a failed save takes the author
    // from the front of this list.
    std::vector<Meta> metas = {{"MetaA", "Author", {}}, {"MetaD", "Description", {}}, {"MetaH", "Usage", {}}};
    PresetListEditor::DialogValues values{{"NameText", list->getSaveName(true, list->getCurrentPresetName())},
                                          {"NameSize", std::to_string(list->maxNameLength)}};
    for (Meta& meta : metas)
    {
        // The text read here serves twice: it fills the dialog field and is kept as the value to
        // put back if saving fails. The keys are built from the field name, so "Author" gives
        // "AuthorText" and "AuthorSize".
        meta.before = readMeta(meta.parameter);
        values[std::string(meta.field) + "Text"] = meta.before.first;
        values[std::string(meta.field) + "Size"] = std::to_string(meta.before.second);
    }
    list->getEditor()->showDialog(
        kVQPDialog, values,
        [this, metas](const std::string& button, const PresetListEditor::DialogValues& result)
        {
            const auto name = result.find("NameText");
            ModulePresetList* target = findList(kPatchList);
            if (button != "Save" || name == result.end() || !target) return;
            const std::string presetName = cleanDialogText(name->second);
            // Has to come before the loop below: an empty name then ends the save with no meta
            // text changed.
            if (presetName.empty()) return;
            for (const Meta& meta : metas)
            {
                const auto text = result.find(std::string(meta.field) + "Text");
                if (text == result.end()) continue;
                const std::string cleaned = cleanDialogText(text->second);
                writeMeta(meta.parameter, cleaned);
                if (std::strcmp(meta.parameter, "MetaA") == 0 && getViewMan())
                    getViewMan()->setAuthor(cleaned.c_str());
            }
            // The new texts are already in the engine's parameters at this point, so a false
            // result has to be followed by the restore. Fields the dialog did not return were not
            // changed, and writing their old text back leaves them the same.
            if (target->savePatch(presetName, false, false, nullptr)) return;
            // nothing was saved: the patch keeps the texts it had
            for (const Meta& meta : metas)
                writeMeta(meta.parameter, meta.before.first);
            if (getViewMan()) getViewMan()->setAuthor(metas.front().before.first.c_str());
        });
}

void HB_View_PresetSaver::saveNativePatch()
{
    ModulePresetList* list = findList(kPatchList);
    if (!list || !list->getDatabase(ModulePresetList::kWriteAccess) || !list->getEditor()) return;
    const PresetListEditor::DialogValues values{
        {"NameText", list->getSaveName(true, list->getCurrentPresetName())},
        {"NameSize", std::to_string(list->maxNameLength)}};
    list->getEditor()->showDialog(
        kNativeDialog, values,
        [this](const std::string& button, const PresetListEditor::DialogValues& result)
        {
            const auto name = result.find("NameText");
            ModulePresetList* target = findList(kPatchList);
            if (button != "Save" || name == result.end() || !target) return;
            const std::string presetName = cleanDialogText(name->second);
            // The result needs no check here: no parameter was changed before the save, so there
            // is nothing to put back.
            if (!presetName.empty()) target->savePatch(presetName, false, false, nullptr);
        });
}

void HB_View_PresetSaver::saveModule()
{
    const HB_parameter* p = getParamInfo(kPortModulePreset);
    ModulePresetList* list = p ? findList(p->longName) : nullptr;
    // A list can be found only through the view interface, so once this test has passed bridge()
    // is not null and is used below without a check.
    if (!list || !list->getEditor()) return;
    const char* current = static_cast<const char*>(bridge()->getParameterValue(p->paramNumber));
    // The list is told which parameter holds the preset's name before the dialog opens, so it is
    // known by the time the callback saves.
    list->setNameParameterId(p->paramNumber);
    // For a list named "Filter" the untranslated title becomes "Filter settings". The placeholder
    // must survive translation, or the name has nowhere to go.
    const std::string title = ModulePresetList::fillFields(getViewMan()->translate("{moduleName} settings"),
                                                           {{"{moduleName}", list->getName()}});
    const PresetListEditor::DialogValues values{{"TitleText", title},
                                                {"NameText", list->getSaveName(true, current ? current : "")},
                                                {"NameSize", std::to_string(list->maxNameLength)}};
    // The callback gets a copy of the name instead of the list pointer and looks the list up again
    // when a button is pressed; if the list is gone by then, nothing is saved.
    const std::string listName = list->getName();
    list->getEditor()->showDialog(
        kModuleDialog, values,
        [this, listName](const std::string& button, const PresetListEditor::DialogValues& result)
        {
            const auto name = result.find("NameText");
            ModulePresetList* target = findList(listName);
            if (button != "Save" || name == result.end() || !target) return;
            const std::string presetName = cleanDialogText(name->second);
            if (!presetName.empty()) target->saveModulePreset(presetName);
        });
}

// --- drawing ---

void HB_View_PresetSaver::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    const HB_Rect& b = getBounds();
    // Clip, colour and font set below last until restoreState at the end, so a return added in
    // between would leave them in force for whatever is drawn next.
    context->saveState();
    context->setClipRect(b);
    if (HB_Graphic* background = getGraphic(0)) background->draw(context, b, nullptr, nullptr, 1.f, 0.f, 1.f);
    // Painted over the graphic, so an opaque background colour hides it.
    if (HB_Colour* fill = getColour(kColourBackground))
    {
        context->setColour(fill);
        context->fillRect(b);
    }
    if (HB_Colour* border = getColour(kColourBorder))
    {
        context->setColour(border);
        context->strokeRect({b.x + 0.5f, b.y + 0.5f, b.w - 1.f, b.h - 1.f}, 1.f);
    }
    HB_Colour* text = getColour(kColourText);
    if (text && isModuleSaver())
    {
        context->setFont(getFont());
        context->setFontSize(getFontSize());
        context->setColour(text);
        const HB_Rect box{b.x, b.y + getFontVOffset(), b.w, b.h};
        // An empty name shows "none" with the font's alignment, while a real name uses the
        // control's own name alignment. Before any value arrives the member's initial text is
        // drawn.
        if (mPresetName.empty())
            context->drawText("none", box, getFontAlignment(), getFontVAlignment());
        else
            context->drawText(mPresetName.c_str(), box, mNameAlignment, mNameVAlignment);
    }
    context->restoreState();
}

// --- drops ---

HB_DragDrop::DropEvaluation HB_View_PresetSaver::evaluateDrop(HB_DragDrop::Session& session)
{
    HB_DragDrop::DropEvaluation answer;
    ModulePresetList* list = findList(mModuleName);
    if (!list) return answer;
    HB_Clipboard::Clipboard& clipboard = session.getClipboard();
    const HB_Clipboard::Filter files{HB_Clipboard::DataKind::File, list->getClipboardTypes(), std::nullopt};
    const std::vector<std::string> paths = clipboard.getPaths(files);
    // Both counts are needed: one matching file next to some other item gives one path but two
    // items, and is refused. They also guard getItem(0), which is evaluated only once there is
    // exactly one item.
    if (paths.size() != 1 || clipboard.getNumItems() != 1 ||
        clipboard.getItem(0)->checkCompatibility(*list) != 0)
        return answer;
    if (answer.chooseOperation(session, HB_DragDrop::kOperationGeneric, false) !=
        HB_DragDrop::kOperationGeneric)
        return answer;
    // Set after all the tests, so each early return above hands back the answer in its default
    // state, without a count or label.
    answer.count = 1;
    // The stem drops the folders and the last extension: "Bank/Warm.Pad.x" gives "Warm.Pad".
    const std::string stem = std::filesystem::path(paths.front()).stem().string();
    // The module case translates the label and fills in its fields here, so it leaves name and
    // value unset. The other two keep the placeholder in the label and pass its name and text
    // separately.
    switch (list->getClipboardType())
    {
    case HB_Clipboard::kModulePreset:
        answer.label =
            ModulePresetList::fillFields(getViewMan()->translate("Load {module} Preset '{presetName}'"),
                                         {{"{module}", mModuleName}, {"{presetName}", stem}});
        break;
    case HB_Clipboard::kTune:
        answer.label = "Load Tune File '{name}'";
        answer.name = "name";
        answer.value = stem;
        break;
    default:
        answer.label = "Load Preset '{presetName}'";
        answer.name = "presetName";
        answer.value = stem;
        break;
    }
    return answer;
}

bool HB_View_PresetSaver::handleDrop(HB_DragDrop::Session& session)
{
    ModulePresetList* list = findList(mModuleName);
    if (!list) return false;
    const std::vector<std::string> paths =
        session.getClipboard().getCompatiblePaths(*list, list->getClipboardTypes());
    // The list and the paths are fetched afresh, independently of evaluateDrop, so a drop that no
    // longer holds exactly one compatible file is refused here as well.
    if (paths.size() != 1) return false;
    list->loadPresetFromPath(paths.front());
    const std::string stem = std::filesystem::path(paths.front()).stem().string();
    // Keeps one place of the capacity free: a maximum of 32 leaves 31. The test for 0 prevents 0 -
    // 1 from turning into a huge size_t that would lift the limit.
    const size_t limit = list->maxNameLength > 0 ? list->maxNameLength - 1 : 0;
    // Sent after the load, so the name shown at the end is the dropped file's. The result is
    // ignored, since a patch saver has no parameter to receive it.
    setPortText(kPortModulePreset, HB_STD::truncateUtf8(stem, limit));
    return true;
}
