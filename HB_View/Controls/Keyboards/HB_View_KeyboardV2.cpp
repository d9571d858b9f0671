/*
 * Draws the piano keyboard and keeps what it shows in step with the engine. Bounds, port and
 * property changes lead to updateLayout, which turns the size, the images and the bound ports into
 * key widths and offsets; drawing builds its rectangles from those numbers. The timer copies the
 * engine's held-key mask into the shown keys and asks for a redraw when something changed, while
 * setParameterValue takes in velocities and the pitch-class set. Drawing also records the mark
 * rectangles that the lock marker reads, so they stay empty until a first draw outside note-set
 * mode. The script functions save and restore the layout and velocity settings.
 */
#include "Controls/Keyboards/HB_View_KeyboardV2.h"

#include "Controls/Keyboards/HB_KeyboardMeters.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{

const int32_t kKeyboardV2MeterKinds[] = {3};
const int32_t kKeyboardV2IntegerKinds[] = {0};
const int32_t kKeyboardV2BlockKinds[] = {260};
// The rows follow the order of the Port enum, because the rest of the class addresses ports by
// those enum values. A port added in one place needs its row at the same position in the other.
const HB_PortDescriptor kKeyboardV2Ports[HB_View_KeyboardV2::kNumPorts] = {
    {0, "KeyMeter", 1, kKeyboardV2MeterKinds},       {1, "VelMeter", 1, kKeyboardV2MeterKinds},
    {2, "InternalKey", 1, kKeyboardV2IntegerKinds},  {3, "InternalVel", 1, kKeyboardV2IntegerKinds},
    {4, "KeyPressed", 1, kKeyboardV2BlockKinds},     {5, "QuantizeBits", 1, kKeyboardV2IntegerKinds},
    {6, "ParameterMode", 1, kKeyboardV2IntegerKinds}};
const HB_Name32 kKeyboardV2ColourNames[HB_View_KeyboardV2::kNumColourSlots] = {"Background", "Border",
                                                                               "Value", "Quantize"};
// The first four names follow the GraphicSlot enum. The twelve pressed images after them must run
// from C to B, because code finds them as kGraphicPressedC plus the pitch class.
const HB_Name32 kKeyboardV2GraphicNames[HB_View_KeyboardV2::kNumGraphicSlots] = {"KeyboardBackground",
                                                                                 "KeyboardValue",
                                                                                 "KeyboardHandle",
                                                                                 "key_wp",
                                                                                 "key_cp",
                                                                                 "key_csp",
                                                                                 "key_dp",
                                                                                 "key_dsp",
                                                                                 "key_ep",
                                                                                 "key_fp",
                                                                                 "key_fsp",
                                                                                 "key_gp",
                                                                                 "key_gsp",
                                                                                 "key_ap",
                                                                                 "key_asp",
                                                                                 "key_hp"};
constexpr bool kKeyboardV2IsBlack[12] = {false, true, false, true, false, false, true, false, true, false, true, false};
// White key number within the octave. A black entry repeats the white key to its left, but the
// layout reads only the white entries.
constexpr int kKeyboardV2WhiteIndex[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
// Index into mBlackPositions, with -1 marking a white key; updateLayout uses the sign to choose
// between the two offset formulas.
constexpr int kBlackIndex[12] = {-1, 0, -1, 1, -1, -1, 2, -1, 3, -1, 4, -1};
// white and black keys among the first r semitones of an octave
constexpr int kWhitesIn[13] = {0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6, 7};
// Thirteen entries, because the remainder that countKeys looks up is clamped to 0..12 with both
// ends included.
constexpr int kBlacksIn[13] = {0, 0, 1, 1, 2, 2, 2, 3, 3, 4, 4, 5, 5};
constexpr int32_t kKeyboardV2ItemVertical = 0x10005, kItemNoteOff = 0x20005;
constexpr int32_t kKeyboardV2NativeItem = 0x20000, kNativeTicked = 0x40000, kKeyboardV2NativeSeparator = 0x80000;
// Packed as red, green, blue, alpha from the high byte down, the same order in which draw packs
// the "Quantize" colour.
constexpr uint32_t kOpaqueRed = 0xff0000ffu;

} // namespace

// The steps of each row add up to twelve semitones, so a pattern closes its octave. Major is
// 2+2+1+2+2+2+1, which from C reaches pitch classes 0, 2, 4, 5, 7, 9 and 11, or bits 0xAB5.
const HB_View_KeyboardV2::Scale HB_View_KeyboardV2::kScales[kNumScales] = {
    {"Chromatic", "H-H-H-H-H-H-H-H-H-H-H-H"},
    {"Minor", "W-H-W-W-H-W-W"},
    {"Melodic Minor", "W-H-W-W-W-W-H "},
    {"Harmonic Minor", "W-H-W-W-H-3H-H"},
    {"Minor Pentatonic", "3H-W-W-3H-W"},
    {"Blues", "3H-W-H-H-3H-W"},
    {"Major", "W-W-H-W-W-W-H"},
    {"Major Pentatonic", "W-W-3H-W-3H"},
    {"Phrygian Dominant", "H-3H-H-W-H-W-W"},
    {"Diminished", "H-W-H-W-H-W-H-W"},
    {"Dorian", "W-H-W-W-W-H-W"},
    {"Locrian", "H-W-W-H-W-W-W"},
    {"Lydian", "W-W-W-H-W-W-H"},
    {"Lydian Augmented", "W-W-W-W-H-W-H"},
    {"Mixolydian", "W-W-H-W-W-H-W"},
};

HB_ViewControl* HB_View_KeyboardV2::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_KeyboardV2(viewMan, bounds);
}

// The slots and ports are set up before boundsChanged, because the layout looks up images and port
// bindings. mAllKeys gets every bit set, as edit mode draws from it to show all keys pressed.
HB_View_KeyboardV2::HB_View_KeyboardV2(HB_ViewMan* viewMan, const HB_Rect* bounds)
    : HB_ViewControl(viewMan, bounds)
{
    setNumberedName("KeyboardV2");
    setup(0, kNumPorts, kKeyboardV2Ports, 0, nullptr, kNumColourSlots, kKeyboardV2ColourNames,
          kNumGraphicSlots, kKeyboardV2GraphicNames, true);
    mAllKeys.fill(0xff);
    boundsChanged();
}

// Note 61, for example, is bit 5 of byte 7. The range check also serves drawTopKey, whose note can
// pass 127 when the key count is large.
bool HB_View_KeyboardV2::test(const KeySet& set, int note)
{
    // notes come from points anywhere in the bounds: outside 0..127 nothing is set
    if (note < 0 || note >= 128) return false;
    return (set[static_cast<size_t>(note / 8)] >> (note % 8)) & 1;
}

// The stored velocity is a fraction, 1 for a MIDI velocity of 127. A note outside the table gives
// 0 instead of an out-of-range read.
float HB_View_KeyboardV2::getVelocity(int note) const
{
    return note >= 0 && note < 128 ? mVelocities[static_cast<size_t>(note)] : 0.f;
}

// Depends only on which ports are bound at the moment, so a binding change can switch the mode and
// the layout must then be redone.
bool HB_View_KeyboardV2::isNoteSetMode()
{
    return getParamInfo(kPortQuantizeBits) && !getParamInfo(kPortKeyMeter) && !getParamInfo(kPortVelMeter) &&
           !getParamInfo(kPortKeyPressed);
}

// --- layout ---

void HB_View_KeyboardV2::countKeys()
{
    const int n = mNumKeys;
    int r = n;
    mWhites = mBlacks = mOctaves = 0;
    if (n >= 12)
    {
        // For 12 keys or more, o + 1 is the number of whole octaves, at most 12. With 61 keys o is
        // (61 - 23 + 11) / 12 = 4, so five octaves give 35 white and 25 black keys, and the
        // remaining key adds one white for 36.
        const int o = std::min(11, (n - std::min(n, 23) + 11) / 12);
        mOctaves = o + 1;
        mWhites = 7 * (o + 1);
        mBlacks = 5 * (o + 1);
        r = n - 12 * (o + 1);
    }
    // With more than 156 keys the octave cap leaves a remainder above 12, which would read past
    // the ends of the two count tables.
    r = std::clamp(r, 0, 12);
    mWhites += kWhitesIn[r];
    mBlacks += kBlacksIn[r];
}

void HB_View_KeyboardV2::boundsChanged()
{
    countKeys();
    updateLayout();
}

// Picks one of three layouts: a single octave across the bounds in note-set mode, one scaled from
// the top C image if that has a size, or one that divides the width evenly among the white keys.
// The steps after the choice are shared and need mWhiteWidth and mOctaveWidth to be set already.
void HB_View_KeyboardV2::updateLayout()
{
    const HB_Rect& b = getBounds();
    HB_Graphic* topC = getGraphic(kGraphicTopC);
    HB_Graphic* background = getGraphic(kGraphicBackground);
    if (isNoteSetMode())
    {
        mOctaveWidth = b.w;
        mWhiteWidth = b.w / 7.f;
        mWhiteKeyCount = 7;
        mKeyCount = 12;
    }
    else if (topC && topC->getWidth() > 0.f && topC->getHeight() > 0.f)
    {
        const float width = background ? background->getWidth() : b.w;
        // Images are scaled so that the top C image fills the height of the bounds. The white keys
        // are then counted in unscaled image units, since the background and top C widths are both
        // taken before scaling.
        mGraphicScale = b.h / topC->getHeight();
        mWhiteKeyCount = static_cast<int32_t>(width / topC->getWidth());
        // Only whole octaves count, plus the closing top C: 36 white keys give 36 / 7 * 12 + 1 =
        // 61 keys.
        mKeyCount = mWhiteKeyCount / 7 * 12 + 1;
        mWhiteWidth = topC->getWidth() * mGraphicScale;
        mOctaveWidth = 7.f * mWhiteWidth;
    }
    else
    {
        // 61 keys span five octaves, 60 / 12 * 7 = 35 white keys, and the top C makes 36. A width
        // of 720 then gives white keys of 20 and an octave of 140.
        mWhiteKeyCount = static_cast<int32_t>(static_cast<float>(mNumKeys - 1) / 12.f * 7.f) + 1;
        mOctaveWidth = b.w / static_cast<float>(mWhiteKeyCount) * 7.f;
        mWhiteWidth = mOctaveWidth / 7.f;
        mKeyCount = mNumKeys;
    }
    HB_Graphic* cs = getGraphic(kGraphicPressedC + 1);
    // The C# image sets the width of all five black keys; without it a black key is half as wide
    // as a white one.
    mBlackWidth = cs ? cs->getWidth() * mGraphicScale : 0.5f * mWhiteWidth;
    for (int c = 0; c < 12; ++c)
    {
        const int black = kBlackIndex[c];
        // A white key starts at a multiple of the white width. A black position is the key's
        // centre as a fraction of the octave, so half the key width comes off: with an octave of
        // 140 and black keys of 10, C# starts at 0.13 * 140 - 5 = 13.2.
        mKeyOffsets[static_cast<size_t>(c)] =
            black < 0 ? static_cast<float>(kKeyboardV2WhiteIndex[c]) * mWhiteWidth
                      : mBlackPositions[static_cast<size_t>(black)] * mOctaveWidth - 0.5f * mBlackWidth;
    }
    // Zero, the initial value, and anything else not strictly between 0 and 1 select the default
    // share of 0.65.
    const float separation =
        mRelHeightSeparation > 0.f && mRelHeightSeparation < 1.f ? mRelHeightSeparation : 0.65f;
    mJustWhite = std::trunc(separation * b.h);
}

// --- ports ---

bool HB_View_KeyboardV2::connectParameterPort(int i, const HB_parameter* parameter)
{
    if (parameter && i == kPortQuantizeBits) mQuantizeConnected = true;
    const bool connected = HB_ViewControl::connectParameterPort(i, parameter);
    // Redone after the base class has handled the binding, because isNoteSetMode looks at the
    // bound ports and a new one can change the layout.
    updateLayout();
    return connected;
}

const void* HB_View_KeyboardV2::getPortParameterValue(int /*i*/)
{
    return &mInternalKey;
}

void HB_View_KeyboardV2::setParameterValue(int i, const void* value)
{
    if (value)
    {
        const float v = *static_cast<const float*>(value);
        // key values index the velocity table only inside 0..127
        const auto remember = [this](float key, float velocity)
        {
            // Both comparisons are false for NaN, so a NaN key is dropped here too and never
            // becomes an index.
            if (key >= 0.f && key < 128.f) mVelocities[static_cast<size_t>(key)] = velocity / 127.f;
        };
        switch (i)
        {
        case kPortKeyMeter:
            mKeyMeter = v;
            break;
        case kPortVelMeter:
            mVelMeter = v;
            // The velocity is filed under the key number that came last, so a key has to arrive
            // before its velocity. The internal key and velocity ports work the same way.
            remember(mKeyMeter, v);
            break;
        case kPortInternalKey:
            mInternalKey = v;
            break;
        case kPortInternalVel:
            mInternalVel = v;
            remember(mInternalKey, v);
            break;
        case kPortQuantizeBits:
            // Rounds to the nearest integer and keeps the twelve pitch-class bits. A NaN or
            // infinite value leaves the set as it was, since converting it to an integer would be
            // undefined.
            if (std::isfinite(v)) mQuantizeBits = static_cast<int32_t>(std::floor(v + 0.5f)) & 0xFFF;
            invalidate();
            break;
        default:
            break;
        }
    }
    HB_ViewControl::setParameterValue(i, value);
}

// Polls the two meters and the held-key mask, and redraws only on a change. Without an interface,
// or while hidden, it returns before touching the shown keys or the quiet count.
void HB_View_KeyboardV2::timer()
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    if (!bridge || !isVisible(true)) return;
    bool changed = pollFloatPort(*this, kPortKeyMeter, mKeyMeter);
    // The |= always runs the second poll; a short-circuiting || would skip it whenever the key
    // meter had changed.
    changed |= pollFloatPort(*this, kPortVelMeter, mVelMeter);
    if (const HB_parameter* p = getParamInfo(kPortKeyPressed))
        if (const auto* held = static_cast<const uint8_t*>(bridge->getParameterValue(p->paramNumber)))
            for (size_t i = 0; i < kKeyBytes; ++i)
            {
                // the audio thread writes the mask as it plays
                const uint8_t now = std::atomic_ref<uint8_t>(const_cast<uint8_t&>(held[i])).load(std::memory_order_relaxed);
                // A suppressed bit survives only while the engine still reports the key held. If
                // bits 0 and 2 are held and bit 0 is suppressed, only bit 2 shows; once bit 0 is
                // reported up its suppression ends, and the next press shows again.
                mSuppressedKeys[i] &= now;
                const auto shown = static_cast<uint8_t>(now & ~mSuppressedKeys[i]);
                if (shown != mShownKeys[i]) mShownKeys[i] = shown, changed = true;
            }
    if (changed)
    {
        invalidate();
        // Any change restarts the count, so only an unbroken run of quiet ticks leads to sleep.
        // Going to sleep does not reset it, so a later tick that finds nothing new asks for sleep
        // again at once.
        mQuietTicks = 0;
    }
    else if (++mQuietTicks >= kQuietTicksBeforeSleep)
        // all the timer follows is the engine's: the meters' words and the held-key mask
        sleepTimer({kPortKeyMeter, kPortVelMeter, kPortKeyPressed});
}

// --- drawing ---

float HB_View_KeyboardV2::blackHeight(int pitchClass) const
{
    // getGraphic cannot be called on a const object, hence the cast; only the image height is
    // read.
    if (HB_Graphic* image = const_cast<HB_View_KeyboardV2*>(this)->getGraphic(kGraphicPressedC + pitchClass))
        return image->getHeight() * mGraphicScale;
    return 0.6f * getBounds().h;
}

// Octave 3, which starts at note 36, sits at the left edge of the bounds. Note 61 is pitch class 1
// of octave 5, so it lies two octave widths plus the C# offset further right. Notes below 36 would
// land left of the bounds.
HB_Rect HB_View_KeyboardV2::keyRect(int note) const
{
    const HB_Rect& b = getBounds();
    const int c = note % 12;
    const float x =
        b.x + static_cast<float>(note / 12 - 3) * mOctaveWidth + mKeyOffsets[static_cast<size_t>(c)];
    if (kKeyboardV2IsBlack[c]) return {x, b.y, mBlackWidth, blackHeight(c)};
    HB_Rect r{x, b.y, mWhiteWidth, b.h};
    if (HB_Graphic* image = const_cast<HB_View_KeyboardV2*>(this)->getGraphic(kGraphicPressedC + c))
        r.h = image->getHeight() * mGraphicScale;
    return r;
}

void HB_View_KeyboardV2::printCounts() const
{
    HB_STD::debugPrint("numKeys %d ", mNumKeys);
    HB_STD::debugPrint("whites %d ", mWhites);
    HB_STD::debugPrint("blacks %d ", mBlacks);
    HB_STD::debugPrint("octaves %d ", mOctaves);
    HB_STD::debugPrint("justWhite %f ", mJustWhite);
    HB_STD::debugPrint("whiteWidth %f ", mWhiteWidth);
    HB_STD::debugPrint("blackWidth %f ", mBlackWidth);
}

void HB_View_KeyboardV2::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    const bool editing = (getEditFlags() & kEditMode) != 0;
    // In edit mode the layout is rebuilt on each draw, so changed images or black-key positions
    // show without a separate layout call.
    if (editing) updateLayout();
    const KeySet& pressed = editing ? mAllKeys : mShownKeys;
    const HB_Rect& b = getBounds();
    if (HB_Graphic* g = getGraphic(kGraphicBackground))
        g->draw(context, b, nullptr, nullptr, 1.f, 0.f, 1.f);
    else
        printCounts();
    uint32_t markRGBA = kOpaqueRed;
    if (const HB_Colour* quantize = getColour(kColourQuantize))
    {
        float r = 0.f, g = 0.f, bl = 0.f, a = 0.f;
        quantize->getRGBA(&r, &g, &bl, &a);
        // Clamping before the conversion keeps each channel within 0..255, so none can spill into
        // its neighbour when they are shifted together.
        const auto byte = [](float v)
        { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); };
        markRGBA = byte(r) << 24 | byte(g) << 16 | byte(bl) << 8 | byte(a);
    }
    const bool noteSet = isNoteSetMode();
    // The loop stops one key short of the end: 61 keys give notes 36 to 95, and drawTopKey handles
    // note 96. The limit of 128 in the loop keeps drawKey inside the velocity table.
    const int last = noteSet ? kFirstNote + 11 : mKeyCount + 34;
    for (int n = kFirstNote; n <= last && n < 128; ++n)
        drawKey(context, n, pressed, noteSet, markRGBA);
    if (!noteSet) drawTopKey(context, pressed);
}

// With an image, a key is drawn only while pressed, and a released key leaves the background
// visible. Without one, the plain shape is drawn in both states. In note-set mode "pressed" means
// that the pitch class is in the set, so the initial 0xFF5 leaves just C# and D# unlit.
void HB_View_KeyboardV2::drawKey(HB_Context* context, int n, const KeySet& pressedSet, bool noteSet,
                                 uint32_t markRGBA)
{
    const int c = n % 12;
    const HB_Rect r = keyRect(n);
    HB_Graphic* image = getGraphic(kGraphicPressedC + c);
    const bool pressed = noteSet ? ((mQuantizeBits >> c) & 1) != 0 : test(pressedSet, n);
    const float e = mVelocityEffectOnAlpha;
    // Blends between full opacity and the key's velocity. An effect of 0 always gives 1, while an
    // effect of 0.5 with a stored velocity of 0.5 gives 0.25 + 0.5 = 0.75.
    const float alpha = noteSet ? 1.f : e * mVelocities[static_cast<size_t>(n)] + (1.f - e);
    if (image && pressed)
        image->draw(context, r, nullptr, nullptr, 1.f, 0.f, alpha);
    else if (!image)
        drawPlainKey(context, c, r, pressed);
    if (noteSet || n > kFirstNote + 11) return;
    HB_Rect& mark = mMarkRects[static_cast<size_t>(c)];
    // A square as wide as the key, resting on its foot: a key 20 wide and 100 high has its mark
    // from 80 to 100. It is stored before the connection test, so the rectangle is current even
    // when no mark is drawn.
    mark = {r.x, r.y + r.h - r.w, r.w, r.w};
    if (!mQuantizeConnected) return;
    const vec2 centre{mark.x + mark.w * 0.5f, mark.y + mark.h * 0.5f};
    if ((mQuantizeBits >> c) & 1)
    {
        context->setRGBA32(markRGBA);
        context->fillCircle(centre, 5.f);
    }
    else
    {
        // A pitch class outside the set gets a ring in the same colour at half the alpha, 255
        // becoming 127.
        const auto halfAlpha = static_cast<uint32_t>((markRGBA & 0xffu) / 2u);
        context->setRGBA32((markRGBA & 0xffffff00u) | halfAlpha);
        context->strokeCircle(centre, 4.f, 2.f);
    }
}

// A white key is one polygon: the full width below its black neighbours, narrowed between them above.
void HB_View_KeyboardV2::drawPlainKey(HB_Context* context, int c, const HB_Rect& r, bool pressed)
{
    if (kKeyboardV2IsBlack[c])
    {
        context->setRGBA(0.f, 0.f, 0.f, pressed ? 1.f : 0.5f);
        context->fillRect({r.x + 1.f, r.y + 1.f, r.w - 2.f, r.h - 1.f});
        return;
    }
    context->setRGBA(1.f, 1.f, 1.f, pressed ? 1.f : 0.5f);
    // The index checks stop the lookup at the octave's ends, where C has no black key on its left
    // and B none on its right. Every white key still has a black neighbour on at least one side.
    const bool leftBlack = c > 0 && kKeyboardV2IsBlack[c - 1];
    const bool rightBlack = c < 11 && kKeyboardV2IsBlack[c + 1];
    // Taking off this key's own offset gives the left edge of its octave, from which the
    // neighbours' offsets are measured.
    const float octaveX = r.x - mKeyOffsets[static_cast<size_t>(c)];
    // With white keys of 20 and black keys of 10, C# ends at 23.2 and D# starts at 37, so the
    // upper part of D runs from 24.2 to 36, while its foot runs from 21 to 39.
    const float left =
        leftBlack ? octaveX + mKeyOffsets[static_cast<size_t>(c - 1)] + mBlackWidth + 1.f : r.x + 1.f;
    const float right =
        rightBlack ? octaveX + mKeyOffsets[static_cast<size_t>(c + 1)] - 1.f : r.x + r.w - 1.f;
    const float step = r.y + (leftBlack ? blackHeight(c - 1) : rightBlack ? blackHeight(c + 1) : 0.f);
    const float bottom = r.y + r.h;
    // Wide or badly placed black keys can leave no gap between them, and the outline would then
    // cross itself. Only the part below the black keys is drawn in that case.
    if (right <= left || step <= r.y)
    {
        context->fillRect({r.x + 1.f, step, r.w - 2.f, bottom - step});
        return;
    }
    std::vector<vec2> path{{left, r.y}, {right, r.y}};
    // The two notch corners are added only on a side that was cut, so C has six points and D
    // eight. Exact comparison works because an uncut edge was computed with the same expression.
    if (right != r.x + r.w - 1.f) path.insert(path.end(), {{right, step}, {r.x + r.w - 1.f, step}});
    path.insert(path.end(), {{r.x + r.w - 1.f, bottom}, {r.x + 1.f, bottom}});
    if (left != r.x + 1.f) path.insert(path.end(), {{r.x + 1.f, step}, {left, step}});
    context->fillPath(path);
}

// The closing C has no black key to its right, so it gets its own image or a plain rectangle at
// the right edge. With 61 keys its note is 96. Past 127 it reads as released, because test rejects
// the note.
void HB_View_KeyboardV2::drawTopKey(HB_Context* context, const KeySet& pressed)
{
    const HB_Rect& b = getBounds();
    const int t = mKeyCount + 35;
    const bool down = test(pressed, t);
    if (HB_Graphic* topC = getGraphic(kGraphicTopC))
    {
        if (!down) return;
        const float e = mVelocityEffectOnAlpha;
        const HB_Rect r{b.x + static_cast<float>(t / 12 - 3) * mOctaveWidth, b.y,
                        topC->getWidth() * mGraphicScale, topC->getHeight() * mGraphicScale};
        topC->draw(context, r, nullptr, nullptr, 1.f, 0.f, e * getVelocity(t) + (1.f - e));
        return;
    }
    context->setRGBA(1.f, 1.f, 1.f, down ? 1.f : 0.5f);
    context->fillRect({b.x + b.w - mWhiteWidth + 1.f, b.y, mWhiteWidth - 2.f, b.h});
}

// In note-set mode the marker covers the whole control. Otherwise it covers the strip across the
// first octave between the foot of C# and the top of the white keys' marks: without images, at
// height 100 and white width 20, that is 60 to 80. The rectangles come from the last draw.
void HB_View_KeyboardV2::drawLockMarker(HB_Context* context, const HB_Rect& rect)
{
    if (!mQuantizeConnected) return;
    if (isNoteSetMode()) return HB_ViewControl::drawLockMarker(context, getBounds());
    (void)rect;
    const HB_Rect& c = mMarkRects[0];
    const HB_Rect& cs = mMarkRects[1];
    const HB_Rect& b = mMarkRects[11];
    const float top = cs.y + cs.h;
    HB_ViewControl::drawLockMarker(context, {c.x, top, b.x + b.w - c.x, b.y - top});
}

// --- menus ---

void HB_View_KeyboardV2::toggleControlMode()
{
    // A script can store any integer here, and every value other than 1 switches to 1.
    mControlMode = mControlMode == 1 ? 0 : 1;
    HB_STD::debugPrint("controlMode = %d", mControlMode);
}

void HB_View_KeyboardV2::addEditMenuItems(int32_t parent)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return;
    viewMan->addNativeMenuItem(parent, 0, "-", nullptr, kKeyboardV2NativeSeparator, nullptr);
    viewMan->addNativeMenuItem(parent, kKeyboardV2ItemVertical, "vertical", nullptr, kKeyboardV2NativeItem, nullptr);
    viewMan->addNativeMenuItem(parent, kItemNoteOff, "NoteOffOnMouseUp", nullptr,
                               kKeyboardV2NativeItem | (mControlMode == 1 ? kNativeTicked : 0), nullptr);
}

int HB_View_KeyboardV2::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                                            const HB_NativeMenuEntry* item)
{
    if (!chosen || !item) return 1;
    // The low 16 bits of an id tell whose item it is, and 5 marks the ones added above. Everything
    // else, including events from other menus, goes to the base class.
    if (source != kEditMenuSource || (item->id & 0xffff) != 5)
        return HB_ViewControl::handleMenuPerformed(point, source, chosen, item);
    if (item->id == kItemNoteOff) toggleControlMode();
    return 1;
}

// --- script ---

int HB_View_KeyboardV2::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    using namespace HB_View_Property;
    // The base class fills the front of the array and returns its count. Six entries follow, so
    // the caller's array needs room for both.
    int n = HB_ViewControl::getPropertyDescriptors(d);
    const char* names[5] = {"cs_pos_norm", "ds_pos_norm", "fs_pos_norm", "gs_pos_norm", "as_pos_norm"};
    const float defaults[5] = {0.13f, 0.30f, 0.55f, 0.71f, 0.87f};
    // Each descriptor points at the live field. The defaults repeat the initial values in the
    // class declaration, so both have to change together.
    for (size_t i = 0; i < 5; ++i)
        d[n++] = describe(names[i], kFloat, nullptr, &mBlackPositions[i], 0.f, 1.f, defaults[i], 0.001f);
    d[n++] =
        describe("velocityEffectOnAlpha", kFloat, nullptr, &mVelocityEffectOnAlpha, 0.f, 1.f, 0.f, 0.01f);
    return n;
}

void HB_View_KeyboardV2::outputControl(FILE* file)
{
    HB_ViewControl::outputControl(file);
    if (!file) return;
    const char* names[5] = {"cs_pos_norm", "ds_pos_norm", "fs_pos_norm", "gs_pos_norm", "as_pos_norm"};
    for (size_t i = 0; i < 5; ++i)
        std::fprintf(file, "\nPROPERTY control='%s' name='%s' id='0' value='%f'", getName(), names[i],
                     static_cast<double>(mBlackPositions[i]));
    std::fprintf(file, "\nPROPERTY control='%s' name='controlMode' id='0' value='%d'", getName(),
                 mControlMode);
    // A value outside this range has no effect on the layout, so it is left out of the script and
    // the default applies on loading.
    if (mRelHeightSeparation > 0.f && mRelHeightSeparation < 1.f)
        std::fprintf(file, "\nPROPERTY control='%s' name='RelHeightSeparation' id='0' value='%f'", getName(),
                     static_cast<double>(mRelHeightSeparation));
}

// A value that does not parse, or is not finite, leaves the field unchanged. The layout, the
// redraw and the base class call follow for any name, even a null one.
void HB_View_KeyboardV2::setProperty(const char* name, int32_t id, const char* value)
{
    if (name && value)
    {
        const char* floats[7] = {"cs_pos_norm", "ds_pos_norm",           "fs_pos_norm",        "gs_pos_norm",
                                 "as_pos_norm", "velocityEffectOnAlpha", "RelHeightSeparation"};
        float* fields[7] = {&mBlackPositions[0],  &mBlackPositions[1], &mBlackPositions[2],
                            &mBlackPositions[3],  &mBlackPositions[4], &mVelocityEffectOnAlpha,
                            &mRelHeightSeparation};
        for (size_t i = 0; i < 7; ++i)
        {
            float v = 0.f;
            // The first six fields are clamped, so "1.4" for a black-key position becomes 1.
            // RelHeightSeparation is stored as given, because updateLayout itself replaces an
            // out-of-range value with the default.
            if (std::strcmp(name, floats[i]) == 0 && std::sscanf(value, "%f", &v) == 1 && std::isfinite(v))
                *fields[i] = i < 6 ? std::clamp(v, 0.f, 1.f) : v;
        }
        int mode = 0;
        if (std::strcmp(name, "controlMode") == 0 && std::sscanf(value, "%d", &mode) == 1)
            mControlMode = mode;
    }
    updateLayout();
    invalidate();
    HB_ViewControl::setProperty(name, id, value);
}
