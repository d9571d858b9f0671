/*
 * Implements the nodes of a graphic stack: selection, moving and sizing, painting, property lists
 * and script lines. A paint call runs along the siblings before anything is drawn, and a folder
 * passes its own canvas down to its children before it composites the result into the target it
 * was given. A folder paints nothing until prepareCanvas has made that canvas. Changes made
 * through the selecting, hiding, moving and sizing calls reach the controller through
 * notifyChanged, while the plain setters in the header and setName stay silent.
 */
#include "Graphics/HB_View_StackElement.h"

#include "Core/Params/HB_ConstantTables.h"
#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// GUI thread only: numbers every element made in the process
int gElementCounter = 1;

// A folder's canvas: an off-screen buffer only.
class HB_StackCanvas : public HB_Context
{
  public:
    bool isValid() override { return getPixels() != nullptr; }
};

// Largest canvas side in pixels: a script's bounds must not ask for gigabytes.
constexpr float kMaxCanvasSide = 8192.f;

// Opacity from a script may be anything: 0..1, nothing for values that are not numbers.
float opacityFraction(float opacity)
{
    // The finite test comes first because clamp would let a NaN through. 50 gives 0.5, 250 gives 1
    // and -5 gives 0.
    return std::isfinite(opacity) ? std::clamp(opacity, 0.f, 100.f) * 0.01f : 0.f;
}

// Clamps before the cast, since converting a float beyond the range of int is undefined. 300 units
// at scale 1.5 give 450 pixels, 10000 at scale 1 give 8192; fractions are cut off.
int canvasPixels(float units, float scale)
{
    const float pixels = units * scale;
    return std::isfinite(pixels) ? static_cast<int>(std::clamp(pixels, 0.f, kMaxCanvasSide)) : 0;
}

} // namespace

HB_View_StackElement::HB_View_StackElement()
{
    HB_STD::sprintv(mName, "Element %d", gElementCounter++);
}

void HB_View_StackElement::setName(const char* name)
{
    std::strncpy(mName, name ? name : "", kNameLength);
    // strncpy writes no terminator when the source fills all 31 characters, so the last byte is
    // set by hand.
    mName[kNameLength] = 0;
}

// Keeps an element and its ancestors or descendants from being selected together. Siblings are
// left alone, so several elements may be selected side by side.
void HB_View_StackElement::setSelected(bool selected)
{
    if (selected)
    {
        for (HB_Tree* up = getParent(); up; up = up->getParent())
            if (auto* element = dynamic_cast<HB_View_StackElement*>(up); element && element->isSelected())
                element->setSelected(false);
        if (HB_View_StackElement* child = firstChildElement()) child->deselectAll();
    }
    mSelected = selected;
    // Comes last so that the controller finds the new state. Elements deselected on the way have
    // already sent notifications of their own.
    notifyChanged();
}

// Clears this element, its later siblings and everything below them. Called on a first child it
// therefore clears a folder's whole content; earlier siblings are not reached.
void HB_View_StackElement::deselectAll()
{
    for (HB_View_StackElement* e = this; e; e = e->nextElement())
    {
        if (e->mSelected) e->setSelected(false);
        if (HB_View_StackElement* child = e->firstChildElement()) child->deselectAll();
    }
}

void HB_View_StackElement::setHidden(bool hidden)
{
    mHidden = hidden;
    notifyChanged();
}

void HB_View_StackElement::notifyChanged()
{
    if (mController) mController->StackHasChanged();
}

void HB_View_StackElement::moveBy(float dx, float dy)
{
    mBounds.x += dx;
    mBounds.y += dy;
    notifyChanged();
}

void HB_View_StackElement::sizeBy(float dw, float dh)
{
    // A width of 5 reduced by 10 ends at 1, so an element can't shrink to nothing or turn
    // negative.
    mBounds.w = std::max(mBounds.w + dw, 1.f);
    mBounds.h = std::max(mBounds.h + dh, 1.f);
    notifyChanged();
}

// Draws nothing itself but must pass the call on, or every layer below this one would be missing.
void HB_View_StackElement::paintScreen(HB_Context* target, float value)
{
    if (HB_View_StackElement* next = nextElement()) next->paintScreen(target, value);
}

// Fills three entries and returns their number; the array needs room for at least that many. The
// value pointers lead into this element, so the list is valid only while the element lives, and
// writing through them sends no notification.
int HB_View_StackElement::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    d[0] = {};
    d[0].type = HB_View_Property::kFloat;
    HB_STD::copyString32(d[0].name, "Opacity");
    d[0].value = &mOpacity;
    d[0].max = 100.f;
    d[0].defaultValue = 100.f;
    d[0].precision = 1.f;
    d[1] = {};
    d[1].type = HB_View_Property::kInteger;
    HB_STD::copyString32(d[1].name, "Blendmode");
    d[1].choices = kBlendModeNames;
    d[1].value = &mBlendMode;
    d[1].min = 1.f;
    d[1].max = static_cast<float>(kMaxBlendMode);
    d[1].defaultValue = 1.f;
    d[1].precision = 1.f;
    d[2] = {};
    d[2].type = HB_View_Property::kText;
    HB_STD::copyString32(d[2].name, "Name");
    d[2].value = mName;
    d[2].max = 32.f;
    d[2].defaultValue = 32.f;
    d[2].precision = 1.f;
    d[2].textCapacity = kNameLength + 1;
    return 3;
}

void HB_View_StackElement::outputCommonLines(FILE* file, const char* stack, int id)
{
    // The root has no element above it and so writes no Parent line. The others name their parent,
    // which is how the tree is rebuilt on reading.
    if (auto* parent = dynamic_cast<HB_View_StackElement*>(getParent()))
        std::fprintf(file, "\nGR_PROPERTY graphic='%s' name='Parent' id='%d' value='%s'", stack, id, parent->getName());
    std::fprintf(file, "\nGR_PROPERTY graphic='%s' name='Bounds' id='%d' value='%.2f %.2f %.2f %.2f'", stack, id,
                 static_cast<double>(mBounds.x), static_cast<double>(mBounds.y), static_cast<double>(mBounds.w),
                 static_cast<double>(mBounds.h));
    HB_View_Property::outputProperties(file, this, "GR_PROPERTY", "graphic", stack, id);
}

// Folder --------------------------------------------------------------------------------------

HB_View_StackFolder::HB_View_StackFolder() = default;
// Defined here because the header only declares HB_Context, and the unique_ptr needs the complete
// type to delete the canvas.
HB_View_StackFolder::~HB_View_StackFolder() = default;

// Shifts the children and leaves the folder's own bounds alone, as those describe its canvas,
// which starts at 0, 0. Nested folders pass the shift further down.
void HB_View_StackFolder::moveBy(float dx, float dy)
{
    for (HB_View_StackElement* child = firstChildElement(); child; child = child->nextElement())
        child->moveBy(dx, dy);
}

void HB_View_StackFolder::sizeBy(float dw, float dh)
{
    for (HB_View_StackElement* child = firstChildElement(); child; child = child->nextElement())
        child->sizeBy(dw, dh);
}

void HB_View_StackFolder::prepareCanvas(HB_ViewMan* viewMan, const HB_Rect& rect)
{
    const float scale = viewMan ? viewMan->getGUIScale() : 1.f;
    if (!mCanvas) mCanvas = std::make_unique<HB_StackCanvas>();
    // The canvas is sized in pixels while mBounds stays in units: 200 x 100 at scale 2 makes 400 x
    // 200 pixels and bounds of 200 x 100.
    const int w = canvasPixels(rect.w, scale), h = canvasPixels(rect.h, scale);
    mCanvas->setSize(w, h);
    mCanvas->setScale(scale, static_cast<float>(w), static_cast<float>(h));
    mCanvas->clearPixels();
    mBounds = {0.f, 0.f, rect.w, rect.h};
}

void HB_View_StackFolder::paintScreen(HB_Context* target, float value)
{
    // Comes before the hidden test, so hiding a folder doesn't hide the layers below it.
    if (HB_View_StackElement* next = nextElement()) next->paintScreen(target, value);
    if (mHidden || !mCanvas) return;
    // The canvas is kept between paints, so the previous picture has to go before the children
    // draw.
    mCanvas->clearPixels();
    if (HB_View_StackElement* child = firstChildElement()) child->paintScreen(mCanvas.get(), value);
    // The stack paints its root with a null target: the picture then stays in the canvas, and the
    // root's opacity and blend mode are not applied.
    if (!target) return;
    if (mOpacity != 100.f) mCanvas->fadePixels(opacityFraction(mOpacity));
    mCanvas->compositeAt(target, mBounds, mBlendMode);
}

void HB_View_StackFolder::outputProperties(FILE* file, const char* stack, int id)
{
    std::fprintf(file, "\n%s %s='%s' name='%s' id='%d' value='%s'", "GR_PROPERTY", "graphic", stack, "Folder", id,
                 getName());
    outputCommonLines(file, stack, id);
}

// Image ---------------------------------------------------------------------------------------

void HB_View_StackImage::setGraphic(HB_Graphic* graphic, const HB_Rect* frame)
{
    mGraphic = graphic;
    if (!graphic) return; // no picture to size by or to take a name from
    if (frame)
    {
        const float w = graphic->getWidth(), h = graphic->getHeight();
        // Centres the picture: 50 x 40 in a frame of 200 x 100 lands at 75, 30.
        mBounds = {frame->w / 2.f - w / 2.f, frame->h / 2.f - h / 2.f, w, h};
    }
    setName(graphic->getName());
}

void HB_View_StackImage::paintScreen(HB_Context* target, float value)
{
    if (HB_View_StackElement* next = nextElement()) next->paintScreen(target, value);
    if (mHidden || !mGraphic || !target) return;
    target->setBlendMode(mBlendMode);
    mGraphic->draw(target, mBounds, nullptr, nullptr, value, 0.f, opacityFraction(mOpacity));
}

int HB_View_StackImage::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    const int own = HB_View_StackElement::getPropertyDescriptors(d);
    if (!mGraphic) return own;
    // the graphic's list may be as long as the table allows: it gets what room is left
    HB_View_Property::Descriptor theirs[HB_View_Property::kMaxDescriptors];
    // The element's own entries come first and the graphic's are cut to the space left, so the
    // total never exceeds kMaxDescriptors.
    const int n = std::clamp(mGraphic->getPropertyDescriptors(theirs), 0, HB_View_Property::kMaxDescriptors - own);
    std::copy(theirs, theirs + n, d + own);
    return own + n;
}

void HB_View_StackImage::outputProperties(FILE* file, const char* stack, int id)
{
    // Has to be the element's first line, because on reading it creates the image and its value is
    // looked up as the graphic's name.
    std::fprintf(file, "\n%s %s='%s' name='%s' id='%d' value='%s'", "GR_PROPERTY", "graphic", stack, "Image", id,
                 getName());
    outputCommonLines(file, stack, id);
}
