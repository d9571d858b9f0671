// The view manager's diagnostic summaries: controls per type with their estimated memory, and the
// memory the skin's graphics hold. Both print to the standard output.
#include "ViewMan/Core/HB_ViewMan.h"

#include "Core/Control/HB_ViewControl.h"
#include "Drawing/HB_Graphic.h"
#include "Scripts/HB_View_ControlsRegistrar.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

namespace
{

// Walks the control tree and the graphic list with one shared traversal and adds up what their
// nodes are estimated to hold. The control summary looks each control's type up in the registry,
// turns it into a byte estimate and groups the results by type name. The graphic summary
// multiplies out the pixel sizes of the PNG images, loading those not yet loaded. The sums are
// local to each call, so the two summaries can run in either order. An MB here is 1048576 bytes,
// so 2621440 bytes print as 2.50.
constexpr double kBytesToMB = 1.0 / (1024.0 * 1024.0);

// Pre-order over the node, its descendants, then its following siblings with theirs.
void forEachNode(HB_Tree* node, const std::function<void(HB_Tree*)>& visit)
{
    for (; node != nullptr; node = node->getNextSibling())
    {
        visit(node);
        if (node->getFirstChild() != nullptr) forEachNode(node->getFirstChild(), visit);
    }
}

struct ControlTypeStats
{
    int32_t count = 0;
    uint64_t base = 0;
    // The estimate of the first control met of this type; others may have more or fewer ports, so
    // total need not equal count times instance.
    uint64_t instance = 0;
    uint64_t total = 0;
};

} // namespace

// At least 512 bytes for the object, also when type is null, plus 72 per port and 8 per listen
// port: an instanceSize of 400 with 10 ports and 3 listen ports gives 512 + 720 + 24 = 1256.
uint64_t HB_ViewMan::estimateControlBytes(HB_ViewControl& control, const HB_ControlTypeInfo* type)
{
    const uint64_t instance = type ? type->instanceSize : 0;
    return std::max<uint64_t>(512, instance) + 72 * static_cast<uint64_t>(control.getNumPorts()) +
           8 * static_cast<uint64_t>(control.getNumListenPorts());
}

void HB_ViewMan::logControlStats()
{
    if (getRootControl() == nullptr)
    {
        std::printf("Control stats: no root control.\n");
        return;
    }
    std::map<std::string, ControlTypeStats> types;
    int32_t count = 0;
    int32_t unknown = 0;
    uint64_t bytes = 0;
    forEachNode(getRootControl(),
                [&](HB_Tree* node)
                {
                    auto* control = dynamic_cast<HB_ViewControl*>(node);
                    // A node that is no control is not counted, but the walk still goes on to its
                    // children.
                    if (control == nullptr) return;
                    ++count;
                    const char* typeName = control->getTypeName(); // empty for controls made in code
                    // Without a registry, a type name or a match the control lands under
                    // "(unknown)", still with its estimate in the sums.
                    const HB_ControlTypeInfo* type =
                        mRegistry && typeName && typeName[0] ? mRegistry->findControlTypeInfo(typeName) : nullptr;
                    const uint64_t estimate = estimateControlBytes(*control, type);
                    const std::string name = type && type->name[0] != '\0' ? type->name : "(unknown)";
                    ControlTypeStats& entry = types[name];
                    ++entry.count;
                    if (entry.base == 0 && type) entry.base = type->instanceSize;
                    if (entry.instance == 0) entry.instance = estimate;
                    entry.total += estimate;
                    bytes += estimate;
                    // The parenthesis that opens "(unknown)" serves as the mark here.
                    if (name[0] == '(') ++unknown;
                });
    std::printf("Control stats: total %d, estimated bytes %llu (%.2f MB)\n", count,
                static_cast<unsigned long long>(bytes), static_cast<double>(bytes) * kBytesToMB);
    if (unknown > 0) std::printf("Control stats: unknown control types %d\n", unknown);
    for (const auto& [name, entry] : types)
        std::printf("Control stats: %s = %d, estimated instance %llu bytes (base %llu), total %llu bytes (%.2f MB)\n",
                    name.c_str(), entry.count, static_cast<unsigned long long>(entry.instance),
                    static_cast<unsigned long long>(entry.base), static_cast<unsigned long long>(entry.total),
                    static_cast<double>(entry.total) * kBytesToMB);
}

void HB_ViewMan::logGraphicStats()
{
    if (getGraphicList() == nullptr)
    {
        std::printf("Graphic stats: no graphics.\n");
        return;
    }
    int32_t graphics = 0;
    int32_t pngCount = 0;
    uint64_t pngBytes = 0;
    forEachNode(getGraphicList(),
                [&](HB_Tree* node)
                {
                    auto* graphic = dynamic_cast<HB_Graphic*>(node);
                    if (graphic == nullptr) return;
                    ++graphics;
                    auto* png = dynamic_cast<HB_PngGraphic*>(graphic);
                    if (png == nullptr) return;
                    // The size is read after loading, so running this summary can itself raise the
                    // memory in use.
                    if (!png->isLoaded()) png->ensureLoaded();
                    // Clamped at zero before the cast, as a negative float has no defined unsigned
                    // value.
                    const auto w = static_cast<uint64_t>(std::max(0.f, std::ceil(png->getWidth())));
                    const auto h = static_cast<uint64_t>(std::max(0.f, std::ceil(png->getHeight())));
                    // Four bytes a pixel, fractions rounded up: 100.5 by 20 counts as 101 * 20 * 4
                    // = 8080. An image without area is left out of the loaded count.
                    if (w * h * 4 == 0) return;
                    ++pngCount;
                    pngBytes += w * h * 4;
                });
    // vector graphics and offscreen compounds join these sums when their classes exist
    const uint64_t svgBytes = 0, offscreenBytes = 0;
    std::printf("Graphic stats: total %d, png loaded %d, svg %d\n"
                "Graphic stats: png bitmaps %llu bytes (%.2f MB)\n"
                "Graphic stats: svg %llu bytes (shapes %llu, paths %llu, colours %llu, params %llu)\n"
                "Graphic stats: offscreen contexts %llu bytes (%.2f MB)\n"
                "Graphic stats: combined %llu bytes (%.2f MB)\n",
                graphics, pngCount, 0, static_cast<unsigned long long>(pngBytes),
                static_cast<double>(pngBytes) * kBytesToMB, static_cast<unsigned long long>(svgBytes), 0ull, 0ull,
                0ull, 0ull, static_cast<unsigned long long>(offscreenBytes),
                static_cast<double>(offscreenBytes) * kBytesToMB,
                static_cast<unsigned long long>(svgBytes + pngBytes + offscreenBytes),
                static_cast<double>(svgBytes + pngBytes + offscreenBytes) * kBytesToMB);
}
