/*
 * Turns the notes of a standard MIDI file into score events timed in seconds. read() loads the
 * bytes and parse() walks the chunks, while readTrack() gathers notes by absolute tick and puts
 * the tempo changes of all tracks into one map. placeNotes() has to wait for the last track,
 * because a tempo in one track moves the notes of the others. Errors travel as exceptions up to
 * parse(), which turns them into a false return and a message.
 */
#include "q3host/Play/MidiFile.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <stdexcept>

namespace q3host
{

namespace
{

constexpr uint32_t kDefaultTempo = 500000; // microseconds per quarter note: 120 BPM
constexpr size_t kMaxFileBytes = 64u << 20;

struct TimedNote
{
    uint64_t tick;
    ScoreEvent event;
};

// Reads big-endian fields and variable-length quantities; throws with the reason when the bytes end
// early or a field is impossible.
class ByteReader
{
  public:
    ByteReader(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
    bool atEnd() const { return mAt >= mSize; }
    size_t left() const { return mSize - mAt; }
    uint8_t byte()
    {
        need(1);
        return mData[mAt++];
    }
    uint8_t peek() const
    {
        if (atEnd()) throw std::runtime_error("a track ends inside an event");
        return mData[mAt];
    }
    // The first byte is the highest, and up to 4 fit: 01 E0 gives 1 << 8 | 0xE0 = 480.
    uint32_t word(int bytes)
    {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v = v << 8 | byte();
        return v;
    }
    // Each byte adds seven bits, and a clear top bit marks the last: 81 48 gives 1 << 7 | 0x48 =
    // 200. Four bytes make 28 bits, so v can't overflow.
    uint32_t varLength()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
        {
            const uint8_t b = byte();
            v = v << 7 | (b & 0x7F);
            if ((b & 0x80) == 0) return v;
        }
        throw std::runtime_error("a variable-length number is longer than 4 bytes");
    }
    void skip(size_t n)
    {
        need(n);
        mAt += n;
    }
    const uint8_t* here() const { return mData + mAt; }

  private:
    void need(size_t n) const
    {
        // Compared with what is left, not as mAt + n, which could wrap for a huge n; mAt therefore
        // never passes mSize.
        if (n > left()) throw std::runtime_error("a track ends inside an event");
    }
    const uint8_t* mData;
    size_t mSize;
    size_t mAt = 0;
};

// The reader covers one track's bytes only, so an event that runs past its track throws instead of
// eating into the next chunk.
void readTrack(ByteReader track, std::vector<TimedNote>& notes, std::map<uint64_t, uint32_t>& tempi)
{
    uint64_t tick = 0;
    uint8_t running = 0;
    while (!track.atEnd())
    {
        tick += track.varLength();
        // Only peeked, because a byte without the top bit is already the first data byte of an
        // event that reuses the last status. After 90 3C 64, the bytes 00 40 64 are a delta of 0
        // and another note-on, for key 0x40.
        uint8_t status = track.peek();
        if (status & 0x80)
            track.byte();
        else if (running == 0)
            throw std::runtime_error("a data byte comes before any status byte");
        else
            status = running;

        if (status == 0xFF) // meta: type, length, data
        {
            running = 0;
            const uint8_t type = track.byte();
            const uint32_t length = track.varLength();
            if (type == 0x51 && length == 3)
            {
                const uint32_t tempo = track.word(3);
                if (tempo == 0)
                    throw std::runtime_error("a tempo event sets 0 microseconds per quarter note");
                // A later tempo on the same tick replaces the earlier one, across tracks too.
                tempi[tick] = tempo;
            }
            else
                track.skip(length);
            if (type == 0x2F) return; // end of track
            continue;
        }
        if (status == 0xF0 || status == 0xF7) // system exclusive: length, data
        {
            running = 0;
            track.skip(track.varLength());
            continue;
        }
        if (status >= 0xF0) throw std::runtime_error("a system message appears inside a track");
        running = status;
        const uint8_t kind = status & 0xF0;
        const int dataBytes = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
        uint8_t data[2] = {track.byte(), 0};
        if (dataBytes == 2) data[1] = track.byte();
        if ((data[0] | data[1]) & 0x80) throw std::runtime_error("a data byte has its top bit set");
        // Other channel messages are read in full to keep the position right, then dropped; their
        // status still serves as running status.
        if (kind != 0x80 && kind != 0x90) continue;
        ScoreEvent e;
        e.channel = static_cast<int16_t>(status & 0x0F);
        e.key = data[0];
        // A note-on with velocity 0 counts as a note-off. Velocity 100 becomes 100 / 127, about
        // 0.79.
        const bool on = kind == 0x90 && data[1] > 0;
        e.kind = on ? ScoreEvent::Kind::NoteOn : ScoreEvent::Kind::NoteOff;
        e.velocity = on ? data[1] / 127.0 : 0.0;
        notes.push_back({tick, e});
    }
}

// Seconds of every note from its tick through the tempo map; division > 0: ticks per quarter note,
// else SMPTE frames per second and ticks per frame.
void placeNotes(std::vector<TimedNote>& notes, const std::map<uint64_t, uint32_t>& tempi, uint16_t division,
                Score& score)
{
    // Stable, so events on one tick keep the order they were read in: a note-off followed by a new
    // note-on of the same key isn't swapped.
    std::stable_sort(notes.begin(), notes.end(),
                     [](const TimedNote& a, const TimedNote& b) { return a.tick < b.tick; });
    if (division & 0x8000)
    {
        // The high byte is the negated frame rate: 0xE728 holds 0xE7 = -25 and 0x28 = 40, so 25 *
        // 40 = 1000 ticks a second. Tempo changes play no part here.
        const int fps = -static_cast<int8_t>(division >> 8);
        const int perFrame = division & 0xFF;
        if (fps <= 0 || perFrame == 0) throw std::runtime_error("the SMPTE time division is zero");
        for (auto& n : notes)
        {
            n.event.seconds = static_cast<double>(n.tick) / (fps * perFrame);
            score.add(n.event);
        }
        return;
    }
    if (division == 0) throw std::runtime_error("the header's time division is 0 ticks per quarter note");
    double seconds = 0.0;
    uint64_t tick = 0;
    uint32_t tempo = kDefaultTempo;
    auto change = tempi.begin();
    for (auto& n : notes)
    {
        // seconds and tick mark the last tempo change passed. At 480 ticks per quarter note, with
        // a change to 1000000 at tick 480, a note at tick 720 lands at 0.5 + 240 * 1000000 * 1e-6
        // / 480 = 1.0 s. Notes and map both ascend, so one pass is enough.
        for (; change != tempi.end() && change->first <= n.tick; ++change)
        {
            seconds += static_cast<double>(change->first - tick) * tempo * 1e-6 / division;
            tick = change->first;
            tempo = change->second;
        }
        n.event.seconds = seconds + static_cast<double>(n.tick - tick) * tempo * 1e-6 / division;
        score.add(n.event);
    }
}

} // namespace

bool MidiFile::parse(const std::vector<uint8_t>& bytes, Score& score, std::string& error)
{
    try
    {
        ByteReader file(bytes.data(), bytes.size());
        if (bytes.size() < 14 || file.word(4) != 0x4D546864 /* MThd */)
            throw std::runtime_error("no MIDI file header (MThd)");
        const uint32_t headerLength = file.word(4);
        if (headerLength < 6) throw std::runtime_error("the MIDI file header is shorter than 6 bytes");
        const uint32_t format = file.word(2);
        const uint32_t tracks = file.word(2);
        const auto division = static_cast<uint16_t>(file.word(2));
        // A longer header is accepted and its extra bytes passed over; the check above keeps this
        // subtraction from wrapping.
        file.skip(headerLength - 6);
        if (format > 1)
            throw std::runtime_error("MIDI file format " + std::to_string(format) +
                                     " is not supported (0 and 1 are)");
        if (format == 0 && tracks != 1) throw std::runtime_error("a format 0 MIDI file must have one track");

        std::vector<TimedNote> notes;
        std::map<uint64_t, uint32_t> tempi;
        for (uint32_t t = 0; t < tracks; ++t)
        {
            if (file.left() < 8)
                throw std::runtime_error("the file ends before track " + std::to_string(t + 1) + " of " +
                                         std::to_string(tracks));
            const uint32_t id = file.word(4);
            const uint32_t length = file.word(4);
            if (length > file.left())
                throw std::runtime_error("track " + std::to_string(t + 1) + " is longer than the file");
            // t counts tracks alone. At t = 0 the step back wraps around and ++t returns it to 0,
            // as unsigned arithmetic allows. The loop still ends, since each chunk uses up at
            // least 8 bytes.
            if (id == 0x4D54726B /* MTrk */)
                readTrack(ByteReader(file.here(), length), notes, tempi);
            else
                --t; // an unknown chunk: skipped, it is not a track
            file.skip(length);
        }
        // Filled apart from the caller's score, so an error while reading or placing leaves that
        // one unchanged.
        Score found;
        placeNotes(notes, tempi, division, found);
        for (const auto& e : found.events())
            score.add(e);
        return true;
    }
    catch (const std::exception& e)
    {
        error = std::string("bad MIDI file: ") + e.what();
        return false;
    }
}

bool MidiFile::read(const std::string& path, Score& score, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        error = "cannot open MIDI file " + path;
        return false;
    }
    std::vector<uint8_t> bytes;
    char buffer[65536];
    // The last read usually comes up short and fails, yet its bytes count, so gcount() is asked
    // too. Testing the size inside the loop stops a huge file before all of it is in memory.
    while (in.read(buffer, sizeof(buffer)) || in.gcount() > 0)
    {
        bytes.insert(bytes.end(), buffer, buffer + in.gcount());
        if (bytes.size() > kMaxFileBytes)
        {
            error = "MIDI file " + path + " is larger than 64 MB";
            return false;
        }
    }
    return parse(bytes, score, error);
}

} // namespace q3host
