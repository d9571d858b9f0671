// The D-pad's menu pane: the table as a grid of state buttons in a pane of the skin, opened and
// closed from the D-pad's middle, its buttons handing their clicks back to the D-pad.

#include "Controls/Basic/HB_StateButton.h"
#include "Controls/Basic/HB_View_Button.h"
#include "Controls/Generic/DPad/HB_View_DPad.h"

#include "Core/Log/HB_STD_Log.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <cmath>
#include <cstring>
#include <string>

namespace HB_View_DPad
{

namespace
{

HB_ViewControl* parentOf(const HB_ViewControl* control)
{
    return control ? HB_ViewControl::controlOf(control->getParent()) : nullptr;
}

// The skin marks a close button by its name, which may hold "btn-cls" at any position. A null
// control or another control type fails the cast and gives false.
bool isCloseButton(HB_ViewControl* control)
{
    auto* button = dynamic_cast<HB_View_Button*>(control);
    return button && std::strlen(button->getName()) > 6 && std::strstr(button->getName(), "btn-cls");
}

// A generated button carries its cell; any other child, state button or not, is the skin's own.
std::optional<Coord> cellOf(HB_ViewControl* control)
{
    auto* button = dynamic_cast<HB_StateButton::Control*>(control);
    return button ? button->getUserData<Coord>("Coord") : std::nullopt;
}

// Keeps one axis of a rectangle inside another.
float keptInside(float at, float size, float from, float extent)
{
    // A size of 30 at 90 within 0 to 100 ends at 120, so it moves back to 70.
    if (at < from) return from;
    if (at + size > from + extent) return from + extent - size;
    return at;
}

} // namespace

// No list of buttons is stored; the pane's children are scanned on every call. Fillers are
// included, and the static_cast holds because cellOf gives a cell for state buttons alone.
std::vector<HB_StateButton::Control*> Control::menuButtons() const
{
    std::vector<HB_StateButton::Control*> buttons;
    if (!mMenuPane) return buttons;
    for (HB_Tree* child = mMenuPane->getFirstChild(); child; child = child->getNextSibling())
        if (cellOf(controlOf(child)))
            buttons.push_back(static_cast<HB_StateButton::Control*>(controlOf(child)));
    return buttons;
}

// Without a connected Layer Memory port the answer is 0, which the callers read as no page
// showing.
int32_t Control::layerMemory()
{
    return getParamInfo(kPortLayerMemory) ? static_cast<int32_t>(getValue(kPortLayerMemory)) : 0;
}

// Window mode asks the pane itself; Layer mode compares the layer memory with this pane's page.
// Since 0 means no page, a pane on layer 0 never counts as showing in Layer mode.
bool Control::isMenuShowing() const
{
    if (!mMenuPane) return false;
    if (mMenuMode == kMenuWindow) return mMenuPane->isVisible(true);
    auto* self = const_cast<Control*>(this);
    const int32_t shown = self->layerMemory();
    return self->getParamInfo(kPortLayerMemory) && shown != 0 && shown == mMenuPaneLayer;
}

// With this pane on layer 5, a memory of 3 makes toggleMenuPane open layer 5, while 0 or 5 changes
// nothing.
void Control::followLayer()
{
    if (mMenuMode != kMenuLayer || !getParamInfo(kPortLayerMemory)) return;
    const int32_t shown = layerMemory();
    if (shown != 0 && shown != mMenuPaneLayer) toggleMenuPane();
}

void Control::toggleMenuPane()
{
    if (!mTable) return HB_STD::debugPrint(kNoTableError);
    if (!mMenuPane) return;
    const bool showing = isMenuShowing();
    if (mMenuMode == kMenuLayer && showing)
    {
        // Closing in Layer mode writes 0 to the memory and selects page 0; the buttons stay in the
        // pane for the next opening.
        const float none = 0.f;
        setAndSendParameterValue(kPortLayerMemory, &none);
        mMenuPane->selectPage(0);
        return;
    }
    if (mMenuMode == kMenuWindow && showing)
    {
        mMenuPane->setVisible(false, kAllLayers, false);
        removeMenuButtons();
        return;
    }
    if (mMenuMode == kMenuLayer)
    {
        if (HB_ViewControl* parent = parentOf(mMenuPane)) parent->revealChild(mMenuPane);
        // Goes out before the layer memory is written, so a receiver that clears the memory while
        // handling the message does not wipe out this page.
        broadcastMessage(kClassControls, kMessageMenuOpening, 0, nullptr);
        const auto page = static_cast<float>(mMenuPaneLayer);
        setAndSendParameterValue(kPortLayerMemory, &page);
        mMenuPane->selectPage(mMenuPaneLayer);
    }
    else
    {
        // With both distances at 0.1 or less the pane is not moved and opens where it stands.
        if (std::fabs(mMenuPaneDistX) > 0.1f || std::fabs(mMenuPaneDistY) > 0.1f)
        {
            const vecT<float> at = menuPanePosition();
            mMenuPane->moveTo(&at, false);
        }
        mMenuPane->setVisible(true, kAllLayers, false);
    }
    // Window mode drops its buttons on closing and so builds them at each opening; Layer mode
    // builds them once and afterwards refreshes position and state.
    menuButtons().empty() ? buildMenuButtons() : placeMenuButtons();
}

vecT<float> Control::menuPanePosition() const
{
    if (mMenuPaneMode == kPaneAbsolut || !mMenuPane) return {0.f, 0.f};
    const HB_ViewControl* owner = parentOf(this);
    const HB_Rect A = owner ? owner->getBounds() : getBounds();
    const HB_Rect P = mMenuPane->getBounds();
    const HB_ViewControl* container = parentOf(mMenuPane);
    // With no container the pane's own rectangle is the limit, and the final clamp then returns
    // its present position.
    const HB_Rect Q = container ? container->getBounds() : P;
    float dx = mMenuPaneDistX, dy = mMenuPaneDistY;
    vecT<float> at{};
    if (mMenuPaneMode == kPaneTopBottom)
    {
        // below the owner, or above it when the owner sits in the container's lower half
        if (Q.y + Q.h / 2 < A.y + A.h / 2) dy = -dy;
        at.x = dx >= 0.1f ? A.x + A.w + dx : A.x + dx;
        // The sign of dy picks the side. For an owner 40 tall, a pane 100 tall and a distance of
        // 10: an owner at y = 100 puts the pane at 150, while one at 200 in a container of 0 to
        // 400 flips dy and gives 200 - 10 - 100 = 90.
        at.y = dy >= 0.1f ? A.y + A.h + dy : A.y + dy - P.h;
    }
    else
    {
        dy += (A.h - P.h) / 2;
        if (Q.x + Q.w / 2 < A.x + A.w / 2) dx = -dx;
        at.x = dx >= 0.1f ? A.x + A.w + dx : A.x + dx;
        at.y = dy >= 0.1f ? A.y + A.h + dy : A.y + dy;
    }
    return {keptInside(at.x, P.w, Q.x, Q.w), keptInside(at.y, P.h, Q.y, Q.h)};
}

// Layer 3 gives the mask 8. The range test is needed because the property allows -1 and 32, and
// shifting a 32-bit value by either is undefined.
uint32_t Control::buttonLayerMask() const
{
    if (mMenuMode == kMenuWindow) return kAllLayers;
    return mMenuPaneLayer >= 0 && mMenuPaneLayer < 32 ? 1u << mMenuPaneLayer : 0u;
}

// Takes the column first, while Coord holds the row first. The stored "Coord" is what marks the
// button as generated, and its bounds stay empty until placeFiller sets them.
HB_StateButton::Control* Control::createFillerButton(int32_t column, int32_t row)
{
    const HB_Rect empty{};
    auto* button =
        static_cast<HB_StateButton::Control*>(HB_StateButton::Control::create(getViewMan(), &empty));
    button->setEditFlags(0);
    button->setSelectionFlags(false, true, false);
    button->setUserData("Coord", Coord{row, column});
    return button;
}

HB_StateButton::Control* Control::createValueButton(const Table::Span& span, int32_t row,
                                                    const std::string& text)
{
    HB_StateButton::Control* button = createFillerButton(span.anchor, row);
    button->setName(text);
    button->text = text; // what the button shows, in the D-pad's type size, centred
    button->setFontSize(getFontSize());
    button->setFontAlignment(1);
    button->setFontVAlignment(1);
    // Besides carrying the text, this entry is how placeMenuButtons tells a value button from a
    // filler.
    button->setUserData("InfoDisplay", text);
    button->setUserData("Info2Display", std::string(kButtonHint));
    return button;
}

// Needs both the pane and the table, which toggleMenuPane has checked.
void Control::buildMenuButtons()
{
    for (HB_Tree* child = mMenuPane->getFirstChild(); child; child = child->getNextSibling())
        if (auto* close = dynamic_cast<HB_View_Button*>(child); close && isCloseButton(close))
            close->menuDelegate = this;
    const uint32_t mask = buttonLayerMask();
    const auto add = [this, mask](HB_StateButton::Control* button)
    { mMenuPane->addChildControl(button, mask, false); };
    try
    {
        for (int32_t r = 0; r < mTable->getRows(); ++r)
            for (int32_t c = 0; c < mTable->getColumns();)
            {
                // A span from column 2 to 4 with its anchor at 3 gives a filler, the value button
                // and another filler, and c goes on at 5.
                const Table::Span span = mTable->spanAt({r, c});
                for (int32_t k = span.first; k < span.anchor; ++k)
                    add(createFillerButton(k, r));
                // A value below the minimum turns into a huge unsigned index, so the single size
                // test covers both ends and leaves the button without text.
                const auto index = static_cast<size_t>(span.value - static_cast<int32_t>(mMinimum));
                add(createValueButton(span, r,
                                      index < mValueTexts.size() ? mValueTexts[index] : std::string()));
                for (int32_t k = span.anchor + 1; k <= span.last; ++k)
                    add(createFillerButton(k, r));
                c = span.last + 1;
            }
    }
    catch (const std::exception& e) // a zero cell: the buttons built so far stay
    {
        HB_STD::debugPrint("HB_View_DPad::Control: %s", e.what());
    }
    // Must come last: until then the new buttons have no bounds, colours or mouse delegate.
    placeMenuButtons();
}

// Also places value buttons, which occupy just their anchor cell. The position is absolute: with
// the default width 40 and distance 5, column 2 starts 90 to the right of the pane's edge plus the
// offset.
void Control::placeFiller(HB_StateButton::Control* button, Coord at)
{
    button->setEditFlags(0);
    button->mouseDelegate = this;
    const HB_Rect& pane = mMenuPane->getBounds();
    const float x =
        mButtonOffsetX + static_cast<float>(at.column) * (mButtonWidth + mButtonDistanceX) + pane.x;
    const float y = mButtonOffsetY + static_cast<float>(at.row) * (mButtonHeight + mButtonDistanceY) + pane.y;
    // Marks the old position for repainting before the bounds change; placeMenuButtons invalidates
    // the new one.
    button->invalidate();
    *button->getBoundsPointer() = {x, y, mButtonWidth, mButtonHeight};
    if (mMenuMode == kMenuLayer && mMenuPaneLayer >= 0 && mMenuPaneLayer < 32)
        button->setLayerMask(button->getLayerMask() | (1u << mMenuPaneLayer));
}

void Control::setupValueButton(HB_StateButton::Control* button, int32_t row, const Table::Span& span,
                               bool selected)
{
    button->setStateCount(2);
    const struct
    {
        int background, frame, graphic;
    } looks[2] = {{1, 2, 6}, {3, 4, 7}}; // the colour and graphic slots of unselected and selected
    for (int state = 0; state < 2; ++state)
    {
        button->setStateColour(state, HB_StateButton::State::kBackground, getColour(looks[state].background));
        button->setStateColour(state, HB_StateButton::State::kFrame, getColour(looks[state].frame));
        if (HB_Graphic* g = getGraphic(looks[state].graphic)) button->setStateGraphic(state, 0, g);
    }
    button->setState(selected ? 1 : 0);
    placeFiller(button, {row, span.anchor});
}

void Control::placeMenuButtons()
{
    if (!mTable) return HB_STD::debugPrint(kNoTableError);
    if (!mMenuPane) return;
    for (HB_Tree* child = mMenuPane->getFirstChild(); child; child = child->getNextSibling())
        if (auto* close = dynamic_cast<HB_View_Button*>(child); close && isCloseButton(close))
        {
            close->menuDelegate = this;
            break;
        }
    // Every span holding this value is shown selected, not just the one at the current
    // coordinates.
    const auto cur = static_cast<int32_t>(getValue(kPortMode));
    for (HB_StateButton::Control* button : menuButtons())
    {
        const Coord at = *button->getUserData<Coord>("Coord");
        if (!mTable->contains(at) || mTable->cell(at) == 0) continue; // a button of an older table
        if (!button->hasUserData("InfoDisplay"))
            placeFiller(button, at);
        else
        {
            const Table::Span span = mTable->spanAt(at);
            setupValueButton(button, at.row, span, span.value == cur);
        }
        button->invalidate();
    }
}

void Control::removeMenuButtons()
{
    if (!mMenuPane || !mMenuPane->getFirstChild() || mMenuMode != kMenuWindow) return;
    // Frees the buttons of the previous closing, not the ones retired below, which stay alive
    // until the next closing or the destructor.
    freeRetiredButtons();
    if (HB_ViewMan* viewMan = getViewMan())
    {
        // Mouse, selection and hover are taken off the buttons before they leave the tree, so the
        // view manager does not go on working with a detached control.
        if (viewMan->getRootControl()) viewMan->setMouseControl(viewMan->getRootControl(), false);
        viewMan->selectControl(nullptr, false);
        viewMan->clearHoverState();
    }
    // menuButtons returns a separate list, so unlinking does not disturb the walk over the
    // siblings.
    for (HB_StateButton::Control* button : menuButtons())
    {
        button->unlink();
        mRetiredButtons.emplace_back(button);
    }
    mMenuPane->invalidate();
}

void Control::freeRetiredButtons()
{
    mRetiredButtons.clear();
}

// Does not test the cell itself; menuButtonMouseDown has done so.
void Control::sendCoordAndValue(Coord at)
{
    mCoord = at;
    sendParameterValue(kPortCoord, &mCoord);
    const float v = static_cast<float>(mTable->valueAt(at));
    sendParameterValue(kPortMode, &v);
}

bool Control::menuButtonMouseDown(HB_ViewControl* button, const vecT<float>* point, uint32_t flags)
{
    const std::optional<Coord> at = cellOf(button);
    if (!at || !mTable || !mTable->contains(*at) || mTable->cell(*at) == 0) return true;
    sendCoordAndValue(*at);
    if (!isMenuShowing()) return false;
    // The button gets its mouse exit before the pane can close, as closing in Window mode unlinks
    // it.
    if (point) button->mouseExit(*point, *point);
    if (flags & kModifierFine) toggleMenuPane();
    return false;
}

// Sends no value, since that is done on mouse down; a double click with a modifier is ignored. The
// test for a showing menu keeps it from reopening a closed pane.
void Control::menuButtonDoubleClick(HB_ViewControl* button, const vecT<float>* /*point*/, uint32_t flags)
{
    if (flags != 0 || !cellOf(button)) return;
    if (isMenuShowing()) toggleMenuPane();
}

bool Control::isCloseButtonAction(HB_ViewControl* control)
{
    if (!isCloseButton(control)) return false;
    toggleMenuPane();
    return true;
}

void Control::setVisible(bool on, uint32_t layerMask, bool withSiblings)
{
    HB_FontControl::setVisible(on, layerMask, withSiblings);
    // Hiding the D-pad closes its open menu as well; showing it again does not reopen the menu.
    if (!on && mMenuPane && isMenuShowing()) toggleMenuPane();
}

void Control::propertyChanged(const char* name)
{
    HB_FontControl::propertyChanged(name);
    // Offsets, sizes and colours reach existing buttons through this call, so an open pane follows
    // a property edit at once.
    placeMenuButtons();
}

} // namespace HB_View_DPad
