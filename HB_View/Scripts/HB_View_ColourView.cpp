// HB_View_ColourView: the view itself: selection, messages, listen ports, the main-editor layout,
// drawing, handles, pointer input, the wheel walk and the blink preview.
#include "Scripts/HB_View_ColourView.h"

#include "Core/Log/HB_STD_Log.h"
#include "Drawing/HB_ColourLife.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "Graphics/HB_ColourSwatch.h"
#include "Scripts/HB_ColourComponentRider.h"
#include "Scripts/HB_View_ControlsRegistrar.h"
#include "ViewMan/Core/HB_EditState.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// Each of the four ports accepts this same single kind.
const int32_t kColourPortKinds[] = {1};
// The port numbers double as indices: mLinks, the channel array in updateEditor and the one in
// listenerValueChanged all run red, green, blue, alpha, so the order must stay the same in all of
// them.
const HB_PortDescriptor kColourListenPorts[] = {
    {0, "Red", 1, kColourPortKinds},
    {1, "Green", 1, kColourPortKinds},
    {2, "Blue", 1, kColourPortKinds},
    {3, "Alpha", 1, kColourPortKinds},
};
// The one name serves for both a graphic slot and a colour slot; draw reads each of them at index
// 0.
const HB_Name32 kColourViewSlots[] = {"Background"};

// wheelCandidate falls back to a colour of the view manager at the end of the list, so a walk in
// which no colour is output-enabled need not end by itself. This bound ends it.
constexpr int kMaxWheelSkips = 300;
// Length of one blink, counted in calls of timer.
constexpr int32_t kFlashTicks = 100;
// Rows of sliders beyond the current element count are cleared up to this row.
constexpr int kClearedSliderRows = 16;
constexpr int kSlidersPerRow = 5;
constexpr float kSliderRowStep = 18.f;
// Room between the view and its palette for the slider column: 12 + 12 + 120 + 12.
constexpr float kPaletteGap = 156.f;
constexpr float kPaletteWidth = 445.f, kPaletteHeight = 530.f;

// The fraction is cut off, not rounded, and the clamp keeps a channel outside 0..1 from spilling
// into its neighbours in the packed word: 0.5 gives 127, 1.2 gives 306 and then 255, -0.1 gives 0.
uint32_t colourChannelByte(float channel)
{
    return static_cast<uint32_t>(std::clamp(static_cast<int>(channel * 255.f), 0, 255));
}

// setBounds gets differences here, not a new size: a control 80 wide that should become 100 is
// passed 20, and its position is passed as no change.
void resizeControl(HB_ViewControl& control, float width, float height)
{
    const HB_Rect& b = control.getBounds();
    control.setBounds(false, 0.f, 0.f, width - b.w, height - b.h);
}

} // namespace

HB_View_ColourView::HB_View_ColourView(HB_ViewMan* viewMan, const HB_Rect* bounds) : HB_ViewControl(viewMan, bounds)
{
    setNumberedName("ColourView");
    setup(0, 0, nullptr, 4, kColourListenPorts, 1, kColourViewSlots, 1, kColourViewSlots, true);
    buildPaletteItems();
}

HB_View_ColourView::~HB_View_ColourView()
{
    // the blinking colour outlives the view: it gets its values back, nothing else is told
    if (mFlashColour) mFlashColour->copyFrom(&mFlashBackup, false);
}

// The red port alone decides whether the view counts as linked. A view with only its green, blue
// or alpha port linked still behaves as a free view.
bool HB_View_ColourView::isRedLinked() const
{
    return mLinks[0] != nullptr;
}

// The link is mirrored in mLinks so that updateEditor can write channel values back to the control
// at its other end. A null link clears the entry, and an index outside the four ports reaches only
// the base class.
void HB_View_ColourView::setListenPortLink(int i, ListenLink* link)
{
    HB_ViewControl::setListenPortLink(i, link);
    if (i >= 0 && i < static_cast<int>(mLinks.size())) mLinks[static_cast<size_t>(i)] = link;
}

// A true result also means that there is a current colour, and layoutHandles and draw rely on this
// when they use mCurrentColour without a check of their own.
bool HB_View_ColourView::showsHandles() const
{
    return mMainEditor && mCurrentColour && mCurrentColour->isGradient();
}

HB_Colour* HB_View_ColourView::getSelectedElementColour() const
{
    if (!mCurrentColour || mSelectedElement < 0 || mSelectedElement >= mCurrentColour->getNumElements()) return nullptr;
    return mCurrentColour->getElement(mSelectedElement);
}

void HB_View_ColourView::setCurrentColour(HB_Colour* colour)
{
    // an index into the old colour's elements means nothing for another colour
    if (colour != mCurrentColour) mSelectedElement = mDraggedElement = -1;
    mCurrentColour = colour;
}

void HB_View_ColourView::recomputeHSV()
{
    if (!mCurrentColour) return;
    const int n = mCurrentColour->getNumElements();
    for (int i = 0; i < n; ++i)
        if (HB_Colour* e = mCurrentColour->getElement(i)) e->updateHSV();
}

// The value -1 keeps receivers from registering this view as their listener. Free views drop such
// a message, so it takes effect in red-linked views and main editors, and the sender, being a free
// view itself, would ignore its own broadcast.
void HB_View_ColourView::broadcastFollowers(HB_Colour* colour)
{
    if (!isRedLinked() && !mMainEditor && colour) broadcastMessage(0, kMessageShowColour, -1, colour);
}

// The colour must be current before updateEditor runs, because that reads mCurrentColour. With
// null, updateEditor returns at once, but the label, the listener and the edit state are still
// told that there is no colour.
void HB_View_ColourView::selectColour(HB_Colour* colour, bool refresh)
{
    setCurrentColour(colour);
    setLabelText(colour ? colour->getName() : "no colour");
    recomputeHSV();
    updateEditor();
    if (refresh) refreshPalette();
    invalidate();
    broadcastFollowers(colour);
    if (mListenerControl) mListenerControl->receiveMessage(this, kMessageColourChosen, mListenerNumber, colour);
    if (getViewMan()) getViewMan()->getEditState().setEditorColour(colour);
}

// Messages handled here also go on to the base class, except for the early return of a free view
// under kMessageShowColour.
void HB_View_ColourView::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    switch (message)
    {
    case kMessageColourChanged:
        // pointers are only compared: the data of message 57 is not always a colour
        for (int i = 0, n = mCurrentColour ? mCurrentColour->getNumElements() : 0; i < n; ++i)
            if (data == mCurrentColour->getElement(i))
            {
                invalidate();
                break;
            }
        break;
    case kMessageShowColour: {
        // A value of 0 or more makes the sender the listener, and this happens before the colour
        // is looked at. The number is handed back with kMessageColourChosen, so the listener can
        // tell which of its colours was chosen.
        if (value >= 0)
        {
            mListenerControl = controlOf(dynamic_cast<HB_Tree*>(sender));
            mListenerNumber = value;
        }
        else if (!isRedLinked() && !mMainEditor)
            return; // a follower's own broadcast: dropped whole
        auto* colour = dynamic_cast<HB_Colour*>(static_cast<HB_Object*>(data));
        // Only a main editor whose red port is linked refuses a colour that is not output-enabled;
        // other views show it as well.
        if (colour && (colour->isOutputEnabled() || !isRedLinked() || !mMainEditor))
        {
            // This does not go through selectColour, so neither message 108 nor 109 is sent in
            // answer and two views cannot keep showing each other the same colour.
            setCurrentColour(colour);
            setLabelText(colour->getName());
            updateEditor();
            // The next case clears the view only for value 1; with another value, a message
            // without a colour leaves the current one in place.
            invalidate();
        }
        else if (!colour && value == 1)
        {
            setCurrentColour(nullptr);
            setLabelText("no colour");
            invalidate();
        }
        break;
    }
    case kMessageOfferColour:
        offerColour(sender, data);
        break;
    case kMessageControlGone:
        // The pointer is borrowed, so it has to be dropped here; selectColour would otherwise call
        // a control that is gone.
        if (sender == mListenerControl) mListenerControl = nullptr;
        break;
    case HB_ViewMan::kMessageTextInputEnded:
        // The buffer's address tells this view's own rename from text inputs that other controls
        // started.
        if (data == mRenameBuffer) renameEnded(value);
        break;
    default:
        break;
    }
    HB_ViewControl::receiveMessage(sender, message, value, data);
}

// Here the sender is the colour itself and data points to the number of the menu being built. The
// entry carries the colour pointer, which handleMenuPerformed casts back when the entry is chosen.
void HB_View_ColourView::offerColour(HB_Object* sender, void* data)
{
    auto* colour = dynamic_cast<HB_Colour*>(sender);
    if (!colour) return;
    HB_STD::debugPrint("Colour: %s", colour->getName());
    // Elements of a gradient are left out, as are colours that are not output-enabled.
    if (!colour->isOutputEnabled() || colour->isGradientElement() || !data || !getViewMan()) return;
    HB_STD::debugPrint("Mutable!");
    getViewMan()->addNativeMenuItem(*static_cast<int32_t*>(data), kCommandChooseColour, colour->getName(), nullptr, 0,
                                    colour);
}

// One channel is replaced and the other three are written back as read. The change is broadcast
// directly: updateEditor would also write the values back to the linked controls, one of which has
// just sent this one.
void HB_View_ColourView::listenerValueChanged(int listenPort, const void* value, const HB_PortDescriptor*)
{
    if (mCurrentColour && value && listenPort >= 0 && listenPort < 4)
    {
        float r, g, b, a;
        mCurrentColour->getRGBA(&r, &g, &b, &a);
        float* channels[] = {&r, &g, &b, &a};
        *channels[listenPort] = *static_cast<const float*>(value);
        mCurrentColour->setRGBA(r, g, b, a);
        HB_STD::debugPrint("changing ColourProperty of %s", mCurrentColour->getName());
        broadcastMessage(0, kMessageColourChanged, 0, mCurrentColour);
        showInfo();
    }
    invalidate();
}

void HB_View_ColourView::showInfo()
{
    HB_ViewMan* viewMan = getViewMan();
    HB_InfoDisplayRecord* record = viewMan ? viewMan->getInfoDisplayRecord(1) : nullptr;
    if (!record || !mCurrentColour) return;
    // Red ends up in the top byte and alpha in the lowest: red 1, green 0.5, blue 0 and alpha 1
    // show as FF7F00FF.
    const uint32_t word = colourChannelByte(mCurrentColour->getRed()) << 24 | colourChannelByte(mCurrentColour->getGreen()) << 16 |
                          colourChannelByte(mCurrentColour->getBlue()) << 8 | colourChannelByte(mCurrentColour->getAlpha());
    char text[32];
    std::snprintf(text, sizeof text, "RGBA: %X", word);
    record->setTitle(mCurrentColour->getName());
    record->setValueText(text);
    viewMan->commitInfoDisplayRecord(1, 0);
}

// Values go out first, to the linked controls, the info display and as message 57. Only a main
// editor goes on to the layout, where the element count sets the size of the view and the slider
// rows.
void HB_View_ColourView::updateEditor()
{
    if (!mCurrentColour) return;
    const float channels[] = {mCurrentColour->getRed(), mCurrentColour->getGreen(), mCurrentColour->getBlue(),
                              mCurrentColour->getAlpha()};
    for (int i = 0; i < 4; ++i)
        if (const ListenLink* link = mLinks[static_cast<size_t>(i)]; link && link->provider && link->providerPort)
            link->provider->setParameterValue(link->providerPort->index, &channels[i]);
    showInfo();
    broadcastMessage(0, kMessageColourChanged, 0, mCurrentColour);
    if (!mMainEditor) return;
    HB_ViewControl* parent = controlOf(getParent());
    const float width = getBounds().w;
    const int n = mCurrentColour->getNumElements();
    if (parent) parent->invalidate();
    // Calling this on each update is harmless: createPalette returns at once when a palette is
    // attached.
    createPalette(width + kPaletteGap, getRelativeY(), kPaletteWidth, kPaletteHeight);
    if (parent)
    {
        // The parent must hold the view, the gap and the palette. With width 40 and three elements
        // it becomes 40 + 156 + 445 + 12 = 653 wide, and its height is the larger of 3 * 40 + 48 =
        // 168 and the palette's lower edge.
        resizeControl(*parent, width + kPaletteGap + kPaletteWidth + 12.f,
                      std::max(static_cast<float>(n) * width + 48.f, getRelativeY() + kPaletteHeight));
        parent->invalidate();
    }
    resizeControl(*this, width, static_cast<float>(n) * width);
    layoutSliderRows(width, n);
    if (parent && parent->isVisible()) parent->setVisible(true, kAllLayers, false);
}

// Sliders are found by name from the root control, so they may sit anywhere in the tree. Row and
// column in a name count from 1: the third slider of the second element is "*i*ColSlider_2_3".
void HB_View_ColourView::layoutSliderRows(float width, int n)
{
    HB_ViewMan* viewMan = getViewMan();
    HB_ViewControl* root = viewMan ? viewMan->getRootControl() : nullptr;
    const auto find = [root](int row, int k) {
        char name[32];
        std::snprintf(name, sizeof name, "*i*ColSlider_%d_%d", row, k);
        return controlOf(root ? HB_GuiObject::findByName(root, name) : nullptr);
    };
    const auto show = [this](HB_ViewControl* slider, HB_Colour* colour, int component, bool highlighted, uint32_t mask) {
        // Without a colour the rider is also given no view, which detaches a slider from this
        // editor when its row is no longer in use.
        if (auto* rider = dynamic_cast<iColourComponentRider*>(slider))
            rider->showColourComponent(colour ? this : nullptr, colour, component, highlighted);
        slider->setLayerMask(mask);
    };
    for (int i = 0; i < n; ++i)
    {
        HB_Colour* element = mCurrentColour->getElement(i);
        if (!element)
        {
            HB_STD::debugPrint("no colour for gradient...");
            return;
        }
        // The first slider of the first row is the pattern for the missing ones; if the skin has
        // none, no sliders are made.
        HB_ViewControl* model = find(1, 1);
        if (!model) continue;
        for (int k = 1; k <= kSlidersPerRow; ++k)
        {
            HB_ViewControl* slider = find(i + 1, k);
            if (!slider)
            {
                slider = model->clone(false, nullptr, 0.f, 0.f);
                if (!slider) continue;
                char name[32];
                std::snprintf(name, sizeof name, "*i*ColSlider_%d_%d", i + 1, k);
                slider->setName(name);
                // The offset is measured from the model at row 1, column 1. For the second element
                // (i = 1), its third slider and a width of 100, it is 2 * 18 + 100 = 136. Sliders
                // that already exist are not moved.
                slider->moveBy(false, false, 0.f, static_cast<float>(k - 1) * kSliderRowStep + static_cast<float>(i) * width);
            }
            // Columns 1 to 5 stand for components 0 to 4. In HSV mode the first three become 5, 6
            // and 7, the numbers applyComponent uses for hue, saturation and value, while alpha
            // stays 3.
            int component = k - 1;
            if (mHSVMode && component < 3) component += 5;
            show(slider, element, component, i == mSelectedElement, 1);
        }
    }
    // When a gradient loses elements, their rows still exist and would go on pointing at them.
    // They are detached and get layer mask 4 instead of the 1 of rows in use; a row ends at its
    // first missing slider.
    for (int i = n; i < kClearedSliderRows; ++i)
        for (int k = 1; k <= kSlidersPerRow; ++k)
        {
            HB_ViewControl* slider = find(i + 1, k);
            if (!slider) break;
            show(slider, nullptr, k - 1, false, 4);
        }
}

// Makes at most one palette: an attached one, or one of that name anywhere under the root, ends
// the call.
void HB_View_ColourView::createPalette(float x, float y, float width, float height)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan || getPalette()) return;
    if (HB_ViewControl* root = viewMan->getRootControl(); root && HB_GuiObject::findByName(root, "*i*ColPalette"))
        return;
    // until a palette control type is registered the main editor runs without one
    const HB_ControlTypeInfo* type =
        viewMan->getRegistry() ? viewMan->getRegistry()->findControlTypeInfo("Palette") : nullptr;
    if (!type || !type->factory) return;
    const HB_Rect bounds{x, y, width, height};
    HB_ViewControl* palette = viewMan->createControl("Palette", &bounds);
    auto* contract = dynamic_cast<iPalette*>(palette);
    if (!palette || !contract)
    {
        delete palette; // a palette type that does not take clients is of no use here
        return;
    }
    palette->setVisible(isVisible(), kAllLayers, true);
    palette->setEditFlags(getEditFlags());
    if (HB_ViewControl* parent = controlOf(getParent())) parent->addChildControl(palette, kAllLayers, true);
    static const char* const kSlotColours[] = {"grey40",    "trans black", "grey20",     "invisible",
                                               "grey60",    "greyA0",      "trans white", "orange"};
    // The position of a name in the list is the palette's colour slot, so reordering the list
    // recolours the palette.
    for (int i = 0; i < 8; ++i)
        palette->setColour(viewMan->getColour(kSlotColours[i]), i);
    static const char* const kProperties[][2] = {
        {"Heading Height", "25.00"}, {"Label Font Size", "9.00"}, {"Label Inset Y", "3.00"},
        {"Integer Label Offset", "18.00"}, {"Default Cell Span X", "3"}, {"Default Cell Span Y", "2"},
        {"Cell Width", "18"}, {"Cell Height", "18"}, {"Margin X", "0.00"}, {"Margin Y", "0.00"},
        {"GraphicsPrefix", "iColPal_"},
    };
    for (const auto& [name, value] : kProperties)
        palette->setProperty(name, 0, value);
    attachPalette(contract);
    palette->setSelectionFlags(getSelectionFlag(), true, false);
}

// --- drawing and handles ---

void HB_View_ColourView::handleStrip(float* top, float* span) const
{
    const HB_Rect& b = getBounds();
    // A handle at location 0 or 1 would stick out of the view by its radius, so both ends are
    // pulled in. With radius 6 and height 200 the strip starts 8 below the top and spans 184. draw
    // insets the painted area by the same amount, which keeps handles and gradient aligned.
    const float inset = showsHandles() ? mHandleRadius + 2.f : 0.f;
    *top = b.y + inset;
    *span = b.h - 2.f * inset;
}

void HB_View_ColourView::layoutHandles()
{
    // Positions are rebuilt for each draw and each hit test, so they follow changes of bounds,
    // locations and element count without extra bookkeeping.
    mHandlePositions.clear();
    if (!showsHandles()) return;
    const HB_Rect& b = getBounds();
    float top, span;
    handleStrip(&top, &span);
    const int n = mCurrentColour->getNumElements();
    // Handles are spread sideways by index so that elements with equal locations stay apart. For
    // width 100, radius 6, ring 1.5 and three elements the step is (100 - 12 - 4.5) / 2 = 41.75. A
    // single element gets step 0, which avoids a division by zero.
    const float step = n > 1 ? (b.w - 2.f * mHandleRadius - 3.f * mHandleRingWidth) / static_cast<float>(n - 1) : 0.f;
    for (int i = 0; i < n; ++i)
    {
        const HB_Colour* e = mCurrentColour->getElement(i);
        // A missing element still gets a position, at location 0, so that positions and element
        // indices keep matching.
        const float location = e ? e->getLocation() : 0.f;
        mHandlePositions.push_back({b.x + mHandleRadius + static_cast<float>(i) * step, top + location * span});
    }
}

int HB_View_ColourView::hitHandle(vecT<float> point)
{
    layoutHandles();
    int best = -1;
    // The limit is also the first distance to beat, so a point farther away than that leaves -1.
    // The strict comparison lets the earlier of two equally near handles win.
    float bestDistance = mHandleRadius + 4.f;
    for (size_t i = 0; i < mHandlePositions.size(); ++i)
    {
        const float d = std::hypot(point.x - mHandlePositions[i].x, point.y - mHandlePositions[i].y);
        if (d < bestDistance)
        {
            bestDistance = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

void HB_View_ColourView::draw(HB_Context* context, const HB_Rect&)
{
    if (!context) return;
    HB_Rect r = getBounds();
    if (showsHandles())
    {
        r.y += mHandleRadius + 2.f;
        r.h -= 2.f * (mHandleRadius + 2.f);
    }
    const HB_Rect inner{r.x + 1.f, r.y + 1.f, r.w - 2.f, r.h - 2.f};
    // The layers are painted from the bottom up: graphic or checker, slot colour, current colour.
    // What lies beneath shows through where the current colour is translucent.
    if (HB_Graphic* background = getGraphic(0))
        background->draw(context, r, nullptr, nullptr, 1.f, 0.f, 1.f);
    else
        HB_ColourSwatch::drawChecker(context, inner, 0x000000FFu, 0xFFFFFFFFu);
    if (HB_Colour* fill = getColour(0))
    {
        context->setColour(fill);
        context->fillRect(inner);
    }
    if (mCurrentColour)
    {
        context->setColour(mCurrentColour);
        context->fillRect(inner);
    }
    if (!showsHandles()) return;
    layoutHandles();
    for (size_t i = 0; i < mHandlePositions.size(); ++i)
    {
        const HB_Colour* e = mCurrentColour->getElement(static_cast<int>(i));
        if (!e) break;
        const int index = static_cast<int>(i);
        // During a drag only the dragged handle is highlighted, even if another one is selected.
        const bool highlighted = index == mDraggedElement || (mDraggedElement < 0 && index == mSelectedElement);
        const bool dark = e->getRed() + e->getGreen() + e->getBlue() < 0.5f;
        // g is the grey of the ring. It is white for a dark element and black for a light one, and
        // highlighting swaps the two. Channels 0.1, 0.1 and 0.2 add up to 0.4, which counts as
        // dark.
        const float g = dark != highlighted ? 1.f : 0.f;
        const vec2 centre{mHandlePositions[i].x, mHandlePositions[i].y};
        // Two contrasting discs go down before the element's own colour. An opaque element covers
        // them, while a translucent one lets them show through and so reveals its alpha.
        context->setRGBA(1.f - g, 1.f - g, 1.f - g, 1.f);
        context->fillCircle(centre, mHandleRadius);
        context->setRGBA(g, g, g, 1.f);
        context->fillCircle(centre, mHandleRadius / 2.f);
        context->setRGBA(e->getRed(), e->getGreen(), e->getBlue(), e->getAlpha());
        context->fillCircle(centre, mHandleRadius);
        context->setRGBA(g, g, g, 1.f);
        context->strokeCircle(centre, mHandleRadius, mHandleRingWidth);
    }
}

// --- pointer input ---

bool HB_View_ColourView::mouseDown(const vecT<float>* p, uint32_t modifiers)
{
    mDraggedElement = -1;
    const vecT<float> point = p ? *p : vecT<float>{0.f, 0.f};
    // A linked view outside the main-editor mode has no editing of its own: a click opens the menu
    // with or without modifiers.
    if (isRedLinked() && !mMainEditor)
    {
        performContextMenu(point, modifiers);
        return true;
    }
    if (showsHandles())
    {
        // A miss gives -1 and so also clears the selection, and the click then counts as one on
        // the open area.
        mSelectedElement = hitHandle(point);
        if (mSelectedElement >= 0)
        {
            mDraggedElement = mSelectedElement;
            if (modifiers != 0) performContextMenu(point, modifiers);
            return true;
        }
    }
    else
        mSelectedElement = -1;
    if (modifiers == 0)
    {
        // A plain click off the handles switches the sliders between RGB and HSV. The stored HSV
        // values are refreshed first, since updateEditor then points the sliders at them. Without
        // a current colour the click goes on to the menu.
        mHSVMode = !mHSVMode;
        recomputeHSV();
        updateEditor();
        if (mCurrentColour)
        {
            // Sent without the checks of broadcastFollowers, so a main editor announces its colour
            // here too.
            broadcastMessage(0, kMessageShowColour, -1, mCurrentColour);
            return true;
        }
    }
    performContextMenu(point, modifiers);
    return true;
}

bool HB_View_ColourView::mouseDrag(const vecT<float>* p, uint32_t)
{
    // The index is checked again on each move because the element count can change during a drag.
    // Elements are not sorted here, so the index stays with the same element when one handle
    // passes another.
    HB_Colour* element = mCurrentColour && mDraggedElement >= 0 && mDraggedElement < mCurrentColour->getNumElements()
                             ? mCurrentColour->getElement(mDraggedElement)
                             : nullptr;
    if (!element || !p) return false;
    element->setLocation(locationAt(*p));
    updateEditor();
    return true;
}

void HB_View_ColourView::mouseUp(const vecT<float>*, uint32_t)
{
    // Nothing is selected, dragged or hovered, so the layout and the broadcasts of updateEditor
    // are spared.
    if (mDraggedElement < 0 && mSelectedElement < 0 && !mPointerOver) return;
    mPointerOver = false;
    mSelectedElement = mDraggedElement = -1;
    updateEditor();
    invalidate();
}

bool HB_View_ColourView::mouseEnter(vecT<float> previous, vecT<float> point)
{
    mouseOver(previous, point);
    return true;
}

void HB_View_ColourView::mouseOver(vecT<float>, vecT<float> point)
{
    mPointerPoint = point;
    if (!mPointerOver)
    {
        mPointerOver = true;
        invalidate();
    }
    if (!showsHandles()) return;
    const int hit = hitHandle(point);
    // Hovering selects. updateEditor runs only when the handle under the pointer changes, as it
    // broadcasts and lays out the slider rows again to move the highlight.
    if (hit == mSelectedElement) return;
    mSelectedElement = hit;
    updateEditor();
    invalidate();
}

void HB_View_ColourView::mouseExit(vecT<float>, vecT<float>)
{
    mPointerOver = false;
    invalidate();
}

// --- the wheel walk through the colour list ---

HB_Colour* HB_View_ColourView::wheelCandidate(HB_Colour* from, bool forward)
{
    // At either end of the list, at a sibling that is not a colour, or with no start colour, the
    // walk continues with what the view manager returns for a null name.
    HB_Tree* next = from ? (forward ? from->getNextSibling() : from->getPrevSibling()) : nullptr;
    auto* colour = dynamic_cast<HB_Colour*>(next);
    return colour ? colour : (getViewMan() ? getViewMan()->getColour(nullptr) : nullptr);
}

void HB_View_ColourView::mouseWheel(int, int dy, uint32_t, const vecT<float>*, int)
{
    if (dy == 0) return;
    const bool forward = dy > 0;
    HB_Colour* candidate = wheelCandidate(mCurrentColour, forward);
    // Only the main editor skips colours that are not output-enabled. After kMaxWheelSkips steps
    // it takes the colour it has reached.
    for (int skips = 0; mMainEditor && candidate && !candidate->isOutputEnabled() && skips < kMaxWheelSkips; ++skips)
        candidate = wheelCandidate(candidate, forward);
    if (candidate) selectColour(candidate);
}

// --- the blink preview ---

void HB_View_ColourView::restoreFlashColour()
{
    if (!mFlashColour) return;
    // Only the values are put back. mFlashColour stays set, and the callers clear or replace it.
    mFlashColour->copyFrom(&mFlashBackup, false);
    broadcastMessage(0, kMessageColourChanged, 0, mFlashColour);
    refreshPalette();
    invalidate();
}

void HB_View_ColourView::startFlash(HB_Colour* colour)
{
    // An earlier blink has to be undone before the backup is overwritten. Otherwise its colour
    // would keep the grey for good, and restarting the blink on the same colour would save the
    // grey as its true value.
    restoreFlashColour();
    if (!colour)
    {
        mFlashColour = nullptr;
        mFlashCounter = 0;
        refreshPalette();
        invalidate();
        return;
    }
    mFlashBackup.copyFrom(colour, false);
    // timer reads the value component of the backup to choose a contrasting grey, so its HSV has
    // to be current.
    mFlashBackup.updateHSV();
    mFlashColour = colour;
    mFlashCounter = kFlashTicks;
}

void HB_View_ColourView::stopFlash()
{
    restoreFlashColour();
    mFlashColour = nullptr;
    mFlashCounter = 0;
}

void HB_View_ColourView::timer()
{
    if (mFlashCounter <= 0 || !mFlashColour) return;
    // Zero is handled before the phase, since it would count as phase 0 as well; here the blink
    // also has to end.
    if (--mFlashCounter == 0)
    {
        restoreFlashColour();
        mFlashColour = nullptr;
        return;
    }
    // The colour changes every tenth call. From 100 it turns grey at 90, 70, 50, 30 and 10,
    // returns to its own values at 80, 60, 40 and 20, and is restored for the last time at 0.
    const int phase = mFlashCounter % 20;
    if (phase == 0)
        mFlashColour->copyFrom(&mFlashBackup, false);
    else if (phase == 10)
    {
        HB_ViewMan* viewMan = getViewMan();
        // Bright colours blink in grey40 and dark ones in greyA0, so that the change is visible on
        // both.
        HB_Colour* grey = viewMan ? viewMan->getColour(mFlashBackup.getValue() > 0.5f ? "grey40" : "greyA0") : nullptr;
        mFlashColour->copyFrom(grey, false);
        // A translucent colour blinks nearly opaque, because a faint grey would be hard to see.
        if (mFlashBackup.getAlpha() < 1.f)
            mFlashColour->setRGBA(mFlashColour->getRed(), mFlashColour->getGreen(), mFlashColour->getBlue(), 0.9f);
    }
    else
        return;
    broadcastMessage(0, kMessageColourChanged, 0, mFlashColour);
    refreshPalette();
    invalidate();
}

// --- components and outside choices ---

void HB_View_ColourView::applyComponent(const HB_Colour* source, int component)
{
    // One component is copied into each element of the current colour, and the element's other
    // components stay as they are.
    if (!mCurrentColour || !source) return;
    const auto copyInto = [source, component](HB_Colour& target) {
        float r, g, b, a;
        target.getRGBA(&r, &g, &b, &a);
        switch (component)
        {
        case 0: r = source->getRed(); break;
        case 1: g = source->getGreen(); break;
        case 2: b = source->getBlue(); break;
        case 3: a = source->getAlpha(); break;
        case 5: HB_ColourLife::setStoredHSV(target, source->getHue(), target.getSaturation(), target.getValue()); break;
        case 6: HB_ColourLife::setStoredHSV(target, target.getHue(), source->getSaturation(), target.getValue()); break;
        case 7: HB_ColourLife::setStoredHSV(target, target.getHue(), target.getSaturation(), source->getValue()); break;
        // Other numbers, such as the 4 of the fifth slider, leave the elements unchanged, though
        // updateEditor still runs afterwards.
        default: return;
        }
        // RGB and stored HSV have to agree, so the side that was not written is derived from the
        // other. Alpha is part of neither conversion and leaves the HSV values alone.
        if (component >= 5)
            target.applyHSV();
        else
        {
            target.setRGBA(r, g, b, a);
            if (component < 3) target.updateHSV();
        }
    };
    const int n = mCurrentColour->getNumElements();
    for (int i = 0; i < n; ++i)
        if (HB_Colour* e = mCurrentColour->getElement(i)) copyInto(*e);
    updateEditor();
}

void HB_View_ColourView::setColourAndSelect(HB_Colour* colour, int)
{
    // Null asks for a new colour. It is handed to the view manager's colours, and this view only
    // borrows it from then on.
    if (!colour && getViewMan())
    {
        colour = new HB_Colour(getViewMan(), nullptr);
        getViewMan()->addColour(colour);
    }
    selectColour(colour);
}

// --- script properties and the edit menus ---

void HB_View_ColourView::outputControl(FILE* file)
{
    // The names written below must match those setProperty compares, or a saved view would not
    // load its colour and mode again.
    HB_ViewControl::outputControl(file);
    if (!file) return;
    if (mCurrentColour)
        std::fprintf(file, "\nPROPERTY control='%s' name='editColour' id='0' value='%s'", getName(),
                     mCurrentColour->getName());
    if (mMainEditor) std::fprintf(file, "\nPROPERTY control='%s' name='MainEditor' id='0' value='YES'", getName());
}

void HB_View_ColourView::setProperty(const char* name, int32_t id, const char* value)
{
    HB_ViewControl::setProperty(name, id, value);
    if (!name) return;
    // Loading only sets the pointer. Linked controls, followers and the listener hear nothing
    // until a later updateEditor or selectColour.
    if (std::strcmp(name, "editColour") == 0)
        setCurrentColour(getViewMan() && value ? getViewMan()->getColour(value) : nullptr);
    else if (std::strcmp(name, "MainEditor") == 0)
        mMainEditor = true; // any value: the line is written only for an editor that is on
}

int32_t HB_View_ColourView::performEditMenu(vecT<float> point, bool popUp)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return 0;
    // With popUp the menu is started here and shown at the end. Without it the items are added to
    // a menu that the caller has begun, and 1 is returned.
    if (popUp)
    {
        viewMan->getMainMenu(this, point, kEditMenuSource);
        viewMan->addNativeMenuItem(0, 0, getName(), nullptr, 0, nullptr);
    }
    HB_ViewControl::performEditMenu(point, false);
    viewMan->addNativeMenuItem(0, 0, "-", nullptr, 0x80000, nullptr);
    viewMan->addNativeMenuItem(0, kItemMainEditor, "MainEditor", nullptr, 0x20000 | (mMainEditor ? 0x40000 : 0),
                               nullptr);
    return popUp ? viewMan->popUpMenu(0, 0) : 1;
}

int HB_View_ColourView::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                                            const HB_NativeMenuEntry* item)
{
    if (!chosen) return 1;
    if (item && source == kEditMenuSource && item->id == kItemMainEditor)
    {
        // Only the flag changes here; the palette and the slider rows follow at the next
        // updateEditor.
        mMainEditor = !mMainEditor;
        return 1;
    }
    // The low 16 bits hold the command and the upper ones its argument, so the mask accepts this
    // command with any argument, while the main-editor item above is compared whole.
    if (item && source == 0 && (item->id & 0xFFFF) == kCommandChooseColour)
    {
        // The pointer is the one offerColour stored in the entry. An entry without one would make
        // setColourAndSelect create a new colour.
        setColourAndSelect(static_cast<HB_Colour*>(item->data), 0);
        return 1;
    }
    return HB_ViewControl::handleMenuPerformed(point, source, chosen, item);
}
