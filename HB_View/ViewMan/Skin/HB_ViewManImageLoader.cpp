// The view manager's side of the image loader: requests, and the tick's step that chooses each
// pass on the GUI thread and starts a requested loader.
#include "ViewMan/Core/HB_ViewMan.h"

#include "Drawing/HB_Graphic.h"
#include "ViewMan/Core/HB_ViewManImpl.h"

void HB_ViewMan::requestImageLoad(bool repaintAfterLoad)
{
    // Only notes the wish. serveImageLoader does the start once the preset database is ready and
    // the loader is idle, so several requests made before that lead to one run.
    mImpl->loadRequested = true;
    // A later request without a repaint does not cancel one asked for earlier.
    if (repaintAfterLoad) mImpl->repaintAfterLoad = true;
}

void HB_ViewMan::setPresetDatabaseReady(bool ready)
{
    mImpl->presetDatabaseReady = ready;
}

void HB_ViewMan::setLoadsImagesAtInitialise(bool on)
{
    mImpl->loadAtInitialise = on;
}

bool HB_ViewMan::isImageLoaderBusy() const
{
    return mImpl->imageLoader.isBusy();
}

void HB_ViewMan::stopImageLoader()
{
    mImpl->imageLoader.stop();
}

void HB_ViewMan::serveImageLoader()
{
    HB_ImageLoader& loader = mImpl->imageLoader;
    if (loader.wantsPass())
    {
        const std::set<std::string> failed = loader.takeFailures();
        HB_ImageLoadPass pass;
        // The pass only points at the local set, so the set has to outlive the broadcast.
        pass.failedKeys = &failed;
        if (mObjectHost)
            mObjectHost->broadcast(nullptr, HB_Graphic::kFlagGraphic, HB_Graphic::kMessageLoadImages, 0, &pass);
        loader.servePass(std::move(pass.decodes));
    }
    if (loader.takeFinished() && mImpl->repaintAfterLoad)
    {
        mImpl->repaintAfterLoad = false;
        requestRedraw();
    }
    if (mImpl->presetDatabaseReady && mImpl->loadRequested && !loader.isBusy())
    {
        // Cleared before the start, so a request made while the loader runs stays set and brings
        // another run afterwards.
        mImpl->loadRequested = false;
        loader.start();
    }
}
