#pragma once
/* HB_Font: one TrueType file of the skin, a named GUI object with the file's path, a table from
   8-bit character codes to glyph numbers and, once a drawing context has opened it, the platform
   font (released through the hook when the font goes).

   All fonts of a skin form one shared font list, built from the fonts folder (the view manager's
   resource path of kind 5) by its first user and deleted by its last: text-showing controls
   acquire it when made and release it when destroyed. GUI thread only. */

#include "Core/Objects/HB_GuiObject.h"

#include <cstdint>
#include <string>

class HB_ViewMan;

class HB_Font : public HB_GuiObject
{
  public:
    using ReleaseHook = void (*)(HB_Font*);

    HB_Font(const std::string& name, const std::string& path);
    ~HB_Font() override;

    const std::string& getPath() const { return mPath; }
    uint16_t getGlyph(unsigned char c) const { return mGlyphs[c]; }
    void setGlyph(unsigned char c, uint16_t glyph) { mGlyphs[c] = glyph; }
    void* getPlatformFont() const { return mPlatformFont; }
    // The font takes a platform font and calls the hook with itself when it is destroyed.
    void setPlatformFont(void* font, ReleaseHook release);
    // The file gave no platform font: it is not opened again.
    void setPlatformFontFailed() { mPlatformFontFailed = true; }
    bool hasPlatformFontFailed() const { return mPlatformFontFailed; }

    // The shared list: the first user builds it from the view manager's fonts folder.
    static HB_Font* acquireFontList(HB_ViewMan* viewMan);
    static void releaseFontList(); // the last user deletes it
    static HB_Font* getFontList() { return sFirst; }
    static HB_Font* findFont(const char* name); // exact name; null when none
    static int32_t getFontListUsers() { return sUsers; }

  private:
    static void buildFontList(const std::string& folder);

    std::string mPath;
    void* mPlatformFont = nullptr; // owned through the release hook
    ReleaseHook mRelease = nullptr;
    bool mPlatformFontFailed = false;
    uint16_t mGlyphs[256];

    static HB_Font* sFirst; // owned, with its sibling chain
    static int32_t sUsers;
};
