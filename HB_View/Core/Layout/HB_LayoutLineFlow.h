#pragma once
/* A layout that arranges its children like words in a paragraph: left to right in lines of a
   fixed height, a new line when the next item would pass the right edge; its height becomes that
   of all lines. In pairs mode every two consecutive children stay together on one line. */

#include "Core/Layout/HB_Layout.h"

namespace HB_Layout
{

class LineFlow : public Base, public ResizeSetable
{
  public:
    enum Align : int32_t
    {
        kMin = 0,
        kCenter = 1,
        kMax = 2
    };

    LineFlow(HB_ViewMan* viewMan, const HB_Rect* bounds);
    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);

    int getPropertyDescriptors(HB_View_Property::Descriptor* buffer) override;
    int getProperties(HB_View_Property::Descriptor* buffer) override { return getPropertyDescriptors(buffer); }
    const char* getTypeName() const override { return "Layout-LineFlow"; }
    void performLayout(HB_Context* context, const HB_Rect* area) override;
    void realignToOrigin() override;
    // Arrange one line beginning with first; answer the first item of the next line, or null.
    virtual HB_ViewControl* layoutLine(HB_ViewControl* first, float lineY);
    virtual HB_ViewControl* layoutLinePairs(HB_ViewControl* first, float lineY);

    float lineHeight = 16.f;
    float marginH = 0.f; // used only when re-anchoring
    float marginV = 0.f;
    float itemSpacing = 0.f;
    int32_t flowMode = 0; // 0 single items, 1 pairs
    int32_t alignLine = kCenter;
    int32_t alignItemV = kCenter;

  private:
    float lineStartX(float used) const;
    float itemY(const HB_ViewControl* item, float lineY) const;
};

} // namespace HB_Layout
