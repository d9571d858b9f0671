// SVG text from outside, as skin images and pasted curves arrive: the reader must give shapes
// whose paths are whole cubics of finite points and ids of at most 63 characters, or refuse
// with a reason; the graphic built from it must draw and convert to a curve without fault, and
// in bounded time: an input that takes longer than kSecondsPerInput is a finding, as a crash is.
// Inputs may grow to the reader's own size limit, so its refusal is reached too.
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
#include <vector>

namespace
{

// A long path must not freeze a host; libFuzzer reports an input over this time as a timeout.
constexpr int kSecondsPerInput = 10;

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

// Puts the time limit before the caller's flags, so a -timeout given on the command line wins.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    if (*argc < 1) return 0;
    static std::vector<char*> arguments;
    static std::string timeout = "-timeout=" + std::to_string(kSecondsPerInput);
    arguments.assign(*argv, *argv + *argc);
    arguments.insert(arguments.begin() + 1, timeout.data());
    arguments.push_back(nullptr);
    *argc += 1;
    *argv = arguments.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > HB_Svg::kMaxTextBytes + 1) return 0; // one byte past the reader's limit shows its refusal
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
