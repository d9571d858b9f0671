// Class-info state of both classes: what a save holds, which dictionaries a restore refuses before
// the engine is touched, the restore window and the present preset.

#include "AuTestRig.h"

#include <gtest/gtest.h>

namespace
{

using autest::BusLayout;
using MDRig = autest::UnitRig<HarbelMD>;
using AURig = autest::UnitRig<HarbelAU>;

// Uses EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot stand
// in a function that returns a list.
ausdk::Plist savedState(ausdk::AUBase& unit)
{
    ausdk::Plist list;
    EXPECT_EQ(unit.SaveState(&list), noErr);
    return list;
}

std::string presentPresetName(ausdk::AUBase& unit)
{
    const CFStringRef name = unit.PresentPreset().presetName;
    char text[256] = {};
    CFIndex used = 0;
    // Characters that do not convert become '?'. The string is built from the number of bytes
    // used, so it does not depend on a terminator.
    CFStringGetBytes(name, CFRangeMake(0, CFStringGetLength(name)), kCFStringEncodingUTF8, '?', 0,
                     reinterpret_cast<UInt8*>(text), sizeof(text) - 1, &used);
    return std::string(text, size_t(used));
}

TEST(AuState, ASaveHoldsTheEngineBlockOnlyWhenItHasOne)
{
    MDRig rig;
    const ausdk::Plist full = savedState(*rig.unit);
    ASSERT_TRUE(full.getData("HB_STATE"));
    EXPECT_FALSE(full.getData("HB_STATE")->empty());
    EXPECT_EQ(full.getInt32("subtype"), int32_t(autest::kQ3MD));
    // With no state from the engine the key must be missing altogether. An empty block under the
    // key would not do.
    rig.engine().emptyState = true;
    EXPECT_FALSE(savedState(*rig.unit).has("HB_STATE"));
}

TEST(AuState, ForeignOrMalformedDictionariesAreRefusedBeforeTheEngineIsTouched)
{
    MDRig rig;
    const ausdk::Plist good = savedState(*rig.unit);
    // Changes one key in a copy of a good save, so that a refusal can only come from that key.
    auto variant = [&](const char* key, ausdk::Plist value)
    {
        ausdk::Plist copy = ausdk::Plist::dictionary(*good.asDictionary());
        copy.set(key, std::move(value));
        return copy;
    };
    ausdk::Plist missing = ausdk::Plist::dictionary(*good.asDictionary());
    missing.asDictionary()->erase("manufacturer");
    // Wrong numbers, a text where a number belongs, a fraction, a missing key, and two values that
    // are no dictionary at all.
    const ausdk::Plist refused[] = {
        variant("part", ausdk::Plist::number(1)),
        variant("subtype", ausdk::Plist::number(0x41424344)),
        variant("type", ausdk::Plist::text("aumu")),
        variant("type", ausdk::Plist::number(1.5)),
        missing,
        ausdk::Plist::number(3),
        ausdk::Plist::data({1, 2, 3}),
    };
    for (const ausdk::Plist& list : refused)
        EXPECT_EQ(rig.unit->RestoreState(list), kAudioUnitErr_InvalidPropertyValue);
    // The engine notes one entry for each load, so an empty list shows that every refusal came
    // before the engine was asked. The good save then adds exactly one.
    EXPECT_TRUE(rig.engine().loadOptions.empty());
    EXPECT_EQ(rig.unit->RestoreState(good), noErr);
    EXPECT_EQ(rig.engine().loadOptions.size(), 1u);
}

// The rig's clock is set by hand. The limit itself is already outside: 1.49 loads with option 1,
// 1.5 with option 0.
TEST(AuState, TheRestoreFlagHoldsOnlyWithinOneAndAHalfSecondsOfCreation)
{
    MDRig rig;
    const ausdk::Plist state = savedState(*rig.unit);
    rig.now = 1.49;
    ASSERT_EQ(rig.unit->RestoreState(state), noErr);
    rig.now = 1.5;
    ASSERT_EQ(rig.unit->RestoreState(state), noErr);
    EXPECT_EQ(rig.engine().loadOptions, (std::vector<int32_t>{1, 0}));
}

TEST(AuState, DamagedOrImportedBlocksAreRefusedWhole)
{
    MDRig rig;
    ausdk::Plist state = savedState(*rig.unit);
    const ausdk::PlistData block = *state.getData("HB_STATE");
    // Keeps the first half of the block. The name set next is valid by itself, so it shows whether
    // the rest of the dictionary is applied despite the bad block.
    state.set("HB_STATE", ausdk::Plist::data(ausdk::PlistData(block.begin(), block.begin() + block.size() / 2)));
    state.set("name", ausdk::Plist::text("Cut"));
    rig.unit->ClearNotices();
    EXPECT_EQ(rig.unit->RestoreState(state), kAudioUnitErr_InvalidPropertyValue);
    EXPECT_NE(presentPresetName(*rig.unit), "Cut") << "nothing else of the dictionary is applied";

    ausdk::Plist imported = savedState(*rig.unit);
    imported.set("HB_IMPORT_ID", ausdk::Plist::number(7));
    // The loads so far are the baseline, because the cut block above may already have reached the
    // engine.
    const size_t loads = rig.engine().loadOptions.size();
    EXPECT_EQ(rig.unit->RestoreState(imported), kAudioUnitErr_InvalidPropertyValue) << "an import restores nothing";
    // The import is handed to the engine once although the call reports an error, and no ordinary
    // load follows it.
    EXPECT_EQ(rig.engine().imports, 1);
    EXPECT_EQ(rig.engine().loadOptions.size(), loads);
}

TEST(AuState, ThePresentPresetComesFromTheNameOrTheEngine)
{
    MDRig device;
    ausdk::Plist state = savedState(*device.unit);
    // Without a name in the dictionary the music device falls back to the engine's preset name and
    // still announces a present preset.
    state.asDictionary()->erase("name");
    device.unit->ClearNotices();
    ASSERT_EQ(device.unit->RestoreState(state), noErr);
    EXPECT_EQ(presentPresetName(*device.unit), "initialize") << "the engine's preset name";
    ASSERT_FALSE(device.unit->Notices().empty());
    EXPECT_EQ(device.unit->Notices().back().id, kAudioUnitProperty_CurrentPreset);
    state.set("name", ausdk::Plist::text("Glass"));
    // Restored together with the name in one call, which shows that the other keys are applied
    // too.
    state.set("render-quality", ausdk::Plist::number(64));
    ASSERT_EQ(device.unit->RestoreState(state), noErr);
    EXPECT_EQ(presentPresetName(*device.unit), "Glass");
    EXPECT_EQ(device.unit->RenderQuality(), 64u);

    AURig effect(BusLayout{1, 1, 2, 2}, 0x61756D66);
    ausdk::Plist effectState = savedState(*effect.unit);
    effectState.asDictionary()->erase("name");
    effect.unit->ClearNotices();
    ASSERT_EQ(effect.unit->RestoreState(effectState), noErr);
    // Notices of other properties are allowed. Only one for the present preset would mean that the
    // effect had taken a name from elsewhere.
    for (const ausdk::PropertyNotice& notice : effect.unit->Notices())
        EXPECT_NE(notice.id, kAudioUnitProperty_CurrentPreset) << "the effect names only what the dictionary names";
}

} // namespace
