#pragma once
/* The view manager's graphics: the list that owns every graphic of the window (the first graphic
   is its head, later ones the head's siblings; deleting the head deletes them all), the skin
   variant that look-ups prefer, and the settings images are pre-rendered and written with.
   GUI thread only. */

#include <cstdint>

class HB_Graphic;
class HB_ObjectHost;

class HB_GraphicList
{
  public:
    HB_GraphicList() = default;
    ~HB_GraphicList();
    HB_GraphicList(const HB_GraphicList&) = delete;
    HB_GraphicList& operator=(const HB_GraphicList&) = delete;

    // By name in the current skin variant, then in variant 0; each hit counts a look-up.
    HB_Graphic* find(const char* name);
    // Takes ownership, registers the graphic at the host and appends it.
    void add(HB_Graphic* graphic, HB_ObjectHost* host);
    HB_Graphic* getHead() const { return mHead; }
    // Deletes every graphic; they leave their host themselves, so this runs before the host goes.
    void clear();

    int skinVariant = 0;
    int graphicsGamma = 2;            // 0..4; 2 leaves images as they are
    bool loadOnAttach = false;        // image graphics load when a control attaches them
    bool writingBackupScript = false; // graphics leave out their size lines meanwhile

  private:
    HB_Graphic* mHead = nullptr; // owned with its sibling chain
};
