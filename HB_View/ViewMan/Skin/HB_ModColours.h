#pragma once
/* The colours that mark a modulation source: the skin's "ModColour_" (or "ModHighlightColour_")
   colour named after the source's value text, else after its family ("Osc 12" gives "Osc"), else
   the prefix's "Default". Every key looked up is cached, a miss as null, until a skin colour goes
   (a skin switch deletes them all). GUI thread only. */

#include <cstdint>
#include <map>
#include <string>

class HB_Colour;
class HB_ViewMan;

class HB_ModColours
{
  public:
    explicit HB_ModColours(HB_ViewMan& viewMan) : mViewMan(viewMan) {}

    HB_Colour* get(int32_t parameter, float value);
    HB_Colour* getHighlight(int32_t parameter, float value);
    HB_Colour* getByPrefix(int32_t parameter, const char* prefix, float value);
    // A colour goes: no answer may name it, and another may now answer a cached miss.
    void forgetAll() { mCache.clear(); }

  private:
    HB_ViewMan& mViewMan;
    std::map<std::string, HB_Colour*> mCache; // null: looked up and not found
};
