/*
 * Shows one cursor of the skin in a preview box and lets the user change its graphic, hot spot and
 * size. A selection comes in through selectCursor, which fills the labels and the plain int32_t
 * members that the number fields are bound to. Edits arrive either as messages naming one of those
 * members or as mouse presses in the preview, and both end in setHotspot or setCustomSize, which
 * write to the cursor. The hot spot is also kept as a fraction of the cursor's size, so that it
 * can be placed again after a resize. A sibling list shows the same cursors, so changes to the
 * graphic or hot spot redraw both views.
 */
#include "Scripts/HB_Edit_Cursors.h"

#include "Core/Log/HB_STD_Log.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "Scripts/HB_View_EditMenus.h"
#include "ViewMan/Input/HB_Cursor.h"
#include "ViewMan/Menus/HB_Menu.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace HB_Edit_Cursors
{

namespace
{

// Listed in the order of the colour slots that draw() passes to getColour, so a new name has to go
// in at its slot's position.
const HB_Name32 kDetailColourNames[DetailView::kNumColourSlots] = {
    "Background", "Border", "Text", "Unset", "Graphics Background", "Hotspot Inner", "Hotspot Outer"};
constexpr HB_AOMessage kMessageEditorReady = 75;

// A missing cursor or graphic counts as 0 by 0, so callers can use the result without testing for
// null first.
vecT<float> graphicSize(const HB_Cursor* cursor)
{
    HB_Graphic* graphic = cursor ? cursor->getGraphic() : nullptr;
    return graphic ? vecT<float>{graphic->getWidth(), graphic->getHeight()} : vecT<float>{0.f, 0.f};
}

bool isEditable(const HB_Cursor* cursor)
{
    return cursor && !cursor->isSystemCursor();
}

} // namespace

DetailView::DetailView(HB_ViewMan* viewMan, const HB_Rect* bounds) : HB_ViewControl(viewMan, bounds)
{
    setup(0, 0, nullptr, 0, nullptr, kNumColourSlots, kDetailColourNames, 0, nullptr, false);
    setNumberedName("CursorsDetailView");
}

HB_ViewControl* DetailView::findPart(const char* name) const
{
    return controlOf(HB_GuiObject::findByName(getFirstChild(), name));
}

void DetailView::setLabel(const char* name, const std::string& text)
{
    if (HB_ViewControl* label = findPart(name)) // a skin without the label just shows less
    {
        label->setText(text.c_str());
        label->invalidate();
    }
}

// The sibling is looked up by name under the shared parent and then cached. A failed lookup is not
// remembered, so the next call tries again; receiveMessage drops the pointer when that control
// goes away.
ListView* DetailView::findListView()
{
    if (!mListView)
        if (HB_Tree* parent = getParent())
            mListView = dynamic_cast<ListView*>(
                HB_GuiObject::findByName(parent->getFirstChild(), "editCursorListView"));
    return mListView;
}

void DetailView::redrawBoth()
{
    invalidate();
    if (ListView* list = findListView()) list->invalidate();
}

vecT<float> DetailView::effectiveSize() const
{
    return mCursor ? mCursor->getEffectiveSize() : vecT<float>{0.f, 0.f};
}

// Stores the hot spot as a fraction of the effective size: 8 in a width of 32 gives 0.25. Call it
// after the user has moved the hot spot, but not after a resize, which needs the old fraction. A
// zero size gives 0 instead of a division by zero.
void DetailView::followHotspot()
{
    const vecT<float> size = effectiveSize();
    mRelativeHotspot = {size.x > 0.f ? mHotspot.x / size.x : 0.f, size.y > 0.f ? mHotspot.y / size.y : 0.f};
}

// An explicit size on the cursor wins; without one the fields show the graphic's own size.
// Fractions are cut off, not rounded.
void DetailView::loadCustomSize()
{
    if (!mCursor) return;
    bool hasSize = false;
    const vecT<float> size = mCursor->getSize(&hasSize);
    const vecT<float> own = hasSize ? size : graphicSize(mCursor);
    mCustomWidth = static_cast<int32_t>(own.x);
    mCustomHeight = static_cast<int32_t>(own.y);
}

void DetailView::selectCursor(const std::string& name, HB_Cursor* cursor)
{
    mName = name;
    // The pointer is borrowed from the caller and may be null, for a name that has no cursor yet.
    // The name is kept in that case because setCursorGraphic can create the cursor under it.
    mCursor = cursor;
    mHotspot = cursor ? cursor->getHotspot() : vecT<float>{0.f, 0.f};
    mHotspotX = static_cast<int32_t>(mHotspot.x);
    mHotspotY = static_cast<int32_t>(mHotspot.y);
    mRelativeHotspot = {0.f, 0.f};
    setLabel("editCursorNameContent", name);
    updateGraphicLabel();
    bindHotspotFields(); // the typed hot spot is bounded by the shown cursor, not the one before
    if (cursor)
    {
        loadCustomSize();
        followHotspot();
    }
    invalidate();
}

void DetailView::updateGraphicLabel()
{
    HB_Graphic* graphic = mCursor ? mCursor->getGraphic() : nullptr;
    setLabel("editCursorGfxContent",
             graphic ? fmt::format("{} ({},{})", graphic->getName(), static_cast<int>(graphic->getWidth()),
                                   static_cast<int>(graphic->getHeight()))
                     : std::string());
}

// Ties the two fields to mHotspotX and mHotspotY and takes their upper limits from the graphic, so
// it has to run again whenever the cursor, its graphic or its size changes. Without a graphic the
// range shrinks to 0 to 0.
void DetailView::bindHotspotFields()
{
    const vecT<float> size = graphicSize(mCursor);
    if (auto* x = dynamic_cast<HB_View_EditMenus*>(findPart("editCursorHotspotX")))
        x->showValueList(this, nullptr, &mHotspotX, nullptr, 0, static_cast<int32_t>(size.x));
    if (auto* y = dynamic_cast<HB_View_EditMenus*>(findPart("editCursorHotspotY")))
        y->showValueList(this, nullptr, &mHotspotY, nullptr, 0, static_cast<int32_t>(size.y));
}

void DetailView::bindSizeFields()
{
    if (auto* w = dynamic_cast<HB_View_EditMenus*>(findPart("editCursorCustomWidth")))
        w->showValueList(this, nullptr, &mCustomWidth, nullptr, 1, kMaxCustomSize);
    if (auto* h = dynamic_cast<HB_View_EditMenus*>(findPart("editCursorCustomHeight")))
        h->showValueList(this, nullptr, &mCustomHeight, nullptr, 1, kMaxCustomSize);
    // Loading comes last, so the variables the fields were just tied to end up holding the shown
    // cursor's size.
    loadCustomSize();
}

void DetailView::setCursorGraphic(HB_Graphic* graphic)
{
    HB_ViewMan* viewMan = getViewMan();
    // An existing cursor just gets the new graphic. Otherwise one is added to the skin under the
    // selected name, with the current hot spot and no explicit size; with no name selected,
    // nothing is created.
    if (mCursor)
        mCursor->setGraphic(graphic);
    else if (viewMan && !mName.empty())
    {
        viewMan->getSkin().addCursor(HB_Cursor(mName, graphic, mHotspot, {0.f, 0.f}, false));
        // The cursor handed to addCursor is a temporary that ends with that statement, so the
        // lasting pointer has to be fetched from the skin.
        mCursor = viewMan->getSkin().getCursor(mName);
    }
    mCustomWidth = graphic ? static_cast<int32_t>(graphic->getWidth()) : 0;
    mCustomHeight = graphic ? static_cast<int32_t>(graphic->getHeight()) : 0;
    updateGraphicLabel();
    bindHotspotFields();
    if (mCursor)
    {
        setHotspot(mCursor->getHotspot()); // clamped to the new size
        followHotspot();
    }
    redrawBoth();
}

// Every hot spot edit in this view goes through here. It clamps to 1 up to the effective size, so
// (-3, 40) on a 32 by 32 cursor becomes (1, 32), and returns without writing or redrawing if that
// is already the cursor's hot spot. System cursors are left as they are. The stored fraction is
// not touched; callers update it with followHotspot when the move was the user's.
void DetailView::setHotspot(vecT<float> point)
{
    if (!isEditable(mCursor)) return;
    const vecT<float> size = effectiveSize();
    if (size.x == 0.f) return;
    const vecT<float> clamped{point.x < 1.f ? 1.f : std::min(point.x, size.x),
                              point.y < 1.f ? 1.f : std::min(point.y, size.y)};
    const vecT<float> current = mCursor->getHotspot();
    if (clamped.x == current.x && clamped.y == current.y) return;
    mHotspot = clamped;
    // The fields take whole numbers while mHotspot keeps the fraction a mouse position can give:
    // 7.6 stays 7.6 in the cursor and reads 7 in the field.
    mHotspotX = static_cast<int32_t>(clamped.x);
    mHotspotY = static_cast<int32_t>(clamped.y);
    mCursor->setHotspot(clamped);
    redrawBoth();
}

void DetailView::setCustomSize(int32_t width, int32_t height)
{
    if (!mCursor || !mCursor->getGraphic()) return;
    const vecT<float> own = graphicSize(mCursor);
    bool hasSize = false;
    const vecT<float> explicitSize = mCursor->getSize(&hasSize);
    // This is the size in force before the edit. Comparing against it shows which of the two
    // fields was changed, and ends the call early if neither was.
    const vecT<float> current = hasSize ? explicitSize : own;
    auto w = static_cast<float>(width), h = static_cast<float>(height);
    if (w == current.x && h == current.y) return;
    if (mScaleProportional && own.x > 0.f && own.y > 0.f)
    {
        // An unchanged width means the height was typed, so the width follows it; otherwise the
        // height follows the width. With a 32 by 16 graphic at its own size, typing width 64 gives
        // height 64 / 32 * 16 = 32, and typing height 32 gives width 32 * 32 / 16 = 64.
        if (w == current.x)
            w = own.x * h / own.y;
        else
            h = w / own.x * own.y;
    }
    if (!hasSize || w != own.x || h != own.y)
        mCursor->setSize({w, h}, true);
    else
        mCursor->setSize({0.f, 0.f}, false); // back to the graphic's own size
    // The proportional step may have altered the other dimension, so the field variables are read
    // back from the cursor.
    loadCustomSize();
    bindHotspotFields();
    const vecT<float> size = effectiveSize();
    // Uses the fraction from before the resize: 0.25 on a width that grew to 64 gives 16. It is
    // not recomputed here, so rounding and clamping at a small size do not add up, and going back
    // to the old size restores the old spot.
    setHotspot({std::round(size.x * mRelativeHotspot.x), std::round(size.y * mRelativeHotspot.y)});
    invalidate();
}

void DetailView::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    if (message == HB_View_EditMenus::kMessageRiderChanged)
    {
        // The message carries the address of the bound variable, which is how the four fields are
        // told apart. The variable already holds the new value by the time it is used here.
        if (data == &mHotspotX || data == &mHotspotY)
        {
            setHotspot({static_cast<float>(mHotspotX), static_cast<float>(mHotspotY)});
            if (mCursor) followHotspot();
        }
        else if (data == &mCustomWidth || data == &mCustomHeight)
            setCustomSize(mCustomWidth, mCustomHeight);
    }
    if (message == kMessageEditorReady)
    {
        bindHotspotFields();
        bindSizeFields();
    }
    // Clears the cached sibling so that findListView looks it up again instead of returning a
    // dangling pointer. The pointers are compared but not followed.
    if (message == kMessageControlGone && sender && sender == static_cast<HB_Object*>(mListView))
        mListView = nullptr;
    HB_ViewControl::receiveMessage(sender, message, value, data);
}

// --- preview geometry ---

HB_Rect DetailView::previewBox() const
{
    const HB_Rect& b = getBounds();
    return {b.x + mBoxMargin, b.y + mBoxMargin, mBoxSize, mBoxSize};
}

// Scales a w by h shape to fill the longer side of the square preview box and centres it along the
// other. With a box of 100, a 16 by 32 shape becomes 50 by 100, moved 25 to the right. Equal
// sides, including 0 by 0, give the whole box.
HB_Rect DetailView::fit(float w, float h) const
{
    const HB_Rect box = previewBox();
    if (h > w && h > 0.f)
    {
        const float width = std::floor(w * mBoxSize / h);
        return {box.x + std::floor((mBoxSize - width) / 2.f), box.y, width, mBoxSize};
    }
    if (w > h && w > 0.f)
    {
        const float height = std::floor(h * mBoxSize / w);
        return {box.x, box.y + std::floor((mBoxSize - height) / 2.f), mBoxSize, height};
    }
    return box;
}

// The inverse of viewToHotspot; both must use the same size and the same fitted rectangle. Without
// a usable graphic or size the box itself serves as the size, so one hot spot unit is one view
// unit.
vecT<float> DetailView::hotspotToView(vecT<float> hotspot) const
{
    vecT<float> size = effectiveSize();
    if (!mCursor || !mCursor->getGraphic() || size.x <= 0.f || size.y <= 0.f) size = {mBoxSize, mBoxSize};
    const HB_Rect f = fit(size.x, size.y);
    return {f.x + hotspot.x * f.w / size.x, f.y + hotspot.y * f.h / size.y};
}

vecT<float> DetailView::viewToHotspot(vecT<float> point) const
{
    vecT<float> size = effectiveSize();
    if (!mCursor || !mCursor->getGraphic() || size.x <= 0.f || size.y <= 0.f) size = {mBoxSize, mBoxSize};
    const HB_Rect f = fit(size.x, size.y);
    // Rounding down in fit can leave a very thin shape with no width: 1 by 200 in a box of 100
    // gives floor(0.5) = 0. This keeps that from becoming a division by zero.
    if (f.w <= 0.f || f.h <= 0.f) return {0.f, 0.f};
    return {(point.x - f.x) * size.x / f.w, (point.y - f.y) * size.y / f.h};
}

// --- mouse ---

void DetailView::hotspotFromView(vecT<float> point)
{
    setHotspot(viewToHotspot(point));
    if (mCursor) followHotspot();
}

bool DetailView::mouseDown(const vecT<float>* p, uint32_t modifiers)
{
    if (!p) return false;
    // The context modifier is tested before the box, so the menu opens from anywhere in the view
    // and does not start a drag.
    if (modifiers & kModifierContext) return optionsMenu(*p, modifiers) != 0;
    if (!previewBox().contains(*p)) return false;
    mHotspotDragging = true;
    hotspotFromView(*p);
    return true;
}

bool DetailView::mouseDrag(const vecT<float>* p, uint32_t)
{
    // The pointer may leave the box during a drag; setHotspot clamps the position, so the spot
    // stops at the edge.
    if (mHotspotDragging && p) hotspotFromView(*p);
    return false;
}

void DetailView::mouseUp(const vecT<float>* p, uint32_t)
{
    if (!mHotspotDragging) return;
    // The release position is applied before the flag is cleared. A null point still ends the
    // drag.
    if (p) hotspotFromView(*p);
    mHotspotDragging = false;
}

int32_t DetailView::optionsMenu(vecT<float> point, uint32_t modifiers)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return 0;
    HB_Menu::Menu menu(viewMan, 0);
    HB_Menu::Action* show = menu.addAction("Show Hotspot",
                                           [this]
                                           {
                                               mShowHotspot = !mShowHotspot;
                                               invalidate();
                                           });
    show->setCheckable();
    show->setChecked(mShowHotspot);
    show->setEnabled(mCursor != nullptr);
    HB_Menu::Action* proportional =
        menu.addAction("Scale Proportional", [this] { mScaleProportional = !mScaleProportional; });
    proportional->setCheckable();
    proportional->setChecked(mScaleProportional);
    proportional->setEnabled(mCursor != nullptr);
    HB_Menu::Action* reset =
        menu.addAction("Reset Size",
                       [this]
                       {
                           // Asking for the graphic's own size makes setCustomSize remove the
                           // explicit size instead of storing an equal one.
                           const vecT<float> own = graphicSize(mCursor);
                           setCustomSize(static_cast<int32_t>(own.x), static_cast<int32_t>(own.y));
                       });
    reset->setEnabled(isEditable(mCursor));
    menu.addSeparator();
    const auto choose = [this](HB_Graphic* graphic) { setCursorGraphic(graphic); };
    // The last argument depends on the name, not on the cursor, because choosing a graphic for a
    // name without a cursor creates one.
    addGraphicsMenu(&menu, choose, choose, !mName.empty());
    return viewMan->showMenuAt(point, static_cast<int32_t>(modifiers), menu);
}

// --- drawing ---

void DetailView::draw(HB_Context* context, const HB_Rect&)
{
    if (!context) return;
    const HB_Rect& b = getBounds();
    const HB_Rect box = previewBox();
    // A slot without a colour skips its part of the drawing; the same holds for the other colours
    // below.
    if (const HB_Colour* background = getColour(kBackground))
    {
        context->setColour(background);
        context->fillRect(b);
    }
    const HB_Colour* border = getColour(kBorder);
    if (border)
    {
        context->setColour(border);
        context->strokeRect(b, 1.f);
    }
    HB_Graphic* graphic = mCursor ? mCursor->getGraphic() : nullptr;
    const HB_Rect shown = graphic ? fit(graphic->getWidth(), graphic->getHeight()) : box;
    if (const HB_Colour* back = getColour(kGraphicsBackground))
    {
        context->setColour(back);
        context->fillRect(shown);
    }
    if (border)
    {
        context->setColour(border);
        context->strokeRect(box, 1.f);
    }
    if (graphic)
        graphic->draw(context, shown, nullptr, nullptr, 0.f, 0.f, 1.f);
    else if (const HB_Colour* unset = getColour(kUnset))
    {
        context->setColour(unset);
        context->strokeRect(box, 1.f);
        context->drawLine({box.x, box.y}, {box.x + box.w, box.y + box.h}, 1.f);
        context->drawLine({box.x, box.y + box.h}, {box.x + box.w, box.y}, 1.f);
    }
    if (mShowHotspot && mCursor)
    {
        // Drawn last so that the graphic cannot cover it. The circle of radius 2 goes over the one
        // of radius 5, leaving a ring 3 wide in the outer colour.
        const vecT<float> q = hotspotToView(mHotspot);
        if (const HB_Colour* outer = getColour(kHotspotOuter))
        {
            context->setColour(outer);
            context->fillCircle({q.x, q.y}, 5.f);
        }
        if (const HB_Colour* inner = getColour(kHotspotInner))
        {
            context->setColour(inner);
            context->fillCircle({q.x, q.y}, 2.f);
        }
    }
}

} // namespace HB_Edit_Cursors
