// The keyboard V2 played and its note set edited: the key under a point, the velocity of a click,
// press (also the double click), glissando, release, context menu, "Stop All Notes" and scales.

#include "Controls/Keyboards/HB_View_KeyboardV2.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Interface/HB_View_Interface.h"
#include "ViewMan/Menus/HB_Menu.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

constexpr int kPlayingWhiteSteps[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr bool kIsBlackKey[12] = {false, true,  false, true,  false, false,
                                  true,  false, true,  false, true,  false};

} // namespace

// The leftmost key is note 36: the octave counter starts at 3 and rises by one for each octave
// width taken off dx. With an octave width of 140, an offset of 300 leaves dx at 20 in octave 5,
// so the result lies between 60 and 71.
int HB_View_KeyboardV2::keyAtPoint(vecT<float> p) const
{
    const HB_Rect& b = getBounds();
    float dx = p.x - b.x;
    int o = 3;
    // The width test keeps this from looping forever while the octave width is zero.
    while (mOctaveWidth > 0.f && dx >= mOctaveWidth)
        dx -= mOctaveWidth, ++o;
    const float dy = p.y - b.y;
    const float ww = mWhiteWidth, bw = mBlackWidth;
    // The C that closes the keyboard after the last full octave counts as white over its whole
    // height. With 36 white keys, 36 / 7 gives 5, so this is the first key after five octaves.
    const bool topC = dx < ww && o - 3 == mWhiteKeyCount / 7;
    if (topC || dy > mJustWhite)
    {
        const int i = ww > 0.f ? std::clamp(static_cast<int>(dx / ww), 0, 6) : 0;
        return 12 * o + kPlayingWhiteSteps[i];
    }
    // Beside the black keys the offsets decide. Keys are tried from left to right and the first
    // match wins, so a black key takes the strip it shares with the white key after it, while a
    // white key ends where the next offset begins. What matches nothing falls through to 11, the
    // B.
    const auto& X = mKeyOffsets;
    const auto white = [&](int k)
    { return X[size_t(k)] <= dx && dx <= X[size_t(k)] + ww && dx < X[size_t(k + 1)]; };
    const auto black = [&](int k) { return X[size_t(k)] <= dx && dx <= X[size_t(k)] + bw; };
    int k = 11;
    if (white(0))
        k = 0;
    else if (black(1))
        k = 1;
    else if (white(2))
        k = 2;
    else if (black(3))
        k = 3;
    else if (white(4))
        k = 4;
    else if (white(5))
        k = 5;
    else if (black(6))
        k = 6;
    else if (white(7))
        k = 7;
    else if (black(8))
        k = 8;
    else if (white(9))
        k = 9;
    else if (black(10))
        k = 10;
    return 12 * o + k;
}

// The lower the point on the key, the louder the note. A black key is measured over mJustWhite
// only: with that at 60, a point 30 below the top gives 63. Points outside are clamped, and a key
// without height gives 0.
int HB_View_KeyboardV2::velocityAtPoint(vecT<float> p, int note) const
{
    const HB_Rect& b = getBounds();
    const bool black = note >= 0 && kIsBlackKey[note % 12];
    const float h = black ? mJustWhite : b.h;
    if (h <= 0.f) return 0;
    return std::clamp(static_cast<int>((p.y - b.y) * 127.f / h), 0, 127);
}

void HB_View_KeyboardV2::send(int port, float v)
{
    setAndSendParameterValue(port, &v);
}

// The key goes out before the velocity, as in a press, because the velocity is a bare number that
// names no note.
void HB_View_KeyboardV2::releaseMouseNote()
{
    send(kPortInternalKey, mInternalKey);
    send(kPortInternalVel, 0.f);
}

// A missing port, view manager, interface or value reads as mode 0, in which a press first
// releases the previous mouse note.
float HB_View_KeyboardV2::parameterMode()
{
    const HB_parameter* p = getParamInfo(kPortParameterMode);
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    const auto* v =
        p && bridge ? static_cast<const float*>(bridge->getParameterValue(p->paramNumber)) : nullptr;
    return v ? *v : 0.f;
}

// --- press, glissando, release ---

bool HB_View_KeyboardV2::mouseDown(const vecT<float>* point, uint32_t modifiers)
{
    if (!point) return false;
    const vecT<float> p = *point;
    mMarkKey = -1;
    int k = -1;
    // In note set mode a key stands for its pitch class in any octave, so note 64 gives 4.
    // Otherwise only a point inside one of the twelve mark rectangles selects a class.
    const bool noteSet = isNoteSetMode();
    if (noteSet)
        k = mMarkKey = ((keyAtPoint(p) % 12) + 12) % 12;
    else if (mQuantizeConnected)
        for (int c = 0; c < 12 && k < 0; ++c)
            if (mMarkRects[static_cast<size_t>(c)].contains(p)) k = mMarkKey = c;
    // This has to follow the search above, because the menu reads mMarkKey, and to precede the
    // toggle, so that opening the menu changes no bit.
    if (modifiers & kModifierContext) return performContextMenu(p, modifiers) != 0;
    if (k >= 0)
    {
        // XOR flips a single class: class 4 adds or removes 16. Twelve bits fit a float exactly.
        mQuantizeBits ^= 1 << k;
        send(kPortQuantizeBits, static_cast<float>(mQuantizeBits));
        invalidate();
        return false;
    }
    const int n = keyAtPoint(p);
    if (!getParamInfo(kPortInternalKey) || !getParamInfo(kPortInternalVel)) return true;
    const float mode = parameterMode();
    const bool pressed = isShown(n);
    const auto cur = static_cast<int>(mInternalKey);
    float v = static_cast<float>(velocityAtPoint(p, n));
    if (pressed && cur != n) return true; // a key held from elsewhere is left alone
    if (pressed)
        v = 0.f; // clicking the sounding mouse note releases it
    else
    {
        // a click on the very top edge still plays, softly, rather than sending a release
        v = std::max(v, 1.f);
        if (mode == 0.f && mInternalVel > 0.5f) releaseMouseNote();
        // In mode 1 the velocity sent must differ from the last one: 64 after 64 becomes 65, while
        // 127 after 127 becomes 126 to stay in range.
        if (mode == 1.f && v == mInternalVel) v = v >= 127.f ? v - 1.f : v + 1.f;
    }
    send(kPortInternalKey, static_cast<float>(n));
    send(kPortInternalVel, v);
    invalidate();
    return true;
}

// Unlike a press, this never toggles a note off: mouseDrag has already turned away the current key
// and those shown as held.
void HB_View_KeyboardV2::playAt(vecT<float> p, int n)
{
    const float mode = parameterMode();
    if ((!getParamInfo(kPortParameterMode) || mode <= 0.f) && mInternalVel > 0.5f) releaseMouseNote();
    float v = std::max(1.f, static_cast<float>(velocityAtPoint(p, n)));
    if (mode == 1.f && v == mInternalVel) v = v >= 127.f ? v - 1.f : v + 1.f;
    send(kPortInternalKey, static_cast<float>(n));
    send(kPortInternalVel, v);
}

bool HB_View_KeyboardV2::mouseDrag(const vecT<float>* point, uint32_t /*modifiers*/)
{
    if (!point) return false;
    const HB_Rect& b = getBounds();
    // Only the horizontal range is checked, so a drag above or below the keys still plays, with a
    // clamped velocity.
    if (point->x <= b.x || point->x >= b.x + b.w) return false;
    const int n = keyAtPoint(*point);
    if (static_cast<int>(mInternalKey) == n || isShown(n)) return false;
    playAt(*point, n);
    return false;
}

void HB_View_KeyboardV2::mouseUp(const vecT<float>* point, uint32_t modifiers)
{
    // In control mode 1 the note ends with the button. In other modes nothing is released here,
    // and a further click on the sounding key sends the zero velocity.
    if (mControlMode == 1 && mInternalVel > 0.5f) releaseMouseNote();
    mouseDrag(point, modifiers);
}

// --- context menu, stop, scales ---

int32_t HB_View_KeyboardV2::performContextMenu(vecT<float> p, uint32_t flags)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return 0;
    HB_Menu::Menu menu(viewMan, 0);
    if (!isNoteSetMode()) menu.addAction("Stop All Notes", [this] { stopAllNotes(); });
    if (mMarkKey >= 0)
    {
        menu.addSeparator();
        // The row is captured by value, since the loop variable is gone when an item runs later.
        for (int row = 0; row < kNumScales; ++row)
            menu.addAction(kScales[row].name, [this, row] { applyScale(row); });
        menu.addSeparator();
        menu.addAction("Clear",
                       [this]
                       {
                           mQuantizeBits = 0;
                           send(kPortQuantizeBits, 0.f);
                           invalidate();
                       });
    }
    addParameterMenuItems(&menu);
    return viewMan->showMenuAt(p, static_cast<int32_t>(flags), menu);
}

void HB_View_KeyboardV2::stopAllNotes()
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    if (!bridge) return;
    bridge->sendInterComMessage("AudioObject", "StopAllNotes", "all");
    // The shown keys must be merged into the suppressed ones before mShownKeys is cleared below.
    for (size_t i = 0; i < kKeyBytes; ++i)
        mSuppressedKeys[i] |= mShownKeys[i];
    if (getParamInfo(kPortInternalKey) && getParamInfo(kPortInternalVel))
        for (int n = 0; n < 128; ++n)
            if (isShown(n))
            {
                send(kPortInternalKey, static_cast<float>(n));
                send(kPortInternalVel, 0.f);
            }
    mVelocities.fill(0.f);
    mShownKeys.fill(0);
    mInternalVel = 0.f;
    invalidate();
}

// Reads steps of H (1 semitone) and W (2); a digit from 2 to 9 multiplies the next step only, so
// 3H is 3 semitones. Other characters are skipped. WWHWWWH marks 0, 2, 4, 5, 7, 9, 11 and 12; with
// root 2 that sets bits 1, 2, 4, 6, 7, 9 and 11, or 2774.
int32_t HB_View_KeyboardV2::pitchClassesOf(const char* pattern, size_t capacity, int root)
{
    bool marked[13] = {true};
    int current = 0, step = 1;
    // The capacity bounds the scan, so a pattern that fills its array needs no terminator.
    const size_t length = pattern ? strnlen(pattern, capacity) : 0;
    size_t i = 0;
    for (; i < length && current <= 12; ++i)
    {
        const char ch = pattern[i];
        if (ch == 'H' || ch == 'W')
        {
            current += ch == 'H' ? step : 2 * step;
            if (current <= 12) marked[current] = true; // a step past the octave marks nothing
            step = 1;
        }
        else if (ch >= '2' && ch <= '9')
            step = ch - '0';
    }
    // Both messages only report a pattern that does not close on the octave; the bits found are
    // returned all the same.
    if (i < length) HB_STD::debugPrint("current > 12");
    if (!marked[12]) HB_STD::debugPrint("ALERT! NotesSet[ 12 ] != 1");
    root = ((root % 12) + 12) % 12;
    int32_t bits = 1 << root;
    for (int j = 1; j <= 11; ++j)
        if (marked[j]) bits |= 1 << ((root + j) % 12);
    return bits;
}

// The scale replaces the whole note set, with the marked pitch class as its root.
void HB_View_KeyboardV2::applyScale(int row)
{
    if (row < 0 || row >= kNumScales) return;
    const Scale& scale = kScales[row];
    HB_STD::debugPrint("Setting key %d to %s - %s", mMarkKey, scale.name, scale.pattern);
    mQuantizeBits = pitchClassesOf(scale.pattern, sizeof(scale.pattern), mMarkKey);
    send(kPortQuantizeBits, static_cast<float>(mQuantizeBits));
    invalidate();
}
