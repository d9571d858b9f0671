#pragma once
// The factory bank as recipes: each preset's metadata, the keys it is played on, the modules it
// places in the voice and FX grids and the values it changes from the init patch. The writer
// (Quenta3_FactoryBankTest.cpp, on request: Q3_WRITE_FACTORY_BANK=1 for the whole bank, or a list
// of preset names separated by commas for just those) turns them into preset files through the
// engine's own patch writer; the tests read the written files back.

#include <string>
#include <vector>

namespace q3bank
{

// A module moved into a cell of its grid and switched on; it reads the column it stands in.
struct Cell
{
    const char* module;
    int row;
    int column;
};

// A line of the patch text: "Section/Name" and the value as the patch text writes it.
struct Setting
{
    const char* line;
    const char* value;
};

struct Recipe
{
    const char* name;
    const char* categories; // the header's category list ("Bass:Sub")
    const char* features;
    const char* character;
    const char* description; // says what the sound is: the browser's free-text search reads it
    const char* usage;       // what it is for, a line
    int lowKey, highKey; // the range a player uses it in
    std::vector<Cell> voiceCells;
    std::vector<Cell> fxCells;
    std::vector<Setting> settings;
};

inline constexpr const char* kBankName = "Factory";
inline constexpr const char* kBankAuthor = "Quenta3 Sound Team";
inline constexpr const char* kBankFolder = "Projects/Quenta3/Presets/Factory";

const std::vector<Recipe>& factoryRecipes();

} // namespace q3bank
