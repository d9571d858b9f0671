/*
 * Draws a piano keyboard and turns clicks into a key and a velocity, sent through two parameter
 * ports. boundsChanged derives the key geometry from the control's size, and hit testing and the
 * pressed-key images both rely on it, so it has to run again whenever the size changes. A click
 * does not mark its key as held: the timer copies the engine's pressed-key bits into mShownKeys
 * and requests a repaint. Drawing and the choice between playing and releasing a clicked key both
 * read that copy.
 */
#include "Controls/Keyboards/HB_View_Keyboard.h"

#include "Controls/Keyboards/HB_KeyboardMeters.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

const int32_t kMeterKinds[] = {3};
const int32_t kIntegerKinds[] = {0};
const int32_t kBlockKinds[] = {260};
const HB_PortDescriptor kKeyboardPorts[HB_View_Keyboard::kNumPorts] = {{0, "KeyMeter", 1, kMeterKinds},
                                                                       {1, "VelMeter", 1, kMeterKinds},
                                                                       {2, "InternalKey", 1, kIntegerKinds},
                                                                       {3, "InternalVel", 1, kIntegerKinds},
                                                                       {4, "KeyPressed", 1, kBlockKinds}};
const HB_Name32 kKeyboardColourNames[HB_View_Keyboard::kNumColourSlots] = {"Background", "Border", "Value"};
// drawPressedKeys adds the pitch class to kGraphicPressedC, so the twelve names from key_cp to
// key_hp must stay together and in semitone order.
const HB_Name32 kKeyboardGraphicNames[HB_View_Keyboard::kNumGraphicSlots] = {"KeyboardBackground",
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
constexpr int kWhiteSteps[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr float kWhiteEdgeTop[7] = {0.f, 0.65f, 0.65f, 0.f, 0.65f, 0.65f, 0.65f}; // C and F start at the top
constexpr int kBlackClasses[5] = {1, 3, 6, 8, 10};
// Percentages of the octave width. In an octave 700 wide, with white keys of 100, C# starts at 65
// and is 55 wide.
constexpr float kBlackLeftPercent[5] = {9.285714f, 25.f, 51.42857f, 67.14286f, 82.14286f};
constexpr float kBlackWidthPercent = 7.85714f;
constexpr bool kIsBlack[12] = {false, true, false, true, false, false, true, false, true, false, true, false};
constexpr int kWhiteIndex[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
constexpr int32_t kEditItemKind = 5;
// The low 16 bits hold the item kind: 0x10005 & 0xffff is 5, kEditItemKind, which is what
// handleMenuPerformed compares.
constexpr int32_t kItemVertical = 0x10005;
constexpr int32_t kNativeItem = 0x20000, kNativeSeparator = 0x80000;

} // namespace

HB_ViewControl* HB_View_Keyboard::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_Keyboard(viewMan, bounds);
}

HB_View_Keyboard::HB_View_Keyboard(HB_ViewMan* viewMan, const HB_Rect* bounds)
    : HB_ViewControl(viewMan, bounds)
{
    setNumberedName("Keyboard");
    setup(0, kNumPorts, kKeyboardPorts, 0, nullptr, kNumColourSlots, kKeyboardColourNames, kNumGraphicSlots,
          kKeyboardGraphicNames, true);
    boundsChanged();
}

// --- layout and hit testing ---

void HB_View_Keyboard::boundsChanged()
{
    // Counting by k % 12 takes the leftmost key to be a C; 61 keys give 36 white and 25 black. At
    // least one key is required, because the white count divides the width below.
    mWhites = mBlacks = 0;
    for (int k = 0; k < mNumKeys; ++k)
        ++(kIsBlack[k % 12] ? mBlacks : mWhites);
    mOctaves = mNumKeys / 12;
    const HB_Rect& b = getBounds();
    mWhiteWidth = b.w / static_cast<float>(mWhites);
    mOctaveWidth = 7.f * mWhiteWidth;
    // The 2 extra units make a black key's hit zone slightly wider than its share of the octave:
    // 57 instead of 55 in an octave of 700.
    mBlackWidth = mOctaveWidth * kBlackWidthPercent / 100.f + 2.f;
    // edges: C left, then left and right of each black key with F left between D# and F#
    const float o = mOctaveWidth / 100.f;
    // Entry e is the left edge of pitch class e, an order that keyAt and drawPressedKeys both
    // index by. For an octave of 700 the edges are 0, 65, 122, 175, 232, 300, 360, 417, 470, 527,
    // 575 and 632.
    mKeyEdges = {0.f,
                 kBlackLeftPercent[0] * o,
                 kBlackLeftPercent[0] * o + mBlackWidth,
                 kBlackLeftPercent[1] * o,
                 kBlackLeftPercent[1] * o + mBlackWidth,
                 3.f * mWhiteWidth,
                 kBlackLeftPercent[2] * o,
                 kBlackLeftPercent[2] * o + mBlackWidth,
                 kBlackLeftPercent[3] * o,
                 kBlackLeftPercent[3] * o + mBlackWidth,
                 kBlackLeftPercent[4] * o,
                 kBlackLeftPercent[4] * o + mBlackWidth};
    // Lower end of the black keys; drawOutlines and kWhiteEdgeTop use the same 0.65, and the three
    // must change together or clicks no longer match the picture.
    mJustWhite = std::trunc(0.65f * b.h);
}

HB_View_Keyboard::Hit HB_View_Keyboard::keyAt(vecT<float> p) const
{
    const HB_Rect& b = getBounds();
    float dx = p.x - b.x;
    const float dy = p.y - b.y;
    int note = kFirstNote;
    // Folds x into one octave, counting 12 notes for each one skipped. The width test keeps a
    // zero-width control from looping forever. A point exactly on an octave's right edge stays in
    // that octave, where the clamp below turns white index 7 into 6, its B.
    while (dx > mOctaveWidth && mOctaveWidth > 0.f)
        dx -= mOctaveWidth, note += 12;
    float h = b.h;
    if (dy > mJustWhite)
        note += kWhiteSteps[std::clamp(static_cast<int>(dx / mWhiteWidth), 0, 6)];
    else
    {
        // below C# left: C, below C# right: C#, ..., below no edge: B
        int pitchClass = 11;
        // The first edge to the right of the point decides: in an octave of 700, x 100 lies before
        // edge 2 at 122 and gives class 1, C#.
        for (int e = 1; e < 12; ++e)
            if (dx < mKeyEdges[static_cast<size_t>(e)])
            {
                pitchClass = e - 1;
                break;
            }
        note += pitchClass;
        if (kIsBlack[pitchClass]) h = mJustWhite;
    }
    // Velocity falls from 128 at the top to 1 at the key's lower end. At dy 50, a white key 100
    // high gives 128 - 63 = 65, while a black key ending at 65 gives 128 - 97 = 31.
    return {note, 128 - static_cast<int>(dy * 127.f / h)};
}

bool HB_View_Keyboard::isShownHeld(int note) const
{
    // notes come from clicks anywhere in the bounds: outside 0..127 nothing is held
    if (note < 0 || note >= 128) return false;
    // One bit per note, lowest bit first: note 61 is bit 5 of byte 7. Note 127 needs byte 15, so
    // the array must hold at least 16 bytes.
    return (mShownKeys[static_cast<size_t>(note / 8)] >> (note % 8)) & 1;
}

// --- playing ---

bool HB_View_Keyboard::mouseDown(const vecT<float>* p, uint32_t /*modifiers*/)
{
    if (!p) return false;
    const Hit hit = keyAt(*p);
    auto velocity = static_cast<float>(hit.velocity);
    if (isShownHeld(hit.note))
        velocity = 0.f; // a click on a held key releases it
    else if (mInternalVel > 0.5f)
    {
        // The last note started here is still on, so it is released before the new one. With 60
        // on, a click on 64 sends key 60, velocity 0, key 64, then the new velocity; the key goes
        // first so that it is already set when its velocity arrives.
        const float key = mInternalKey, off = 0.f;
        mInternalVel = 0.f;
        setAndSendParameterValue(kPortInternalKey, &key);
        setAndSendParameterValue(kPortInternalVel, &off);
    }
    const auto note = static_cast<float>(hit.note);
    setAndSendParameterValue(kPortInternalKey, &note);
    setAndSendParameterValue(kPortInternalVel, &velocity);
    return false;
}

const void* HB_View_Keyboard::getPortParameterValue(int /*i*/)
{
    return &mInternalKey;
}

void HB_View_Keyboard::setParameterValue(int i, const void* value)
{
    if (value)
    {
        const float v = *static_cast<const float*>(value);
        if (i == kPortKeyMeter) mKeyMeter = v;
        if (i == kPortVelMeter) mVelMeter = v;
        if (i == kPortInternalKey) mInternalKey = v;
        if (i == kPortInternalVel) mInternalVel = v;
    }
    // The base class receives every call, null values included. The KeyPressed block is not cached
    // above, because the timer fetches it.
    HB_ViewControl::setParameterValue(i, value);
}

void HB_View_Keyboard::timer()
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    // While hidden, the shown state may fall behind; the first tick after the control is visible
    // again compares the whole block and catches up.
    if (!bridge || !isVisible(true)) return;
    bool changed = pollFloatPort(*this, kPortKeyMeter, mKeyMeter);
    changed |= pollFloatPort(*this, kPortVelMeter, mVelMeter);
    // The block is read from the interface by parameter number. Without a connected parameter or a
    // value, the held keys keep their last state.
    if (const HB_parameter* p = getParamInfo(kPortKeyPressed))
        if (const auto* block = static_cast<const uint8_t*>(bridge->getParameterValue(p->paramNumber)))
            if (std::memcmp(block, mShownKeys.data(), kPressedKeyBytes) != 0)
            {
                std::memcpy(mShownKeys.data(), block, kPressedKeyBytes);
                changed = true;
            }
    if (changed) invalidate();
}

// --- drawing ---

void HB_View_Keyboard::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    const HB_Rect& b = getBounds();
    if (HB_Graphic* g = getGraphic(kGraphicBackground)) g->draw(context, b, nullptr, nullptr, 1.f, 0.f, 1.f);
    if (HB_Colour* c = getColour(kColourBackground))
    {
        context->setColour(c);
        context->fillRect(b);
    }
    drawOutlines(context);
    drawPressedKeys(context);
    if (HB_Graphic* g = getGraphic(kGraphicValue)) g->draw(context, b, nullptr, nullptr, 1.f, 0.f, 1.f);
}

void HB_View_Keyboard::drawOutlines(HB_Context* context)
{
    HB_Colour* border = getColour(kColourBorder);
    if (!border) return;
    context->setColour(border);
    const HB_Rect& b = getBounds();
    const float ww = b.w / static_cast<float>(mWhites), ow = 7.f * ww;
    const int meterNote = static_cast<int>(mKeyMeter);
    const float bottom = b.y + b.h - 1.5f;
    for (int i = 0; i < mWhites; ++i)
    {
        // White key 9 is in octave 1 at step 2, so its note is 12 + 4 = 16 above kFirstNote, an E.
        const int note = 12 * (i / 7) + kWhiteSteps[i % 7] + kFirstNote;
        const float x = b.x + static_cast<float>(i) * ww + 0.5f;
        context->drawLine({x, b.y + 0.5f + std::trunc(kWhiteEdgeTop[i % 7] * b.h)}, {x, bottom}, 1.f);
        context->drawLine({x + ww - 2.f, bottom}, {x, bottom}, note == meterNote ? 4.f : 1.f);
    }
    const float depth = b.y + std::trunc(0.65f * b.h) - 0.5f;
    for (int j = 0; j < mBlacks; ++j)
    {
        // Five black keys per octave: j 7 gives octave 1 and class 6, the F# 18 above kFirstNote.
        const int note = 12 * (j / 5) + kBlackClasses[j % 5] + kFirstNote;
        const float x = b.x + static_cast<float>(j / 5) * ow + kBlackLeftPercent[j % 5] * ow / 100.f - 0.5f;
        context->drawLine({x, b.y + 0.5f}, {x, depth}, 1.f);
        context->drawLine({x + ow * kBlackWidthPercent / 100.f - 2.f, depth}, {x, depth},
                          note == meterNote ? 4.f : 1.f);
    }
}

void HB_View_Keyboard::drawPressedKeys(HB_Context* context)
{
    const HB_Rect& b = getBounds();
    for (int n = kFirstNote; n < 96; ++n)
    {
        const int c = n % 12;
        HB_Graphic* image = getGraphic(kGraphicPressedC + c);
        if (!image || !isShownHeld(n)) continue;
        // The 3 puts note 36 at the left edge, so kFirstNote has to agree with it. With an octave
        // of 700, note 61 lands at 1400 + 65 - 1 = 1464 and note 64 at 1400 + 200 = 1600, both
        // from the left bound.
        float x = b.x + static_cast<float>(n / 12 - 3) * mOctaveWidth;
        // a black key's left edge sits at the index of its pitch class
        x += kIsBlack[c] ? mKeyEdges[static_cast<size_t>(c)] - 1.f
                         : static_cast<float>(kWhiteIndex[c]) * mWhiteWidth;
        // Images keep their own size and are not scaled to the key, so they have to fit the
        // intended keyboard size.
        image->draw(context, {x, b.y, image->getWidth(), image->getHeight()}, nullptr, nullptr, 1.f, 0.f,
                    1.f);
    }
    HB_Graphic* topC = getGraphic(kGraphicTopC);
    // Note 96 begins the sixth octave, five widths from the left, and has its own image; the loop
    // above therefore stops at 95.
    if (topC && isShownHeld(96))
        topC->draw(context, {b.x + 5.f * mOctaveWidth, b.y, topC->getWidth(), topC->getHeight()}, nullptr,
                   nullptr, 1.f, 0.f, 1.f);
}

// --- editor menu ---

void HB_View_Keyboard::addEditMenuItems(int32_t parent)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return;
    viewMan->addNativeMenuItem(parent, 0, "-", nullptr, kNativeSeparator, nullptr);
    viewMan->addNativeMenuItem(parent, kItemVertical, "vertical", nullptr, kNativeItem, nullptr);
}

int HB_View_Keyboard::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                                          const HB_NativeMenuEntry* item)
{
    if (!chosen || !item) return 1;
    if (source == kEditMenuSource && (item->id & 0xffff) == kEditItemKind)
        return 1; // "vertical": no action here
    return HB_ViewControl::handleMenuPerformed(point, source, chosen, item);
}
