/*
 * Binds the base geometry to eight curves, three guides and envelope defaults.
 */
#include "Modulation/Quenta3_MSEG_Geometry.h"

Quenta3_MSEG_Geometry::Quenta3_MSEG_Geometry(HB_AudioMan* owner, const char* name)
    : HB_UnorderedSpline_Geometry(owner, name, kNumCurves, kNumGuides, DefaultShape::Envelope)
{
}
