#pragma once
/* HB_MultiFrameGraphic: an animation whose children are its frames, always in ascending name
   order (byte-wise). A value 0..1 picks the frame; a name with "_rot<degrees>" turns each frame a
   fraction of a step while the next fades in, and a name with "_LED" lets the graphic's own level
   pick the frame while the value drawn with acts as opacity. GUI thread only. */

#include "Drawing/HB_Graphic.h"

class HB_MultiFrameGraphic : public HB_Graphic
{
  public:
    HB_MultiFrameGraphic(HB_ViewMan* viewMan, int variant);

    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    void add(HB_Tree* child) override;
    void setName(const char* text) override;
    using HB_Graphic::setName;
    void attach(HB_ViewControl* user) override;
    const char* getTypeName() override { return "multi"; }
    float getWidth() override;
    float getHeight() override;
    void setLEDLevel(float level) override;
    void updateFrame(int32_t frame) override;
    void draw(HB_Context* context, const HB_Rect& rect, HB_Colour* colour1, HB_Colour* colour2, float value,
              float angle, float alpha) override;

    virtual void insertFrameSorted(HB_Graphic* frame);
    virtual int getFrameCount() { return mFrameCount; }
    virtual HB_Graphic* findFrame(const char* name);
    virtual int getFrameIndex(const char* name);     // -1 when there is none
    virtual void getFrameName(int index, char* out); // out holds 32 bytes
    virtual HB_Graphic* getFrameAt(int index);       // the last frame past the end; null without frames

    HB_Graphic* getCurrentFrame() const { return mCurrentFrame; }
    float getRotation() const { return mRotation; }
    bool isLED() const { return mLED; }

  private:
    static int frameIndex(double x);
    float levelOfFrame(int32_t frame) const;
    HB_Graphic* frame(int index) const; // null past the end
    HB_Graphic* firstLoadedImageFrame() const;

    int32_t mFrameCount = 0;
    HB_Graphic* mCurrentFrame = nullptr; // the frame drawn last; a child
    float mRotation = 0.f;               // degrees spread over the frames
    float mLEDLevel = 0.f;
    bool mLED = false;
};
