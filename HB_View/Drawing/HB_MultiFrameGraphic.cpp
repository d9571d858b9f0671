/*
 * Shows one picture out of a row of child graphics, chosen by a value or by an LED level. add
 * keeps the frames sorted by name, so the names decide the order in which draw runs through them.
 * setName reads the rotation and the LED mode from the name, and draw then picks one of three
 * ways: blending by the stored level, blending with rotation, or the nearest frame. The frame
 * count has to stay in step with the children, since draw scales by it.
 */
#include "Drawing/HB_MultiFrameGraphic.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>

HB_MultiFrameGraphic::HB_MultiFrameGraphic(HB_ViewMan* viewMan, int variant) : HB_Graphic(viewMan, variant)
{
}

void HB_MultiFrameGraphic::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    // written only once in use, as image graphics are
    if (message == kMessageWriteScript && mUseCount == 0) return;
    HB_Graphic::receiveMessage(sender, message, value, data);
}

// The first frame and anything that is no graphic go through the base class, which does the
// refusing. Later frames are inserted by name, and only accepted ones are counted.
void HB_MultiFrameGraphic::add(HB_Tree* child)
{
    auto* graphic = dynamic_cast<HB_Graphic*>(child);
    if (!getFirstChild() || !graphic)
    {
        const bool accepted = graphic != nullptr;
        HB_Graphic::add(child); // refuses what is no graphic
        if (accepted) ++mFrameCount;
        return;
    }
    insertFrameSorted(graphic);
    ++mFrameCount;
}

void HB_MultiFrameGraphic::insertFrameSorted(HB_Graphic* frame)
{
    auto* current = static_cast<HB_Graphic*>(getFirstChild());
    if (!frame || !current) return;
    // Stops at the first name that is not smaller, or at the last frame. Names compare byte by
    // byte, so "f10" comes before "f2"; an equal name goes after the one found.
    while (current->getNextSibling() && std::strcmp(current->getName(), frame->getName()) < 0)
        current = static_cast<HB_Graphic*>(current->getNextSibling());
    if (std::strcmp(current->getName(), frame->getName()) > 0)
        frame->insertBefore(current);
    else
        frame->insertAfter(current);
    // This path does not pass through HB_Graphic::add, so the host is handed over here.
    if (getHost()) frame->setHost(getHost());
}

void HB_MultiFrameGraphic::setName(const char* text)
{
    HB_Graphic::setName(text);
    if (!text) return;
    const char* rest = std::strstr(text, "_rot");
    if (rest)
    {
        int degrees = 0;
        // A zero or unreadable number leaves the rotation as it was.
        if (SScanf(rest, "_rot%d", &degrees) == 1 && degrees != 0) mRotation = static_cast<float>(degrees);
    }
    // When "_rot" is present the search starts there: "knob_rot270_LED" sets both, while
    // "knob_LED_rot270" sets only the rotation.
    if (std::strstr(rest ? rest : text, "_LED")) mLED = true;
}

void HB_MultiFrameGraphic::attach(HB_ViewControl* user)
{
    HB_Graphic::attach(user);
    // The first frame's size is copied on each attach. getWidth and getHeight fall back on it
    // while no image frame is loaded.
    if (HB_Graphic* first = frame(0))
    {
        setWidth(first->getWidth());
        setHeight(first->getHeight());
    }
}

HB_Graphic* HB_MultiFrameGraphic::firstLoadedImageFrame() const
{
    // The answer is null at once when the first frame is no image, even if later ones are.
    if (!dynamic_cast<HB_PngGraphic*>(getFirstChild())) return nullptr;
    for (HB_Tree* node = getFirstChild(); node; node = node->getNextSibling())
        if (auto* png = dynamic_cast<HB_PngGraphic*>(node); png && png->isLoaded()) return png;
    return nullptr;
}

float HB_MultiFrameGraphic::getWidth()
{
    HB_Graphic* loaded = firstLoadedImageFrame();
    return loaded ? loaded->getWidth() : mWidth;
}

float HB_MultiFrameGraphic::getHeight()
{
    HB_Graphic* loaded = firstLoadedImageFrame();
    return loaded ? loaded->getHeight() : mHeight;
}

void HB_MultiFrameGraphic::setLEDLevel(float level)
{
    if (mLED)
    {
        broadcastMessage(kFlagControl, kMessageImageRebuilt, 0, this);
        mLEDLevel = level;
    }
    // Called with or without LED mode, because the base version carries the level to the next
    // sibling.
    HB_Graphic::setLEDLevel(level);
}

void HB_MultiFrameGraphic::updateFrame(int32_t frame)
{
    if (mLED)
    {
        broadcastMessage(kFlagControl, kMessageImageRebuilt, 0, this);
        mLEDLevel = levelOfFrame(frame);
    }
    HB_Graphic::updateFrame(frame);
}

// The level at which draw shows exactly that frame (numbers past the ends are held to them): the
// quotient is raised by the last bits it may have lost, so the frame never falls to the one before.
float HB_MultiFrameGraphic::levelOfFrame(int32_t frame) const
{
    const int last = std::max(mFrameCount, 1) - 1;
    // With a single frame the division below would be by zero.
    if (last == 0) return 0.f;
    const int k = std::clamp(frame, 0, last);
    // With five frames, frame 2 gives 2 / 4 = 0.5, and frame 9 is held to 4 and gives 1.
    float level = static_cast<float>(k) / static_cast<float>(last);
    while (last * level < static_cast<float>(k))
        level = std::nextafter(level, 2.f);
    return level;
}

int HB_MultiFrameGraphic::frameIndex(double x)
{
    // The clamp comes before the cast, since converting an out-of-range double to int is
    // undefined. -1 makes frame() return null.
    return static_cast<int>(std::clamp(std::floor(x), -1.0, 1e6)); // any value picks a frame number or none
}

HB_Graphic* HB_MultiFrameGraphic::frame(int index) const
{
    if (index < 0) return nullptr;
    HB_Tree* node = getFirstChild();
    for (int i = 0; node && i < index; ++i)
        node = node->getNextSibling();
    return static_cast<HB_Graphic*>(node);
}

HB_Graphic* HB_MultiFrameGraphic::findFrame(const char* name)
{
    const int index = getFrameIndex(name);
    return index >= 0 ? frame(index) : nullptr;
}

int HB_MultiFrameGraphic::getFrameIndex(const char* name)
{
    int index = 0;
    for (HB_Tree* node = getFirstChild(); node && name; node = node->getNextSibling(), ++index)
        if (std::strcmp(node->getName(), name) == 0) return index;
    return -1;
}

// Unlike frame(), this holds the index to the ends: a negative one gives the first frame and one
// too large the last. Null means there are no frames.
HB_Graphic* HB_MultiFrameGraphic::getFrameAt(int index)
{
    HB_Graphic* found = nullptr;
    int i = 0;
    for (HB_Tree* node = getFirstChild(); node; node = node->getNextSibling(), ++i)
    {
        found = static_cast<HB_Graphic*>(node);
        if (i >= index) break;
    }
    return found;
}

void HB_MultiFrameGraphic::getFrameName(int index, char* out)
{
    if (!out) return;
    HB_Graphic* found = getFrameAt(index);
    HB_STD::copyString32(out, found ? found->getName() : "");
}

void HB_MultiFrameGraphic::draw(HB_Context* context, const HB_Rect& rect, HB_Colour*, HB_Colour*, float value,
                                float, float)
{
    const int n = std::max(mFrameCount, 1);
    mCurrentFrame = nullptr;
    if (!std::isfinite(value)) return;
    if (mLED)
    {
        // Here value is the opacity and the level picks the frames. Five frames at level 0.6 give
        // x = 2.4: frame 2 is drawn with value, then frame 3 over it with 0.4 of value.
        const float x = (n - 1) * mLEDLevel;
        const int k = frameIndex(x);
        HB_Graphic* first = frame(k);
        if (!first) return;
        first->draw(context, rect, nullptr, nullptr, 1.f, 0.f, value);
        mCurrentFrame = frame(k + 1);
        if (mCurrentFrame) mCurrentFrame->draw(context, rect, nullptr, nullptr, 1.f, 0.f, (x - k) * value);
        return;
    }
    // At least two frames are needed, or the step would divide by zero. The exact ends 0 and 1
    // need no blend and take the plain way below.
    if (mFrameCount >= 2 && value != 0.f && value != 1.f && mRotation != 0.f)
    {
        // Both frames are turned to the same position between them. With five frames, 270 degrees
        // and value 0.3, x is 1.2: frame 1 turns by -13.5 degrees and frame 2 by 54, with opacity
        // 0.2.
        const float step = -mRotation / (n - 1);
        const float x = (n - 1) * value;
        const int k = frameIndex(x);
        const float f = x - k;
        HB_Graphic* first = frame(k);
        if (!first) return;
        first->draw(context, rect, nullptr, nullptr, value, f * step, 1.f);
        mCurrentFrame = frame(k + 1);
        if (mCurrentFrame) mCurrentFrame->draw(context, rect, nullptr, nullptr, value, f * step - step, f);
        return;
    }
    // Rounds to the nearest frame: with five frames 0.6 gives frame 2 and 0.7 gives frame 3.
    // Truncating lets a value slightly below 0 still show frame 0, while a value well above 1
    // finds no frame and draws nothing.
    mCurrentFrame = frame(frameIndex(std::trunc((n - 1) * double(value) + 0.5)));
    if (mCurrentFrame) mCurrentFrame->drawDefault(context, rect, value);
}
