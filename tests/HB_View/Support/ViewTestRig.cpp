/*
 * Builds a complete editor on a view manager, bridge and drawing context owned by or lent to the
 * rig, and turns test calls into view manager events. Both constructors go through open, which
 * fixes the order: parameters, view manager, control types, root, context, skin, first paint.
 * Actions that take a control's name resolve it to the control's centre and pass a point on.
 * Results collect in the bridge's sent list and in RigViewMan's undoSteps and input, where the
 * reading methods find them.
 */
#include "Support/ViewTestRig.h"

#include "Core/Objects/HB_UndoObject.h"
#include "Support/NativeMenuRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace
{

// The window's background, so pictures show what controls leave untouched.
class RigRoot : public viewcoretest::TestControl
{
  public:
    RigRoot(HB_ViewMan* viewMan, HB_Rect bounds, uint32_t rgba) : TestControl(viewMan, bounds), mRGBA(rgba) {}
    // Ignores the requested rectangle and fills its whole bounds, so the background doesn't depend
    // on how the dirty regions were cut.
    void draw(HB_Context* context, const HB_Rect&) override
    {
        context->setRGBA32(mRGBA);
        context->fillRect(getBounds());
    }

  private:
    uint32_t mRGBA;
};

} // namespace

Pixel RigContext::pixel(int x, int y)
{
    Pixel p{};
    // The stride counts elements of the pixel pointer, since x is added to it unscaled. Nothing
    // checks the range, so x and y must lie inside the size given to the context.
    std::memcpy(p.data(), getPixels() + static_cast<size_t>(y) * getStride() + x, 4);
    return p;
}

void RigViewMan::addUndo(HB_UndoObject* object)
{
    // The name is copied before the base class receives the object, so the record holds whatever
    // becomes of the object later. An unnamed object is recorded as an empty string; a null one
    // adds no step but is still passed on.
    if (object) undoSteps.emplace_back(object->getName() ? object->getName() : "");
    HB_ViewMan::addUndo(object);
}

void RigViewMan::beginTextInput(HB_GuiObject* target, int32_t size, char* text, void* data)
{
    HB_ViewMan::beginTextInput(target, size, text, data);
    // Recorded after the base call, so this request is what type() finds, with inPlace false. A
    // later request replaces it.
    input = OpenInput{target, size, text, data, false};
}

void RigViewMan::startTextInputInplace(HB_GuiObject* control, int32_t size, char* text, void* data)
{
    // The base class isn't called here, so nothing but this record knows of the input, and type()
    // has to send the closing message itself.
    input = OpenInput{control, size, text, data, true};
}

ViewTestRig::ViewTestRig(const std::string& skinText, int width, int height)
{
    open(skinText, width, height, Options{});
}

ViewTestRig::ViewTestRig(const std::string& skinText, int width, int height, Options options)
{
    open(skinText, width, height, std::move(options));
}

void ViewTestRig::open(const std::string& skinText, int width, int height, Options options)
{
    if (!options.bridge) mOwnBridge = std::make_unique<RigBridge>();
    mBridge = options.bridge ? options.bridge : mOwnBridge.get();
    // The callback must run before publish, and both before the view manager is built over the
    // bridge.
    if (options.parameters) options.parameters(*mBridge);
    mBridge->publish();
    mViewMan = std::make_unique<RigViewMan>(mBridge, 0, nullptr);
    mViewMan->registerControls();
    // The test's own types have to be registered before read, or a skin line that names one would
    // find no such type.
    for (const HB_ControlTypeInfo& type : options.controlTypes)
        mViewMan->getRegistry()->registerControlType(type, 0, kMenuOther);
    mRoot = new RigRoot(mViewMan.get(), {0.f, 0.f, static_cast<float>(width), static_cast<float>(height)},
                        options.backgroundRGBA);
    // Skin lines attach controls with parent='root', so the name has to be set before the skin is
    // read.
    mRoot->setName("root");
    mViewMan->addTopControl(mRoot, false);
    mContext.setSize(width, height);
    mViewMan->setContext(&mContext);
    read(skinText);
    paintAll();
}

ViewTestRig::~ViewTestRig()
{
    mViewMan->beforeDelete();
    // mContext is declared after mViewMan and is therefore destroyed first. Detaching it here
    // keeps the view manager from holding a pointer to a dead context during its own destruction.
    mViewMan->setContext(nullptr);
}

void ViewTestRig::read(const std::string& skinText)
{
    mViewMan->loadScriptText(skinText.c_str(), static_cast<int64_t>(skinText.size()), true);
    mViewMan->setEditMode(false); // controls are read in edit mode
    mViewMan->updateTimerChain();  // as the editor does once its skin is read
}

HB_ViewControl* ViewTestRig::control(const char* name)
{
    // The cast gives null both for an unknown name and for an object that isn't a view control.
    // The failure is nonfatal, so callers go on and must cope with null.
    auto* found = dynamic_cast<HB_ViewControl*>(HB_GuiObject::findByName(mRoot, name));
    if (!found) ADD_FAILURE() << "the skin has no control named " << name;
    return found;
}

vecT<float> ViewTestRig::centerOf(const char* name)
{
    const HB_ViewControl* c = control(name);
    // This point lies outside the root, which starts at 0,0, so an action on a missing control
    // lands on none while the test is already marked as failed.
    if (!c) return {-1.f, -1.f};
    const HB_Rect b = c->getBounds();
    return {b.x + b.w * 0.5f, b.y + b.h * 0.5f};
}

bool ViewTestRig::click(const char* name, uint32_t modifiers)
{
    return clickAt(centerOf(name), modifiers);
}

bool ViewTestRig::clickAt(vecT<float> point, uint32_t modifiers)
{
    // The result is that of the press. The release follows even when the press was not taken.
    const bool taken = mViewMan->handleMouseDown(point, modifiers);
    mViewMan->handleMouseUp(point);
    return taken;
}

void ViewTestRig::doubleClick(const char* name, uint32_t modifiers)
{
    doubleClickAt(centerOf(name), modifiers);
}

void ViewTestRig::doubleClickAt(vecT<float> point, uint32_t modifiers)
{
    // as the platform reports it: the first click, then the second as a double click
    clickAt(point, modifiers);
    mViewMan->handleDoubleClick(point, modifiers);
}

void ViewTestRig::drag(const char* name, float dx, float dy, uint32_t modifiers, int steps)
{
    const vecT<float> from = centerOf(name);
    dragFromTo(from, {from.x + dx, from.y + dy}, modifiers, steps);
}

void ViewTestRig::dragFromTo(vecT<float> from, vecT<float> to, uint32_t modifiers, int steps)
{
    mViewMan->handleMouseDown(from, modifiers);
    // A count of zero or less becomes one move, which also keeps the division below from dividing
    // by zero.
    steps = std::max(steps, 1);
    for (int i = 1; i <= steps; ++i)
    {
        // Positions are computed from the start point, so no error adds up, and t is 1 on the last
        // move. From y 50 to 30 in four steps the moves are 45, 40, 35 and 30.
        const float t = static_cast<float>(i) / static_cast<float>(steps);
        mViewMan->handleMouseDrag({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
    }
    mViewMan->handleMouseUp(to);
}

void ViewTestRig::wheel(const char* name, int steps, uint32_t modifiers)
{
    mViewMan->handleMouseWheel(centerOf(name), modifiers, 0.f, static_cast<float>(steps), 0);
}

bool ViewTestRig::type(const std::string& text)
{
    if (!mViewMan->input) return false;
    const RigViewMan::OpenInput in = *mViewMan->input;
    // Cleared before the requester is told, because its handler may open another input, which a
    // later reset would wipe out. That is also why the record was copied first.
    mViewMan->input.reset();
    if (in.text && in.size > 0)
    {
        // The size includes the terminator: with a size of 8, ten typed characters are cut to
        // seven and the zero goes to index 7.
        const size_t n = std::min(text.size(), static_cast<size_t>(in.size - 1));
        std::memcpy(in.text, text.data(), n);
        in.text[n] = '\0';
    }
    if (in.inPlace)
    {
        if (in.target) in.target->receiveMessage(mViewMan.get(), HB_ViewMan::kMessageTextInputEnded, 0, in.data);
    }
    else
        mViewMan->abortTextInput(false); // ends the input as accepted
    return true;
}

void ViewTestRig::tick(int count)
{
    for (int i = 0; i < count; ++i) mViewMan->timerTick();
}

std::vector<std::string> ViewTestRig::menuItems(const char* submenuTitle)
{
    return nativemenurig::itemsOf(*mViewMan, submenuTitle);
}

bool ViewTestRig::chooseMenu(const char* title, const char* submenuTitle)
{
    return nativemenurig::choose(*mViewMan, title, submenuTitle);
}

float ViewTestRig::lastSent(const char* parameterName)
{
    const int32_t index = mBridge->indexOf(parameterName);
    if (index < 0) ADD_FAILURE() << "the table has no parameter named " << parameterName;
    return lastSent(index);
}

float ViewTestRig::lastSent(int32_t index)
{
    // Searched from the newest entry back, so after a drag that sent four values this gives the
    // fourth.
    for (auto it = mBridge->sent.rbegin(); it != mBridge->sent.rend(); ++it)
        if (it->first == index) return it->second;
    ADD_FAILURE() << "nothing was sent to parameter " << index;
    return 0.f;
}

int ViewTestRig::sentCount(int32_t index) const
{
    return static_cast<int>(std::count_if(mBridge->sent.begin(), mBridge->sent.end(),
                                          [index](const auto& s) { return s.first == index; }));
}

void ViewTestRig::paintAll()
{
    mViewMan->addDirtyRect(nullptr);
    mViewMan->drawDirtyRegions(nullptr);
}

// The comparison is called with a leading :: because the plain name would find this method instead
// of the free function.
void ViewTestRig::expectImage(const std::string& reference, int tolerance)
{
    mViewMan->drawDirtyRegions(nullptr);
    expectPremultiplied(mContext);
    ::expectImage(mContext, reference, tolerance);
}
