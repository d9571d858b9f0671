/*
 * Registers recording delegates with a preset database, sends notices or lets the state change,
 * and compares what was heard. All delegates of a test write "name:event" into one shared list, so
 * the order between delegates is checked too. State changes are reported from the timer callback,
 * which the tests call by hand once the scan has finished. Registering already reports a state, so
 * tests that look only at later events clear the list first.
 */
#include "PresetDB_TestRig.h"

#include "Core/System/HB_TimerClient.h"

#include <gtest/gtest.h>

namespace
{

using PresetDbTest::DatabaseRig;
using PresetDbTest::RecordingDelegate;

class PresetDBNotifications : public ::testing::Test, public DatabaseRig
{
  protected:
    std::vector<std::string> mHeard;
};

} // namespace

TEST_F(PresetDBNotifications, DelegatesHearEveryNoticeInRegistrationOrder)
{
    auto database = make();
    RecordingDelegate a("A", mHeard), b("B", mHeard);
    database->addUpdatesDelegate(&a);
    database->addUpdatesDelegate(&b);
    mHeard.clear();
    // The argument names the caller, but outside a state report it limits nothing: A hears B's
    // notice, and a null caller still reaches both.
    database->notifyPresetChanged(&b);
    database->notifyPresetListChanged(&a);
    database->notifyDatabaseMessage(nullptr);
    database->notifyPresetFoldersChanged(true);
    database->notifyPresetTagChanged();
    database->notifyPresetMetaDataChanged(HB_PresetMetaBank);
    database->notifySearchListChanged();
    database->notifySearchItemChanged();
    EXPECT_EQ(mHeard, (std::vector<std::string>{"A:preset", "B:preset", "A:list", "B:list", "A:message",
                                                "B:message", "A:folders rebuilt", "B:folders rebuilt",
                                                "A:tag", "B:tag", "A:meta 7", "B:meta 7", "A:searches",
                                                "B:searches", "A:search", "B:search"}));
}

// During a state report the preset, list and message notices reach only their caller; the
// others reach everybody.
TEST_F(PresetDBNotifications, AStateReportLimitsNoticesToTheirCaller)
{
    auto database = make();
    RecordingDelegate a("A", mHeard), b("B", mHeard);
    database->addUpdatesDelegate(&a);
    database->addUpdatesDelegate(&b);
    // Runs inside B's own state report, so the three notices naming B must skip A, while the tag
    // notice reaches both.
    b.onStateChanged = [&](HB_Presets::Database& db)
    {
        db.notifyPresetChanged(&b);
        db.notifyPresetListChanged(&b);
        db.notifyDatabaseMessage(&b);
        db.notifyPresetTagChanged();
    };
    mHeard.clear();
    ASSERT_TRUE(database->open(tagsFile(), "", false, false, false));
    ASSERT_TRUE(waitForReady(*database));
    // waitForReady only brings the database to state 6; this tick delivers the report. State 5 is
    // missing from the list because it was heard at registration, before the clear.
    database->getTimerClient().onTimer();
    EXPECT_EQ(mHeard, (std::vector<std::string>{"A:state 6", "B:state 6", "B:preset", "B:list", "B:message",
                                                "A:tag", "B:tag"}));
}

// A delegate that registers hears the last reported state at once, not the current one.
TEST_F(PresetDBNotifications, ALateDelegateHearsTheLastReportedState)
{
    // Holds the scan back until release is set to true, so the early delegate registers and the
    // database opens before state 6 can be reached.
    release = false;
    auto database = make();
    RecordingDelegate early("A", mHeard);
    database->addUpdatesDelegate(&early);
    ASSERT_TRUE(database->open(tagsFile(), "", false, false, false));
    release = true;
    ASSERT_TRUE(waitForReady(*database));
    RecordingDelegate late("L", mHeard);
    database->addUpdatesDelegate(&late); // state 6 now, 5 reported so far
    // The tick reports state 6 to both delegates, so the one registered after it hears 6 at once
    // instead of 5.
    database->getTimerClient().onTimer();
    RecordingDelegate later("M", mHeard);
    database->addUpdatesDelegate(&later);
    EXPECT_EQ(mHeard,
              (std::vector<std::string>{"A:state 5", "L:state 5", "A:state 6", "L:state 6", "M:state 6"}));

    // removing the last delegate leaves no scan running
    database->removeUpdatesDelegate(&early);
    database->removeUpdatesDelegate(&late);
    database->removeUpdatesDelegate(&later);
    mHeard.clear();
    database->notifyPresetTagChanged();
    EXPECT_TRUE(mHeard.empty());
}

// Closing tells every delegate, also when each lets go of the database while it is told.
TEST_F(PresetDBNotifications, CloseTellsDelegatesThatLetGo)
{
    auto database = make();
    // Removes itself from the delegates while they are being told. A plain walk by index would
    // skip one: with A gone, B moves to place 0 while the walk goes on to place 1, which is C.
    struct LeavingDelegate : RecordingDelegate
    {
        using RecordingDelegate::RecordingDelegate;
        void handleDatabaseClosed(HB_Presets::Database& db) override
        {
            RecordingDelegate::handleDatabaseClosed(db);
            db.removeUpdatesDelegate(this);
        }
    };
    LeavingDelegate a("A", mHeard), b("B", mHeard), c("C", mHeard);
    for (LeavingDelegate* delegate : {&a, &b, &c})
        database->addUpdatesDelegate(delegate);
    mHeard.clear();
    database->close();
    EXPECT_EQ(mHeard, (std::vector<std::string>{"A:closed", "B:closed", "C:closed"}));
    database->notifyPresetTagChanged();
    // Still the three closing entries: the tag notice found no delegate left.
    EXPECT_EQ(mHeard.size(), 3u);
}
