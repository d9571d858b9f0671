// The editor's Audio Unit bridge against a product unit through the host stand-in: tables fetched
// through the private properties, listener ids in both numberings, the released state, gestures,
// state blocks with refusing units and the host's preset file.

#include "AuTestRig.h"
#include "ComplexRelayCheck.h"
#include "Core/Params/HB_Types.h"
#include "EditorNewsCheck.h"
#include "HB_AU_PresetFile.h"
#include "HB_AU_View_Interface.h"
#include "HB_CocoaViewInterface.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "QuietPresetListEditor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{

// A music device that refuses the properties a test names, keeps the value-text requests it is
// asked, and fills the value texts it names to their last byte, with no terminator.
class RefusingUnit : public HarbelMD
{
  public:
    using HarbelMD::HarbelMD;
    OSStatus GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, uint32_t& size,
                             bool& writable) override
    {
        // A refusal here already ends a host's read, because the size is asked first. GetProperty
        // is then not reached and no text request is recorded.
        return refused.count(id) ? kAudioUnitErr_InvalidProperty
                                 : HarbelMD::GetPropertyInfo(id, scope, element, size, writable);
    }
    OSStatus GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* data) override
    {
        // The request is copied before the unit answers, so it shows what the editor sent and not
        // what came back in the same block.
        if (id == kHBProperty_ValueText || id == kHBProperty_ConvertedValueText)
            textRequests.push_back(*static_cast<const HB_ValueTextRequest*>(data));
        if (refused.count(id)) return kAudioUnitErr_InvalidProperty;
        // The real unit answers first and only a successful answer is spoiled, so everything
        // except the missing terminators stays as the unit gives it.
        const OSStatus status = HarbelMD::GetProperty(id, scope, element, data);
        if (status == noErr && filledWhole.count(id))
        {
            HB_ValueToString::ValueString& text = static_cast<HB_ValueTextRequest*>(data)->text;
            // All kFieldSize bytes become 'x', which leaves no zero inside any of the three
            // fields.
            for (char* field : {text.value, text.unit, text.format})
                std::memset(field, 'x', HB_ValueToString::ValueString::kFieldSize);
        }
        return status;
    }
    // Both are empty at first, and the unit then behaves like a plain HarbelMD.
    std::set<AudioUnitPropertyID> refused, filledWhole;
    std::vector<HB_ValueTextRequest> textRequests; // as the editor asked
};

// The editor side: records what reaches the bound controls.
class RecordingAUView : public HB_AU_View_Interface
{
  public:
    using HB_AU_View_Interface::HB_AU_View_Interface;
    void resize(float, float) override {}
    void* getNativeView() override { return nullptr; }
    // Notes the index together with its numbering and then hands the call on, so the editor's own
    // handling still takes place.
    void extern_setParameter(int32_t index, const void* value, bool published) override
    {
        reached.emplace_back(index, published);
        HB_AU_View_Interface::extern_setParameter(index, value, published);
    }
    std::vector<std::pair<int32_t, bool>> reached;
};

using ViewRig = autest::UnitRig<RefusingUnit>;

// The first automatable parameter whose published id and internal index pass the test.
template <class Test> const HB_parameter* findAutomatable(HB_AU_View_Interface& view, Test test)
{
    // Walks the internal numbering and leaves out complex values, so the callers can treat the
    // value as a plain number.
    for (int32_t i = 0; i < view.getNumParameters(); ++i)
        if (const HB_parameter* p = view.getParamInfo(i, false);
            p && (p->type & 0xFF) != k_complex && (p->flags & kParamFlagAutomatable) && test(*p))
            return p;
    return nullptr;
}

// Calls the listener the way the host does, with the view as its user pointer, so a test needs no
// event to be delivered.
void callParameterListener(HB_AU_View_Interface& view, AudioUnitParameterID id, float value)
{
    const AudioUnitParameter address{view.getUnit(), id, kAudioUnitScope_Global, 0};
    HB_AUParameterListenerProc(&view, nullptr, &address, value);
}

// Compares the tables the view fetched through the unit's properties with the engine they come
// from, in both numberings and at both ends.
TEST(AuView, TablesComeFromTheUnitAndMatchTheEngine)
{
    ViewRig rig;
    RecordingAUView view(rig.unit.get());
    view.Initialize(nullptr);
    HB_AudioMan& engine = *rig.unit->getEngine();
    ASSERT_TRUE(view.isInitialised());
    EXPECT_TRUE(view.isConnected());
    EXPECT_EQ(view.getNumParameters(), engine.getNumParameters(false));
    EXPECT_EQ(view.getNumAutomatable(), engine.getNumParameters(true));
    EXPECT_EQ(view.getNumModules(), engine.getNumModules());
    EXPECT_EQ(view.getPresetFileExtension(), "aupreset");
    // The first and the last published id: a table that is shifted or too short shows at one of
    // them.
    for (int32_t id : {0, view.getNumAutomatable() - 1})
    {
        const HB_parameter* mine = view.getParamInfo(id, true);
        ASSERT_NE(mine, nullptr) << id;
        EXPECT_EQ(mine->paramNumber, engine.getParamInfo(id, true)->paramNumber) << id;
    }
    // The two counts are the first numbers past their tables, and both lookups must answer null.
    EXPECT_EQ(view.getParamInfo(view.getNumParameters(), false), nullptr);
    EXPECT_EQ(view.getParamInfo(view.getNumAutomatable(), true), nullptr);
}

// Shows that one listener serves both numberings, and that it follows the view's connected state:
// connected, released and connected again.
TEST(AuView, ListenerIdsReachTheirParameterInBothNumberings)
{
    ViewRig rig;
    RecordingAUView view(rig.unit.get());
    view.Initialize(nullptr);
    view.buildNativeConnections();
    LogCapture log;
    const AudioUnitParameterID past = AudioUnitParameterID(view.getNumParameters());
    struct Case
    {
        AudioUnitParameterID id;
        std::vector<std::pair<int32_t, bool>> reached;
    };
    // 10003 means internal index 3 and must arrive unpublished, while a plain 3 is published id 3.
    // The last id is one past the internal table and must reach no control.
    for (const Case& c : {Case{10003, {{3, false}}}, Case{3, {{3, true}}}, Case{10000 + past, {}}})
    {
        view.reached.clear();
        callParameterListener(view, c.id, 0.f);
        EXPECT_EQ(view.reached, c.reached) << c.id;
    }
    EXPECT_TRUE(log.contains("WTF? - HB_AUParameterListenerProc for non-existing Param"));

    // out of the window the callback is refused; back in one, it is followed again
    view.releaseNativeConnections();
    view.reached.clear();
    // The refusal is printed to standard output and not written to the log, so it is caught here.
    testing::internal::CaptureStdout();
    // Id 3 was followed a moment ago, so only the released connections can be the reason for
    // dropping it now. The call after it passes no view at all.
    callParameterListener(view, 3, 0.f);
    HB_AUParameterListenerProc(nullptr, nullptr, nullptr, 0.f);
    // Neither message ends with a line break, so the two stand directly together in the order of
    // the calls.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "dead end call!dead end call - NULL!");
    EXPECT_TRUE(view.reached.empty());
    view.buildNativeConnections();
    callParameterListener(view, 3, 0.f);
    EXPECT_EQ(view.reached.size(), 1u);
    view.releaseNativeConnections();
}

// The value a text test shows: a parameter's maximum, whole for integers, tagged as the engine takes it.
HB_ParamValue auTextTestValue(const HB_parameter& p)
{
    // Rounds and does not cut, so a maximum stored as 126.9999 is tagged as 127 and not 126.
    return (p.type & 0xFF) == k_int ? HB_ParamValue::fromInt(static_cast<int32_t>(std::round(p.maxValue)))
                                    : HB_ParamValue::fromFloat(p.maxValue);
}

// Each row asks the view for one text and checks both directions: the request that reached the
// unit, and the text that came back from the engine, from a refusal or from fields without a
// terminator.
TEST(AuView, ValueTextsComeFromTheEngineThroughTheUnitAndStayTerminated)
{
    ViewRig rig;
    RecordingAUView view(rig.unit.get());
    view.Initialize(nullptr);
    HB_AudioMan& engine = *rig.unit->getEngine();
    // the first parameter of a type whose text in its own unit is not empty
    const auto withText = [&](uint32_t type)
    {
        // The engine is asked directly here. A parameter whose real text is empty could not tell a
        // good answer from a refused one.
        for (int32_t i = 0; i < view.getNumParameters(); ++i)
            if (const HB_parameter* p = view.getParamInfo(i, false);
                p && (p->type & 0xFF) == type &&
                !engine.getValueStringForValue(i, auTextTestValue(*p), 0).toString().empty())
                return p;
        // The cast gives both returns of the lambda the same type, as a bare nullptr would not
        // match the pointer returned above.
        return static_cast<const HB_parameter*>(nullptr);
    };
    const HB_parameter* number = withText(k_float);
    const HB_parameter* whole = withText(k_int);
    ASSERT_TRUE(number && whole);
    enum class Answer
    {
        Engine,
        Empty,
        Terminated,
    };
    constexpr AudioUnitPropertyID kOwn = kHBProperty_ValueText, kConverted = kHBProperty_ConvertedValueText;
    // The same unit number goes to the view and to the engine, so the two converted texts can be
    // compared.
    constexpr int32_t kAlternative = 7;
    struct Case
    {
        const char* what;
        const HB_parameter* parameter; // null: an index past the table
        // A 0 in refused or filledWhole means that the row does not disturb its text request.
        AudioUnitPropertyID channel, refused, filledWhole;
        Answer answer;
    } cases[] = {
        {"float, own unit", number, kOwn, 0, 0, Answer::Engine},
        {"integer, own unit", whole, kOwn, 0, 0, Answer::Engine},
        {"float, alternative unit", number, kConverted, 0, 0, Answer::Engine},
        {"integer, alternative unit", whole, kConverted, 0, 0, Answer::Engine},
        {"unknown parameter", nullptr, kOwn, 0, 0, Answer::Empty},
        {"unknown parameter, alternative unit", nullptr, kConverted, 0, 0, Answer::Empty},
        {"refused, own unit", number, kOwn, kOwn, 0, Answer::Empty},
        {"refused, alternative unit", whole, kConverted, kConverted, 0, Answer::Empty},
        {"unterminated, own unit", whole, kOwn, 0, kOwn, Answer::Terminated},
        {"unterminated, alternative unit", number, kConverted, 0, kConverted, Answer::Terminated},
    };
    for (const Case& c : cases)
    {
        // Both sets are replaced for each row, so nothing carries over from the row before.
        rig.unit->refused = {c.refused};
        rig.unit->filledWhole = {c.filledWhole};
        rig.unit->textRequests.clear();
        // The count is the first index past the table, which gives the rows without a parameter
        // their unknown one.
        const int32_t index = c.parameter ? c.parameter->paramNumber : view.getNumParameters();
        const HB_ParamValue tagged = c.parameter ? auTextTestValue(*c.parameter) : HB_ParamValue::fromFloat(1.f);
        // The view takes a plain float even for integers. A maximum of 127 goes in as 127.0 and
        // must reach the unit tagged as the integer 127, so the view has to restore the kind from
        // the parameter's type.
        const HB_ValueToString::ValueString text =
            c.channel == kOwn ? view.getCustomValueString(index, tagged.toFloat(), 0)
                              : view.getConvertedValue(index, tagged.toFloat(), kAlternative, 0);
        // the request names the parameter, its tagged value and the unit: its own, or the one asked for
        const bool reached = c.parameter && !c.refused;
        // An unknown index is answered by the view without asking the unit, and a refused property
        // fails at the size query. In both cases no request may be recorded.
        ASSERT_EQ(rig.unit->textRequests.size(), reached ? 1u : 0u) << c.what;
        if (reached)
        {
            const HB_ValueTextRequest& asked = rig.unit->textRequests[0];
            EXPECT_EQ(asked.index, index) << c.what;
            EXPECT_EQ(asked.kind, tagged.kind) << c.what;
            EXPECT_EQ(asked.value, tagged.value) << c.what;
            // On the own-unit channel the view fills in the unit from the parameter's record. On
            // the other one it passes on the number it was given.
            EXPECT_EQ(asked.unit, c.channel == kOwn ? c.parameter->unit : kAlternative) << c.what;
        }
        switch (c.answer)
        {
        case Answer::Engine:
        {
            // Worked out by the engine without the view or the unit in between, from the same
            // tagged value.
            const HB_ValueToString::ValueString expected =
                c.channel == kOwn ? engine.getValueStringForValue(index, tagged, 0)
                                  : engine.getConvertedValueStringForValue(index, tagged, kAlternative, 0);
            EXPECT_EQ(text.toString(), expected.toString()) << c.what;
            break;
        }
        case Answer::Empty: EXPECT_EQ(text.toString(), "") << c.what; break;
        case Answer::Terminated:
            // The unit filled every byte, so the view itself has to end each field. The text is
            // then exactly the longest allowed, and strlen can only stop there if the zero is
            // present.
            for (const char* field : {text.value, text.unit, text.format})
                EXPECT_EQ(std::strlen(field), HB_ValueToString::ValueString::kMaxTextLength) << c.what;
            break;
        }
    }
}

// The host gives a bare name and the engine a file text. When the two belong together the list
// takes its extension from the engine's file, otherwise from the host's own preset type.
TEST(AuView, HostPresetNamesReachThePresetsListWithTheEnginesFileType)
{
    ViewRig rig;
    RecordingAUView view(rig.unit.get());
    QuietPresetListEditor editor;
    view.setPresetListEditor(&editor);
    view.Initialize(nullptr);
    ModulePresetList* list = view.createModulePresetLists("Presets", "main", ModulePresetList::kPatches, 64);
    const HB_parameter* file = view.findParameter("VAzad", "PFile");
    ASSERT_TRUE(list && file);
    // Sets the present preset on the unit as a host would. The negative number marks a user preset
    // in the Audio Unit convention.
    const auto hostNames = [&](const char* name)
    {
        const std::string text = name;
        AUPreset preset{-1, CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(text.data()),
                                                    CFIndex(text.size()), kCFStringEncodingUTF8, false)};
        ASSERT_EQ(AudioUnitSetProperty(rig.unit.get(), kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0,
                                       &preset, sizeof(preset)),
                  noErr);
        // The string was created here, so this reference to it is given up here.
        CFRelease(preset.presetName);
    };
    struct Case
    {
        const char* engineFile; // the engine's "PFile" text
        const char* hostName;
        const char* extension;  // what the list shows
    } cases[] = {
        {"Bass.vqp", "Bass", ".vqp"},           // the engine's file of the host's name
        {"Bass.vqp", "Lead", ".aupreset"},      // another name: the host's own type
        {"Bassline", "Bassline", ""},           // the same name without a type
        {"My.Bass.nksf", "My.Bass", ".nksf"},   // the last point splits
        {"a.vq", "a", ".aupreset"},             // four characters name no file
        {".hidden", ".hidden", ""},             // a point in front is part of the name
    };
    for (const Case& c : cases)
    {
        // view_setParameter gets a pointer without a length, so the buffer has the parameter's
        // full maxValue bytes. It starts as zeros and the copy stops one byte short, which keeps
        // the text terminated.
        std::vector<char> text(static_cast<size_t>(file->maxValue), 0);
        std::strncpy(text.data(), c.engineFile, text.size() - 1);
        // The engine's text and the host's name must both be in place before the notice below,
        // since the extension depends on the two together.
        view.view_setParameter(file->paramNumber, text.data());
        hostNames(c.hostName);
        view.presentPresetChanged();
        // The notice only leaves the name pending. The list shows it after this call, so the
        // checks have to come afterwards.
        list->applyPendingPresetName();
        EXPECT_EQ(list->getCurrentPresetName(), c.hostName) << c.engineFile;
        EXPECT_EQ(list->getCurrentPresetExtension(), c.extension) << c.engineFile;
    }
    // the notice that echoes the editor's own name is swallowed, the next one is taken
    view.nativePresetChanged("Pad");
    view.presentPresetChanged();
    list->applyPendingPresetName();
    // Still the name from the last row of the table, because the echo was dropped.
    EXPECT_EQ(list->getCurrentPresetName(), ".hidden");
    view.presentPresetChanged();
    list->applyPendingPresetName();
    EXPECT_EQ(list->getCurrentPresetName(), "Pad");
    // editor is declared after view and therefore destroyed first, so the lists are released while
    // both still exist.
    view.releaseModulePresetLists();
}

// Installs and removes the listeners twice and compares the host's counts, so a listener left
// behind or added double shows up.
TEST(AuView, ConnectionsAreInstalledAndRemovedInFull)
{
    ViewRig rig;
    RecordingAUView view(rig.unit.get());
    view.Initialize(nullptr);
    // The baseline is taken after Initialize and is not assumed to be zero, so listeners that
    // exist by then do not disturb the comparison.
    const size_t properties = AUHostPropertyListenerCount(), listeners = AUHostListenerCount();
    // The second round would fail if the first had left something behind, or if a release
    // prevented the next build.
    for (int round = 0; round < 2; ++round)
    {
        view.buildNativeConnections();
        // One entry for each published parameter. The internal ones without a published id are not
        // listened to in this way.
        EXPECT_EQ(AUHostListenedParameterCount(), size_t(view.getNumAutomatable())) << round;
        EXPECT_EQ(AUHostListenerCount(), listeners + 2) << round;
        view.releaseNativeConnections();
        EXPECT_EQ(AUHostPropertyListenerCount(), properties) << round;
        EXPECT_EQ(AUHostListenerCount(), listeners) << round;
    }
}

// Runs the same gesture and write twice, first connected and then released. The first half proves
// that the calls do reach the host, so the silence in the second half means something.
TEST(AuView, ReleasedViewDropsWritesReadsAndGestures)
{
    ViewRig rig;
    RecordingAUView view(rig.unit.get());
    view.Initialize(nullptr);
    view.buildNativeConnections();
    const HB_parameter* ranged =
        findAutomatable(view, [](const HB_parameter& p) { return (p.type & 0xFF) == k_float && p.maxValue > p.minValue; });
    ASSERT_NE(ranged, nullptr);
    const int32_t index = ranged->paramNumber;
    const float top = ranged->maxValue;
    // Both queues are emptied first, so the counts below contain only what the next three calls
    // send.
    AUTakeParameterEvents();
    AUHostTakeSentEvents();

    // A gesture encloses the write: begin, set, end. The value travels as a parameter event and
    // the two marks as separate host events, which is why they are taken from two queues.
    view.setParameterGesture(index, true);
    view.view_setParameter(index, &top);
    view.setParameterGesture(index, false);
    const std::vector<AUParameterEvent> sets = AUTakeParameterEvents();
    ASSERT_EQ(sets.size(), 1u);
    // The view is addressed by internal index, but the event for the host must carry the published
    // id.
    EXPECT_EQ(sets[0].parameter.mParameterID, AudioUnitParameterID(ranged->publishedNumber));
    EXPECT_FLOAT_EQ(sets[0].value, top);
    const std::vector<AudioUnitEvent> gestures = AUHostTakeSentEvents();
    ASSERT_EQ(gestures.size(), 2u);
    EXPECT_EQ(gestures[0].mEventType, kAudioUnitEvent_BeginParameterChangeGesture);
    EXPECT_EQ(gestures[1].mEventType, kAudioUnitEvent_EndParameterChangeGesture);
    EXPECT_EQ(gestures[1].mParameter.mParameterID, AudioUnitParameterID(ranged->publishedNumber));
    // The view returns an untyped pointer, read as a float here because the parameter was chosen
    // as k_float. It is null when the view is not connected, as the check after the release shows.
    const float* read = static_cast<const float*>(view.getParameterValue(index));
    ASSERT_NE(read, nullptr);
    EXPECT_FLOAT_EQ(*read, rig.unit->getEngine()->getParameterValue(index, false));

    view.releaseNativeConnections();
    view.reached.clear();
    LogCapture log;
    view.setParameterGesture(index, true);
    view.view_setParameter(index, &top);
    EXPECT_TRUE(AUTakeParameterEvents().empty());
    EXPECT_TRUE(AUHostTakeSentEvents().empty());
    EXPECT_TRUE(view.reached.empty()) << "no bound control moves for a dropped value";
    // A released view gives null and no old value, so a caller has to test the pointer before
    // reading it.
    EXPECT_EQ(view.getParameterValue(index), nullptr);
    EXPECT_TRUE(log.contains("ALERT! HB_AU_View_Interface::getParameterValue() but AU is disconnected"));
}

// A parameter that is not automatable has no parameter event, so the editor follows it through its
// value property. Only notices for the global scope and element 0 may move a control.
TEST(AuView, PrivateParameterNoticesFollowTheUnitAndOtherScopesAreIgnored)
{
    ViewRig rig;
    RecordingAUView view(rig.unit.get());
    view.Initialize(nullptr);
    view.buildNativeConnections();
    const HB_parameter* hidden = nullptr;
    // The search ends as soon as hidden is set, so the first match is used.
    for (int32_t i = 0; i < view.getNumParameters() && !hidden; ++i)
        if (const HB_parameter* p = view.getParamInfo(i, false);
            p && (p->type & 0xFF) != k_complex && !(p->flags & kParamFlagAutomatable))
            hidden = p;
    ASSERT_NE(hidden, nullptr);
    const AudioUnitPropertyID id = kHBProperty_ParameterValue + AudioUnitPropertyID(hidden->paramNumber);
    struct Case
    {
        AudioUnitScope scope;
        AudioUnitElement element;
        size_t reached;
    };
    // The same property is announced three times. Only the first address is the parameter's own,
    // the second differs in scope and the third in element.
    for (const Case& c : {Case{kAudioUnitScope_Global, 0, 1}, Case{kAudioUnitScope_Output, 0, 0},
                          Case{kAudioUnitScope_Global, 1, 0}})
    {
        view.reached.clear();
        AUHostNotifyProperty(rig.unit.get(), id, c.scope, c.element);
        EXPECT_EQ(view.reached.size(), c.reached) << c.scope << "/" << c.element;
    }
    view.releaseNativeConnections();
    view.reached.clear();
    AUHostNotifyProperty(rig.unit.get(), id, kAudioUnitScope_Global, 0);
    EXPECT_TRUE(view.reached.empty()) << "released: no listener left";
}

// Reads and writes a real block first, then refuses the property so that the view has to fall back
// on its default block.
TEST(AuView, StateBlocksComeFromTheUnitOrAThousandZeroBytes)
{
    ViewRig rig;
    RecordingAUView view(rig.unit.get());
    view.Initialize(nullptr);
    const std::vector<uint8_t> state = view.getStateInfo();
    ASSERT_FALSE(state.empty());
    // The fallback is all zeros, so a block with other bytes in it shows that the state really
    // came from the unit.
    EXPECT_NE(state, std::vector<uint8_t>(state.size(), 0));
    EXPECT_TRUE(view.setStateInfo(state.data(), int32_t(state.size()), "Presets", 0));

    rig.unit->refused = {kHBProperty_StateBlock};
    // The failed read prints a message. It is caught only to keep it out of the test's output.
    testing::internal::CaptureStdout();
    EXPECT_EQ(view.getStateInfo(), std::vector<uint8_t>(HB_AU_View_Interface::kDefaultStateSize, 0));
    testing::internal::GetCapturedStdout();
}

// Either table missing must leave the whole editor uninitialised. The later calls then find no
// parameters and must return without reaching a control.
TEST(AuView, RefusedTablesLeaveAnEditorWithoutParameters)
{
    for (AudioUnitPropertyID refused : {AudioUnitPropertyID(kHBProperty_ModuleList),
                                        AudioUnitPropertyID(kHBProperty_ParameterTable)})
    {
        ViewRig rig;
        // Has to be set before Initialize, which is where the tables are fetched. Each refusal
        // therefore gets a fresh unit and view.
        rig.unit->refused = {refused};
        RecordingAUView view(rig.unit.get());
        testing::internal::CaptureStdout();
        view.Initialize(nullptr);
        const std::string printed = testing::internal::GetCapturedStdout();
        // The message names the property that failed, so the check can tell which of the two
        // tables was missed.
        EXPECT_NE(printed.find("well... AudioUnitGetProperty( editAU, " + std::to_string(refused)), std::string::npos)
            << printed;
        EXPECT_FALSE(view.isInitialised()) << refused;
        EXPECT_EQ(view.getParamInfo(0, false), nullptr) << refused;
        EXPECT_EQ(view.getParamInfo(0, true), nullptr) << refused;
        // The host may still call a listener. With no table to look the id up in, the call must
        // end without effect.
        callParameterListener(view, 3, 0.f);
        EXPECT_TRUE(view.reached.empty()) << refused;
        LogCapture log;
        view.presentPresetChanged();
        EXPECT_TRUE(log.contains("HB_AU_View_Interface::presentPresetChanged: I am not initialized!")) << refused;
    }
}

// Checks the file as a whole first, then its two parts by themselves: the name taken from a path
// and the XML writer.
TEST(AuView, HostPresetFileIsTheClassInfoNamedAfterTheFile)
{
    ViewRig rig;
    RecordingAUView view(rig.unit.get());
    view.Initialize(nullptr);
    // The path supplies the name only. The content is the unit's class info, with its name
    // replaced by the one from the file.
    const std::vector<uint8_t> bytes = view.getHostPresetData(rig.folder.path() + "/Name.aupreset");
    const std::string xml(bytes.begin(), bytes.end());
    // A reverse search limited to position 0 is a test for the beginning: the text must start with
    // the XML declaration.
    EXPECT_EQ(xml.rfind("<?xml", 0), 0u);
    EXPECT_NE(xml.find("<key>name</key><string>Name</string>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<key>manufacturer</key>"), std::string::npos) << xml;

    rig.unit->refused = {kAudioUnitProperty_ClassInfo};
    // Without class info there is nothing to save, and the caller gets no bytes instead of an
    // empty preset.
    EXPECT_TRUE(view.getHostPresetData("Name.aupreset").empty());

    // Only the part after the last point is cut, so My.Bass.aupreset keeps My.Bass. The names "."
    // and ".." stay whole, while .hidden counts as all extension and leaves an empty name.
    const std::pair<const char*, const char*> names[] = {
        {"/a/b/Name.aupreset", "Name"}, {"My.Bass.aupreset", "My.Bass"}, {"Plain", "Plain"},
        {"/a/.", "."},                  {"/a/..", ".."},                {"/a/.hidden", ""}};
    for (const auto& [path, name] : names)
        EXPECT_EQ(HB_AU_PresetFile::presetName(path), name) << path;

    ausdk::Plist list = ausdk::Plist::dictionary();
    list.set("a<&>", ausdk::Plist::data({'M', 'a', 'n'}));
    list.set("b", ausdk::Plist::data({'M', 'a'}));
    list.set("c", ausdk::Plist::number(1.5));
    list.set("d", ausdk::Plist::number(-7));
    // The key's special characters are escaped and data is written as base64: three bytes fill one
    // group, TWFu, and two need a padding sign, TWE=. A fraction becomes a real and a whole number
    // an integer.
    EXPECT_EQ(HB_AU_PresetFile::writeXml(list),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>a&lt;&amp;&gt;</key>"
              "<data>TWFu</data><key>b</key><data>TWE=</data><key>c</key><real>1.5</real><key>d</key>"
              "<integer>-7</integer></dict></plist>\n");
}

// A host view that keeps its frame and flip height.
class FrameView : public HB_AU_HostView
{
  public:
    Frame getFrame() const override { return frame; }
    void setFrame(const Frame& f) override { frame = f; }
    void setResized(float height) override { flipHeight = height; }
    Frame frame{12.f, 34.f, 480.f, 480.f};
    float flipHeight = 0.f;
};

// Resizing must replace only width and height. The frame starts at 12, 34 with 480 by 480, so a
// lost origin or an untouched size shows at once.
TEST(AuView, HostViewResizeKeepsItsOriginAndFollowsWithTheFlipHeight)
{
    ViewRig rig;
    FrameView host;
    // Initialize is not called, as resizing needs none of the parameter tables.
    HB_CocoaViewInterface view(&host, rig.unit.get());
    EXPECT_EQ(view.getNativeView(), &host);
    testing::internal::CaptureStdout();
    view.resize(1024.f, 800.f);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "HB_CocoaViewInterface::resize( 1024.000000, 800.000000 )");
    EXPECT_EQ(host.frame.x, 12.f);
    EXPECT_EQ(host.frame.y, 34.f);
    EXPECT_EQ(host.frame.width, 1024.f);
    EXPECT_EQ(host.frame.height, 800.f);
    // The host view is told the new height separately from its frame, so both have to arrive.
    EXPECT_EQ(host.flipHeight, 800.f);

    // Without a host view the resize must do nothing beyond its message, and the native view is
    // null.
    HB_CocoaViewInterface viewless(nullptr, rig.unit.get());
    testing::internal::CaptureStdout();
    viewless.resize(10.f, 10.f);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(viewless.getNativeView(), nullptr);
}

} // namespace

// A complex value the engine changed reaches its control at the editor's next tick through the
// unit's private value property.
TEST(AuView, AComplexValueTheEngineChangedReachesItsControlAtTheNextTick)
{
    ViewRig rig;
    RecordingAUView view(rig.unit.get());
    // viewMan refers to the view and is declared after it, so it is destroyed first and does not
    // outlive it.
    HB_ViewMan viewMan(&view, 0, nullptr);
    complexrelay::expectEngineBlockReachesItsControl(*rig.unit->getEngine(), view, viewMan);
}

// Messages and complex values the engine leaves while the editor rests reach it at the next tick.
TEST(AuView, WhatTheEngineLeavesTheRestingEditorReachesItAtTheNextTick)
{
    // Unit, view and view manager each use the one before and are built in that order, so they are
    // taken down in reverse.
    ViewRig rig;
    RecordingAUView view(rig.unit.get());
    HB_ViewMan viewMan(&view, 0, nullptr);
    editornews::expectNewsWrittenAtRestIsSeenNextTick(*rig.unit->getEngine(), view, viewMan);
}
