/*
 * Passes an editor resize on to the host's view, frame first and flip height second; without a
 * view it only logs.
 */
#include "HB_CocoaViewInterface.h"

#include <cstdio>

void HB_CocoaViewInterface::resize(float width, float height)
{
    std::printf("HB_CocoaViewInterface::resize( %f, %f )", static_cast<double>(width), static_cast<double>(height));
    if (!hostView) return;
    HB_AU_HostView::Frame frame = hostView->getFrame();
    frame.width = width;
    frame.height = height;
    hostView->setFrame(frame);
    hostView->setResized(height);
}
