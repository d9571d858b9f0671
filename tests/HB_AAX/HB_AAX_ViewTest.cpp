// The editor's AAX bridge against a product parameter object: tables from custom data, normalised
// values both ways, gestures, selectors read onto allowed values and refused custom data.

#include "AaxTestRig.h"
#include "ComplexRelayCheck.h"
#include "Core/Params/HB_Types.h"
#include "EditorNewsCheck.h"
#include "HB_AAX_EffectGUI_Cocoa.h"
#include "HB_AAX_ViewInterface.h"
#include "ViewMan/X11/HB_X11_ViewMan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{

// A parameter object whose first private integer is a selector 0..10 allowing {0, 4, 9} with a
// value the test sets, and which refuses the custom-data blocks a test names.
class SelectorParameters : public aaxtest::TestParameters
{
  public:
    // Requests are answered in a fixed order: a refused id fails before anything else, then the
    // selector's own id is served from selectorValue, and the rest go to the base class. Until the
    // parameter table has passed through here once, selector is -1 and the second step is skipped.
    AAX_Result GetCustomData(AAX_CTypeID id, uint32_t size, void* data, uint32_t* written) override
    {
        if (refused.count(id)) return AAX_ERROR_INVALID_ARGUMENT;
        // A parameter's value is requested under an id equal to its index in the table. The test
        // for selector >= 0 comes before the cast, because -1 as uint32_t would be 4294967295.
        // Serving the float here lets a test send values such as NaN or 12 without the engine
        // seeing them.
        if (selector >= 0 && id == uint32_t(selector) && data && size >= sizeof(float))
        {
            std::memcpy(data, &selectorValue, sizeof(float));
            *written = sizeof(float);
            return AAX_SUCCESS;
        }
        const AAX_Result result = aaxtest::TestParameters::GetCustomData(id, size, data, written);
        // The base class fills the table first and the selector is written into the caller's copy,
        // so the engine's own description stays as it was. The number of records is the byte count
        // divided by the record size.
        if (id == k_ParamInfoList && data) patchSelector(static_cast<HB_parameter*>(data), int32_t(*written / sizeof(HB_parameter)));
        return result;
    }
    // Ids whose requests fail with AAX_ERROR_INVALID_ARGUMENT. Filled before the view's Initialize
    // it spoils the start of the editor; filled afterwards it closes one channel of a working one.
    std::set<AAX_CTypeID> refused;
    // Index of the altered record, or -1 while no table has been fetched. It doubles as the id
    // under which the value is asked for, so tests read it only after the view's Initialize.
    int32_t selector = -1;
    float selectorValue = 0.f;

  private:
    // Takes the first record whose low type byte is k_int and which is neither automatable nor a
    // modulation source. Setting selector ends the loop, so a single record is changed.
    void patchSelector(HB_parameter* table, int32_t count)
    {
        for (int32_t i = 0; i < count && selector < 0; ++i)
            if ((table[i].type & 0xFF) == k_int && !(table[i].flags & (kParamFlagAutomatable | kParamFlagModSource)))
            {
                selector = i;
                table[i].minValue = 0.f;
                table[i].maxValue = 10.f;
                table[i].flags |= kParamFlagModSource;
                table[i].hasMask = 1;
                // Bit n of the mask stands for the value n, so the word holds 1 + 16 + 512 = 529.
                // The range up to 10 is wider than the highest allowed value on purpose of the
                // cases above 9.
                table[i].allowedMask[0] = (1u << 0) | (1u << 4) | (1u << 9);
            }
    }
};

// Holds what a view needs around it. A test declares the rig before its view, so the view is
// destroyed first and its pointer to parameters stays valid for its whole life.
struct ViewRig
{
    ViewRig()
    {
        parameters.Initialize(&controller);
        parameters.ResetFieldData(HB_AAX_ProcessContext::kEngineSlot, &engineSlot, sizeof(engineSlot));
    }
    // Runs before the members are destroyed, so the parameters are shut down while the controller
    // and the temporary folders still exist.
    ~ViewRig() { parameters.Uninitialize(); }
    // Members are built in this order: the folder exists before xdg points at it, and both precede
    // parameters, so an engine made by the rig finds the redirected folders.
    TempFolder folder;
    ScopedXdgFolders xdg{folder.path()};
    AAX_IController controller;
    SelectorParameters parameters;
    HB_AudioMan* engineSlot = nullptr;
};

HB_parameter rangedFloat(float minimum, float maximum)
{
    return HB_parameter("Freq", "Frequency", k_float, 0, minimum, maximum, minimum);
}

TEST(AaxView, ValuesAreSentAsTheirPlaceInTheRange)
{
    struct Case
    {
        float minimum, maximum, value;
        double normalised;
    };
    for (const Case& c : {Case{20.f, 20000.f, 20000.f, 1.0}, Case{20.f, 20000.f, 20.f, 0.0},
                          Case{20.f, 20000.f, 10010.f, 0.5}, Case{20.f, 20000.f, 30000.f, 1.0},
                          Case{20.f, 20000.f, -5.f, 0.0}, Case{5.f, 5.f, 5.f, 0.0}})
    {
        const HB_parameter info = rangedFloat(c.minimum, c.maximum);
        EXPECT_DOUBLE_EQ(HB_AAX_ViewInterface::normalise(info, c.value), c.normalised) << c.value;
    }
    EXPECT_FLOAT_EQ(HB_AAX_ViewInterface::denormalise(rangedFloat(20.f, 20000.f), 1.0), 20000.f);
    // With an empty range the normalised place carries no information, so 0.7 gives back the
    // minimum, 5.
    EXPECT_FLOAT_EQ(HB_AAX_ViewInterface::denormalise(rangedFloat(5.f, 5.f), 0.7), 5.f);
}

// The expected texts are taken from the engine at run time, so the test holds whatever parameters
// and units the product has. One float and one integer are tried because the engine wants the
// value tagged with its kind.
TEST(AaxView, ValueTextsComeFromTheEngineThroughTheCustomData)
{
    ViewRig rig;
    HB_AAX_ViewInterface view(&rig.parameters);
    view.Initialize(nullptr);
    HB_AudioMan* engine = rig.parameters.getEngine();
    // the first float and the first integer parameter with a range
    const HB_parameter* picked[2] = {nullptr, nullptr};
    for (int32_t i = 0; i < view.getNumParameters(); ++i)
        if (const HB_parameter* p = view.getParamInfo(i, false); p && p->maxValue > p->minValue)
        {
            // The kind sits in the low byte of type; the mask removes the other bits before
            // comparing. Slot 0 takes the float, slot 1 the integer, and -1 passes over other
            // kinds.
            const int slot = (p->type & 0xFF) == k_float ? 0 : (p->type & 0xFF) == k_int ? 1 : -1;
            if (slot >= 0 && !picked[slot]) picked[slot] = p;
        }
    for (const HB_parameter* p : picked)
    {
        // Stops the test here if the product has no parameter of this kind, since the lines below
        // dereference p.
        ASSERT_NE(p, nullptr);
        const bool integer = (p->type & 0xFF) == k_int;
        // An integer's upper limit is stored as a float, so it is rounded before the cast below; a
        // plain cast would turn 6.9999 into 6.
        const float value = integer ? std::round(p->maxValue) : p->maxValue;
        const HB_ParamValue tagged =
            integer ? HB_ParamValue::fromInt(static_cast<int32_t>(value)) : HB_ParamValue::fromFloat(value);
        EXPECT_EQ(view.getCustomValueString(p->paramNumber, value, 0).toString(),
                  engine->getValueStringForValue(p->paramNumber, tagged, 0).toString())
            << p->shortName;
        EXPECT_EQ(view.getConvertedValue(p->paramNumber, value, 1, 0).toString(),
                  engine->getConvertedValueStringForValue(p->paramNumber, tagged, 1, 0).toString())
            << p->shortName;
    }
    // an unknown parameter, and a refused channel, give the empty text
    EXPECT_EQ(view.getCustomValueString(view.getNumParameters(), 1.f, 0).toString(), "");
    // The same channel answered in the loop above, and picked[0] is a known parameter, so the
    // empty text that follows can come only from the refusal.
    rig.parameters.refused.insert(HB_AAX_Parameters::k_ValueString);
    EXPECT_EQ(view.getCustomValueString(picked[0]->paramNumber, 1.f, 0).toString(), "");
}

// Follows one automatable float through the bridge: a plain value goes in, the host's parameter
// holds a normalised one, and the read gives the plain value back.
TEST(AaxView, AutomatableValuesTravelNormalisedWithTouchAndRelease)
{
    ViewRig rig;
    HB_AAX_ViewInterface view(&rig.parameters);
    view.Initialize(nullptr);
    ASSERT_TRUE(view.isInitialised());
    EXPECT_EQ(view.getPresetFileExtension(), "vuv");
    EXPECT_EQ(view.getNumAutomatable(), rig.parameters.getEngine()->getNumParameters(true));
    EXPECT_EQ(view.getAudioMan(), rig.parameters.getEngine()) << "one process: the engine's address is learned";
    const HB_parameter* ranged = nullptr;
    // With true as second argument getParamInfo counts through the automatable parameters alone,
    // so id is not the parameter's number in the full table. The calls below therefore use
    // paramNumber.
    for (int32_t id = 0; id < view.getNumAutomatable() && !ranged; ++id)
        if (const HB_parameter* p = view.getParamInfo(id, true);
            p && (p->type & 0xFF) == k_float && p->maxValue > p->minValue)
            ranged = p;
    ASSERT_NE(ranged, nullptr);
    // The host knows the parameter by a text id derived from its record, while the view is
    // addressed by paramNumber. The test needs both to compare the two sides.
    const std::string id = HB_AAX_Parameters::aaxParameterID(*ranged).data();

    // The edit is bracketed as a mouse drag would be: touch, set, release. The bridge passes on
    // the start and the end as they are told to it, which the two recorded gestures confirm.
    view.setParameterGesture(ranged->paramNumber, true);
    view.view_setParameter(ranged->paramNumber, &ranged->maxValue);
    view.setParameterGesture(ranged->paramNumber, false);
    // Starts outside 0..1, so a call that succeeds without writing could not pass for a real
    // value.
    double normalised = -1.0;
    ASSERT_EQ(rig.parameters.GetParameterNormalizedValue(id.c_str(), &normalised), AAX_SUCCESS);
    EXPECT_DOUBLE_EQ(normalised, 1.0);
    const auto& gestures = rig.parameters.Gestures();
    // The size is asserted before the elements are read, and exactly 2 also shows that setting the
    // value adds no gesture of its own.
    ASSERT_EQ(gestures.size(), 2u);
    EXPECT_EQ(gestures[0].id, id);
    EXPECT_TRUE(gestures[0].touched);
    EXPECT_FALSE(gestures[1].touched);
    // The value comes back as an untyped pointer. Reading it as float is right here because the
    // parameter was picked for its k_float kind.
    const float* read = static_cast<const float*>(view.getParameterValue(ranged->paramNumber));
    ASSERT_NE(read, nullptr);
    EXPECT_FLOAT_EQ(*read, ranged->maxValue);
    // Valid numbers end at getNumParameters() - 1, so the count itself is the first one out of
    // range and must give null.
    EXPECT_EQ(view.getParameterValue(view.getNumParameters()), nullptr);
}

// The expected values show the order of the steps: the input is limited to 0..10 and rounded, then
// moved up to the next allowed value. So 5 reads as 9 although 4 is nearer, and 4.4 rounds to 4
// first and stays there. With nothing allowed above, 10 falls back to 9; 12 ends there too. NaN
// reads as 0.
TEST(AaxView, SelectorsReadOntoAnAllowedValue)
{
    ViewRig rig;
    HB_AAX_ViewInterface view(&rig.parameters);
    view.Initialize(nullptr);
    // Initialize must have fetched the table by now, as that is what sets selector. Without this
    // check a -1 would be used as a parameter number below.
    ASSERT_GE(rig.parameters.selector, 0);
    struct Case
    {
        float sent, read;
    };
    for (const Case& c : {Case{5.f, 9.f}, Case{10.f, 9.f}, Case{3.f, 4.f}, Case{4.f, 4.f}, Case{0.f, 0.f},
                          Case{4.4f, 4.f}, Case{NAN, 0.f}, Case{-3.f, 0.f}, Case{12.f, 9.f}})
    {
        // Only the source value changes between two reads, with no notice to the view, so the loop
        // also shows that the view fetches the value anew on each read.
        rig.parameters.selectorValue = c.sent;
        const float* read = static_cast<const float*>(view.getParameterValue(rig.parameters.selector));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(*read, c.read) << c.sent;
    }
}

// When the size of a block cannot be had, the view must stay usable as an empty one: queries give
// null and edits are dropped, with no crash and nothing sent to the host.
TEST(AaxView, RefusedCustomDataLeavesAnEditorWithoutParameters)
{
    ViewRig rig;
    // Set before Initialize, because that is when the view asks for its tables.
    rig.parameters.refused = {HB_AAX_Parameters::k_PropertySize};
    HB_AAX_ViewInterface view(&rig.parameters);
    // The failure is reported on standard output, which is captured so that the text can be
    // checked and does not mix with the test's own output.
    testing::internal::CaptureStdout();
    view.Initialize(nullptr);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("well... AudioUnitGetProperty( editAU, 100002"), std::string::npos) << printed;
    EXPECT_FALSE(view.isInitialised());
    EXPECT_EQ(view.getParamInfo(0, false), nullptr);
    EXPECT_EQ(view.getParameterValue(0), nullptr);
    const float value = 1.f;
    // Neither call may reach the host: the parameter is unknown to the view, so the list of
    // gestures has to stay empty.
    view.view_setParameter(0, &value);
    view.setParameterGesture(0, true);
    EXPECT_TRUE(rig.parameters.Gestures().empty());

    // A view without a parameter object has to get through Initialize as well. This capture only
    // keeps its messages out of the test output, so the text is thrown away.
    HB_AAX_ViewInterface unbound(nullptr);
    testing::internal::CaptureStdout();
    unbound.Initialize(nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(unbound.getNumParameters(), 0);
}

// The editor bridge that records what reaches the bound controls.
class RecordingAaxView : public HB_AAX_ViewInterface
{
  public:
    using HB_AAX_ViewInterface::HB_AAX_ViewInterface;
    // Notes the index and the published flag, then lets the base class deliver the value, so the
    // controls still behave as in the real editor.
    void extern_setParameter(int32_t index, const void* value, bool published) override
    {
        reached.emplace_back(index, published);
        HB_AAX_ViewInterface::extern_setParameter(index, value, published);
    }
    std::vector<std::pair<int32_t, bool>> reached;
};

class RecordingGui : public HB_AAX_EffectGUI_Cocoa
{
  public:
    // The cast is valid because createViewInterface below makes no other type. Without a container
    // it gives null.
    RecordingAaxView* view() const { return static_cast<RecordingAaxView*>(getViewInterface()); }
    // the host's notices, apart from what the editor's own start pushes to its controls
    AAX_Result ParameterUpdated(AAX_CParamID id) override
    {
        // Recorded before the base class acts, so a notice is counted even when there is no editor
        // to receive it.
        announced.emplace_back(id);
        return HB_AAX_EffectGUI_Cocoa::ParameterUpdated(id);
    }
    std::vector<std::string> announced;

  protected:
    // The hook through which the container makes its bridge. Overriding it puts the recording view
    // into the real start sequence, so nothing has to be swapped in afterwards.
    std::unique_ptr<HB_AAX_ViewInterface> createViewInterface(HB_AAX_Parameters* parameters) override
    {
        return std::make_unique<RecordingAaxView>(parameters, this);
    }
};

// Walks the container through its whole life: no editor, an editor in a container, host notices, a
// resize, withdrawal, a second container and shutdown.
TEST(AaxView, ContainerBuildsTheBridgeAndForwardsHostNotices)
{
    ViewRig rig;
    RecordingGui gui;
    LogCapture log;
    gui.Initialize(&rig.parameters);
    AAX_Point size{0.f, 0.f};
    EXPECT_EQ(gui.GetViewSize(&size), AAX_SUCCESS);
    EXPECT_EQ(size.vert, 300.f);
    EXPECT_EQ(size.horz, 300.f);
    EXPECT_EQ(gui.ParameterUpdated("1a"), AAX_SUCCESS) << "no editor: nothing to do";
    gui.SetViewContainer(nullptr);
    EXPECT_TRUE(log.contains("HB_AAX_EffectGUI_Cocoa::DeleteViewContainer\n/HB_AAX_EffectGUI_Cocoa::DeleteViewContainer") ||
                log.contains("/HB_AAX_EffectGUI_Cocoa::DeleteViewContainer"));

    AAX_IViewContainer container;
    // Removes the \"1a\" notice sent above, so that the count below covers just those made while
    // the editor starts.
    gui.announced.clear();
    gui.SetViewContainer(&container);
    RecordingAaxView* view = gui.view();
    ASSERT_NE(view, nullptr);
    // The cases below address the automatable parameter 26, which is hexadecimal 1a, so there must
    // be at least 27 of them.
    ASSERT_GT(view->getNumAutomatable(), 26);
    EXPECT_EQ(gui.announced.size(), size_t(rig.parameters.Parameters().NumParameters()))
        << "every host parameter announced once";
    // A set drops duplicates. Equal sizes mean that no parameter was announced twice, which the
    // count alone would not show.
    EXPECT_EQ(std::set<std::string>(gui.announced.begin(), gui.announced.end()).size(), gui.announced.size());
    // A host id names a place among the automatable parameters, while the controls are reached by
    // the number in the full table. These two lines translate places 26 and 0 into such numbers.
    const int32_t internal = view->getParamInfo(26, true)->paramNumber;
    const int32_t first = view->getParamInfo(0, true)->paramNumber;
    struct Case
    {
        const char* id;
        std::vector<std::pair<int32_t, bool>> reached;
    };
    // Ids are read as hexadecimal in either case: 1a is 16 + 10 = 26. Without a leading digit, zz
    // reads as 0 and reaches the first parameter. fffff is 1048575, beyond the table, so nothing
    // is reached, yet the host still gets success.
    for (const Case& c : {Case{"1a", {{internal, false}}}, Case{"1A", {{internal, false}}}, Case{"zz", {{first, false}}},
                          Case{"fffff", {}}})
    {
        view->reached.clear();
        EXPECT_EQ(gui.ParameterUpdated(c.id), AAX_SUCCESS) << c.id;
        EXPECT_EQ(view->reached, c.reached) << c.id << ": no leading digit reads as id 0";
    }
    container.sizes.clear(); // the editor told its own size when it was built
    // resize takes width first, whereas AAX_Point holds vert before horz; two different numbers
    // make a swap visible.
    view->resize(1024.f, 800.f);
    ASSERT_EQ(container.sizes.size(), 1u);
    EXPECT_EQ(container.sizes[0].vert, 800.f);
    EXPECT_EQ(container.sizes[0].horz, 1024.f);

    // a second container after a withdrawal builds a fresh bridge
    gui.SetViewContainer(nullptr);
    EXPECT_EQ(gui.getViewInterface(), nullptr);
    gui.SetViewContainer(&container);
    EXPECT_NE(gui.getViewInterface(), nullptr);
    // Shutting down with a container still set must drop the bridge too, as withdrawing the
    // container did above.
    gui.Uninitialize();
    EXPECT_EQ(gui.getViewInterface(), nullptr);
}

// Two sizes, both unlike the 300 by 300 default, show that the size is read from the skin and is
// neither fixed nor left over from the previous round.
TEST(AaxView, TheEditorTakesItsSizeFromTheSkinAndTellsTheHost)
{
    struct Case
    {
        float width, height;
    };
    for (const Case& c : {Case{1024.f, 800.f}, Case{640.f, 360.f}})
    {
        // A new rig for each case gives a new folder, so one case's skin cannot be found by the
        // next.
        ViewRig rig;
        // a skin in the user's data folder wins over the built-in one
        const std::filesystem::path scripts = rig.folder.path() + "/data/ostrel/Quenta3/Skin/Scripts";
        std::filesystem::create_directories(scripts);
        // The stream is a temporary and closes at the end of this statement, so the script is
        // complete on disk before the editor looks for it.
        std::ofstream(scripts / "Quenta3.txt")
            << "CONTROL type='Layout-Spacer' name='Top' parent='root' bounds='0 0 " << c.width << " " << c.height << "'\n";
        RecordingGui gui;
        LogCapture log;
        gui.Initialize(&rig.parameters);
        AAX_IViewContainer container; // headless: no parent window
        gui.SetViewContainer(&container);
        ASSERT_NE(gui.getViewMan(), nullptr);
        // An empty list would let the loop below pass without checking anything.
        ASSERT_FALSE(container.sizes.empty());
        // All sizes told are checked, not just the last, so a default size sent first and
        // corrected later would fail.
        for (const AAX_Point& told : container.sizes)
        {
            EXPECT_EQ(told.vert, c.height) << c.width;
            EXPECT_EQ(told.horz, c.width);
        }
        AAX_Point size{0.f, 0.f};
        EXPECT_EQ(gui.GetViewSize(&size), AAX_SUCCESS);
        EXPECT_EQ(size.vert, c.height);
        EXPECT_EQ(size.horz, c.width);
        // The container was declared after gui and is destroyed before it, so it is withdrawn
        // while both still exist.
        gui.SetViewContainer(nullptr);
        EXPECT_EQ(gui.getViewMan(), nullptr);
        EXPECT_EQ(gui.GetViewSize(&size), AAX_SUCCESS);
        EXPECT_EQ(size.vert, 300.f) << "the editor gone, the host hears the default again";
    }
}

} // namespace

// Fontconfig keeps pieces of the configuration it parses at start-up for the life of the process;
// a sanitized run's leak check would report them at exit once an editor has drawn text.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer looks this function up by its C name, so it stands outside the unnamed
    // namespace. A leak entry is matched against the frames of the allocation's stack, here by the
    // name of the library.
    return "leak:libfontconfig.so\n";
}

// A complex value the engine changed (a grid block, say, by a preset load) reaches its control at the
// editor's next tick through the custom-data channel.
TEST(AaxView, AComplexValueTheEngineChangedReachesItsControlAtTheNextTick)
{
    ViewRig rig;
    HB_AAX_ViewInterface view(&rig.parameters);
    // Declared last and so destroyed first, while the view it points to and the engine behind that
    // are still there.
    HB_ViewMan viewMan(&view, 0, nullptr);
    complexrelay::expectEngineBlockReachesItsControl(*rig.parameters.getEngine(), view, viewMan);
}

// Messages and complex values the engine leaves while the editor rests reach it at the next tick.
TEST(AaxView, WhatTheEngineLeavesTheRestingEditorReachesItAtTheNextTick)
{
    ViewRig rig;
    HB_AAX_ViewInterface view(&rig.parameters);
    HB_ViewMan viewMan(&view, 0, nullptr);
    // The engine is handed over directly as well, so the helper can write to it as the audio side
    // would and then watch the editor's side of the same object.
    editornews::expectNewsWrittenAtRestIsSeenNextTick(*rig.parameters.getEngine(), view, viewMan);
}
