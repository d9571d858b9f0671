#pragma once
/* Where an editor finds its skin, first match wins:
   1. the user's own: $XDG_DATA_HOME (default ~/.local/share)/ostrel/<product>/Skin;
   2. the one installed with the plug-in, beside the module that holds this code: a VST3 bundle's
      Contents/Resources/Skin, or "<product>.skin" next to a single-file plug-in;
   3. the fallback the caller names (the build's copy, for programs that link the editor
      statically).
   A skin folder counts when it holds "Scripts". Both format wrappers ask here. */

#include <filesystem>

class HB_ViewMan;

std::filesystem::path HB_findSkinFolder(const char* product, const std::filesystem::path& fallback);
// The folder of the module (shared object or program) that holds this code.
std::filesystem::path HB_moduleFolder();
// Points the view manager's scripts, images and fonts at the skin folder (nothing when empty).
void HB_useSkinFolder(HB_ViewMan& viewMan, const std::filesystem::path& skin);
