/*
 * Shows and edits one borrowed value of another control, with mMode choosing the branch in nearly
 * every method. A show call stores the owner, the pointers and the mode; timer then compares the
 * source with the copy kept here and repaints on a difference. Mouse and wheel input goes the
 * other way: numbers pass through storeValue to applyValue, which limits them, writes the source
 * and tells the owner. Text takes a detour through a private edit buffer and is written back when
 * the text input ends. A process-wide list of live riders lets forgetColour drop a colour from
 * each of them.
 */
#include "Scripts/HB_View_EditMenus.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "Scripts/HB_Colour_ChangeUndo.h"
#include "Scripts/HB_View_ColourView.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

const HB_Name32 kEditMenusColourNames[HB_View_EditMenus::kNumColourSlots] = {"Background", "Border", "Text",
                                                                             "HiLite"};
constexpr HB_AOMessage kMessageTextInputEnded = 68;
// Leaves room for the terminator in mText, which holds kTextSize (64) characters. updateText and
// timer must use the same limit.
constexpr int kMaxShownText = 62;
constexpr float kOneOver255 = 1.f / 255.f;

// What a colour component needs for display: the named colour for the rider's text slot, the
// largest whole number shown, and whether the channel belongs to hue, saturation and brightness.
struct ComponentRow
{
    const char* colourName;
    int32_t maximum;
    bool hsv;
};
// Indexed by the Component enum, so the order of the rows must follow it. Hue, at index 5, is the
// one row that counts to 360.
constexpr ComponentRow kComponentRows[] = {
    {"trans red", 255, false},   {"trans green", 255, false}, {"trans blue", 255, false},
    {"trans black", 255, false}, {"trans white", 255, false}, {"green", 360, true},
    {"orange", 255, true},       {"trans white", 255, true},
};

const ComponentRow& componentRow(int type)
{
    return kComponentRows[type >= 1 && type <= 7 ? type : 0];
}

// Every live rider, so a colour that goes can be taken out of the ones that show it.
std::vector<HB_View_EditMenus*>& liveRiders()
{
    // Built on first use, so the list exists before the first rider enters it, whatever the order
    // of static initialisation.
    static std::vector<HB_View_EditMenus*> riders;
    return riders;
}

} // namespace

HB_View_EditMenus::HB_View_EditMenus(HB_ViewMan* viewMan, const HB_Rect* bounds)
    : HB_ViewControl(viewMan, bounds)
{
    setup(0, 0, nullptr, 0, nullptr, kNumColourSlots, kEditMenusColourNames, 0, nullptr, true);
    setNumberedName("EditMenus");
    // Pairs with the erase in the destructor. A rider left in the list after its end would be
    // called by the next forgetColour.
    liveRiders().push_back(this);
}

HB_View_EditMenus::~HB_View_EditMenus()
{
    std::erase(liveRiders(), this);
}

HB_ViewControl* HB_View_EditMenus::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_EditMenus(viewMan, bounds);
}

void HB_View_EditMenus::setCaption(const char* text)
{
    HB_STD::copyString32(mCaption, text ? text : "");
    setLabelText(mCaption);
}

// Copies the names, so the caller's array need not outlive the call. Entry k stands for the value
// mMinimum + k, and the copy ends at the first empty name: with a count of 4 and an empty third
// name, two entries remain.
void HB_View_EditMenus::copyChoices(const HB_Name32* names, int32_t count)
{
    mChoices.clear();
    for (int32_t k = 0; names && k < count && names[k][0]; ++k)
    {
        std::array<char, 32> name{};
        HB_STD::copyString32(name.data(), names[k]);
        mChoices.push_back(name);
    }
}

// Drops every borrowed pointer but leaves mMode as it is. That is enough, because the branches for
// each mode test their pointer before they use it.
void HB_View_EditMenus::showNothing()
{
    mOwner = nullptr;
    mReferencePointer = nullptr;
    mColour = nullptr;
    mChannel = nullptr;
    mTextSource = nullptr;
    mTextCapacity = 0;
    mValuePointer = nullptr;
    mProperty = HB_View_Property::Descriptor{};
    mChoices.clear();
    HB_STD::copyString32(mText, " . ");
    invalidate();
}

void HB_View_EditMenus::forgetColour(const HB_Colour* colour)
{
    if (!colour) return;
    for (HB_View_EditMenus* rider : liveRiders())
    {
        if (rider->mColour == colour) rider->showNothing();
        // only compared, never read: the next tick looks at the slot again
        if (rider->mReferencePointer == colour) rider->mReferencePointer = nullptr;
    }
}

// --- pointing the rider ---

void HB_View_EditMenus::showSlot(HB_ViewControl* owner, int index, Mode mode, const char* noOwnerCaption)
{
    // Shared by the three slot modes. The caption is the slot's or port's name as the owner gives
    // it, while the text below it names the object now in that slot.
    mValuePointer = nullptr;
    mColour = nullptr;
    mChannel = nullptr;
    mTextSource = nullptr;
    mOwner = owner;
    mIndex = index;
    mReferencePointer = nullptr;
    if (!owner)
        setCaption(noOwnerCaption);
    else
    {
        const char* name = nullptr;
        if (mode == k_EditmenuMode_Colour) name = owner->getColourSlotName(index);
        if (mode == k_EditmenuMode_Graphic) name = owner->getGraphicSlotName(index);
        if (mode == k_EditmenuMode_Parameter)
            if (const HB_PortDescriptor* port = owner->getPortDescriptor(index)) name = port->name;
        setCaption(name ? name : "n/a");
    }
    // Mode, owner and index must all be set before slotObject is called, since it picks the object
    // by them. Storing its result now keeps the next tick from seeing a change that is none.
    mMode = mode;
    mReferencePointer = slotObject();
    updateText();
    invalidate();
}

void HB_View_EditMenus::showColourSlot(HB_ViewControl* owner, int index)
{
    showSlot(owner, index, k_EditmenuMode_Colour, "no colour object");
}

void HB_View_EditMenus::showGraphicSlot(HB_ViewControl* owner, int index)
{
    showSlot(owner, index, k_EditmenuMode_Graphic, "no graphic object");
}

void HB_View_EditMenus::showParameterPort(HB_ViewControl* owner, int index)
{
    showSlot(owner, index, k_EditmenuMode_Parameter, "no parameters");
}

void HB_View_EditMenus::showText(HB_ViewControl* owner, char* buffer, int32_t capacity, const char* label)
{
    // The buffer is borrowed, not copied: it has to stay alive until the rider is pointed
    // elsewhere or its owner reports that it is gone. A null label keeps the previous caption.
    mOwner = owner;
    mTextSource = buffer;
    mTextCapacity = capacity;
    mColour = nullptr;
    mChannel = nullptr;
    if (label) setCaption(label);
    mMode = k_EditmenuMode_Text;
    updateText();
    invalidate();
}

void HB_View_EditMenus::showValueList(HB_ViewControl* owner, const char* label, int32_t* value,
                                      const HB_Name32* names, int32_t minimum, int32_t maximum)
{
    mOwner = owner;
    mValuePointer = value;
    mColour = nullptr;
    mChannel = nullptr;
    mTextSource = nullptr;
    // This copy is what timer compares with the source. A null value pointer leaves the previous
    // number in place.
    if (value) mValue = *value;
    mChoices.clear();
    // The range decides how many names are read: 2 to 5 reads up to four. Without names the list
    // stays empty, and mouseDown then starts a drag instead of a menu, unless the range is 0 to 1.
    if (names && maximum >= minimum) copyChoices(names, maximum - minimum + 1);
    mMinimum = minimum;
    mMaximum = maximum;
    if (label) setCaption(label);
    mMode = k_EditmenuMode_Value;
    invalidate();
}

void HB_View_EditMenus::showProperty(HB_ViewControl* owner, const HB_View_Property::Descriptor& descriptor)
{
    // Text and integer properties are handed on to the text and value modes. The other types stay
    // in property mode, where drawing and input reach the value through this copy of the
    // descriptor.
    mProperty = descriptor;
    mChoices.clear();
    // The limits are cut to whole numbers, so 0.0 to 0.5 becomes 0 to 0 here. Float editing
    // therefore limits itself by the descriptor's own min and max.
    const auto minimum = static_cast<int32_t>(descriptor.min);
    const auto maximum = static_cast<int32_t>(descriptor.max);
    switch (descriptor.type)
    {
    case HB_View_Property::kText:
        // For a text property the descriptor's max is the size of the buffer.
        showText(owner, static_cast<char*>(descriptor.value), maximum, descriptor.name);
        return;
    case HB_View_Property::kInteger:
        showValueList(owner, descriptor.name, static_cast<int32_t*>(descriptor.value), descriptor.choices,
                      minimum, maximum);
        return;
    default:
        mMode = k_EditmenuMode_Property;
        mOwner = owner;
        mValuePointer = nullptr;
        mColour = nullptr;
        mChannel = nullptr;
        mTextSource = nullptr;
        setCaption(descriptor.name);
        if (descriptor.choices && maximum >= minimum) copyChoices(descriptor.choices, maximum - minimum + 1);
        mMinimum = minimum;
        mMaximum = maximum;
        invalidate();
    }
}

int32_t HB_View_EditMenus::channelToValue(float channel) const
{
    // Hue is held in degrees and applyValue stores whole ones, so cutting is exact for them. The
    // other channels run from 0 to 1 and are rounded: 0.5 gives 127.5 + 0.5 = 128. Storing 128 /
    // 255 reads back as 128, so timer does not see a difference after the rider's own edit.
    if (mComponent == kHue) return static_cast<int32_t>(channel);
    return static_cast<int32_t>(channel * static_cast<float>(mMaximum) + 0.5f);
}

void HB_View_EditMenus::showColourComponent(HB_ViewControl* owner, HB_Colour* colour, int type,
                                            bool highlighted)
{
    mHighlighted = highlighted;
    mOwner = owner;
    mColour = colour;
    mReferencePointer = colour;
    mValuePointer = nullptr;
    mTextSource = nullptr;
    mChoices.clear();
    mMinimum = 0;
    mMaximum = 255;
    mComponent = type;
    // Stays null without a colour. Then timer has nothing to poll, and applyValue limits the
    // number but writes no channel.
    mChannel = nullptr;
    if (colour)
    {
        const ComponentRow& row = componentRow(type);
        mComponent = type >= 1 && type <= 7 ? type : kRed;
        mChannel = colour->getComponentPointer(mComponent);
        mHsv = row.hsv;
        mMaximum = row.maximum;
        // Has to come after mComponent and mMaximum are set, because channelToValue works from
        // both.
        mValue = channelToValue(*mChannel);
        // draw sets this slot's colour before it calls drawComponent. It fills the plain bar of
        // the alpha and location types; the other types paint their own ramp.
        if (HB_ViewMan* viewMan = getViewMan()) setColour(viewMan->getColour(row.colourName), kSlotText);
    }
    mMode = k_EditmenuMode_ColourComponent;
    invalidate();
}

void HB_View_EditMenus::showLayer(HB_ViewControl* owner, int index)
{
    // Only the owner and the index are kept. The page's name and whether it is the current page
    // are asked of the owner at each draw.
    mOwner = owner;
    mIndex = index;
    mColour = nullptr;
    mChannel = nullptr;
    mValuePointer = nullptr;
    mTextSource = nullptr;
    mMode = k_EditmenuMode_Layer;
    invalidate();
}

// --- following the source ---

void* HB_View_EditMenus::slotObject() const
{
    // Asks the owner afresh on each call instead of trusting mReferencePointer, which may name an
    // object that has since been replaced. The pointer's real type follows from mMode, and
    // updateText casts it back by the same mode.
    if (!mOwner) return nullptr;
    switch (mMode)
    {
    case k_EditmenuMode_Colour:
        return mOwner->getColour(mIndex);
    case k_EditmenuMode_Graphic:
        return mOwner->getGraphic(mIndex);
    case k_EditmenuMode_Parameter:
        // The const is removed only to fit the shared return type; the callers compare the pointer
        // or read through it.
        if (HB_ControlPort* port = mOwner->getPort(mIndex)) return const_cast<HB_parameter*>(port->parameter);
        return nullptr;
    default:
        return nullptr;
    }
}

void HB_View_EditMenus::updateText()
{
    switch (mMode)
    {
    case k_EditmenuMode_Colour:
        if (const HB_Colour* colour = static_cast<const HB_Colour*>(slotObject()))
            HB_STD::copyString32(mText, colour->getName());
        else
            HB_STD::copyString32(mText, " . ");
        break;
    case k_EditmenuMode_Graphic:
        if (const HB_Graphic* graphic = static_cast<const HB_Graphic*>(slotObject()))
            HB_STD::copyString32(mText, graphic->getName());
        else
            HB_STD::copyString32(mText, " . ");
        break;
    case k_EditmenuMode_Parameter:
    {
        const auto* parameter = static_cast<const HB_parameter*>(slotObject());
        if (!parameter)
        {
            HB_STD::copyString32(mText, " . ");
            break;
        }
        HB_ViewMan* viewMan = getViewMan();
        HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
        if (const HB_ModuleInfo* module = bridge ? bridge->getModuleInfo(parameter->moduleNumber) : nullptr)
            HB_STD::sprintv(mText, "%s: %s", module->key, parameter->longName);
        break;
    }
    case k_EditmenuMode_Text:
    {
        // Copying ends at 62 characters, at the buffer's capacity or at the terminator, whichever
        // comes first. A negative capacity is raised to 0, as it would turn into a huge number
        // when cast to size_t. With a null source the text becomes empty.
        size_t n = 0;
        for (; mTextSource && n < kMaxShownText && n < static_cast<size_t>(std::max(mTextCapacity, 0)) &&
               mTextSource[n];
             ++n)
            mText[n] = mTextSource[n];
        mText[n] = 0;
        // Sent only while a finished text input is being handled, so a plain poll never announces
        // a rename. Comparing addresses, not characters, tells whether the buffer is the owner's
        // name itself.
        if (mInTextInputEnd && mOwner && mTextSource == mOwner->getName())
            broadcastMessage(kFlagControl, kMessageNameChanged, 0, mOwner);
        break;
    }
    default:
        break;
    }
}

bool HB_View_EditMenus::isBooleanProperty() const
{
    // The test includes the value pointer, so callers may read through it without a check of their
    // own. isFloatProperty keeps the same rule.
    return mMode == k_EditmenuMode_Property && mProperty.type == HB_View_Property::kBoolean &&
           mProperty.value;
}

bool HB_View_EditMenus::isFloatProperty() const
{
    return mMode == k_EditmenuMode_Property && mProperty.type == HB_View_Property::kFloat && mProperty.value;
}

void HB_View_EditMenus::timer()
{
    if (!isVisible(true)) return;
    switch (mMode)
    {
    case k_EditmenuMode_Value:
        if (mValuePointer && *mValuePointer != mValue)
        {
            mValue = *mValuePointer;
            invalidate();
        }
        break;
    case k_EditmenuMode_Colour:
    case k_EditmenuMode_Graphic:
    case k_EditmenuMode_Parameter:
        // Compares which object fills the slot, not what it contains. Putting another colour into
        // the slot updates the text on the next tick.
        if (const void* shown = slotObject(); shown != mReferencePointer)
        {
            mReferencePointer = shown;
            updateText();
            invalidate();
        }
        break;
    case k_EditmenuMode_Text:
        // Compares only the part that can be shown. With a longer limit, a source of 80 characters
        // would differ from its 62-character copy on every tick.
        if (mTextSource && std::strncmp(mTextSource, mText, kMaxShownText) != 0)
        {
            updateText();
            invalidate();
        }
        break;
    case k_EditmenuMode_ColourComponent:
        if (mChannel)
            if (const int32_t value = channelToValue(*mChannel); value != mValue)
            {
                mValue = value;
                invalidate();
            }
        break;
    default:
        break;
    }
}

// --- changing the source ---

void HB_View_EditMenus::applyValue()
{
    HB_ViewMan* viewMan = getViewMan();
    if (mMode == k_EditmenuMode_Value)
    {
        // Written as min, then max, so that a range with maximum below minimum still gives a
        // defined result, the minimum; std::clamp requires ordered limits.
        mValue = std::max(std::min(mValue, mMaximum), mMinimum);
        if (mValuePointer && *mValuePointer != mValue)
        {
            *mValuePointer = mValue;
            invalidate();
        }
        if (mOwner) mOwner->invalidate();
    }
    else if (mMode == k_EditmenuMode_ColourComponent)
    {
        mValue = std::clamp(mValue, 0, mMaximum);
        if (mChannel)
        {
            // The reverse of channelToValue: hue goes back as degrees, the rest as a fraction, so
            // 51 becomes 0.2.
            const float channel =
                mComponent == kHue ? static_cast<float>(mValue) : static_cast<float>(mValue) * kOneOver255;
            if (channel != *mChannel)
            {
                *mChannel = channel;
                invalidate();
            }
        }
        if (mColour)
        {
            // Must follow the write above, because the channel just changed is one of the hue,
            // saturation and brightness values it applies.
            if (mHsv) mColour->applyHSV();
            // The cast yields null for an owner of another class, and then only the shown colour
            // changes.
            if (auto* colourView = mApplyToColour ? dynamic_cast<HB_View_ColourView*>(mOwner) : nullptr)
                colourView->applyComponent(mColour, mComponent); // into every element of the edited colour
            if (HB_InfoDisplayRecord* record = viewMan ? viewMan->getInfoDisplayRecord(1) : nullptr)
            {
                char text[16];
                HB_STD::sprintv(text, "%d", mValue);
                record->setTitle("Colour Component");
                record->setValueText(text);
                viewMan->commitInfoDisplayRecord(1, 0);
            }
            broadcastMessage(0, kMessageColourChanged, 0, mColour);
            // mColour is tested again because the broadcast runs other code, which may lead to
            // showNothing on this rider. For an element of a gradient, a second message carries
            // the parent, so that whoever watches the whole gradient hears of it too.
            if (mColour && mColour->isGradientElement())
                broadcastMessage(0, kMessageColourChanged, 0, mColour->getParent());
        }
    }
    else if (mMode == k_EditmenuMode_Property && mOwner)
        mOwner->invalidate();
    // Sent on each call, even when the limits left the number unchanged. mOwner is tested here
    // again because the broadcasts above may have cleared it.
    if (mOwner) mOwner->receiveMessage(this, kMessageRiderChanged, 0, mValuePointer);
    invalidate();
}

void HB_View_EditMenus::storeValue(int32_t value)
{
    // Callers may pass a number outside the range, since applyValue limits it before it is
    // written: at 16 of 16, three steps up give 19 and end at 16.
    mValue = value;
    applyValue();
}

// --- mouse and wheel ---

bool HB_View_EditMenus::mouseDown(const vecT<float>* p, uint32_t modifiers)
{
    const vecT<float> point = p ? *p : vecT<float>{};
    switch (mMode)
    {
    case k_EditmenuMode_Value:
        // Tested before the choices, so a 0 to 1 value with two names flips on a click and opens
        // no menu.
        if (isToggle())
        {
            storeValue(1 - mValue);
            return false;
        }
        if (!mChoices.empty()) return openChoiceMenu(point);
        // The start point that mouseDrag measures from. Both cases that set it return true.
        mAnchor = point;
        return true;
    case k_EditmenuMode_ColourComponent:
        if (!mColour) return false;
        // Added at the press, before a drag or a menu can change the colour. mouseDrag adds none,
        // so one whole drag is one undo step.
        if (HB_ViewMan* viewMan = getViewMan())
            viewMan->addUndo(new HB_Colour_ChangeUndo(mColour, "Change Colour Component"));
        if (modifiers & kModifierContext) return openComponentMenu(point);
        mApplyToColour = (modifiers & kModifierCommand) != 0;
        mAnchor = point;
        return true;
    case k_EditmenuMode_Layer:
        if (mOwner) mOwner->selectPage(mIndex);
        invalidate();
        return false;
    case k_EditmenuMode_Property:
        if (isBooleanProperty())
        {
            bool* flag = static_cast<bool*>(mProperty.value);
            *flag = !*flag;
            // The flag is written directly; applyValue is called for its messages and repaint, and
            // leaves mValue alone in this mode.
            applyValue();
        }
        return false;
    case k_EditmenuMode_Colour:
        return openColourMenu(point, modifiers);
    case k_EditmenuMode_Graphic:
        return openGraphicMenu(point);
    case k_EditmenuMode_Parameter:
        return openParameterMenu(point);
    default:
        return false;
    }
}

bool HB_View_EditMenus::mouseDrag(const vecT<float>* p, uint32_t)
{
    if (!p) return false;
    if (mMode == k_EditmenuMode_Value)
    {
        // Five points of upward movement make one step. Going from y 100 to 88 gives 12 / 5, cut
        // to 2 steps. The anchor moves only when a step is made, so several small movements add up
        // until they reach five points.
        const auto steps = static_cast<int32_t>((mAnchor.y - p->y) / 5.f);
        if (steps != 0)
        {
            mAnchor = *p;
            storeValue(mValue + steps);
        }
    }
    else if (mMode == k_EditmenuMode_ColourComponent)
    {
        // One point to the right adds one. The anchor follows every event and mValue is already
        // limited, so turning back after passing the end acts at once: 250 plus 10 stops at 255,
        // and 3 points back gives 252.
        const auto value = static_cast<int32_t>(static_cast<float>(mValue) + p->x - mAnchor.x);
        mAnchor = *p;
        storeValue(value);
    }
    return false;
}

void HB_View_EditMenus::mouseWheel(int, int dy, uint32_t, const vecT<float>*, int)
{
    if (mMode == k_EditmenuMode_Value || mMode == k_EditmenuMode_ColourComponent)
        storeValue(mValue + dy);
    else if (isFloatProperty())
    {
        // One notch is worth the property's precision: from 0.5 with a precision of 0.01, three
        // notches up give 0.53. The result is kept within the descriptor's limits, which must be
        // in order for std::clamp.
        float* value = static_cast<float*>(mProperty.value);
        *value =
            std::clamp(*value + static_cast<float>(dy) * mProperty.precision, mProperty.min, mProperty.max);
        if (mOwner) mOwner->propertyChanged(mProperty.name);
        applyValue();
    }
}

void HB_View_EditMenus::doubleClick(const vecT<float>*, uint32_t)
{
    if (mMode == k_EditmenuMode_Text && mTextSource && mTextCapacity > 0)
    {
        // The smaller of the two buffers sets the limit: a capacity of 32 allows 32 characters
        // with the terminator, one of 256 allows 64. What is typed then fits both.
        const int32_t size = std::min(mTextCapacity, static_cast<int32_t>(kTextSize));
        HB_STD::sprintvn(mEditText, static_cast<size_t>(size), "%s", mTextSource);
        if (HB_ViewMan* viewMan = getViewMan())
            viewMan->startTextInputInplace(this, size, mEditText, nullptr);
    }
    else if (isFloatProperty())
    {
        *static_cast<float*>(mProperty.value) = mProperty.defaultValue;
        applyValue();
    }
}

void HB_View_EditMenus::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    // The cast makes both sides the same base type before the addresses are compared; this class
    // has several bases, so pointers to different ones can differ for one object.
    if (message == kMessageControlGone && sender && sender == static_cast<HB_Object*>(mOwner))
    {
        showNothing(); // everything the rider borrows lives in or through its owner
        return;
    }
    if (message == kMessageColourChanged && mMode == k_EditmenuMode_ColourComponent && data &&
        data == mColour)
        invalidate();
    if (message == kMessageTextInputEnded)
    {
        // Zero means that the edit was accepted. For any other value the owner's buffer is left
        // alone.
        const bool accepted = value == 0;
        // If the owner went away during the edit, showNothing has cleared mTextSource and nothing
        // is written.
        if (accepted && mMode == k_EditmenuMode_Text && mTextSource && mTextCapacity > 0)
            HB_STD::sprintvn(mTextSource, static_cast<size_t>(mTextCapacity), "%s", mEditText);
        if (!(getEditFlags() & kEditMode))
        {
            // Runs after the buffer holds the new text, so listeners of the name message read the
            // new name. The flag is put back to its earlier value instead of false, in case the
            // broadcast leads here again.
            const bool before = mInTextInputEnd;
            mInTextInputEnd = true;
            updateText();
            mInTextInputEnd = before;
        }
        invalidate();
        return;
    }
    HB_ViewControl::receiveMessage(sender, message, value, data);
}

// --- palette drops ---

bool HB_View_EditMenus::acceptsPaletteDrag(const char* kind)
{
    return mMode == k_EditmenuMode_Colour && kind && std::strcmp(kind, "Colour") == 0;
}

void HB_View_EditMenus::performPaletteDrop(HB_GuiObject* object, const char* kind)
{
    auto* colour = dynamic_cast<HB_Colour*>(object);
    if (!acceptsPaletteDrag(kind) || !colour) return;
    // Noted at once, so that the next tick does not take the dropped colour for a change from
    // elsewhere.
    mReferencePointer = colour;
    if (mOwner)
    {
        mOwner->setColour(colour, mIndex);
        mOwner->updatePropertyRiders();
    }
    // Reads the name back through the owner's slot, so it must come after setColour.
    updateText();
    invalidate();
}

// --- drawing ---

std::string HB_View_EditMenus::getDisplayText() const
{
    char text[80] = {};
    // Names are counted from the minimum: with a minimum of 2, the value 4 picks the name at
    // position 2, the third one.
    const int32_t position = mValue - mMinimum;
    if (!mChoices.empty() && mMode != k_EditmenuMode_Property)
    {
        if (position >= 0 && position < static_cast<int32_t>(mChoices.size()))
            return mChoices[size_t(position)].data();
        HB_STD::sprintv(text, "%d", mValue); // outside the names: no name is read past the list
        return text;
    }
    switch (mMode)
    {
    case k_EditmenuMode_Value:
        HB_STD::sprintv(text, "%d", mValue);
        return text;
    case k_EditmenuMode_Colour:
    case k_EditmenuMode_Graphic:
    case k_EditmenuMode_Parameter:
    case k_EditmenuMode_Text:
        return mText;
    case k_EditmenuMode_Layer:
    {
        const char* name = mOwner ? mOwner->getPageName(mIndex) : nullptr;
        // This also covers a null owner, so mOwner can be used freely below.
        if (!name)
        {
            HB_STD::debugPrint("eeek, layername is NULL");
            return {};
        }
        // An asterisk marks the owner's current page.
        HB_STD::sprintv(text, mOwner->getCurrentPage() == mIndex ? "* %s" : "%s", name);
        return text;
    }
    case k_EditmenuMode_Property:
        if (isBooleanProperty()) return *static_cast<const bool*>(mProperty.value) ? "YES" : "NO";
        // Fine steps need more digits to be visible: a precision of 0.001 shows four decimals, 0.1
        // shows two.
        if (isFloatProperty())
            HB_STD::sprintv(text, mProperty.precision < 0.01f ? "%.4f" : "%.2f",
                            static_cast<double>(*static_cast<const float*>(mProperty.value)));
        return text;
    default:
        return {};
    }
}

void HB_View_EditMenus::drawComponent(HB_Context* context)
{
    const HB_Rect b = getBounds();
    const HB_Rect inset{b.x + 1.f, b.y + 1.f, b.w - 2.f, b.h - 2.f};
    const float channel = mChannel ? *mChannel : 0.f;
    // Red, green, blue and the three HSV types draw a ramp of what the colour would become at each
    // position. Alpha and location fall through to a plain bar.
    if (mComponent < kAlpha || mHsv)
    {
        // A local copy takes the trial values, so the colour being edited is not touched. Its
        // alpha is forced to 1, otherwise a transparent colour would show no ramp.
        HB_Colour ramp;
        if (mColour) ramp.copyFrom(mColour, false);
        ramp.setRGBA(ramp.getRed(), ramp.getGreen(), ramp.getBlue(), 1.f);
        if (mHsv) ramp.updateHSV();
        float* shown = ramp.getComponentPointer(mComponent);
        const float range = mComponent == kHue ? 360.f : 1.f;
        const auto n = static_cast<int>(inset.w);
        // Divides by n - 1 so that the last column reaches the full range: 101 columns of hue
        // advance 3.6 degrees each, from 0 to 360. A single column gets step 0 instead of a
        // division by zero.
        const float step = n > 1 ? range / static_cast<float>(n - 1) : 0.f;
        for (int k = 0; k < n; ++k)
        {
            *shown = static_cast<float>(k) * step;
            if (mHsv) ramp.applyHSV();
            context->setColour(&ramp);
            context->fillRect({inset.x + static_cast<float>(k), inset.y, 1.f, inset.h});
        }
        const float fraction = mComponent == kHue ? channel / 360.f : channel;
        // The marker is a white line one point wide over a black one of three, which keeps it
        // visible on light and dark parts of the ramp.
        context->setRGBA32(0x000000FF);
        context->fillRect({inset.x + inset.w * fraction - 2.f, inset.y, 3.f, inset.h});
        context->setRGBA32(0xFFFFFFFF);
        context->fillRect({inset.x + inset.w * fraction - 1.f, inset.y, 1.f, inset.h});
        return;
    }
    // Without a channel the bar falls back to the stored number. The divisor is at least 1, so a
    // maximum of 0 cannot divide by zero.
    const float fraction =
        mChannel ? channel : static_cast<float>(mValue) / static_cast<float>(std::max(mMaximum, 1));
    context->fillRect({inset.x, inset.y, inset.w * fraction, inset.h});
}

void HB_View_EditMenus::draw(HB_Context* context, const HB_Rect&)
{
    if (!context) return;
    const HB_Rect b = getBounds();
    context->setFontSize(mFontSize);
    if (const HB_Colour* background = getColour(kSlotBackground))
    {
        context->setColour(background);
        context->fillRect(b);
    }
    // Set before either branch below, since the text and the plain component bar both paint with
    // it.
    if (const HB_Colour* paint = getColour(kSlotText))
        context->setColour(paint);
    else
        context->setRGBA32(0x000000FF);
    if (mMode == k_EditmenuMode_ColourComponent)
        drawComponent(context);
    else
    {
        const HB_Rect textRect{b.x, b.y + mTextOffset, b.w, b.h};
        const bool leftAligned = mMode == k_EditmenuMode_Layer || isFloatProperty();
        context->drawText(getDisplayText().c_str(), textRect, leftAligned ? 0 : mAlignment,
                          mVerticalAlignment);
    }
    if (const HB_Colour* border = getColour(kSlotBorder))
    {
        // The rectangle is moved in by half the line width, so a stroke centred on its edge stays
        // within the bounds: a highlighted rider uses width 3 and moves in by 1.5.
        const float width = mHighlighted ? 3.f : 1.f;
        context->setColour(border);
        context->strokeRect({b.x + width / 2.f, b.y + width / 2.f, b.w - width, b.h - width}, width);
    }
}

// --- script property and cloning ---

void HB_View_EditMenus::outputProperties(FILE* file)
{
    HB_ViewControl::outputProperties(file);
    // Written only when set, so a script without this line leaves the rider at its default, false.
    if (file && mIterate)
        std::fprintf(file, "\nPROPERTY control='%s' name='iterate' id='1' value='yes'", getName());
}

void HB_View_EditMenus::setProperty(const char* name, int32_t id, const char* value)
{
    HB_ViewControl::setProperty(name, id, value);
    if (name && std::strcmp(name, "iterate") == 0) mIterate = true;
}

void HB_View_EditMenus::copyPropertiesTo(HB_ViewControl* copy)
{
    // Carries over the look and the iterate flag, but neither the owner nor any borrowed pointer:
    // a copy shows nothing of the model's source until a show call points it. A copy of another
    // class is left unchanged.
    auto* rider = dynamic_cast<HB_View_EditMenus*>(copy);
    if (!rider) return;
    rider->mIterate = mIterate;
    rider->mAlignment = mAlignment;
    rider->mVerticalAlignment = mVerticalAlignment;
    rider->mFontSize = mFontSize;
    rider->mTextOffset = mTextOffset;
}
