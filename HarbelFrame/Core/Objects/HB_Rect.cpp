#include "Core/Objects/HB_Rect.h"

#include "Core/Log/HB_STD_Log.h"

#include <algorithm>
#include <cmath>

void HB_Rect::print(const char* label) const
{
    HB_STD::debugPrint("%s: %f %f %f %f", label, x, y, w, h);
}

HB_Rect HB_Rect::fromCorners(vecT<float> a, vecT<float> b)
{
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(a.x - b.x), std::fabs(a.y - b.y)};
}

HB_Rect HB_Rect::snapToScale(float scale) const
{
    const float left = std::floor(x * scale) / scale;
    const float top = std::floor(y * scale) / scale;
    return {left, top, std::ceil((x + w) * scale) / scale - left, std::ceil((y + h) * scale) / scale - top};
}

HB_Rect HB_Rect::toEdges(const HB_Rect& r)
{
    return {r.x, r.y, r.x + r.w, r.y + r.h};
}

HB_Rect HB_Rect::fromEdges(const HB_Rect& e)
{
    return {e.x, e.y, e.w - e.x, e.h - e.y};
}

HB_Rect HB_Rect::roundOutward(const HB_Rect& r)
{
    const float left = std::floor(r.x), top = std::floor(r.y);
    return {left, top, std::ceil(r.x + r.w) - left, std::ceil(r.y + r.h) - top};
}

namespace
{

// One axis of an alignment: start and length of the moving rectangle and of the target.
float alignAxis(int placement, float start, float length, float targetStart, float targetLength)
{
    switch (placement)
    {
    case 1:
        return targetStart - length;
    case 2:
        return targetStart;
    case 3:
        return targetStart + (targetLength - length) / 2.f;
    case 4:
        return targetStart + targetLength - length;
    case 5:
        return targetStart + targetLength;
    default:
        return start;
    }
}

} // namespace

HB_Rect HB_Rect::alignTo(const HB_Rect& target, int code) const
{
    return {alignAxis(code / 6, x, w, target.x, target.w), alignAxis(code % 6, y, h, target.y, target.h), w,
            h};
}

HB_Rect HB_Rect::unite(const HB_Rect& o) const
{
    const float left = std::min(x, o.x), top = std::min(y, o.y);
    return {left, top, std::max(x + w, o.x + o.w) - left, std::max(y + h, o.y + o.h) - top};
}

HB_Rect HB_Rect::include(vecT<float> p) const
{
    return unite({p.x, p.y, 0.f, 0.f});
}

int HB_Rect::resizeHandleAt(vecT<float> p) const
{
    const bool large = w > 14.f && h > 14.f;
    const float s = large ? 7.f : 5.f;
    const float d = large ? 3.f : 2.f;
    if (x + s <= p.x && p.x <= x + w - s && y + s <= p.y && p.y <= y + h - s) return -1;
    const bool left = x <= p.x && p.x <= x + s;
    const bool right = x + w - s <= p.x && p.x <= x + w;
    const bool midX = x + w / 2.f - d <= p.x && p.x <= x + w / 2.f - d + s;
    const bool top = y <= p.y && p.y <= y + s;
    const bool bottom = y + h - s <= p.y && p.y <= y + h;
    const bool midY = y + h / 2.f - d <= p.y && p.y <= y + h / 2.f - d + s;
    const struct
    {
        bool hit;
        int handle;
    } order[] = {{midX && bottom, 5}, {right && midY, 3}, {left && midY, 7},   {midX && top, 1},
                 {left && top, 0},    {right && top, 2},  {left && bottom, 6}, {right && bottom, 4}};
    for (const auto& entry : order)
        if (entry.hit) return entry.handle;
    return -1;
}
