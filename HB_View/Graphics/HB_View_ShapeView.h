#pragma once
/* HB_View_ShapeView: the shape lab, the skin designer's workbench for one procedural shape of the
   skin at a time. Three previews (value 0, the listened value at the listened preview size, value
   1), a row of parameter cells dragged or wheeled to change the shape's parameters, and a row of
   colour cells whose menus assign the skin's colours to the shape's slots. A right click elsewhere
   opens the lab's own menu (HB_View_ShapeViewMenus.cpp): new shapes of every kind, any shape of the
   skin, colours, a background tile and drawing options.

   The lab stores nothing of its own: the shape it shows belongs to the view manager's graphic
   list, and every edit goes straight into the shape, which writes itself when the skin is saved.
   GUI thread only. */

#include "Core/Control/HB_ViewControl.h"

#include <array>
#include <memory>

class HB_Shape;

class HB_View_ShapeView : public HB_ViewControl
{
  public:
    static constexpr HB_AOMessage kMessageGraphicChanged = 55;  // data: the graphic
    static constexpr HB_AOMessage kMessageColourRequest = 108;  // to a colour editor: value slot, data colour
    static constexpr HB_AOMessage kMessageColourAssigned = 109; // from a colour editor: value slot, data colour
    static constexpr int kColourEditors = 16;
    enum ListenPort
    {
        kListenValue,
        kListenPreviewWidth,
        kListenPreviewHeight,
        kListenPrevGraphic,
        kListenNextGraphic,
        kNumListenPorts
    };
    // Path tolerance in pixels, by toleranceSetting: "Off", 1/16, 1/8, 1/4, 1/2.
    static constexpr std::array<float, 5> kPathTolerances = {0.f, 0.0625f, 0.125f, 0.25f, 0.5f};

    HB_View_ShapeView(HB_ViewMan* viewMan, const HB_Rect* bounds);
    ~HB_View_ShapeView() override;

    const char* getTypeName() const override { return "ShapeEditView"; }
    bool canWriteScript() const override { return true; } // nothing beyond the base's lines
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    void listenerValueChanged(int listenPort, const void* value, const HB_PortDescriptor*) override;
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>* p, uint32_t modifiers) override;
    // The wheel edits the parameter under the pointer and never goes on to the parent.
    void mouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* p, int phase) override;
    bool mouseEnter(vecT<float> previous, vecT<float> point) override;
    void mouseOver(vecT<float> previous, vecT<float> point) override;
    void mouseExit(vecT<float> previous, vecT<float> point) override;
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen, const HB_NativeMenuEntry* item) override;
    void draw(HB_Context* context, const HB_Rect& area) override;
    void boundsChanged() override;
    void invalidate() override;
    // Assigns a colour (null clears) to a slot of the shape shown; nothing without a shape.
    void setColourAndSelect(HB_Colour* colour, int slot) override;

    // Pushes the shape's colours to the inspector's colour editors "*i*Col_Co1" .. "*i*Col_Co16".
    virtual void updateColourEditors();
    // Steps through the skin's editable shapes in case-insensitive name order, wrapping.
    void showNextShape();
    void showPreviousShape();
    void selectShape(HB_Shape* shape);
    void runColourMenu(vecT<float> point, int slot);
    void runShapeLabMenu(vecT<float> point);

    HB_Shape* getShape() const { return mShape; }
    HB_Graphic* getBackgroundSquare() const { return mBackgroundSquare; }
    HB_Context* getOffscreen() const { return mOffscreen.get(); }
    const HB_Rect& getLeftPreview() const { return mLeftPreview; }
    const HB_Rect& getCentrePreview() const { return mCentrePreview; }
    const HB_Rect& getRightPreview() const { return mRightPreview; }
    const HB_Rect& getParameterStrip() const { return mParameterStrip; }
    const HB_Rect& getColourStrip() const { return mColourStrip; }
    // The centre preview as the preview size inputs shrink it.
    HB_Rect centreDrawingRect() const;
    int getHoveredColour() const { return mHoveredColour; }
    int getToleranceSetting() const { return mToleranceSetting; }
    bool isSupersized() const { return mSupersized; }
    bool prefersNativeDrawing() const { return mPreferNativeDrawing; }
    bool isBenchmarking() const { return mBenchmark; }
    // Cell of p in a strip of n cells: clamped to 0..n - 1; -1 without cells.
    static int cellIndex(const HB_Rect& strip, int n, vecT<float> p);

  private:
    void stepShape(bool forward);
    float previewSide() const { return mCentrePreview.w; }
    void resizeShapeToPreview();
    void announce(HB_Shape* shape);
    void paintPreviews(HB_Context* target);
    void paintBenchmark(HB_Context* target, const HB_Rect& rect, int points, int dropped, int64_t started);
    void paintCells(HB_Context* window);
    // Slots shown as "invisible" or "trans white" while a colour cell is hovered; answers the colours
    // to put back.
    std::array<HB_Colour*, 96> highlightHoveredColour(int count);
    void restoreColours(const std::array<HB_Colour*, 96>& kept, int count);
    void createShape(int kind);
    void toggleSupersize();
    void addColourSlotMenus(int32_t parent);
    void addShapeMenus(int32_t parent);
    void addSquareMenu(int32_t parent);
    void addOptionItems(int32_t parent);

    HB_Shape* mShape = nullptr;              // borrowed from the view manager's graphic list
    HB_Graphic* mBackgroundSquare = nullptr; // borrowed
    HB_Rect mLeftPreview, mCentrePreview, mRightPreview, mParameterStrip, mColourStrip;
    float mValue = 0.f;
    float mPreviewWidth = 0.f;
    float mPreviewHeight = 0.f;
    int32_t mHoveredColour = -1;
    int32_t mParameterCount = 0;
    int32_t mDraggedParameter = 0;
    vecT<float> mLastMouse;
    std::unique_ptr<HB_Context> mOffscreen;
    bool mPreferNativeDrawing = false;
    bool mSupersized = false;
    bool mBenchmark = false;
    int32_t mToleranceSetting = 2;
    bool mPainting = false; // the paint's own slot changes must not ask for another paint
};
