/*
 * Forwards publish and take to the ring, passing its result back unchanged.
 */
#include "Controls/Racks/HB_LayerRequestRing.h"

bool HB_LayerRequestRing::tryPublish(int32_t layer) noexcept
{
    return mLayers.tryPush(layer);
}

bool HB_LayerRequestRing::tryTake(int32_t& layer) noexcept
{
    return mLayers.tryPop(layer);
}
