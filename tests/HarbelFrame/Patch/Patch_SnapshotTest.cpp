/*
 * Checks the binary snapshot that HB_ParamSnapshot::write makes of a parameter manager's values
 * and that HB_ParamSnapshot::apply puts back. A rig builds an engine with the manager and one
 * listening module; the tests write into a byte buffer and then either decode the records or
 * change the state and apply them. The change in between is what tells a restored value from one
 * that was simply left alone. The rig's decoder follows the layout on its own: four bytes of head,
 * the payload, and filling up to a multiple of four.
 */
#include "ParaManTestSupport.h"
#include "Patch/HB_ParamSnapshot.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace paramantest;

namespace
{

// A test module that counts the patch-version messages and keeps one complex value of 6 bytes.
struct SnapshotListener : TestModule
{
    using TestModule::TestModule;
    // Counts first and then passes the message on, so the module still handles it as its base
    // class does.
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override
    {
        if (message == HB_ParamSnapshot::kMessagePatchVersion) ++versionMessages;
        TestModule::receiveMessage(sender, message, value, data);
    }
    // Hands out the module's own bytes for the complex parameter. The others keep the storage of
    // the base class.
    void* getParameterPointer(int32_t index) override
    {
        return (mInfos[static_cast<size_t>(index)].type & 0xff) == k_complex
                   ? blob
                   : TestModule::getParameterPointer(index);
    }
    bool isEnabled(int32_t) override { return enabled; }
    int32_t versionMessages = 0;
    // Six bytes, the same number as the maximum of the Blob parameter in the rig. The two must
    // change together.
    uint8_t blob[6] = {1, 2, 3, 4, 5, 6};
    bool enabled = true;
};

// These positions must follow the order of mInfos in the rig, since they are used as offsets from
// the module's first parameter.
enum
{
    kSnapInt,
    kSnapFloat,
    kSnapLocked,
    kSnapHidden,
    kSnapBlob,
    kSnapRef,
    kNumSnapParams
};

struct SnapshotRig
{
    SnapshotRig()
    {
        paraMan = new HB_ParaMan(&engine, 0, 0, 0);
        engine.addModule(paraMan);
        module = new SnapshotListener(&engine, "Test: Test Module", 64, 16, 0, 2, 0, kNumSnapParams);
        // The list is filled before the module joins the engine and before setupParameters runs,
        // so the parameters are complete when the manager is set up. Blob has an odd size on
        // purpose for the layout check: 6 is no multiple of 4.
        module->mInfos = {intParam("I", 0, 9, 0),
                          floatParam("F", 0, 100, 0),
                          floatParam("L", 0, 100, 0, kParamFlagLocked),
                          floatParam("H", 0, 100, 0, kParamFlagHidden),
                          HB_parameter("Blob", "Blob", k_complex | 0x100, kUnitGeneric, 0, 6, 0),
                          HB_parameter("R", "R", k_target, kUnitGeneric, -1, 1000, -1)};
        static_assert(kNumSnapParams == 6);
        engine.addModule(module);
        engine.engageTree();
        paraMan->setupParameters(&engine.globals);
        paraMan->resetPatchName();
    }
    // Turns a position in the module into the index that the manager uses. It is valid only after
    // the set-up in the constructor.
    int32_t id(int32_t local) { return module->getFirstParameterIndex() + local; }
    void set(int32_t local, float value) { paraMan->setParam(id(local), true, value, 48000.f); }
    float value(int32_t local) { return paraMan->getCurrentValue(id(local), false); }

    // The records as (index, length, offset) from offset 0 to the ending.
    struct Record
    {
        int32_t index, length, offset;
    };
    // Reads length and index as two-byte numbers with the low byte first. A length of 0 is the
    // ending, and the loop also stops where fewer than four bytes are left for a head.
    static std::vector<Record> records(const std::vector<uint8_t>& bytes)
    {
        std::vector<Record> out;
        for (int32_t at = 0; at + 4 <= static_cast<int32_t>(bytes.size());)
        {
            const int32_t length = bytes[at] | (bytes[at + 1] << 8);
            if (length == 0) break;
            out.push_back({bytes[at + 2] | (bytes[at + 3] << 8), length, at});
            // The next head starts at a multiple of 4: a record at 40 with 6 bytes ends at 50, and
            // (40 + 4 + 6 + 3) & ~3 gives 52.
            at = (at + 4 + length + 3) & ~3;
        }
        return out;
    }

    TestEngine engine;
    HB_ParaMan* paraMan = nullptr; // owned by the engine's tree
    SnapshotListener* module = nullptr;
};

} // namespace

TEST(PatchSnapshot, RecordsAndLayout)
{
    SnapshotRig rig;
    rig.engine.globals.version = 7;
    // Filled with a value other than zero, so the two zero bytes checked at the end must have been
    // written.
    std::vector<uint8_t> bytes(4096, 0xEE);
    const int32_t size =
        HB_ParamSnapshot::write(*rig.paraMan, bytes.data(), static_cast<int32_t>(bytes.size()));
    const auto records = SnapshotRig::records(bytes);
    ASSERT_FALSE(records.empty());
    // The first record has the reserved index FFFF and carries the patch version, whose lowest
    // byte follows the head at byte 4.
    EXPECT_EQ(records[0].index, 0xFFFF);
    EXPECT_EQ(records[0].offset, 0);
    EXPECT_EQ(bytes[4], 7);
    const auto& last = records.back();
    const int32_t end = (last.offset + 4 + last.length + 3) & ~3;
    // The returned size is 20 more than the offset at which the ending stands.
    EXPECT_EQ(size, end + 20);
    EXPECT_EQ(bytes[static_cast<size_t>(end)], 0);
    EXPECT_EQ(bytes[static_cast<size_t>(end) + 1], 0);
    bool hidden = false, blob = false;
    for (size_t k = 0; k < records.size(); ++k)
    {
        hidden = hidden || records[k].index == rig.id(kSnapHidden);
        if (records[k].index != rig.id(kSnapBlob)) continue;
        blob = true;
        EXPECT_EQ(records[k].length, 6);
        EXPECT_EQ(std::memcmp(bytes.data() + records[k].offset + 4, rig.module->blob, 6), 0);
        // Makes sure there is a following record before its offset is read.
        ASSERT_LT(k + 1, records.size());
        EXPECT_EQ(records[k + 1].offset, records[k].offset + 12) << "two gap bytes after six";
    }
    EXPECT_TRUE(blob);
    EXPECT_FALSE(hidden);
}

// Eight guard bytes behind each buffer must keep their value, whatever the capacity.
TEST(PatchSnapshot, SmallBuffersAreNeverOverrun)
{
    SnapshotRig rig;
    for (int32_t capacity : {0, 4, 7, 8, 12, 13, 16, 24, 40})
    {
        std::vector<uint8_t> bytes(static_cast<size_t>(capacity) + 8, 0xEE);
        const int32_t size = HB_ParamSnapshot::write(*rig.paraMan, bytes.data(), capacity);
        for (size_t k = static_cast<size_t>(capacity); k < bytes.size(); ++k)
            EXPECT_EQ(bytes[k], 0xEE) << capacity;
        // Without the fixed 20 the size is the offset of the ending, whose two bytes must fit as
        // well. With a capacity of 13 that offset may be 11 at most, so at a multiple of 4 it is 8
        // or less.
        EXPECT_LE(size - 20, std::max(0, capacity - 2)) << capacity;
        // Not even the version record fits here, so the ending stands at offset 0.
        if (capacity < 8)
        {
            EXPECT_EQ(size, 20) << capacity;
        }
    }
}

TEST(PatchSnapshot, DisabledModulesAreLeftOut)
{
    SnapshotRig rig;
    rig.module->enabled = false;
    std::vector<uint8_t> bytes(4096, 0);
    HB_ParamSnapshot::write(*rig.paraMan, bytes.data(), 4096);
    // The id of kNumSnapParams is one past the module's last parameter. Records of other modules
    // may still appear.
    for (const auto& r : SnapshotRig::records(bytes))
        EXPECT_TRUE(r.index < rig.id(0) || r.index >= rig.id(kNumSnapParams)) << r.index;
}

TEST(PatchSnapshot, ApplyRestoresValuesButNotLocked)
{
    SnapshotRig rig;
    rig.set(kSnapInt, 3.f);
    rig.set(kSnapFloat, 42.f);
    rig.set(kSnapLocked, 10.f);
    rig.set(kSnapRef, static_cast<float>(rig.id(kSnapInt)));
    std::vector<uint8_t> bytes(4096, 0);
    const int32_t size = HB_ParamSnapshot::write(*rig.paraMan, bytes.data(), 4096);
    // Everything is changed after the writing, the locked parameter too, so its 20 shows that
    // apply left it alone while the others returned.
    rig.set(kSnapInt, 5.f);
    rig.set(kSnapFloat, 1.f);
    rig.set(kSnapLocked, 20.f);
    rig.set(kSnapRef, -1.f);
    std::memset(rig.module->blob, 9, sizeof(rig.module->blob));
    HB_ParamSnapshot::apply(*rig.paraMan, bytes.data(), size);
    EXPECT_EQ(rig.value(kSnapInt), 3.f);
    EXPECT_EQ(rig.value(kSnapFloat), 42.f);
    EXPECT_EQ(rig.value(kSnapLocked), 20.f);
    EXPECT_EQ(rig.value(kSnapRef), static_cast<float>(rig.id(kSnapInt)));
    const uint8_t blob[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(std::memcmp(rig.module->blob, blob, 6), 0);
    EXPECT_FALSE(rig.paraMan->isImmediate()) << "the direct-set flag is restored";
}

TEST(PatchSnapshot, VersionChangeIsAnnouncedOnce)
{
    // The snapshot is written with version 3. Applied at 3 it sends no message, applied at 4 it
    // sends one, and in both cases the engine ends at 3.
    const struct
    {
        uint32_t engineVersion;
        int32_t messages;
    } cases[] = {{3, 0}, {4, 1}};
    for (const auto& c : cases)
    {
        SnapshotRig rig;
        rig.engine.globals.version = 3;
        std::vector<uint8_t> bytes(4096, 0);
        const int32_t size = HB_ParamSnapshot::write(*rig.paraMan, bytes.data(), 4096);
        rig.engine.globals.version = c.engineVersion;
        HB_ParamSnapshot::apply(*rig.paraMan, bytes.data(), size);
        EXPECT_EQ(rig.module->versionMessages, c.messages) << c.engineVersion;
        EXPECT_EQ(rig.engine.globals.version, 3u);
    }
}

TEST(PatchSnapshot, CutSnapshotIsReadOnlyWithinItsLength)
{
    SnapshotRig rig;
    rig.set(kSnapFloat, 42.f);
    std::vector<uint8_t> bytes(4096, 0);
    HB_ParamSnapshot::write(*rig.paraMan, bytes.data(), 4096);
    const auto records = SnapshotRig::records(bytes);
    int32_t cut = 0;
    // Four bytes of head and two of the payload remain, so the record still announces its full
    // length but its data is incomplete.
    for (const auto& r : records)
        if (r.index == rig.id(kSnapFloat)) cut = r.offset + 6; // inside its payload
    ASSERT_GT(cut, 0);
    rig.set(kSnapFloat, 1.f);
    // A vector of just this length, so that the bytes behind the cut do not exist for apply. The
    // incomplete record must be dropped as a whole, and F keeps its 1.
    std::vector<uint8_t> head(bytes.begin(), bytes.begin() + cut);
    HB_ParamSnapshot::apply(*rig.paraMan, head.data(), cut);
    EXPECT_EQ(rig.value(kSnapFloat), 1.f);
}
