/*
 * Tests the wires that join outputs to inputs, using mouse gestures, host values and host texts,
 * and checks the selector values and texts sent back. A wire is really the value of its input's
 * selector; clone links and colours live in two texts that one input, the boss, reads and writes
 * for the whole list. Inputs get their keys and their boss through the view-initialized message,
 * so a rig must send it before those are used. The look, the edit switch and the cache thread are
 * shared by the process, so tests put them back or stop them when done.
 */
#include "Controls/Racks/HB_View_WireIn.h"
#include "Controls/Racks/HB_View_WireOut.h"
#include "ViewMan/Core/HB_LayerList.h"
#include "ViewMan/Undo/HB_UndoHistory.h"

#include "Core/Objects/HB_UndoObject.h"
#include "Support/PixelTestRig.h"
#include "Support/ViewTestRig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

ViewTestRig::Options wireOptions(RigBridge& bridge)
{
    ViewTestRig::Options options;
    options.bridge = &bridge;
    return options;
}

constexpr uint32_t kWireTestShift = 1;

// Selectors name their values from a list; the wire texts are complex texts of the core module.
class WireBridge : public RigBridge
{
  public:
    // Room for 64 entries keeps the elements in place while parameters are added one by one.
    WireBridge()
    {
        parameters.reserve(64);
        values.reserve(64);
    }
    // The list position is the value less the parameter's minimum: with a minimum of 0, value 1 of
    // kSources gives "LFO1". A position past the list gives "?", and an index without a list goes
    // to the base class.
    HB_ValueToString::ValueString getCustomValueString(int32_t index, float value, int32_t alternative) override
    {
        const auto found = names.find(index);
        if (found == names.end()) return RigBridge::getCustomValueString(index, value, alternative);
        const auto i = static_cast<size_t>(value - getParamInfo(index, false)->minValue);
        return {i < found->second.size() ? found->second[i] : "?", "", "{value} {unit}"};
    }
    // The maximum is one less than the number of names, so three names give the range 0 to 2. The
    // names are filed under the index that add returns, which getCustomValueString looks up.
    int32_t addSelector(const char* name, std::vector<std::string> valueNames, const char* longName = nullptr)
    {
        HB_parameter p(name, longName ? longName : name, k_int, kUnitCustom, 0.f,
                       static_cast<float>(valueNames.size()) - 1.f, 0.f);
        const int32_t id = add(p, 1, 0.f);
        names[id] = std::move(valueNames);
        return id;
    }
    void addWireTexts()
    {
        add(HB_parameter("WireSeq", "WireSequence", 0x604, kUnitGeneric, 0.f, 2048.f, 0.f), 0, 0.f);
        add(HB_parameter("WireCol", "WireColorMap", 0x604, kUnitGeneric, 0.f, 2048.f, 0.f), 0, 0.f);
    }
    // Searches from the newest text backwards. "(none sent)" differs from an empty text, which the
    // boss does send when there are no clones.
    std::string lastText(const char* name) const
    {
        const int32_t index = indexOf(name);
        for (auto it = sentTexts.rbegin(); it != sentTexts.rend(); ++it)
            if (it->first == index) return it->second;
        return "(none sent)";
    }
    std::map<int32_t, std::vector<std::string>> names;
};

// Value 0 means unconnected; values 1 and 2 belong to the outputs named Wire@LFO1 and Wire@LFO2.
const std::vector<std::string> kSources = {"none", "LFO1", "LFO2"};

// Two outputs on the left, three inputs on the right; In1 is the boss.
struct WireRig
{
    // The parameters must be added before the rig reads the skin, whose PARAMETER lines refer to
    // them by name. With withTexts false there is neither a sequence nor a colour text, so nothing
    // about wires can be stored.
    explicit WireRig(bool withTexts = true, const std::string& extra = "")
    {
        for (const char* name : {"Src1", "Src2", "Src3"}) bridge.addSelector(name, kSources);
        if (withTexts) bridge.addWireTexts();
        std::string skin = "COLOUR name='Plug' rgba='404850ff'\nCOLOUR name='PlugRim' rgba='a0a8b0ff'\n"
                           "CONTROL type='Wire Out' name='Wire@LFO1' parent='root' bounds='20 20 24 24'\n"
                           "CONTROL type='Wire Out' name='Wire@LFO2' parent='root' bounds='20 120 24 24'\n"
                           "CONTROL type='Wire In' name='In1' parent='root' bounds='150 30 24 24'\n"
                           "CONTROL type='Wire In' name='In2' parent='root' bounds='150 90 24 24'\n"
                           "CONTROL type='Wire In' name='In3' parent='root' bounds='150 150 24 24'\n";
        for (const char* control : {"Wire@LFO1", "Wire@LFO2", "In1", "In2", "In3"})
            skin += std::string("PROPERTY control='") + control + "' name='colours' id='0' value='Plug'\n" +
                    "PROPERTY control='" + control + "' name='colours' id='1' value='PlugRim'\n";
        for (int k = 1; k <= 3; ++k)
            skin += "PARAMETER control='In" + std::to_string(k) + "' port='Wire Param' module='Osc1' parameter='Src" +
                    std::to_string(k) + "'\n";
        // Only In1 gets the two text ports, and that is what makes it the boss.
        if (withTexts)
            skin += "PARAMETER control='In1' port='WireSeqText' module='VAzad' parameter='WireSeq'\n"
                    "PARAMETER control='In1' port='WireColourText' module='VAzad' parameter='WireCol'\n";
        rig = std::make_unique<ViewTestRig>(skin + extra, 200, 200, wireOptions(bridge));
        int32_t openings = 0;
        // The broadcast reaches the controls below the root; the root then gets the same message
        // directly, with the same counter.
        rig->root()->broadcastMessage(2048, HB_View_WireIn::kMessageViewInitialized, 0, &openings);
        rig->root()->receiveMessage(nullptr, HB_View_WireIn::kMessageViewInitialized, 0, &openings);
    }
    // The body runs before the members are destroyed, so the thread has stopped while the wires it
    // may be drawing still exist.
    ~WireRig() { HB_WireCacheUpdater::shared().stop(); }
    HB_View_WireIn* in(int k) { return rig->controlAs<HB_View_WireIn>(("In" + std::to_string(k)).c_str()); }
    HB_View_WireOut* out(int k) { return rig->controlAs<HB_View_WireOut>(("Wire@LFO" + std::to_string(k)).c_str()); }
    // The host sets a selector: the control hears it as the engine's value.
    void hostSelects(int input, float value)
    {
        // The bridge's stored value is changed first, so the control finds the same value if it
        // asks the bridge while handling the call.
        bridge.values[static_cast<size_t>(bridge.indexOf(("Src" + std::to_string(input)).c_str()))] = value;
        in(input)->setParameterValue(0, &value);
    }
    // Both texts are lists of "key>value:" entries. In the sequence the clone comes first and its
    // source second; in the colours the value is a colour index. The colours are set before the
    // sequence, and timer is called by hand so that work left to it is done on return.
    void hostTexts(const std::string& sequence, const std::string& colours)
    {
        in(1)->setParameterValue(HB_View_WireIn::kPortColours, colours.c_str());
        in(1)->setParameterValue(HB_View_WireIn::kPortSequence, sequence.c_str());
        in(1)->timer();
    }
    void connect(int output, int input) { rig->dragFromTo(rig->centerOf(out(output)->getName()), rig->centerOf(in(input)->getName())); }

    // Declared before rig, which keeps a pointer to it, so it is destroyed after the rig.
    WireBridge bridge;
    std::unique_ptr<ViewTestRig> rig;
};

} // namespace

// Works out hash and key a second time and compares. The key takes the lowest base-62 digit first:
// a hash of 63 would give "110".
TEST(HB_View_WireKeys, HashTheSelectorAndModuleNamesIntoThreeBase62Characters)
{
    struct Case
    {
        const char* parameter;
        const char* module;
    };
    const Case cases[] = {{"", ""}, {"Src1", "Osc1"}, {"Modulation Source 12", "Filter2"}, {"\xc3\xa9t\xc3\xa9", "M"}};
    const std::string digits = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (const Case& c : cases)
    {
        uint32_t hash = 0;
        // One running hash goes through both names, wrapping at 32 bits. The signed cast matters
        // for bytes above 0x7f: 0xc3 counts as -61, so a platform with unsigned char still gets
        // the same keys.
        for (const std::string text : {c.parameter, c.module})
            for (char ch : text) hash = hash * 37u + static_cast<uint32_t>(static_cast<signed char>(ch));
        const std::string expected{digits[hash % 62], digits[(hash / 62) % 62], digits[(hash / 3844) % 62]};
        EXPECT_EQ(HB_View_WireIn::hashNames(c.parameter, c.module), hash) << c.parameter;
        EXPECT_EQ(HB_View_WireIn::keyOfHash(hash), expected) << c.parameter;
    }
    EXPECT_EQ(HB_View_WireIn::keyOfHash(0), "000");
}

// Both inputs use the same selector and module and so have the same hash. A, initialized first,
// takes the key itself; B takes that of hash + 1. Keys must differ because the texts name wires by
// key alone.
TEST(HB_View_WireKeys, ACollidingKeyCountsUpUntilFree)
{
    WireBridge bridge;
    bridge.addSelector("Src1", kSources);
    bridge.addWireTexts();
    ViewTestRig rig("CONTROL type='Wire In' name='A' parent='root' bounds='10 10 24 24'\n"
                    "CONTROL type='Wire In' name='B' parent='root' bounds='10 50 24 24'\n"
                    "PARAMETER control='A' port='Wire Param' module='Osc1' parameter='Src1'\n"
                    "PARAMETER control='B' port='Wire Param' module='Osc1' parameter='Src1'\n"
                    "PARAMETER control='A' port='WireSeqText' module='VAzad' parameter='WireSeq'\n"
                    "PARAMETER control='A' port='WireColourText' module='VAzad' parameter='WireCol'\n",
                    100, 100, wireOptions(bridge));
    int32_t openings = 0;
    rig.root()->broadcastMessage(2048, HB_View_WireIn::kMessageViewInitialized, 0, &openings);
    const uint32_t hash = HB_View_WireIn::hashNames("Src1", "Osc1");
    auto* a = rig.controlAs<HB_View_WireIn>("A");
    auto* b = rig.controlAs<HB_View_WireIn>("B");
    EXPECT_EQ(a->getKey(), HB_View_WireIn::keyOfHash(hash));
    EXPECT_EQ(b->getKey(), HB_View_WireIn::keyOfHash(hash + 1));
    EXPECT_EQ(a->getWireList().size(), 2u);
    EXPECT_EQ(b->getBoss(), a);
    // There is no WireRig here whose destructor would stop the thread.
    HB_WireCacheUpdater::shared().stop();
}

TEST(HB_View_Wires, ADragFromAnOutputConnectsAnInputAndTheBossWritesItsTexts)
{
    WireRig w;
    w.connect(1, 2);
    EXPECT_EQ(w.rig->lastSent("Src2"), 1.f);
    EXPECT_EQ(w.in(2)->getSource(), w.out(1));
    // An empty text, not "(none sent)": the boss did write the sequence, but it has no links to
    // list.
    EXPECT_EQ(w.bridge.lastText("WireSeq"), "") << "no clones yet";
    HB_BoundedStringMap colours(HB_View_WireIn::kColourMapEntries);
    colours.fromString(w.bridge.lastText("WireCol"));
    EXPECT_EQ(colours.get(w.in(2)->getKey()), std::to_string(w.in(2)->getColourIndex())) << "\"%d\" per wire";
    // The map has an entry for each of the three inputs, although only In2 is connected.
    EXPECT_EQ(colours.getKeys().size(), 3u) << w.bridge.lastText("WireCol");
    EXPECT_EQ(w.rig->undoSteps().size(), 1u);
}

// The shift drag starts at an input, not an output. In3 takes over In2's source value, and In2 is
// left as it was.
TEST(HB_View_Wires, AShiftDragClonesTheWireFromItsSource)
{
    WireRig w;
    w.connect(1, 2);
    w.rig->dragFromTo(w.rig->centerOf("In2"), w.rig->centerOf("In3"), kWireTestShift);
    EXPECT_EQ(w.rig->lastSent("Src3"), 1.f) << "the clone takes the same source";
    EXPECT_EQ(w.in(3)->getSource(), w.out(1));
    EXPECT_EQ(w.in(2)->getSource(), w.out(1)) << "the wire it was cloned from stays";
}

TEST(HB_View_Wires, TheSequenceLinksClonesOnlyOfTheSameSource)
{
    WireRig w;
    // Both inputs must have the same source before the sequence arrives, or the link would be
    // dropped, as the second half shows.
    w.hostSelects(2, 1.f);
    w.hostSelects(3, 1.f);
    const std::string two = w.in(2)->getKey(), three = w.in(3)->getKey();
    w.hostTexts(three + ">" + two + ":", two + ">2:" + three + ">2");
    EXPECT_EQ(w.in(3)->getCloneSource(), w.in(2));
    EXPECT_EQ(w.in(3)->getColourIndex(), 2);
    EXPECT_TRUE(w.in(3)->isManaged());

    // The same link text arrives again, but In3 now listens to LFO2 while In2 stays on LFO1, so
    // the link is not made.
    w.hostSelects(3, 2.f);
    w.hostTexts(three + ">" + two + ":", two + ">1");
    EXPECT_EQ(w.in(3)->getCloneSource(), nullptr) << "different sources are not linked";

    // damaged texts: unknown keys, a text beyond the limit
    LogCapture log;
    w.hostTexts("zzz>" + two + ":" + two + ">yyy:", "");
    EXPECT_EQ(w.in(2)->getCloneSource(), nullptr);
    // The boss keeps the text whole, 1500 characters plus the three of ">x:", even though it names
    // no known wire.
    w.hostTexts(std::string(1500, 'k') + ">x:", "");
    EXPECT_EQ(w.in(1)->getSequenceText().size(), 1500u + 3u);
}

TEST(HB_View_Wires, OrphansAreDisconnectedInOneUndoStep)
{
    WireRig w;
    w.hostSelects(2, 1.f);
    w.hostSelects(3, 1.f);
    const std::string two = w.in(2)->getKey(), three = w.in(3)->getKey();
    w.hostTexts(three + ">" + two + ":", "");
    ASSERT_EQ(w.in(3)->getCloneSource(), w.in(2));
    // the clone source goes away under the clone: In2 loses its source, In3 hangs on nothing
    w.hostSelects(2, 0.f);
    // In3 gets its source again after In2 lost its own, so it is still connected when the sequence
    // names In2 as its origin.
    w.hostSelects(3, 1.f);
    // The switch is on only while the sequence is handled, and goes off at once because it is
    // shared by all inputs.
    HB_View_WireIn::shared().wireEdit = true;
    const std::string sequence = three + ">" + two + ":";
    w.in(1)->setParameterValue(HB_View_WireIn::kPortSequence, sequence.c_str());
    HB_View_WireIn::shared().wireEdit = false;
    // The disconnection is still pending at this point; without the commit the history would not
    // yet hold it.
    w.rig->viewMan().commitPendingUndo();
    EXPECT_EQ(w.rig->lastSent("Src3"), 0.f);
    HB_UndoObject* history = w.rig->viewMan().getUndo().getHistory();
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->getNextSibling(), nullptr) << "one step";
}

// The colour of a clone belongs to the wire it came from, so clicking In3 changes nothing once the
// sequence has linked it to In2.
TEST(HB_View_Wires, AClickGivesTheNextColourButAClonesColourStays)
{
    WireRig w;
    w.connect(1, 2);
    const int before = w.in(2)->getColourIndex();
    w.rig->click("In2");
    EXPECT_NE(w.in(2)->getColourIndex(), before);
    EXPECT_EQ(w.in(2)->getSource(), w.out(1)) << "a click leaves the wire connected";

    w.hostSelects(3, 1.f);
    w.hostTexts(w.in(3)->getKey() + ">" + w.in(2)->getKey() + ":", "");
    ASSERT_EQ(w.in(3)->getCloneSource(), w.in(2));
    const int clone = w.in(3)->getColourIndex();
    w.rig->click("In3");
    EXPECT_EQ(w.in(3)->getColourIndex(), clone);
}

// The drag acts on the output, so both inputs go from value 1 to value 2 in one gesture.
TEST(HB_View_Wires, ARightDragMovesEveryWireOfAnOutput)
{
    WireRig w;
    w.connect(1, 2);
    w.connect(1, 3);
    w.rig->dragFromTo(w.rig->centerOf("Wire@LFO1"), w.rig->centerOf("Wire@LFO2"), HB_ViewControl::kModifierContext);
    EXPECT_EQ(w.rig->lastSent("Src2"), 2.f);
    EXPECT_EQ(w.rig->lastSent("Src3"), 2.f);
    EXPECT_EQ(w.in(2)->getSource(), w.out(2));

    // The point lies outside the bounds of all five plugs, so the release hits no output and the
    // wires fall back to 0.
    w.rig->dragFromTo(w.rig->centerOf("Wire@LFO2"), {100.f, 190.f}, HB_ViewControl::kModifierContext);
    EXPECT_EQ(w.rig->lastSent("Src2"), 0.f) << "released elsewhere: all disconnected";
    EXPECT_EQ(w.rig->lastSent("Src3"), 0.f);
}

TEST(HB_View_Wires, ADoubleClickDisconnectsWithoutUndo)
{
    WireRig w;
    w.hostSelects(2, 1.f);
    ASSERT_EQ(w.in(2)->getSource(), w.out(1));
    // Taken after the host's selection, so that only a step added by the double click could change
    // the count.
    const size_t steps = w.rig->undoSteps().size();
    w.in(2)->doubleClick(nullptr, 0);
    EXPECT_EQ(w.rig->lastSent("Src2"), 0.f);
    EXPECT_EQ(w.rig->undoSteps().size(), steps);
    const int sent = w.rig->sentCount(w.bridge.indexOf("Src3"));
    w.in(3)->doubleClick(nullptr, 0);
    EXPECT_EQ(w.rig->sentCount(w.bridge.indexOf("Src3")), sent) << "an unconnected input changes nothing";
}

TEST(HB_View_Wires, TheContextMenuListsSourcesOnlyForShortSelectors)
{
    WireRig w;
    w.rig->rightClick("In2");
    const std::vector<std::string> items = w.rig->menuItems();
    ASSERT_GE(items.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(items.begin(), items.begin() + 3), kSources);
    ASSERT_TRUE(w.rig->chooseMenu("LFO2"));
    EXPECT_EQ(w.rig->lastSent("Src2"), 2.f);

    // Needs a bridge and rig of its own, because the selector's length is set when it is added.
    // With 30 names the sources are left out of the menu, while the weights, such as "thick",
    // remain.
    WireBridge bridge;
    std::vector<std::string> thirty;
    for (int k = 0; k < 30; ++k) thirty.push_back("S" + std::to_string(k));
    bridge.addSelector("Many", thirty);
    ViewTestRig rig("CONTROL type='Wire In' name='In' parent='root' bounds='10 10 24 24'\n"
                    "PARAMETER control='In' port='Wire Param' module='Osc1' parameter='Many'\n",
                    60, 60, wireOptions(bridge));
    rig.rightClick("In");
    const std::vector<std::string> many = rig.menuItems();
    EXPECT_TRUE(std::find(many.begin(), many.end(), "S1") == many.end());
    EXPECT_TRUE(std::find(many.begin(), many.end(), "thick") != many.end());
}

TEST(HB_View_Wires, AnUnknownWeightLeavesTheStyle)
{
    WireRig w;
    // Starts from a known style, so that an unchanged value proves the unknown name was ignored
    // and not replaced by a default.
    HB_View_WireIn::shared().look.style = HB_Wires::kStyleLine;
    w.rig->viewMan().setPreference("Wire In", "WireWeight", "medium", 0, 0, false);
    // Storing a preference is not enough; the inputs take it over when they get this message.
    w.in(2)->receiveMessage(nullptr, HB_View_WireIn::kMessagePreferencesChanged, 0, nullptr);
    EXPECT_EQ(HB_View_WireIn::shared().look.style, HB_Wires::kStyleLine);
    w.rig->viewMan().setPreference("Wire In", "WireWeight", "hair", 0, 0, false);
    w.in(2)->receiveMessage(nullptr, HB_View_WireIn::kMessagePreferencesChanged, 0, nullptr);
    EXPECT_EQ(HB_View_WireIn::shared().look.style, HB_Wires::kStyleHair);
    // The look outlives the rig, so the next test would otherwise start with the hair style.
    HB_View_WireIn::shared().look = {};
}

TEST(HB_View_Wires, WithoutColourMapTheWiresKeepTheCounterColours)
{
    WireRig w(false);
    w.connect(1, 2);
    EXPECT_EQ(w.in(2)->getSource(), w.out(1));
    EXPECT_EQ(w.in(2)->getColourMap(), nullptr);
    EXPECT_TRUE(w.bridge.sentTexts.empty()) << "nothing is stored";
}

// Destroying any wire input stops the cache thread; the next request starts a new one.
TEST(HB_View_Wires, NaturalWiresAreCachedByTheThreadWhichStopsWithAnyInput)
{
    WireRig w;
    // Set before the requests, since this test's cached pictures are those of the natural style.
    HB_View_WireIn::shared().look.style = HB_Wires::kStyleNatural;
    w.hostSelects(2, 1.f);
    w.hostSelects(3, 2.f);
    w.in(1)->timer();
    w.in(2)->requestWireCache();
    w.in(3)->requestWireCache();
    EXPECT_TRUE(HB_WireCacheUpdater::shared().isRunning());
    HB_View_WireIn* going = w.in(3);
    // Taken out of its parent first, so that the rig does not delete the same control again when
    // it is torn down.
    going->unlink();
    delete going;
    EXPECT_FALSE(HB_WireCacheUpdater::shared().isRunning());
    EXPECT_EQ(HB_WireCacheUpdater::shared().queuedJobsOf(going), 0);
    w.in(2)->requestWireCache();
    EXPECT_TRUE(HB_WireCacheUpdater::shared().isRunning());
    // Polls for about two seconds at most; a thread that never finishes then shows as a failed
    // expectation, not as a hang.
    for (int k = 0; k < 400 && w.in(2)->isCacheBusy(); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(w.in(2)->hasCachedImage());
    HB_View_WireIn::shared().look = {};
}

// The selector ranges from 0 to 2, so these lie just beyond, below and far beyond it. The valid
// value at the end shows that the refused ones left the input usable.
TEST(HB_View_Wires, ValuesOutsideTheSelectorsRangeConnectNothing)
{
    WireRig w;
    for (const float value : {7.f, -3.f, 1e9f})
    {
        w.hostSelects(2, value);
        EXPECT_EQ(w.in(2)->getSource(), nullptr) << value;
    }
    w.hostSelects(2, 2.f);
    EXPECT_EQ(w.in(2)->getSource(), w.out(2));
}

// A wire input made after the editor was set up (a clone made in the GUI editor) joins the
// boss's list instead of being written past its end.
TEST(HB_View_Wires, AWireMadeLaterJoinsTheBossesList)
{
    WireRig w;
    ASSERT_EQ(w.in(1)->getWireList().size(), 3u);
    // In4 uses the selector of In1, so its hash collides and its key has to count up.
    w.rig->read("CONTROL type='Wire In' name='In4' parent='root' bounds='150 180 16 16'\n"
                "PARAMETER control='In4' port='Wire Param' module='Osc1' parameter='Src1'\n");
    // Reading the skin only creates the control; this message is what brings it into the boss's
    // list and gives it a key.
    w.rig->root()->broadcastMessage(2048, HB_View_WireIn::kMessageControlAdded, 0, nullptr);
    const std::vector<HB_View_WireIn*>& list = w.in(1)->getWireList();
    ASSERT_EQ(list.size(), 4u);
    auto* later = w.rig->controlAs<HB_View_WireIn>("In4");
    EXPECT_NE(std::find(list.begin(), list.end(), later), list.end());
    EXPECT_EQ(later->getKey().size(), 3u);
    EXPECT_NE(later->getKey(), w.in(1)->getKey()) << "the same selector, so the key counted on";
}

namespace
{

// The wire's colour where its path runs half way, painted from the cache at that scale.
Pixel cachedWireMiddle(HB_View_WireIn* wire, float scale)
{
    PixelTestContext context(400, 400);
    // The path is in view units while pixels are counted after scaling, so the point is multiplied
    // by the scale: (90, 70) at scale 2 is read at (180, 140). The 400-pixel context just holds
    // the 200-unit view at that scale.
    context.setScale(scale, 400.f, 400.f);
    wire->drawRaised(&context, {0.f, 0.f, 200.f, 200.f});
    int count = 0;
    const vec2* path = wire->getWirePath(&count);
    if (count == 0) return {};
    const vec2 middle = path[count / 2];
    return context.pixel(static_cast<int>(middle.x * scale), static_cast<int>(middle.y * scale));
}

void waitForWireCache(HB_View_WireIn* wire)
{
    // Both conditions are needed: after a recolouring the old picture still counts as cached, so
    // only the busy flag tells that the new one is pending. It gives up after about two seconds
    // without failing, so callers check the result.
    for (int k = 0; k < 400 && (wire->isCacheBusy() || !wire->hasCachedImage()); ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

} // namespace

// A window at scale 1 gets the picture's pixels laid on directly; a scaled one an unpacked copy
// kept between frames, which a newer picture (another colour) must replace.
TEST(HB_View_Wires, ACachedWireShowsItsNewestPictureAtEitherScale)
{
    WireRig w;
    HB_View_WireIn::shared().look.style = HB_Wires::kStyleNatural;
    w.hostSelects(2, 1.f);
    w.in(1)->timer();
    ASSERT_TRUE(w.in(2)->isManaged());
    w.in(2)->requestWireCache();
    waitForWireCache(w.in(2));
    ASSERT_TRUE(w.in(2)->hasCachedImage());
    const Pixel plain = cachedWireMiddle(w.in(2), 1.f), scaled = cachedWireMiddle(w.in(2), 2.f);
    EXPECT_GT(plain[3], 0) << "the wire is shown";
    EXPECT_GT(scaled[3], 0);
    // The second paint at scale 2 takes the kept copy, which must match the first.
    EXPECT_EQ(cachedWireMiddle(w.in(2), 2.f), scaled) << "the kept copy shows the same";

    const int before = w.in(2)->getColourIndex();
    // The remainder keeps the index within the palette when the addition runs past its end.
    w.in(2)->setWireColour((before + 3) % HB_View_WireIn::kNumColours);
    w.in(2)->requestWireCache();
    waitForWireCache(w.in(2));
    EXPECT_NE(cachedWireMiddle(w.in(2), 1.f), plain) << "the new colour";
    EXPECT_NE(cachedWireMiddle(w.in(2), 2.f), scaled) << "the kept copy was replaced";
    HB_View_WireIn::shared().look = {};
}

// Raising a wire whose end lies on another wire's path raises that one again, so it is drawn above;
// a wire whose ends are clear of every other path stays on top.
TEST(HB_View_Wires, AWireRaisedWithAnEndOnAnotherWiresPathLiftsThatOneAbove)
{
    WireRig w;
    w.connect(1, 1);
    w.connect(1, 2); // both start at LFO1's plug
    w.connect(2, 3);
    for (int k = 1; k <= 3; ++k)
    {
        // Overlaps are judged from the paths, so each wire must have one before it is raised.
        int count = 0;
        w.in(k)->getWirePath(&count);
        ASSERT_GE(count, 4) << "In" << k;
    }
    HB_ViewMan& viewMan = w.rig->viewMan();
    // The layer list runs from bottom to top, so its last entry is drawn above the others.
    const auto lastLayered = [&viewMan] { return viewMan.getLayers().getLayeredControls().back(); };
    struct Case
    {
        int raised, onTop;
    };
    // In1 and In2 share LFO1's plug, so raising either lifts the other above it. In3 comes from
    // LFO2 and touches neither, so it stays on top itself.
    for (const Case& c : {Case{1, 2}, Case{2, 1}, Case{3, 3}})
    {
        viewMan.getLayers().addLayeredControl(w.in(c.raised), true, false);
        EXPECT_EQ(lastLayered(), w.in(c.onTop)) << "raising In" << c.raised;
    }
    viewMan.getLayers().addLayeredControl(w.in(3), false, false); // taken out: nothing else moves
    EXPECT_EQ(viewMan.getLayers().findLayeredControl(w.in(3)), -1);
    // Raising In2 put In1 above it, and In3 then went on top; with In3 removed, In1 is last again.
    EXPECT_EQ(lastLayered(), w.in(1)) << "In1 was lifted last";
}
