/*
 * Fills a 128-note pitch table from the text of a tuning file. The table starts as plain note
 * numbers, and each valid note line replaces one entry, so notes the text leaves out keep their
 * default. The text constructor finds the section markers and passes what follows them to
 * readSection, which stops at the next line that begins with '['.
 */
#include "Voices/Tuning/HB_TuningTable.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Text/HB_STD_Text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

constexpr int kMaxLineChars = 512;

const char* skipBlanks(const char* text)
{
    while (*text == ' ' || *text == '\t')
        ++text;
    return text;
}

// One cents value at the start of text: 1 when it has a digit and is finite, else 0.
int readCents(const char* text, float* cents)
{
    // The digit test looks just at the characters the parser used, so text further along the line
    // cannot make an empty value count as 0 cents.
    const int used = parseFloat(text, cents, true);
    const bool hasDigit = std::any_of(text, text + used, [](char c) { return c >= '0' && c <= '9'; });
    return hasDigit && std::isfinite(*cents) ? 1 : 0;
}

} // namespace

HB_TuningTable::HB_TuningTable()
{
    for (int note = 0; note < kNumNotes; ++note)
        mPitch[note] = static_cast<float>(note);
}

HB_TuningTable::HB_TuningTable(const char* text) : HB_TuningTable()
{
    if (text == nullptr) return;
    static constexpr char kTuning[] = "[Tuning]";
    static constexpr char kExactTuning[] = "[Exact Tuning]";
    if (const char* found = std::strstr(text, kTuning)) readSection(found + std::strlen(kTuning));
    // read second so that its values overwrite those of the first section
    if (const char* found = std::strstr(text, kExactTuning)) readSection(found + std::strlen(kExactTuning));
}

void HB_TuningTable::readSection(const char* text)
{
    HB_STD::LineReader reader(text, false);
    char buffer[kMaxLineChars + 1];
    while (reader.readLine(buffer, kMaxLineChars) != 0)
    {
        const char* line = skipBlanks(buffer);
        if (*line == ';') continue;
        if (*line == '[') return;
        // Stays -1 when the line does not match the pattern, and the range test below then skips
        // it.
        int note = -1;
        SScanf(line, "note %d", &note);
        if (note < 0 || note >= kNumNotes) continue;
        const char* equals = std::strchr(line, '=');
        if (equals == nullptr) continue;
        float cents = 0.f;
        const int found = readCents(skipBlanks(equals + 1), &cents);
        if (found == 1)
            mPitch[note] = static_cast<float>(cents * 0.01); // cents to semitones
        else
            HB_STD::debugPrint("bad line! found vars: %d\n", found);
    }
}

void HB_TuningTable::setPitch(int note, float pitch)
{
    if (note < 0 || note >= kNumNotes)
    {
        HB_STD::debugPrint("HB_TuningTable: note %d outside 0..127 ignored\n", note);
        return;
    }
    mPitch[note] = pitch;
}

float HB_TuningTable::getPitch(int note) const
{
    const float pitch = mPitch[std::clamp(note, 0, kNumNotes - 1)];
    // The limit is applied on reading; the table keeps the larger value.
    return kMaxPitch < pitch ? kMaxPitch : pitch;
}
