/*
 * Checks that controls hear changes to the preferences their records name, and stop hearing them
 * once they leave. A registration walk over a control tree creates recorded preferences with their
 * defaults and makes a control a listener where it has a handler. The fixture holds one view
 * manager and a root; add() hangs listening controls under it, change() writes a value and
 * notifies, and listenersOf() reads the listener list from the preferences view. Controls are
 * added and named before the walk, because a section can come from the control's name. The last
 * test runs two view managers on one product name, so both use the same entries.
 */
#include "Core/Control/HB_ViewControl.h"

#include "Support/ViewCoreTestRig.h"
#include "TestSupport.h"
#include "ViewMan/Core/HB_EditorPreferences.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace
{

// Follows the preferences its records name and keeps every change it hears as "name=value".
class PrefListeningControl : public viewcoretest::TestControl
{
  public:
    // The records are kept as a span, not copied, so the array passed in must outlive the control.
    // The tests pass constants at namespace scope.
    PrefListeningControl(HB_ViewMan* viewMan, std::span<const HB_PreferenceHandlerRecord> records,
                         bool withHandlers = true)
        : TestControl(viewMan), mRecords(records)
    {
        // Without handlers the control still hands out its records, so a walk creates the
        // preferences but adds no listener for them. Each handler owns a copy of its name, so a
        // change of "Glow" to "bright" is stored as "Glow=bright".
        for (const HB_PreferenceHandlerRecord& record : records)
            if (withHandlers)
                registerPrefHandler(record.name, [this, name = std::string(record.name)](const char* value)
                                    { heard.push_back(name + "=" + value); });
    }
    std::span<const HB_PreferenceHandlerRecord> collectPreferenceHandlers() const override
    {
        return mRecords;
    }
    // Entries stay in order of arrival, so comparing the whole vector checks order and count as
    // well as the values.
    std::vector<std::string> heard;

  private:
    std::span<const HB_PreferenceHandlerRecord> mRecords;
};

const HB_PreferenceHandlerRecord kGlowRecords[] = {{"All", "Glow", "dim", 0, 4}};
// the section comes from the scope: the control's name, its type name, "All"
const HB_PreferenceHandlerRecord kScopedRecords[] = {
    {"", "Own", "a", 0, 0}, {"", "Typed", "b", 0, 1}, {"", "Shared", "c", 0, 4}, {"", "Odd", "d", 0, 2}};

class PrefListenTest : public testing::Test
{
  protected:
    // The product name decides which preferences the view manager works on; two view managers
    // given the same name share their entries. The name must fit the description's field together
    // with its terminator.
    explicit PrefListenTest(const char* product = "PrefListenSynth")
    {
        HB_ProcessDescription description{};
        std::strcpy(description.sub, product);
        viewMan->setProcessDescription(description);
        root->setName("prefRoot");
        viewMan->addTopControl(root, false);
    }
    // The control goes into the root's tree and is not the caller's to delete while it is there. A
    // test that deletes one calls unlink() first, so that the tree keeps no pointer to it.
    PrefListeningControl* add(std::span<const HB_PreferenceHandlerRecord> records, const char* name,
                              bool withHandlers = true)
    {
        auto* control = new PrefListeningControl(viewMan.get(), records, withHandlers);
        control->setName(name);
        root->addChildControl(control);
        return control;
    }
    void change(const char* section, const char* key, const char* value)
    {
        viewMan->setPreferenceAndNotify(section, key, value, 0, kPreferenceDescribed, false);
    }
    // Returns a snapshot, so a list taken earlier does not follow later changes. A missing entry
    // and an entry without listeners both give an empty vector; getPreference() tells the two
    // apart.
    std::vector<HB_View_IPreferenceListener*> listenersOf(const char* section, const char* key)
    {
        HB_PreferencesView::Entry* entry =
            viewMan->getPreferencesView()->findSetupPreference(section, key, 0);
        return entry ? entry->listeners : std::vector<HB_View_IPreferenceListener*>{};
    }

    // The order of these members matters. The folder exists before the scope that redirects the
    // XDG paths to it, and both exist before the view manager is built. Destruction runs
    // backwards, so the view manager goes while its bridge and the folder are still there.
    TempFolder temp;
    ScopedXdgFolders xdg{temp.path()};
    viewcoretest::TableBridge bridge;
    std::unique_ptr<HB_ViewMan> viewMan = std::make_unique<HB_ViewMan>(&bridge, 0, nullptr);
    viewcoretest::TestControl* root = new viewcoretest::TestControl(viewMan.get()); // the view manager's
};

} // namespace

TEST_F(PrefListenTest, ARegisteredControlHearsItsPreferencesAndADeletedOneNoLonger)
{
    PrefListeningControl* first = add(kGlowRecords, "First");
    PrefListeningControl* second = add(kGlowRecords, "Second");
    std::vector<const HB_PreferenceHandlerRecord*> registered;
    // Two controls share one record and the walk runs twice, yet the list must end with a single
    // pointer to that record. The two listeners, in contrast, are counted per control.
    root->registerPreferenceListeners(true, &registered);
    root->registerPreferenceListeners(true, &registered); // a second walk changes nothing

    EXPECT_STREQ(viewMan->getPreference("All", "Glow", 0), "dim") << "created with its default";
    EXPECT_EQ(registered, (std::vector<const HB_PreferenceHandlerRecord*>{&kGlowRecords[0]}));
    EXPECT_EQ(listenersOf("All", "Glow").size(), 2u);
    change("All", "Glow", "bright");
    EXPECT_EQ(first->heard, std::vector<std::string>{"Glow=bright"});
    EXPECT_EQ(second->heard, std::vector<std::string>{"Glow=bright"});

    first->unlink();
    delete first; // leaves the preference: the next change must not reach it
    EXPECT_EQ(listenersOf("All", "Glow"), std::vector<HB_View_IPreferenceListener*>{second});
    change("All", "Glow", "dark");
    EXPECT_EQ(second->heard, (std::vector<std::string>{"Glow=bright", "Glow=dark"}));

    second->unlink();
    delete second;
    // An entry outlives its last listener: the next change is still stored and read back as "off".
    EXPECT_TRUE(listenersOf("All", "Glow").empty());
    change("All", "Glow", "off"); // reaches nobody
    EXPECT_STREQ(viewMan->getPreference("All", "Glow", 0), "off");
}

TEST_F(PrefListenTest, TheScopeNamesTheSectionAndOnlyHandledPreferencesAreListenedTo)
{
    // Both controls hand out the same records. "Typed" and "Shared" therefore meet in one entry
    // each, while "Own" gets one entry per control name.
    PrefListeningControl* knob = add(kScopedRecords, "Knob 1");
    PrefListeningControl* silent = add(kScopedRecords, "Quiet", false);
    // Written before the walk, so registration finds a value already there and must not replace
    // "kept" with the record's default "a".
    viewMan->setPreference("Knob 1", "Own", "kept", 0, kPreferenceFromFile, false); // a stored value stays
    root->registerPreferenceListeners(true, nullptr);

    // With an empty section in the record, its last number picks the section: 0 gives the
    // control's name, 1 its type name, 4 "All". The "Odd" record carries 2, which yields no
    // section here, so no preference is created and the value stays null.
    const struct
    {
        const char* section;
        const char* key;
        const char* value; // after registration
        size_t listeners;  // the control without handlers creates them and listens to none
    } cases[] = {
        {"Knob 1", "Own", "kept", 1}, {"Quiet", "Own", "a", 0}, {"TestControl", "Typed", "b", 1},
        {"All", "Shared", "c", 1},    {"", "Odd", nullptr, 0},
    };
    for (const auto& c : cases)
    {
        const char* value = viewMan->getPreference(c.section, c.key, 0);
        EXPECT_STREQ(value ? value : "(none)", c.value ? c.value : "(none)") << c.section << ":" << c.key;
        EXPECT_EQ(listenersOf(c.section, c.key).size(), c.listeners) << c.section << ":" << c.key;
    }
    change("TestControl", "Typed", "z");
    change("Knob 1", "Own", "y");
    EXPECT_EQ(knob->heard, (std::vector<std::string>{"Typed=z", "Own=y"}));
    EXPECT_TRUE(silent->heard.empty());

    // a renamed control leaves the section it listened under
    knob->setName("Knob 2");
    // The entry still sits under "Knob 1" while the control is now "Knob 2". The log lines carry
    // the new name, but the listener has to disappear from the old section, which the loop below
    // checks.
    LogCapture log;
    root->unregisterPreferenceListeners(true);
    EXPECT_TRUE(log.contains("unregister Knob 2:'Own' from prefs")) << log.text();
    EXPECT_TRUE(log.contains("unregister Knob 2:TestControl:'Typed' from prefs")) << log.text();
    EXPECT_TRUE(log.contains("unregister Knob 2:PREFS_ALL:'Shared' from prefs")) << log.text();
    for (const auto& c : cases)
        EXPECT_TRUE(listenersOf(c.section, c.key).empty()) << c.key;
    change("All", "Shared", "x");
    // Still the two changes from before the walk; a listener left on "Shared" would have added a
    // third.
    EXPECT_EQ(knob->heard.size(), 2u);
}

TEST_F(PrefListenTest, WithoutSiblingsTheWalkStaysInTheControlsOwnSubtree)
{
    PrefListeningControl* first = add(kGlowRecords, "First");
    auto* inner = new PrefListeningControl(viewMan.get(), kGlowRecords);
    first->addChildControl(inner);
    PrefListeningControl* sibling = add(kGlowRecords, "Sibling");
    // Passing false keeps the walk from going on to the siblings of the control it starts at. The
    // sibling would otherwise hear "Glow=on" too, as it has the same record and a handler.
    first->registerPreferenceListeners(false, nullptr);
    change("All", "Glow", "on");
    EXPECT_EQ(first->heard.size(), 1u);
    EXPECT_EQ(inner->heard.size(), 1u) << "a subtree is registered whole";
    EXPECT_TRUE(sibling->heard.empty());
}

namespace
{
// Has a product name of its own, so the entries shared between its two editors are not those of
// the tests above.
class PrefTeardownTest : public PrefListenTest
{
  protected:
    PrefTeardownTest() : PrefListenTest("PrefTeardownSynth") {}
};
} // namespace

// Two editors of one product share its preferences: the one that closes leaves them, its controls
// and itself, so a change made in the other reaches only what still exists.
TEST_F(PrefTeardownTest, AClosingEditorLeavesThePreferencesItSharesWithAnother)
{
    add(kGlowRecords, "Closing");
    viewMan->getEditorPreferences().setUp();
    root->registerPreferenceListeners(true, nullptr);
    // the editor listens through its editor preferences
    const HB_View_IPreferenceListener* closing = &viewMan->getEditorPreferences();
    const std::vector<HB_View_IPreferenceListener*> before = listenersOf("AllViews", "Animations");
    // Without this the later count of 0 would prove nothing, because the editor might never have
    // listened.
    ASSERT_EQ(std::count(before.begin(), before.end(), closing), 1);

    viewcoretest::TableBridge otherBridge;
    HB_ViewMan other(&otherBridge, 0, nullptr);
    HB_ProcessDescription description{};
    std::strcpy(description.sub, "PrefTeardownSynth");
    other.setProcessDescription(description);
    other.getEditorPreferences().setUp();

    // The leaving is checked between beforeDelete() and reset(), while the closing view manager
    // still exists and its address can be compared.
    viewMan->beforeDelete();
    HB_PreferencesView* shared = other.getPreferencesView();
    const std::pair<const char*, const char*> followed[] = {
        {"AllViews", "Animations"}, {"AllViews", "Graphics Gamma"}, {"All", "Mouse Wheel Focus"}};
    for (const auto& [section, key] : followed)
    {
        // The entry is used without a null check, so the pairs listed above must be preferences
        // that setUp() has created.
        const std::vector<HB_View_IPreferenceListener*> listeners =
            shared->findSetupPreference(section, key, 0)->listeners;
        EXPECT_EQ(std::count(listeners.begin(), listeners.end(), closing), 0) << key;
        EXPECT_EQ(std::count(listeners.begin(), listeners.end(), &other.getEditorPreferences()), 1) << key;
    }
    EXPECT_TRUE(shared->findSetupPreference("All", "Glow", 0)->listeners.empty());
    viewMan.reset();
    // The first view manager is destroyed by now. A listener it had left behind would be called
    // through a dangling pointer here. Mode 1 below shows that the remaining editor did hear
    // "Fast".
    other.setPreferenceAndNotify("AllViews", "Animations", "Fast", 0, kPreferenceDescribed, false);
    other.setPreferenceAndNotify("All", "Glow", "bright", 0, kPreferenceDescribed, false);
    EXPECT_EQ(other.getEditorPreferences().getAnimationMode(), 1);
    other.beforeDelete();
}
