#pragma once
/* HB_View_Scale4: the control type "Scale4", a four-point scaling curve from a 7-bit input (a key or
   a velocity) to a 7-bit output. One 16-byte block holds a key scale and a velocity scale; the
   control shows and edits one of them ("scaleVal" / the editor's "secondary" item). Points are
   dragged, stay in ascending input order, and the curve runs flat to both edges. GUI thread only. */

#include "Core/Control/HB_ViewControl.h"

#include <cstdint>

class HB_View_Scale4 : public HB_ViewControl
{
  public:
    // Word order of the block: key inputs, key outputs, velocity inputs, velocity outputs.
    struct ScaleBlock
    {
        uint32_t keyPointsX;
        uint32_t keyPointsY;
        uint32_t velocityPointsX;
        uint32_t velocityPointsY;
    };
    static_assert(sizeof(ScaleBlock) == 16);

    enum Port : int
    {
        kPortScale,
        kPortMeter,
        kNumPorts
    };
    enum ColourSlot : int
    {
        kColourBackground,
        kColourBorder,
        kColourDot,
        kColourLine,
        kColourText,
        kColourSelectDot,
        kColourMeter,
        kColourFill,
        kNumColourSlots
    };
    static constexpr int32_t kLowestKey = 21;
    static constexpr int32_t kHighestKey = 108; // the 88 keys of a piano

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_Scale4(HB_ViewMan* viewMan, const HB_Rect* bounds);

    virtual void velocityPointPosition(uint32_t x, uint32_t y, int i, float& outX, float& outY);
    virtual void keyPointPosition(uint32_t x, uint32_t y, int i, float& outX, float& outY);

    const char* getTypeName() const override { return "Scale4"; }
    int getPropertyDescriptors(HB_View_Property::Descriptor* d) override;
    int getProperties(HB_View_Property::Descriptor* d) override { return getPropertyDescriptors(d); }
    bool canWriteScript() const override { return true; }
    void setParameterValue(int i, const void* value) override;
    void sendParameterValue(int i, const void* value) override;
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>* p, uint32_t modifiers) override;
    void mouseWheel(int, int, uint32_t, const vecT<float>*, int) override {}
    bool mouseEnter(vecT<float> previous, vecT<float> point) override;
    void mouseOver(vecT<float> previous, vecT<float> point) override;
    void mouseExit(vecT<float> previous, vecT<float> point) override;
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen, const HB_NativeMenuEntry* item) override;
    int32_t performEditMenu(vecT<float> point, bool popUp) override;
    void draw(HB_Context* context, const HB_Rect& area) override;
    void outputControl(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;

    void showPointValue(int port, int32_t input, int32_t output);

    const ScaleBlock& getBlock() const { return mBlock; }
    int32_t getVelocityMode() const { return mVelocityMode; }
    int32_t getDragPoint() const { return mDragPoint; }
    int32_t getHoverPoint() const { return mHoverPoint; }
    HB_Rect getGraphRect() const;
    // Input and output of point i of the active scale (low 7 bits).
    int32_t inputOf(int i) const;
    int32_t outputOf(int i) const;
    // The window position of point i of the active scale.
    vecT<float> pointPosition(int i);

  private:
    uint32_t& activeX() { return mVelocityMode ? mBlock.velocityPointsX : mBlock.keyPointsX; }
    uint32_t& activeY() { return mVelocityMode ? mBlock.velocityPointsY : mBlock.keyPointsY; }
    int nearestPoint(vecT<float> p);
    void setPoint(int i, int32_t input, int32_t output);

    HB_Rect mGraphRect;
    ScaleBlock mBlock{0x30405060u, 0x7F7F7F7Fu, 0x30405060u, 0x7F7F7F7Fu};
    vecT<float> mLastMouse{0.f, 0.f};
    int32_t mDragPoint = 0;
    float mDragOutput = 0.f;
    float mDragInput = 0.f;
    vecT<float> mDragPos{0.f, 0.f};
    int32_t mVelocityMode = 0;
    float mLineWidth = 1.f;
    float mDotSize = 5.f;
    int32_t mDotShape = 0;
    int32_t mHoverPoint = -1;
};
