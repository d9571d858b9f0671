#pragma once
/* HB_X11_Graphic: a skin image on Linux. The PNG file decodes through libpng into premultiplied
   RGBA, adjustPixels pre-renders it at the editor's graphics gamma, and the picture is shared
   through a process-wide cache keyed by the file's path: every graphic of one file uses one
   decoded picture until an image is released (then the next load decodes again) or the last
   image graphic goes.

   A load has two steps: decode (any thread; under the cache's lock) and apply (GUI thread: size
   and transparency take the picture's; drawing, size queries and ensureLoaded apply what was
   decoded). The image loader's pass (message 128, on the GUI thread) takes up what the previous
   pass decoded and leaves a decode of the file that needs no graphic, so the loader thread never
   touches a graphic. Drawing holds its own reference to the picture, so a release or rebuild on
   another thread never frees pixels being read. */

#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class HB_X11_Context;

class HB_X11_Graphic : public HB_PngGraphic
{
  public:
    // A pre-rendered picture: its pixels as an off-screen context, and whether any is not opaque.
    struct Picture
    {
        std::unique_ptr<HB_X11_Context> pixels;
        bool transparent = false;
        // the pixels last drawn scaled at one size (editor thread only)
        HB_ScaledCopy scaled;
    };
    using PicturePtr = std::shared_ptr<Picture>;

    static constexpr int kMaxStoredFileName = 63;
    // All decoded skin images of the process together (shared by path): a picture that would pass
    // it is not loaded, so a skin of few small files that decode huge cannot take the host's memory.
    static constexpr uint64_t kMostDecodedBytes = uint64_t{256} << 20;

    // A graphic of a PNG file; unloaded until first needed.
    HB_X11_Graphic(HB_ViewMan* viewMan, const std::string& path, int variant);
    // A graphic over a ready picture (at most 30 characters of the name are kept).
    HB_X11_Graphic(PicturePtr picture, const char* name);
    ~HB_X11_Graphic() override;

    // The graphic drawn at value 0 into a new off-screen context of width x height, as a graphic.
    static HB_X11_Graphic* create(HB_Graphic& graphic, int width, int height, const char* name);

    void attach(HB_ViewControl* user) override;
    float getWidth() override;
    float getHeight() override;
    bool isLoaded() override;
    bool ensureLoaded() override; // true when the picture could not be loaded
    bool load() override;
    bool rebuildImage(bool withSiblings) override;
    bool releaseImage(bool withSiblings) override;
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    void queueLoad(HB_ImageLoadPass& pass) override;
    void draw(HB_Context* context, const HB_Rect& rect, HB_Colour* colour1, HB_Colour* colour2, float value,
              float angle, float alpha) override;
    void drawDefault(HB_Context* context, const HB_Rect& rect, float value) override;

    PicturePtr getImage(); // loads first when needed; null when loading failed
    // Decodes (or finds in the cache) and keeps the picture for the next apply; true when it failed.
    bool decode();
    void applyDecoded(); // GUI thread

    const std::string& getPath() const { return mPath; }
    bool hasLoadFailed() const { return mLoadFailed; }
    static float gammaFactor(int graphicsGamma);
    // Process-wide: living image graphics and files decoded since start.
    static int getImagesInUse();
    static int64_t getDecodeCount();

  private:
    // What a decode needs, copied on the GUI thread.
    struct DecodeRequest
    {
        std::string path;
        std::string fileName;
        Adjustments adjustments;
        float gamma = 1.f;
    };
    DecodeRequest makeDecodeRequest();
    // The cached picture of the path, decoded and cached first when missing; null when that failed.
    static PicturePtr decodeShared(const DecodeRequest& request);
    void takeUpLoaderPass(const HB_ImageLoadPass& pass); // GUI thread
    PicturePtr loadedPicture(); // applies a pending picture first, loading when there is none
    void dropPicture();         // leaves the cache and forgets the picture

    const std::string mPath; // empty for a graphic over a ready picture
    PicturePtr mPicture;     // GUI thread
    std::mutex mPendingMutex;
    PicturePtr mPending;                  // decoded, not yet applied
    std::atomic<bool> mLoadFailed{false}; // written by the loader thread too
};
