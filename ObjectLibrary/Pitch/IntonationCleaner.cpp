/*
 * Turns the notes played in a block into a tuning offset per voice. processNote lists a voice's
 * uncorrected pitch and glides toward the offset held in mCorrection; the next analyse reads the
 * list, rewrites every offset and empties the list. A note's offset therefore arrives one analyse
 * after its registration. Voice numbers index filters and offsets, while list slots go out in
 * order of arrival.
 */
#include "Pitch/IntonationCleaner.h"

#include "Core/Log/HB_STD_Log.h"
#include "DSP/HB_FastPow2.h"

#include <algorithm>
#include <cmath>

namespace
{

// Five-limit ratios by interval class above the root.
constexpr double kRatios[12] = {1.0,         16.0 / 15.0, 9.0 / 8.0, 6.0 / 5.0, 5.0 / 4.0, 4.0 / 3.0,
                                45.0 / 32.0, 3.0 / 2.0,   8.0 / 5.0, 5.0 / 3.0, 9.0 / 5.0, 15.0 / 8.0};

// Default smoothing ("Hypercalibrate Time" 50 at 44.1 kHz).
constexpr float kDefaultG = 0.00028491f;

// Pitches far outside any key range are limited before the conversion, which would be undefined.
int nearestInt(float x) noexcept
{
    if (!(x > -1e6f)) return -1000000; // NaN too
    if (x > 1e6f) return 1000000;
    return static_cast<int>(std::floor(x + 0.5f));
}

// Rounds toward minus infinity, so d - 12 * result stays within 0..11 and can index kRatios: -5
// gives -1 and interval 7, where plain division would leave -5.
int floorDiv12(int d) noexcept
{
    return d >= 0 ? d / 12 : -((-d + 11) / 12);
}

struct Entry
{
    float pitch;
    int32_t id;
};

// Insertion sort, lowest first, equal pitches in registration order (std::stable_sort would
// allocate a buffer on the audio thread).
void sortByPitch(Entry* notes, int n) noexcept
{
    for (int i = 1; i < n; ++i)
    {
        const Entry entry = notes[i];
        int j = i;
        for (; j > 0 && notes[j - 1].pitch > entry.pitch; --j)
            notes[j] = notes[j - 1];
        notes[j] = entry;
    }
}

// Expects notes sorted lowest first. The wrapped difference also accepts a fifth whose upper note
// is played below: with 55 and 60, 55 - 60 = -5 wraps to 7, so 60 becomes the root.
int findRoot(const Entry* notes, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (j != i && (((nearestInt(notes[j].pitch) - nearestInt(notes[i].pitch)) % 12) + 12) % 12 == 7)
                return i;
    return 0;
}

} // namespace

IntonationCleaner::IntonationCleaner() noexcept
{
    for (int i = 0; i < kMaxNotes; ++i)
    {
        mFilters[i] = {0.0f, kDefaultG, 0.99971515f, 0.00028483f};
        mNotes[i].pitch = 0.0f;
        mNotes[i].id = 0;
        mNotes[i].published.store(false, std::memory_order_relaxed);
    }
}

void IntonationCleaner::setFilter(int32_t id, float g) noexcept
{
    if (id < 0 || id >= kMaxNotes || !std::isfinite(g)) return;
    Filter& f = mFilters[id];
    f.g = g;
    f.a = 1.0f / (1.0f + g);
    f.b = g / (1.0f + g);
}

// Both must go: with only the state cleared, the filter would glide toward the previous note's
// correction.
void IntonationCleaner::clearVoice(int32_t id) noexcept
{
    if (id < 0 || id >= kMaxNotes) return;
    mCorrection[id] = 0.0f;
    mFilters[id].state = 0.0f;
}

float IntonationCleaner::getCorrection(int32_t id) const noexcept
{
    return id >= 0 && id < kMaxNotes ? mCorrection[id] : 0.0f;
}

int32_t IntonationCleaner::getRegisteredCount() const noexcept
{
    return std::min(mClaimed.load(std::memory_order_acquire), kMaxNotes);
}

bool IntonationCleaner::isRegistered(int32_t id) const noexcept
{
    const int n = getRegisteredCount();
    for (int i = 0; i < n; ++i)
        if (mNotes[i].published.load(std::memory_order_acquire) && mNotes[i].id == id) return true;
    return false;
}

void IntonationCleaner::registerNote(int32_t id, float pitch) noexcept
{
    // The counter gives each caller its own slot and keeps rising past kMaxNotes; a refused note
    // is absent from the next analyse, which sets its correction to 0.
    const int slot = mClaimed.fetch_add(1, std::memory_order_acq_rel);
    if (slot >= kMaxNotes)
    {
        HB_STD::debugPrint("%s", HB_ASSERT_TEXT("numNotes overflow"));
        return;
    }
    mNotes[slot].pitch = pitch;
    mNotes[slot].id = id;
    // Stored last: a reader that sees the flag with acquire also sees pitch and id.
    mNotes[slot].published.store(true, std::memory_order_release);
}

float IntonationCleaner::processNote(int32_t id, uint8_t registerNote, float input, float amount) noexcept
{
    if (id < 0 || id >= kMaxNotes) return input;
    if (registerNote == 1 && !isRegistered(id)) this->registerNote(id, input);
    Filter& f = mFilters[id];
    // Trapezoidal one-pole step: from state 0, a correction c first yields c * g / (1 + g), and y
    // settles at c. The glide runs on even at amount 0.
    const float y = (f.g * mCorrection[id] + f.state) * f.a;
    f.state = 2.0f * y - f.state;
    return input + amount * y;
}

void IntonationCleaner::analyse() noexcept
{
    Entry notes[kMaxNotes];
    int n = 0;
    const int claimed = getRegisteredCount();
    for (int i = 0; i < claimed; ++i)
        if (mNotes[i].published.load(std::memory_order_acquire) && std::isfinite(mNotes[i].pitch))
            notes[n++] = {mNotes[i].pitch, mNotes[i].id};
    bool corrected[kMaxNotes] = {};
    if (n > 0)
    {
        sortByPitch(notes, n);
        const Entry& root = notes[findRoot(notes, n)];
        const float f0 = 110.0f * HB_Pitch::fastPow2((root.pitch + 24.0f - 69.0f) / 12.0f);
        for (int j = 0; j < n; ++j)
        {
            const int d = nearestInt(notes[j].pitch) - nearestInt(root.pitch);
            const int octave = floorDiv12(d);
            const int interval = d - 12 * octave;
            // With root 60 and note 64, f0 is about 261.6 Hz, the ratio 5/4, the target about
            // 63.863 and the correction about -0.137 semitones.
            const double ratio = std::ldexp(kRatios[interval], octave) * f0 / 440.0;
            const double target = 12.0 * std::log2(ratio) + 69.0;
            mCorrection[notes[j].id] = static_cast<float>(target - notes[j].pitch);
            corrected[notes[j].id] = true;
        }
    }
    for (int id = 0; id < kMaxNotes; ++id)
        if (!corrected[id]) mCorrection[id] = 0.0f;
    for (Note& note : mNotes)
    {
        note.published.store(false, std::memory_order_relaxed);
        note.pitch = 0.0f;
        note.id = 0;
    }
    // Reset after the slots are cleared, so a voice that claims one afterwards can't have its
    // entry wiped.
    mClaimed.store(0, std::memory_order_release);
}
