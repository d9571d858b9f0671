/*
 * Holds a colour as four straight-alpha floats and converts it to and from premultiplied bytes,
 * hex words and text, HSV and script lines. A gradient is such a colour with further colours as
 * its children: the colour itself is element 0, and setFromGradient mixes the two stops around a
 * position. The HSV fields are a separate working copy: updateHSV fills them, shiftHSV changes
 * them and applyHSV carries them back to red, green and blue. Operations such as multiplyAlpha and
 * applyAdjustments recurse into the elements, while the plain setters touch one colour.
 */
#include "Drawing/HB_Colour.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Drawing/HB_ColourLife.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

int32_t gColourNameCounter = 0; // GUI thread only, like the colours themselves

// A float product to a byte: truncated, limited to 0..255; not-a-number gives 0.
uint8_t truncToByte(float v)
{
    if (!(v > 0.f)) return 0;
    return v >= 255.f ? 255 : static_cast<uint8_t>(v);
}

float clampUnit(float v)
{
    // The negated test also sends not-a-number to 0, which is what std::pow returns for a negative
    // base with a fractional power.
    if (!(v > 0.f)) return 0.f;
    return std::min(v, 1.f);
}

float rgbLength(float r, float g, float b)
{
    return std::sqrt(r * r + g * g + b * b);
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// D(P; A, B): the corner P mirrored through its nearest point on the diagonal AB.
vec2 mirrorThroughDiagonal(vec2 p, vec2 a, vec2 b)
{
    vec2 offset;
    const vec2 q = vectorToSegment(p, a, b, &offset);
    return q * 2.f - p;
}

} // namespace

HB_Colour::HB_Colour() : HB_GuiObject(nullptr)
{
    // No view manager hears of this colour and the name counter stays put, so scratch colours made
    // this way do not use up numbers for generated names.
    setName("plain colour");
}

HB_Colour::HB_Colour(const uint32_t& premulPixel) : HB_GuiObject(nullptr)
{
    uint8_t bytes[4];
    // Copying through memory keeps the pixel's byte order of red, green, blue, alpha, which
    // shifting the word would tie to the host's endianness.
    std::memcpy(bytes, &premulPixel, 4);
    setFromPremultipliedBytes(bytes);
}

HB_Colour::HB_Colour(HB_ViewMan* viewMan, const char* name)
    : HB_GuiObject(viewMan), mTemporary(viewMan == nullptr)
{
    mClassFlags |= kFlagColour;
    takeConstructionName(viewMan, name, true);
    if (viewMan) viewMan->colourMade();
}

HB_Colour::HB_Colour(HB_ViewMan* viewMan, const char* name, uint32_t scriptWordRGBA)
    : HB_GuiObject(viewMan), mTemporary(viewMan == nullptr)
{
    mClassFlags |= kFlagColour;
    // With false, the text GRADIENT is kept as an ordinary name; the constructor without a colour
    // word replaces it by a generated one.
    takeConstructionName(viewMan, name, false);
    if (viewMan) viewMan->colourMade();
    setRGBAHex(scriptWordRGBA);
}

HB_Colour::HB_Colour(const HB_Colour& source, HB_ViewMan* viewMan)
    : HB_GuiObject(viewMan), mRed(source.mRed), mGreen(source.mGreen), mBlue(source.mBlue),
      mAlpha(source.mAlpha), mLocation(source.mLocation), mTemporary(viewMan == nullptr),
      mGradientType(source.mGradientType)
{
    mClassFlags |= kFlagColour;
    char name[32];
    HB_STD::sprintv(name, "Copy of %s", source.getName());
    setName(name);
    if (viewMan) viewMan->colourMade();
    ++gColourNameCounter;
    // The copy is deep, since each element is copied together with its own children. The HSV
    // fields are not taken over, so the copy needs updateHSV before they are used.
    for (const HB_Colour* e = source.getElement(1); e; e = e->nextElement())
        add(new HB_Colour(*e, viewMan));
}

HB_Colour::~HB_Colour()
{
    HB_ColourLife::expire(this);
    if (getViewMan()) getViewMan()->forgetColour(this);
}

void HB_Colour::takeConstructionName(HB_ViewMan* viewMan, const char* name, bool gradientName)
{
    const bool generated = !name || (gradientName && std::strcmp(name, "GRADIENT") == 0);
    if (!generated)
        setName(name);
    else
    {
        const char* base = name ? "Gradient" : "Colour";
        char candidate[32];
        HB_STD::sprintv(candidate, "%s %d", base, gColourNameCounter);
        // The first try uses the running counter, and after a clash the numbering restarts at 1:
        // if "Colour 7" is taken, "Colour 1" and "Colour 2" follow until one is free. Without a
        // view manager there is nothing to search, so the first candidate stands. A name given by
        // the caller skips this check.
        for (int next = 1; viewMan && viewMan->getColour(candidate); ++next)
        {
            HB_STD::debugPrint("Colour '%s' already exists!", candidate);
            HB_STD::sprintv(candidate, "%s %d", base, next);
        }
        setName(candidate);
    }
    ++gColourNameCounter;
}

int32_t HB_Colour::getNameCounter()
{
    return gColourNameCounter;
}

HB_Colour* HB_Colour::nextElement() const
{
    // On an element this is the next stop. On a gradient itself it would be that colour's own
    // sibling, so walks over the stops begin at getElement(1). A sibling that is not a colour ends
    // the walk with null.
    return dynamic_cast<HB_Colour*>(getNextSibling());
}

void HB_Colour::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    if (message == kMessageWriteScript && isOutputEnabled()) outputColour(static_cast<FILE*>(data));
    HB_GuiObject::receiveMessage(sender, message, value, data);
}

HB_Colour* HB_Colour::getElement(int i)
{
    // Index 0 is the colour itself and 1 its first child; a negative index, or one past the last
    // child, gives null.
    if (i < 0) return nullptr;
    if (i == 0) return this;
    HB_Tree* node = getFirstChild();
    for (int k = 1; node && k < i; ++k)
        node = node->getNextSibling();
    return dynamic_cast<HB_Colour*>(node);
}

void HB_Colour::setFromGradient(const HB_Colour* source, float position, float alphaScale)
{
    if (!source) return;
    if (!source->isGradient())
    {
        setRGBA(source->mRed, source->mGreen, source->mBlue, source->mAlpha * alphaScale);
        return;
    }
    // Positions below 0 are held at 0. Those above the last stop need no limit, because both ends
    // then settle on the same colour and the mix returns it unchanged.
    const float t = std::max(0.f, position);
    const HB_Colour* low = source;
    const HB_Colour* high = source;
    float lowLocation = 0.f, highLocation = 1.f;
    // Finds the nearest stop at or below t and the nearest at or above it, whatever order the
    // children are in. With stops at 0, 0.25 and 1, t = 0.5 gives 0.25 and 1, hence f = 0.25 /
    // 0.75, a third of the way. Where several stops share a location, the strict test keeps the
    // first as low and the other test takes the last as high.
    for (const HB_Colour* e = source; e; e = e == source ? source->getElement(1) : e->nextElement())
    {
        const float l = e->mLocation;
        if (t >= l && l > lowLocation)
        {
            low = e;
            lowLocation = l;
        }
        if (l >= t && l <= highLocation)
        {
            high = e;
            highLocation = l;
        }
    }
    // A location that differs from its stop's own means no stop was found on that side, and the
    // start value is still there. That side then borrows the other's colour, so the gradient is
    // flat before its first stop and after its last.
    if (high->mLocation != highLocation) high = low;
    if (low->mLocation != lowLocation) low = high;
    const float span = highLocation - lowLocation;
    // The span is 0 when t lies exactly on a stop; f = 1 then takes the high one and avoids
    // dividing by 0.
    const float f = span != 0.f ? (t - lowLocation) / span : 1.f;
    const auto mix = [f](float a, float b) { return a + (b - a) * f; };
    setRGBA(mix(low->mRed, high->mRed), mix(low->mGreen, high->mGreen), mix(low->mBlue, high->mBlue),
            mix(low->mAlpha, high->mAlpha) * alphaScale);
}

void HB_Colour::getGradientAxis(const HB_Rect& r, vec2* start, vec2* end) const
{
    const vec2 topLeft{r.x, r.y}, bottomLeft{r.x, r.y + r.h}, topRight{r.x + r.w, r.y},
        bottomRight{r.x + r.w, r.y + r.h};
    switch (mGradientType)
    {
    // The axis runs at right angles to the other diagonal, so that whole diagonal gets the middle
    // colour and the opposite corner the end colour. In a 200 x 100 rectangle at the origin the
    // nearest point is (40, 80) and the end (80, 160), outside the rectangle; in a square the end
    // is the opposite corner. Type 5 is this axis reversed, as 7 is of 3.
    case 1:
        *start = topLeft;
        *end = mirrorThroughDiagonal(topLeft, bottomLeft, topRight);
        break;
    case 2:
        *start = topLeft;
        *end = topRight;
        break;
    case 3:
        *start = bottomLeft;
        *end = mirrorThroughDiagonal(bottomLeft, bottomRight, topLeft);
        break;
    case 4:
        *start = bottomLeft;
        *end = topLeft;
        break;
    case 5:
        *start = mirrorThroughDiagonal(topLeft, bottomLeft, topRight);
        *end = topLeft;
        break;
    case 6:
        *start = topRight;
        *end = topLeft;
        break;
    case 7:
        *start = mirrorThroughDiagonal(bottomLeft, bottomRight, topLeft);
        *end = bottomLeft;
        break;
    default:
        *start = topLeft;
        *end = bottomLeft;
        break;
    }
}

void HB_Colour::setFromPremultipliedBytes(const uint8_t bytes[4])
{
    // The bytes are stored as they come and divided by alpha afterwards, which needs the alpha
    // already set: 64 with alpha 128 becomes 0.5.
    setRGBA8(bytes[0], bytes[1], bytes[2], bytes[3]);
    unpremultiply();
}

void HB_Colour::setFromHexText(const char* text)
{
    // Text that does not start with a hex digit, a leading '#' included, leaves the colour as it
    // was.
    if (!text || static_cast<unsigned char>(text[0]) < '0' || hexDigit(text[0]) < 0)
    {
        HB_STD::debugPrint("len of %s = %d", text ? text : "", 0);
        return;
    }
    uint32_t number = 0;
    int digits = 0;
    // Reading stops at the first character that is not a hex digit, so trailing text is ignored.
    // More than eight digits push the first ones out of the number, but then no case below matches
    // and the colour stays unchanged.
    for (const char* c = text; static_cast<unsigned char>(*c) >= '0' && hexDigit(*c) >= 0; ++c, ++digits)
        number = number * 16 + static_cast<uint32_t>(hexDigit(*c));
    HB_STD::debugPrint("len of %s = %d", text, digits);
    // A single digit fills the upper half of its byte and the lower half is set to ones: F gives
    // 255, 8 gives 143 and 0 gives 15.
    const auto nibble = [number](int i) { return static_cast<int>((number >> (4 * i)) & 15) * 16 + 15; };
    const auto byte = [number](int i) { return static_cast<int>((number >> (8 * i)) & 255); };
    switch (digits)
    {
    case 3:
        setRGBA8(nibble(2), nibble(1), nibble(0), 255);
        break;
    case 4:
        setRGBA8(nibble(3), nibble(2), nibble(1), nibble(0));
        break;
    case 6:
        setRGBA8(byte(2), byte(1), byte(0), 255);
        break;
    case 8:
        setRGBA8(byte(3), byte(2), byte(1), byte(0));
        break;
    default:
        break;
    }
}

std::string HB_Colour::toHexText() const
{
    static const char kDigits[] = "0123456789ABCDEF";
    // The digits are premultiplied, whereas setFromHexText reads straight channels: full red at
    // alpha 0.5 is written as 7F00007F.
    const Bytes bytes = getPremultipliedBytes();
    std::string text;
    for (uint8_t b : bytes)
    {
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

HB_Colour::Bytes HB_Colour::getPremultipliedBytesAt(float position) const
{
    HB_Colour scratch;
    scratch.setFromGradient(this, position, 1.f);
    const float a = truncToByte(scratch.mAlpha * 255.f);
    // a channel above 1 would break the premultiplied rule: it is held to the alpha byte
    const auto channel = [a](float c) { return std::min(truncToByte(c * a), static_cast<uint8_t>(a)); };
    return {channel(scratch.mRed), channel(scratch.mGreen), channel(scratch.mBlue), static_cast<uint8_t>(a)};
}

HB_Colour::Bytes HB_Colour::getPremultipliedBytes() const
{
    // Alpha is cut to its byte first and the channels are scaled by that byte, so they agree with
    // the alpha actually stored: 0.5 at alpha 0.5 gives 127 and then 63.
    const uint8_t a = truncToByte(mAlpha * 255.f);
    const float af = a;
    const auto channel = [a, af](float c) { return std::min(truncToByte(c * af), a); };
    return {channel(mRed), channel(mGreen), channel(mBlue), a};
}

void HB_Colour::rgbToHSV(float r, float g, float b, float* hue, float* saturation, float* value)
{
    const float maximum = std::max({r, g, b}), minimum = std::min({r, g, b});
    const float delta = maximum - minimum;
    *value = maximum;
    *saturation = maximum > 0.f ? delta / maximum : 0.f;
    float h = 0.f;
    if (delta != 0.f)
    {
        if (r >= maximum)
            h = (g - b) / delta;
        else if (g >= maximum)
            h = (b - r) / delta + 2.f;
        else
            h = (r - g) / delta + 4.f;
    }
    *hue = 60.f * h;
    // Only a colour with red largest and blue above green gets here below 0: 1, 0, 0.5 gives -30
    // and becomes 330.
    if (*hue < 0.f) *hue += 360.f;
}

void HB_Colour::hsvToRGB(float hue, float s, float v, float* r, float* g, float* b)
{
    // A hue of 360 or more, a negative one and not-a-number all count as 0, which keeps the sector
    // within 0 to 5. Hue 210 with s and v at 1 gives sector 3 and f 0.5, so the result is 0, 0.5,
    // 1.
    const float h = hue >= 360.f || !(hue >= 0.f) ? 0.f : hue / 60.f;
    const int i = static_cast<int>(h);
    const float f = h - static_cast<float>(i);
    const float p = (1.f - s) * v, q = (1.f - s * f) * v, t = (1.f - s * (1.f - f)) * v;
    switch (i)
    {
    case 0:
        *r = v, *g = t, *b = p;
        break;
    case 1:
        *r = q, *g = v, *b = p;
        break;
    case 2:
        *r = p, *g = v, *b = t;
        break;
    case 3:
        *r = p, *g = q, *b = v;
        break;
    case 4:
        *r = t, *g = p, *b = v;
        break;
    default:
        *r = v, *g = p, *b = q;
        break;
    }
}

void HB_Colour::updateHSV()
{
    // Nothing refreshes these fields when red, green or blue are set, so this call has to come
    // before shiftHSV.
    rgbToHSV(mRed, mGreen, mBlue, &mHue, &mSaturation, &mValue);
}

void HB_Colour::applyHSV()
{
    if (mSaturation < 0.f) mSaturation = 0.f;
    hsvToRGB(mHue, mSaturation, mValue, &mRed, &mGreen, &mBlue);
}

void HB_Colour::shiftHSV(float hue, float saturation, float value)
{
    // One turn is added or removed at most, enough for shifts within a full turn: 350 + 20 becomes
    // 10. The visible colour does not change until applyHSV.
    mHue += hue;
    if (mHue < 0.f) mHue += 360.f;
    if (mHue >= 360.f) mHue -= 360.f;
    mSaturation = std::clamp(mSaturation + saturation, 0.f, 1.f);
    mValue = std::clamp(mValue + value, 0.f, 1.f);
}

void HB_Colour::applyAdjustments(float exposure, float offset, float gamma, float hue, float saturation,
                                 float value)
{
    // Exposure 3 doubles the channels, offset counts in hundredths, and gamma 1 gives the power
    // 0.5, turning 0.25 into 0.5. The lower limit on 1 + gamma holds the power at 1000 or less and
    // avoids a division by 0.
    const float gain = std::pow(2.f, exposure / 3.f);
    const float add = 0.01f * offset;
    const float power = 1.f + gamma < 0.001f ? 1.f / 0.001f : 1.f / (1.f + gamma);
    for (float* c : {&mRed, &mGreen, &mBlue})
        *c = clampUnit(std::pow(*c * gain + add, power));
    // With all three shifts at 0 the round trip through HSV is skipped. Otherwise the order is
    // fixed: refresh from the adjusted channels, shift, write back. A grey has hue 0, so raising
    // its saturation alone tints it red.
    if (hue != 0.f || saturation != 0.f || value != 0.f)
    {
        updateHSV();
        shiftHSV(hue, 0.01f * saturation, 0.01f * value);
        applyHSV();
        for (float* c : {&mRed, &mGreen, &mBlue})
            *c = clampUnit(*c);
    }
    for (HB_Colour* e = getElement(1); e; e = e->nextElement())
        e->applyAdjustments(exposure, offset, gamma, hue, saturation, value);
}

void HB_Colour::copyFrom(const HB_Colour* source, bool withElements)
{
    if (!source || source == this) return;
    setRGBA(source->mRed, source->mGreen, source->mBlue, source->mAlpha);
    mGradientType = source->mGradientType;
    if (!withElements) return;
    const int wanted = source->getNumElements();
    // The count includes the colour itself, so 1 means no children. Surplus elements are unlinked
    // before they are deleted, so that the list no longer holds them.
    while (getNumElements() > wanted)
    {
        HB_Tree* first = getFirstChild();
        first->unlink();
        delete first; // nothing else holds an element
    }
    while (getNumElements() < wanted)
        add(new HB_Colour());
    // Both sides now have the same number of elements, so neither getElement call gives null.
    // Passing false copies one level only.
    for (int i = 1; i < wanted; ++i)
        getElement(i)->copyFrom(source->getElement(i), false);
}

void HB_Colour::tintWith(const HB_Colour* tint)
{
    if (!tint) return;
    const float tintLength = rgbLength(tint->mRed, tint->mGreen, tint->mBlue);
    // Scales the tint to this colour's own length, so the hue shifts while the strength stays
    // near; the tint's alpha is the weight. For 0.6, 0, 0.8 and a tint of 0, 0.5, 0 at alpha 0.5,
    // k is 2 and the result 0.3, 0.5, 0.4. A black tint has no length to scale, so k stays 1 and
    // the colour fades towards black.
    const float k = tintLength != 0.f ? rgbLength(mRed, mGreen, mBlue) / tintLength : 1.f;
    const float w = tint->mAlpha;
    mRed = std::min(tint->mRed * k * w + mRed * (1.f - w), 1.f);
    mGreen = std::min(tint->mGreen * k * w + mGreen * (1.f - w), 1.f);
    mBlue = std::min(tint->mBlue * k * w + mBlue * (1.f - w), 1.f);
}

void HB_Colour::setRGBAHex(uint32_t word)
{
    // The shifted values still carry the higher bytes; setRGBA8 masks each to its low 8 bits.
    setRGBA8(static_cast<int>(word >> 24), static_cast<int>(word >> 16), static_cast<int>(word >> 8),
             static_cast<int>(word));
}

void HB_Colour::setRGBA8(int r, int g, int b, int a)
{
    // Masked, not limited: 256 becomes 0 and -1 becomes 255.
    setRGBA(static_cast<float>(r & 255) / 255.f, static_cast<float>(g & 255) / 255.f,
            static_cast<float>(b & 255) / 255.f, static_cast<float>(a & 255) / 255.f);
}

void HB_Colour::setRGBA(float r, float g, float b, float a)
{
    mRed = r;
    mGreen = g;
    mBlue = b;
    mAlpha = a;
}

void HB_Colour::getRGBA(float* r, float* g, float* b, float* a) const
{
    *r = mRed;
    *g = mGreen;
    *b = mBlue;
    *a = mAlpha;
}

void HB_Colour::unpremultiply()
{
    // a fully transparent colour has no colour to recover: its channels become 0, not a quotient by 0
    if (mAlpha == 0.f)
    {
        mRed = mGreen = mBlue = 0.f;
        return;
    }
    // A channel larger than the alpha gives a quotient above 1, which is kept.
    mRed /= mAlpha;
    mGreen /= mAlpha;
    mBlue /= mAlpha;
}

void HB_Colour::multiplyAlpha(float factor)
{
    mAlpha *= factor;
    for (HB_Colour* e = getElement(1); e; e = e->nextElement())
        e->multiplyAlpha(factor);
}

void HB_Colour::outputColour(FILE* file)
{
    if (!file) return;
    const auto field = [](float c) { return static_cast<uint32_t>(truncToByte(c * 255.f)); };
    // Red is the top byte, as setRGBAHex expects, and the channels are straight. The "%x" below
    // drops leading zeros, so opaque green is written as ff00ff and must be read as a number.
    const uint32_t rgba = field(mRed) << 24 | field(mGreen) << 16 | field(mBlue) << 8 | field(mAlpha);
    // script files are printf's: "%f" writes six decimals
    if (isGradientElement())
        std::fprintf(file, "\n\nCOL_ELEMENT name='%s' parent='%s' rgba='%x' location='%f'", getName(),
                     getParent()->getName(), rgba, static_cast<double>(mLocation));
    else if (isGradient())
        std::fprintf(file, "\n\nCOLOUR name='%s' rgba='%x' location='%f' rotation='%d'", getName(), rgba,
                     static_cast<double>(mLocation), mGradientType);
    else if (mLocation == 0.f)
        std::fprintf(file, "\n\nCOLOUR name='%s' rgba='%x'", getName(), rgba);
    else
        std::fprintf(file, "\n\nCOLOUR name='%s' rgba='%x' location='%f'", getName(), rgba,
                     static_cast<double>(mLocation));
}

bool HB_Colour::hasTransparency(bool includeSiblings) const
{
    // Covers this colour, its first child and, when asked, its next sibling. The inner calls pass
    // false, so they follow first children downwards but no further siblings.
    if (mAlpha < 1.f) return true;
    if (includeSiblings)
    {
        const HB_Colour* next = nextElement();
        if (next && next->hasTransparency(false)) return true;
    }
    const HB_Colour* child = dynamic_cast<const HB_Colour*>(getFirstChild());
    return child ? child->hasTransparency(false) : false;
}

bool HB_Colour::isSameColour(const HB_Colour& a, const HB_Colour& b)
{
    // An exact comparison of the four channels; location, gradient type and elements do not count.
    return a.mRed == b.mRed && a.mGreen == b.mGreen && a.mBlue == b.mBlue && a.mAlpha == b.mAlpha;
}

float* HB_Colour::getComponentPointer(int component)
{
    // Writing through the pointer updates nothing else: a new hue, saturation or value shows only
    // after applyHSV, and a new channel leaves the HSV fields old until updateHSV. Numbers outside
    // the table give red.
    switch (component)
    {
    case 1: return &mGreen;
    case 2: return &mBlue;
    case 3: return &mAlpha;
    case 4: return &mLocation;
    case 5: return &mHue;
    case 6: return &mSaturation;
    case 7: return &mValue;
    default: return &mRed;
    }
}
