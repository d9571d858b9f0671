#pragma once
/* The palette contract. A palette control lays out, draws and hit-tests a list of items that its
   client fills: the client keeps the item list and the group names, refreshes the items whenever
   the palette asks for them (getPaletteItems runs updatePaletteItems first), and hears of clicks
   and toggles through itemValueChanged. An item may name a mouse handler that the palette consults
   for presses on it and tells of the pointer entering and leaving it.

   The palette and its client point at each other without owning: whichever goes first detaches
   the other. GUI thread only. */

#include "Core/Objects/HB_Rect.h"

#include <cstdint>
#include <string>
#include <vector>

class HB_Graphic;
class HB_GuiObject;
class iPaletteClient;
class iPaletteMouseHandler;

struct PaletteItem
{
    // What a press, the wheel and the drawing do with the item.
    static constexpr int32_t kKindHeading = 1; // made by the palette only
    static constexpr int32_t kKindPlain = 2;
    static constexpr int32_t kKindSwitch = 3; // reports the inverted checked state
    static constexpr int32_t kKindToggle = 4; // as kKindSwitch, its cell highlighted while checked
    static constexpr int32_t kKindChoice = 5; // a menu of choiceNames; value indexes them
    static constexpr int32_t kKindPush = 6;   // each click reports value 1
    static constexpr int32_t kKindNumber = 7; // a vertical drag and the wheel step value
    static constexpr int32_t kKindSeparator = 8;

    int32_t id = 0;
    int32_t group = 0;
    char name[32] = {};
    bool visible = false;
    bool enabled = false;
    bool checked = false;
    int32_t kind = 0;
    int32_t spanX = 0, spanY = 0; // outside 1..8: the palette's default span
    int32_t label = 0;            // name position: 0 default, 1 top, 2 middle, 3 bottom
    int32_t valueAlign = 0;       // 0 default, 1 left, 2 centre, 3 right
    bool stackHead = false, stackMember = false, stackFront = false; // members follow their head
    const char (*choiceNames)[32] = nullptr;                         // borrowed; ended by an empty name
    int32_t minimum = 0, maximum = 0, value = 0;                     // choice and number items
    // Written by the palette: the cell in view units, where it moves to, its fade.
    float x = 0.f, y = 0.f, width = 0.f, height = 0.f;
    float targetX = 0.f, targetY = 0.f;
    float opacity = 0.f;
    float graphicValue = 0.f;       // the icon's phase, dipped to 0 on hover
    HB_Graphic* graphic = nullptr;  // borrowed; none: the palette draws its prefix graphic of the name
    HB_GuiObject* object = nullptr; // borrowed
    char dragKind[32] = {};
    bool draggable = false;
    iPaletteMouseHandler* mouseHandler = nullptr; // borrowed from the client
};

// What a client needs of its palette.
class iPalette
{
  public:
    virtual ~iPalette() = default;
    // Lays the client's items out again and redraws.
    virtual void refreshItems() = 0;
    // Whole cell columns and rows that fit the palette.
    virtual void getGridSize(int32_t* columns, int32_t* rows) const = 0;
    // The client is going: the palette forgets it.
    virtual void clientGone(iPaletteClient* client) = 0;
};

class iPaletteMouseHandler
{
  public:
    virtual ~iPaletteMouseHandler() = default;
    // True when the handler takes the press instead of the palette's own handling.
    virtual bool acceptsMouseDown(uint32_t /*flags*/, const PaletteItem& /*item*/) { return false; }
    // Non-zero starts a drag of the item.
    virtual int32_t handleMouseDown(vecT<float> /*point*/, uint32_t /*flags*/, PaletteItem& /*item*/)
    {
        return 0;
    }
    virtual void handleMouseDrag(vecT<float> /*point*/, uint32_t /*flags*/, PaletteItem& /*item*/) {}
    virtual void handleMouseUp(vecT<float> /*point*/, uint32_t /*flags*/, PaletteItem& /*item*/) {}
    virtual void mouseEntered(PaletteItem& /*item*/) {}
    virtual void mouseMoved(PaletteItem& /*item*/) {}
    virtual void mouseExited(PaletteItem& /*item*/) {}
};

class iPaletteClient
{
  public:
    iPaletteClient() = default;
    iPaletteClient(const iPaletteClient&) = delete;
    iPaletteClient& operator=(const iPaletteClient&) = delete;
    virtual ~iPaletteClient();

    virtual bool isPersistentClient() const { return true; }
    // The items, brought up to date first.
    virtual std::vector<PaletteItem>& getPaletteItems();
    // The items as they stand: a palette checks that the list it points into is still this one.
    const std::vector<PaletteItem>& peekPaletteItems() const { return mPaletteItems; }
    virtual const std::vector<std::string>& getGroupNames() const { return mGroupNames; }
    virtual iPalette* getPalette() const { return mPalette; }
    virtual bool handlePaletteKeyEvent(int /*charCode*/, uint32_t /*modifiers*/) { return false; }
    virtual void updatePaletteItems() {}
    virtual void itemValueChanged(int32_t /*id*/, int32_t /*value*/) {}

    void refreshPalette();
    // Called by the palette when it takes or drops this client.
    void attachPalette(iPalette* palette) { mPalette = palette; }
    void detachPalette() { mPalette = nullptr; }

  protected:
    std::vector<PaletteItem> mPaletteItems;
    std::vector<std::string> mGroupNames;

  private:
    iPalette* mPalette = nullptr; // borrowed
};
