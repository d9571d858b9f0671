/*
 * Builds the lists of modulation sources offered by the selectors and the scope from one constant
 * table. The scope list starts as a copy of the selector list and appends the matrix slots, so an
 * edit to the table reaches both menus. Registration hands them to HB_ValueMenu, one under a name
 * alone, the other under a name and the product name. An entry's value, not its position,
 * identifies the source: moving an entry changes the display, renumbering it changes what is
 * selected.
 */
#include "Engine/Quenta3_ModulationMenus.h"

#include "Core/Format/HB_STD_Format.h"
#include "Engine/Quenta3_PluginDefinitions.h"

namespace
{

constexpr int32_t kSeparator = -1;
constexpr int32_t kMatrixSlots = 32;
constexpr int32_t kFirstSlotValue = 42; // the scope's matrix entries follow the 42 sources

// clang-format off
constexpr HB_ValueMenuEntry kModulationEntries[] = {
    {0, "none"},
    {kSeparator, "-"},
    {26, "Envelope 1"}, {27, "Envelope 2"}, {28, "Envelope 3"}, {29, "Envelope 4"},
    {18, "LFO 1"}, {19, "LFO 2"}, {20, "LFO 3"}, {21, "LFO 4"},
    {22, "MSEG 1"}, {23, "MSEG 2"}, {24, "MSEG 3"}, {25, "MSEG 4"},
    {kSeparator, "-"},
    {1, "Mod Wheel"}, {2, "Pitch Wheel"}, {13, "Pressure"}, {10, "Velocity"}, {7, "Key Follow"},
    {8, "Gate"}, {9, "Trigger"}, {12, "Hold Pedal"}, {11, "Release"},
    {3, "Control A"}, {4, "Control B"}, {5, "Control C"}, {6, "Control D"},
    {kSeparator, "-"},
    {14, "Constant"}, {16, "Alternate"}, {15, "Random"}, {17, "Mod Noise"},
    {kSeparator, "-"},
    {34, "Mapper 1"}, {35, "Mapper 2"}, {36, "Mapper 3"}, {37, "Mapper 4"},
    {30, "Math 1"}, {31, "Math 2"}, {32, "Math 3"}, {33, "Math 4"},
    {38, "Pitch 1"}, {39, "Pitch 2"}, {40, "Pitch 3"}, {41, "Pitch 4"},
};
// clang-format on
static_assert(std::size(kModulationEntries) == 46);

} // namespace

std::vector<HB_ValueMenuEntry> Quenta3_modulationMenuEntries()
{
    return {std::begin(kModulationEntries), std::end(kModulationEntries)};
}

std::vector<HB_ValueMenuEntry> Quenta3_scopeMenuEntries()
{
    std::vector<HB_ValueMenuEntry> entries = Quenta3_modulationMenuEntries();
    entries.push_back({kSeparator, "-"});
    for (int32_t k = 1; k <= kMatrixSlots; ++k)
    {
        // The label counts from 1 and the values from 42, hence the minus one: k = 32 gives 42 +
        // 32 - 1 = 73 for "MM32:Dest1".
        HB_ValueMenuEntry entry{kFirstSlotValue + k - 1, {}};
        HB_STD::sprintv(entry.text, "MM%d:Dest1", k);
        entries.push_back(entry);
    }
    return entries;
}

void Quenta3_registerModulationMenus()
{
    HB_ValueMenu::add(kQuenta3ModulationMenu, Quenta3_modulationMenuEntries());
    HB_ValueMenu::addForOwner(kQuenta3ScopeMenu, kQuenta3ProductName, Quenta3_scopeMenuEntries());
}
