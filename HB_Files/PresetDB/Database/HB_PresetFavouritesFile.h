#pragma once
// The favourites file (JSON, ".ostrel-fav"): the maker and product that wrote it and, for every
// exported mark ("Junk", "Favourite N"), the presets that carried it by database folder, name
// and extension. Written through a file of its own beside the target that is renamed into place,
// so a failed write leaves the old file whole. Reading it changes nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace HB_Presets
{

struct FavouritesApplyResult
{
    std::vector<int32_t> marks; // the marks whose member was found, in the order tried
    int32_t unchangedCount = 0;
    int32_t missingCount = 0;
    int32_t changedCount = 0;           // given (or, when only checking, to be given) the target mark
    std::optional<std::string> message; // the file was rejected or unreadable
};

struct FavouritesFileInfo
{
    std::string manufacturer;
    std::string mainProduct;
    std::string subProduct;
    std::vector<int32_t> marks; // by member name order; -1 for a name that is no mark
    std::optional<std::string> error;
};

// 0 for "Junk", N for "Favourite N" with N from 1 to 99, else -1.
int32_t favouriteMarkFromName(const std::string& name);

FavouritesFileInfo readFavouritesFile(const std::string& path);

} // namespace HB_Presets
