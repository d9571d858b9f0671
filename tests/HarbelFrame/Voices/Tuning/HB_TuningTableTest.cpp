/*
 * Checks the table that gives each of the notes 0 to 127 a pitch: a fresh table is the identity,
 * reads are capped and clamped, and writes out of range are refused.
 */
#include "Voices/Tuning/HB_TuningTable.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

TEST(HB_TuningTable, GetPitchGivesTheEntryCappedAt150)
{
    HB_TuningTable table;
    for (int note = 0; note < HB_TuningTable::kNumNotes; ++note)
        ASSERT_EQ(table.getPitch(note), static_cast<float>(note));

    // The cap works upwards only: 200 reads as 150, while -2.5 comes back unchanged. Note 63 is
    // read each time to show that a write touches just its own entry.
    const struct
    {
        float entry;
        float pitch;
    } cases[] = {{150.0f, 150.0f}, {200.0f, 150.0f}, {-2.5f, -2.5f}, {149.5f, 149.5f}};
    for (const auto& c : cases)
    {
        table.setPitch(64, c.entry);
        EXPECT_EQ(table.getPitch(64), c.pitch) << c.entry;
        EXPECT_EQ(table.getPitch(63), 63.0f);
    }
}

TEST(HB_TuningTable, NotesOutsideTheTableReadTheNearestEntry)
{
    HB_TuningTable table;
    // Both ends get values unlike their note numbers, so that a clamped read can be told from one
    // that returns the note itself.
    table.setPitch(0, -1.5f);
    table.setPitch(127, 140.0f);
    EXPECT_EQ(table.getPitch(-1), -1.5f);
    EXPECT_EQ(table.getPitch(-100000), -1.5f);
    EXPECT_EQ(table.getPitch(128), 140.0f);
    EXPECT_EQ(table.getPitch(1 << 30), 140.0f);
}

TEST(HB_TuningTable, SettingANoteOutsideTheTableIsLoggedAndIgnored)
{
    LogCapture log;
    HB_TuningTable table;
    table.setPitch(128, 1.0f);
    table.setPitch(-1, 1.0f);
    EXPECT_TRUE(log.contains("HB_TuningTable: note 128 outside 0..127 ignored"));
    EXPECT_TRUE(log.contains("HB_TuningTable: note -1 outside 0..127 ignored"));
    // The end entries keep their identity values: a write is dropped out of range, whereas a read
    // is clamped.
    EXPECT_EQ(table.getPitch(127), 127.0f);
    EXPECT_EQ(table.getPitch(0), 0.0f);
}
