#pragma once
/* HB_View_FaderBox: a row of small faders in one control, control type "FaderBox16", each fader
   bound to a parameter of its own (the steps of a step sequencer, say). The faders stand upright
   side by side (default) or lie one above the other. A drag sets the fader under the pointer at
   every mouse event, so a sweep paints a curve; "Hilite Step" (an integer or a meter, such as the
   current sequencer step) highlights the fader of that step. No modulation, wheel or double click.
   GUI thread only. */

#include "Core/Control/HB_ViewControl.h"

#include <array>
#include <cstdint>

class HB_View_FaderBox : public HB_ViewControl
{
  public:
    static constexpr int kMaxFaders = 16;
    enum Port : int
    {
        kPortHiliteStep, // "Hilite Step"; "Value 1" .. "Value 16" follow
        kPortFirstValue,
    };
    enum ColourSlot : int
    {
        kColourBackground,
        kColourBorder,
        kColourValue,
        kColourHilite,
        kNumColourSlots,
    };
    enum GraphicSlot : int
    {
        kGraphicBackground,
        kGraphicValue,
        kGraphicHandle,
        kNumGraphicSlots,
    };

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    // count: faders, 1..16 (only a box of 16 is registered and cloned)
    HB_View_FaderBox(HB_ViewMan* viewMan, const HB_Rect* bounds, int count = kMaxFaders);

    const char* getTypeName() const override { return "FaderBox16"; }
    bool canWriteScript() const override { return true; }
    bool connectParameterPort(int i, const HB_parameter* parameter) override;
    const void* getPortParameterValue(int /*i*/) override { return &mValues[0]; }
    void setParameterValue(int i, const void* value) override;
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>* p, uint32_t modifiers) override;
    void timer() override;
    void draw(HB_Context* context, const HB_Rect& area) override;
    void outputControl(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    void addEditMenuItems(int32_t menu) override;
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                            const HB_NativeMenuEntry* item) override;

    // Fader i's cell: 1-px gaps between cells inside the bounds less a 1-px frame.
    HB_Rect getCell(int i) const;
    // The fader whose cell holds the point along the row; -1 in a gap or outside.
    int faderAt(vecT<float> p) const;

    int getCount() const { return mCount; }
    bool isVertical() const { return mVertical; }
    int32_t getHighlightedStep() const { return mHighlightedStep; }
    float getFaderValue(int i) const { return i >= 0 && i < mCount ? mValues[static_cast<size_t>(i)] : 0.f; }

  private:
    HB_Rect inner() const;
    float cellPitch() const;
    void drawBar(HB_Context* context, int i, const HB_Rect& cell);
    void paintAt(vecT<float> p);

    // GUI thread only, like everything the control holds.
    int32_t mCount = kMaxFaders;
    std::array<float, kMaxFaders> mMinimum{};
    std::array<float, kMaxFaders> mMaximum{};
    std::array<float, kMaxFaders> mDefault{}; // kept from the parameters, not used by the box
    std::array<float, kMaxFaders> mValues{};
    float mPaintValue = 0.f;
    bool mVertical = true;
    int32_t mHighlightedStep = -1;
};
