#pragma once
/* HB_ViewPrimitive: a solid (sphere, upright cylinder or bevelled box) seen from straight above and
   shaded per pixel by the lights of its scene, control type "ViewPrimitive". It renders straight
   into the pixel buffer of the off-screen context its pane draws into (see HB_ViewLight.h for the
   scene lists): one downward ray per pixel, and on a hit the shading with one shadow ray per light
   against every other primitive. Pixels no ray hits keep their content.

   Files: HB_ViewPrimitive.cpp (properties, preparation, intersections, cap normals),
   HB_ViewPrimitiveRender.cpp (shading, the per-pixel renderer, the sphere renderer).
   GUI thread only. */

#include "Controls/Lights/HB_ViewLight.h"

#include <array>

class HB_ViewPrimitive : public HB_ViewControl, public HB_ContextRegistrant
{
  public:
    using Vec3 = HB_ViewLight::Vec3;
    enum BaseShape : int32_t
    {
        kSphere,
        kCylinder,
        kBox,
        kSphereToo, // drawn as the sphere
    };
    enum CapStyle : int32_t
    {
        kCapDome,
        kCapRipple,
        kCapFlat,
    };
    enum ColourSlot : int
    {
        kColourDiffuse,
        kColourSpecular,
        kColourAmbient,
        kColourReflection,
        kNumColourSlots,
    };

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_ViewPrimitive(HB_ViewMan* viewMan, const HB_Rect* bounds);

    const char* getTypeName() const override { return "ViewPrimitive"; }
    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    int getProperties(HB_View_Property::Descriptor* descriptors) override
    {
        return getPropertyDescriptors(descriptors);
    }
    bool canWriteScript() const override { return true; }
    const void* getPortParameterValue(int /*i*/) override { return nullptr; }
    bool mouseDown(const vecT<float>* /*p*/, uint32_t /*modifiers*/) override { return false; }
    void mouseWheel(int, int, uint32_t, const vecT<float>*, int) override {} // not passed on
    void draw(HB_Context* context, const HB_Rect& /*area*/) override { render(context); }
    void registeredWithContext(HB_Context& context, int32_t value, int32_t count) override;
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                            const HB_NativeMenuEntry* item) override;
    // As the light's: the pane's own bounds; the geometry comes from the primitive's own.
    HB_Rect* getBoundsPointer() override { return HB_ViewLight::sceneBounds(*this); }

    virtual Vec3 getCapNormal(const Vec3& centre, const Vec3& point) const;
    virtual bool intersectCylinder(float* outNormal, float* outHit, float* outDepth, const Vec3& origin,
                                   const Vec3& direction) const;
    virtual bool intersectBox(float* outNormal, float* outHit, float* outDepth, const Vec3& origin,
                              const Vec3& direction) const;
    // Whether the ray from origin along the unit direction hits the solid; the hit point, a signed
    // depth (negative through the solid, positive beside it) and the normal where the shape gives
    // one. Null outputs are skipped.
    virtual bool intersect(float* outNormal, float* outHit, float* outDepth, const Vec3& origin,
                           const Vec3& direction) const;
    // Red, green and blue of a surface point, unclamped.
    virtual Vec3 shade(HB_Context* scene, const Vec3& view, const Vec3& point, const Vec3& normal);
    virtual void render(HB_Context* context);
    virtual void renderSphere(HB_Context* context, vecT<float> centre, float radius);
    // Colours and geometry from the bounds; the drawing context calls it when it takes the primitive.
    virtual void prepare();

    // The primitive in a scene's list at index; null past the end or for anything else.
    static HB_ViewPrimitive* primitiveAt(HB_Context* scene, int index);
    const Vec3& getCentre() const { return mCentre; }
    float getBevelWidth() const { return mBevelWidth; }

  private:
    bool intersectSphere(float* outNormal, float* outHit, float* outDepth, const Vec3& origin,
                         const Vec3& direction) const;
    float width() const { return getBounds().w; }

    // GUI thread only, like everything the control holds.
    int32_t mBaseShape = kCylinder;
    int32_t mCapStyle = kCapFlat;
    float mExtent1 = 0.5f; // box half-width, fraction of the width
    float mExtent2 = 0.4f; // box half-height (of the height); cylinder radius (of the width)
    float mSpecular = 5.f;
    float mSpecDepth = 0.3f;
    float mAmbient = 0.1f;
    float mDiffuse = 0.6f;
    float mReflection = 0.1f; // stored and written; no rendering step reads it
    float mRadius = 0.5f;     // sphere and dome radius, fraction of the width
    float mBevel = 0.f;
    float mExtrusion = 10.f;
    bool mParentBounds = false; // stored and written
    Vec3 mCentre{0.f, 0.f, 0.f};
    float mAnisotropyDensity = 0.01f;
    float mAnisotropyHeight = 2.f;
    HB_Colour* mDiffuseColour = nullptr; // borrowed: colour slots or the skin's "white", set by prepare
    HB_Colour* mSpecularColour = nullptr;
    HB_Colour* mAmbientColour = nullptr;
    HB_Colour* mReflectionColour = nullptr;
    float mSpecularExponent = 4.f;
    Vec3 mBoxMin{0.f, 0.f, 0.f};
    Vec3 mBoxMax{0.f, 0.f, 0.f};
    float mBevelWidth = 0.f;
};

// Whether the segment from start to end meets the box; the hit point and the entry face's normal.
bool intersectSegmentBox(const HB_ViewPrimitive::Vec3& boxMin, const HB_ViewPrimitive::Vec3& boxMax,
                         const HB_ViewPrimitive::Vec3& start, const HB_ViewPrimitive::Vec3& end,
                         float* outHit, float* outNormal);
