// SVG text from outside, as skin images and pasted curves arrive: the reader must give shapes
// whose paths are whole cubics of finite points and ids of at most 63 characters, or refuse
// with a reason; the graphic built from it must draw and convert to a curve without fault.
#include "FuzzQuietLog.h"
#include "Drawing/HB_Context.h"
#include "Graphics/HB_CurveSVG.h"
#include "Graphics/HB_SvgReader.h"
#include "Graphics/HB_View_SVG.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{

class FuzzSvgCanvas : public HB_Context
{
  public:
    FuzzSvgCanvas() { setSize(24, 24); }
    bool isValid() override { return getPixels() != nullptr; }
};

void checkSvgDocument(const HB_Svg::Document& document)
{
    if (!std::isfinite(document.width) || !std::isfinite(document.height) || document.width < 0.f ||
        document.height < 0.f)
        std::abort();
    for (const HB_Svg::Shape& shape : document.shapes)
    {
        if (shape.id.size() > static_cast<size_t>(HB_Svg::kMaxIdLength) || shape.paths.empty()) std::abort();
        for (const HB_Svg::Path& path : shape.paths)
        {
            if (path.points.size() < 4 || path.points.size() % 3 != 1) std::abort();
            for (const vec2& p : path.points)
                if (!std::isfinite(p.x) || !std::isfinite(p.y)) std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16)) return 0;
    fuzzsupport::silenceLog();
    const std::string text = fuzzsupport::inputText(data, size);
    HB_Svg::Document document;
    std::string error;
    const bool ok = HB_Svg::parse(text.data(), text.size(), document, &error);
    if (!ok && error.empty()) std::abort();
    checkSvgDocument(document);

    HB_View_SVG svg(text);
    FuzzSvgCanvas canvas;
    const float value = size > 0 ? static_cast<float>(data[0]) / 200.f : 0.f; // past 1 too
    svg.drawDefault(&canvas, {0.f, 0.f, 24.f, 24.f}, value);
    const UnoSpline::Array curve = UnoSpline::fromSVG(svg);
    if (curve.numPoints < 0 || curve.numPoints > UnoSpline::Array::kMaxPoints) std::abort();
    return 0;
}
