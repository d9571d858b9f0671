/*
 * Paints a status display that shows one of four contents: a progress, a hint, an info record, or
 * the preset name with a faint mode label. receiveMessage() stores what arrives and asks for a
 * repaint, timer() ends records and polls the mode port and the progress, and draw() picks the
 * content from that stored state. The timer may rest when nothing needs it, so code that starts
 * something timed has to call wakeTimer(). setVisible() connects ports that are still empty and
 * looks for a first preset name.
 */
#include "Controls/Displays/HB_View_InfoDisplay.h"

#include "Archives/HB_DisplayInfo.h"
#include "Controls/Basic/HB_View_ValueNames.h"
#include "Core/Interface/HB_PresetFileName.h"
#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "ViewMan/Core/HB_InfoDisplayRecord.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Core/HB_ViewManInfoRecords.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{

const HB_Name32 kInfoDisplayColourNames[HB_View_InfoDisplay::kNumColourSlots] = {"Background", "Border", "Text",
                                                                      "Progress Bar", "Progress Text"};
const HB_Name32 kInfoDisplayGraphicNames[] = {"Background"};
const int32_t kIntKinds[] = {k_int};
const HB_PortDescriptor kInfoDisplayPorts[HB_View_InfoDisplay::kNumPorts] = {{0, "integer", 1, kIntKinds},
                                                                  {1, "MIDILearnMode", 1, kIntKinds},
                                                                  {2, "MIDILearnType", 1, kIntKinds},
                                                                  {3, "Display PAGES", 1, kIntKinds}};
constexpr uint32_t kFlagDisplay = 0x800000;
constexpr float kChannelHitBelow = 12.f; // channel mode takes clicks this far below the bounds
constexpr float kHintSecondScale = 0.8f;
constexpr size_t kMaxStoredNameLength = 255;

// The preset name the engine's state carries ("PFile", extension cut); empty without one.
std::string storedPresetName(HB_View_Interface& bridge)
{
    const HB_parameter* file = bridge.findParameter("VAzad", "PFile");
    if (!file || (file->type & 0xFFu) != k_complex) return {};
    const auto* text = static_cast<const char*>(bridge.getParameterValue(file->paramNumber));
    if (!text) return {};
    // maxValue serves as the block's size. A negative one becomes 0, and strnlen() stops at the
    // limit, so a text without a terminator is not read past the block or past 255 characters.
    const size_t limit = std::min(static_cast<size_t>(std::max(file->maxValue, 0.f)), kMaxStoredNameLength);
    HB_PresetFileName split;
    if (!HB_splitPresetFileName(std::string(text, strnlen(text, limit)), &split)) return {};
    return split.name;
}

} // namespace

HB_ViewControl* HB_View_InfoDisplay::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    auto* display = new HB_View_InfoDisplay(viewMan, bounds);
    display->addInitActions();
    return display;
}

// Called from create() and not from the constructor, so a display built directly with new has
// neither of these two actions.
void HB_View_InfoDisplay::addInitActions()
{
    addButtonAction(new HB_View_InfoDisplay_InitPluginStateAction(this));
    addButtonAction(new HB_View_InfoDisplay_InitPluginStateActionWithConfirm(this));
}

HB_View_InfoDisplay::HB_View_InfoDisplay(HB_ViewMan* viewMan, const HB_Rect* bounds)
    : HB_FontControl(viewMan, bounds)
{
    setNumberedName("InfoDisplay");
    setup(kFlagDisplay, kNumPorts, kInfoDisplayPorts, 0, nullptr, kNumColourSlots, kInfoDisplayColourNames, 1, kInfoDisplayGraphicNames, true);
    // The first display built for a view manager registers itself; later ones leave that entry
    // alone.
    if (viewMan && !viewMan->getInfoRecords().getInfoDisplay())
        viewMan->getInfoRecords().setInfoDisplay(this);
}

HB_View_InfoDisplay::~HB_View_InfoDisplay()
{
    HB_ViewMan* viewMan = getViewMan();
    // Clears the entry only if it points here, so that destroying a second display does not
    // unregister the first. No other display takes the place over.
    if (viewMan && viewMan->getInfoRecords().getInfoDisplay() == this)
        viewMan->getInfoRecords().setInfoDisplay(nullptr);
}

HB_View_Interface* HB_View_InfoDisplay::bridge() const
{
    return getViewMan() ? getViewMan()->getViewInterface() : nullptr;
}

// Tells a real preset name from the placeholders. The match is exact and case-sensitive, so
// "Initialize" would count as a name.
bool HB_View_InfoDisplay::isNameShown(const std::string& name)
{
    return !name.empty() && name != "..." && name != "initialize" && name != "-- INIT --";
}

// --- messages ---

void HB_View_InfoDisplay::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    switch (message)
    {
    case kMessageRecord:
        // During the startup countdown record 1 alone gets through. The range test must come
        // before the shift, since shifting a 32-bit value by 32 or more is undefined. With a mask
        // of 6 (binary 110) records 1 and 2 are accepted, and record 2 has to wait until the
        // countdown is 0.
        if ((value == 1 || mStartupCountdown == 0) && value >= 0 && value < 32 &&
            (mInfoTypeMask & (1u << value)))
        {
            mShownRecord = value;
            mShownSince = steadyNow();
            mShowingRecord = true;
            invalidate();
            wakeTimer();
        }
        return;
    case kMessageHints:
    {
        auto* provider = static_cast<HB_StringProvider*>(data);
        // A null provider clears both texts, which is how a hint is taken away again.
        mHintText = provider ? provider->getString() : std::string();
        mHintSecondText = provider ? provider->getString2() : std::string();
        invalidate();
        return;
    }
    case kMessageProgress:
        // Copying the shared pointer keeps the progress object alive until pollProgress() drops
        // it. Null data leaves the present progress in place but still restarts the wait after its
        // end.
        if (data) mProgress = *static_cast<std::shared_ptr<HB_DisplayInfo::Progress>*>(data);
        mProgressDoneSeen = false;
        invalidate();
        wakeTimer();
        return;
    case kMessagePresetName:
    {
        const std::string name = data ? static_cast<const char*>(data) : "";
        // The flag makes drawIdle() measure the name again; sending the same name twice costs no
        // new measurement.
        if (name != mPresetName) mNameChanged = true;
        mPresetName = name;
        mShowingRecord = false;
        invalidate();
        if (getParamInfo(kPortMode) && isVisible()) readCurrentMode();
        // Restarting the countdown holds back records other than 1 for kStartupTicks timer ticks
        // after a preset name arrives, so they do not cover the name at once.
        mStartupCountdown = kStartupTicks;
        wakeTimer();
        return;
    }
    case kMessageRefresh:
        mStartupCountdown = kStartupTicks;
        wakeTimer();
        break;
    default:
        break;
    }
    HB_FontControl::receiveMessage(sender, message, value, data);
}

// --- ports ---

bool HB_View_InfoDisplay::connectParameterPort(int i, const HB_parameter* p)
{
    if (i == kPortMode) wakeTimer(); // a mode port is polled
    const bool integer = p && (p->type & 0xFFu) == k_int;
    if (i == kPortLearnMode || i == kPortLearnType)
    {
        auto& texts = i == kPortLearnMode ? mLearnModeTexts : mLearnTypeTexts;
        texts.clear();
        if (integer) texts = getValueNames(bridge(), p);
    }
    if (i == kPortMode)
    {
        mModeTexts.clear();
        HB_View_Interface* b = bridge();
        if (integer && b)
        {
            mModeMaximum = static_cast<int32_t>(p->maxValue);
            // Both ends count: a range of 0 to 3 gives n = 3 and four labels, the last of them
            // marked as native. The cap of 1024 bounds the work for a parameter with a huge range.
            const auto n = static_cast<int32_t>(p->maxValue - p->minValue);
            for (int32_t k = 0; k <= n && k < 1024; ++k)
            {
                const std::string text =
                    b->getValueStringForValue(
                         p->paramNumber, HB_ParamValue::fromFloat(p->minValue + static_cast<float>(k)), 0)
                        .toString();
                std::string label = text + (k < n ? " mode" : " mode (native)");
                // Cuts the label to 31 characters.
                if (label.size() > 31) label.resize(31);
                mModeTexts.push_back(label);
            }
        }
    }
    return HB_FontControl::connectParameterPort(i, p);
}

// An unknown name leaves the port as it is. A hit goes through connectParameterPort(), so the text
// lists are built as for any other connection.
void HB_View_InfoDisplay::connectByName(int port, const char* parameterName)
{
    HB_View_Interface* b = bridge();
    const HB_parameter* p = b ? b->findParameter("VAzad", parameterName) : nullptr;
    if (!p) return;
    connectParameterPort(port, p);
}

// Connects by name the ports that are still empty each time the display is shown, so a connection
// made earlier wins. A parameter that could not be found gets another try at the next showing.
void HB_View_InfoDisplay::setVisible(bool on, uint32_t layerMask, bool withSiblings)
{
    HB_FontControl::setVisible(on, layerMask, withSiblings);
    if (!on) return;
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* b = bridge();
    const std::string* versionModule = viewMan ? &viewMan->getInfoRecords().getVersionModuleName() : nullptr;
    if (!getParamInfo(kPortMode) && versionModule && b && !versionModule->empty())
        if (const HB_parameter* version = b->findParameter(versionModule->c_str(), "Vers"))
        {
            connectParameterPort(kPortMode, version);
            HB_STD::debugPrint("Version Info is up!");
        }
    // The learn ports are handled as a pair: the state of the first decides for both.
    if (!getParamInfo(kPortLearnMode))
    {
        connectByName(kPortLearnMode, "MidiL");
        connectByName(kPortLearnType, "MidiT");
    }
    if (!getParamInfo(kPortPages)) connectByName(kPortPages, "PagesOn");
    adoptCurrentPresetName();
}

// An editor that opens gets no preset-name message until the name changes: the patch list's
// current name, or else the one the engine's state carries, is shown until one comes.
void HB_View_InfoDisplay::adoptCurrentPresetName()
{
    HB_View_Interface* b = bridge();
    // A name that has already arrived is never replaced here.
    if (!mPresetName.empty() || !b) return;
    ModulePresetList* list = b->getModulePresetList("Presets");
    std::string name = list ? list->getCurrentPresetName() : std::string();
    // A placeholder from the list counts as no name, so the stored name is tried next. That one is
    // not tested here; drawIdle() does so before it draws.
    if (!isNameShown(name)) name = storedPresetName(*b);
    if (name.empty()) return;
    mPresetName = name;
    mNameChanged = true;
    invalidate();
}

void HB_View_InfoDisplay::readCurrentMode()
{
    const HB_parameter* p = getParamInfo(kPortMode);
    HB_View_Interface* b = bridge();
    if (!p || !b) return;
    // The raw bits are read as an integer. For a parameter of another type the number means
    // nothing, but no label can come of it because the text list is then empty.
    const auto mode = static_cast<int32_t>(b->getParameterValueBits(p->paramNumber));
    if (mode == mCurrentMode) return;
    mCurrentMode = mode;
    invalidate();
}

// --- hover and hit test ---

bool HB_View_InfoDisplay::mouseEnter(vecT<float> /*previous*/, vecT<float> /*point*/)
{
    // Moving the mouse onto the display dismisses a record before its time is up, and the normal
    // content returns.
    if (mShowingRecord)
    {
        mShowingRecord = false;
        invalidate();
    }
    return true;
}

HB_ViewControl* HB_View_InfoDisplay::getControlInPoint(const vecT<float>* p, bool relative,
                                                       HB_ViewControl* best)
{
    const HB_Rect& b = getBounds();
    const bool editing = getViewMan() && getViewMan()->isEditMode();
    // In channel mode the display claims the point itself, whatever best holds. The strip reaches
    // 12 below the bounds: with b.y 10 and b.h 30, a y of up to 52 hits. In edit mode the base
    // class alone decides, by the usual rules.
    if (!editing && isVisible() && mChannelMode && p && p->x >= b.x && p->x <= b.x + b.w && p->y >= b.y &&
        p->y <= b.y + b.h + kChannelHitBelow)
        return this;
    return HB_FontControl::getControlInPoint(p, relative, best);
}

// --- timer ---

void HB_View_InfoDisplay::timer()
{
    // Runs once per tick, so the countdown is measured in ticks, while records and progress are
    // timed by clock.
    if (mStartupCountdown > 0) --mStartupCountdown;
    if (mShowingRecord)
    {
        HB_InfoDisplayRecord* record =
            getViewMan() ? getViewMan()->getInfoDisplayRecord(mShownRecord) : nullptr;
        // A record ends when it no longer exists, when its value text is empty or when its time
        // has passed. Clearing the flag also lets the timer rest.
        if (!record || !record->getValueText()[0] || steadyNow() - mShownSince >= kRecordShown)
        {
            mShowingRecord = false;
            invalidate();
        }
    }
    // The countdown drops even without a port, so a newly connected one is read at the next tick
    // once it has run out. Polling happens below zero: a restart at 4 would give one read every 5
    // ticks. A hidden display restarts the countdown without reading.
    if (--mModePollCountdown < 0 && getParamInfo(kPortMode))
    {
        if (isVisible()) readCurrentMode();
        mModePollCountdown = kModePollTicks;
    }
    if (mProgress) pollProgress();
    // Worked out last, because the steps above may just have ended the record or the progress. A
    // connected mode port keeps the timer running for good, since its value is found by polling
    // alone.
    const bool idle = !mShowingRecord && mStartupCountdown == 0 && !mProgress && !getParamInfo(kPortMode);
    if (idle != mTimerIdle)
    {
        mTimerIdle = idle;
        timerRestChanged();
    }
}

// Counterpart of the idle test in timer(). Whoever sets a countdown, a record or a progress must
// call this, or a resting timer would not move it on. While the timer is awake it does nothing.
void HB_View_InfoDisplay::wakeTimer()
{
    if (!mTimerIdle) return;
    mTimerIdle = false;
    timerRestChanged();
}

void HB_View_InfoDisplay::pollProgress()
{
    bool changed = false;
    std::string text = mProgress->getText();
    mProgressSteps = mProgress->getTotal();
    mProgressStep = mProgress->getCurrent();
    if (text != mProgressText)
    {
        mProgressText = std::move(text);
        changed = true;
    }
    // Rounding to whole percents limits repaints: 41.2 followed by 41.4 stays at 41 and draws
    // nothing new.
    const float percent = std::round(mProgress->getPercent());
    if (std::fabs(percent - mProgressPercent) > 0.1f)
    {
        mProgressPercent = percent;
        changed = true;
    }
    if (mProgress->isFinished())
    {
        // The first poll that finds the work finished notes the time, and later polls drop the
        // progress once kProgressKept has passed. The final state therefore stays readable for a
        // moment.
        if (!mProgressDoneSeen)
        {
            mProgressDoneSeen = true;
            mProgressDoneAt = systemNow();
        }
        else if (systemNow() - mProgressDoneAt >= kProgressKept)
        {
            mProgress.reset();
            changed = true;
        }
    }
    if (changed) invalidate();
}

std::string HB_View_InfoDisplay::getProgressLine() const
{
    // With fewer than two steps the counter is left out; step 2 of 5 with the text "Loading" gives
    // "2/5:Loading".
    if (mProgressSteps < 2) return mProgressText;
    return fmt::format("{}/{}:{}", mProgressStep, mProgressSteps, mProgressText);
}

std::string HB_View_InfoDisplay::getPercentText() const
{
    // The number is padded to three places, so 7 becomes "  7%" and the text keeps its length up
    // to 100%.
    return fmt::format("{:3.0f}%", mProgressPercent);
}

std::string HB_View_InfoDisplay::getModeLabel() const
{
    // the texts are listed from the parameter's minimum; a mode outside them has no label
    const HB_parameter* p = const_cast<HB_View_InfoDisplay*>(this)->getParamInfo(kPortMode);
    // The highest mode, the one listed as native, gets no label. With a range of 1 to 4, mode 2
    // has index 1 and shows the second text, while mode 4 shows nothing.
    if (!p || mModeMaximum <= 0 || mCurrentMode >= mModeMaximum) return {};
    const auto index = static_cast<int64_t>(mCurrentMode) - static_cast<int64_t>(p->minValue);
    if (index < 0 || index >= static_cast<int64_t>(mModeTexts.size())) return {};
    std::string label = mModeTexts[static_cast<size_t>(index)];
    // Keeps the first word, so "12 mode" becomes "12". The search starts at position 1 so that a
    // leading blank does not empty the label.
    const size_t blank = label.find(' ', 1);
    if (blank != std::string::npos) label.resize(blank);
    return label;
}

// --- drawing ---

void HB_View_InfoDisplay::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    const HB_Rect& b = getBounds();
    context->saveState();
    context->setClipRect(b);
    // The graphic comes first, so a background colour is painted over it.
    if (HB_Graphic* background = getGraphic(0)) background->draw(context, b, nullptr, nullptr, 1.f, 0.f, 1.f);
    if (HB_Colour* fill = getColour(kColourBackground))
    {
        context->setColour(fill);
        context->fillRect(b);
    }
    context->setFont(getFont());
    context->setFontSize(getFontSize());
    if (HB_Colour* border = getColour(kColourBorder))
    {
        context->setColour(border);
        // The inset of half the line width keeps a stroke centred on this rectangle inside the
        // clip.
        context->strokeRect({b.x + 0.5f, b.y + 0.5f, b.w - 1.f, b.h - 1.f}, 1.f);
    }
    if (HB_Colour* text = getColour(kColourText))
        context->setColour(text);
    else
        context->setRGBA32(0x000000FFu);
    // The order is the priority: a progress hides a hint, a hint hides a record, and the preset
    // name shows when none of them is there. The state of the hidden ones is kept.
    if (mProgress)
        drawProgress(context, b);
    else if (!mHintText.empty())
        drawHints(context, b);
    else if (mShowingRecord)
        drawRecord(context, b);
    else
        drawIdle(context, b);
    // Drawn in whatever colour the content above set last.
    if (mMiddleGuide) context->drawLine({b.x, b.y + b.h * 0.5f}, {b.x + b.w, b.y + b.h * 0.5f}, 1.f);
    context->restoreState();
}

void HB_View_InfoDisplay::drawProgress(HB_Context* context, const HB_Rect& b)
{
    if (!mProgressText.empty())
        context->drawText(getProgressLine().c_str(), {b.x, b.y + b.h * mTopOffset, b.w, b.h}, 0, 0);
    const HB_Rect bar{b.x, b.y + b.h * mBottomOffset, b.w, getFontSize() + 3.f};
    float r = 0.f, g = 0.f, bl = 0.f, a = 1.f;
    if (HB_Colour* colour = getColour(kColourProgressBar))
        context->setColour(colour);
    else if (HB_Colour* text = getColour(kColourText))
    {
        text->getRGBA(&r, &g, &bl, &a);
        const auto byte = [](float v)
        { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); };
        // Without a bar colour the text colour is used at half brightness with its alpha kept: a
        // red of 1.0 becomes 0.5 * 255 = 127.5, rounded to 128. Clamping keeps each part within
        // its own byte, so the shifts cannot spill into a neighbour.
        context->setRGBA32(byte(r * 0.5f) << 24 | byte(g * 0.5f) << 16 | byte(bl * 0.5f) << 8 | byte(a));
    }
    else
        context->setRGBA32(0x000000FFu);
    context->strokeRect(bar, 1.f);
    // At 40 percent a bar 200 wide is filled for 80. The fill must precede the percent text, which
    // starts at the same place and would otherwise be covered.
    context->fillRect({bar.x, bar.y, bar.w * mProgressPercent / 100.f, bar.h});
    if (HB_Colour* percent = getColour(kColourProgressText))
        context->setColour(percent);
    else if (HB_Colour* text = getColour(kColourText))
        context->setColour(text);
    else
        context->setRGBA32(0x000000FFu);
    context->drawText(getPercentText().c_str(), {b.x, b.y + b.h * mBottomOffset, b.w, b.h}, 1, 0);
}

void HB_View_InfoDisplay::drawHints(HB_Context* context, const HB_Rect& b)
{
    if (mHintSecondText.empty())
    {
        context->drawText(mHintText.c_str(), b, 1, 1);
        return;
    }
    // With two texts the second takes the lower half at 0.8 of the font size, so 10 becomes 8. The
    // size is set back before the first text goes into the upper half.
    context->setFontSize(getFontSize() * kHintSecondScale);
    context->drawText(mHintSecondText.c_str(), {b.x, b.y + b.h * 0.5f, b.w, b.h * 0.5f}, 1, 1);
    context->setFontSize(getFontSize());
    context->drawText(mHintText.c_str(), {b.x, b.y, b.w, b.h * 0.5f}, 1, 1);
}

void HB_View_InfoDisplay::drawRecord(HB_Context* context, const HB_Rect& b)
{
    HB_InfoDisplayRecord* record = getViewMan() ? getViewMan()->getInfoDisplayRecord(mShownRecord) : nullptr;
    // The record can vanish between two timer ticks, so it is fetched anew and null simply draws
    // nothing.
    if (!record) return;
    const HB_Rect top{b.x, b.y + b.h * mTopOffset, b.w, b.h};
    const HB_Rect lower{b.x, b.y + b.h * mBottomOffset, b.w, b.h};
    if (record->getOwner()[0]) context->drawText(record->getOwner(), top, 0, 0);
    // A title with neither owner nor content stands alone and gets the whole area; otherwise it
    // takes the lower line beneath the owner.
    if (!record->getOwner()[0] && !record->hasContent())
        context->drawText(record->getTitle(), b, 1, 1);
    else
        context->drawText(record->getTitle(), lower, 0, 0);
    // Two values share the upper and lower lines, which leaves no room for the enlarged one, hence
    // the early return.
    if (record->hasSecondText())
    {
        context->drawText(record->getValueText(), b, 2, 0);
        context->drawText(record->getSecondText(), lower, 2, 0);
        return;
    }
    const float big = getFontSize() * mBigFontScale;
    context->setFontSize(big);
    // The width is compared in scaled units with a margin of 5 percent. With b.w 200 and a scale
    // of 2 the limit is 400: a text of 380 fits (399), one of 385 does not (404.25) and is drawn
    // at normal size.
    if (context->getTextWidth(record->getValueText()) * 1.05f <= b.w * context->getScale())
    {
        const HB_Rect moved{b.x, b.y + getFontVOffset() * mBigFontScale, b.w, b.h};
        context->drawText(record->getValueText(), moved, 2, 1);
        context->setFontSize(getFontSize());
        return;
    }
    context->setFontSize(getFontSize());
    context->drawText(record->getValueText(), {b.x, b.y + getFontVOffset(), b.w, b.h}, 2, 1);
}

// Tries the big size, then the one halfway to normal, then settles for normal. With mBigFontScale
// 3 the steps are 3, 2 and 1. The last is not measured, so a very long name is cut by the clip.
// Measuring needs a context, which is why this waits for drawing; mNameScale keeps the result
// until the name changes.
void HB_View_InfoDisplay::chooseNameScale(HB_Context* context, float width)
{
    mNameChanged = false;
    const float limitPx = 0.95f * width * context->getScale();
    context->setFontSize(getFontSize() * mBigFontScale);
    mNameScale = mBigFontScale;
    if (context->getTextWidth(mPresetName.c_str()) > limitPx)
    {
        const float middle = (mBigFontScale - 1.f) * 0.5f + 1.f;
        context->setFontSize(getFontSize() * middle);
        mNameScale = context->getTextWidth(mPresetName.c_str()) > limitPx ? 1.f : middle;
    }
    context->setFontSize(getFontSize());
}

void HB_View_InfoDisplay::drawIdle(HB_Context* context, const HB_Rect& b)
{
    const std::string label = getModeLabel();
    HB_Colour* text = getColour(kColourText);
    if (!label.empty() && text)
    {
        float r = 0.f, g = 0.f, bl = 0.f, a = 1.f;
        text->getRGBA(&r, &g, &bl, &a);
        const auto byte = [](float v)
        { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); };
        // The label keeps a tenth of the text's alpha, so an opaque colour gives 25.5, rounded to
        // 26. It is drawn first and the name goes on top, which is why the full text colour is set
        // again afterwards.
        context->setRGBA32(byte(r) << 24 | byte(g) << 16 | byte(bl) << 8 | byte(a * 0.1f));
        context->setFontSize(getFontSize() * mBigFontScale);
        context->drawText(label.c_str(), {b.x + 2.f, b.y + 1.f, b.w - 4.f, b.h - 1.f}, 2, 0);
        context->setFontSize(getFontSize());
        context->setColour(text);
    }
    if (!isNameShown(mPresetName)) return;
    // This must come before mNameScale is used below, or a new name would be drawn at the size
    // chosen for the old one.
    if (mNameChanged) chooseNameScale(context, b.w);
    context->setFontSize(getFontSize() * mNameScale);
    context->drawText(mPresetName.c_str(), {b.x, b.y + getFontVOffset() * mNameScale, b.w, b.h}, 1, 1);
    context->setFontSize(getFontSize());
}

// --- script ---

int HB_View_InfoDisplay::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    using namespace HB_View_Property;
    // Appends after the base class's entries, so d needs room for five more than those. The
    // entries point straight at the members, so the display has to outlive their use.
    int n = HB_FontControl::getPropertyDescriptors(d);
    d[n++] = {kFloat, "bigFontScale", nullptr, &mBigFontScale, 1.f, 5.f, 3.f, 0.1f};
    d[n++] = {kFloat, "topOffset", nullptr, &mTopOffset, -1.f, 1.f, 0.05f, 0.01f};
    d[n++] = {kFloat, "bottomOffset", nullptr, &mBottomOffset, -1.f, 1.f, 0.52f, 0.01f};
    d[n++] = {kFloat, "bigOffset", nullptr, &mBigOffset, -1.f, 1.f, -0.1f, 0.01f};
    d[n++] = {kBoolean, "Display Middle Guide", nullptr, &mMiddleGuide, 0.f, 1.f, 0.f, 1.f};
    return n;
}

void HB_View_InfoDisplay::outputProperties(FILE* file)
{
    HB_FontControl::outputProperties(file);
    if (!file) return;
    // The mask is written in hexadecimal because setProperty() reads it back with the same %X.
    std::fprintf(file, "\nPROPERTY control='%s' name='infodisplaytype' id='0' value='%X'", getName(),
                 mInfoTypeMask);
    if (mChannelMode)
        std::fprintf(file, "\nPROPERTY control='%s' name='channel' id='0' value='YES'", getName());
}

void HB_View_InfoDisplay::setProperty(const char* name, int32_t id, const char* value)
{
    HB_FontControl::setProperty(name, id, value);
    if (!name) return;
    if (std::strcmp(name, "infodisplaytype") == 0) SScanf(value ? value : "", "%X", &mInfoTypeMask);
    // The property's presence switches the mode on and its value is not looked at. Off is saved by
    // leaving the line out, which is what outputProperties() does.
    if (std::strcmp(name, "channel") == 0) mChannelMode = true;
}
