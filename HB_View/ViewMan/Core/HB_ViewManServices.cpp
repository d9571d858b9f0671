// Small services of the view manager: layout clients, resource folders, the state of the preset
// system, the window notifications and the types on its own clipboard.

#include "Core/HB_STD_Log.h"
#include "Core/HB_ViewControl.h"
#include "Core/HB_View_Interface.h"
#include "Exchange/HB_ArchiveReceiver.h"
#include "PresetDB/HB_PresetDatabase.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace
{

constexpr uint32_t kWindowMessageMask = 2048;
constexpr HB_AOMessage kMsgWindowDetached = 200;
constexpr HB_AOMessage kMsgWindowAttached = 201;

} // namespace

void HB_ViewMan::addLayoutClient(HB_LayoutClient* client)
{
    if (client) mLayoutClients.push_back(client);
}

void HB_ViewMan::removeLayoutClient(HB_LayoutClient* client)
{
    std::erase(mLayoutClients, client);
}

void HB_ViewMan::notifyLayoutClients()
{
    for (HB_LayoutClient* client : std::vector<HB_LayoutClient*>(mLayoutClients))
        client->layoutBeforeRepaint();
}

void HB_ViewMan::createResourceFolder(const std::string& basePath, const std::string& name, int32_t number)
{
    const fs::path path = fs::path(basePath) / name;
    std::error_code error;
    if (fs::exists(fs::status(path, error)))
    {
        setResourceFolderPath(number, path.string());
        return;
    }
    fs::create_directories(path, error);
    if (error)
    {
        HB_STD::debugPrint("ERROR: could not create %s folder at %s\n", name.c_str(), path.c_str());
        clearResourceFolderPath(number);
        return;
    }
    HB_STD::debugPrint("created %s folder at %s\n", name.c_str(), path.c_str());
    setResourceFolderPath(number, path.string());
}

void HB_ViewMan::setResourceFolderPath(int32_t number, const std::string& path)
{
    mResourceFolderPaths[number] = path;
}

void HB_ViewMan::clearResourceFolderPath(int32_t number)
{
    mResourceFolderPaths.erase(number);
}

std::string HB_ViewMan::getResourceFolderPath(int32_t number) const
{
    const auto found = mResourceFolderPaths.find(number);
    return found == mResourceFolderPaths.end() ? std::string() : found->second;
}

const HB_Tags::Description* HB_ViewMan::getPresetTags()
{
    ModulePresetList* list = mViewInterface ? mViewInterface->getModulePresetList("Presets") : nullptr;
    HB_Presets::Database* database = list ? list->getDatabase(ModulePresetList::kReadAccess) : nullptr;
    return database ? &database->getTagsDescription() : nullptr;
}

bool HB_ViewMan::isPresetSystemBusy()
{
    if (mDropReceiver && mDropReceiver->isOperationRunning()) return true;
    if (!mRunningReceivers.empty()) return true;
    ModulePresetList* list = mViewInterface ? mViewInterface->getModulePresetList("Presets") : nullptr;
    return !list || !list->getDatabase(ModulePresetList::kWriteAccess);
}

void HB_ViewMan::notifyWindowAttached()
{
    if (HB_ViewControl* root = getRootControl()) root->broadcastMessage(kWindowMessageMask, kMsgWindowAttached, 0, nullptr);
}

void HB_ViewMan::notifyWindowDetached()
{
    if (HB_ViewControl* root = getRootControl()) root->broadcastMessage(kWindowMessageMask, kMsgWindowDetached, 0, nullptr);
    if (mViewInterface) mViewInterface->editorDetached();
}

std::unordered_set<HB_Clipboard::Type> HB_ViewMan::getClipboardTypes()
{
    return mClipboard.getTypes();
}
