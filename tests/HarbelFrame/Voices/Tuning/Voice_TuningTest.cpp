/*
 * Checks how a tuning table is read from text made of sections and note lines. Each test builds a
 * table from a string, looks at the note that should change and uses expectIdentityExcept to prove
 * that the others kept their equal-tempered pitch. Bad text does not make the construction fail:
 * lines that do not apply are skipped, bad values are logged, and the pitches involved stay as
 * they were.
 */
#include "Voices/Tuning/HB_TuningTable.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Every note except `changed` keeps its equal-tempered pitch.
void expectIdentityExcept(const HB_TuningTable& table, int changed, const std::string& text)
{
    for (int note = 0; note < HB_TuningTable::kNumNotes; ++note)
    {
        // With changed = -1 no note is skipped, which is how callers check for a full identity.
        if (note == changed) continue;
        ASSERT_EQ(table.getPitch(note), static_cast<float>(note)) << text << " note " << note;
    }
}

} // namespace

TEST(VoiceTuningTable, TextsWithoutNoteLinesGiveTheIdentity)
{
    // A note line counts only inside a known section, and the section name must match in full:
    // "[Tunings]" opens none.
    const char* const texts[] = {
        "", "; nothing here", "[Tuning]", "[Exact Tuning]\n", "note 60 = 6100", "[Tunings] note 60 = 6100"};
    for (const char* text : texts)
        expectIdentityExcept(HB_TuningTable(text), -1, text);
    expectIdentityExcept(HB_TuningTable(nullptr), -1, "null");
}

TEST(VoiceTuningTable, NoteLinesSetPitchesInCents)
{
    // Values are in cents, so 6950 gives 69.5. The exact section wins whichever comes first in the
    // text. Large values are capped at 150 on reading: 20000 cents would be 200.
    const struct
    {
        const char* text;
        int note;
        float pitch;
    } cases[] = {
        {"[Tuning]\nnote 69=6950\n", 69, 69.5f},
        {"[Tuning]\r\n  note 0 = -100\r\n", 0, -1.0f},
        {"[Tuning]\n\tnote 127=\t12650.5", 127, 126.505f},
        {"[Tuning]\nnote 60=6000\n[Exact Tuning]\nnote 60=6001.5\n", 60, 60.015f},
        {"[Exact Tuning]\nnote 60=6001.5\n[Tuning]\nnote 60=6000\n", 60, 60.015f},
        {"[Tuning]\nnota 61=6150\n", 61, 61.5f}, // the five characters before the number are not compared
        {"[Tuning]\nbasefreq = 8.1757989156\nnote 1=150\n", 1, 1.5f},
        {"[Tuning]\nnote 5=20000\n", 5, 150.0f},
        {"[Tuning]\nnote 5=10e30\n", 5, 150.0f},
        {"[Tuning]\nnote 64 = 6300 ; flat\n", 64, 63.0f},
    };
    for (const auto& c : cases)
    {
        const HB_TuningTable table(c.text);
        EXPECT_FLOAT_EQ(table.getPitch(c.note), c.pitch) << c.text;
        expectIdentityExcept(table, c.note, c.text);
    }
}

TEST(VoiceTuningTable, LinesThatAreNotNoteLinesOfASectionChangeNothing)
{
    // These cover note numbers out of range or missing, comment lines, a foreign section that ends
    // the tuning section, a missing equals sign, a note line ahead of its section, and plain
    // garbage.
    const char* const texts[] = {
        "[Tuning]\nnote 128=100\n",         "[Tuning]\nnote -1=100\n",   "[Tuning]\nnote 2147483647=100\n",
        "[Tuning]\nnote x=100\n",           "[Tuning]\n; note 60=100\n", "[Tuning]\n  \t;note 60=100\n",
        "[Tuning]\n[Other]\nnote 60=100\n", "[Tuning]\nnote 60 100\n",   "note 60=100\n[Tuning]\n",
        "[Tuning]\n\x01\x02\xff\xfe====\n",
    };
    for (const char* text : texts)
        expectIdentityExcept(HB_TuningTable(text), -1, text);
}

TEST(VoiceTuningTable, BadValuesAreLoggedAndKeepThePitch)
{
    // 10e50 does not fit a float and is refused as a bad value, whereas 10e30 in the cases above
    // does fit and is merely capped.
    const char* const texts[] = {"[Tuning]\nnote 60=\n",      "[Tuning]\nnote 60=abc\n",
                                 "[Tuning]\nnote 60=nan\n",   "[Tuning]\nnote 60=-\n",
                                 "[Tuning]\nnote 60=10e50\n", "[Tuning]\nnote 60=-1e99\n",
                                 "[Tuning]\nnote 60=inf\n"};
    for (const char* text : texts)
    {
        LogCapture log;
        const HB_TuningTable table(text);
        EXPECT_TRUE(log.contains("bad line! found vars: 0")) << text;
        expectIdentityExcept(table, -1, text);
    }
}

TEST(VoiceTuningTable, ALongLineIsCutAndTheNextLineStillReads)
{
    // The padding pushes the x past the part of the line that is kept. The rest has to be skipped
    // up to the line break, or the leftover would be read as a line of its own.
    const std::string text = "[Tuning]\nnote 10=1050" + std::string(600, ' ') + "x\nnote 11=1150\n";
    const HB_TuningTable table(text.c_str());
    EXPECT_FLOAT_EQ(table.getPitch(10), 10.5f);
    EXPECT_FLOAT_EQ(table.getPitch(11), 11.5f);
}
