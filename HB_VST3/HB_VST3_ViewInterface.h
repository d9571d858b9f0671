#pragma once
/* HB_VST3_ViewInterface: the plug-in's VST3 editor. Towards the host it is an IPlugView (with
   content-scale support) embedded into the host's X window ("X11EmbedWindowID" only); towards the
   editor it is the view interface through which controls read and set the processor's engine and
   tell the host of automatable edits (beginEdit / performEdit / endEdit through the processor's
   component handler) and, once a tick, that any edit of the saved patch left its project unsaved
   (IComponentHandler2::setDirty).

   One object per processor: createView hands out the same object with one more reference, so it
   lives through any number of attached / removed cycles. Each attach builds the X11 editor window
   and its view manager, whose timer and X descriptor run on the host's IRunLoop (asked of the
   IPlugFrame); removed takes both down and gives every registration back.

   Threads: the host's main thread only. The processor never calls into the editor from its audio
   thread (a program change from the block reaches the editor through the main-thread tick). */

#include "HB_Base_View_Interface.h"
#include "Platform/vst3/Vst3Interfaces.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_set>

class HB_VST3_Processor;

class HB_VST3_ViewInterface : public Steinberg::IPlugView,
                              public Steinberg::IPlugViewContentScaleSupport,
                              public HB_Base_View_Interface
{
  public:
    using tresult = Steinberg::tresult;

    static constexpr float kDefaultWidth = 1200.f;
    static constexpr float kDefaultHeight = 600.f;

    // processor: borrowed; it releases its reference (and calls detachProcessor) when it goes.
    explicit HB_VST3_ViewInterface(HB_VST3_Processor* processor);

    // FUnknown
    tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 addRef() override;
    Steinberg::uint32 release() override;
    // IPlugView
    tresult isPlatformTypeSupported(const Steinberg::char8* type) override;
    tresult attached(void* parent, const Steinberg::char8* type) override;
    tresult removed() override;
    tresult onWheel(float) override { return Steinberg::kResultOk; }
    tresult onKeyDown(Steinberg::char16 key, Steinberg::int16 keyCode, Steinberg::int16 modifiers) override;
    tresult onKeyUp(Steinberg::char16 key, Steinberg::int16 keyCode, Steinberg::int16 modifiers) override;
    tresult getSize(Steinberg::ViewRect* size) override;
    tresult onSize(Steinberg::ViewRect* newSize) override;
    tresult onFocus(Steinberg::TBool) override { return Steinberg::kResultOk; }
    tresult setFrame(Steinberg::IPlugFrame* frame) override;
    tresult canResize() override { return Steinberg::kResultFalse; }
    tresult checkSizeConstraint(Steinberg::ViewRect*) override { return Steinberg::kResultOk; }
    // IPlugViewContentScaleSupport
    tresult setContentScaleFactor(float) override { return Steinberg::kResultFalse; }

    // HB_View_Interface
    HB_AudioMan* getAudioMan() override;
    void resize(float width, float height) override;
    void view_setParameter(int32_t index, const void* value) override;
    void extern_setParameter(int32_t index, const void* value, bool automatableNumbering) override;
    void setParameterGesture(int32_t index, bool begin) override;
    bool setStateInfo(const void* data, int32_t size, const char* moduleName, int32_t option) override;
    void nativePresetChanged(const char* name) override;
    void presentPresetChanged() override;
    void onEditorTimer() override { tellHostOfPatchEdits(); }
    void onViewManClosing() override { tellHostOfPatchEdits(); }

    // The processor is going: the editor comes down and nothing reaches the processor again.
    void detachProcessor();
    bool isAttached() const { return attachedFlag.load(std::memory_order_acquire); }
    // The editor's modifier bits of the host's key modifiers, and the character of a virtual key
    // code (0 when it has none).
    static uint32_t editorModifiers(Steinberg::int16 modifiers);
    static Steinberg::char16 characterOfKeyCode(Steinberg::int16 keyCode);

  private:
    struct Editor;
    struct EditorDeleter
    {
        void operator()(Editor* editor) const;
    };

    ~HB_VST3_ViewInterface() override; // through release only
    Steinberg::Vst::IComponentHandler* componentHandler() const;
    bool buildEditor(unsigned long parentWindow);
    // IComponentHandler2::setDirty, when the host offers it: of an unpublished value's edit (a
    // drawn curve, a module's place) the host learns nothing else. Once a tick, not a drag step.
    void markHostStateDirty();
    void tellHostOfPatchEdits();
    void tearDownEditor();

    std::atomic<int32_t> refCount{1};
    HB_VST3_Processor* processor;           // borrowed: null once the processor went
    Steinberg::IPlugFrame* frame = nullptr; // held with a reference while set
    float viewX = 0.f, viewY = 0.f, viewWidth = kDefaultWidth, viewHeight = kDefaultHeight;
    std::atomic<bool> attachedFlag{false};    // raised once the editor is built
    std::unordered_set<uint16_t> pressedKeys; // key values whose key-down the editor consumed
    std::unique_ptr<Editor, EditorDeleter> editor;
};
