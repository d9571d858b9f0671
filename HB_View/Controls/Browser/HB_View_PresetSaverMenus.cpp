// HB_View_PresetSaver: the module options menu, the save-format menu, the preset entries both
// menus (and the module selector) list, and the module saver's copy, paste, reveal and load.

#include "Controls/Browser/HB_View_PresetSaver.h"

#include "Core/Params/HB_ParamValue.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Engine/Instances/HB_ProcessDescription.h"
#include "Files/HB_DesktopFiles.h"
#include "Files/HB_SpecialFolders.h"
#include "PresetDB/Manager/HB_PresetTypes.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "PresetList/Folders/PresetMergedFSFolder.h"
#include "ViewMan/Menus/HB_Menu.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <fmt/format.h>

#include <climits>
#include <cstring>

namespace
{

constexpr size_t kAllRows = INT_MAX;

// The display name, with the sub-folder below the top folder's root in brackets when a
// neighbour shows the same name.
std::string presetEntryTitle(const std::vector<PresetListItem*>& items, size_t i, const PresetFolder* top)
{
    const std::string& name = items[i]->getDisplayName();
    const bool clash = (i > 0 && items[i - 1]->getDisplayName() == name) ||
                       (i + 1 < items.size() && items[i + 1]->getDisplayName() == name);
    if (!clash) return name;
    const auto* merged = dynamic_cast<const PresetMergedFSFolder*>(top);
    if (!merged)
    {
        HB_STD::debugPrintText("ERROR: Could not find root path for module");
        return name;
    }
    const std::filesystem::path root = merged->getDirectory().parent_path(), path = items[i]->getPath();
    auto r = root.begin();
    auto p = path.begin();
    for (; r != root.end() && p != path.end() && *r == *p; ++r, ++p)
    {
    }
    if (std::distance(p, path.end()) < 2) return name;
    return name + " [" + p->string() + "]";
}

void addFolderEntries(HB_Menu::Menu& menu, ModulePresetList& list, PresetFolder* folder,
                      const PresetFolder* top, const std::function<void(const std::string&)>& onPick)
{
    list.setSelectedFolder(folder, false);
    const std::vector<PresetListItem*> items = list.getItems(kAllRows);
    for (size_t i = 0; i < items.size(); ++i)
    {
        const std::string path = items[i]->getPath().string();
        menu.addAction(presetEntryTitle(items, i, top), true, [onPick, path] { onPick(path); });
    }
    if (const size_t more = list.getNumItemsBeyondLimit(kAllRows))
        menu.addAction(fmt::format("... {} more", more), true, [] {})->setEnabled(false);
}

} // namespace

void HB_View_PresetSaver::addPresetMenuEntries(HB_Menu::Menu& menu, ModulePresetList& list,
                                               const std::function<void(const std::string&)>& onPick)
{
    const bool hadItems = !list.getItems(kAllRows).empty();
    const std::vector<PresetFolder*> tops =
        list.getRootFolder() ? list.getRootFolder()->getChildren() : std::vector<PresetFolder*>{};
    if (tops.size() != 1) return;
    PresetFolder* top = tops.front();
    const std::vector<PresetFolder*> subFolders = top->getChildren();
    bool separated = false, anySubmenu = false;
    if (subFolders.empty() && hadItems)
    {
        menu.addSeparator();
        separated = true;
    }
    for (PresetFolder* sub : subFolders)
    {
        list.setSelectedFolder(sub, false);
        if (list.getItems(kAllRows).empty() && list.getNumItemsBeyondLimit(kAllRows) == 0) continue;
        if (!anySubmenu)
        {
            menu.addSeparator();
            separated = true;
        }
        anySubmenu = true;
        addFolderEntries(*menu.addSubMenu(sub->getName(), true, nullptr), list, sub, top, onPick);
    }
    if (anySubmenu || (!separated && hadItems && !subFolders.empty())) menu.addSeparator();
    addFolderEntries(menu, list, top, top, onPick);
}

int32_t HB_View_PresetSaver::moduleOptionsMenu(vecT<float> point, uint32_t flags)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return 0;
    HB_Menu::Menu menu(viewMan, 0);
    if (mCanCopyPaste)
    {
        menu.addAction("Copy", [this] { copy(); });
        HB_View_Interface* b = bridge();
        menu.addAction("Paste", [this] { paste(); })
            ->setEnabled(b && b->canPasteModulePreset(mModuleShortName.c_str(), mModuleShortName.size()));
    }
    const HB_parameter* p = getParamInfo(kPortModulePreset);
    if (p && mModuleName != kPatchList && std::strcmp(p->longName, "Tuning") != 0 && mCanSave)
        menu.addAction(ModulePresetList::fillFields(viewMan->translate("Save {name} settings"),
                                                    {{"{name}", p->longName}}),
                       true, [this] { saveModule(); });
    if (!mModuleName.empty()) menu.addAction("Show in File Manager", [this] { showInFinder(); });
    if (ModulePresetList* list = findList(mModuleName))
    {
        list->setSelectedFolder(list->getRootFolder(), false);
        list->restoreSelectedFolder(false);
        addPresetMenuEntries(menu, *list, [this](const std::string& path) { loadModulePreset(path); });
    }
    if (getParamInfo(kPortLockable))
    {
        menu.addSeparator();
        addParameterMenuItems(&menu);
    }
    return viewMan->showMenuAt(point, static_cast<int32_t>(flags), menu);
}

int32_t HB_View_PresetSaver::presetOptionsMenu(vecT<float> point, uint32_t flags)
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* b = bridge();
    const HB_parameter* format = getParamInfo(kPortFormat);
    if (!viewMan || !b || !format) return 0;
    HB_Menu::Menu menu(viewMan, 0);
    const int32_t current = b->getPatchFormat();
    const std::string extension = b->getPresetFileExtension();
    for (int32_t v = 0; static_cast<float>(v) <= format->maxValue; ++v)
    {
        const std::string text =
            b->getValueStringForValue(format->paramNumber, HB_ParamValue::fromInt(v), 0).value;
        if ((text == "nksf" || text == "nksfx") && !b->allowsNksfxFormat()) continue;
        HB_Menu::Action* entry = menu.addAction(text, true,
                                                [this, v]
                                                {
                                                    const float value = static_cast<float>(v);
                                                    if (!getParamInfo(kPortFormat)) return;
                                                    setAndSendParameterValue(kPortFormat, &value);
                                                    if (bridge()) bridge()->setPatchFormat(v);
                                                });
        entry->setCheckable();
        entry->setChecked(v == current);
        if (text == "native" && (extension == "vqp" || extension == "vuv")) entry->setEnabled(false);
    }
    HB_ViewControl* tagPane = findControl("TagPane");
    ModulePresetList* list = findList(mModuleName);
    if (tagPane && list)
    {
        menu.addSeparator();
        const bool shown = tagPane->isVisible();
        menu.addAction(shown ? "Close Tags" : "Tag this Patch",
                       [tagPane, shown] { tagPane->setVisible(!shown); })
            ->setEnabled(list->getDatabase(ModulePresetList::kWriteAccess) != nullptr);
    }
    return viewMan->showMenuAt(point, static_cast<int32_t>(flags), menu);
}

void HB_View_PresetSaver::copy()
{
    HB_STD::debugPrintText("void HB_View_PresetSaver::copy()");
    if (HB_View_Interface* b = bridge())
        b->copyModulePresetToClipboard(mModuleShortName.c_str(), mModuleShortName.size(), mPresetName);
}

void HB_View_PresetSaver::paste()
{
    HB_View_Interface* b = bridge();
    if (!b || !b->canPasteModulePreset(mModuleShortName.c_str(), mModuleShortName.size())) return;
    const std::optional<std::string> name =
        b->pasteModulePreset(mModuleShortName.c_str(), mModuleShortName.size(), 1, 1);
    if (name) setAndSendParameterValue(kPortModulePreset, name->c_str());
}

void HB_View_PresetSaver::loadModulePreset(const std::string& path)
{
    ModulePresetList* list = findList(mModuleName);
    if (!list) return;
    list->loadPresetFromPath(path);
    setPortText(kPortModulePreset, std::filesystem::path(path).stem().string());
}

void HB_View_PresetSaver::showInFinder()
{
    HB_View_Interface* b = bridge();
    if (mModuleName.empty() || !b) return;
    if (ModulePresetList* list = findList(mModuleName); list && !mPresetName.empty())
    {
        std::filesystem::path found;
        for (PresetListItem* item : list->getItems(0))
            if (item->getName() == mPresetName) found = item->getPath();
        std::error_code error;
        if (!found.empty() && std::filesystem::exists(found, error))
        {
            HB_FilesystemSupport::selectInFileViewer(found);
            return;
        }
    }
    HB_ProcessDescription description{};
    b->getProcessDescription(description);
    const HB_parameter* p = getParamInfo(kPortModulePreset);
    const bool tuning = p && std::strcmp(p->longName, "Tuning") == 0 && mModuleName != kPatchList;
    const HB_OptionalPath base =
        SFindDirectoryForDefinition(tuning ? kFolderTunefiles : kFolderModules, 1, &description, 0);
    if (!base) return;
    const std::filesystem::path folder =
        tuning ? *base / "User" : *base / presetTypeFromModuleLongName(mModuleName) / "User";
    std::error_code error;
    if (std::filesystem::exists(folder, error)) HB_FilesystemSupport::selectInFileViewer(folder);
}
