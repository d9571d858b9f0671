// The curve editor's picture: background and border, then the controller draws grid, curves,
// guides, handles and selection inside the curve area, then the hint box.

#include "Controls/CurveEditor/View/HB_UnorderedSplineEditor.h"

#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"

#include <string>
#include <vector>

namespace
{

constexpr float kHintLineHeight = 20.f; // px per hint line
constexpr float kHintFontSize = 12.f;
constexpr uint32_t kHintBackgroundPremul = 0xFF404040u; // grey 64
constexpr uint32_t kHintTextPremul = 0xFFFFFFFFu;

// The hint broken at its blanks into lines no wider than width (a word wider than it keeps a line
// of its own), appended to lines.
void wrapHint(HB_Context* context, const std::string& hint, float width, std::vector<std::string>& lines)
{
    const float scale = context->getScale() > 0.f ? context->getScale() : 1.f;
    std::string line;
    size_t from = 0;
    while (from < hint.size())
    {
        const size_t blank = hint.find(' ', from);
        const std::string word = hint.substr(from, blank == std::string::npos ? std::string::npos : blank - from);
        const std::string longer = line.empty() ? word : line + ' ' + word;
        if (!line.empty() && context->getTextWidth(longer.c_str()) / scale > width)
        {
            lines.push_back(line);
            line = word;
        }
        else
            line = longer;
        if (blank == std::string::npos) break;
        from = blank + 1;
    }
    lines.push_back(line);
}

} // namespace

void HB_UnorderedSplineEditor::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    const HB_Rect& b = getBounds();
    if (HB_Graphic* graphic = getGraphic(0)) graphic->draw(context, b, nullptr, nullptr, 1.f, 0.f, 1.f);
    if (HB_Colour* border = getColour(1))
    {
        context->setColour(border);
        context->fillRect(b);
    }
    if (mController)
    {
        std::vector<HB_Colour*> colours;
        std::vector<HB_Graphic*> graphics;
        for (int i = 0; i < kNumColourSlots; ++i) colours.push_back(getColour(i));
        for (int i = 0; i < kNumGraphicSlots; ++i) graphics.push_back(getGraphic(i));
        mController->prepare(getViewMan(), colours, graphics);
        const HB_Rect curveArea{b.x + mSettings.leftInset, b.y + mSettings.topInset,
                                b.w - mSettings.leftInset - mSettings.rightInset,
                                b.h - mSettings.topInset - mSettings.bottomInset};
        mController->setFrame(curveArea, &mEditCurve, &mMorphTarget, mViewStart, mViewEnd);
        // The loop band and markers sit above the curve area and the grid bands and labels below
        // it: clipping to the area itself would hide them, so the controller may use the insets.
        context->saveState();
        context->setClipRect(b);
        mController->draw(context);
        context->restoreState();
    }
    if (mShowHints && !mHintTexts.empty()) drawHints(context);
    mDrawnOnce = true;
}

void HB_UnorderedSplineEditor::drawHints(HB_Context* context)
{
    const HB_Rect& b = getBounds();
    context->setFontSize(kHintFontSize);
    std::vector<std::string> lines; // a hint wider than the editor goes on over further lines
    for (const std::string& hint : mHintTexts) wrapHint(context, hint, b.w, lines);
    const float height = kHintLineHeight * static_cast<float>(lines.size());
    const bool lowerHalf = mHoverPosition.y > b.y + b.h / 2.f;
    const HB_Rect box{b.x, lowerHalf ? b.y : b.y + b.h - height, b.w, height};
    HB_Colour background(kHintBackgroundPremul), text(kHintTextPremul);
    context->setColour(getColour(12) ? getColour(12) : &background);
    context->fillRect(box);
    context->setColour(getColour(11) ? getColour(11) : &text);
    for (size_t i = 0; i < lines.size(); ++i)
        context->drawText(lines[i].c_str(),
                          {box.x, box.y + kHintLineHeight * static_cast<float>(i), box.w, kHintLineHeight}, 0, 1);
}
