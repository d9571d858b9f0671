/*
 * Translates between graphic path names and their fixed indexes through one constant table, in
 * which a row's position is its index. Both directions fall back to row 0 instead of failing, and
 * names match case-sensitively.
 */
#include "ViewMan/Skin/HB_GraphicPaths.h"

#include <array>
#include <cstring>

namespace
{

struct GraphicPath
{
    const char* name;
    // Unused slots are null, so find() tests each one before comparing.
    std::array<const char*, 2> alternatives;
};

// Written as path='%d' in skins: never renumber.
constexpr GraphicPath kGraphicPaths[HB_GraphicPaths::kCount] = {
    {"no path", {}},
    {"Shapes", {}},
    {"Controls", {}},
    {"Panes", {"Panels"}},
    {"Animations", {}},
    {"Icons", {"Logos"}},
    {"Stickers", {}},
    {"Other", {}},
    {"Stacks", {}},
    {"Cursors", {}},
    {"Modulators", {"Mods", "Modulation"}},
    {"Generators", {}},
    {"Effects", {}},
    {"Routing", {"Grids"}},
    {"Matrix", {"Modulation Matrix", "ModMatrix"}},
    {"Palettes", {}},
    {"Performance", {"PitchGlides"}},
    {"Textures", {}},
};

} // namespace

int HB_GraphicPaths::find(const char* name)
{
    if (!name) return 0;
    for (int k = 0; k < kCount; ++k)
    {
        // Both "Modulators" and "Mods" give 10, while getName(10) gives only "Modulators".
        if (std::strcmp(kGraphicPaths[k].name, name) == 0) return k;
        for (const char* alternative : kGraphicPaths[k].alternatives)
            if (alternative && std::strcmp(alternative, name) == 0) return k;
    }
    return 0;
}

const char* HB_GraphicPaths::getName(int index)
{
    return index >= 0 && index < kCount ? kGraphicPaths[index].name : kGraphicPaths[0].name;
}
