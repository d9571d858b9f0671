/*
 * Checks how clipboard types are found from file paths and module names, and how they relate to
 * each other. A table of paths drives the lookup by extension, in which an optional base type
 * narrows the result. The other tests cover the parent chain behind isKindOf, the order in which
 * getDerivedTypes walks down the same hierarchy, and the names used for logging and display.
 */
#include "ReadableParamName.h"
#include "Exchange/HB_ClipboardTypes.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

using namespace HB_Clipboard;

namespace
{

struct PathCase
{
    const char* path;
    // Without a base the extension alone decides. With one, the result must be of that kind, or
    // there is none.
    std::optional<Type> base;
    std::optional<Type> expected;
};

class ClipboardTypeForPath : public ::testing::TestWithParam<PathCase>
{
};

TEST_P(ClipboardTypeForPath, FindsTheTypeByExtension)
{
    const PathCase& c = GetParam();
    EXPECT_EQ(typeForPath(c.path, c.base), c.expected) << c.path;
}

// The same extension can give different types: "b.vqp" is kVQPPreset under kPatch but
// kModulePreset under kPreset or without a base. "b.zip" under kFolder gives nothing, as
// kFolderPacked is not of that kind.
const PathCase kClipboardPathCases[] = {
    {"/a/b.zip", std::nullopt, kFolderPacked},
    {"/a/b.zip", kZIPArchive, kFolderPacked},
    {"/a/b.zip", kFolder, std::nullopt},
    {"b.vqp", std::nullopt, kModulePreset},
    {"b.vqp", kPatch, kVQPPreset},
    {"b.vqp", kPreset, kModulePreset},
    {"b.NKSF", std::nullopt, std::nullopt}, // case matters on Linux
    {"b.nksf", std::nullopt, kNKSSynthPreset},
    {"b.nksfx", std::nullopt, kNKSEffectPreset},
    {"song.mid", std::nullopt, kMidiFile},
    {"song.midi", std::nullopt, kMidiFile},
    {"notes.text", std::nullopt, kText},
    {"/a/README", std::nullopt, std::nullopt},
    {"/a.b/folder", std::nullopt, std::nullopt}, // a dot in a parent folder is no extension
    {"/a/..", std::nullopt, std::nullopt},
    {"", std::nullopt, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Table, ClipboardTypeForPath, ::testing::ValuesIn(kClipboardPathCases), ReadableParamName());

TEST(HB_ClipboardTypes, KindsFollowTheParentChain)
{
    EXPECT_TRUE(isKindOf(kVST3Preset, kPreset));
    EXPECT_TRUE(isKindOf(kFavourites, kText));
    EXPECT_TRUE(isKindOf(kPatch, kPatch));
    EXPECT_FALSE(isKindOf(kTune, kPreset));
    // A type counts as its own kind, as kPatch does above, but kNone is the exception and matches
    // nothing.
    EXPECT_FALSE(isKindOf(kNone, kNone));
    EXPECT_FALSE(isKindOf(static_cast<Type>(40), kText)); // past the table
}

TEST(HB_ClipboardTypes, DerivedTypesComeDepthFirst)
{
    // The flag decides whether kNativePatch and kNKSPreset, which lead to more specific types, are
    // listed too. The starting type itself is in neither list.
    EXPECT_EQ(getDerivedTypes(kPatch, false),
              (std::vector<Type>{kVQPPreset, kVST2Preset, kVST3Preset, kAUPreset, kNKSSynthPreset, kNKSEffectPreset}));
    EXPECT_EQ(getDerivedTypes(kPatch, true), (std::vector<Type>{kNativePatch, kVQPPreset, kVST2Preset, kVST3Preset,
                                                                kAUPreset, kNKSPreset, kNKSSynthPreset, kNKSEffectPreset}));
    EXPECT_EQ(getDerivedTypes(kText, false),
              (std::vector<Type>{kTune, kQVM_Script, kProduct, kSubProduct, kShortModuleType, kFolderDBPath,
                                 kShortModuleName, kPresetName, kFavourites, kSVG_Image}));
    EXPECT_TRUE(getDerivedTypes(kPNG_Image, true).empty());
    EXPECT_TRUE(getDerivedTypes(kNone, true).empty());
}

TEST(HB_ClipboardTypes, ModuleNamesAndLogNames)
{
    EXPECT_EQ(typeForModuleName("main"), kPatch);
    EXPECT_EQ(typeForModuleName("Tuning"), kTune);
    EXPECT_EQ(typeForModuleName("Osc1"), kModulePreset);
    // An empty module name gives kNone, not the kModulePreset that "Osc1" gets.
    EXPECT_EQ(typeForModuleName(""), kNone);
    EXPECT_EQ(fmt::format("[{}]", kVQPPreset), "[kVQPPreset]");
    // The formatter honours width and alignment: the five letters of kFile are padded to six.
    EXPECT_EQ(fmt::format("[{:>6}]", kFile), "[ kFile]");
    // A value past the table formats as empty text, so logging an unexpected number does not
    // throw.
    EXPECT_EQ(fmt::format("[{}]", static_cast<Type>(40)), "[]");
    ASSERT_NE(typeInfo(kNKSEffectPreset), nullptr);
    // This display name is separate from the identifier that formatting prints. typeInfo returns
    // null for kNone, so check the pointer before using it.
    EXPECT_STREQ(typeInfo(kNKSEffectPreset)->name, "NKS Effekt Preset");
    EXPECT_EQ(typeInfo(kNone), nullptr);
}

} // namespace
