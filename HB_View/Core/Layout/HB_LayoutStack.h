#pragma once
/* A layout that stacks its visible children in one column or one row with margins and a fixed
   gap, sharing the free length among the children that are Flexible along it by weight; and the
   spacer, a filler that leaves a gap or takes a share, optionally drawing a separator line. */

#include "Core/Layout/HB_Layout.h"

namespace HB_Layout
{

class Stack : public Base, public ResizeSetable
{
  public:
    Stack(HB_ViewMan* viewMan, const HB_Rect* bounds);
    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);

    int getPropertyDescriptors(HB_View_Property::Descriptor* buffer) override;
    int getProperties(HB_View_Property::Descriptor* buffer) override { return getPropertyDescriptors(buffer); }
    bool canWriteScript() const override { return true; } // its settings are all descriptors
    const char* getTypeName() const override { return "Layout-Stack"; }
    void performLayout(HB_Context* context, const HB_Rect* area) override;
    void realignToOrigin() override;

    int32_t orientation = 0; // 0 a column; any other value a row
    float marginH = 0.f;
    float marginV = 0.f;
    float spacing = 0.f;
    int32_t alignCross = 1; // 0 min, 1 center, 2 max

  private:
    bool isVertical() const { return orientation == 0; }
    void sizeChildren();
    // Answers the content's far edge plus the far margin.
    float placeChildren();
};

class Spacer : public HB_ViewControl, public ResizeSetable
{
  public:
    Spacer(HB_ViewMan* viewMan, const HB_Rect* bounds);
    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);

    int getPropertyDescriptors(HB_View_Property::Descriptor* buffer) override;
    int getProperties(HB_View_Property::Descriptor* buffer) override { return getPropertyDescriptors(buffer); }
    bool canWriteScript() const override { return true; } // its settings are all descriptors
    const char* getTypeName() const override { return "Layout-Spacer"; }
    void draw(HB_Context* context, const HB_Rect& area) override;
    HB_ViewControl* getControlInPoint(const vecT<float>* p, bool relative, HB_ViewControl* best) override;

    float lineSize = 1.f;
    int32_t lineAlign = 1; // 0 min, 1 center, 2 max
};

} // namespace HB_Layout
