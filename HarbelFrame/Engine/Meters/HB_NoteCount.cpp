/*
 * Applies queued note-offs to per-key counts, but only as far as the voices have let go of each
 * key. A channel record asks its owner how many voices still hold a key, the owner forwards that
 * to its target, and note-offs that cannot be applied yet stay queued for a later pass.
 */
#include "Engine/Meters/HB_NoteCount.h"

#include <algorithm>

void HB_ChannelNoteCount::releasePending()
{
    if (!hasPending || suspended || owner == nullptr) return;
    int pendingSum = 0;
    int countSum = 0;
    for (int16_t note = 0; note < kNumNotes; ++note)
    {
        if (pending[note] > 0)
        {
            const int32_t held = owner->getNoteCount(channel, note);
            // With count 3, pending 2 and 2 voices holding, one round leaves count 2 and pending
            // 1; that last note-off waits for another voice to let go.
            while (held < count[note] && pending[note] > 0)
            {
                --count[note];
                --pending[note];
            }
            if (held == 0) owner->noteReleased(channel, note);
        }
        pendingSum += pending[note];
        countSum += count[note];
    }
    // Any remainder keeps the flag set, so the next pass scans the keys again.
    if (pendingSum == 0) hasPending = 0;
    if (countSum != 0) idle = 0;
    changed = 0;
}

void HB_MultiChannelMIDI_NoteCount::setup(iNoteCountOperator* target, int16_t channelCount)
{
    mTarget = target;
    mChannels.clear();
    for (int16_t channel = 0; channel < channelCount; ++channel)
    {
        HB_ChannelNoteCount& record = mChannels.emplace_back();
        // Records ask through this object, so the forwarders' null-target checks cover them too.
        record.owner = this;
        record.channel = channel;
    }
}

void iNoteCountOperator::getNoteCounts(const int16_t* channels, const int16_t* notes, int32_t n, int32_t* counts)
{
    for (int32_t i = 0; i < n; ++i)
        counts[i] = getNoteCount(channels[i], notes[i]);
}

int32_t HB_MultiChannelMIDI_NoteCount::getNoteCount(int16_t channel, int16_t note)
{
    return mTarget != nullptr ? mTarget->getNoteCount(channel, note) : 0;
}

void HB_MultiChannelMIDI_NoteCount::getNoteCounts(const int16_t* channels, const int16_t* notes, int32_t n,
                                                  int32_t* counts)
{
    // Without a target, a negative n is raised to 0 to keep the fill range from running backwards.
    if (mTarget != nullptr)
        mTarget->getNoteCounts(channels, notes, n, counts);
    else
        std::fill(counts, counts + std::max(n, 0), 0);
}

void HB_MultiChannelMIDI_NoteCount::noteReleased(int16_t channel, int16_t note)
{
    if (mTarget != nullptr) mTarget->noteReleased(channel, note);
}

uint64_t HB_MultiChannelMIDI_NoteCount::getCountsStamp()
{
    return mTarget != nullptr ? mTarget->getCountsStamp() : 0;
}
