// HB_CLAP_Plugin's note ends: every note the host starts is kept with the fields it started with
// until no voice sounds it any more, whatever ended it (its note-off, a wildcard note-off, a
// choke, a steal, fewer voices, a voice falling silent); then its note-end event goes to the host
// with those fields, as hosts that track voices for per-note modulation expect. Audio thread.

#include "HB_CLAP_Plugin.h"

#include "Engine/Meters/HB_NoteCount.h"
#include "Engine/Quenta3_AudioMan.h"

#include <algorithm>
#include <array>

void HB_CLAP_Plugin::startHostNote(int32_t noteId, int16_t port, int16_t channel, int16_t key)
{
    // a full table (more notes than any patch has voices): the oldest has long ended
    if (hostNoteCount == hostNotes.size()) endHostNote(0);
    hostNotes[hostNoteCount++] = {noteId, port, channel, key};
    settledStamp = 0;
}

void HB_CLAP_Plugin::endHostNote(size_t index)
{
    const HostNote n = hostNotes[index];
    std::copy(hostNotes.begin() + static_cast<ptrdiff_t>(index) + 1,
              hostNotes.begin() + static_cast<ptrdiff_t>(hostNoteCount),
              hostNotes.begin() + static_cast<ptrdiff_t>(index));
    --hostNoteCount;
    clap_event_note e{};
    e.header = {sizeof(e), outputEventTime, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_END, 0};
    e.note_id = n.noteId;
    e.port_index = n.port;
    e.channel = n.channel;
    e.key = n.key;
    e.velocity = 0.0;
    push(currentOutputEvents, &e.header);
}

// After each block: of the notes on one channel and key, the voices sounding there hold the
// youngest; each older one has ended. A note the engine has not yet taken (its event waits for
// the next block) stays until a voice held it or two blocks have passed.
void HB_CLAP_Plugin::sendNoteEnds()
{
    if (hostNoteCount == 0) return;
    HB_MultiChannelMIDI_NoteCount* counter = engine->getNoteCounter();
    const uint64_t stamp = counter ? counter->getCountsStamp() : 0;
    if (stamp != 0 && stamp == settledStamp) return;
    // every note's voices in one pass over the voices: ending a note here changes no voice
    std::array<int16_t, kMaxHostNotes> channels;
    std::array<int16_t, kMaxHostNotes> keys;
    std::array<int32_t, kMaxHostNotes> voices;
    const auto asked = static_cast<int32_t>(hostNoteCount);
    for (size_t i = 0; i < hostNoteCount; ++i)
    {
        channels[i] = hostNotes[i].channel;
        keys[i] = hostNotes[i].key;
    }
    if (counter)
        counter->getNoteCounts(channels.data(), keys.data(), asked, voices.data());
    else
        std::fill_n(voices.begin(), hostNoteCount, 0);
    // each note's younger notes of its channel and key, counted from the youngest back; ending a
    // note below only moves the ones after it, which it never counted
    std::array<uint8_t, kMaxHostNotes> younger;
    for (size_t i = hostNoteCount; i-- > 0;)
        younger[i] = youngerNotes[placeOf(hostNotes[i])]++;
    for (size_t i = 0; i < hostNoteCount; ++i)
        youngerNotes[placeOf(hostNotes[i])] = 0;
    bool settled = true;
    for (size_t i = 0, k = 0; i < hostNoteCount; ++k)
    {
        HostNote& n = hostNotes[i];
        n.blocks = static_cast<uint8_t>(std::min(n.blocks + 1, 2));
        const int32_t sounding = voices[k];
        settled = settled && younger[k] < sounding;
        if (younger[k] < sounding)
            n.sounded = true;
        else if (n.sounded || n.blocks >= 2)
        {
            endHostNote(i);
            continue;
        }
        ++i;
    }
    // with the same counts and table the next pass would end no note: each has sounded, and a
    // note that has sounded counts no blocks
    settledStamp = settled ? stamp : 0;
}
