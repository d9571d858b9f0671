/*
 * Checks isCorrectNKSType and isCorrectNKSMode against fixed rows. Each test walks its own array,
 * passes a row's fields to the function and compares the answer with the row's last field. The
 * expected answer depends on the kind (effect or not) and on the version, so a text that is right
 * in one version can be wrong in the next. Versions 0, 1 and 2 have accepted rows; version 3 is
 * refused for types and for modes.
 */
#include "NKS/NKS_Types.h"

#include <gtest/gtest.h>

namespace
{

// Rows are filled by position, so a row with type and sub-type swapped still compiles.
struct NKSTypeCase
{
    const char* type;
    // An empty text means the type is given without a sub-type, as for "Brass", which is wrong in
    // version 0 and right in 1 and 2.
    const char* subType;
    bool isEffect;
    int32_t version;
    bool correct;
};

struct NKSModeCase
{
    // A mode is a single text; the empty one is expected to be refused for both kinds.
    const char* mode;
    bool isEffect;
    int32_t version;
    bool correct;
};

} // namespace

TEST(NKSTypes, TypePairsByKindAndVersion)
{
    const NKSTypeCase cases[] = {
        // a type alone only where its table has the row without sub-type
        {"Bass", "", false, 0, true},
        {"Brass", "", false, 0, false},
        {"Brass", "", false, 1, true},
        {"Brass", "", false, 2, true},
        // case and spacing are part of the texts
        {"Plucked Strings", "koto", false, 0, true},
        {"Plucked Strings", "Koto", false, 0, false},
        {"Plucked Strings", "Koto", false, 1, true},
        {"Plucked Strings", "koto", false, 1, false},
        {"Piano/Keys", "Clavinet", false, 0, true},
        {"Piano/Keys", "Clavinet", false, 1, false},
        {"Piano / Keys", "Clavinet", false, 1, true},
        {"Piano / Keys", "Clavinet", false, 2, true},
        {"Piano / Keys", "Clavinet", false, 0, false},
        // effects: the NKS 1.0 table differs in two rows
        {"Specialized", "Resample", true, 0, true},
        {"Specialized", "Resample", true, 1, true},
        {"Specialized", "Resample", true, 2, true},
        {"Utilities", "Tuner", true, 0, true},
        {"Utilities", "Tuner", true, 1, false},
        {"Reverb", "Plates", true, 0, true},
        {"Reverb", "Plate", true, 0, false},
        {"Reverb", "Plate", true, 2, true},
        {"Surround", "", true, 1, true},
        // kinds do not mix
        {"Specialized", "Resample", false, 1, false},
        {"Bass", "", true, 1, false},
        // no table past the known versions
        {"Bass", "", false, 3, false},
        {"Specialized", "Resample", true, 3, false},
        {"Bass", "", false, -1, false},
    };
    // EXPECT_EQ carries on after a mismatch, so one run reports every wrong row, and the streamed
    // text tells which row it was.
    for (const NKSTypeCase& c : cases)
        EXPECT_EQ(isCorrectNKSType(c.type, c.subType, c.isEffect, c.version), c.correct)
            << c.type << ":" << c.subType << " effect " << c.isEffect << " version " << c.version;
}

TEST(NKSTypes, ModesByKindAndVersion)
{
    // Spacing goes with the version: "Glide/Pitch Mod" is right in 0 and 1, "Glide / Pitch Mod" in
    // 2.
    const NKSModeCase cases[] = {
        {"Poly Aftertouch", false, 2, true},
        {"Poly Aftertouch", false, 1, false},
        {"Poly Aftertouch", false, 0, false},
        {"Poly Aftertouch", true, 2, false},
        {"Glide/Pitch Mod", false, 0, true},
        {"Glide/Pitch Mod", false, 1, true},
        {"Glide/Pitch Mod", false, 2, false},
        {"Glide / Pitch Mod", false, 2, true},
        {"Glide / Pitch Mod", false, 1, false},
        {"Synth", true, 0, true},
        {"Synth", true, 1, true},
        {"Synth", true, 2, true},
        {"Synth", false, 0, false},
        {"Synth", false, 1, false},
        {"Synth", false, 2, false},
        {"Long/Evolving", false, 0, true},
        {"Long/Evolving", false, 1, false},
        {"Synth", true, 3, false},
        {"Dry", false, 3, false},
        {"", false, 0, false},
        {"", true, 1, false},
        {"", false, 2, false},
    };
    for (const NKSModeCase& c : cases)
        EXPECT_EQ(isCorrectNKSMode(c.mode, c.isEffect, c.version), c.correct)
            << c.mode << " effect " << c.isEffect << " version " << c.version;
}
