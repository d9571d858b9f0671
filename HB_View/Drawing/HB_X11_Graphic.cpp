/*
 * Turns PNG files into pre-rendered pictures, shares them by path and draws them into a context. A
 * picture travels from decodeShared, which fills the cache, through mPending to mPicture, where
 * applyDecoded also takes over its size and transparency. Size queries, drawing and attach pull a
 * picture through that route on demand, while queueLoad and takeUpLoaderPass split it across two
 * loader passes. The cache's lock and a graphic's mPendingMutex are taken one after the other,
 * never nested, so they cannot deadlock against each other.
 */
#include "Drawing/HB_X11_Graphic.h"

#include "Core/Log/HB_STD_Log.h"
#include "Drawing/HB_X11_Context.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "png/PngDecoder.h"

#include <atomic>
#include <cstring>
#include <map>

namespace
{

// The pictures shared by file path. Never destroyed: image graphics may outlive static objects.
struct ImageCache
{
    // Held for the whole of a decode, so a second thread asking for the same file waits and then
    // finds the finished picture.
    std::mutex lock;
    std::map<std::string, HB_X11_Graphic::PicturePtr> pictures;
    int imagesInUse = 0;
    // Atomic because getDecodeCount reads it without the lock and so need not wait for a decode
    // under way.
    std::atomic<int64_t> decodes{0};
    uint64_t decodedBytes = 0; // of the pictures held; under the lock
};

ImageCache& imageCache()
{
    // The language makes this initialisation thread-safe, so the first call may come from any
    // thread.
    static auto* cache = new ImageCache;
    return *cache;
}

// Keeps the count of living graphics; at zero the cache drops its references. The destructor calls
// this before its own mPicture goes, so a picture still referenced elsewhere outlives the
// clearing.
void countImageGraphic(int delta)
{
    ImageCache& cache = imageCache();
    std::lock_guard<std::mutex> lock(cache.lock);
    cache.imagesInUse += delta;
    if (cache.imagesInUse == 0)
    {
        cache.pictures.clear();
        cache.decodedBytes = 0;
    }
}

std::string lastComponent(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// Reads no file; the size stays unset until a picture is applied. The name assumes an extension of
// four characters: "knob.png" becomes "knob", and a file name of four characters or fewer gives an
// empty name.
HB_X11_Graphic::HB_X11_Graphic(HB_ViewMan* viewMan, const std::string& path, int variant)
    : HB_PngGraphic(viewMan, "not yet", variant), mPath(path)
{
    countImageGraphic(+1);
    const std::string fileName = lastComponent(path).substr(0, kMaxStoredFileName);
    setFileName(fileName.c_str());
    // names: the file name less its extension, the first 30 characters of a long one
    if (fileName.size() < 31)
        setName(fileName.size() > 4 ? fileName.substr(0, fileName.size() - 4) : std::string());
    else
        setName(fileName.substr(0, 30));
}

// The path stays empty, so such a graphic never enters the cache and has no file to decode. A null
// picture is accepted and leaves the size alone.
HB_X11_Graphic::HB_X11_Graphic(PicturePtr picture, const char* name)
    : HB_PngGraphic(nullptr, "not yet", 0), mPicture(std::move(picture))
{
    countImageGraphic(+1);
    setName(std::string(name ? name : "").substr(0, 30));
    if (mPicture && mPicture->pixels)
    {
        // Set here directly, since nothing will be pending for applyDecoded to take the size from.
        setWidth(static_cast<float>(mPicture->pixels->getWidth()));
        setHeight(static_cast<float>(mPicture->pixels->getHeight()));
        mPixelHeight = static_cast<float>(mPicture->pixels->getHeight());
        mHasTransparency = mPicture->transparent;
    }
}

HB_X11_Graphic::~HB_X11_Graphic()
{
    countImageGraphic(-1);
}

// The caller owns the returned graphic; null means that the pixel buffer could not be had.
HB_X11_Graphic* HB_X11_Graphic::create(HB_Graphic& graphic, int width, int height, const char* name)
{
    auto picture = std::make_shared<Picture>();
    picture->pixels = std::make_unique<HB_X11_Context>(width, height);
    if (!picture->pixels->getPixels()) return nullptr;
    graphic.drawDefault(picture->pixels.get(), {0.f, 0.f, float(width), float(height)}, 0.f);
    const auto* bytes = reinterpret_cast<const uint8_t*>(picture->pixels->getPixels());
    // Looks at the alpha byte of each pixel (byte 11 for pixel 2) and stops at the first that is
    // not 255. The 64-bit product keeps a large width times height from overflowing.
    for (int64_t i = 0; i < int64_t{width} * height && !picture->transparent; ++i)
        picture->transparent = bytes[i * 4 + 3] != 255;
    return new HB_X11_Graphic(std::move(picture), name);
}

float HB_X11_Graphic::gammaFactor(int graphicsGamma)
{
    static constexpr float factors[] = {1.3f, 1.15f, 1.f, 0.9f, 0.8f};
    // A setting outside 0 to 4 gets the neutral factor 1, the same as setting 2.
    return graphicsGamma >= 0 && graphicsGamma < 5 ? factors[graphicsGamma] : 1.f;
}

int HB_X11_Graphic::getImagesInUse()
{
    ImageCache& cache = imageCache();
    std::lock_guard<std::mutex> lock(cache.lock);
    return cache.imagesInUse;
}

int64_t HB_X11_Graphic::getDecodeCount()
{
    return imageCache().decodes.load();
}

HB_X11_Graphic::DecodeRequest HB_X11_Graphic::makeDecodeRequest()
{
    HB_ViewMan* viewMan = getViewMan();
    // Without a view manager the setting counts as 2, which leaves the factor at 1. The request
    // holds copies, so a decode can run after the graphic has gone.
    return {mPath, getFileNameText(), collectAdjustments(), gammaFactor(viewMan ? viewMan->getGraphicsGamma() : 2)};
}

HB_X11_Graphic::PicturePtr HB_X11_Graphic::decodeShared(const DecodeRequest& request)
{
    ImageCache& cache = imageCache();
    std::lock_guard<std::mutex> lock(cache.lock);
    // Only the path is compared: the adjustments and gamma of the request that decoded first hold
    // for every later one until the picture leaves the cache.
    if (const auto found = cache.pictures.find(request.path); found != cache.pictures.end()) return found->second;
    auto decoded = std::make_shared<Picture>();
    std::vector<uint8_t> bytes;
    std::string error;
    // Charges the picture against the process-wide limit before its buffer is made. A 1024 x 1024
    // image costs 4 MB, so 64 of them fit exactly and the next is refused. The arithmetic is
    // 64-bit, as the product can pass 32 bits.
    const auto allocate = [&decoded, &cache, &request](uint32_t width, uint32_t height) -> uint8_t*
    {
        const uint64_t bytes = uint64_t{width} * height * 4;
        if (cache.decodedBytes + bytes > HB_X11_Graphic::kMostDecodedBytes)
        {
            HB_STD::debugPrintFmt("the skin's images pass {} MB: {} ({} x {}) is not loaded",
                                  HB_X11_Graphic::kMostDecodedBytes >> 20, request.fileName, width, height);
            return nullptr;
        }
        cache.decodedBytes += bytes;
        decoded->pixels = std::make_unique<HB_X11_Context>(static_cast<int>(width), static_cast<int>(height));
        return reinterpret_cast<uint8_t*>(decoded->pixels->getPixels());
    };
    // Counts attempts, failed ones included; a picture found in the cache does not count.
    ++cache.decodes;
    if (!HB_Png::readFile(request.path, bytes, &error) || !HB_Png::decode(bytes.data(), bytes.size(), allocate, &error))
    {
        // Pixels exist only if allocate charged for them, so a refused picture is not subtracted.
        if (decoded->pixels)
            cache.decodedBytes -= uint64_t(decoded->pixels->getWidth()) * decoded->pixels->getHeight() * 4;
        HB_STD::debugPrint("Error! loading %s failed!", request.fileName.c_str());
        HB_STD::debugPrint("%s: %s", request.path.c_str(), error.c_str());
        // Failures are not cached: the next request for the path reads the file again.
        return nullptr;
    }
    HB_X11_Context& pixels = *decoded->pixels;
    // Done before the picture enters the cache, so other graphics never see pixels without their
    // adjustments.
    decoded->transparent = applyAdjustments(reinterpret_cast<uint8_t*>(pixels.getPixels()),
                                            pixels.getWidth() * pixels.getHeight(), request.adjustments,
                                            request.gamma);
    return cache.pictures[request.path] = std::move(decoded);
}

bool HB_X11_Graphic::decode()
{
    // True means failure throughout, so a graphic without a path reports one too.
    if (mPath.empty()) return true;
    PicturePtr picture = decodeShared(makeDecodeRequest());
    if (!picture) return true;
    std::lock_guard<std::mutex> lock(mPendingMutex);
    mPending = std::move(picture);
    return false;
}

void HB_X11_Graphic::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    if (message == kMessageLoadImages && data != nullptr)
    {
        // Taken up before the base class sees the message, so a picture that the previous pass
        // decoded is already pending by then.
        takeUpLoaderPass(*static_cast<const HB_ImageLoadPass*>(data));
        if (mLoadFailed) return; // a file that failed is not tried again by the loader
    }
    HB_PngGraphic::receiveMessage(sender, message, value, data);
}

void HB_X11_Graphic::takeUpLoaderPass(const HB_ImageLoadPass& pass)
{
    if (mPath.empty() || isLoaded()) return;
    // The failed keys are file paths, the same ones that queueLoad hands over as keys.
    if (pass.failedKeys != nullptr && pass.failedKeys->count(mPath) != 0)
    {
        mLoadFailed = true;
        return;
    }
    ImageCache& cache = imageCache();
    PicturePtr picture;
    {
        // Only looks the picture up and never decodes here; when it is missing the graphic stays
        // unloaded.
        std::lock_guard<std::mutex> lock(cache.lock);
        if (const auto found = cache.pictures.find(mPath); found != cache.pictures.end()) picture = found->second;
    }
    if (!picture) return;
    std::lock_guard<std::mutex> lock(mPendingMutex);
    mPending = std::move(picture);
}

void HB_X11_Graphic::queueLoad(HB_ImageLoadPass& pass)
{
    if (mPath.empty()) return;
    // The job captures the request by value and not this graphic. It leaves its result in the
    // cache alone, and returns true on failure, as decode does.
    pass.decodes.push_back({mPath, [request = makeDecodeRequest()] { return decodeShared(request) == nullptr; }});
}

void HB_X11_Graphic::applyDecoded()
{
    {
        // the loader thread asks isLoaded under this lock, so the picture changes under it too
        std::lock_guard<std::mutex> lock(mPendingMutex);
        // With nothing pending the current picture and size stay, so calling this often is cheap.
        if (!mPending) return;
        mPicture = std::move(mPending);
        mPending.reset();
    }
    HB_X11_Context& pixels = *mPicture->pixels;
    setWidth(static_cast<float>(pixels.getWidth()));
    setHeight(static_cast<float>(pixels.getHeight()));
    // getHeight comes back here through loadedPicture and returns at once because mPending is
    // empty by now. The mutex must already be released, as it is not recursive.
    mPixelHeight = getHeight();
    mHasTransparency = mPicture->transparent;
}

HB_X11_Graphic::PicturePtr HB_X11_Graphic::loadedPicture()
{
    applyDecoded();
    if (!mPicture && !mPath.empty())
    {
        // A failure leaves mPicture null, so the next call tries the file again.
        mLoadFailed = decode();
        applyDecoded();
    }
    return mPicture;
}

HB_X11_Graphic::PicturePtr HB_X11_Graphic::getImage()
{
    return loadedPicture();
}

void HB_X11_Graphic::attach(HB_ViewControl* user)
{
    HB_Graphic::attach(user);
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan || !viewMan->loadsImagesOnAttach()) return;
    mLoadFailed = decode();
    applyDecoded();
}

float HB_X11_Graphic::getWidth()
{
    loadedPicture();
    return mWidth;
}

float HB_X11_Graphic::getHeight()
{
    loadedPicture();
    return mHeight;
}

bool HB_X11_Graphic::isLoaded()
{
    std::lock_guard<std::mutex> lock(mPendingMutex);
    // A pending picture counts as loaded, which keeps it from being decoded a second time before
    // it is applied.
    return mPicture || mPending;
}

bool HB_X11_Graphic::ensureLoaded()
{
    applyDecoded();
    // After a recorded failure the file is tried again even if a picture is held.
    if (!mLoadFailed && mPicture) return false;
    mLoadFailed = decode();
    applyDecoded();
    return mLoadFailed;
}

bool HB_X11_Graphic::load()
{
    if (isLoaded()) return true;
    if (mPath.empty()) return false;
    // Stops at the pending stage; the size changes only when a later call applies the picture.
    mLoadFailed = decode();
    return mLoadFailed;
}

// Other graphics of the file keep the picture they hold; only the next decode of the path makes a
// new one.
void HB_X11_Graphic::dropPicture()
{
    ImageCache& cache = imageCache();
    {
        std::lock_guard<std::mutex> lock(cache.lock);
        if (!mPath.empty()) cache.pictures.erase(mPath);
    }
    std::lock_guard<std::mutex> lock(mPendingMutex);
    mPending.reset();
    mPicture.reset();
}

bool HB_X11_Graphic::releaseImage(bool withSiblings)
{
    dropPicture();
    return HB_Graphic::releaseImage(withSiblings);
}

bool HB_X11_Graphic::rebuildImage(bool withSiblings)
{
    if (!isLoaded()) return HB_Graphic::rebuildImage(withSiblings);
    dropPicture();
    // The new request reads the current gamma setting, so a changed one takes effect here.
    const bool failed = mPath.empty() ? false : decode();
    mLoadFailed = failed;
    applyDecoded();
    // Sent after the apply, so receivers that ask for the size get the new one.
    broadcastMessage(kFlagControl, kMessageImageRebuilt, 0, this);
    const bool rebuilt = HB_Graphic::rebuildImage(withSiblings);
    return rebuilt || failed;
}

void HB_X11_Graphic::draw(HB_Context* context, const HB_Rect& rect, HB_Colour*, HB_Colour*, float,
                          float angle, float alpha)
{
    const PicturePtr picture = loadedPicture(); // held while drawing
    if (!picture || !context) return;
    // Upright and opaque is the cheap road, which reuses the scaled copy kept in the picture.
    // Turning or fading needs an HB_X11_Context; with another kind of context nothing is drawn.
    if (angle == 0.f && alpha >= 1.f)
        picture->pixels->compositeScaledKept(context, rect, 0, picture->scaled);
    else if (auto* x11 = dynamic_cast<HB_X11_Context*>(context))
        x11->drawImageRotated(*picture->pixels, rect, angle, alpha);
}

void HB_X11_Graphic::drawDefault(HB_Context* context, const HB_Rect& rect, float)
{
    // The local reference keeps the pixels alive until the composite is finished.
    const PicturePtr picture = loadedPicture();
    if (picture && context) picture->pixels->compositeScaledKept(context, rect, 0, picture->scaled);
}
