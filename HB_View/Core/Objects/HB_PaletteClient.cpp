#include "Core/Objects/HB_PaletteClient.h"

iPaletteClient::~iPaletteClient()
{
    if (mPalette) mPalette->clientGone(this);
}

std::vector<PaletteItem>& iPaletteClient::getPaletteItems()
{
    updatePaletteItems();
    return mPaletteItems;
}

void iPaletteClient::refreshPalette()
{
    if (mPalette) mPalette->refreshItems();
}
