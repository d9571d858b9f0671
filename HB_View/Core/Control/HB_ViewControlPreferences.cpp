// HB_ViewControl as a listener of its product's preferences: the editor registers its whole
// control tree once it is built, and a control that goes leaves every preference it listened to,
// since the preferences outlive it (they are shared by every editor of the product).
#include "Core/Control/HB_ViewControl.h"

#include "Core/Log/HB_STD_Log.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cstring>

namespace
{

constexpr uint32_t kScopeControl = 0, kScopeType = 1, kScopeAll = 4;

// The record's preference id: the record's kind (how message 75 reads it back, too).
int32_t preferenceId(const HB_PreferenceHandlerRecord& record)
{
    return static_cast<int32_t>(record.kind);
}

// The node's controls depth first: the node, its whole subtree, then (withSiblings) its following
// siblings and their subtrees.
template <class Visit> void forEachControl(HB_Tree* node, bool withSiblings, const Visit& visit)
{
    for (; node != nullptr; node = withSiblings ? node->getNextSibling() : nullptr)
    {
        if (HB_ViewControl* control = HB_ViewControl::controlOf(node)) visit(*control);
        forEachControl(node->getFirstChild(), true, visit);
    }
}

} // namespace

const char* HB_ViewControl::preferenceSection(const HB_PreferenceHandlerRecord& record) const
{
    switch (record.scope)
    {
    case kScopeControl:
        return getName();
    case kScopeType:
        return getTypeName();
    case kScopeAll:
        return "All";
    default:
        return nullptr;
    }
}

void HB_ViewControl::registerPreferenceListeners(bool withSiblings,
                                                 std::vector<const HB_PreferenceHandlerRecord*>* registered)
{
    forEachControl(this, withSiblings,
                   [registered](HB_ViewControl& c) { c.registerOwnPreferences(registered); });
}

void HB_ViewControl::registerOwnPreferences(std::vector<const HB_PreferenceHandlerRecord*>* registered)
{
    HB_ViewMan* viewMan = getViewMan();
    if (viewMan == nullptr) return;
    for (const HB_PreferenceHandlerRecord& record : collectPreferenceHandlers())
    {
        const char* section = preferenceSection(record);
        if (section == nullptr) continue; // no type name, or a scope of no section
        const int32_t id = preferenceId(record);
        if (viewMan->getPreference(section, record.name, id) == nullptr)
            viewMan->setPreference(section, record.name, record.defaultText, id,
                                   record.scope != kScopeControl ? kPreferenceDescribed : kPreferenceFromFile,
                                   false);
        if (registered && std::find(registered->begin(), registered->end(), &record) == registered->end())
            registered->push_back(&record);
        if (!hasPreferenceHandler(record.name)) continue;
        const bool listening = std::any_of(mPreferenceRegistrations.begin(), mPreferenceRegistrations.end(),
                                           [&](const PreferenceRegistration& r)
                                           { return r.record == &record && r.section == section; });
        if (listening) continue;
        viewMan->addPreferenceListener(section, record.name, id, this);
        mPreferenceRegistrations.push_back({section, &record});
    }
}

void HB_ViewControl::unregisterPreferenceListeners(bool withSiblings)
{
    forEachControl(this, withSiblings, [](HB_ViewControl& c) { c.unregisterOwnPreferences(true); });
}

void HB_ViewControl::unregisterOwnPreferences(bool log)
{
    HB_ViewMan* viewMan = getViewMan();
    for (const PreferenceRegistration& r : mPreferenceRegistrations)
    {
        if (log && r.record->scope == kScopeAll)
            HB_STD::debugPrint("unregister %s:PREFS_ALL:'%s' from prefs", getName(), r.record->name);
        else if (log && r.record->scope == kScopeType)
            HB_STD::debugPrint("unregister %s:%s:'%s' from prefs", getName(), r.section.c_str(),
                               r.record->name);
        else if (log)
            HB_STD::debugPrint("unregister %s:'%s' from prefs", getName(), r.record->name);
        if (viewMan)
            viewMan->removePreferenceListener(r.section.c_str(), r.record->name, preferenceId(*r.record),
                                              this);
    }
    mPreferenceRegistrations.clear();
}
