// HB_View_StackedRack: the usage hint shown after two clicks on the rack's empty area.
#include "Controls/Racks/HB_View_StackedRack.h"

#include "Drawing/HB_Context.h"
#include "Graphics/HB_ShapeRect.h"

#include <algorithm>
#include <array>

namespace
{

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kArmedWindow = 4s, kShownFull = 5s, kFadeGuard = 250ms;
// Each tick takes 0.01, so 8 leaves 700 ticks before 1 is reached. Below 140 ticks a second, the 5
// s clock in timer() ends the full display first.
constexpr float kShownAlpha = 8.f, kQuickFadeAlpha = 0.5f, kFadeStep = 0.01f;
constexpr int kHintPoints = 256;
std::array<vec2, kHintPoints> gHintOutline; // GUI thread only: drawing never allocates

const char* const kHintLines[4][5] = {
    {"", "", "", "", ""},
    {"use Module Grid", "to add or remove modules", "", "use Preferences", "to change module sorting"},
    {"", "drag Crosshairs on knobs", "or use drop downs", "to assign modulators", ""},
    {"", "use FX Grid", "", "to add or remove effects", ""},
};

} // namespace

// A click that finds the rack disarmed only arms it and is not counted; the next two within 4 s of
// it show the hint. A later click disarms the rack again.
bool HB_View_StackedRack::mouseDown(const vecT<float>* p, uint32_t /*modifiers*/)
{
    const Clock::time_point now = Clock::now();
    if (userHints == 0 || !mArmedSince)
    {
        mArmedSince = now;
        mHintClicks = 0;
        return false;
    }
    if (mShownSince && mHintAlpha > 1.f)
    {
        if (now - *mShownSince < kFadeGuard) return false;
        // Being below 1, this value keeps further clicks out of this branch, and 50 ticks take it
        // to zero.
        mHintAlpha = kQuickFadeAlpha;
        mHintClicks = 0;
        invalidate();
        return false;
    }
    if (now - *mArmedSince >= kArmedWindow)
    {
        mArmedSince.reset();
        mHintClicks = 0;
        return false;
    }
    if (mHintAlpha > 0.f || ++mHintClicks < 2) return false;
    mArmedSince.reset();
    const HB_Rect& b = getBounds();
    // The box starts 120 above the click and is kept inside the rack. In a rack from 0 to 400, a
    // click at 100 moves the top from -20 to 0, and one at 390 gives top 270 and height 130
    // instead of 140.
    HB_Rect r{b.x + 0.2f * b.w, p->y - 120.f, 0.6f * b.w, 140.f};
    if (r.y < b.y) r.y = b.y;
    if (r.y + r.h > b.y + b.h) r.h = b.y + b.h - r.y;
    mHintRect = r;
    mHintAlpha = kShownAlpha;
    mShownSince = now;
    invalidate();
    timerRestChanged(); // the fade
    return false;
}

void HB_View_StackedRack::timer()
{
    if (!(mHintAlpha > 0.f)) return;
    if (mShownSince && Clock::now() - *mShownSince >= kShownFull && mHintAlpha > 1.f) mHintAlpha = 1.f;
    mHintAlpha -= kFadeStep;
    // Drawing caps the alpha at 1, so a repaint above that would change nothing.
    if (mHintAlpha < 1.f) invalidate();
    if (!(mHintAlpha > 0.f)) timerRestChanged(); // faded out
}

void HB_View_StackedRack::drawOverlay(HB_Context* context)
{
    HB_ViewControl::drawOverlay(context);
    if (!(mHintAlpha > 0.f) || userHints < 1 || userHints > 3) return;
    const float a = std::min(mHintAlpha, 1.f);
    const int n = makeRoundRectPath(gHintOutline.data(), mHintRect, kHintPoints, 20.f);
    if (n > 2)
    {
        context->setRGBA(0.f, 0.f, 0.f, 0.5f * a);
        context->fillPath(gHintOutline.data(), n, nullptr);
    }
    context->setFontSize(16.f);
    context->setRGBA(1.f, 1.f, 1.f, 0.7f * a);
    // Seven rows for five lines leave one row free above and below: at height 140 the text runs
    // from 20 to 120.
    const float row = mHintRect.h / 7.f;
    for (int line = 0; line < 5; ++line)
    {
        const HB_Rect box{mHintRect.x, mHintRect.y + row * static_cast<float>(line + 1), mHintRect.w, row};
        context->drawText(kHintLines[userHints][line], box, 1, 1);
    }
}
