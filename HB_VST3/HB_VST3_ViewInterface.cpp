/*
 * Puts the plug-in's editor into a host's X11 window and carries parameter edits between its
 * controls, the engine and the host. The host's frame has to be set before attaching, because the
 * run loop whose timer and descriptor events drive the view manager is asked from it. An edit in a
 * control goes to the engine first and then to the host's component handler; values from the
 * engine come back to the controls only while the attached flag is up. Closing runs in reverse
 * order of building and may be asked for repeatedly, by the host, the processor or the destructor.
 * Once the processor has detached itself, the view can live on in the host's hands, with engine
 * and handler look-ups giving null.
 */
#include "HB_VST3_ViewInterface.h"

#include "HB_VST3_Processor.h"
#include "OstrelParameter.h"

#include "Core/Control/HB_ViewControl.h"
#include "Core/Interface/HB_PresetFileName.h"
#include "Core/Log/HB_STD_Log.h"
#include "Engine/Instances/HB_PluginDefinition.h"
#include "Engine/Instances/HB_ProcessDescription.h"
#include "Engine/Quenta3_AudioMan.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "ViewMan/Skin/HB_SkinLocation.h"
#include "ViewMan/X11/HB_X11_EditorWindow.h"
#include "ViewMan/X11/HB_X11_ViewMan.h"

#include <cmath>
#include <cstring>

using namespace Steinberg;

// The open editor: its window, its view manager, and the host's run loop that drives both. The
// timer and descriptor handlers are sub-objects whose references count on the view.
struct HB_VST3_ViewInterface::Editor : public HB_X11_HostLoop
{
    template <class Interface> struct Handler : public Interface
    {
        explicit Handler(HB_VST3_ViewInterface& owner) : owner(owner) {}
        tresult queryInterface(const TUID iid, void** obj) override
        {
            if (!obj) return kInvalidArgument;
            *obj = nullptr;
            if (!sameId(iid, FUnknown::iid) && !sameId(iid, Interface::iid)) return kNoInterface;
            *obj = static_cast<Interface*>(this);
            addRef();
            return kResultOk;
        }
        // A handler has no count of its own: a reference the host takes on it prolongs the view,
        // not the Editor the handler is part of. Both handlers must therefore be unregistered
        // before the Editor is deleted.
        uint32 addRef() override { return owner.addRef(); }
        uint32 release() override { return owner.release(); }
        HB_VST3_ViewInterface& owner;
    };
    struct TimerHandler : Handler<Linux::ITimerHandler>
    {
        using Handler::Handler;
        void onTimer() override;
        Editor* editor = nullptr;
    };
    struct FdHandler : Handler<Linux::IEventHandler>
    {
        using Handler::Handler;
        void onFDIsSet(int32 fd) override;
        Editor* editor = nullptr;
    };

    // Takes over the caller's reference on the loop, which may be null. The handlers' back
    // pointers are set here because their inherited constructor knows only the view.
    Editor(HB_VST3_ViewInterface& owner, Linux::IRunLoop* loop)
        : runLoop(loop), timer(owner), fdHandler(owner)
    {
        timer.editor = this;
        fdHandler.editor = this;
    }
    ~Editor() override
    {
        // The timer and the descriptor must be unregistered by now, since after this release the
        // loop may be gone.
        if (runLoop) runLoop->release();
    }

    bool registerTimer(uint32_t periodMs, uint32_t* id) override
    {
        // Without a run loop this fails and leaves *id untouched; the editor then has no timer
        // ticks from the host.
        if (!runLoop || runLoop->registerTimer(&timer, periodMs) != kResultOk) return false;
        // There is a single timer, so the id is a constant and unregisterTimer ignores it. The
        // flag is what tells whether there is something to unregister, and it makes a second
        // unregister do nothing.
        timerRegistered = true;
        *id = 1;
        return true;
    }
    void unregisterTimer(uint32_t) override
    {
        if (runLoop && timerRegistered) runLoop->unregisterTimer(&timer);
        timerRegistered = false;
    }
    bool registerFd(int fd) override
    {
        // Holds one descriptor at a time. A refusal by the host also clears the flag, so
        // unregisterFd won't hand back a handler that was not accepted.
        fdRegistered = runLoop && runLoop->registerEventHandler(&fdHandler, fd) == kResultOk;
        return fdRegistered;
    }
    void unregisterFd(int) override
    {
        if (runLoop && fdRegistered) runLoop->unregisterEventHandler(&fdHandler);
        fdRegistered = false;
    }

    Linux::IRunLoop* runLoop; // held with a reference
    TimerHandler timer;
    FdHandler fdHandler;
    bool timerRegistered = false, fdRegistered = false;
    HB_X11_EditorWindow window;
    HB_X11_ViewMan* viewManager = nullptr; // borrowed by the window, deleted by tearDownEditor
};

void HB_VST3_ViewInterface::Editor::TimerHandler::onTimer()
{
    HB_CATCH_AT_BOUNDARY("HB_VST3_ViewInterface::onTimer", {
        if (editor->viewManager) editor->viewManager->onViewTimer(HB_X11_ViewMan::Clock::now());
    });
}

void HB_VST3_ViewInterface::Editor::FdHandler::onFDIsSet(int32 fd)
{
    // Only the window's own descriptor is passed on, and only while a view manager exists: the
    // Editor is created before its manager.
    HB_CATCH_AT_BOUNDARY("HB_VST3_ViewInterface::onFDIsSet", {
        if (editor->viewManager && fd == editor->window.fd()) editor->viewManager->onHostFd();
    });
}

// Deleting needs the complete Editor type, which is defined in this file.
void HB_VST3_ViewInterface::EditorDeleter::operator()(Editor* e) const
{
    delete e;
}

// No reference is taken on the processor here; the processor ends the link itself through
// detachProcessor.
HB_VST3_ViewInterface::HB_VST3_ViewInterface(HB_VST3_Processor* owner) : processor(owner)
{
}

HB_VST3_ViewInterface::~HB_VST3_ViewInterface()
{
    HB_STD::debugPrint("HB_VST3_ViewInterface::~HB_VST3_ViewInterface()");
    removed();
    // Needed although removed() was just called: without an editor, removed() returns before it
    // drops the frame.
    setFrame(nullptr);
}

tresult HB_VST3_ViewInterface::queryInterface(const TUID iid, void** obj)
{
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    // FUnknown is answered through the IPlugView base, so every query for it yields the same
    // pointer. Each interface has its own cast because the two bases lie at different addresses
    // within the object.
    if (sameId(iid, FUnknown::iid) || sameId(iid, IPlugView::iid))
        *obj = static_cast<IPlugView*>(this);
    else if (sameId(iid, IPlugViewContentScaleSupport::iid))
        *obj = static_cast<IPlugViewContentScaleSupport*>(this);
    else
        return kNoInterface;
    addRef();
    return kResultOk;
}

uint32 HB_VST3_ViewInterface::addRef()
{
    return static_cast<uint32>(refCount.fetch_add(1) + 1);
}

uint32 HB_VST3_ViewInterface::release()
{
    // fetch_sub returns the count before the subtraction, so exactly one caller sees 0 left and
    // deletes. The result is kept in a local because no member may be read after the delete.
    const int32_t left = refCount.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return static_cast<uint32>(left);
}

tresult HB_VST3_ViewInterface::isPlatformTypeSupported(const char8* type)
{
    return type && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
}

tresult HB_VST3_ViewInterface::attached(void* parent, const char8* type)
{
    HB_STD::debugPrint("HB_VST3_ViewInterface::attached");
    if (editor)
    {
        HB_STD::debugPrint("HB_VST3_ViewInterface::attached: already attached, refused");
        return kResultFalse;
    }
    // getAudioMan is null once the processor has detached, so a view that outlived its processor
    // cannot be opened.
    if (!parent || isPlatformTypeSupported(type) != kResultTrue || !getAudioMan()) return kResultFalse;
    bool built = false;
    HB_CATCH_AT_BOUNDARY("HB_VST3_ViewInterface::attached",
                         built =
                             buildEditor(static_cast<unsigned long>(reinterpret_cast<uintptr_t>(parent))));
    if (!built)
    {
        // Clears up a build that stopped at any stage: with only the Editor made (no display) or
        // with a complete view manager whose window could not be embedded.
        tearDownEditor();
        return kResultFalse;
    }
    // raised only now: the processor forwards values once the tables exist
    attachedFlag.store(true, std::memory_order_release);
    // Paired with the setEditorShown(false) in tearDownEditor.
    processor->getEngine()->getSilenceGate().setEditorShown(true);
    // buildEditor has stored the scaled size in these two fields; the host learns of it only here,
    // after the build has succeeded.
    resize(viewWidth, viewHeight);
    presentPresetChanged();
    takePatchEdit(); // the opening's own writes are no edit
    return kResultOk;
}

bool HB_VST3_ViewInterface::buildEditor(unsigned long parentWindow)
{
    Linux::IRunLoop* loop = nullptr;
    TUID id;
    writeId(Linux::IRunLoop::iid, id);
    // The reference gained by queryInterface is passed on to the Editor, which releases it in its
    // destructor. A missing loop doesn't stop the build; registerTimer and registerFd then answer
    // false.
    if (!frame || frame->queryInterface(id, reinterpret_cast<void**>(&loop)) != kResultOk) loop = nullptr;
    if (!loop) HB_STD::debugPrint("HB_VST3_ViewInterface::attached: the host frame offers no run loop");
    editor.reset(new Editor(*this, loop));
    // Tested after the Editor exists, so that on failure the loop's reference is released with it.
    if (!editor->window.isConnected())
    {
        HB_STD::debugPrint("HB_VST3_ViewInterface::attached: no X display");
        return false;
    }
    HB_ProcessDescription description{};
    getProcessDescription(&description);
    const HB_PluginDefinition* row = HB_AudioMan::findPluginDefinitionByName(description.sub);
    // Width and height fall back separately: a definition with a width of 900 and a height of 0
    // gives 900 by kDefaultHeight.
    HB_Rect bounds{0.f, 0.f,
                   row && row->editorWidth > 0 ? static_cast<float>(row->editorWidth) : kDefaultWidth,
                   row && row->editorHeight > 0 ? static_cast<float>(row->editorHeight) : kDefaultHeight};
    // The manager gets a pointer to the window inside the Editor, so it has to be deleted before
    // the Editor is.
    editor->viewManager = new HB_X11_ViewMan(this, 0, nullptr, &editor->window);
    editor->window.setViewMan(editor->viewManager, false);
    HB_openSkin(*editor->viewManager, "Quenta3");
    editor->viewManager->setProcessDescription(description);
    // The Editor is passed as the host loop, through which the timer and descriptor registrations
    // above are reached.
    editor->viewManager->setUpGUI(&description, &bounds, editor.get());
    HB_Rect scaled{};
    editor->viewManager->getScaledWindowSize(&scaled);
    // From here on the view's size is the scaled one, not the bounds taken from the definition;
    // getSize and the resize in attached use it.
    viewWidth = scaled.w;
    viewHeight = scaled.h;
    if (!editor->window.embed(static_cast<x11::WindowId>(parentWindow), {0.f, 0.f, scaled.w, scaled.h}))
        return false;
    // an attached editor is a shown one: its controls paint from the first tick
    if (HB_ViewControl* root = editor->viewManager->getRootControl())
        root->setVisible(true, HB_ViewControl::kAllLayers, true);
    editor->viewManager->requestRedraw();
    // X requests may wait in a client-side buffer, so they are pushed out now instead of at some
    // later call.
    editor->window.connection().flush();
    return true;
}

void HB_VST3_ViewInterface::tearDownEditor()
{
    // The flag goes down first, so that extern_setParameter stops forwarding values before the
    // controls are destroyed.
    attachedFlag.store(false, std::memory_order_release);
    if (Quenta3_AudioMan* engine = processor ? processor->getEngine() : nullptr)
        engine->getSilenceGate().setEditorShown(false);
    // A repeated call ends here, with the flag and the silence gate already lowered.
    if (!editor) return;
    if (HB_X11_ViewMan* viewManager = editor->viewManager)
    {
        releaseModulePresetLists();
        // The window lets go of the manager before it is deleted, or it would keep a dangling
        // pointer for as long as the Editor lives.
        editor->window.setViewMan(nullptr, false);
        viewManager->beforeDelete(); // gives the timer and the descriptor back to the host
        delete viewManager;
        editor->viewManager = nullptr;
    }
    // Last, because the manager used the window and the run loop that are destroyed here.
    editor.reset();
}

tresult HB_VST3_ViewInterface::removed()
{
    HB_STD::debugPrint("HB_VST3_ViewInterface::removed ()");
    forgetValueRoads(); // the processor removes the view before its engine goes
    if (!editor)
    {
        HB_STD::debugPrint("but there is no cocoaview");
        attachedFlag.store(false, std::memory_order_release);
        return kResultOk;
    }
    HB_CATCH_AT_BOUNDARY("HB_VST3_ViewInterface::removed", tearDownEditor());
    // The frame is dropped on closing, so reopening with a run loop needs a new setFrame before
    // attached.
    setFrame(nullptr);
    // A key held while the editor closes must not be claimed by an onKeyUp after the next opening.
    pressedKeys.clear();
    HB_STD::debugPrint("HB_VST3_ViewInterface::removed: delete cocoaView");
    return kResultOk;
}

// Turns the host's virtual key code into the character the view manager expects. A result of 0
// means no mapping, and onKeyDown then uses the typed character instead.
Steinberg::char16 HB_VST3_ViewInterface::characterOfKeyCode(int16 keyCode)
{
    // Codes from VKEY_FIRST_ASCII up stand for characters counted from '0': VKEY_FIRST_ASCII + 17
    // gives 48 + 17 = 65, which is 'A'.
    if (keyCode >= VKEY_FIRST_ASCII && keyCode <= 255)
        return static_cast<char16>(keyCode - VKEY_FIRST_ASCII + '0');
    if (keyCode == KEY_SPACE) return ' ';
    switch (keyCode)
    {
    case KEY_BACK:
    case KEY_DELETE:
        return 8;
    case KEY_RETURN:
        return 13;
    case KEY_ESCAPE:
        return 27;
    // The arrows take the control codes 28 to 31 in the order left, right, up, down.
    case KEY_LEFT:
        return 28;
    case KEY_UP:
        return 30;
    case KEY_RIGHT:
        return 29;
    case KEY_DOWN:
        return 31;
    default:
        break;
    }
    static constexpr char16 kFunctionKeys[] = {'g', 'c', 's', 'i', 'h'}; // F1 .. F5
    // Indexed by the distance from F1: F3 gives index 2, hence 's'. The range test keeps the index
    // within the five entries.
    if (keyCode >= KEY_F1 && keyCode <= KEY_F5) return kFunctionKeys[keyCode - KEY_F1];
    return 0;
}

// Translates the SDK's modifier flags into the editor's own bits, so the two sets must not be
// mixed. Shift with Alt gives 1 | 4 = 5.
uint32_t HB_VST3_ViewInterface::editorModifiers(int16 modifiers)
{
    uint32_t bits = 0;
    if (modifiers & kShiftKey) bits |= 1;
    if (modifiers & kControlKey) bits |= 2;
    if (modifiers & kAlternateKey) bits |= 4;
    if (modifiers & kCommandKey) bits |= 8;
    return bits;
}

tresult HB_VST3_ViewInterface::onKeyDown(char16 key, int16 keyCode, int16 modifiers)
{
    HB_STD::debugPrint("Steinberg::tresult PLUGIN_API HB_VST3_ViewInterface::onKeyDown %d modifier %d",
                       keyCode, modifiers);
    HB_ViewMan* viewManager = editor ? editor->viewManager : nullptr;
    const char16 c = characterOfKeyCode(keyCode);
    const uint32_t bits = editorModifiers(modifiers);
    bool handled = false;
    // A mapped key code takes precedence: if the editor refuses its character, the typed one is
    // not tried as well.
    if (viewManager && c != 0)
    {
        handled = viewManager->handleKeyEvent(c, bits);
        // Only handled keys are remembered, so that onKeyUp claims the release of a key whose
        // press was claimed.
        if (handled) pressedKeys.insert(static_cast<uint16_t>(keyCode));
    }
    else if (viewManager && key <= 255)
    {
        handled = viewManager->handleKeyEvent(key, bits);
        if (handled) pressedKeys.insert(key); // the character, not the key code, as key-up finds it
    }
    if (handled) return kResultOk;
    // Alt is claimed even when no control used it; other unhandled keys go back to the host.
    return keyCode == KEY_ALT ? kResultOk : kResultFalse;
}

tresult HB_VST3_ViewInterface::onKeyUp(char16, int16 keyCode, int16)
{
    // erase returns how many entries it removed, so a release counts once and a second one without
    // a new press is refused.
    return pressedKeys.erase(static_cast<uint16_t>(keyCode)) > 0 ? kResultOk : kResultFalse;
}

tresult HB_VST3_ViewInterface::getSize(ViewRect* size)
{
    if (!size) return kInvalidArgument;
    *size = {static_cast<int32>(viewX), static_cast<int32>(viewY), static_cast<int32>(viewX + viewWidth),
             static_cast<int32>(viewY + viewHeight)};
    return kResultOk;
}

// Only records the host's rectangle for getSize; neither the window nor the controls are resized
// here. Left 10 and right 810 are kept as x 10 and width 800.
tresult HB_VST3_ViewInterface::onSize(ViewRect* r)
{
    if (!r) return kInvalidArgument;
    HB_STD::debugPrint("onSize. %d %d %d %d", r->left, r->right, r->top, r->bottom);
    viewX = static_cast<float>(r->left);
    viewY = static_cast<float>(r->top);
    viewWidth = static_cast<float>(r->right - r->left);
    viewHeight = static_cast<float>(r->bottom - r->top);
    return kResultOk;
}

tresult HB_VST3_ViewInterface::setFrame(IPlugFrame* newFrame)
{
    HB_STD::debugPrint("HB_VST3_ViewInterface::setFrame. frame == nullptr %d", newFrame == nullptr ? 1 : 0);
    if (newFrame == frame) return kResultOk;
    // The new frame is referenced before the old one is released, and an unchanged frame has
    // already returned above. Either may be null.
    if (newFrame) newFrame->addRef();
    if (frame) frame->release();
    frame = newFrame;
    return kResultOk;
}

HB_AudioMan* HB_VST3_ViewInterface::getAudioMan()
{
    // Null after detachProcessor or when the processor has no engine, so callers must test the
    // result.
    return processor ? static_cast<HB_AudioMan*>(processor->getEngine()) : nullptr;
}

Vst::IComponentHandler* HB_VST3_ViewInterface::componentHandler() const
{
    return processor ? processor->getComponentHandler() : nullptr;
}

void HB_VST3_ViewInterface::resize(float width, float height)
{
    if (!frame) return;
    // The request starts at 0, 0 and cuts fractions off: a width of 800.6 asks for 800. The stored
    // size is not changed here.
    ViewRect rect{0, 0, static_cast<int32>(width), static_cast<int32>(height)};
    frame->resizeView(this, &rect); // the editor keeps its size whatever the host answers
}

// Carries an edit made in a control to the engine, then to the host, and last to the base class.
// Only a plain value can be published with performEdit; a complex one goes to the engine alone and
// reaches the host as a changed state.
void HB_VST3_ViewInterface::view_setParameter(int32_t index, const void* value)
{
    const HB_parameter* info = getParamInfo(index, false);
    HB_AudioMan* engine = getAudioMan();
    if (!info || !engine || !value) return;
    // The low byte of type is the kind of value. It decides what the pointer refers to: a float
    // for ordinary parameters, a larger record for k_complex, which must not be read as a float.
    if ((info->type & 0xFF) != k_complex)
    {
        const float v = *static_cast<const float*>(value);
        // Compared before the engine is written; afterwards both values would match and no edit
        // would be noted.
        if (v != engineValue(*info)) notePatchEdit(*info);
        engine->setParameterValue(index, false, v);
        Vst::IComponentHandler* handler = componentHandler();
        // The host knows values in the normalised range, so the plain value is converted.
        // Parameters without the automatable flag are not published.
        if (handler && (info->flags & kParamFlagAutomatable))
            handler->performEdit(OstrelParameter::idOf(*info), HB_VST3_normalize(*info, v));
        handleSpecialParameter(index, value);
    }
    else
    {
        if (differsFromEngine(*info, value)) notePatchEdit(*info);
        engine->setParameterValueComplex(index, value, 0);
    }
    HB_View_Interface::view_setParameter(index, value);
}

void HB_VST3_ViewInterface::markHostStateDirty()
{
    Vst::IComponentHandler* handler = componentHandler();
    Vst::IComponentHandler2* handler2 = nullptr;
    TUID id;
    writeId(Vst::IComponentHandler2::iid, id);
    if (!handler || handler->queryInterface(id, reinterpret_cast<void**>(&handler2)) != kResultOk || !handler2)
        return; // a host without it learns of published edits only
    handler2->setDirty(true);
    // Gives back the reference that queryInterface took on success.
    handler2->release();
}

void HB_VST3_ViewInterface::tellHostOfPatchEdits()
{
    // Taking the noted edit also clears it, so one batch of edits marks the state dirty once.
    if (takePatchEdit()) markHostStateDirty();
}

void HB_VST3_ViewInterface::extern_setParameter(int32_t index, const void* value, bool automatableNumbering)
{
    if (isAttached()) HB_View_Interface::extern_setParameter(index, value, automatableNumbering);
}

void HB_VST3_ViewInterface::setParameterGesture(int32_t index, bool begin)
{
    const HB_parameter* info = getParamInfo(index, false);
    Vst::IComponentHandler* handler = componentHandler();
    // The same automatable test as in view_setParameter, so that the host gets beginEdit and
    // endEdit for just those parameters it also gets performEdit for.
    if (!info || !handler || !(info->flags & kParamFlagAutomatable)) return;
    const uint32_t id = OstrelParameter::idOf(*info);
    if (begin)
        handler->beginEdit(id);
    else
        handler->endEdit(id);
}

// Loads a whole patch or a single module's preset from the editor, then refreshes the controls.
// Which of the two it is follows from the kind of preset list that belongs to moduleName.
bool HB_VST3_ViewInterface::setStateInfo(const void* data, int32_t size, const char* moduleName, int32_t)
{
    HB_STD::debugPrint("HB_VST3_ViewInterface::setStateInfo called! inModuleName %s",
                       moduleName ? moduleName : "");
    HB_AudioMan* engine = getAudioMan();
    if (!engine || !data || size < 0) return false;
    ignorePresetNotification = true;
    const std::shared_ptr<ModulePresetList> list = getSharedModulePresetList(moduleName);
    const HB_ModuleInfo* module =
        list && list->getKind() == ModulePresetList::kModulePresets ? findModuleByName(moduleName) : nullptr;
    // For a module preset, "SelMod" holds the module's ID while the engine loads, which tells it
    // the target. For other lists select stays null and the parameter is not touched.
    const HB_parameter* select = module ? findParameter("VAzad", "SelMod") : nullptr;
    if (select) engine->setParameterValue(select->paramNumber, false, static_cast<float>(module->moduleID));
    // a refused state changed nothing: the preset lists must not take it for loaded
    const bool loaded = engine->setStateInfo(data, size, 0);
    // Reset before the result is tested, so that a refused state doesn't leave the module selected
    // for the next load.
    if (select) engine->setParameterValue(select->paramNumber, false, 0.f);
    if (!loaded) return false;
    engine->callHostCallback(2, 0); // a load from the editor changed every value behind the host's back
    markHostStateDirty();
    static constexpr uint32_t kNotShown = kParamFlagHidden | kParamFlagNoKeyboard | kParamFlagPresetOnly;
    // The attached flag is tested on every pass, so the refresh stops if the editor closes
    // meanwhile. The base class is called directly because that test has already been made.
    for (int32_t i = 0, n = getNumParameters(); i < n && isAttached(); ++i)
    {
        const HB_parameter* info = getParamInfo(i, false);
        // Skips parameters carrying one of the kNotShown flags, and meters.
        if (!info || (info->flags & kNotShown) || (info->type & 0xFF) == k_meter) continue;
        HB_View_Interface::extern_setParameter(i, getParameterValue(i), false);
    }
    return true;
}

void HB_VST3_ViewInterface::nativePresetChanged(const char*)
{
    HB_STD::debugPrint("HB_VST3_ViewInterface::nativePresetChanged");
    // The name passed in is ignored; the text is read anew from presetFileText.
    presentPresetChanged();
}

void HB_VST3_ViewInterface::presentPresetChanged()
{
    const std::shared_ptr<ModulePresetList> list = getSharedModulePresetList("Presets");
    HB_PresetFileName split;
    // Without a list, or when the file name cannot be split, the pending name stays as it was.
    if (list && HB_splitPresetFileName(presetFileText(), &split))
        list->setPendingPresetName(split.name, split.extension);
}

void HB_VST3_ViewInterface::detachProcessor()
{
    // Must come before the pointer is cleared: tearDownEditor reaches the engine through the
    // processor to lower the silence gate's editor flag.
    removed();
    processor = nullptr;
}
