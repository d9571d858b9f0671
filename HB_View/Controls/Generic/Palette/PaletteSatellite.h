#pragma once
/* PaletteSatellite: a palette client that mirrors one group of one palette (its owner) in a
   second palette. It holds copies of the group's items; their flags follow the owner's entries
   and its item changes go to the owner's first client. The owner holds its satellites; a
   satellite stays attached to its target for its whole life. GUI thread only. */

#include "Core/Objects/HB_PaletteClient.h"

#include <string>

class HB_View_Palette;

class PaletteSatellite : public iPaletteClient
{
  public:
    bool isPersistentClient() const override { return false; }
    void updatePaletteItems() override;
    void itemValueChanged(int32_t id, int32_t value) override;
    void setup(HB_View_Palette* owner, int group, const std::string& name, HB_View_Palette* target);

    int getGroup() const { return mGroup; }
    HB_View_Palette* getTarget() const;

  private:
    HB_View_Palette* mOwner = nullptr; // borrowed: the owner holds this satellite
    int mGroup = -1;
    char mName[32] = {};
};
