#pragma once
/* HB_View_GraphicsPlotter: the control type "GraphicsScene". It draws a scene of up to 16
   placements of its 20 skin graphics (position, opacity, scale) that a writer publishes in the data
   block bound to its port "Scene" and marks with a changed byte. The timer takes a copy of the scene
   only when that byte is set, clearing it first, and drawing reads the copy: a writer busy with the
   next scene never shows half of it, and sets the byte again when it is done. GUI thread only. */

#include "Core/Control/HB_ViewControl.h"

#include <cstdint>

class HB_View_GraphicsPlotter : public HB_ViewControl
{
  public:
    static constexpr int kNumGraphics = 20;
    static constexpr int kMaxPlacements = 16;

    // The data block as the writer lays it out (little-endian, 329 bytes used).
    struct Placement
    {
        float x, y;       // centre as a fraction of the width and the height
        uint32_t graphic; // slot 0..19
        float opacity;    // 0 transparent .. 1 opaque
        float scale;      // of the graphic's own size
    };
    struct Scene
    {
        Placement placements[kMaxPlacements];
        uint64_t count;
        uint8_t changed; // the writer sets it after a change; the plotter clears it
    };
    static_assert(sizeof(Placement) == 20);
    static_assert(offsetof(Scene, count) == 320 && offsetof(Scene, changed) == 328);

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_GraphicsPlotter(HB_ViewMan* viewMan, const HB_Rect* bounds);

    const char* getTypeName() const override { return "GraphicsScene"; }
    void timer() override;
    void draw(HB_Context* context, const HB_Rect& area) override;

    // The copy that drawing reads.
    const Scene& getShownScene() const { return mShown; }

  private:
    Scene* liveScene();

    Scene mShown{}; // count 0 until the first changed scene
};
