#pragma once
/* Automatic arrangement of child controls. A layout container is an ordinary control whose
   children it places; layout is lazy: a container is arranged just before it is drawn when it is
   dirty, and on every drawing while the GUI editor has flags on it. Controls that a layout may
   size carry a ResizePolicy telling whether they keep their size or take a weighted share of the
   free room. GUI thread only. */

#include "Core/Control/HB_ViewControl.h"

#include <vector>

namespace HB_Layout
{

class ILayouter
{
  public:
    virtual ~ILayouter() = default;
    // Arranges this container and every layout container nested in it.
    virtual bool layout(HB_Context* context, const HB_Rect* area) = 0;
    // Moves the arranged children so that they follow the container's current position.
    virtual void realignToOrigin() = 0;
};

class ResizePolicy
{
  public:
    virtual ~ResizePolicy() = default;
    virtual int32_t getResizeTypeH() const = 0;
    virtual int32_t getResizeTypeV() const = 0;
    virtual float getWeightH() const = 0;
    virtual float getWeightV() const = 0;
    virtual void setResizeTypeH(int32_t type) = 0;
    virtual void setResizeTypeV(int32_t type) = 0;
    virtual void setWeightH(float weight) = 0;
    virtual void setWeightV(float weight) = 0;
};

inline constexpr int32_t kFixed = 0;
inline constexpr int32_t kFlexible = 1;

class ResizeSetable : public ResizePolicy
{
  public:
    static constexpr int kNumResizeProperties = 4;

    int32_t getResizeTypeH() const override { return mResizeTypeH; }
    int32_t getResizeTypeV() const override { return mResizeTypeV; }
    float getWeightH() const override { return mWeightH; }
    float getWeightV() const override { return mWeightV; }
    void setResizeTypeH(int32_t type) override { mResizeTypeH = type; }
    void setResizeTypeV(int32_t type) override { mResizeTypeV = type; }
    void setWeightH(float weight) override { mWeightH = weight; }
    void setWeightV(float weight) override { mWeightV = weight; }

    // Writes the four resize descriptors, bound to this object, at the start of buffer.
    int getProperties(HB_View_Property::Descriptor* buffer);
    // Copies count own descriptors to buffer[index] (when own is given), appends the resize
    // descriptors and answers the index after them.
    int appendProperties(HB_View_Property::Descriptor* buffer, int index,
                         const HB_View_Property::Descriptor* own, int count);

  private:
    int32_t mResizeTypeH = kFixed;
    int32_t mResizeTypeV = kFixed;
    float mWeightH = 100.f;
    float mWeightV = 100.f;
};

class Base : public HB_ViewControl, public ILayouter
{
  public:
    // typeName also names the container; every layout has a background and a border colour and a
    // background graphic.
    Base(HB_ViewMan* viewMan, const HB_Rect* bounds, const char* typeName);

    void add(HB_Tree* child) override;
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                            const HB_NativeMenuEntry* item) override;
    void drawHierarchy(HB_Context* context, const HB_Rect& area, bool drawSelf, bool drawOverlays,
                       bool withSiblings) override;
    bool isVisible(bool forEditing = false) const override;
    // The background graphic, fill colour, then a border of width 2.
    void draw(HB_Context* context, const HB_Rect& area) override;
    // An arranged stack or line flow covers its bounds with an opaque fill colour, or else what
    // its children cover.
    void addOpaqueCover(HB_Context& context, const HB_Rect& area, const HB_Rect& clip, HB_PixelCover& cover) override;
    bool mayLeaveCoveredPixels() const override;
    // The container itself is found only in edit mode.
    HB_ViewControl* getControlInPoint(const vecT<float>* p, bool relative, HB_ViewControl* best) override;
    // Bounds and deletion records mark the container for a new arrangement first.
    void addEditUndo(const char* name, int kind, bool children, bool siblings) override;

    bool layout(HB_Context* context, const HB_Rect* area) override;
    virtual void performLayout(HB_Context* context, const HB_Rect* area) = 0;
    virtual std::vector<HB_Tree*> getChildren() const;

    // Marks this container and the layout containers nested in it.
    void setLayoutDirty();
    bool isLayoutDirty() const { return mLayoutDirty; }
    int countVisibleChildren() const;
    void setLayoutVisible(bool on) { mLayoutVisible = on; }
    bool isLayoutVisible() const { return mLayoutVisible; }
    void setFitToContent(bool on) { mFitToContent = on; }
    bool getFitToContent() const { return mFitToContent; }

  private:
    bool mLayoutVisible = true;
    bool mLayoutDirty = true;
    bool mFitToContent = false;
};

struct ColumnEntry
{
    int32_t span = 0; // column units covered; 0 hides the container
    Base* container = nullptr;
};

// metrics: unused, spacing, marginH, marginV.
void distributeColumns(const float* metrics, const std::vector<ColumnEntry>& columns, const HB_Rect& area);

// nearest integer, halves away from zero
float nearest(float v);

// A layout property: an integer choice when choices are given, otherwise a number.
HB_View_Property::Descriptor propertyDescriptor(const char* name, const HB_Name32* choices, void* value, float max,
                                                float defaultValue, float min = 0.f);

// The hit as found, except the control itself outside edit mode.
HB_ViewControl* hitInEditModeOnly(const HB_ViewControl& control, HB_ViewControl* hit);

// Places a child's top-left corner at x, y. Bounds are window coordinates at every depth, so the
// children of a plain control (a knob's companion with its mini knob) are carried along; a layout's
// own children follow at its next arrangement.
void placeChildAt(HB_ViewControl* child, float x, float y);

} // namespace HB_Layout
