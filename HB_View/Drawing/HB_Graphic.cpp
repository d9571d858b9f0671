/*
 * Gives graphics their tree behaviour and turns decoded image pixels into adjusted ones. Searches
 * and image passes run down to the children and along the siblings, while adjustments are gathered
 * the other way, from a graphic up through its parents. An image answers a write or load message
 * only after attach has raised its use count. Pixels enter at adjustPixels, which takes a snapshot
 * with collectAdjustments, hands it to applyAdjustments and keeps the answer as the transparency
 * flag. The naming counter is shared by graphics of all kinds.
 */
#include "Drawing/HB_Graphic.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Drawing/HB_Colour.h"
#include "ViewMan/Core/HB_GraphicList.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{

int32_t gShapeCounter = 0;

// Un-premultiplying: row a holds floor((255 c + floor(c / 2)) / a) for c = 0..a, rows one after another.
struct UnpremultiplyTable
{
    // Row a has a + 1 entries, so the 256 rows take 32896 bytes instead of the 65536 of a full
    // square table.
    std::vector<uint8_t> values;
    uint32_t rowStart[256] = {};

    UnpremultiplyTable()
    {
        values.assign(1, 0); // alpha 0: only c = 0
        for (int a = 1; a < 256; ++a)
        {
            rowStart[a] = static_cast<uint32_t>(values.size());
            // Stopping at c = a keeps each quotient within a byte: c = a gives 255, and a = 128
            // with c = 64 gives (16320 + 32) / 128 = 127.
            for (int c = 0; c <= a; ++c)
                values.push_back(static_cast<uint8_t>((255 * c + c / 2) / a));
        }
    }

    uint8_t operator()(int a, int c) const
    {
        // A premultiplied colour should not exceed its alpha. Holding c to a turns one that does
        // into 255 and keeps the index from running into the next row.
        return values[rowStart[a] + static_cast<uint32_t>(std::min(c, a))];
    }
};

const UnpremultiplyTable& graphicUnpremultiplyTable()
{
    // Built on the first call. Initialisation of a local static is thread-safe, which matters
    // because a pixel pass may run on the loader thread.
    static const UnpremultiplyTable table;
    return table;
}

uint8_t unitToByte(float x)
{
    // Clamping first keeps the cast in range, and adding 0.5 rounds to nearest: 0.5 becomes 128.
    return static_cast<uint8_t>(std::clamp(x, 0.f, 1.f) * 255.f + 0.5f);
}

} // namespace

HB_Graphic::HB_Graphic(HB_ViewMan* viewMan, int variant) : HB_GuiObject(viewMan), mVariant(variant)
{
    char name[32];
    HB_STD::sprintv(name, "Shape %d", gShapeCounter);
    // Raised after the name is made, so getShapeCounter gives the number the next graphic will
    // take.
    ++gShapeCounter;
    setName(name);
    // Virtual calls in a constructor reach this class's versions, so an override in a derived
    // class does not run here.
    setWidth(256.f);
    setHeight(256.f);
    setFlag(kFlagGraphic, true);
}

int32_t HB_Graphic::getShapeCounter()
{
    return gShapeCounter;
}

HB_Graphic* HB_Graphic::nextGraphic() const
{
    return static_cast<HB_Graphic*>(getNextSibling()); // add() lets only graphics in
}

HB_Graphic* HB_Graphic::firstChildGraphic() const
{
    return static_cast<HB_Graphic*>(getFirstChild());
}

void HB_Graphic::add(HB_Tree* child)
{
    // The check also refuses a null child. It is what makes the static casts in nextGraphic and
    // firstChildGraphic valid, so children must not get in without it.
    if (!dynamic_cast<HB_Graphic*>(child))
    {
        HB_STD::debugPrint("TROUBLE in HB_Graphic::add! you can only add HB_Graphics as children of "
                           "HB_Graphic.. right? call will be ignored");
        return;
    }
    HB_GuiObject::add(child);
}

void HB_Graphic::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    // For these two messages data must be a FILE*. The graphic's own lines are written before the
    // base class handles the message.
    if (message == kMessageWriteScript && isOutputEnabled()) outputProperties(static_cast<FILE*>(data));
    if (message == kMessageWriteClosing && isOutputEnabled()) outputClosing(static_cast<FILE*>(data));
    HB_GuiObject::receiveMessage(sender, message, value, data);
}

// Fills one descriptor per row and returns how many, so d needs room for five. The descriptors
// point straight into mAdjustments and must not be used after the graphic is gone.
int HB_Graphic::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    struct Row
    {
        const char* name;
        int index;
        float max, step;
    };
    static constexpr Row rows[] = {{"Exposure", kExposure, 360.f, 5.f},
                                   {"Offset", kOffset, 20.f, 1.f},
                                   {"Gamma", kGamma, 1.f, 0.01f},
                                   {"Hue", kHue, 1.f, 0.01f},
                                   {"Saturation", kSaturation, 4.f, 0.01f}};
    int n = 0;
    for (const Row& row : rows)
    {
        HB_View_Property::Descriptor& out = d[n++];
        out = {};
        out.type = HB_View_Property::kFloat;
        HB_STD::copyString32(out.name, row.name);
        out.value = &mAdjustments[row.index];
        out.max = row.max;
        out.precision = row.step;
    }
    return n;
}

void HB_Graphic::attach(HB_ViewControl* user)
{
    // Only the first user is passed down, so a child counts its parent once however many users the
    // parent has: two attach calls leave 2 here and 1 in the child.
    if (mUseCount++ != 0) return;
    for (HB_Graphic* child = firstChildGraphic(); child; child = child->nextGraphic())
        child->attach(user);
}

// Searches depth first: this graphic, its descendants, then the siblings after it. Called on the
// first graphic of a list it covers the whole list. Name and variant must both match, and the
// recursion gets deeper with each sibling passed.
HB_Graphic* HB_Graphic::findGraphic(const char* name, int variant)
{
    if (!name) return nullptr;
    if (std::strcmp(getName(), name) == 0 && mVariant == variant) return this;
    if (HB_Graphic* child = firstChildGraphic())
        if (HB_Graphic* found = child->findGraphic(name, variant)) return found;
    HB_Graphic* next = nextGraphic();
    return next ? next->findGraphic(name, variant) : nullptr;
}

// Does no work on an image itself but passes the call on and reports whether any graphic reached
// said true. Children are called with siblings, since these are still part of this subtree;
// withSiblings = false keeps the call inside it.
bool HB_Graphic::rebuildImage(bool withSiblings)
{
    HB_Graphic* child = firstChildGraphic();
    HB_Graphic* next = withSiblings ? nextGraphic() : nullptr;
    // Both results are taken before they are combined. Written as one || expression, a true from
    // the children would skip the siblings.
    const bool a = child && child->rebuildImage(true);
    const bool b = next && next->rebuildImage(true);
    return a || b;
}

bool HB_Graphic::releaseImage(bool withSiblings)
{
    HB_Graphic* child = firstChildGraphic();
    HB_Graphic* next = withSiblings ? nextGraphic() : nullptr;
    // Both calls are made before the results are joined, as in rebuildImage, so the siblings are
    // reached whatever the children return.
    const bool a = child && child->releaseImage(true);
    const bool b = next && next->releaseImage(true);
    return a || b;
}

void HB_Graphic::setLEDLevel(float level)
{
    // Runs along the siblings and not into children. An override has to call this version, or the
    // graphics after it never hear of the level.
    if (HB_Graphic* next = nextGraphic()) next->setLEDLevel(level);
}

void HB_Graphic::updateFrame(int32_t frame)
{
    if (HB_Graphic* next = nextGraphic()) next->updateFrame(frame);
}

void HB_Graphic::drawDefault(HB_Context* context, const HB_Rect& rect, float value)
{
    draw(context, rect, nullptr, nullptr, value, 0.f, 1.f);
}

void HB_Graphic::outputProperties(FILE* file)
{
    if (!file) return;
    const char* name = getName();
    std::fprintf(file, "\n\nGRAPHIC name='%s' path='%d' type='%s'", name, getPathIndex(), getTypeName());
    HB_ViewMan* viewMan = getViewMan();
    // A backup script leaves out size and scalability. Without a view manager they are written as
    // for an ordinary script.
    if (!viewMan || !viewMan->getGraphics().writingBackupScript)
    {
        std::fprintf(file, "\nGR_PROPERTY graphic='%s' name='width' id='0' value='%.2f'", name,
                     static_cast<double>(getWidth()));
        std::fprintf(file, "\nGR_PROPERTY graphic='%s' name='height' id='0' value='%.2f'", name,
                     static_cast<double>(getHeight()));
        std::fprintf(file, "\nGR_PROPERTY graphic='%s' name='scalable' id='0' value='%s'", name,
                     isScalable() ? "yes" : "no");
    }
    HB_View_Property::outputProperties(file, this, "GR_PROPERTY", "graphic", name, 0);
}

void HB_Graphic::setProperty(const char* name, int, const char* value)
{
    if (!name || !value) return;
    float number = 0.f;
    // The size changes only when the text starts with a positive number: "0", "-5" or "abc" leave
    // the old width.
    if (std::strcmp(name, "width") == 0 && SScanf(value, "%f", &number) == 1 && number > 0.f)
        setWidth(number);
    if (std::strcmp(name, "height") == 0 && SScanf(value, "%f", &number) == 1 && number > 0.f)
        setHeight(number);
    // Any text other than "yes" turns scaling off.
    if (std::strcmp(name, "scalable") == 0) setScalable(std::strcmp(value, "yes") == 0);
    // Runs for every name, including the three handled above.
    HB_View_Property::Property_string(this, name, value);
}

void HB_Graphic::setOwnAdjustment(int index, float value)
{
    if (index >= 0 && index < kAdjustmentCount) mAdjustments[index] = value;
}

float HB_Graphic::getAdjustment(int index) const
{
    if (index < 0 || index >= kAdjustmentCount) return 0.f;
    float sum = 0.f;
    // Parents that are no graphics add nothing but do not end the walk. An own exposure of 2 under
    // a parent with 3 gives 5.
    for (const HB_Tree* node = this; node; node = node->getParent())
        if (const auto* graphic = dynamic_cast<const HB_Graphic*>(node)) sum += graphic->mAdjustments[index];
    return sum;
}

// Stops at the nearest graphic with a non-zero adjustment, so those further up are not logged.
// True does not mean that a sum is non-zero: 5 here and -5 in the parent still give true.
bool HB_Graphic::hasAnyAdjustment()
{
    for (HB_Tree* node = this; node; node = node->getParent())
    {
        const auto* graphic = dynamic_cast<const HB_Graphic*>(node);
        if (!graphic) continue;
        bool any = false;
        for (int i = 0; i < kAdjustmentCount; ++i)
            if (graphic->mAdjustments[i] != 0.f)
            {
                HB_STD::debugPrint("%s Adjustment %d = %f", graphic->getName(), i,
                                   static_cast<double>(graphic->mAdjustments[i]));
                any = true;
            }
        if (any) return true;
    }
    return false;
}

HB_PngGraphic::HB_PngGraphic(HB_ViewMan* viewMan, const char* fileName, int variant)
    : HB_Graphic(viewMan, variant)
{
    // Must come first, as the name below is made from the stored and possibly shortened file name.
    setFileName(fileName);
    const size_t length = std::strlen(mFileName);
    if (length > 30)
    {
        char name[32];
        // The base constructor has already counted this graphic, so the one that began as "Shape
        // 7" becomes "png 8".
        HB_STD::sprintv(name, "png %d", getShapeCounter());
        setName(name);
    }
    else
    {
        std::string name(mFileName);
        // Drops the last four characters whatever they are: "knob.png" becomes "knob". The test
        // for five leaves at least one character.
        if (length >= 5) name.resize(length - 4);
        setName(name);
    }
    mGraphicClass = 1;
}

void HB_PngGraphic::setFileName(const char* fileName)
{
    // the field holds 255 characters: a longer name is cut, never written past it
    const char* text = fileName ? fileName : "";
    // With n at most 255 the terminator lands on the last element of the 256-byte field at the
    // latest. Null is stored as an empty name.
    const size_t n = std::min(std::strlen(text), size_t{kMaxFileName});
    std::memcpy(mFileName, text, n);
    mFileName[n] = 0;
}

void HB_PngGraphic::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    // Returns before the base class sees the message, so an unused image stays out of the script.
    if (message == kMessageWriteScript && mUseCount == 0) return;
    if (message == kMessageLoadImages && data && mUseCount > 0 && !isLoaded())
    {
        auto* pass = static_cast<HB_ImageLoadPass*>(data);
        if (pass->served < kMaxLoadsPerPass)
        {
            // Counted before the attempt, so a load that fails also uses up one of the pass's
            // places. Images past the limit stay unloaded and can be served by a later pass.
            ++pass->served;
            queueLoad(*pass);
        }
    }
    HB_Graphic::receiveMessage(sender, message, value, data);
}

// Looks at this node and the siblings after it, not at children or earlier siblings, so a full
// search starts at the first node. The comparison is case-sensitive, and a null name finds
// nothing.
HB_PngGraphic* HB_PngGraphic::findByFileName(const char* fileName)
{
    for (HB_Tree* node = this; node; node = node->getNextSibling())
    {
        auto* png = dynamic_cast<HB_PngGraphic*>(node);
        if (png && fileName && std::strcmp(png->mFileName, fileName) == 0) return png;
    }
    return nullptr;
}

// Walks the parent chain once and copies the sums, so that the pixel pass itself needs no graphic.
HB_PngGraphic::Adjustments HB_PngGraphic::collectAdjustments()
{
    Adjustments adjust;
    adjust.any = hasAnyAdjustment();
    for (int i = 0; i < kAdjustmentCount; ++i)
    {
        adjust.values[i] = getAdjustment(i);
        // A NaN or infinite value would spread through the curve and the hue arithmetic, so it is
        // replaced here, where the graphic can still be named in the log.
        if (!std::isfinite(adjust.values[i]))
        {
            HB_STD::debugPrint("%s: adjustment %d is not a number and counts as 0", getName(), i);
            adjust.values[i] = 0.f;
        }
    }
    return adjust;
}

void HB_PngGraphic::adjustPixels(uint8_t* pixels, int pixelCount, float gamma)
{
    // Without pixels the transparency flag keeps its earlier value.
    if (!pixels || pixelCount <= 0) return;
    mHasTransparency = applyAdjustments(pixels, pixelCount, collectAdjustments(), gamma);
}

// Works in place on four bytes per pixel and never changes the alpha byte. Colours are
// un-premultiplied, mapped through one curve, shifted in HSV if asked, and premultiplied again.
bool HB_PngGraphic::applyAdjustments(uint8_t* pixels, int pixelCount, const Adjustments& adjustments, float gamma)
{
    if (!pixels || pixelCount <= 0) return false;
    bool transparent = false;
    for (int i = 0; i < pixelCount && !transparent; ++i)
        transparent = pixels[i * 4 + 3] != 255;
    // Nothing to change, so the pixels stay exactly as they are. A NaN gamma fails this
    // comparison, goes on and is replaced by 1 below.
    if (std::fabs(gamma - 1.f) <= 0.001f && !adjustments.any) return transparent;
    const float* adjust = adjustments.values;
    if (!std::isfinite(gamma)) gamma = 1.f;

    const UnpremultiplyTable& unpremultiply = graphicUnpremultiplyTable();
    // The curve is not linear, so it has to work on the plain colour and not on colour times
    // alpha. Opaque images skip this step and its inverse.
    if (transparent)
        for (int i = 0; i < pixelCount; ++i)
        {
            uint8_t* p = pixels + i * 4;
            for (int c = 0; c < 3; ++c)
                p[c] = unpremultiply(p[3], p[c]);
        }

    // Three units of exposure double the brightness: 3 gives a gain of 2, and -3 gives 0.5.
    const double gain = std::pow(2.0, adjust[kExposure] / 3.0);
    // The floor of 0.001 keeps the divisor positive when a negative adjustment cancels gamma.
    // Gamma 1 without adjustment gives power 1, a straight line.
    const double power = 1.0 / std::max(static_cast<double>(adjust[kGamma]) + gamma, 0.001);
    // One power per byte value instead of three per pixel. With exposure 3 and nothing else, 100
    // maps to 200, and 200 would map to 400 and is held at 255.
    uint8_t curve[256];
    for (int v = 0; v < 256; ++v)
    {
        const double base = (v * gain + adjust[kOffset]) / 255.0;
        // Zero or negative bases go to black without calling pow, which gives NaN for a negative
        // base and a fractional power.
        const double mapped = base > 0.0 ? std::pow(base, power) * 255.0 + 0.5 : 0.0;
        curve[v] = static_cast<uint8_t>(std::isfinite(mapped) ? std::clamp(mapped, 0.0, 255.0) : 255.0);
    }
    const bool hsv = adjust[kHue] != 0.f || adjust[kSaturation] != 0.f || adjust[kValue] != 0.f;
    for (int i = 0; i < pixelCount; ++i)
    {
        uint8_t* p = pixels + i * 4;
        for (int c = 0; c < 3; ++c)
            p[c] = curve[p[c]];
        if (hsv)
        {
            float h = 0.f, s = 0.f, v = 0.f;
            HB_Colour::rgbToHSV(p[0] / 255.f, p[1] / 255.f, p[2] / 255.f, &h, &s, &v);
            // Saturation and value count in hundredths, so 50 adds 0.5; hue is added in degrees.
            s = std::clamp(s + 0.01f * adjust[kSaturation], 0.f, 1.f);
            v = std::clamp(v + 0.01f * adjust[kValue], 0.f, 1.f);
            // A grey has no hue to turn, so the brightness goes to all three channels.
            if (s <= 0.f)
                p[0] = p[1] = p[2] = unitToByte(v);
            else
            {
                // a negative hue adjustment wraps like a positive one
                h = std::fmod(h + adjust[kHue], 360.f);
                // fmod keeps the sign of its first argument: 10 - 30 gives -20, which becomes 340.
                if (h < 0.f) h += 360.f;
                float r = 0.f, g = 0.f, b = 0.f;
                HB_Colour::hsvToRGB(h, s, v, &r, &g, &b);
                p[0] = unitToByte(r);
                p[1] = unitToByte(g);
                p[2] = unitToByte(b);
            }
        }
        if (transparent)
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<uint8_t>((p[c] * p[3] + 127) >> 8);
    }
    return transparent;
}
