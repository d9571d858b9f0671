/*
 * Turns SVG text into shapes and draws them as cubic curves, fitted into a rectangle. Text from a
 * file or a string is parsed into a document, buildShapes converts it into shapes with their own
 * fill and stroke colours, and analyseMorphLayers then marks the shapes whose paths are key
 * frames, so it has to run after the build. Drawing refreshes the colours if they are dirty or the
 * alpha changed, derives a layout from the rectangle and the parameters, and sends the placed
 * segments to the context. Each paint is held twice, as a working colour and as the document's
 * copy, from which adjustments start again.
 */
#include "Graphics/HB_View_SVG.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Text/HB_STD_Text.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "ViewMan/Core/HB_GraphicList.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{

// Indexed like mParameterValues, so the order must match the parameter constants. The same strings
// are written by outputProperties and matched by setProperty; renaming one would leave saved
// values unread.
constexpr const char* kSvgParameterNames[HB_View_SVG::kNumParameters] = {
    "borderX", "borderY", "shiftX", "shiftY", "flexRatio", "minShapeSize", "maxShapeSize"};

// Example: 0x000080ff gives red 1, green 128 / 255 (about 0.5) and blue 0.
void setColourFromPacked(HB_Colour& colour, uint32_t packed)
{
    // red in the low byte; the document's alpha is not drawn
    colour.setRGBA(static_cast<float>(packed & 0xff) / 255.f, static_cast<float>((packed >> 8) & 0xff) / 255.f,
                   static_cast<float>((packed >> 16) & 0xff) / 255.f, 1.f);
}

// "a/b.svg" gives "b.svg"; a path without a slash comes back whole, and one ending in a slash
// gives an empty name.
std::string lastPathComponent(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// The result of loadFile is not needed here: after a failed read there are no new shapes, and the
// morph analysis has nothing to mark.
HB_View_SVG::HB_View_SVG(HB_ViewMan* viewMan, int themeNumber, const std::string& path)
    : HB_Shape(viewMan, themeNumber), mFilePath(path)
{
    setName(lastPathComponent(path));
    loadFile(path);
    analyseMorphLayers();
}

// Built without a view manager, which is why the methods below test getViewMan() before using it.
HB_View_SVG::HB_View_SVG(const std::string& svgText) : HB_Shape(nullptr, 0)
{
    setName("tmp");
    reloadFromText(svgText);
}

HB_View_SVG::~HB_View_SVG() = default;

void HB_View_SVG::reloadFromText(const std::string& svgText)
{
    // buildShapes only appends, so the old shapes have to go before new text is parsed.
    clearShapes();
    parseText(svgText.data(), svgText.size(), "text");
    analyseMorphLayers();
}

// Does not mark morph layers itself; a caller runs analyseMorphLayers afterwards, as the
// constructor does.
bool HB_View_SVG::loadFile(const std::string& path)
{
    clearShapes();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
    {
        HB_STD::debugPrint("SVG %s: cannot open", path.c_str());
        return false;
    }
    // every step is checked: a failed seek or tell must not size the buffer
    std::string text;
    // -1 stands for failure, the value ftell itself returns when it fails.
    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) length = std::ftell(file);
    // The sign is tested before the cast, since -1 as an unsigned number would be huge. The seek
    // back to the start is part of the test because the read begins at the current position.
    const bool sized = length >= 0 && static_cast<unsigned long>(length) <= HB_Svg::kMaxTextBytes &&
                       std::fseek(file, 0, SEEK_SET) == 0;
    if (sized)
    {
        text.resize(static_cast<size_t>(length));
        // A short read drops the partial text, so it ends in the same failure branch as an empty
        // file.
        if (length > 0 && std::fread(text.data(), 1, text.size(), file) != text.size()) text.clear();
    }
    std::fclose(file);
    if (!sized || text.empty())
    {
        HB_STD::debugPrintFmt("SVG {}: cannot read ({} bytes)", path.c_str(), length);
        return false;
    }
    return parseText(text.data(), text.size(), path.c_str());
}

// The shapes and the size are taken from whatever the parser put into the document, even when it
// reports damage; the return value alone tells the two cases apart. An error text after a
// successful parse is logged as a remark.
bool HB_View_SVG::parseText(const char* text, size_t length, const char* origin)
{
    HB_Svg::Document document;
    std::string error;
    const bool ok = HB_Svg::parse(text, length, document, &error);
    if (!ok) HB_STD::debugPrint("SVG %s damaged: %s", origin, error.c_str());
    else if (!error.empty()) HB_STD::debugPrint("SVG %s: %s", origin, error.c_str());
    buildShapes(document);
    setWidth(mDocumentWidth);
    setHeight(mDocumentHeight);
    return ok;
}

// Answers whether there is anything to paint. A gradient without stops falls back to the paint's
// plain colour. With stops, the first one is stored in the colour itself and the others are added
// as elements, so three stops give one colour with two elements.
bool HB_View_SVG::convertPaint(const HB_Svg::Paint& paint, HB_Colour& colour)
{
    using HB_Svg::Paint;
    if (paint.kind == Paint::kNone)
    {
        colour.setRGBA(0.f, 0.f, 0.f, 0.f);
        return false;
    }
    if (paint.kind == Paint::kColour || paint.stops.empty())
    {
        setColourFromPacked(colour, paint.colour);
        return true;
    }
    setColourFromPacked(colour, paint.stops.front().colour);
    colour.setLocation(paint.stops.front().offset);
    colour.setTemporary(false); // the context paints it as a gradient
    for (size_t i = 1; i < paint.stops.size(); ++i)
    {
        auto* element = new HB_Colour();
        setColourFromPacked(*element, paint.stops[i].colour);
        element->setLocation(paint.stops[i].offset);
        colour.add(element); // owned by the gradient from here
    }
    return true;
}

// Successive document shapes with equal name, paints, stroke width, opacity and fill rule become
// one shape holding the paths of both. This is how several paths under one id end up as the key
// frames of a morph layer.
void HB_View_SVG::buildShapes(const HB_Svg::Document& document)
{
    mDocumentWidth = document.width;
    mDocumentHeight = document.height;
    for (const HB_Svg::Shape& in : document.shapes)
    {
        SvgShape shape;
        // The number is the current list length, so two unnamed shapes in a row get different
        // names and are not merged.
        if (in.id.empty())
            HB_STD::sprintv(shape.name, "SVG Shape %d", static_cast<int>(mShapes.size()));
        else
            HB_STD::sprintv(shape.name, "%s", in.id.c_str());
        shape.fill = std::make_unique<HB_Colour>();
        shape.stroke = std::make_unique<HB_Colour>();
        shape.hasFill = convertPaint(in.fill, *shape.fill);
        shape.hasStroke = convertPaint(in.stroke, *shape.stroke);
        // Copies taken before any adjustment; updateColours restores from them. The temporary flag
        // is set separately so that a gradient's copy is marked like its source.
        shape.documentFill = std::make_unique<HB_Colour>(*shape.fill, nullptr);
        shape.documentStroke = std::make_unique<HB_Colour>(*shape.stroke, nullptr);
        shape.documentFill->setTemporary(shape.fill->isTemporary());
        shape.documentStroke->setTemporary(shape.stroke->isTemporary());
        shape.strokeWidth = in.strokeWidth;
        shape.opacity = in.opacity;
        shape.evenOdd = in.evenOdd;
        const bool merge = !mShapes.empty() && [&]
        {
            const SvgShape& last = mShapes.back();
            return last.strokeWidth == shape.strokeWidth && last.opacity == shape.opacity &&
                   last.hasFill == shape.hasFill && last.hasStroke == shape.hasStroke &&
                   last.evenOdd == shape.evenOdd && std::strcmp(last.name, shape.name) == 0 &&
                   HB_Colour::isSameColour(*last.fill, *shape.fill) &&
                   HB_Colour::isSameColour(*last.stroke, *shape.stroke);
        }();
        // When merging, the new shape is dropped and back() is still the earlier one, so the paths
        // below go to the right shape in both cases.
        if (!merge) mShapes.push_back(std::move(shape));
        for (const HB_Svg::Path& path : in.paths)
            mShapes.back().paths.push_back({path.points, path.closed});
    }
}

// Key frames are blended point by point, so the count is cut to the shortest path: paths of 10, 7
// and 13 points give 7. A layer with a single path is marked too, but is drawn like an ordinary
// shape.
void HB_View_SVG::analyseMorphLayers()
{
    for (SvgShape& shape : mShapes)
    {
        if (HB_STD::indexOf("morph", shape.name) < 0 || shape.paths.empty()) continue;
        shape.isMorphLayer = true;
        shape.morphPointCount = static_cast<int32_t>(shape.paths.front().points.size());
        for (const SvgPath& path : shape.paths)
        {
            const auto n = static_cast<int32_t>(path.points.size());
            if (n == shape.morphPointCount) continue;
            HB_STD::debugPrint("WARNING: %s has morph layer with paths of different size - some poinst will be "
                               "discarted",
                               getName());
            shape.morphPointCount = std::min(shape.morphPointCount, n);
        }
    }
}

bool HB_View_SVG::rebuildImage(bool withSiblings)
{
    // Makes the next draw recompute the colours even if the alpha is unchanged.
    mColoursDirty = true;
    announceChange();
    return HB_Graphic::rebuildImage(withSiblings);
}

// Two slots per shape, stroke at the even index and fill at the odd one: shape 3 has slots 6 and
// 7. Shapes beyond kMaxColours have no slots and are painted with their own colours.
int HB_View_SVG::getNumColours()
{
    return static_cast<int>(std::min(2 * mShapes.size(), static_cast<size_t>(kMaxColours)));
}

bool HB_View_SVG::isColourUsed(int i)
{
    if (i < 0 || i >= getNumColours()) return false;
    const SvgShape& shape = mShapes[static_cast<size_t>(i / 2)];
    return i % 2 == 0 ? shape.hasStroke : shape.hasFill;
}

// An asterisk marks a paint the document really has. The local buffer holds 22 characters of the
// name plus the terminator. For an index out of range the caller's buffer stays as it was.
void HB_View_SVG::getColourLabel(int i, char* buffer, size_t size)
{
    if (!buffer || size == 0 || i < 0 || i >= getNumColours()) return;
    char name[23];
    HB_STD::sprintv(name, "%s", mShapes[static_cast<size_t>(i / 2)].name);
    HB_STD::sprintvn(buffer, size, isColourUsed(i) ? "%s %s*" : "%s %s", name, i % 2 == 0 ? "stroke" : "fill");
}

const char* HB_View_SVG::getParameterName(int i)
{
    return i >= 0 && i < kNumParameters ? kSvgParameterNames[i] : "none";
}

// The delta counts hundredths: 5 moves a value from 0.20 to 0.25, and the result is held to 0..1.
// The value changes without a view manager too, but then nothing is displayed or announced.
void HB_View_SVG::adjustParameter(int i, float delta)
{
    HB_ViewMan* viewMan = getViewMan();
    HB_InfoDisplayRecord* record = viewMan ? viewMan->getInfoDisplayRecord(1) : nullptr;
    if (record)
    {
        record->setOwner(getName());
        record->setTitle("RRParam");
    }
    if (i >= 0 && i < kNumParameters)
    {
        const auto v = static_cast<float>(static_cast<double>(mParameterValues[i]) + static_cast<double>(delta) * 0.01);
        mParameterValues[i] = std::clamp(v, 0.f, 1.f);
        if (record)
        {
            char text[32];
            HB_STD::sprintv(text, "%s: %.2f", kSvgParameterNames[i], static_cast<double>(mParameterValues[i]));
            record->setValueText(text);
        }
    }
    if (!viewMan) return;
    viewMan->commitInfoDisplayRecord(1, 0);
    announceChange();
}

void HB_View_SVG::outputProperties(FILE* file)
{
    if (!file) return;
    HB_Shape::outputProperties(file);
    HB_ViewMan* viewMan = getViewMan();
    const bool compact = viewMan && viewMan->getGraphics().writingBackupScript;
    // A backup script leaves out parameters that are zero.
    for (int i = 0; i < kNumParameters; ++i)
        if (!compact || mParameterValues[i] != 0.f) writeValueLine(file, kSvgParameterNames[i], 0, mParameterValues[i]);
}

void HB_View_SVG::setProperty(const char* name, int id, const char* value)
{
    HB_Shape::setProperty(name, id, value);
    if (!name || !value) return;
    for (int i = 0; i < kNumParameters; ++i)
        if (std::strcmp(name, kSvgParameterNames[i]) == 0)
        {
            // Stays 0 if the text holds no number. Unlike adjustParameter, this path does not
            // clamp, so layoutFor has to cope with values outside 0..1.
            float v = 0.f;
            SScanf(value, "%f", &v);
            mParameterValues[i] = v;
        }
}

void HB_View_SVG::updateColours()
{
    // mColoursModified remembers that the last pass applied adjustments, so one more pass runs
    // after they are all cleared and brings the document's colours back. draw sets it as well, to
    // force a pass for a new alpha.
    if (!hasAnyAdjustment() && !mColoursModified) return;
    float a[kAdjustmentCount];
    for (int i = 0; i < kAdjustmentCount; ++i)
        a[i] = getAdjustment(i);
    for (SvgShape& shape : mShapes)
    {
        const auto refresh = [&](HB_Colour* colour, std::unique_ptr<HB_Colour>& document)
        {
            if (!colour) return;
            // Starting from the document's colour keeps repeated passes from adding up: alpha 0.5
            // applied twice to the working colour would leave 0.25.
            if (document) colour->copyFrom(document.get(), true);
            else document = std::make_unique<HB_Colour>(*colour, nullptr);
            colour->applyAdjustments(a[0], a[1], a[2], a[3], a[4], a[5]);
            colour->multiplyAlpha(mLastAlpha);
        };
        refresh(shape.fill.get(), shape.documentFill);
        refresh(shape.stroke.get(), shape.documentStroke);
    }
    mColoursModified = hasAnyAdjustment();
}

// Fits the document into the rectangle. With flexRatio 0 both axes take the smaller scale and the
// spare room is halved: a 100 x 100 document in a 200 x 100 rectangle, without border or shift,
// has jx 2 and jy 1, is scaled by 1 and moves right by 50. Otherwise each axis is stretched by its
// own scale.
HB_View_SVG::Layout HB_View_SVG::layoutFor(const HB_Rect& bounds) const
{
    const float W = mDocumentWidth, H = mDocumentHeight;
    const float bx = mParameterValues[kBorderX], by = mParameterValues[kBorderY];
    const float sx = mParameterValues[kShiftX], sy = mParameterValues[kShiftY];
    Layout l;
    const float jx = bounds.w / ((1.f + bx) * W), jy = bounds.h / ((1.f + by) * H);
    // a document without area, or parameters that leave no finite scale, is not drawn
    if (!(W > 0.f) || !(H > 0.f) || !std::isfinite(jx) || !std::isfinite(jy)) return l;
    l.kx = mParameterValues[kFlexRatio] != 0.f ? jx : std::min(jx, jy);
    l.ky = mParameterValues[kFlexRatio] != 0.f ? jy : std::min(jx, jy);
    l.ox = bounds.x + (sx - bx) * jx;
    l.oy = bounds.y + (sy - by) * jy;
    const float fx = bounds.w + 2.f * bx * jx - W * l.kx, fy = bounds.h + 2.f * by * jy - H * l.ky;
    if (fx > 0.f) l.ox += fx / 2.f;
    if (fy > 0.f) l.oy += fy / 2.f;
    // One factor for both axes, so stretching does not make the line width depend on direction.
    l.strokeScale = std::min(jx, jy);
    return l;
}

void HB_View_SVG::appendShapeSegments(const SvgShape& shape, const Layout& l, float value, SplineArray& out,
                                      bool* closed) const
{
    // Document point to device point; blending happens before it, in document units.
    const auto place = [&](vec2 p) { return vec2{l.ox + p.x * l.kx, l.oy + p.y * l.ky}; };
    const auto appendPath = [&](int count, bool isClosed, auto pointAt)
    {
        const vec2 first = pointAt(0);
        vec2 end = first;
        // Neighbouring segments share a point: 7 points give the segments 0-3 and 3-6. Points left
        // over after the last full group of three are ignored, and fewer than four points give no
        // curve.
        for (int j = 3; j < count; j += 3)
        {
            out.push_back({place(pointAt(j - 3)), place(pointAt(j - 2)), place(pointAt(j - 1)), place(pointAt(j))});
            end = pointAt(j);
            if (j >= count - 3) break;
        }
        // The closing line is added only if the last curve does not already end on the first
        // point.
        if (isClosed && !(end == first)) out.push_back(straightSegment(place(end), place(first)));
        // Separates the sub-paths, as one array carries all paths of a shape.
        out.push_back({END_OF_PATH, END_OF_PATH, END_OF_PATH, END_OF_PATH});
    };
    if (shape.isMorphLayer && shape.paths.size() >= 2)
    {
        // a value outside 0..1 would pick key frames past the list
        const float v = std::isfinite(value) ? std::clamp(value, 0.f, 1.f) : 0.f;
        // Example with three key frames: value 0.75 gives u = 1.5, so frames 1 and 2 are mixed
        // half and half. Value 1 gives u = 2, and both indices stay on the last frame.
        const size_t n = shape.paths.size();
        const float u = static_cast<float>(n - 1) * v;
        const auto i0 = std::min(static_cast<size_t>(std::floor(u)), n - 1);
        const size_t i1 = v < 1.f ? std::min(i0 + 1, n - 1) : i0;
        const float f = u - static_cast<float>(i0);
        const SvgPath& a = shape.paths[i0];
        const SvgPath& b = shape.paths[i1];
        *closed = a.closed && b.closed;
        const int count = std::min({shape.morphPointCount, static_cast<int>(a.points.size()),
                                    static_cast<int>(b.points.size())});
        appendPath(count, *closed, [&](int m) { return a.points[m] + (b.points[m] - a.points[m]) * f; });
        return;
    }
    *closed = true;
    // One open path makes the whole shape count as open for the stroke.
    for (const SvgPath& path : shape.paths)
    {
        *closed = *closed && path.closed;
        appendPath(static_cast<int>(path.points.size()), path.closed, [&](int m) { return path.points[m]; });
    }
}

void HB_View_SVG::draw(HB_Context* context, const HB_Rect& rect, HB_Colour*, HB_Colour*, float value, float,
                       float alpha)
{
    if (!context) return;
    if (mColoursDirty || alpha != mLastAlpha)
    {
        mColoursModified = true;
        // Has to be set before updateColours, which multiplies it into the colours.
        mLastAlpha = alpha;
        updateColours();
        mColoursDirty = false;
    }
    const Layout l = layoutFor(rect);
    // Zero scales are the sign for nothing to draw.
    if (l.kx == 0.f && l.ky == 0.f) return;
    context->setRGBA32(0xFFFFFFFFu);
    const int numColours = getNumColours();
    // A slot colour wins over the shape's own, even where the document has no paint. It needs the
    // alpha applied here, whereas the shape's own colour already carries it from updateColours.
    // False means the step is skipped.
    const auto paintWith = [&](HB_Colour* slot, HB_Colour* own, bool hasOwn)
    {
        if (slot)
        {
            if (alpha == 1.f) context->setColour(slot);
            else context->setColourWithAlpha(slot, alpha);
            return true;
        }
        if (!hasOwn) return false;
        context->setColour(own);
        return true;
    };
    int s = 0, c = -1;
    SplineArray elements;
    for (const SvgShape& shape : mShapes)
    {
        // A negative mSoloShape draws all shapes; otherwise c counts through the list and only the
        // shape with that index passes.
        if (mSoloShape >= 0 && ++c != mSoloShape) continue;
        elements.clear();
        bool closed = false;
        appendShapeSegments(shape, l, value, elements, &closed);
        HB_Colour* fillSlot = s + 1 < numColours ? mColours[s + 1] : nullptr;
        HB_Colour* strokeSlot = s < numColours ? mColours[s] : nullptr;
        // Fill first, so that the stroke lies on top of it.
        if (paintWith(fillSlot, shape.fill.get(), shape.hasFill))
        {
            SplineArray filled = elements; // the context closes the sub-paths it fills in place
            context->fillCurvePath(filled);
        }
        if (paintWith(strokeSlot, shape.stroke.get(), shape.hasStroke))
            context->strokeCurvePath(elements, closed, shape.strokeWidth * l.strokeScale);
        s += 2;
    }
}
