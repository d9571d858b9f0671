/*
 * Shows one graphic in a view that pans and zooms, samples its colours under the pointer and
 * drives its six adjustments. A change of graphic by listen port, key or menu ends in showGraphic,
 * which resets zoom and pan and pushes the graphic's adjustments to the linked controls. Values
 * from those controls arrive in listenerValueChanged, which writes them to the graphic and
 * rebuilds its image. draw renders the graphic into an offscreen buffer, and sampleColour reads
 * that same buffer, so a sample reflects the last drawn frame.
 */
#include "Scripts/HB_CompositeView.h"

#include "Core/Log/HB_STD_Log.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "Exchange/HB_CopyPasteSession.h"
#include "Graphics/HB_View_SVG.h"
#include "ViewMan/Core/HB_EditState.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

namespace
{

const int32_t kCompositeIntegerKinds[] = {0};
const int32_t kCompositeFloatKinds[] = {1};
const HB_PortDescriptor kCompositeListenPorts[] = {
    {0, "Prev Graphic", 1, kCompositeIntegerKinds}, {1, "Next Graphic", 1, kCompositeIntegerKinds},
    {2, "Background", 1, kCompositeFloatKinds},     {3, "Value", 1, kCompositeFloatKinds},
    {4, "Exposure", 1, kCompositeFloatKinds},       {5, "Offset", 1, kCompositeFloatKinds},
    {6, "Gamma", 1, kCompositeFloatKinds},          {7, "Hue", 1, kCompositeFloatKinds},
    {8, "Saturation", 1, kCompositeFloatKinds},     {9, "Brightness", 1, kCompositeFloatKinds},
};
const HB_Name32 kCompositeColourNames[] = {{"CompositeViewBackground"}, {"Text"}, {"Highlight"}};
const HB_Name32 kCompositeGraphicNames[] = {{"Alpha"}, {"Shape"}};

// The controls linked to listen ports 4 to 9 take these ranges.
struct AdjustmentRow
{
    float minimum, maximum, defaultValue, step;
};
// Indexed by listen port minus 4, so the rows must keep the order of the ports: row 0 is Exposure
// (-12 to 12), row 5 Brightness (-100 to 100).
const AdjustmentRow kAdjustmentRows[6] = {
    {-12.f, 12.f, 0.f, 0.01f}, {-50.f, 50.f, 0.f, 1.f},     {-2.f, 2.f, 0.f, 0.01f},
    {0.f, 360.f, 0.f, 1.f},    {-100.f, 100.f, 0.f, 1.f},   {-100.f, 100.f, 0.f, 1.f},
};
const int kSampleSizes[] = {1, 3, 5, 7, 9};

constexpr uint32_t kCompositeContextButton = 2, kCompositeShift = 1, kCompositeOption = 4, kCompositeCommand = 8;

int32_t viewCommand(int32_t argument)
{
    // Puts the command into the low 16 bits and the argument above it; handleMenuPerformed takes
    // them apart again. Argument 3 gives kCommandView + 0x30000. The command must therefore fit in
    // 16 bits.
    return HB_CompositeView::kCommandView + (argument << 16);
}

} // namespace

HB_CompositeView::AdjustmentClipboard& HB_CompositeView::adjustmentClipboard()
{
    static AdjustmentClipboard clipboard;
    return clipboard;
}

HB_CompositeView::HB_CompositeView(HB_ViewMan* viewMan, const HB_Rect* bounds) : HB_ViewControl(viewMan, bounds)
{
    setup(0, 0, nullptr, kNumListenPorts, kCompositeListenPorts, 3, kCompositeColourNames, 2, kCompositeGraphicNames,
          true);
    setNumberedName("CompositeView");
}

HB_CompositeView::~HB_CompositeView() = default;

std::string HB_CompositeView::getZoomText() const
{
    char text[32];
    // mZoom is an exponent, not a factor: 0 gives scale 1 and the text "100 %". Adding 0.5 makes
    // the cast round to the nearest whole percent.
    const double scale = std::pow(kZoomStep, static_cast<double>(mZoom));
    std::snprintf(text, sizeof text, "%d %%", static_cast<int>(scale * 100.0 + 0.5));
    return text;
}

// --- graphics ---

void HB_CompositeView::showGraphic(HB_Graphic* graphic)
{
    // Set before updateAdjustmentControls, which reads it. With a null graphic the linked controls
    // go to their defaults and the label keeps its last text.
    mEditGraphic = graphic;
    updateAdjustmentControls();
    if (graphic) setLabelText(graphic->getName());
    mZoom = 0.f;
    mPan = {};
    if (HB_ViewMan* viewMan = getViewMan()) viewMan->getEditState().setRecentGraphic(graphic);
    invalidate();
}

void HB_CompositeView::showNextGraphic()
{
    stepGraphic(true);
}

void HB_CompositeView::showPreviousGraphic()
{
    stepGraphic(false);
}

void HB_CompositeView::stepGraphic(bool forward)
{
    // Graphics without the selection flag are passed over. Going back sorts in descending order,
    // so the following entry is the wanted one in both directions. With "a", "B" and "c", stepping
    // from "B" gives "c" forward and "a" back.
    std::vector<HB_Graphic*> listed;
    HB_ViewMan* viewMan = getViewMan();
    for (HB_Tree* node = viewMan ? viewMan->getGraphicList() : nullptr; node; node = node->getNextSibling())
        if (auto* graphic = dynamic_cast<HB_Graphic*>(node); graphic && graphic->getSelectionFlag())
            listed.push_back(graphic);
    if (listed.empty()) return;
    std::stable_sort(listed.begin(), listed.end(),
                     [forward](HB_Graphic* a, HB_Graphic* b)
                     {
                         const int order = strcasecmp(a->getName(), b->getName());
                         return forward ? order < 0 : order > 0;
                     });
    const auto at = std::find(listed.begin(), listed.end(), mEditGraphic);
    // The last entry wraps to the front. A shown graphic that is null or not listed also leads to
    // the front.
    showGraphic(at == listed.end() || at + 1 == listed.end() ? listed.front() : *(at + 1));
}

void HB_CompositeView::updateAdjustmentControls()
{
    for (int row = 0; row < 6; ++row)
    {
        ListenLink* link = getListenPortLink(kListenFirstAdjustment + row);
        if (!link || !link->provider || !link->providerPort) continue;
        const AdjustmentRow& r = kAdjustmentRows[row];
        // The range comes before the value, so the control has its new limits when the value
        // arrives. A provider that takes no range still gets the value.
        if (auto* ranged = dynamic_cast<HB_AdjustmentRangeTarget*>(link->provider))
            ranged->setValueRange(r.minimum, r.maximum, r.defaultValue, r.step);
        const float v = mEditGraphic ? mEditGraphic->getAdjustment(row) : r.defaultValue;
        link->provider->setParameterValue(link->providerPort->index, &v);
    }
}

void HB_CompositeView::listenerValueChanged(int listenPort, const void* value, const HB_PortDescriptor*)
{
    const float v = value ? *static_cast<const float*>(value) : 0.f;
    HB_STD::debugPrint("HB_CompositeView::listenerValueChanged %d %f", listenPort, static_cast<double>(v));
    switch (listenPort)
    {
    case kListenPrevGraphic:
    case kListenNextGraphic:
        // Zero is ignored, so a control that sends 1 and then 0 steps once.
        if (v != 0.f)
        {
            const bool next = listenPort == kListenNextGraphic;
            HB_STD::debugPrint(next ? "NEXT Graphic" : "PREVIOUS Graphic");
            stepGraphic(next);
        }
        return;
    case kListenBackground:
        mBackground = v;
        break;
    case kListenValue:
        mValue = v;
        break;
    default:
        if (listenPort < kListenFirstAdjustment || listenPort >= kNumListenPorts) return;
        if (!mEditGraphic) return;
        mEditGraphic->setOwnAdjustment(listenPort - kListenFirstAdjustment, v);
        mEditGraphic->rebuildImage(false);
        break;
    }
    invalidate();
}

// --- mouse and keys ---

bool HB_CompositeView::mouseDown(const vecT<float>* p, uint32_t modifiers)
{
    if (!(modifiers & kCompositeContextButton))
    {
        mAnchor = *p;
        return true;
    }
    contextMenu(*p);
    return false;
}

bool HB_CompositeView::mouseDrag(const vecT<float>* p, uint32_t /*modifiers*/)
{
    // Each event adds the movement since the one before, because the anchor follows the pointer: a
    // press at 10, then drags to 14 and 19, give 4 + 5 = 9.
    mPan.x += p->x - mAnchor.x;
    mPan.y += p->y - mAnchor.y;
    mAnchor = *p;
    invalidate();
    return false;
}

void HB_CompositeView::mouseWheel(int /*dx*/, int dy, uint32_t modifiers, const vecT<float>* /*p*/, int /*phase*/)
{
    // The modifiers make the zoom finer, and with several held the finest wins: dy 3 with
    // kCompositeShift adds 0.3 to the exponent, and with kCompositeCommand held as well 0.003.
    const float factor = modifiers & kCompositeCommand ? 0.001f
                         : modifiers & kCompositeOption ? 0.01f
                         : modifiers & kCompositeShift  ? 0.1f
                                                        : 1.f;
    mZoom = std::min(mZoom + static_cast<float>(dy) * factor, kMaxZoom);
    invalidate();
}

void HB_CompositeView::doubleClick(const vecT<float>* /*p*/, uint32_t /*modifiers*/)
{
    mZoom = 0.f;
    mPan = {};
    mPathToDraw = -1;
    invalidate();
}

bool HB_CompositeView::handleKeyEvent(int charCode, uint32_t /*modifiers*/)
{
    switch (charCode)
    {
    case 28:
        showPreviousGraphic();
        return true;
    case 29:
        showNextGraphic();
        return true;
    case '+':
    case '-':
        // -1 means the whole document. From there '+' selects shape 0, then 1 and so on, and '-'
        // steps back down but stops at -1.
        if (charCode == '+')
            ++mPathToDraw;
        else if (mPathToDraw >= 0)
            --mPathToDraw;
        HB_STD::debugPrint("DrawOnePath %d", mPathToDraw);
        invalidate();
        return true;
    default:
        return false;
    }
}

bool HB_CompositeView::mouseEnter(vecT<float> previous, vecT<float> point)
{
    mouseOver(previous, point);
    return true;
}

void HB_CompositeView::mouseOver(vecT<float> /*previous*/, vecT<float> point)
{
    if (mOffscreen && mEditGraphic) sampleColour(point);
    invalidate();
}

void HB_CompositeView::mouseExit(vecT<float> /*previous*/, vecT<float> /*point*/)
{
    mSampleText[0] = 0;
}

// Averages the pixels in a disc around the pointer and leaves the result in mSampleText as hex.
// The text is cleared first, so an early return leaves none for draw to show or copySampleText to
// copy.
void HB_CompositeView::sampleColour(vecT<float> point)
{
    mSampleText[0] = 0;
    if (mSampleSize < 0 || !mOffscreen) return;
    const uint32_t* pixels = mOffscreen->getPixels();
    if (!pixels) return;
    // the buffer holds the view at the GUI scale: view units become buffer pixels
    const float scale = mOffscreen->getScale();
    const HB_Rect& b = getBounds();
    // Adding 0.5 before the cast picks the nearest pixel: with bounds at x 100 and scale 2, a
    // point at 110.3 gives 21.1 and so pixel 21.
    const float fx = (point.x - b.x) * scale + 0.5f, fy = (point.y - b.y) * scale + 0.5f;
    if (!std::isfinite(fx) || !std::isfinite(fy)) return;
    // Casting a float outside the int range is undefined, so far-off points are first pulled to
    // just outside the largest buffer side. The loop then skips pixels that lie off the actual
    // buffer.
    const int px = static_cast<int>(std::clamp(fx, -1.f, float(HB_ViewMan::kMaxOffscreenSide) + 1.f));
    const int py = static_cast<int>(std::clamp(fy, -1.f, float(HB_ViewMan::kMaxOffscreenSide) + 1.f));
    // Sizes are diameters: 1 gives radius 0 and one pixel, 3 gives radius 1 and five pixels (the
    // centre and its four neighbours), 5 gives radius 2 and thirteen.
    const int r = mSampleSize / 2;
    const int width = mOffscreen->getWidth(), height = mOffscreen->getHeight();
    double sums[4] = {};
    int count = 0;
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
        {
            const int x = px + dx, y = py + dy;
            if (dx * dx + dy * dy > r * r || x < 0 || y < 0 || x >= width || y >= height) continue;
            uint8_t bytes[4];
            std::memcpy(bytes, &pixels[static_cast<size_t>(y) * static_cast<size_t>(mOffscreen->getStride()) +
                                       static_cast<size_t>(x)],
                        4);
            for (int c = 0; c < 4; ++c) sums[c] += bytes[c] / 255.0; // premultiplied
            ++count;
        }
    if (count == 0) return;
    const double alpha = sums[3] / count;
    // The channel sums are premultiplied, so dividing by the mean alpha as well as the count
    // recovers the plain colour. Four pixels with red sum 1.0 and mean alpha 0.5 give f = 0.5 and
    // red 0.5. At alpha 0 that division is impossible, and at 1 it would change nothing.
    const double f = alpha > 0.0 && alpha < 1.0 ? 1.0 / (count * alpha) : 1.0 / count;
    HB_Colour average;
    average.setRGBA(static_cast<float>(sums[0] * f), static_cast<float>(sums[1] * f), static_cast<float>(sums[2] * f),
                    static_cast<float>(alpha));
    const std::string hex = average.toHexText();
    // Eight zeros mean full transparency under the pointer, so the text stays empty and no sample
    // is shown.
    if (hex != "00000000") std::snprintf(mSampleText, sizeof mSampleText, "%s", hex.c_str());
}

// --- drawing ---

void HB_CompositeView::boundsChanged()
{
    if (mOffscreen)
    {
        HB_ViewMan* viewMan = getViewMan();
        const float scale = viewMan ? viewMan->getGUIScale() : 1.f;
        const int w = HB_ViewMan::offscreenSide(getBounds().w * scale);
        const int h = HB_ViewMan::offscreenSide(getBounds().h * scale);
        mOffscreen->setSize(w, h);
        mOffscreen->setScale(scale, static_cast<float>(w), static_cast<float>(h));
    }
    invalidate();
}

void HB_CompositeView::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    HB_ViewMan* viewMan = getViewMan();
    const HB_Rect& b = getBounds();
    if (!mOffscreen && viewMan)
    {
        const float scale = viewMan->getGUIScale();
        mOffscreen = viewMan->createOffscreenContext({0.f, 0.f, b.w * scale, b.h * scale});
        mOffscreen->setScale(scale, static_cast<float>(mOffscreen->getWidth()),
                             static_cast<float>(mOffscreen->getHeight()));
    }
    if (!mOffscreen || !context) return;
    // The background goes straight to the target and not into the offscreen buffer, so samples
    // hold the graphic's own colour and alpha without it.
    context->setRGBA(mBackground, mBackground, mBackground, 1.f);
    context->fillRect(b);
    // The buffer is kept between draws, so the previous frame has to be removed or it would show
    // around and through the new one.
    mOffscreen->clearPixels();
    if (mEditGraphic)
    {
        mScale = static_cast<float>(std::pow(kZoomStep, static_cast<double>(mZoom)));
        const float w = mEditGraphic->getWidth() * mScale, h = mEditGraphic->getHeight() * mScale;
        // Buffer coordinates start at the view's corner, hence no b.x or b.y. A view 400 wide with
        // a graphic 100 wide at scale 2 gives w = 200 and x = mPan.x + 100.
        const HB_Rect at{mPan.x + b.w / 2.f - w / 2.f, mPan.y + b.h / 2.f - h / 2.f, w, h};
        auto* svg = dynamic_cast<HB_View_SVG*>(mEditGraphic);
        if (svg) svg->setSoloShape(mPathToDraw);
        mEditGraphic->draw(mOffscreen.get(), at, nullptr, nullptr, mValue, 0.f, 1.f);
        if (svg) svg->setSoloShape(-1); // everyone else draws the whole document
    }
    mOffscreen->compositeAt(context, b, 0);
    if (!mEditGraphic) return;
    const float grey = 1.f - mBackground;
    context->setRGBA(grey, grey, grey, 1.f);
    context->setFontSize(9.f);
    HB_Rect line{b.x, b.y + b.h - 16.f, b.w, 16.f};
    context->drawText(getZoomText().c_str(), line, 0, 0);
    if (mSampleText[0])
    {
        line.y -= 20.f;
        context->drawText(mSampleText, line, 0, 0);
    }
}

// --- menus ---

void HB_CompositeView::contextMenu(vecT<float> point)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return;
    viewMan->getMainMenu(this, point, 0);
    if (mEditGraphic)
    {
        viewMan->addNativeMenuItem(0, viewCommand(kArgumentSampleHex), "Sample Hex", nullptr, 0, nullptr);
        const int32_t sizes = viewMan->addNativeSubMenu(0, "Sample Size", nullptr, false);
        for (int n : kSampleSizes)
        {
            // The title sits in a local buffer that is gone after this turn of the loop, so the
            // entry is added with kNativeMenuCopyTitle.
            char title[32];
            std::snprintf(title, sizeof title, "%d Pixels", n);
            const int32_t checked = n == mSampleSize ? kNativeMenuChecked : 0;
            viewMan->addNativeMenuItem(sizes, viewCommand(kArgumentSampleSize + n), title, nullptr,
                                       kNativeMenuCheckable | checked | kNativeMenuCopyTitle, nullptr);
        }
        viewMan->addNativeMenuItem(0, 0, "-", nullptr, kNativeMenuSeparator, nullptr);
        HB_Graphic* recent = viewMan->getEditState().getRecentGraphic();
        if (recent && recent->isOutputEnabled())
        {
            viewMan->addNativeMenuItem(0, viewCommand(kArgumentRecent), recent->getName(), nullptr, 0, nullptr);
            viewMan->addNativeMenuItem(0, 0, "-", nullptr, kNativeMenuSeparator, nullptr);
        }
        const bool adjusted = mEditGraphic->hasAnyAdjustment();
        const auto enabled = [](bool on) { return on ? 0 : static_cast<int32_t>(kNativeMenuDisabled); };
        viewMan->addNativeMenuItem(0, viewCommand(kArgumentCopy), "Copy Adjustments", nullptr, enabled(adjusted),
                                   nullptr);
        viewMan->addNativeMenuItem(0, viewCommand(kArgumentPaste), "Paste Adjustments", nullptr,
                                   enabled(adjustmentClipboard().filled), nullptr);
        viewMan->addNativeMenuItem(0, viewCommand(kArgumentReset), "Reset Adjustments", nullptr, enabled(adjusted),
                                   nullptr);
        viewMan->addNativeMenuItem(0, 0, "-", nullptr, kNativeMenuSeparator, nullptr);
    }
    viewMan->addGraphicMenu(0, kCommandGraphic + (1 << 16));
    viewMan->popUpMenu(0, 0);
}

void HB_CompositeView::copySampleText()
{
    HB_ViewMan* viewMan = getViewMan();
    if (!mSampleText[0] || !viewMan) return;
    const std::shared_ptr<HB::Copy::Session> session = viewMan->createCopySession();
    HB_Clipboard::Item item;
    item.addValue(mSampleText, HB_Clipboard::kText);
    HB::Copy::getClipboard(session).addItem(std::move(item));
}

void HB_CompositeView::setOwnAdjustments(const std::array<float, 6>& values)
{
    // mEditGraphic must not be null here; handleMenuPerformed checks that before both of its
    // calls. A reset passes six zeros, which are also the default values in kAdjustmentRows. The
    // image is rebuilt once after the six values, not for each of them.
    for (int i = 0; i < 6; ++i) mEditGraphic->setOwnAdjustment(i, values[static_cast<size_t>(i)]);
    mEditGraphic->rebuildImage(false);
    updateAdjustmentControls();
    invalidate();
}

int HB_CompositeView::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                                          const HB_NativeMenuEntry* item)
{
    if (!chosen || !item) return 1;
    const auto code = static_cast<uint32_t>(item->id);
    const auto command = static_cast<int32_t>(code & 0xFFFFu), argument = static_cast<int32_t>(code >> 16);
    if (source == kEditMenuSource && command == kCommandView) return 1;
    if (source != 0 || (command != kCommandGraphic && command != kCommandView))
        return HB_ViewControl::handleMenuPerformed(point, source, chosen, item);
    if (command == kCommandGraphic)
    {
        auto* graphic = static_cast<HB_Graphic*>(item->data);
        HB_STD::debugPrint("setting EditGraphic: %s", graphic ? graphic->getName() : "");
        showGraphic(graphic);
        return 1;
    }
    AdjustmentClipboard& clipboard = adjustmentClipboard();
    // Tested first because sizes are coded as kArgumentSampleSize + n: size 5 arrives as that sum
    // and leaves 5. The other arguments must therefore not be greater than kArgumentSampleSize.
    if (argument > kArgumentSampleSize)
        mSampleSize = argument - kArgumentSampleSize;
    else if (argument == kArgumentSampleHex)
        copySampleText();
    else if (argument == kArgumentCopy && mEditGraphic)
    {
        // The clipboard is one static object, so values copied in one view can be pasted in
        // another, or onto another graphic.
        for (int i = 0; i < 6; ++i) clipboard.values[static_cast<size_t>(i)] = mEditGraphic->getAdjustment(i);
        clipboard.filled = true;
    }
    else if (argument == kArgumentPaste && mEditGraphic && clipboard.filled)
        setOwnAdjustments(clipboard.values);
    else if (argument == kArgumentReset && mEditGraphic)
        setOwnAdjustments({});
    else if (argument == kArgumentRecent && getViewMan() && getViewMan()->getEditState().getRecentGraphic())
        showGraphic(getViewMan()->getEditState().getRecentGraphic());
    return 1;
}
