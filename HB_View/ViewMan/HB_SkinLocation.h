#pragma once
/* Where an editor finds its skin: a skin folder (one with "Scripts") in the user's data folder
   ($XDG_DATA_HOME, default ~/.local/share, under ostrel/<product>/Skin) wins over the one
   installed with the plug-in. Both format wrappers ask here, so they open the same skin. */

#include <filesystem>

class HB_ViewMan;

std::filesystem::path HB_findSkinFolder(const char* product, const std::filesystem::path& installed);
// Points the view manager's scripts, images and fonts at the skin folder (nothing when empty).
void HB_useSkinFolder(HB_ViewMan& viewMan, const std::filesystem::path& skin);
