#pragma once
/* Graphic filters: controls that draw nothing of their own. When the parent pane's off-screen
   drawing reaches one, it rewrites the pixels already in the pane's buffer (the pane's drawing and
   every control drawn before it), then its children are drawn on top, untouched. The filter works
   on the whole buffer; its rectangle only decides whether it runs for a dirty area. Every redraw
   runs it again, so it keeps no state besides its properties. GUI thread only. */

#include "Core/Control/HB_ViewControl.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

// What a filter needs of its parent: the off-screen buffer the parent draws into.
class HB_OffScreenHost
{
  public:
    virtual ~HB_OffScreenHost() = default;
    virtual bool isOffScreenEnabled() const = 0;
    virtual HB_Context* getOffScreenContext() = 0;
};

// The filters' pseudo-random sequence: draws in [0, 1), the same for the same seed.
class HB_FilterRandom
{
  public:
    explicit HB_FilterRandom(uint32_t seed) : mState(seed) {}
    float next();

  private:
    uint32_t mState;
    uint32_t mDraws = 0;
};

// Separable Gaussian blur of a float plane (clamped edges); radii above 15 take repeated passes
// of at most 31 taps. A radius r blurs by r - 1 from 1 upwards.
void blurPlane(float* plane, int width, int height, float radius);

class HB_ViewGraphicFilter : public HB_ViewControl
{
  public:
    // Named after its type, numbered; its colours named by colourNames.
    HB_ViewGraphicFilter(HB_ViewMan* viewMan, const HB_Rect* bounds, const char* typeName, int numColours,
                         const HB_Name32* colourNames);

    // A filter's properties are its descriptors.
    int getProperties(HB_View_Property::Descriptor* descriptors) override
    {
        return getPropertyDescriptors(descriptors);
    }

    // The rectangle that decides whether the filter runs: the parent's while "ParentBounds" is on.
    HB_Rect* getFilterBounds();

    bool parentBounds = true;

  protected:
    // The first three gate tests (visible and not editing, an off-screen parent, the filter's
    // rectangle meets the dirty area); the parent host when all pass.
    HB_OffScreenHost* passGate(const HB_Rect& area);
    // The pixel context of the host, or null after logging nullMessage.
    static HB_Context* pixelContext(HB_OffScreenHost* host, const char* nullMessage);
    // Skin units to device pixels of the off-screen buffer.
    float deviceScale() const;
    // A seed from the name, so the same filter keeps its grain on every redraw.
    uint32_t nameSeed() const;
    // Copies a filter's own descriptor table out; answers its length.
    template <size_t N>
    static int copyDescriptors(const HB_View_Property::Descriptor (&own)[N], HB_View_Property::Descriptor* out)
    {
        std::copy(std::begin(own), std::end(own), out);
        return static_cast<int>(N);
    }
};

class HB_View_StandardFilter : public HB_ViewGraphicFilter
{
  public:
    HB_View_StandardFilter(HB_ViewMan* viewMan, const HB_Rect* bounds);

    const char* getTypeName() const override { return "StandardFilter"; }
    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    void drawHierarchy(HB_Context* context, const HB_Rect& area, bool drawSelf, bool drawOverlays,
                       bool withSiblings) override;

    float opacity = 100.f;
    float brightness = 0.f;
    float contrast = 0.f;
    float gamma = 1.f;
    float hue = 0.f;
    float saturation = 0.f;
    float value = 0.f;
    int32_t tintMode = 0;
    int32_t noiseType = 0;
    float noise = 0.f;
    float noiseSoftness = 0.f;
    float blurRadius = 0.f; // 0: no blur, although the property's minimum is 1

  private:
    void runPass(HB_Context* context);
    void colourStep(HB_Context* context);
    void fillReserved(HB_Context* context);
    void noisePass(HB_Context* context);
    void colouredNoise(HB_Context* context, HB_FilterRandom& random);
    void planeNoise(HB_Context* context, HB_FilterRandom& random);
};

// Embosses what lies beneath: alpha is a height field lit from the upper left.
class HB_View_BumpFilter : public HB_ViewGraphicFilter
{
  public:
    HB_View_BumpFilter(HB_ViewMan* viewMan, const HB_Rect* bounds);

    const char* getTypeName() const override { return "BumpFilter"; }
    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    void drawHierarchy(HB_Context* context, const HB_Rect& area, bool drawSelf, bool drawOverlays,
                       bool withSiblings) override;
    // Rewrites the buffer in place, rows top down: rewritten neighbours above and left are read.
    virtual void bumpPass(HB_Context* context);

    float highLight = 1.f; // the property's default is 0.5, but a new filter starts at 1
    float shade = 1.f;
};

// A soft shadow from the alpha channel: shifted down and right, smoothed by one-pole passes,
// shaped near object edges by a distance field, and put behind the pixels (or over them, inverted,
// as an inner shadow).
class HB_View_Shadow : public HB_ViewGraphicFilter
{
  public:
    HB_View_Shadow(HB_ViewMan* viewMan, const HB_Rect* bounds);

    const char* getTypeName() const override { return "Shadow"; }
    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    void drawHierarchy(HB_Context* context, const HB_Rect& area, bool drawSelf, bool drawOverlays,
                       bool withSiblings) override;
    // Paints into the whole context; the area is not used.
    virtual void paintShadow(HB_Context* context, const HB_Rect& area);

    int32_t maskWidth = 0, maskHeight = 0; // of the last context painted
    float distance = 3.f;
    float blurAmount = 50.f;
    float shadowAlpha = 75.f;
    float expand = 0.f;
    float objectTransparency = 4.f;
    bool inside = false;
    float threshold = 128.f;

  private:
    struct Mask;
    void smoothMask(Mask& mask) const;
    void compositeShadow(uint8_t* bytes, const Mask& mask, size_t i, float distanceToEdge) const;
};

// A procedural texture (gradient, cellular or automaton noise) painted into what lies beneath,
// its opacity following each pixel's own alpha.
class HB_View_PNoise : public HB_ViewGraphicFilter
{
  public:
    HB_View_PNoise(HB_ViewMan* viewMan, const HB_Rect* bounds);

    const char* getTypeName() const override { return "PNoise"; }
    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    void drawHierarchy(HB_Context* context, const HB_Rect& area, bool drawSelf, bool drawOverlays,
                       bool withSiblings) override;
    // The sampling scale of each axis: zoom scales both by 2^zoom, ratio widens x and narrows y.
    static void sampleScale(float zoom, float ratio, double* fx, double* fy);

    float opacity = 100.f;
    int32_t transfer = 0;
    int32_t algorithm = 0;
    int32_t complexity = 8;
    float octaveAlpha = 2.f;
    float octaveBeta = 2.f;
    float zoom = 0.f;
    float ratio = 0.f;
    float shiftX = 0.f;
    float shiftY = 0.f;
    float seed = 0.f; // the property's default is 1, but a new filter starts at 0

  private:
    void sampledTexture(HB_Context* context);
    void automatonTexture(HB_Context* context);
    // The texture value t (0..1) onto one pixel; defined false: an undefined sample.
    void paintValue(uint8_t* bytes, float t, bool defined);
    double sample(double x, double y) const;
    // Seed and octave count (automaton steps) held to their properties' ranges.
    int32_t wholeSeed() const;
    int octaves() const;

    std::vector<float> automatonCells;
    std::vector<float> automatonSnapshot;
};
