// HB_ViewMan: the graphic chooser menu, value-to-string registration and
// the product's named command lists, and the copy and paste sessions on the clipboard.
#include "ViewMan/Core/HB_ViewMan.h"

#include "Core/Objects/HB_Commands.h"
#include "Drawing/HB_Graphic.h"
#include "Exchange/HB_CopyPasteSession.h"
#include "Model/HB_ValueMenu.h"
#include "Model/HB_ValueToString.h"
#include "Scripts/HB_View_ControlsRegistrar.h"
#include "ViewMan/Skin/HB_GraphicPaths.h"
#include "ViewMan/Core/HB_ViewInstanceRecord.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <strings.h>
#include <vector>

// Offers the graphics whose selection flag is set, sorted by name without regard to case, each in
// the submenu of its path. Every item carries the same itemId, so the graphic passed with it is
// what tells the items apart.
void HB_ViewMan::addGraphicMenu(int32_t parent, int32_t itemId)
{
    std::vector<HB_Graphic*> graphics;
    for (HB_Tree* node = mGraphicList.getHead(); node; node = node->getNextSibling())
        if (auto* graphic = dynamic_cast<HB_Graphic*>(node); graphic && graphic->getSelectionFlag())
            graphics.push_back(graphic);
    std::stable_sort(graphics.begin(), graphics.end(),
                     [](HB_Graphic* a, HB_Graphic* b) { return strcasecmp(a->getName(), b->getName()) < 0; });
    auto pathOf = [](HB_Graphic* g)
    {
        // Indexes outside the table fall back to 0, the parent menu itself, so submenu is not read
        // out of range.
        const int path = g->getPathIndex();
        return path > 0 && path < HB_GraphicPaths::kCount ? path : 0;
    };
    std::array<int32_t, HB_GraphicPaths::kCount> submenu{};
    submenu[0] = parent;
    for (int path = 1; path < HB_GraphicPaths::kCount; ++path)
    {
        // A path without graphics gets no empty submenu; its slot just repeats the parent.
        const bool used =
            std::any_of(graphics.begin(), graphics.end(), [&](HB_Graphic* g) { return pathOf(g) == path; });
        submenu[static_cast<size_t>(path)] =
            used ? addNativeSubMenu(parent, HB_GraphicPaths::getName(path), nullptr, false) : parent;
    }
    for (HB_Graphic* g : graphics)
    {
        // A graphic with children is shown by its first child. If that child is no HB_Graphic the
        // cast gives null, and the graphic serves as its own icon.
        auto* icon = g->getFirstChild() ? dynamic_cast<HB_Graphic*>(g->getFirstChild()) : g;
        addNativeMenuItem(submenu[static_cast<size_t>(pathOf(g))], itemId, g->getName(), icon ? icon : g, 0,
                          g);
    }
}

void HB_ViewMan::registerValueToString(HB_ValueToString::Converter* converter)
{
    if (mRegistry)
        mRegistry->registerValueToString(converter); // takes it over
    else
        delete converter;
}

HB_ValueToString::Converter* HB_ViewMan::findValueToString(const char* name)
{
    return mRegistry ? mRegistry->findValueToString(name) : nullptr;
}

const HB_ValueMenu* HB_ViewMan::findValueMenu(const char* name)
{
    HB_ViewInstanceRecord* record = getInstanceRecord();
    // A menu registered under the instance record's name wins over one of the same name registered
    // without an owner.
    if (const HB_ValueMenu* own = record ? HB_ValueMenu::lookup(name, record->getName()) : nullptr) return own;
    return HB_ValueMenu::lookup(name, nullptr);
}

namespace HB_Commands
{

const NamedCommand* findObjectCommand(HB_ViewMan* viewMan, const char* commandName)
{
    HB_ViewInstanceRecord* record = viewMan ? viewMan->getInstanceRecord() : nullptr;
    if (!record || !commandName) return nullptr;
    return lookupNamedCommand(commandName, record->getName());
}

} // namespace HB_Commands

std::shared_ptr<HB::Copy::Session> HB_ViewMan::createCopySession()
{
    // The member does not keep the session alive. Callers share one session while somebody holds
    // it, and the first call after the last holder lets go makes a new one.
    if (auto alive = mCopySession.lock()) return alive;
    auto session = HB::Copy::makeSession(&mClipboard);
    mCopySession = session;
    return session;
}

std::shared_ptr<HB::Paste::Session> HB_ViewMan::createPasteSession()
{
    if (auto alive = mPasteSession.lock()) return alive;
    auto session = HB::Paste::makeSession(&mClipboard);
    mPasteSession = session;
    return session;
}
