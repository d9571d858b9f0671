// The VST3 editor view: the window types it accepts, sizes, the host frame's references, key
// codes and modifiers, calls in the wrong order, edits reaching the host, the tables copied when
// the editor opens, the program file image, and (with an X display) attaching and removing the
// editor under a host window many times through the host's run loop without leaving anything, and
// the idle editor's sleeping timers waking for a key the host holds, a value the engine changed, a
// curve dragged, curves the host loads and a selector scrolled into view.
#include "ComplexRelayCheck.h"
#include "Controls/CurveEditor/Selector/HB_View_UnoSplineSelect.h"
#include "Controls/CurveEditor/View/HB_UnorderedSplineEditor.h"
#include "Controls/Graphs/HB_View_DataGraph.h"
#include "Controls/Keyboards/HB_View_KeyboardV2.h"
#include "EditorNewsCheck.h"
#include "Engine/Render/HB_SilenceGate.h"
#include "HB_VST3_ViewInterface.h"
#include "OpenDescriptors.h"
#include "TestSupport.h"
#include "ValueReadCheck.h"
#include "ViewMan/X11/HB_X11_ViewMan.h"
#include "Vst3TestRig.h"
#include "X11TestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace Steinberg;

namespace
{

// A host frame that also serves the run loop, counting what the editor registered.
class ViewTestFrame : public IPlugFrame, public Linux::IRunLoop, public q3host::Vst3HostObject
{
  public:
    tresult queryInterface(const TUID iid, void** obj) override
    {
        *obj = nullptr;
        if (sameId(iid, IPlugFrame::iid) || sameId(iid, FUnknown::iid))
            *obj = static_cast<IPlugFrame*>(this);
        else if (offerRunLoop && sameId(iid, Linux::IRunLoop::iid))
            *obj = static_cast<Linux::IRunLoop*>(this);
        else
            return kNoInterface;
        take();
        return kResultOk;
    }
    uint32 addRef() override { return take(); }
    uint32 release() override { return give(); }
    tresult resizeView(IPlugView*, ViewRect* r) override
    {
        resizes.push_back(*r);
        return kResultFalse; // a host that refuses: the editor keeps its size
    }
    tresult registerEventHandler(Linux::IEventHandler* handler, int32 fd) override
    {
        handlers.push_back({handler, fd});
        return kResultOk;
    }
    tresult unregisterEventHandler(Linux::IEventHandler* handler) override
    {
        return std::erase_if(handlers, [&](const auto& h) { return h.first == handler; }) ? kResultOk
                                                                                          : kResultFalse;
    }
    tresult registerTimer(Linux::ITimerHandler* handler, uint64) override
    {
        timers.push_back(handler);
        return kResultOk;
    }
    tresult unregisterTimer(Linux::ITimerHandler* handler) override
    {
        return std::erase(timers, handler) ? kResultOk : kResultFalse;
    }
    void fire()
    {
        for (auto* t : std::vector<Linux::ITimerHandler*>(timers))
            t->onTimer();
        for (auto h : std::vector<std::pair<Linux::IEventHandler*, int32>>(handlers))
            h.first->onFDIsSet(h.second);
    }

    bool offerRunLoop = true;
    std::vector<ViewRect> resizes;
    std::vector<Linux::ITimerHandler*> timers;
    std::vector<std::pair<Linux::IEventHandler*, int32>> handlers;
};

class EditRecorder : public q3host::Vst3ComponentHandler
{
  public:
    tresult beginEdit(Vst::ParamID id) override
    {
        log.push_back("begin " + std::to_string(id));
        return kResultOk;
    }
    tresult performEdit(Vst::ParamID id, Vst::ParamValue) override
    {
        log.push_back("perform " + std::to_string(id));
        return kResultOk;
    }
    tresult endEdit(Vst::ParamID id) override
    {
        log.push_back("end " + std::to_string(id));
        return kResultOk;
    }
    std::vector<std::string> log;
};

struct Vst3View : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE(rig.initialized);
        view = static_cast<HB_VST3_ViewInterface*>(rig.processor->createView("editor"));
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override
    {
        if (view) view->release();
    }
    // the first engine parameter, not complex, whose automatable flag is as asked
    const HB_parameter* findPlain(bool automatable)
    {
        for (int32_t i = 0; i < view->getNumParameters(); ++i)
        {
            const HB_parameter* p = view->getParamInfo(i, false);
            if (p && (p->type & 0xFF) != k_complex && (p->type & 0xFF) != k_meter &&
                ((p->flags & kParamFlagAutomatable) != 0) == automatable)
                return p;
        }
        return nullptr;
    }

    // the editors open the preset database and scan the user's folders: each test has its own
    TempFolder home;
    ScopedXdgFolders xdg{home.path()};
    vst3test::ProcessorRig rig;
    HB_VST3_ViewInterface* view = nullptr;
};

long vst3ViewResidentKb()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

} // namespace

TEST_F(Vst3View, OneViewPerProcessorAnsweringItsInterfaces)
{
    IPlugView* again = rig.processor->createView("editor");
    EXPECT_EQ(again, view);
    again->release();
    EXPECT_EQ(rig.processor->createView("other"), nullptr);
    void* scale = nullptr;
    TUID id;
    writeId(IPlugViewContentScaleSupport::iid, id);
    ASSERT_EQ(view->queryInterface(id, &scale), kResultOk);
    EXPECT_EQ(static_cast<IPlugViewContentScaleSupport*>(scale)->setContentScaleFactor(2.f), kResultFalse);
    static_cast<IPlugViewContentScaleSupport*>(scale)->release();
    writeId(Vst::IEditController::iid, id);
    void* none = &id;
    EXPECT_EQ(view->queryInterface(id, &none), kNoInterface);
    EXPECT_EQ(none, nullptr);
}

TEST_F(Vst3View, OnlyTheX11EmbedWindowIsSupported)
{
    const struct
    {
        const char* type;
        tresult answer;
    } cases[] = {{"X11EmbedWindowID", kResultTrue},  {"NSView", kResultFalse}, {"HWND", kResultFalse},
                 {"x11embedwindowid", kResultFalse}, {"", kResultFalse},       {nullptr, kResultFalse}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(view->isPlatformTypeSupported(c.type), c.answer) << (c.type ? c.type : "null");
        if (c.answer != kResultTrue)
        {
            EXPECT_EQ(view->attached(reinterpret_cast<void*>(uintptr_t{42}), c.type), kResultFalse);
            EXPECT_FALSE(view->isAttached());
        }
    }
}

TEST_F(Vst3View, SizeFollowsTheHostsOnSizeAndLogsItsEdges)
{
    ViewRect r{};
    ASSERT_EQ(view->getSize(&r), kResultOk);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 1200);
    EXPECT_EQ(r.bottom, 600);
    LogCapture log;
    ViewRect host{10, 20, 110, 220};
    EXPECT_EQ(view->onSize(&host), kResultOk);
    EXPECT_TRUE(log.contains("onSize. 10 110 20 220"));
    ASSERT_EQ(view->getSize(&r), kResultOk);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.right, 110);
    EXPECT_EQ(r.bottom, 220);
    EXPECT_EQ(view->canResize(), kResultFalse);
    EXPECT_EQ(view->getSize(nullptr), kInvalidArgument);
}

TEST_F(Vst3View, TheFrameIsHeldOnceAndGivenBack)
{
    ViewTestFrame frame;
    view->setFrame(&frame);
    view->setFrame(&frame);
    EXPECT_EQ(frame.references(), 2);
    view->setFrame(nullptr);
    EXPECT_EQ(frame.references(), 1);
    // without an editor resize still asks the frame, and a removed without attached only logs
    view->setFrame(&frame);
    LogCapture log;
    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_TRUE(log.contains("but there is no cocoaview"));
    EXPECT_EQ(view->removed(), kResultOk);
    view->setFrame(nullptr);
    EXPECT_EQ(frame.references(), 1);
}

TEST_F(Vst3View, KeyCodesGiveTheirCharactersAndModifiersTheEditorsBits)
{
    const struct
    {
        int16 code;
        char16 character;
    } keys[] = {{KEY_LEFT, 28},  {KEY_RIGHT, 29}, {KEY_UP, 30},     {KEY_DOWN, 31},
                {KEY_BACK, 8},   {KEY_DELETE, 8}, {KEY_RETURN, 13}, {KEY_ESCAPE, 27},
                {KEY_SPACE, 32}, {KEY_F1, 'g'},   {KEY_F5, 'h'},    {VKEY_FIRST_ASCII, '0'},
                {137, '9'},      {KEY_ALT, 0},    {74, 0},          {75, 0},
                {-3, 0},         {300, 0}};
    for (const auto& k : keys)
        EXPECT_EQ(HB_VST3_ViewInterface::characterOfKeyCode(k.code), k.character) << k.code;
    const struct
    {
        int16 modifiers;
        uint32_t bits;
    } mods[] = {{0, 0},
                {kShiftKey, 1},
                {kControlKey, 2},
                {kAlternateKey, 4},
                {kCommandKey, 8},
                {kShiftKey | kCommandKey, 9},
                {kShiftKey | kAlternateKey | kCommandKey | kControlKey, 15}};
    for (const auto& m : mods)
        EXPECT_EQ(HB_VST3_ViewInterface::editorModifiers(m.modifiers), m.bits) << m.modifiers;
    // no editor takes a key: Alt is still answered as handled, every other key not
    EXPECT_EQ(view->onKeyDown(0, KEY_ALT, 0), kResultOk);
    EXPECT_EQ(view->onKeyDown('a', 0, 0), kResultFalse);
    EXPECT_EQ(view->onKeyDown(0, KEY_LEFT, kShiftKey), kResultFalse);
    EXPECT_EQ(view->onKeyUp(0, KEY_LEFT, 0), kResultFalse);
}

TEST_F(Vst3View, OnlyAutomatableEditsReachTheHost)
{
    EditRecorder recorder;
    rig.processor->setComponentHandler(&recorder);
    view->Initialize(nullptr);
    const HB_parameter* automatable = findPlain(true);
    const HB_parameter* internal = findPlain(false);
    ASSERT_NE(automatable, nullptr);
    ASSERT_NE(internal, nullptr);
    const float middle = 0.5f * (automatable->minValue + automatable->maxValue);
    view->setParameterGesture(automatable->paramNumber, true);
    view->view_setParameter(automatable->paramNumber, &middle);
    view->setParameterGesture(automatable->paramNumber, false);
    const std::string id = std::to_string(automatable->publishedNumber);
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"begin " + id, "perform " + id, "end " + id}));
    EXPECT_NEAR(rig.processor->getEngine()->getParameterValue(automatable->paramNumber, false), middle,
                1e-4f * (1.f + std::fabs(middle)));
    recorder.log.clear();
    const float value = internal->minValue;
    view->setParameterGesture(internal->paramNumber, true);
    view->view_setParameter(internal->paramNumber, &value);
    view->setParameterGesture(internal->paramNumber, false);
    EXPECT_TRUE(recorder.log.empty());
    // an index the tables lack reaches nobody
    view->view_setParameter(view->getNumParameters() + 5, &value);
    view->view_setParameter(-1, &value);
    EXPECT_TRUE(recorder.log.empty());
    rig.processor->setComponentHandler(&rig.handler);
}

// A handler of a host that offers no IComponentHandler2: the editor never asks it to set dirty.
class HandlerWithoutDirty : public q3host::Vst3ComponentHandler
{
  public:
    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (sameId(iid, Vst::IComponentHandler2::iid)) return kNoInterface;
        return q3host::Vst3ComponentHandler::queryInterface(iid, obj);
    }
};

// An edit of a value the host is not shown marks its project unsaved once the editor's tick comes,
// once for every edit of that tick; a value set to what it was, or a host without
// IComponentHandler2, gets no mark.
TEST_F(Vst3View, AnUnpublishedEditMarksTheHostsProjectUnsavedOnceATick)
{
    view->Initialize(nullptr);
    const HB_parameter* unpublished = nullptr;
    for (int32_t i = 0; i < view->getNumParameters() && !unpublished; ++i)
    {
        const HB_parameter* p = view->getParamInfo(i, false);
        const uint32_t kind = p ? p->type & 0xFF : 0;
        if (p && kind == k_float && !(p->flags & (kParamFlagAutomatable | kParamFlagHidden | kParamFlagNoKeyboard)) &&
            p->maxValue > p->minValue)
            unpublished = p;
    }
    ASSERT_NE(unpublished, nullptr);
    const float low = unpublished->minValue, high = unpublished->maxValue;
    view->view_setParameter(unpublished->paramNumber, &low);
    view->onEditorTimer();
    const int before = rig.handler.edits.dirtyMarks();
    view->view_setParameter(unpublished->paramNumber, &high);
    view->view_setParameter(unpublished->paramNumber, &low);
    view->view_setParameter(unpublished->paramNumber, &high);
    EXPECT_EQ(rig.handler.edits.dirtyMarks(), before) << "not before the tick";
    view->onEditorTimer();
    EXPECT_EQ(rig.handler.edits.dirtyMarks(), before + 1) << "three steps, one tick";
    view->onEditorTimer();
    view->view_setParameter(unpublished->paramNumber, &high);
    view->onEditorTimer();
    EXPECT_EQ(rig.handler.edits.dirtyMarks(), before + 1) << "an idle tick and an unchanged value";
    EXPECT_TRUE(rig.handler.edits.counts().empty()) << "the host saw an edit of a value it is not shown";

    HandlerWithoutDirty plain;
    rig.processor->setComponentHandler(&plain);
    view->view_setParameter(unpublished->paramNumber, &low);
    view->onEditorTimer();
    EXPECT_EQ(plain.edits.dirtyMarks(), 0);
    rig.processor->setComponentHandler(&rig.handler);
}

// The editor shows what the engine shows: a filter's type by name and its cutoff as a frequency.
TEST_F(Vst3View, TheEditorTakesTheEnginesTextsOfNamedAndModuleShownValues)
{
    view->Initialize(nullptr);
    HB_AudioMan& engine = *rig.processor->getEngine();
    const HB_parameter* mode = view->findParameter("Filter6", "Mode");
    const HB_parameter* cutoff = view->findParameter("Filter6", "Cut");
    ASSERT_NE(mode, nullptr);
    ASSERT_NE(cutoff, nullptr);
    EXPECT_EQ(view->getValueStringForValue(mode->paramNumber, HB_ParamValue::fromFloat(1.f), 0).toString(),
              "Linear LP 12 dB");
    EXPECT_EQ(view->getValueStringForValue(cutoff->paramNumber, HB_ParamValue::fromFloat(69.f), 0).toString(),
              engine.getValueStringForValue(cutoff->paramNumber, HB_ParamValue::fromFloat(69.f), 0).toString());
    EXPECT_EQ(view->getCustomValueString(view->getNumParameters() + 3, 1.f, 0).toString(), "");
}

TEST_F(Vst3View, OpeningTheEditorAgainCopiesTheTablesAfresh)
{
    EXPECT_EQ(view->getNumParameters(), 0);
    EXPECT_EQ(view->getParamInfo(0, false), nullptr);
    view->Initialize(nullptr);
    HB_AudioMan& engine = *rig.processor->getEngine();
    const int32_t parameters = view->getNumParameters();
    EXPECT_EQ(parameters, engine.getNumParameters(false));
    EXPECT_EQ(view->getNumModules(), engine.getNumModules());
    view->Initialize(nullptr);
    EXPECT_EQ(view->getNumParameters(), parameters);
    // every automatable published id leads back to its parameter
    for (int32_t published = 0; published < view->getNumAutomatable(); ++published)
        if (const HB_parameter* p = view->getParamInfo(published, true))
        {
            EXPECT_EQ(p->publishedNumber, published);
        }
    // the modulator base: the widest modulation-source selector, the first of equally wide ones
    int32_t widest = -1;
    float range = 0.f;
    for (int32_t i = 0; i < parameters; ++i)
    {
        const HB_parameter* p = engine.getParamInfo(i, false);
        if (p && (p->flags & kParamFlagModSource) && (p->type & 0xFF) == k_int &&
            p->maxValue - p->minValue > range)
        {
            range = p->maxValue - p->minValue;
            widest = i;
        }
    }
    EXPECT_EQ(view->getModulatorBaseIndex(), widest);
    if (widest >= 0)
    {
        EXPECT_NE(view->getModulatorList(), nullptr);
    }
}

// The editor reads a value from the engine's word where the engine keeps one: every parameter
// reads as the engine's own read, on each opening of the editor, and nothing is read of an engine
// that went.
TEST_F(Vst3View, EveryValueReadsAsTheEnginesReadWhateverMovedIt)
{
    HB_AudioMan& engine = *rig.processor->getEngine();
    int32_t size = 0;
    const char* state = engine.getStateInfo(&size, 0, nullptr);
    ASSERT_NE(state, nullptr);
    const std::string opening(state, static_cast<size_t>(size));
    view->Initialize(nullptr);
    valueread::expectEnginesReads(engine, *view, true, "opened");
    valueread::expectReadsFollowHostAndMeters(engine, *view, true);
    view->Initialize(nullptr);
    EXPECT_TRUE(view->setStateInfo(opening.data(), static_cast<int32_t>(opening.size()), "Presets", 0));
    valueread::expectEnginesReads(engine, *view, true, "reopened, the opening's state loaded");
    // a host may end the engine and keep the view
    const int32_t count = view->getNumParameters();
    rig.processor->terminate();
    for (int32_t i = 0; i < count; ++i)
        EXPECT_EQ(view->getParameterValueBits(i), 0.f) << "after the engine went: " << i;
}

// A state the engine refuses is answered false, so the preset list keeps its current preset.
TEST_F(Vst3View, ARefusedStateIsNotReportedAsLoaded)
{
    view->Initialize(nullptr);
    HB_AudioMan& engine = *rig.processor->getEngine();
    int32_t size = 0;
    const char* state = engine.getStateInfo(&size, 0, nullptr);
    ASSERT_NE(state, nullptr);
    std::string text(state, static_cast<size_t>(size));
    EXPECT_TRUE(view->setStateInfo(text.data(), static_cast<int32_t>(text.size()), "Presets", 0));
    const size_t check = text.find("#Check=");
    ASSERT_NE(check, std::string::npos);
    text[check + 7] = text[check + 7] == '9' ? '8' : '9'; // the length the check line gives is wrong
    EXPECT_FALSE(view->setStateInfo(text.data(), static_cast<int32_t>(text.size()), "Presets", 0));
}

TEST_F(Vst3View, TheProgramFileImageWrapsTheState)
{
    HB_AudioMan& engine = *rig.processor->getEngine();
    int32_t size = 0;
    ASSERT_NE(engine.getStateInfo(&size, 0, nullptr), nullptr);
    const std::vector<uint8_t> image = view->getNativePresetData(nullptr);
    ASSERT_EQ(image.size(), static_cast<size_t>(size) + 60);
    const auto word = [&](size_t at)
    {
        return uint32_t{image[at]} << 24 | uint32_t{image[at + 1]} << 16 | uint32_t{image[at + 2]} << 8 |
               image[at + 3];
    };
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data()), 4), "CcnK");
    EXPECT_EQ(word(4), static_cast<uint32_t>(size) + 52);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data()) + 8, 4), "FPCh");
    EXPECT_EQ(word(12), 1u);
    EXPECT_EQ(word(16), static_cast<uint32_t>(engine.getPluginID()));
    EXPECT_EQ(word(24), static_cast<uint32_t>(engine.getNumParameters(true)));
    EXPECT_STREQ(reinterpret_cast<const char*>(image.data()) + 28, "init"); // no "Presets" list
    EXPECT_EQ(word(56), static_cast<uint32_t>(size));
}

TEST_F(Vst3View, TheProcessorGoingFirstLeavesAViewThatAnswersAlone)
{
    IPlugView* kept = rig.processor->createView("editor");
    rig.processor->terminate();
    rig.processor->release(); // gone: the rig ends a fresh one instead
    rig.processor = new vst3test::TestProcessor();
    ViewRect r{};
    EXPECT_EQ(kept->getSize(&r), kResultOk);
    EXPECT_EQ(kept->attached(reinterpret_cast<void*>(uintptr_t{42}), "X11EmbedWindowID"), kResultFalse);
    EXPECT_EQ(kept->removed(), kResultOk);
    kept->release();
    view->release();
    view = nullptr;
}

// --- with an X display ---

struct Vst3ViewX11 : Vst3View
{
    void SetUp() override
    {
        Vst3View::SetUp();
        if (HasFatalFailure()) return;
        X11_REQUIRE(screen);
    }
    tresult attach()
    {
        view->setFrame(&frame);
        return view->attached(reinterpret_cast<void*>(static_cast<uintptr_t>(screen.parentId())),
                              "X11EmbedWindowID");
    }

    x11test::HostRig screen{1200, 600};
    ViewTestFrame frame;
};

// The first round's editor waits for its first tick, which makes the preset lists and with them
// the folder watches the process keeps: what stays open after it lives for the process. A later
// round ticks only when the machine makes it slower than the first tick's delay, and must leave
// nothing either way.
TEST_F(Vst3ViewX11, AttachedAndRemovedAHundredTimesLeaveNothingWithTheHost)
{
    std::map<int, std::string> descriptorsBefore;
    long residentBefore = 0;
    std::map<std::string, long> resourcesBefore;
    for (int round = 0; round < 100; ++round)
    {
        ASSERT_EQ(attach(), kResultOk) << round;
        EXPECT_TRUE(view->isAttached());
        EXPECT_EQ(attach(), kResultFalse) << "a second attach is refused"; // and keeps the first editor
        EXPECT_EQ(frame.timers.size(), 1u) << round;
        EXPECT_EQ(frame.handlers.size(), 1u) << round;
        if (round == 0) std::this_thread::sleep_for(HB_X11_ViewMan::kFirstTickDelay + std::chrono::milliseconds(50));
        frame.fire();
        EXPECT_EQ(view->removed(), kResultOk);
        EXPECT_FALSE(view->isAttached());
        EXPECT_TRUE(frame.timers.empty()) << round;
        EXPECT_TRUE(frame.handlers.empty()) << round;
        EXPECT_EQ(frame.references(), 1) << round; // the frame and its run loop were given back
        if (round == 0)
        {
            descriptorsBefore = openDescriptors();
            residentBefore = vst3ViewResidentKb();
            resourcesBefore = screen.serverResources();
        }
    }
    const std::map<int, std::string> descriptorsAfter = openDescriptors();
    EXPECT_EQ(descriptorsAfter.size(), descriptorsBefore.size())
        << "descriptors go with each editor; opened since the first round:\n"
        << descriptorsOpenedSince(descriptorsBefore, descriptorsAfter);
    screen.host.sync();
    EXPECT_EQ(screen.serverResources(), resourcesBefore) << "windows, pixmaps, GCs and connections go with each editor";
    const long growth = vst3ViewResidentKb() - residentBefore;
    std::printf("resident memory after 99 more attach/remove cycles: %+ld kB\n", growth);
    ASSERT_FALSE(frame.resizes.empty());
    EXPECT_EQ(frame.resizes.back().right, 1200);
    EXPECT_EQ(frame.resizes.back().bottom, 600);
}

// The sleeping engine's owed steps of the voice it shows are taken at an attached editor's frame,
// so what the editor reads of that voice lags by one frame at most; with the view removed nothing
// reads it, and the steps stay owed longer.
TEST_F(Vst3ViewX11, TheSleepingEngineKeepsAnAttachedEditorsValuesAFrameBehind)
{
    constexpr int32_t kBlock = 256;
    constexpr int32_t kFrame = 48000 / HB_SilenceGate::kStepsPerSecond;
    ProcessSetup setup{kRealtime, kSample32, kBlock, 48000.0};
    ASSERT_EQ(rig.processor->setupProcessing(setup), kResultOk);
    rig.processor->setActive(1);
    const HB_SilenceGate& gate = rig.processor->engine().getSilenceGate();
    // silence until the engine sleeps, then the most audio whose steps stay owed after a block,
    // over a fifth of a second
    const auto mostOwedAsleep = [&]
    {
        rig.process(kBlock);
        for (int32_t b = 0; b < 32 * 48000 / kBlock && !gate.isAsleep(); ++b)
            rig.process(kBlock);
        int32_t most = 0;
        for (int32_t b = 0; b < 48000 / 5 / kBlock; ++b)
        {
            rig.process(kBlock);
            most = std::max(most, gate.getOwedBlocks() * kBlock);
        }
        return gate.isAsleep() ? most : -1;
    };
    EXPECT_GT(mostOwedAsleep(), kFrame) << "no view attached";
    ASSERT_EQ(attach(), kResultOk);
    const int32_t attached = mostOwedAsleep();
    EXPECT_TRUE(attached >= 0 && attached <= kFrame) << attached;
    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_GT(mostOwedAsleep(), kFrame) << "removed";
}

TEST_F(Vst3ViewX11, TheEditorPaintsTheSkinThroughTheRunLoop)
{
    LogCapture log;
    ASSERT_EQ(attach(), kResultOk);
    // the skin's knobs have their class: the reader builds them without the registry's warning
    EXPECT_FALSE(log.contains("NO SUCH CONTROL TYPE INFO KNOWN: Knob"));
    std::this_thread::sleep_for(HB_X11_ViewMan::kFirstTickDelay + std::chrono::milliseconds(50));
    frame.fire();
    screen.host.sync();
    const std::vector<uint32_t> pixels = screen.parent->readPixels({0, 0, 1200, 600});
    ASSERT_EQ(pixels.size(), 1200u * 600u);
    const auto* rgba = reinterpret_cast<const uint8_t*>(&pixels[75 * 1200 + 600]);
    EXPECT_EQ(rgba[0], 0x34); // inside Osc1's panel, in the voice rack
    EXPECT_EQ(rgba[1], 0x41);
    EXPECT_EQ(rgba[2], 0x50);
    // the picture to look at shows the panels at rest: ticks over more than the opening glides
    for (int round = 0; round < 16; ++round)
    {
        frame.fire();
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    screen.host.sync();
    screen.saveScreen("vst3-editor-default-skin.png", 0, 0, 1200, 600);
    EXPECT_EQ(view->removed(), kResultOk);
    // the host without a run loop: the editor still opens, nothing is registered
    frame.offerRunLoop = false;
    ASSERT_EQ(attach(), kResultOk);
    EXPECT_TRUE(frame.timers.empty());
    EXPECT_EQ(view->removed(), kResultOk);
}

// A complex value the engine changed reaches its control at the attached editor's next tick.
TEST_F(Vst3ViewX11, AComplexValueTheEngineChangedReachesItsControlAtTheNextTick)
{
    ASSERT_EQ(attach(), kResultOk);
    HB_ViewMan* viewMan = view->getViewMan();
    ASSERT_NE(viewMan, nullptr);
    complexrelay::expectEngineBlockReachesItsControl(*rig.processor->getEngine(), *view, *viewMan);
    EXPECT_EQ(view->removed(), kResultOk);
}

// Messages and complex values the engine leaves while the attached editor rests reach it at the next
// tick.
TEST_F(Vst3ViewX11, WhatTheEngineLeavesTheRestingEditorReachesItAtTheNextTick)
{
    ASSERT_EQ(attach(), kResultOk);
    HB_ViewMan* viewMan = view->getViewMan();
    ASSERT_NE(viewMan, nullptr);
    editornews::expectNewsWrittenAtRestIsSeenNextTick(*rig.processor->getEngine(), *view, *viewMan);
    EXPECT_EQ(view->removed(), kResultOk);
}

// --- the idle editor's sleeping timers: each wakes when what it shows moves ---

namespace
{

// the editor's tick as the host's timer gives it, past the first tick's delay
void tickEditor(HB_VST3_ViewInterface& view, int ticks = 1)
{
    auto* viewMan = static_cast<HB_X11_ViewMan*>(view.getViewMan());
    for (int i = 0; i < ticks && viewMan; ++i)
        viewMan->onViewTimer(HB_X11_ViewMan::Clock::now() + std::chrono::seconds(1));
}

template <class Control> Control* findControl(HB_VST3_ViewInterface& view, const char* name)
{
    auto* viewMan = static_cast<HB_X11_ViewMan*>(view.getViewMan());
    HB_ViewControl* root = viewMan ? viewMan->getRootControl() : nullptr;
    return root ? dynamic_cast<Control*>(root->findByName(name)) : nullptr;
}

// One block with a note on (velocity > 0) or off from the host.
void playNote(vst3test::ProcessorRig& rig, int16 pitch, float velocity)
{
    q3host::Vst3EventList events;
    Vst::Event e{};
    e.type = velocity > 0.f ? Vst::Event::kNoteOnEvent : Vst::Event::kNoteOffEvent;
    if (velocity > 0.f)
        e.noteOn = {0, pitch, 0.f, velocity, 0, -1};
    else
        e.noteOff = {0, pitch, 0.f, -1, 0.f};
    events.addEvent(e);
    rig.process(256, nullptr, &events);
}

// Wheel steps over the scroll view holding control until the control shows whole in it.
bool scrollIntoView(HB_VST3_ViewInterface& view, const HB_ViewControl& control, const char* scrollName)
{
    auto* viewMan = static_cast<HB_X11_ViewMan*>(view.getViewMan());
    auto* scroll = findControl<HB_ViewControl>(view, scrollName);
    if (!viewMan || !scroll) return false;
    const HB_Rect& s = scroll->getBounds();
    const vecT<float> over{s.x + s.w - 4.f, s.y + s.h * 0.5f};
    for (int step = 0; step < 200; ++step)
    {
        const HB_Rect& b = control.getBounds();
        if (b.y >= s.y && b.y + b.h <= s.y + s.h) return true;
        viewMan->handleMouseWheel(over, 0, 0.f, b.y < s.y ? 1.f : -1.f, 0);
        tickEditor(view, 3);
    }
    return false;
}

// The selector's curve `index` as the engine holds it, its first point moved to the other half, and
// the curve's parameter; no parameter when the selector's module has none of that name.
struct ChangedCurve
{
    const HB_parameter* parameter = nullptr;
    UnoSpline::Array curve;
};
ChangedCurve changedCurve(HB_AudioMan& engine, HB_View_Interface& bridge,
                          const HB_View_UnoSplineSelect& selector, int index)
{
    const ModuleDescriptor& descriptor = selector.getDescriptor();
    const std::string module(descriptor.curveModule,
                             strnlen(descriptor.curveModule, sizeof descriptor.curveModule));
    ChangedCurve changed;
    changed.parameter = bridge.findParameter(module.c_str(), ("Curve" + std::to_string(index + 1)).c_str());
    if (!changed.parameter) return changed;
    std::memcpy(static_cast<void*>(&changed.curve),
                engine.getParameterValueComplex(changed.parameter->paramNumber), sizeof changed.curve);
    if (changed.curve.pointCount() < 2) return ChangedCurve{};
    changed.curve.points[0].XY.y = changed.curve.points[0].XY.y > 0.5f ? 0.1f : 0.9f;
    changed.curve.sanitize();
    return changed;
}

// Wakes the control and ticks until it falls asleep again: a sleep that begins now, so no timed
// end of it wakes the control in the next few ticks.
bool tickUntilFreshSleep(HB_VST3_ViewInterface& view, HB_ViewControl& control)
{
    control.wakeTimer();
    for (int tick = 0; tick < 100; ++tick)
    {
        tickEditor(view);
        if (control.isTimerAsleep()) return true;
    }
    return false;
}

} // namespace

// The idle editor's keyboard and scope sleep on the engine's words; a key the host holds lights
// the keyboard in the tick after its block, and the scope draws the note's trace.
TEST_F(Vst3ViewX11, AKeyHeldFromTheHostWakesTheSleepingKeyboardAndScope)
{
    Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, 256, 48000.0};
    ASSERT_EQ(rig.processor->setupProcessing(setup), kResultOk);
    rig.processor->setActive(1);
    rig.process(256);
    ASSERT_EQ(attach(), kResultOk);
    tickEditor(*view, 60);
    auto* keyboard = findControl<HB_View_KeyboardV2>(*view, "VoiceKeyboard");
    auto* scope = findControl<HB_View_DataGraph>(*view, "VoiceScope");
    ASSERT_NE(keyboard, nullptr);
    ASSERT_NE(scope, nullptr);
    ASSERT_TRUE(keyboard->isTimerAsleep() && scope->isTimerAsleep()) << "nothing moves: both sleep";
    const int32_t redrawsBefore = scope->getRedrawRequests();

    playNote(rig, 60, 0.8f);
    tickEditor(*view);
    EXPECT_TRUE(keyboard->isShown(60)) << "the held key shows in the next tick";
    for (int block = 0; block < 8; ++block)
    {
        rig.process(256);
        tickEditor(*view);
    }
    EXPECT_GT(scope->getRedrawRequests(), redrawsBefore) << "the scope draws the note";

    tickEditor(*view, 60);
    ASSERT_TRUE(keyboard->isTimerAsleep()) << "the key held and nothing else moving: asleep again";
    playNote(rig, 60, 0.f);
    tickEditor(*view);
    EXPECT_FALSE(keyboard->isShown(60)) << "the released key goes in the next tick";
    view->removed();
    rig.processor->setActive(0);
}

// A value changed in the engine behind the sleeping scope's back (its grid, as a state load or a
// modulation changes it, with no message) is drawn by the scope's next forced redraw, as by a scope
// that never slept: within the 120 ticks between two of them.
TEST_F(Vst3ViewX11, AGridLevelChangedInTheEngineIsDrawnByTheSleepingScope)
{
    ASSERT_EQ(attach(), kResultOk);
    auto* scope = findControl<HB_View_DataGraph>(*view, "VoiceScope");
    ASSERT_NE(scope, nullptr);
    const HB_parameter* grid = scope->getParamInfo(HB_View_DataGraph::kPortGridLevel);
    ASSERT_NE(grid, nullptr);
    tickEditor(*view, 130);
    ASSERT_TRUE(scope->isTimerAsleep());
    const int32_t redrawsBefore = scope->getRedrawRequests();
    tickEditor(*view, 130);
    ASSERT_EQ(scope->getRedrawRequests(), redrawsBefore) << "unchanged inputs draw nothing";

    HB_AudioMan& engine = *rig.processor->getEngine();
    const float level = engine.getParameterValue(grid->paramNumber, false);
    engine.setParameterValue(grid->paramNumber, false,
                             level == grid->maxValue ? grid->minValue : grid->maxValue);
    tickEditor(*view, 121);
    EXPECT_GT(scope->getRedrawRequests(), redrawsBefore);
    view->removed();
}

// The idle curve selector sleeps; a curve's dot dragged along its line (the pointer held still
// long enough for it to fall asleep again) moves the curve's preview after it, gliding there from
// the tick after the painting, as a selector that never slept does.
TEST_F(Vst3ViewX11, APreviewGlidesAfterACurveDraggedOnTheSleepingSelector)
{
    ASSERT_EQ(attach(), kResultOk);
    auto* viewMan = static_cast<HB_X11_ViewMan*>(view->getViewMan());
    auto* selector = findControl<HB_View_UnoSplineSelect>(*view, "Osc1VCurveSelect");
    ASSERT_NE(selector, nullptr);
    tickEditor(*view, 60); // the rack's members in their places
    ASSERT_TRUE(scrollIntoView(*view, *selector, "VoiceRackScroll"));
    tickEditor(*view, 300); // its previews filled
    ASSERT_TRUE(selector->isTimerAsleep()) << "every preview filled and current: it sleeps";
    const std::vector<int> used = selector->listUsedCurves();
    ASSERT_GE(used.size(), 2u);
    const int dragged = used.back();
    const float targetBefore = selector->targetX(dragged);

    const vecT<float> dot = selector->dotPosition(dragged);
    viewMan->handleMouseDown(dot, 0);
    tickEditor(*view, 20);
    ASSERT_TRUE(selector->isTimerAsleep()) << "the pointer held still: asleep again";
    const vecT<float> middle{selector->getBounds().x + selector->getBounds().w * 0.5f, dot.y};
    viewMan->handleMouseDrag(middle);
    tickEditor(*view); // painted: the preview's place follows the dot
    EXPECT_NE(selector->targetX(dragged), targetBefore);
    tickEditor(*view);
    EXPECT_NE(selector->previewRect(dragged).x, targetBefore) << "the glide starts in the next tick";
    tickEditor(*view, 20);
    EXPECT_EQ(selector->previewRect(dragged).x, selector->targetX(dragged)) << "and ends there";
    viewMan->handleMouseUp(middle);
    tickEditor(*view, 20);
    EXPECT_TRUE(selector->isTimerAsleep()) << "the drag over and the glide done: asleep again";
    view->removed();
}

// Both curve controls of an oscillator sleep; the host then loads curves and positions (the engine
// written, the editor told to refresh, as a state load does): in the tick that takes the refresh,
// the selector shows the loaded curve's preview and the newly selected curve, and the curve editor
// edits that curve.
TEST_F(Vst3ViewX11, CurvesTheHostLoadsAreShownByTheSleepingCurveControls)
{
    ASSERT_EQ(attach(), kResultOk);
    auto* viewMan = static_cast<HB_X11_ViewMan*>(view->getViewMan());
    auto* selector = findControl<HB_View_UnoSplineSelect>(*view, "Osc1VCurveSelect");
    auto* editor = findControl<HB_UnorderedSplineEditor>(*view, "Osc1VCurves");
    ASSERT_NE(selector, nullptr);
    ASSERT_NE(editor, nullptr);
    tickEditor(*view, 300);
    ASSERT_TRUE(selector->isTimerAsleep());
    ASSERT_TRUE(editor->isTimerAsleep()) << "nothing waits for the curve editor: it sleeps";
    const std::vector<int> used = selector->listUsedCurves();
    ASSERT_GE(used.size(), 2u);
    const int loaded = used.back();
    ASSERT_NE(selector->getSelectedCurve(), loaded);

    HB_AudioMan& engine = *rig.processor->getEngine();
    HB_View_Interface& bridge = *viewMan->getViewInterface();
    const ModuleDescriptor& descriptor = selector->getDescriptor();
    const std::string module(descriptor.curveModule,
                             strnlen(descriptor.curveModule, sizeof descriptor.curveModule));
    const auto [curveParameter, curve] = changedCurve(engine, bridge, *selector, loaded);
    const HB_parameter* positionsParameter =
        bridge.findParameter(module.c_str(), descriptor.positionsParameter);
    ASSERT_NE(curveParameter, nullptr);
    ASSERT_NE(positionsParameter, nullptr);
    std::vector<CurveEntry> positions(static_cast<size_t>(positionsParameter->maxValue) / sizeof(CurveEntry));
    ASSERT_GT(positions.size(), static_cast<size_t>(loaded));
    std::memcpy(positions.data(), engine.getParameterValueComplex(positionsParameter->paramNumber),
                positions.size() * sizeof(CurveEntry));
    for (size_t i = 0; i < positions.size(); ++i)
        positions[i].flags = i == static_cast<size_t>(loaded) ? positions[i].flags | CurveEntry::kSelected
                                                              : positions[i].flags & ~CurveEntry::kSelected;
    engine.setParameterValueComplex(curveParameter->paramNumber, &curve, sizeof curve);
    engine.setParameterValueComplex(positionsParameter->paramNumber, positions.data(),
                                    static_cast<int32_t>(positions.size() * sizeof(CurveEntry)));
    ASSERT_TRUE(tickUntilFreshSleep(*view, *selector));
    viewMan->requestParameterRefresh();
    tickEditor(*view); // as by controls that never sleep, in the tick that takes the refresh

    EXPECT_EQ(selector->getSelectedCurve(), loaded);
    const std::vector<vecT<float>> expected = HB_View_UnoSplineSelect::buildPreviewPolyline(curve);
    ASSERT_GT(selector->getPolylineCount(), loaded);
    const std::vector<vecT<float>>& shown = selector->polyline(loaded);
    ASSERT_EQ(shown.size(), expected.size()) << "the preview shows the loaded curve";
    for (size_t i = 0; i < shown.size(); ++i)
        EXPECT_TRUE(shown[i].x == expected[i].x && shown[i].y == expected[i].y) << i;
    EXPECT_EQ(editor->getSelectedCurve(), loaded) << "the curve editor takes the loaded selection";
    EXPECT_FALSE(UnoSpline::Array::isDifferent(editor->getEditCurve(), curve))
        << "and edits the loaded curve";
    view->removed();
}

// Scrolled out of the window, the idle curve selector rests however long it stays there. The
// module meanwhile rewrites the selected curve behind its back: in the tick after a flick of the
// wheel brings the selector into view, its preview shows that curve, as by a selector that never
// rested.
TEST_F(Vst3ViewX11, ASelectorScrolledIntoViewShowsTheCurveWrittenWhileItRested)
{
    ASSERT_EQ(attach(), kResultOk);
    auto* viewMan = static_cast<HB_X11_ViewMan*>(view->getViewMan());
    auto* selector = findControl<HB_View_UnoSplineSelect>(*view, "Osc1VCurveSelect");
    auto* scroll = findControl<HB_ViewControl>(*view, "VoiceRackScroll");
    ASSERT_NE(selector, nullptr);
    ASSERT_NE(scroll, nullptr);
    tickEditor(*view, 300); // its previews filled
    const HB_Rect& s = scroll->getBounds();
    ASSERT_GE(selector->getBounds().y, s.y + s.h) << "below the rack's shown part";
    ASSERT_TRUE(tickUntilFreshSleep(*view, *selector));
    tickEditor(*view, 100);
    EXPECT_TRUE(selector->isTimerAsleep()) << "out of the window it rests";

    const int selected = selector->getSelectedCurve();
    ASSERT_GE(selected, 0);
    HB_AudioMan& engine = *rig.processor->getEngine();
    const auto [curveParameter, curve] =
        changedCurve(engine, *viewMan->getViewInterface(), *selector, selected);
    ASSERT_NE(curveParameter, nullptr);
    // in place, as the module's own code rewrites it: no value reaches the selector's port
    std::memcpy(const_cast<void*>(engine.getParameterValueComplex(curveParameter->paramNumber)), &curve,
                sizeof curve);
    tickEditor(*view, 3);
    ASSERT_TRUE(selector->isTimerAsleep());

    const std::vector<vecT<float>> expected = HB_View_UnoSplineSelect::buildPreviewPolyline(curve);
    // a quick flick: the wheel's steps come between two ticks, no painting between them
    const vecT<float> over{s.x + s.w - 4.f, s.y + s.h * 0.5f};
    bool shown = false;
    for (int step = 0; step < 200 && !shown; ++step)
    {
        viewMan->handleMouseWheel(over, 0, 0.f, -1.f, 0);
        shown = selector->getBounds().y < s.y + s.h;
    }
    tickEditor(*view);
    ASSERT_TRUE(shown) << "the wheel brings it into view";
    const std::vector<vecT<float>>& drawn = selector->polyline(selected);
    ASSERT_EQ(drawn.size(), expected.size()) << "in that tick its preview shows the rewritten curve";
    for (size_t i = 0; i < drawn.size(); ++i)
        EXPECT_TRUE(drawn[i].x == expected[i].x && drawn[i].y == expected[i].y) << i;
    view->removed();
}
