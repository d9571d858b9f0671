#pragma once
/* HB_ViewLight: an invisible point light of a lit scene, control type "ViewLight". It sits in a
   pane beside lit primitives (HB_ViewPrimitive); the pane enters both into its off-screen
   context's lists before it draws them (lights with HB_Context::registerObject, at most 32;
   primitives with HB_Context::registerItem, at most 256), and entering prepares them. A primitive
   asks each light how much of it reaches a surface point; the light casts a shadow ray from
   itself to the point and tests every other primitive of the scene for occlusion: hard (size 1),
   soft (a penumbra from how narrowly the ray misses or how deeply it passes) or from four sample
   points. The light draws nothing. GUI thread only. */

#include "Core/Control/HB_ViewControl.h"
#include "Drawing/HB_Context.h"

#include <array>

class HB_ViewPrimitive;

class HB_ViewLight : public HB_ViewControl, public HB_ContextRegistrant
{
  public:
    static constexpr uint32_t kFlagLitScene = 0x10000; // lights and primitives: the pane looks for it
    using Vec3 = std::array<float, 3>;

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_ViewLight(HB_ViewMan* viewMan, const HB_Rect* bounds);

    const char* getTypeName() const override { return "ViewLight"; }
    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    int getProperties(HB_View_Property::Descriptor* descriptors) override
    {
        return getPropertyDescriptors(descriptors);
    }
    bool canWriteScript() const override { return true; }
    void registeredWithContext(HB_Context& context, int32_t value, int32_t count) override;
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                            const HB_NativeMenuEntry* item) override;
    // Lights and primitives have no menu items of their own: a closed menu and their kind-5 items
    // (from the editor's menu, or from a shared menu at 0x320000 and above) are taken doing nothing.
    static bool takesMenuItemWithoutEffect(int32_t source, bool chosen, const HB_NativeMenuEntry* item);
    // A light acts on its whole pane: hit tests, redraws and edit frames take the parent's own
    // bounds. Its position still comes from its own bounds.
    HB_Rect* getBoundsPointer() override { return sceneBounds(*this); }
    // The parent's own bounds when member has a parent, else member's own; primitives answer the same.
    static HB_Rect* sceneBounds(HB_ViewControl& member);

    // The light's contribution at the point (xy, z) of `lit`: the direction from the light and the
    // intensity; false when nothing reaches it (outputs untouched). Soft shadows; size 1 is hard.
    virtual bool illuminate(HB_Context* scene, HB_ViewPrimitive* lit, float* outDirection,
                            float* outIntensity, vecT<float> xy, float z);
    virtual bool illuminateHard(HB_Context* scene, HB_ViewPrimitive* lit, float* outDirection,
                                float* outIntensity, vecT<float> xy, float z);
    virtual bool illuminateArea(HB_Context* scene, HB_ViewPrimitive* lit, float* outDirection,
                                float* outIntensity, vecT<float> xy, float z);
    virtual float getSoftnessFactor() const { return mSoftnessFactor; }
    virtual float getSpecularity() const { return mSpecularity; }
    virtual HB_Colour* getLightColour() const { return mLightColour; }
    // The colour and the softness factor; the drawing context calls it when it takes the light.
    virtual void prepare();

    // The position a query uses: the bounds' centre moved by the signed squares of x and y, height z|z|.
    Vec3 computePosition() const;
    Vec3 getOffsets() const { return {mX, mY, mZ}; } // the properties "x", "y", "z"
    float getBrightness() const { return mBrightness; }
    float getSize() const { return mSize; }
    // The light in a scene's list at index; null past the end or for anything else.
    static HB_ViewLight* lightAt(HB_Context* scene, int index);

  private:
    // The nearest occluder hit closer than the point, or none; H and t as the occluder answered.
    bool occluded(HB_Context* scene, HB_ViewPrimitive* lit, const Vec3& from, const Vec3& direction,
                  float distanceSquared) const;

    // GUI thread only, like everything the control holds.
    float mX = 0.f, mY = 0.f, mZ = 0.f; // offsets, signed squares in scene units
    float mFallOff = 1.f;               // stored and written; no query reads it
    float mBrightness = 1.f;
    float mSpecularity = 1.f;
    float mSoftness = 1.f;
    float mSize = 1.f;                 // 1 hard shadows, larger softer
    float mSoftnessFactor = 0.5f;      // 1 / 2^softness, set by prepare
    HB_Colour* mLightColour = nullptr; // borrowed: colour slot 0 or the skin's "white"
};
