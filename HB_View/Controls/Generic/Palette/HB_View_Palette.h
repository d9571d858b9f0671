#pragma once
/* HB_View_Palette: the control type "Palette", a tool palette showing the items of a client
   control (an iPaletteClient, Core/Objects/HB_PaletteClient.h) in titled groups of cells. The palette
   owns no engine state: every press, drag, wheel turn and menu choice goes back to its first
   client as an item id and a value, and the client decides and refreshes.

   The display list holds the palette's own group headings, then pointers into the first client's
   item list. That list belongs to the client: whenever it is no longer the list the display list
   was built from (another size or storage), the display list is built again before any use, so
   no pointer outlives the items it points at.

   Layout places each group's items cell by cell in a grid, groups flow left to right and wrap
   like words; the timer moves and fades entries towards their places at the rate of the
   "Animations" preference. A group can be mirrored in another palette by a PaletteSatellite.

   Files: HB_View_Palette.cpp (clients, display list, satellites, script lines),
   HB_View_PaletteLayout.cpp (layout, grid, animation), HB_View_PaletteDrawing.cpp,
   HB_View_PaletteInput.cpp (mouse, wheel, keys, hover, pop-ups), HB_View_PaletteMenus.cpp (the
   GUI editor's menu). GUI thread only. */

#include "Controls/Generic/Palette/PaletteSatellite.h"
#include "Core/Objects/HB_PaletteClient.h"
#include "Core/Control/HB_ViewControl.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class iInternalPaletteDrag;

class HB_View_Palette : public HB_ViewControl, public iPalette
{
  public:
    static constexpr int kMaxClients = 8;
    static constexpr int32_t kLayer = 101;
    enum ColourSlot : int
    {
        kColourBackground,
        kColourBorder,
        kColourHeaderBack,
        kColourCellBack,
        kColourCellBackSelect,
        kColourHeaderText,
        kColourCellText,
        kColourCellTextSelect,
        kNumColourSlots
    };
    enum GraphicSlot : int
    {
        kGraphicBackground = 0,
        kGraphicArrowDown = 10,
        kNumGraphicSlots = 11
    };
    // The GUI editor's commands: 5 in the low 16 bits, the command above.
    static constexpr int32_t kCommandShowGroup = 0x10005, kCommandLabel = 0x20005, kCommandAlign = 0x30005,
                             kCommandSpanColumns = 0x40005, kCommandSpanRows = 0x50005,
                             kCommandMoveGroup = 0x60005, kCommandClient = 16;

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_Palette(HB_ViewMan* viewMan, const HB_Rect* bounds);
    ~HB_View_Palette() override;

    const char* getTypeName() const override { return "Palette"; }
    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    int getProperties(HB_View_Property::Descriptor* descriptors) override
    {
        return getPropertyDescriptors(descriptors);
    }
    bool canWriteScript() const override { return true; }
    // A repeated click arrives as another press.
    bool acceptsFirstMouse(const vecT<float>*, uint32_t) override { return false; }
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>* p, uint32_t modifiers) override;
    void mouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* p, int phase) override;
    bool mouseEnter(vecT<float> previous, vecT<float> point) override;
    void mouseOver(vecT<float> previous, vecT<float> point) override;
    void mouseExit(vecT<float> previous, vecT<float> point) override;
    bool handleKeyEvent(int charCode, uint32_t modifiers) override;
    void timer() override;
    // Its cells glide and fade (unseen while hidden) until they rest; then the timer rests too,
    // shown or hidden, until a layout, a new list or a hover moves something again. A list its
    // client changed meanwhile is taken when the palette shows or draws.
    bool timerRestsWhileHidden() const override { return mAtRest && !displayListStale(); }
    bool timerRestsWhileShown() const override { return timerRestsWhileHidden(); }
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                            const HB_NativeMenuEntry* item) override;
    int32_t performEditMenu(vecT<float> point, bool popUp) override;
    void draw(HB_Context* context, const HB_Rect& area) override;
    // The drag image of an item dragged out of the palette.
    void drawRaised(HB_Context* context, const HB_Rect& area) override;
    int32_t getLayer() const override { return kLayer; }
    // The area of the drag image.
    void copyBounds(HB_Rect* out) const override { *out = mDragRect; }
    void outputProperties(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;

    // --- iPalette ---
    void refreshItems() override;
    // the items' states were rewritten behind the palette's back: the next tick fades them again
    void itemsTouched() { setAtRest(false); }
    void getGridSize(int32_t* columns, int32_t* rows) const override;
    void clientGone(iPaletteClient* client) override;

    // --- clients, display list, satellites (HB_View_Palette.cpp) ---
    // Detaches the client, then, when connect is set, attaches it in the first free slot.
    void connectClient(iPaletteClient* client, bool connect);
    iPaletteClient* getClient(int slot) const { return mClients[static_cast<size_t>(slot)]; }
    bool hasClient(const iPaletteClient* client) const;
    void setupItems();
    void buildGroupHeadings();
    void satelliteGroup(int group, HB_View_Palette* target);
    const std::vector<std::unique_ptr<PaletteSatellite>>& getSatellites() const { return mSatellites; }
    // The entries in display order: headings, then the first client's items.
    const std::vector<PaletteItem*>& getDisplayList();
    const std::vector<PaletteItem>& getHeadings() const { return mHeadings; }
    // "Default" 0, "One" 1 .. "Eight" 8; none for any other word.
    static std::optional<int32_t> parseSpanWord(const std::string& text);

    // --- layout and animation (HB_View_PaletteLayout.cpp) ---
    void layoutItems();
    // Cells of spanX × spanY that fit the palette; columns and rows of single cells when asked.
    int getGridCapacity(int spanX, int spanY, int* columns, int* rows) const;
    bool isAnimated() const { return mAnimate; }

    // --- input (HB_View_PaletteInput.cpp) ---
    // The display-list index of the entry at the point, or -1.
    int hitTest(vecT<float> point);
    std::vector<int> getStackIndices(int index);
    void bringToFrontInStack(PaletteItem* entry, bool select);
    int32_t openStackPopUp(int index, const vecT<float>* point, unsigned int modifiers, bool select);
    int32_t openItemMenu(int index, const vecT<float>* point, unsigned int modifiers);
    const PaletteItem* getHoveredEntry() const { return mHovered; }
    int32_t getPressedMomentaryId() const { return mPressedMomentaryId; }

    // Script settings; public as the property descriptors point at them.
    bool vertical = true;
    bool showHeadings = true;
    float headingHeight = 20.f;
    float headingFontSize = 12.f;
    float menuFontSize = 10.f;
    float labelFontSize = 8.f;
    float labelInsetX = 4.f;
    float labelInsetY = 4.f;
    float integerFontSize = 12.f;
    float integerLabelOffset = 10.f;
    int32_t defaultSpanX = 1;
    int32_t defaultSpanY = 1;
    float cellWidth = 20.f;
    float cellHeight = 20.f;
    float arrowSize = 10.f;
    float marginX = 2.f;
    float marginY = 1.f;
    float unselectedIconAlpha = 50.f;
    char graphicsPrefix[32] = "Palette_";

  private:
    void setAtRest(bool on);
    void timerWakes() override;
    // Every cell where its glide and fade end.
    void placeCellsAtOnce();
    struct StoredSetting
    {
        int32_t id;
        int32_t spanX = 0, spanY = 0, label = 0, valueAlign = 0;
    };
    // A group's cells, row-major, 0 free and 1 taken; grown with free cells on demand.
    struct GroupGrid
    {
        std::vector<uint8_t> cells;
        int32_t columns = 1;
        int32_t lastColumn = 0, lastRow = 0, lastSpanX = 1, lastSpanY = 1;
        void ensureCell(int32_t column, int32_t row);
        bool taken(int32_t column, int32_t row);
        bool free(int32_t column, int32_t row, int32_t sx, int32_t sy);
        void mark(int32_t column, int32_t row, int32_t sx, int32_t sy);
        int32_t usedRows();
        int32_t usedColumns();
        std::pair<int32_t, int32_t> place(int32_t spanX, int32_t spanY, int32_t band);
    };

    iPaletteClient* firstClient() const { return mClients[0]; }
    // True when the display list no longer points into the first client's item list.
    bool displayListStale() const;
    void clearDisplayList();
    StoredSetting& storedSetting(int32_t id);
    void applyStoredSettings();
    std::vector<int32_t> countGroupItems();
    int32_t spanOrDefault(int32_t span, int32_t fallback) const;
    float columnStep() const { return cellWidth + marginX; }
    float rowStep() const { return cellHeight + marginY; }
    float headingBand() const { return showHeadings ? headingHeight + marginY : 0.f; }
    // Drawing helpers (HB_View_PaletteDrawing.cpp).
    void drawHeading(HB_Context* context, PaletteItem& entry);
    void drawCell(HB_Context* context, PaletteItem& entry);
    void drawCellTexts(HB_Context* context, PaletteItem& entry);
    void setColourFaded(HB_Context* context, HB_Colour* colour, float opacity);
    HB_Graphic* findIcon(PaletteItem& entry);
    // Input helpers.
    void sendChange(int32_t id, int32_t value);
    iInternalPaletteDrag* dropTargetAt(vecT<float> point);
    void trackItemDrag(vecT<float> point);
    void dropItem(vecT<float> point);
    void hover(vecT<float> point);
    void collectEmptyPalettes(HB_ViewControl* from, std::vector<HB_View_Palette*>& out);
    void addClientMenuEntries(HB_ViewControl* from, int32_t menu, int& visited, int& found);

    // GUI thread only.
    bool mAnimate = true;
    bool mAtRest = false; // every cell in place and faded in: its ticks have nothing to move
    bool mLayoutMade = false;
    HB_Rect mLayoutBounds{};
    std::array<iPaletteClient*, kMaxClients> mClients{}; // borrowed; slot 0 is shown
    std::vector<std::unique_ptr<PaletteSatellite>> mSatellites;
    std::vector<PaletteItem*> mDisplayList;  // borrowed: mHeadings, then the first client's items
    const PaletteItem* mBuiltFrom = nullptr; // the client list's storage and size at the last build
    size_t mBuiltSize = 0;
    PaletteItem* mHovered = nullptr;
    int mPressedIndex = -1;
    vecT<float> mPressPoint{};
    bool mHandlerTracking = false;
    bool mDragPending = false;
    bool mDragOverlay = false;
    int32_t mPressedMomentaryId = -1;
    HB_Rect mDragRect{};
    std::vector<PaletteItem> mHeadings;
    int32_t mMenuGroup = -1;
    uint32_t mShownGroups = 0xFFFFFFFFu;
    std::vector<StoredSetting> mStoredSettings;
    bool mSettingsPending = false;
};
