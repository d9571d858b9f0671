#pragma once
/* Graphics: the skin graphics that are drawn rather than decoded.

   HB_Shape is a graphic drawn procedurally for a value 0..1: a table of 96 borrowed colour slots
   pointing into the skin's colour tree, named numeric parameters that the shape lab drags, and
   the script lines for both. Kinds: the round shapes (HB_ShapeRound), the rectangular shapes
   (HB_ShapeRect), the two test shapes (HB_TestShapes), the cell automaton (HB_CellShape) and the
   SVG graphic (HB_View_SVG, read by HB_SvgReader; curves to and from SVG in HB_CurveSVG). Graphic
   stacks (HB_View_StackElement, HB_View_StackGraphic, HB_View_StackLayers) compose graphics into
   layered pictures. Everything here runs on the GUI thread. */

#include "Drawing/HB_Graphic.h"
#include "Drawing/HB_PathGeometry.h"

#include <cstddef>
#include <vector>

class HB_Colour;
class HB_Context;

class HB_Shape : public HB_Graphic
{
  public:
    static constexpr int kMaxColours = 96;
    static constexpr uint32_t kFlagShape = 0x00400000;
    static constexpr HB_AOMessage kMessageColourChanged = 57; // data: the colour

    HB_Shape(HB_ViewMan* viewMan, int themeNumber);

    // Builds the kind a GRAPHIC line's type names (exact, case-sensitive); null when none does.
    static HB_Shape* create(const char* typeName, HB_ViewMan* viewMan, int themeNumber);

    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    void outputProperties(FILE* file) override;
    void setProperty(const char* name, int id, const char* value) override;

    virtual int getNumColours() = 0;
    virtual HB_Colour* getColour(int i) { return i >= 0 && i < kMaxColours ? mColours[i] : nullptr; }
    virtual void setColour(int i, HB_Colour* colour); // borrowed: the skin's colour tree owns it
    virtual bool isColourUsed(int) { return false; }
    virtual void getColourLabel(int i, char* buffer, size_t size);

    // Descriptor-based by default; kinds with fixed lists override all three.
    virtual int getParameterCount();
    virtual const char* getParameterName(int i);
    virtual void adjustParameter(int i, float delta);
    int findParameter(const char* name);

    virtual int buildOutline(vec2*, const HB_Rect&, int /*capacity*/, float /*value*/) { return 0; }

  protected:
    static void describe(HB_View_Property::Descriptor& d, const char* name, float* value, float min, float max,
                         float defaultValue, float step);
    // Kinds whose constructor values differ from their descriptor defaults write every descriptor,
    // so that a value equal to the default survives a save and reload.
    virtual bool writesEveryParameter() { return false; }
    void announceChange(); // everything that shows this graphic repaints
    // Info record 1 with "RRParam" and "%s: %.2f", then the announcement: the fixed-list kinds.
    void showFixedParameter(const char* name, float value);
    // Writes "\nGR_PROPERTY graphic='<name>' name='<key>' id='<id>' value='%.2f'".
    void writeValueLine(FILE* file, const char* key, int id, float value);

    HB_Colour* mColours[kMaxColours] = {}; // borrowed from the skin's colour tree
};

// The colours a kind paints with under an alpha below 1: copies with their alpha scaled, so the
// shape's own colours stay as they are; the context's paint is reset when copies were made.
class HB_ShapeAlpha
{
  public:
    HB_ShapeAlpha(HB_Context* context, float alpha) : mContext(context), mAlpha(alpha) {}
    ~HB_ShapeAlpha();
    HB_ShapeAlpha(const HB_ShapeAlpha&) = delete;
    HB_ShapeAlpha& operator=(const HB_ShapeAlpha&) = delete;

    bool drawsNothing() const { return !(mAlpha > 0.f); } // also for alphas that are not numbers
    HB_Colour* use(HB_Colour* colour); // the colour itself at alpha 1 or more, else a scaled copy; null stays null

  private:
    HB_Context* mContext; // borrowed
    float mAlpha;
    std::vector<HB_Colour*> mCopies; // owned
};
