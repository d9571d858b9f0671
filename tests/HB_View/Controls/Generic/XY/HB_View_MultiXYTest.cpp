// The multi XY pad: handle states and draw order, the hit test's near miss, the single-handle
// focus, drags in units and hundredths, the info display's title and value text, the wheel's
// focus walk (also from a focus outside 0..7), and the context menu built from command records.

#include "Controls/Generic/XY/HB_View_MultiXY.h"

#include "../../Basic/BasicControlsTestRig.h"
#include "Core/Objects/HB_CommandRecord.h"
#include "Support/NativeMenuRig.h"
#include "TestSupport.h"
#include "ViewMan/Core/HB_InfoDisplayRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using basiccontrolstest::BasicBridge;
using basiccontrolstest::floatRange;
using basiccontrolstest::intRange;
using basiccontrolstest::Rig;
using HB_Commands::Command;
using HB_Commands::CommandRecord;

namespace
{

// Keeps the raw bytes written to complex parameters (a command word is no text).
class MultiXYCommandBridge : public BasicBridge
{
  public:
    // For a complex parameter maxValue is the size in bytes, and exactly that many are copied,
    // zero bytes included. Such writes stop here. All others, also those for an unknown index, go
    // on to the base bridge.
    void view_setParameter(int32_t index, const void* value) override
    {
        const HB_parameter* p = getParamInfo(index, false);
        if (p && (p->type & 0xFFu) == k_complex)
        {
            const auto* bytes = static_cast<const char*>(value);
            written.emplace_back(index, std::string(bytes, bytes + static_cast<size_t>(p->maxValue)));
            return;
        }
        BasicBridge::view_setParameter(index, value);
    }
    std::vector<std::pair<int32_t, std::string>> written;
};

// The record starts zeroed and strncpy fills at most the name field. A name as long as the field
// would therefore have no terminator.
CommandRecord record(uint32_t word, const char* name)
{
    CommandRecord r{};
    r.command.word = word;
    std::strncpy(r.name, name, sizeof r.name);
    return r;
}

std::string recordsBlob(const std::vector<CommandRecord>& records, size_t size)
{
    // The blob has exactly the asked size whatever the records need: a smaller size cuts the last
    // record short, a larger one leaves zeros behind it.
    std::string blob(size, '\0');
    // an empty list's data() may be null, which memcpy must never get, even for no bytes
    if (!records.empty())
        std::memcpy(blob.data(), records.data(), std::min(size, records.size() * sizeof(CommandRecord)));
    return blob;
}

// A 128 px pad at the origin, radius 10: handle centres run from 10 to 118.
struct MultiXYRig
{
    // handles: which of the eight have X and Y ports; description: the engine's menu records.
    explicit MultiXYRig(std::vector<int> handles, std::vector<CommandRecord> records = {},
                        size_t descriptionSize = 0, float commandSize = 4.f)
    {
        // Parameters exist for the focus and for all eight handles, whichever are connected later.
        // X and Y have defaults of 5 and -12 but start at 0, so a default cannot be mistaken for
        // the current value.
        focused = bridge.add(intRange("Focus", 0.f, 7.f), 1, 0.f);
        for (int h = 0; h < 8; ++h)
        {
            state[h] = bridge.add(intRange(("S" + std::to_string(h)).c_str(), 0.f, 1.f), 1, 1.f);
            x[h] = bridge.add(floatRange(("Cutoff" + std::to_string(h)).c_str(), -64.f, 63.f, 5.f), 1, 0.f);
            y[h] = bridge.add(floatRange(("Reso" + std::to_string(h)).c_str(), -64.f, 63.f, -12.f), 1, 0.f);
        }
        // A size of 0 means just large enough for the records. A test gives its own size to have
        // the description end within a record.
        if (descriptionSize == 0) descriptionSize = records.size() * sizeof(CommandRecord);
        description = bridge.add(HB_parameter("Menu", "Menu", k_complex, kUnitGeneric, 0.f,
                                              static_cast<float>(descriptionSize), 0.f),
                                 1, 0.f);
        bridge.texts.emplace_back(description, recordsBlob(records, descriptionSize));
        // The size of the command parameter is its maximum, 4 bytes for one command word unless a
        // test asks for another.
        command = bridge.add(HB_parameter("Cmd", "Cmd", k_complex, kUnitGeneric, 0.f, commandSize, 0.f), 1, 0.f);
        // Publishing comes after the last parameter is added and before the view manager is built
        // on the bridge.
        bridge.publish();
        viewMan = std::make_unique<HB_ViewMan>(&bridge, 0, nullptr);
        viewMan->registerControls();
        const HB_Rect bounds{0.f, 0.f, 128.f, 128.f};
        pad = new HB_View_MultiXY(viewMan.get(), &bounds);
        viewMan->addTopControl(pad, false);
        pad->setEditFlags(0);
        pad->setVisible(true);
        // Only the listed handles get ports, X at an even offset and Y right after it: handle 3
        // uses offsets 6 and 7. The focus and state ports stay open until a test calls
        // connectFocus or connectState.
        for (int h : handles)
        {
            pad->connectParameterPort(HB_View_MultiXY::kPortFirstXY + 2 * h, info(x[h]));
            pad->connectParameterPort(HB_View_MultiXY::kPortFirstXY + 2 * h + 1, info(y[h]));
        }
        pad->connectParameterPort(HB_View_MultiXY::kPortContextMenu, info(description));
        pad->connectParameterPort(HB_View_MultiXY::kPortCommand, info(command));
    }
    ~MultiXYRig() { viewMan.reset(); }
    const HB_parameter* info(int32_t id) { return bridge.getParamInfo(id, false); }
    void connectFocus() { pad->connectParameterPort(HB_View_MultiXY::kPortFocused, info(focused)); }
    void connectState(int h) { pad->connectParameterPort(HB_View_MultiXY::kPortFirstState + h, info(state[h])); }
    // Returns a reference into the bridge's values, so a test can also write through it. Such a
    // write skips the range, which lets the wheel test set a focus of 9.
    float& value(int32_t id) { return bridge.values[static_cast<size_t>(id)]; }
    // Places a handle at a point of the pad (values in -64..63 over 10..118).
    void place(int h, float px, float py)
    {
        // The 108 px between the outermost handle centres stand for 127 units. Y is turned round,
        // as the top of the pad is the maximum: 60 px gives about -5.2 for X and 4.2 for Y. The
        // results are not rounded.
        value(x[h]) = -64.f + 127.f * (px - 10.f) / 108.f;
        value(y[h]) = -64.f + 127.f * (1.f - (py - 10.f) / 108.f);
    }
    // The top menu's entries: item titles, "-" for separators, "title>" for submenus.
    std::vector<std::string> entries(int32_t parent = 0)
    {
        std::vector<std::string> out;
        // Menu entries are numbered from 1, so the count itself is a valid number.
        for (int32_t n = 1; n <= viewMan->getNativeMenuCount(); ++n)
        {
            const HB_NativeMenuEntry* e = viewMan->getNativeMenuEntry(n);
            // The low byte of an entry's flags holds the id of the submenu it belongs to, with 0
            // for the top menu.
            if (static_cast<int32_t>(e->flags & 0xFFu) != parent) continue;
            if (e->flags & kNativeMenuSeparator) out.emplace_back("-");
            else if (e->flags & kNativeMenuSubMenu) out.push_back(std::string(e->title) + ">");
            else out.emplace_back(e->title ? e->title : "");
        }
        return out;
    }
    // Gives the id that entries() takes as its parent. When the title is not found the result is
    // -1, which no low byte can equal, so entries() then returns an empty list.
    int32_t submenu(const char* title)
    {
        for (int32_t n = 1; n <= viewMan->getNativeMenuCount(); ++n)
        {
            const HB_NativeMenuEntry* e = viewMan->getNativeMenuEntry(n);
            if ((e->flags & kNativeMenuSubMenu) && e->title && std::strcmp(e->title, title) == 0) return e->id;
        }
        return -1;
    }
    // A press with the context modifier opens the menu. A test that chooses nothing from it
    // releases it with releaseMenu().
    void openMenu()
    {
        const vecT<float> p{64.f, 64.f};
        pad->handleMouseDown(&p, HB_ViewControl::kModifierContext);
    }

    // Members are destroyed in reverse order, so the bridge stands before the view manager that
    // holds a pointer to it.
    MultiXYCommandBridge bridge;
    std::unique_ptr<HB_ViewMan> viewMan;
    HB_View_MultiXY* pad;
    int32_t focused, description, command;
    int32_t state[8], x[8], y[8];
};

} // namespace

TEST(HB_View_MultiXY, TheOnlyConnectedHandleTakesTheFocusFromAnyPress)
{
    for (uint32_t modifiers : {0u, static_cast<uint32_t>(HB_ViewControl::kModifierContext)})
    {
        MultiXYRig rig({2});
        rig.connectFocus();
        rig.place(2, 20.f, 20.f);
        // The press is about 127 px from the handle at (20, 20), far outside any hit distance. The
        // focus starts at 0, so a result of 2 can only come from the press.
        const vecT<float> far{110.f, 110.f};
        rig.pad->handleMouseDown(&far, modifiers);
        rig.pad->handleMouseUp(&far, modifiers);
        rig.viewMan->releaseMenu();
        EXPECT_EQ(rig.value(rig.focused), 2.f) << modifiers;
    }
}

TEST(HB_View_MultiXY, TheHitTestTakesTheTopHandleAndNearMisses)
{
    MultiXYRig rig({0, 1, 3});
    // Handles 0 and 1 share one point. Handles are drawn from the back to the front, so 0 as the
    // last one drawn lies on top and is the one found.
    rig.place(0, 60.f, 60.f);
    rig.place(1, 60.f, 60.f);
    rig.place(3, 100.f, 30.f);
    EXPECT_EQ(rig.pad->findHandle({60.f, 60.f}), 0) << "on top of each other: the lower index is above";
    EXPECT_EQ(rig.pad->getDrawOrder(), (std::vector<int>{3, 1, 0}));
    EXPECT_EQ(rig.pad->findHandle({112.f, 30.f}), 3) << "1.2 radii away";
    EXPECT_EQ(rig.pad->findHandle({114.2f, 30.f}), -1) << "1.4 radii or farther";
    // The property counts handles from 1, so "4" is handle 3. It is then not found even at its own
    // centre.
    rig.pad->setProperty("Allow Handle Drag 4", 0, "NO");
    EXPECT_EQ(rig.pad->findHandle({100.f, 30.f}), -1);
}

TEST(HB_View_MultiXY, DragsSendWholeUnitsOrHundredthsWithShiftAndStopAtTheRange)
{
    // A plain drag follows the pad's scale and lands on whole units: 10 px are 11.76 units and
    // give 12. A fine drag moves a hundredth per pixel whatever the scale. 500 px would be 588
    // units and stops at 63.
    const struct
    {
        uint32_t modifiers;
        float dx, x;
    } cases[] = {
        {0u, 10.f, 0.f + std::round(10.f * 127.f / 108.f)},
        {HB_ViewControl::kModifierFine, 10.f, 0.1f},
        {HB_ViewControl::kModifierFine, 37.f, 0.37f},
        {0u, 500.f, 63.f},
    };
    for (const auto& c : cases)
    {
        MultiXYRig rig({0});
        rig.value(rig.x[0]) = 0.f;
        rig.value(rig.y[0]) = 0.f;
        // This is the point where a handle with both values at 0 sits, about (64.4, 63.6), so that
        // the press takes hold of it.
        const vecT<float> at = {10.f + 108.f * 64.f / 127.f, 10.f + 108.f * (1.f - 64.f / 127.f)};
        // The way is made in two halves, but the result must match the whole way. For 37 px each
        // half is 18.5 hundredths, so rounding the halves alike and adding them would miss 0.37.
        Rig::drag(rig.pad, at, {{at.x + c.dx * 0.5f, at.y}, {at.x + c.dx, at.y}}, c.modifiers);
        EXPECT_NEAR(rig.value(rig.x[0]), c.x, 1e-4f) << c.dx << " " << c.modifiers;
        EXPECT_NEAR(rig.value(rig.y[0]), 0.f, 1e-4f);
    }
    MultiXYRig rig({0});
    // Comparisons with NaN are false, so an ordinary clamp can let it through. It has to be caught
    // separately and ends at the minimum. 63.4 goes to 63, which is both the nearest whole unit
    // and the maximum.
    rig.pad->setHandleValues(0, {63.4f, NAN});
    EXPECT_EQ(rig.value(rig.x[0]), 63.f);
    EXPECT_EQ(rig.value(rig.y[0]), -64.f) << "not a number: the minimum";
}

TEST(HB_View_MultiXY, TheInfoDisplayNamesThePairAndShowsBothValues)
{
    // A shared number at the end is put once behind the pair, without an underscore before it. A
    // shared beginning is put once in front, as in Osc12 and Osc13. Names that share neither, such
    // as Cut1 and Res2, are simply joined by a slash.
    const struct
    {
        const char* x;
        const char* y;
        const char* title;
    } titles[] = {{"Cutoff1", "Reso1", "CUTOFF/RESO 1"}, {"LFO1A", "LFO1B", "LFO1 A/B"}, {"Osc12", "Osc13", "OSC1 2/3"},
                  {"X", "Y", "X/Y"},                  {"Amp_2", "Pan_2", "AMP/PAN 2"},  {"Cut1", "Res2", "CUT1/RES2"}};
    for (const auto& t : titles) EXPECT_EQ(HB_View_MultiXY::pairTitle(t.x, t.y), t.title) << t.x;
    // Each value shows its sign, at least two digits before the point and one after it. Zero
    // counts as positive, and 100 simply takes a third digit.
    EXPECT_EQ(HB_View_MultiXY::pairValueText(5.f, -12.5f), "+05.0/-12.5");
    EXPECT_EQ(HB_View_MultiXY::pairValueText(100.f, 0.f), "+100.0/+00.0");

    MultiXYRig rig({1});
    // The values are rounded before they are shown: -12.4 is stored as -12, so the text reads
    // -12.0.
    rig.pad->setHandleValues(1, {5.f, -12.4f});
    const HB_InfoDisplayRecord* record = rig.viewMan->getInfoDisplayRecord(0);
    EXPECT_STREQ(record->getTitle(), "CUTOFF/RESO 1");
    EXPECT_STREQ(record->getValueText(), "+05.0/-12.0");
}

TEST(HB_View_MultiXY, TheWheelWalksTheNormalHandlesAndEndsFromAnyFocus)
{
    // The walk wraps round at eight handles and stops at the next connected one. From 9 upwards it
    // meets 10, which is handle 2. From -3 downwards it passes 4 and 3 and also ends at 2.
    const struct
    {
        float focus;
        int dy;
        float expected;
    } cases[] = {{5.f, 1, 0.f}, {5.f, -1, 2.f}, {9.f, 1, 2.f}, {-3.f, -1, 2.f}};
    for (const auto& c : cases)
    {
        MultiXYRig rig({0, 2, 5});
        rig.connectFocus();
        rig.value(rig.focused) = c.focus; // an engine value, possibly outside 0..7
        const vecT<float> p{64.f, 64.f};
        rig.pad->mouseWheel(0, c.dy, 0, &p, 0);
        EXPECT_EQ(rig.value(rig.focused), c.expected) << c.focus << " " << c.dy;
    }
    // No handle to go to and a focus the walk never meets again: it still ends.
    MultiXYRig none({});
    none.connectFocus();
    none.value(none.focused) = 9.f;
    const vecT<float> p{64.f, 64.f};
    none.pad->mouseWheel(0, 1, 0, &p, 0);
    // Besides ending, the walk must leave the focus as it was and not pull it into 0..7.
    EXPECT_EQ(none.value(none.focused), 9.f);
}

TEST(HB_View_MultiXY, ADisabledHandleIsSkippedAndCannotBeMovedOnlyWhenDisablingIsAllowed)
{
    for (bool allow : {false, true})
    {
        MultiXYRig rig({0, 1});
        rig.connectFocus();
        rig.connectState(1);
        // The engine's state is off in both rounds, so only the property decides whether that
        // counts as disabled.
        rig.value(rig.state[1]) = 0.f;
        rig.pad->setProperty("Allow Disable", 0, allow ? "YES" : "NO");
        rig.place(0, 110.f, 110.f);
        rig.place(1, 60.f, 60.f);
        EXPECT_EQ(rig.pad->getHandleState(1), allow ? HB_View_MultiXY::kStateDisabled : HB_View_MultiXY::kStateHighlighted);
        const float before = rig.value(rig.x[1]);
        Rig::drag(rig.pad, {60.f, 60.f}, {{90.f, 60.f}});
        // The two sides match when the value stayed put with disabling allowed, or changed with it
        // not allowed. The drag starts at the centre of handle 1, with handle 0 placed well away.
        EXPECT_EQ(rig.value(rig.x[1]) == before, allow) << allow;
        // The drag may have moved the focus, so it is set back before the wheel is tried. Handle 1
        // is not in its normal state in either round, which leaves the wheel nowhere else to go.
        rig.value(rig.focused) = 0.f;
        const vecT<float> p{64.f, 64.f};
        rig.pad->mouseWheel(0, 1, 0, &p, 0);
        EXPECT_EQ(rig.value(rig.focused), 0.f) << "the wheel skips handle 1";
    }
}

TEST(HB_View_MultiXY, EngineRecordsBecomeItemsSubmenusAndSeparators)
{
    // The flags have an order of precedence, which the cases pin by combining them: an end wins
    // over a submenu and adds no entry, and a separator wins over a submenu and opens no level.
    const uint32_t sub = Command::kSubMenu, end = Command::kTableEnd, sep = Command::kSeparator;
    // An item is added first and then closes its levels, so B with one level to close is still
    // inside M and C is back at the top. Closing seven levels with none open stays at the top
    // menu.
    const uint32_t close1 = 1u << Command::kCloseLevelsShift, close7 = 7u << Command::kCloseLevelsShift;
    const struct
    {
        const char* what;
        std::vector<CommandRecord> records;
        std::vector<std::string> top;
    } cases[] = {
        {"an end first", {record(end, "A"), record(1, "B")}, {}},
        {"M{A, B}, C", {record(sub, "M"), record(1, "A"), record(2 | close1, "B"), record(3, "C")}, {"M>", "C"}},
        {"separator with submenu flags", {record(1, "A"), record(sep | sub, "S"), record(2, "B")}, {"A", "-", "B"}},
        {"closing more than is open", {record(1 | close7, "A"), record(2 | close1, "B"), record(3, "C")}, {"A", "B", "C"}},
        {"stops at the end", {record(1, "A"), record(end | sub, "M"), record(2, "B")}, {"A"}},
    };
    for (const auto& c : cases)
    {
        MultiXYRig rig({0}, c.records);
        rig.openMenu();
        EXPECT_EQ(rig.entries(), c.top) << c.what;
        rig.viewMan->releaseMenu();
    }
    // The top list cannot show where A and B went, so the same records are opened again and the
    // submenu itself is read.
    MultiXYRig nested({0}, {record(sub, "M"), record(1, "A"), record(2 | close1, "B"), record(3, "C")});
    nested.openMenu();
    EXPECT_EQ(nested.entries(nested.submenu("M")), (std::vector<std::string>{"A", "B"}));
    nested.viewMan->releaseMenu();
}

TEST(HB_View_MultiXY, TheDescriptionsSizeGivesWholeRecordsAndNamesStayInTheirRecord)
{
    std::vector<CommandRecord> records = {record(1, "A"), record(2, "B"), record(3, "C"), record(4, "D")};
    // The name field is 28 bytes and all of them are filled. A reader looking for a terminator
    // would run on into the leftover bytes of the fourth record.
    std::memset(records[2].name, 'N', sizeof records[2].name); // no terminator
    // A record is 32 bytes, so 100 bytes hold three of them and 4 bytes of the fourth, which must
    // not become an item.
    MultiXYRig rig({0}, records, 100);
    rig.openMenu();
    EXPECT_EQ(rig.entries(), (std::vector<std::string>{"A", "B", std::string(28, 'N')})) << "100 bytes: 3 records";
    rig.viewMan->releaseMenu();
}

TEST(HB_View_MultiXY, AChosenItemWritesItsWholeCommandWord)
{
    // The word has bits in its upper half, a flag and a low number, so a write that passed on only
    // part of it would be noticed. In the log text further down they appear as 7:18, 18 being
    // 0x12.
    const uint32_t word = 0x00120000u | Command::kLiteral | 7u;
    MultiXYRig rig({0}, {record(word, "Init")});
    rig.openMenu();
    ASSERT_TRUE(nativemenurig::choose(*rig.viewMan, "Init"));
    ASSERT_EQ(rig.bridge.written.size(), 1u);
    EXPECT_EQ(rig.bridge.written[0].first, rig.command);
    // The word contains zero bytes, so the expected string is built with an explicit length of 4
    // and compared in the machine's own byte order.
    EXPECT_EQ(rig.bridge.written[0].second, std::string(reinterpret_cast<const char*>(&word), 4));

    MultiXYRig wrongSize({0}, {record(word, "Init")}, 0, 8.f);
    wrongSize.openMenu();
    // The capture starts only after the menu is open, so the message found must come from choosing
    // the item.
    LogCapture log;
    ASSERT_TRUE(nativemenurig::choose(*wrongSize.viewMan, "Init"));
    EXPECT_TRUE(wrongSize.bridge.written.empty());
    EXPECT_TRUE(log.contains("called for Command 7:18:'Init', size of complex parameter is 8, expected 4."));
}

TEST(HB_View_MultiXY, EnableItemsFollowTheHandlesStates)
{
    MultiXYRig rig({0, 3});
    rig.pad->setProperty("Allow Disable", 0, "YES");
    rig.connectState(0);
    rig.connectState(3);
    // Handle 3 is switched off in the engine while handle 0 keeps its initial 1, which gives one
    // checked and one unchecked item.
    rig.value(rig.state[3]) = 0.f;
    rig.place(0, 20.f, 20.f);
    rig.place(3, 100.f, 100.f);
    rig.openMenu();
    EXPECT_EQ(rig.entries(), (std::vector<std::string>{"Enable XY1", "Enable XY4"}));
    // The titles count from 1, so XY1 is handle 0. The item for XY4 is the entry right after it,
    // which is why n + 1 is read below.
    const int32_t n = nativemenurig::findEntry(*rig.viewMan, "Enable XY1");
    EXPECT_TRUE(rig.viewMan->getNativeMenuEntry(n)->flags & kNativeMenuChecked);
    EXPECT_FALSE(rig.viewMan->getNativeMenuEntry(n + 1)->flags & kNativeMenuChecked);
    // Choosing the unchecked item turns the state over, from 0 to 1.
    ASSERT_TRUE(nativemenurig::choose(*rig.viewMan, "Enable XY4"));
    EXPECT_EQ(rig.value(rig.state[3]), 1.f);
}
