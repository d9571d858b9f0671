// The standard MIDI file reader: note timing through formats 0 and 1, running status and tempo
// changes, and a clear refusal of damaged files.
#include "q3host/Play/MidiFile.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace
{

using q3host::MidiFile;
using q3host::Score;
using q3host::ScoreEvent;
using Bytes = std::vector<uint8_t>;

// Builds the 14-byte header chunk. The 6 is the length of its body, and the three fields follow
// with the high byte first, so a division of 480 becomes 0x01 0xE0.
Bytes smfHeader(uint16_t format, uint16_t tracks, uint16_t division)
{
    return {'M',
            'T',
            'h',
            'd',
            0,
            0,
            0,
            6,
            uint8_t(format >> 8),
            uint8_t(format),
            uint8_t(tracks >> 8),
            uint8_t(tracks),
            uint8_t(division >> 8),
            uint8_t(division)};
}

// The length field is taken from the events given, so it always fits them. A test that needs a
// wrong length has to change the bytes afterwards.
Bytes smfTrack(std::initializer_list<uint8_t> events)
{
    const auto n = static_cast<uint32_t>(events.size());
    Bytes t = {'M', 'T', 'r', 'k', uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
    t.insert(t.end(), events);
    return t;
}

// Joins the chunks without checking them, which lets a test leave out a track the header
// announces.
Bytes smfJoin(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct SmfNote
{
    double seconds;
    bool on;
    int key;
};

// Keeps the score's own order, so the tests also check how events are sorted. Whatever is not a
// note-on counts as a note-off.
std::vector<SmfNote> smfNotes(const Score& score)
{
    std::vector<SmfNote> out;
    for (const ScoreEvent& e : score.events())
        out.push_back({e.seconds, e.kind == ScoreEvent::Kind::NoteOn, e.key});
    return out;
}

struct SmfCase
{
    const char* name;
    Bytes file;
    std::vector<SmfNote> expected;
};

TEST(MidiFile, ReadsNotesAtTheirTimes)
{
    // Delta times hold seven bits per byte, with the top bit set on all but the last: 0x83 0x60 is
    // 3 * 128 + 96 = 480 ticks, and 0x83 0x00 is 384. Tempo is three bytes of microseconds per
    // quarter note: 0x0F4240 is 1000000, and 0x03D090 is 250000, so in the format 1 case 96 ticks
    // last 0.25 s and 384 last 1 s. The controller message in that case must not appear among the
    // score's events.
    const SmfCase cases[] = {
        // 480 ticks per quarter at the default 120 BPM: 480 ticks = 0.5 s; velocity 0 is a note-off
        {"format 0",
         smfJoin({smfHeader(0, 1, 480),
                  smfTrack({0x00, 0x90, 60, 100, 0x83, 0x60, 0x90, 60, 0, 0x00, 0xFF, 0x2F, 0x00})}),
         {{0.0, true, 60}, {0.5, false, 60}}},
        // running status: the second and third messages reuse 0x90
        {"running status",
         smfJoin({smfHeader(0, 1, 96),
                  smfTrack({0x00, 0x90, 60, 90, 0x60, 64, 90, 0x60, 60, 0, 0x00, 0xFF, 0x2F, 0x00})}),
         {{0.0, true, 60}, {0.5, true, 64}, {1.0, false, 60}}},
        // a tempo of 1 s per quarter note from tick 96 on: the note-off 96 ticks later is at 0.5 + 1 s
        {"tempo change",
         smfJoin({smfHeader(0, 1, 96), smfTrack({0x00, 0x90, 62, 80, 0x60, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40,
                                                 0x60, 0x80, 62, 0, 0x00, 0xFF, 0x2F, 0x00})}),
         {{0.0, true, 62}, {1.5, false, 62}}},
        // format 1 at 240 BPM from the tempo track: two note tracks merge in time order; text and
        // sysex are skipped
        {"format 1",
         smfJoin({smfHeader(1, 3, 96),
                  smfTrack({0x00, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90, 0x00, 0xFF, 0x01, 0x02, 'h', 'i', 0x00,
                            0xFF, 0x2F, 0x00}),
                  smfTrack({0x60, 0x91, 67, 64, 0x00, 0xF0, 0x02, 0x7E, 0xF7, 0x60, 0x81, 67, 0, 0x00, 0xFF,
                            0x2F, 0x00}),
                  smfTrack({0x00, 0x90, 48, 64, 0x00, 0xB0, 7, 100, 0x83, 0x00, 0x80, 48, 0, 0x00, 0xFF, 0x2F,
                            0x00})}),
         {{0.0, true, 48}, {0.25, true, 67}, {0.5, false, 67}, {1.0, false, 48}}},
    };
    for (const SmfCase& c : cases)
    {
        Score score;
        std::string error;
        ASSERT_TRUE(MidiFile::parse(c.file, score, error)) << c.name << ": " << error;
        const auto notes = smfNotes(score);
        // The loop below indexes both lists by the same number, so a difference in length must end
        // the test here.
        ASSERT_EQ(notes.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < notes.size(); ++i)
        {
            EXPECT_NEAR(notes[i].seconds, c.expected[i].seconds, 1e-9) << c.name << " event " << i;
            EXPECT_EQ(notes[i].on, c.expected[i].on) << c.name << " event " << i;
            EXPECT_EQ(notes[i].key, c.expected[i].key) << c.name << " event " << i;
        }
    }
}

TEST(MidiFile, RefusesDamagedFilesWithAReason)
{
    // The header takes bytes 0 to 13, the track's tag and length 14 to 21, and the events the last
    // 8 of 30 bytes.
    const Bytes good = smfJoin({smfHeader(0, 1, 96), smfTrack({0x00, 0x90, 60, 90, 0x60, 0x80, 60, 0})});
    // Three bytes are cut but the track still claims 8, so the refusal expected is about the
    // length and not about the broken event.
    Bytes truncated(good.begin(), good.end() - 3);
    Bytes longTrack = good;
    // Byte 21 is the lowest byte of the track's length, which now claims 64 bytes where 8 follow.
    longTrack[21] = 0x40; // the track's length runs past the file
    // Each reason is a part of the message, enough to show that the intended check refused the
    // file. The damage is kept to one spot for that purpose: the wrong magic is padded to 14 bytes
    // so that it is not simply too short, and the event cut at the track's end has a correct track
    // length, so the reader gets as far as the event itself.
    const struct
    {
        const char* name;
        Bytes file;
        const char* reason;
    } cases[] = {
        {"empty", {}, "no MIDI file header"},
        {"wrong magic", smfJoin({Bytes{'R', 'I', 'F', 'F'}, Bytes(10, 0)}), "no MIDI file header"},
        {"format 2", smfJoin({smfHeader(2, 1, 96), smfTrack({0x00, 0xFF, 0x2F, 0x00})}), "format 2"},
        {"format 0 with two tracks", smfJoin({smfHeader(0, 2, 96), smfTrack({}), smfTrack({})}), "one track"},
        {"missing track", smfHeader(1, 2, 96), "ends before track 1"},
        {"track longer than file", longTrack, "longer than the file"},
        {"cut inside an event", truncated, "longer than the file"},
        {"data before status", smfJoin({smfHeader(0, 1, 96), smfTrack({0x00, 60, 90})}), "before any status"},
        {"endless number", smfJoin({smfHeader(0, 1, 96), smfTrack({0xFF, 0xFF, 0xFF, 0xFF, 0x7F})}),
         "longer than 4 bytes"},
        {"event cut at track end", smfJoin({smfHeader(0, 1, 96), smfTrack({0x00, 0x90, 60})}),
         "ends inside an event"},
        {"meta length past end", smfJoin({smfHeader(0, 1, 96), smfTrack({0x00, 0xFF, 0x01, 0x7F, 'x'})}),
         "ends inside"},
        {"zero tempo", smfJoin({smfHeader(0, 1, 96), smfTrack({0x00, 0xFF, 0x51, 0x03, 0, 0, 0})}),
         "0 microseconds"},
        {"zero division", smfJoin({smfHeader(0, 1, 0), smfTrack({0x00, 0x90, 60, 90})}),
         "time division is 0"},
        {"system message in track", smfJoin({smfHeader(0, 1, 96), smfTrack({0x00, 0xF8})}), "system message"},
        {"data byte with top bit", smfJoin({smfHeader(0, 1, 96), smfTrack({0x00, 0x90, 60, 0x90})}),
         "top bit"},
    };
    for (const auto& c : cases)
    {
        Score score;
        std::string error;
        EXPECT_FALSE(MidiFile::parse(c.file, score, error)) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
        // A refused file must leave no notes behind, even where a complete note-on comes before
        // the damage is met, as in the file with the overlong track.
        EXPECT_TRUE(score.empty()) << c.name;
    }
}

// A division with its top bit set is in frames: the high byte 0xE7 is -25 as a signed number, and
// the low byte 0x28 is 40. The note-off's delta, 0x87 0x68, is 7 * 128 + 104 = 1000 ticks, hence
// exactly one second.
TEST(MidiFile, SmpteDivisionCountsFramesPerSecond)
{
    // 25 frames per second, 40 ticks per frame: 1000 ticks per second
    const Bytes file =
        smfJoin({smfHeader(0, 1, 0xE728), smfTrack({0x00, 0x90, 60, 90, 0x87, 0x68, 0x80, 60, 0})});
    Score score;
    std::string error;
    ASSERT_TRUE(MidiFile::parse(file, score, error)) << error;
    ASSERT_EQ(score.events().size(), 2u);
    EXPECT_NEAR(score.events()[1].seconds, 1.0, 1e-12);
}

// Unlike the tests above, this goes through read, which has to open the path before there are
// bytes to parse.
TEST(MidiFile, MissingFileIsAnError)
{
    Score score;
    std::string error;
    EXPECT_FALSE(MidiFile::read("/nonexistent/q3host/phrase.mid", score, error));
    EXPECT_NE(error.find("cannot open"), std::string::npos);
}

} // namespace
