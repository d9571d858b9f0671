/*
 * Copies one group's items out of an owner palette and offers them to a target palette as an
 * ordinary client. State flows one way and edits the other: visible, enabled and checked flags are
 * read from the owner's entries, while value changes go to the owner's first client. setup has to
 * run first, since without an owner neither direction does anything.
 */
#include "Controls/Generic/Palette/PaletteSatellite.h"

#include "Controls/Generic/Palette/HB_View_Palette.h"

#include <cstdio>

HB_View_Palette* PaletteSatellite::getTarget() const
{
    return dynamic_cast<HB_View_Palette*>(getPalette());
}

void PaletteSatellite::setup(HB_View_Palette* owner, int group, const std::string& name,
                             HB_View_Palette* target)
{
    mOwner = owner;
    mGroup = group;
    std::snprintf(mName, sizeof mName, "%s", name.c_str());
    for (const PaletteItem* entry : owner->getDisplayList())
        if (entry->group == group && entry->kind != PaletteItem::kKindHeading)
        {
            mPaletteItems.push_back(*entry);
            // The copies form the satellite's only group, so they are renumbered to 0.
            mPaletteItems.back().group = 0;
        }
    mGroupNames.push_back(mName);
    target->connectClient(this, true);
}

void PaletteSatellite::updatePaletteItems()
{
    if (!mOwner) return;
    // The owner's client refreshes its own items first; otherwise the loop below would copy old
    // flags.
    if (iPaletteClient* client = mOwner->getClient(0))
    {
        client->updatePaletteItems();
        mOwner->itemsTouched();
    }
    const std::vector<PaletteItem*>& entries = mOwner->getDisplayList();
    for (PaletteItem& item : mPaletteItems)
        for (const PaletteItem* entry : entries)
            if (entry->kind != PaletteItem::kKindHeading && entry->id == item.id)
            {
                item.visible = entry->visible, item.enabled = entry->enabled, item.checked = entry->checked;
                break;
            }
}

void PaletteSatellite::itemValueChanged(int32_t id, int32_t value)
{
    if (mOwner)
        if (iPaletteClient* client = mOwner->getClient(0)) client->itemValueChanged(id, value);
    if (HB_View_Palette* target = getTarget()) target->refreshItems();
}
