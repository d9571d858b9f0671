#pragma once
/* HB_View_ColourView ("ColourView"): the skin designer's view of one named colour or gradient of
   the skin. It paints the current colour over a transparency checker and, for a gradient in the
   main-editor mode, one draggable handle per element. It serves as a colour rider of the GUI
   editor (messages 108 and 109), as a free view whose "Red", "Green", "Blue" and "Alpha" listen
   ports drive other controls, and as the main colour editor, which grows to one square per
   element and fills a palette with the skin's colours (its iPaletteClient side).

   The colours belong to the view manager (or to their gradient); the view borrows the current,
   the blinking and the listener's colours. The selected element is an index into the current
   colour's elements: it is dropped whenever the current colour changes and checked against the
   element count before use. GUI thread only. */

#include "Core/Objects/HB_PaletteClient.h"
#include "Core/Control/HB_ViewControl.h"
#include "Drawing/HB_Colour.h"

#include <array>
#include <memory>
#include <vector>

class HB_ColourSwatch;

class HB_View_ColourView : public HB_ViewControl, public iPaletteClient
{
  public:
    static constexpr HB_AOMessage kMessageColourChanged = 57;
    static constexpr HB_AOMessage kMessageOfferColour = 58;
    static constexpr HB_AOMessage kMessageShowColour = 108;
    static constexpr HB_AOMessage kMessageColourChosen = 109;
    static constexpr int32_t kItemMainEditor = 0x10005; // edit-menu command 5, argument 1
    static constexpr int32_t kCommandChooseColour = 18;

    enum Filter
    {
        kEditable,
        kDefault,
        kFull,
        kAlpha,
        kSingle,
        kGradient,
        kNotMini,
        kLabels,
        kSortHue,
        kNumFilters
    };
    // Tool items 0..10 (ids = Filter values, then the two scroll buttons), colour cells from 100.
    static constexpr int32_t kItemScrollUp = 9, kItemScrollDown = 10;
    static constexpr int32_t kFirstCell = 100, kNumCells = 256;

    HB_View_ColourView(HB_ViewMan* viewMan, const HB_Rect* bounds);
    ~HB_View_ColourView() override;

    const char* getTypeName() const override { return "ColourView"; }
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    void setListenPortLink(int i, ListenLink* link) override;
    void listenerValueChanged(int listenPort, const void* value, const HB_PortDescriptor* provider) override;
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>* p, uint32_t modifiers) override;
    void mouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* p, int phase) override;
    bool mouseEnter(vecT<float> previous, vecT<float> point) override;
    void mouseOver(vecT<float> previous, vecT<float> point) override;
    void mouseExit(vecT<float> previous, vecT<float> point) override;
    void timer() override;
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen, const HB_NativeMenuEntry* item) override;
    void draw(HB_Context* context, const HB_Rect& area) override;
    void outputControl(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    void setColourAndSelect(HB_Colour* colour, int i) override;
    int32_t performEditMenu(vecT<float> point, bool popUp) override;

    // --- the view (HB_View_ColourView.cpp) ---
    // Makes the colour (or none) current and tells the palette, the followers and the listener.
    void selectColour(HB_Colour* colour, bool refreshPalette = true);
    // Pushes the current colour to the linked controls, the info display and the main-editor layout.
    void updateEditor();
    // Component 0-2 red, green, blue, 3 alpha, 5-7 hue, saturation, value; into every element.
    void applyComponent(const HB_Colour* source, int component);
    // Blinks the colour wherever the skin uses it; null stops the blink.
    void startFlash(HB_Colour* colour);
    void stopFlash();
    void createPalette(float x, float y, float width, float height);
    void layoutHandles();
    // The handle nearest the point within the handle radius plus 4, earlier first; -1 none.
    int hitHandle(vecT<float> point);
    void setMainEditor(bool on) { mMainEditor = on; }

    HB_Colour* getCurrentColour() const { return mCurrentColour; }
    // The selected element while the current colour has it, else null.
    HB_Colour* getSelectedElementColour() const;
    int getSelectedElement() const { return mSelectedElement; }
    int getDraggedElement() const { return mDraggedElement; }
    bool isMainEditor() const { return mMainEditor; }
    bool isHSVMode() const { return mHSVMode; }
    const std::vector<vecT<float>>& getHandlePositions() const { return mHandlePositions; }
    HB_Colour* getFlashColour() const { return mFlashColour; }
    int32_t getFlashCounter() const { return mFlashCounter; }

    // --- palette items, filters and mousing (HB_View_ColourViewPalette.cpp) ---
    // The colour cells' handler: a hovered colour blinks; a context click offers copy, paste, delete.
    class ColourPaletteMousing : public iPaletteMouseHandler
    {
      public:
        explicit ColourPaletteMousing(HB_View_ColourView& view) : mView(view) {}
        bool acceptsMouseDown(uint32_t flags, const PaletteItem& item) override;
        int32_t handleMouseDown(vecT<float> point, uint32_t flags, PaletteItem& item) override;
        void mouseEntered(PaletteItem& item) override;
        void mouseExited(PaletteItem& item) override;

      private:
        HB_View_ColourView& mView;
    };
    void buildPaletteItems();
    void updatePaletteItems() override;
    void itemValueChanged(int32_t id, int32_t value) override;
    bool getFilter(Filter f) const { return mFilters[static_cast<size_t>(f)]; }
    int32_t getPaletteScrollRow() const { return mPaletteScrollRow; }
    int32_t getPaletteScrollStep() const { return mPaletteScrollStep; }
    PaletteItem* findPaletteItem(int32_t id);

    // --- menus, gradients and clipboard texts (HB_View_ColourViewMenus.cpp) ---
    void performContextMenu(vecT<float> point, uint32_t flags);
    void newColour();
    void newGradient();
    void duplicateColour();
    // Asks for the current colour's new name; the answer goes to renameColourTo.
    void renameColour();
    void renameColourTo(HB_Colour* colour, const char* name);
    void deleteColour(HB_Colour* colour);
    void addGradientElement(bool fromClipboard, float location);
    void sortGradientElements();
    void deleteGradientElement(int index);
    void setRotation(int rotation);
    void copyHexColour(HB_Colour* colour);
    void pasteHexColour(HB_Colour* target);
    void pasteHexIntoCurrent();
    void copyFullGradient();
    void pasteFullGradient();
    bool clipboardHoldsHexColour();
    bool clipboardHoldsFullGradient();
    // The location under a point of the view (the context click's), clamped to 0..1.
    float locationAt(vecT<float> point) const;

  private:
    bool isRedLinked() const;
    bool showsHandles() const;
    void showInfo();
    void recomputeHSV();
    void layoutSliderRows(float width, int numElements);
    void offerColour(HB_Object* sender, void* data);
    void stepFlash();
    void restoreFlashColour();
    HB_Colour* wheelCandidate(HB_Colour* from, bool forward);
    void setCurrentColour(HB_Colour* colour);
    void renameEnded(int32_t result);
    void broadcastFollowers(HB_Colour* colour);
    // Strip of the element handles: top and span of location 0..1.
    void handleStrip(float* top, float* span) const;
    std::vector<HB_Colour*> collectPaletteColours();
    void addColourListItems(HB_Menu::Menu& menu);
    void assignCell(PaletteItem& item, HB_Colour* colour);

    std::array<ListenLink*, 4> mLinks{}; // borrowed: what the "Red", "Green", "Blue" and "Alpha" ports follow
    vecT<float> mContextPoint{0.f, 0.f};
    HB_Colour* mCurrentColour = nullptr;      // borrowed from the view manager's colours
    HB_ViewControl* mListenerControl = nullptr; // borrowed; forgotten when it goes
    int32_t mListenerNumber = 0;
    bool mHSVMode = false;
    bool mMainEditor = false;
    std::array<bool, kNumFilters> mFilters{false, false, false, false, false, false, true, true, false};
    int32_t mPaletteScrollRow = 0;
    int32_t mPaletteScrollStep = 1;
    bool mPointerOver = false;
    vecT<float> mPointerPoint{0.f, 0.f};
    int32_t mSelectedElement = -1;
    int32_t mDraggedElement = -1;
    std::vector<vecT<float>> mHandlePositions;
    float mHandleRadius = 6.f;
    float mHandleRingWidth = 1.5f;
    std::unique_ptr<ColourPaletteMousing> mPaletteMousing;
    std::vector<std::unique_ptr<HB_ColourSwatch>> mSwatches; // one per colour cell, made on first use
    int32_t mFlashCounter = 0;
    HB_Colour mFlashBackup;
    HB_Colour* mFlashColour = nullptr; // borrowed
    char mRenameBuffer[33] = {};       // a 32-byte text and its end
    HB_Colour* mRenameColour = nullptr;
    std::weak_ptr<void> mRenameLife;
};
