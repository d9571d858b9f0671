#pragma once
/* Where one editor window finds its skin's files, by kind: 3 the Scripts folder, 4 the Images
   folder, 5 the fonts, 6 the main skin script, 7 the editor set-up script, 8 the preferences
   menu script, 9 the inject script; and the numbered resource folders of the product's data.
   GUI thread only. */

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>

inline constexpr int kResourceScripts = 3;
inline constexpr int kResourceImages = 4;
inline constexpr int kResourceFonts = 5;
inline constexpr int kResourceMainSkin = 6;
inline constexpr int kResourceEditorSetup = 7;
inline constexpr int kResourceInject = 9;

class HB_ResourcePaths
{
  public:
    // Empty when no path is set.
    std::optional<std::string> getResourcePath(int kind) const;
    void setResourcePath(int kind, const std::string& path) { mPaths[kind] = path; }
    void clearResourcePath(int kind) { mPaths.erase(kind); }
    // Sets the kind's path to the Scripts folder joined with fileName when it is unset.
    void setDefaultResourcePath(int kind, const char* fileName);
    // The resource file of that kind, "wb+" or "rb"; null without a path.
    FILE* openFile(int kind, bool write) const;

    // Uses whatever is at base/name (a plain file too), else creates the folder; empty on failure.
    void createResourceFolder(const std::string& basePath, const std::string& name, int32_t number);
    void setResourceFolderPath(int32_t number, const std::string& path) { mFolders[number] = path; }
    void clearResourceFolderPath(int32_t number) { mFolders.erase(number); }
    std::string getResourceFolderPath(int32_t number) const;

  private:
    std::map<int, std::string> mPaths;
    std::map<int32_t, std::string> mFolders;
};
