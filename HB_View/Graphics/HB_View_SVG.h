#pragma once
/* HB_View_SVG: a skin graphic drawn from an SVG document (read by HB_SvgReader). Consecutive
   elements with the same id and style form one shape; every shape owns two colour slots of the
   shape's table (2k its stroke, 2k+1 its fill) that override the document's colours. Seven
   layout parameters fit the document into any bounds; a shape whose name holds "morph" keeps key
   frames that the drawn value moves between. The shapes' own colours are working copies: the
   image adjustments and the last alpha applied to the document's colours. */

#include "Drawing/HB_Colour.h"
#include "Graphics/HB_Shape.h"
#include "Graphics/HB_SvgReader.h"

#include <memory>
#include <string>
#include <vector>

struct SvgPath
{
    std::vector<vec2> points; // document coordinates: start, then three per cubic
    bool closed = false;
};

struct SvgShape
{
    char name[64] = {};
    std::unique_ptr<HB_Colour> fill, stroke;                 // working colours
    std::unique_ptr<HB_Colour> documentFill, documentStroke; // as read
    float strokeWidth = 0.f; // document units
    float opacity = 1.f;     // compared when merging only
    bool hasFill = false, hasStroke = false, evenOdd = false;
    bool isMorphLayer = false;
    int32_t morphPointCount = 0;
    std::vector<SvgPath> paths;
};

class HB_View_SVG : public HB_Shape
{
  public:
    enum Parameter
    {
        kBorderX,
        kBorderY,
        kShiftX,
        kShiftY,
        kFlexRatio,
        kMinShapeSize,
        kMaxShapeSize,
        kNumParameters
    };
    // Where the document lands in a paint's bounds.
    struct Layout
    {
        float kx = 0.f, ky = 0.f, ox = 0.f, oy = 0.f, strokeScale = 0.f;
    };

    HB_View_SVG(HB_ViewMan* viewMan, int themeNumber, const std::string& path);
    explicit HB_View_SVG(const std::string& svgText); // a short-lived graphic without view manager
    ~HB_View_SVG() override;

    void reloadFromText(const std::string& svgText); // keeps the parameters and the override colours
    bool loadFile(const std::string& path);

    const char* getTypeName() override { return "scalable vector graphic"; }
    std::string getFileName() override { return mFilePath; }
    bool rebuildImage(bool withSiblings) override;
    void draw(HB_Context* context, const HB_Rect& rect, HB_Colour* colour1, HB_Colour* colour2, float value,
              float angle, float alpha) override;
    void outputProperties(FILE* file) override;
    void setProperty(const char* name, int id, const char* value) override;
    int getNumColours() override;
    bool isColourUsed(int i) override;
    void getColourLabel(int i, char* buffer, size_t size) override;
    int getParameterCount() override { return kNumParameters; }
    const char* getParameterName(int i) override;
    void adjustParameter(int i, float delta) override;

    void updateColours();
    void setSoloShape(int index) { mSoloShape = index; }

    const std::vector<SvgShape>& getShapes() const { return mShapes; }
    float getDocumentWidth() const { return mDocumentWidth; }
    float getDocumentHeight() const { return mDocumentHeight; }
    float getParameterValue(int i) const { return i >= 0 && i < kNumParameters ? mParameterValues[i] : 0.f; }
    Layout layoutFor(const HB_Rect& bounds) const;

  private:
    bool parseText(const char* text, size_t length, const char* origin);
    void buildShapes(const HB_Svg::Document& document);
    static bool convertPaint(const HB_Svg::Paint& paint, HB_Colour& colour);
    void analyseMorphLayers();
    void clearShapes() { mShapes.clear(); }
    void appendShapeSegments(const SvgShape& shape, const Layout& layout, float value, SplineArray& out,
                             bool* closed) const;

    float mParameterValues[kNumParameters] = {};
    std::vector<SvgShape> mShapes;
    float mDocumentWidth = 0.f, mDocumentHeight = 0.f;
    bool mColoursDirty = true;
    bool mColoursModified = false;
    float mLastAlpha = 1.f;
    int32_t mSoloShape = -1;
    std::string mFilePath;
};
