#pragma once
/* UNO_Curve_EditController: the controller of the Edit mode. It edits one curve together with up
   to three guide curves (drawn behind it or edited in its place) and offers the pointer, segment,
   warp and paint tool chains and the Edit mode's function tools.

   Guide state: hidden; shown (drawn, the curve edited); editing (the guide edited, the curve
   drawn behind). editingGuide is only set while guideShown is. */

#include "Controls/CurveEditor/Controllers/UNO_CurveDrawing.h"
#include "Controls/CurveEditor/Controllers/UNO_Curve_BaseController.h"

class HB_Colour;
struct UNO_EditTools;

class UNO_Curve_EditController : public UNO_Curve_BaseController
{
  public:
    // Slots of the view's colour table the controller reads (the view's order).
    enum ColourSlot
    {
        kSlotBackground = 0,
        kSlotLine = 7,
        kSlotGuide1 = 16,
        kSlotGuide2 = 17,
        kSlotGuide3 = 18,
    };
    static constexpr int kLoopStartGraphicSlot = 3, kLoopEndGraphicSlot = 4;

    void prepare(HB_ViewMan* viewMan, const std::vector<HB_Colour*>& colours,
                 const std::vector<HB_Graphic*>& graphics) override;
    void setFrame(const HB_Rect& rect, UnoSpline::Array* curve, UnoSpline::Array* secondCurve, float visibleStart,
                  float visibleEnd) override;
    CurveFrame* getActiveFrame(vecT<float> position, ToolChain* chain) override;
    bool handleKey(int key, uint32_t modifiers) override;
    // The context menu (UNO_Curve_EditControllerMenu.cpp).
    bool buildContextMenu(vecT<float> position, std::vector<int32_t>& codes,
                          std::map<int32_t, std::string>& titles) override;
    void draw(HB_Context* context) override;
    bool setToolCode(int32_t code, int32_t value) override;
    void updatePaletteItems(std::vector<PaletteItem>& items) override;
    UnoSpline::Array* getActiveCurve() override;
    UnoSpline::Array* getCurve() override { return curveFrame.curve; }
    int getGuideIndex() override { return guideShown ? guideIndex : -1; }
    // Info texts for a single selected point.
    virtual void updatePointText();

    // The view's guide curves (borrowed; they live as long as the view).
    void setGuides(std::vector<UnoSpline::Array*> guideCurves) { guides = std::move(guideCurves); }
    void showGuide(int i);
    void hideGuide();
    void toggleGuideEditing();

    bool isInitialised() const { return initialised; }
    bool isGuideShown() const { return guideShown; }
    bool isEditingGuide() const { return editingGuide; }
    const CurveFrame& getCurveFrame() const { return curveFrame; }
    // How the edited frame and the frame behind it are drawn; filled by prepare.
    const CurveStyle& getCurveStyle() const { return curveStyle; }
    const CurveStyle& getOtherStyle() const { return otherStyle; }

  protected:
    void setupEditToolChains();
    // The selection, shaping, envelope and loop actions (UNO_EditActions.cpp).
    void setupEditActions();
    CurveFrame& editedFrame() { return editingGuide ? guideFrame : curveFrame; }
    void applyColourRule();
    // What a paste would bring: one read of the editor's and the system's clipboard.
    int32_t classifyPasteClipboard();
    bool handleGuideKey(int key, uint32_t modifiers);

    bool initialised = false;
    std::vector<UnoSpline::Array*> guides; // borrowed: the view's guide records
    CurveFrame curveFrame, guideFrame;
    // borrowed: the view's colour slots or the view manager's named colours
    HB_Colour* lineColour = nullptr;
    HB_Colour* guide1Colour = nullptr;
    HB_Colour* guide2Colour = nullptr;
    HB_Colour* guide3Colour = nullptr;
    HB_Colour* backgroundColour = nullptr;
    HB_Colour* editedCurveColour = nullptr; // the guide's colour while a guide is edited
    CurveStyle curveStyle, otherStyle;
    bool showHandles = false;
    bool guideShown = false;
    bool editingGuide = false;
    int32_t guideIndex = 0;
    // The controller's own edit tools; shared_ptr so this header needs only their name.
    std::shared_ptr<UNO_EditTools> editTools;
};
