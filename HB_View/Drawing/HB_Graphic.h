#pragma once
/* HB_Graphic: every picture a skin uses (images, shapes, stacks, animations) is a graphic with a
   name, a logical size, a scalable flag, six image adjustments and a use count, owned by the view
   manager's graphic list. Controls attach the graphics they use and ask them to draw themselves
   at a rectangle. Graphics write themselves to skin scripts as a GRAPHIC line with GR_PROPERTY
   lines (message 40; message 41 is the closing pass).

   HB_PngGraphic is a skin image file: the platform graphic decodes it and runs adjustPixels over
   the premultiplied pixels at load. Image graphics nobody uses are neither written nor loaded;
   message 128 (the image loader's pass) serves at most ten of them.

   Adjustments add up the parent chain. GUI thread only. */

#include "Core/Objects/HB_GuiObject.h"
#include "Core/Objects/HB_Rect.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

class HB_Colour;
class HB_Context;
class HB_ViewControl;

// Message 128's data: the pass counter first. A graphic that can decode away from the GUI thread
// leaves a decode here (run later on the loader thread, touching no graphic) instead of loading;
// failedKeys names the decodes of the previous pass that failed.
struct HB_ImageLoadPass
{
    struct Decode
    {
        std::string key;
        std::function<bool()> run; // true when it failed
    };
    int32_t served = 0;
    std::vector<Decode> decodes;
    const std::set<std::string>* failedKeys = nullptr;
};

class HB_Graphic : public HB_GuiObject
{
  public:
    static constexpr uint32_t kFlagGraphic = 0x1000;
    static constexpr HB_AOMessage kMessageWriteScript = 40; // data: FILE*
    static constexpr HB_AOMessage kMessageWriteClosing = 41;
    static constexpr HB_AOMessage kMessageImageRebuilt = 55; // data: the graphic
    static constexpr HB_AOMessage kMessageLoadImages = 128;  // data: HB_ImageLoadPass*
    static constexpr int kMaxLoadsPerPass = 10;
    enum Adjustment
    {
        kExposure,
        kOffset,
        kGamma,
        kHue,
        kSaturation,
        kValue,
        kAdjustmentCount
    };

    HB_Graphic(HB_ViewMan* viewMan, int variant);
    ~HB_Graphic() override = default;

    void add(HB_Tree* child) override;
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    int getProperties(HB_View_Property::Descriptor* descriptors) override
    {
        return getPropertyDescriptors(descriptors);
    }

    virtual bool hasTransparency() { return mHasTransparency; }
    virtual void attach(HB_ViewControl* user);
    virtual int getUseCount() { return mUseCount; }
    virtual void incrementLookupCount() { ++mLookupCount; }
    virtual int getLookupCount() { return mLookupCount; }
    virtual void setPathIndex(int index) { mPathIndex = index; }
    virtual int getPathIndex() { return mPathIndex; }
    virtual HB_Graphic* findGraphic(const char* name, int variant);
    virtual const char* getTypeName() { return "no type"; }
    virtual std::string getFileName() { return {}; }
    virtual int getGraphicClass() { return mGraphicClass; }
    virtual float getWidth() { return mWidth; }
    virtual float getHeight() { return mHeight; }
    virtual void setWidth(float width) { mWidth = width; }
    virtual void setHeight(float height) { mHeight = height; }
    virtual bool isScalable() { return mScalable; }
    virtual void setScalable(bool scalable) { mScalable = scalable; }
    virtual bool rebuildImage(bool withSiblings);
    virtual bool releaseImage(bool withSiblings);
    virtual void setLEDLevel(float level);
    // Handed along the graphic list: an animation that runs by its own level shows that frame.
    virtual void updateFrame(int32_t frame);
    // colour1 and colour2, when given, replace a shape's own colours; angle in degrees
    virtual void draw(HB_Context* context, const HB_Rect& rect, HB_Colour* colour1, HB_Colour* colour2,
                      float value, float angle, float alpha) = 0;
    virtual void drawDefault(HB_Context* context, const HB_Rect& rect, float value);
    virtual void outputProperties(FILE* file);
    virtual void outputClosing(FILE*) {}
    virtual void setProperty(const char* name, int id, const char* value);

    float getAdjustment(int index) const; // summed up the parent chain
    void setOwnAdjustment(int index, float value); // this graphic's own share; others are ignored
    bool hasAnyAdjustment();              // logs every non-zero adjustment it meets
    int getVariant() const { return mVariant; }

    static int32_t getShapeCounter();

  protected:
    HB_Graphic* nextGraphic() const;
    HB_Graphic* firstChildGraphic() const;

    int32_t mLookupCount = 0;
    std::atomic<bool> mHasTransparency{false}; // an image's pixel pass may run on the loader thread
    int32_t mPathIndex = 0;
    int32_t mGraphicClass = 0; // 0 plain, 1 image, 2 vector shape
    float mHeight = 256.f;
    float mWidth = 256.f;
    bool mScalable = true;
    int32_t mVariant = 0;
    int32_t mUseCount = 0;
    float mAdjustments[kAdjustmentCount] = {};
};

class HB_PngGraphic : public HB_Graphic
{
  public:
    static constexpr int kMaxFileName = 255;

    HB_PngGraphic(HB_ViewMan* viewMan, const char* fileName, int variant);

    const char* getTypeName() override { return "png"; }
    std::string getFileName() override { return mFileName; }
    void outputProperties(FILE*) override {} // image graphics write no lines of their own
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;

    virtual int getFrameCount() { return mFrameCount; }
    virtual const char* getFileNameText() { return mFileName; }
    virtual HB_PngGraphic* findByFileName(const char* fileName);
    virtual bool isLoaded() = 0;
    virtual bool ensureLoaded() = 0;
    virtual bool load() = 0;
    // Serves a load pass: loads at once unless the graphic leaves a decode in the pass.
    virtual void queueLoad(HB_ImageLoadPass& /*pass*/) { load(); }
    // pixels: premultiplied RGBA; sets the transparency flag and applies the adjustments and gamma
    virtual void adjustPixels(uint8_t* pixels, int pixelCount, float gamma);

    // The adjustments summed up the parent chain (GUI thread), for a pixel pass on any thread.
    struct Adjustments
    {
        float values[kAdjustmentCount] = {};
        bool any = false;
    };
    Adjustments collectAdjustments();
    // Returns whether any pixel is not opaque.
    static bool applyAdjustments(uint8_t* pixels, int pixelCount, const Adjustments& adjustments, float gamma);

    float getPixelHeight() const { return mPixelHeight; }

  protected:
    void setFileName(const char* fileName); // at most kMaxFileName characters

    int32_t mFrameCount = 1;
    float mPixelHeight = 1.f;
    char mFileName[kMaxFileName + 1] = {};
};
