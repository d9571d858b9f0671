// Small services of the view manager: layout clients, the state of the preset system, the window
// notifications and the types on its own clipboard.

#include "Core/Control/HB_ViewControl.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Exchange/HB_ArchiveReceiver.h"
#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Core/HB_ViewManImpl.h"

#include <algorithm>
#include <utility>

namespace
{

constexpr uint32_t kWindowMessageMask = 2048;
constexpr HB_AOMessage kMsgWindowDetached = 200;
constexpr HB_AOMessage kMsgWindowAttached = 201;

} // namespace

void HB_ViewMan::addLayoutClient(HB_LayoutClient* client)
{
    if (!client) return;
    mImpl->layoutClients.push_back(client);
    mImpl->layoutPassAsked = true; // its first layout
}

void HB_ViewMan::removeLayoutClient(HB_LayoutClient* client)
{
    std::erase(mImpl->layoutClients, client);
}

void HB_ViewMan::askForLayoutPass()
{
    mImpl->layoutPassAsked = true;
}

void HB_LayoutClient::askForLayout(HB_ViewMan* viewMan)
{
    if (viewMan) viewMan->askForLayoutPass();
}

void HB_ViewMan::notifyLayoutClients()
{
    if (!std::exchange(mImpl->layoutPassAsked, false)) return; // at rest: no client is read
    // a pass over a copy, as a client's layout may add or remove clients; the copy's buffer is
    // kept, so a tick allocates nothing (a pass from inside a pass makes its own)
    std::vector<HB_LayoutClient*> pass = std::move(mImpl->layoutPass);
    pass.assign(mImpl->layoutClients.begin(), mImpl->layoutClients.end());
    for (HB_LayoutClient* client : pass) client->layoutBeforeRepaint();
    mImpl->layoutPass = std::move(pass);
}

const HB_Tags::Description* HB_ViewMan::getPresetTags()
{
    ModulePresetList* list = mViewInterface ? mViewInterface->getModulePresetList("Presets") : nullptr;
    HB_Presets::Database* database = list ? list->getDatabase(ModulePresetList::kReadAccess) : nullptr;
    return database ? &database->getTagsDescription() : nullptr;
}

bool HB_ViewMan::isPresetSystemBusy()
{
    if (mDrops.isOperationRunning()) return true;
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
