/*
 * Checks the MessagePack chunks for sound info, controller pages and plugin info: setting typed
 * properties, validating, packing to bytes and reading back. Properties are addressed through
 * pointers to shared definitions such as &NISI::name, which fix the key, the accepted kind and the
 * place in the written map. Packing a sound info or controller chunk that lacks required content
 * throws. Reading is more lenient: it skips and logs entries it cannot use, and fails on payloads
 * that are malformed or of the wrong shape.
 */
#include "NKS/NKS_Chunks.h"

#include "Engine/Manager/HB_ControllerLayoutPage.h"
#include "TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace
{

// The writer starts empty, so the count returned by pack must equal its whole size. An exception
// from pack passes through to the caller, which is how the validation tests get their messages.
std::string packedChunk(MsgPackChunk& chunk)
{
    MsgPackWriter writer;
    const size_t written = chunk.pack(writer);
    EXPECT_EQ(written, writer.size());
    return writer.buffer.bytes;
}

// The keys of a packed map, in written order.
std::vector<std::string> packedKeys(const std::string& bytes)
{
    // The handle owns the memory that the unpacked objects point into, so it has to outlive the
    // loop. The map member is read without a type check, so the bytes must hold a packed map.
    const msgpack::object_handle handle = msgpack::unpack(bytes.data(), bytes.size());
    std::vector<std::string> keys;
    for (uint32_t i = 0; i < handle.get().via.map.size; ++i)
        keys.push_back(handle.get().via.map.ptr[i].key.as<std::string>());
    return keys;
}

// Packs a bare value with no chunk around it, for payloads that a chunk would not write itself.
template <class T> std::string packedValue(const T& value)
{
    MsgPackWriter writer;
    writer.packer.pack(value);
    return writer.buffer.bytes;
}

// Complete enough to pack without an error. Tests start from it and take away or add the one thing
// they are about.
SoundInfoChunk validSoundInfo()
{
    SoundInfoChunk chunk;
    chunk.setStringValue(&NISI::name, "Lead");
    chunk.setStringValue(&NISI::vendor, "ostrel");
    chunk.setStringValue(&NISI::deviceType, "INST");
    chunk.addBankChainEntry("A");
    return chunk;
}

// Reads the whole string from offset 0. A failing unpack throws out of here, so no half-read chunk
// is returned.
template <class Chunk> Chunk unpackedChunk(const std::string& bytes)
{
    Chunk chunk;
    chunk.unpack(bytes, 0, bytes.size());
    return chunk;
}

} // namespace

TEST(NKSChunks, PropertiesAreWrittenInDefinitionOrderWhateverTheSettingOrder)
{
    SoundInfoChunk chunk;
    chunk.addBankChainEntry("A");
    chunk.setStringValue(&NISI::deviceType, "INST");
    chunk.setStringValue(&NISI::vendor, "ostrel");
    chunk.setStringValue(&NISI::name, "Lead");
    chunk.setStringValue(&NISI::author, "Ann");
    chunk.setStringValue(&NISI::name, "Lead 2"); // a second set keeps the property's place
    const std::string bytes = packedChunk(chunk);
    // 0x85 is the MessagePack header of a map with five entries: four properties and the bank
    // chain. The second set of the name replaces the first, otherwise the count would be six.
    EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 0x85);
    EXPECT_EQ(packedKeys(bytes),
              (std::vector<std::string>{"author", "name", "vendor", "deviceType", "bankchain"}));
    EXPECT_EQ(unpackedChunk<SoundInfoChunk>(bytes).getStringProperty(&NISI::name), "Lead 2");
}

TEST(NKSChunks, WrongKindsAndUnknownDefinitionsThrowAndAddNothing)
{
    // Each row makes one bad call: a setter of the wrong kind, a definition that belongs to
    // another chunk, or no definition at all. The messages are compared in full, trailing space
    // included.
    struct Case
    {
        std::function<void(SoundInfoChunk&)> set;
        const char* message;
    } cases[] = {
        {[](SoundInfoChunk& c) { c.setIntValue(&NISI::name, 3); },
         "Error: setIntValue \"name\" is not a int property "},
        {[](SoundInfoChunk& c) { c.setBoolValue(&NISI::author, true); },
         "Error: setBoolValue \"author\" is not a bool property "},
        {[](SoundInfoChunk& c) { c.setFloatValue(&NISI::vendor, 1.5f); },
         "Error: setFloatValue \"vendor\" is not a float property "},
        {[](SoundInfoChunk& c) { c.setStringValue(&NICA_Entry::section, "x"); },
         "def key \"section\" not known"},
        {[](SoundInfoChunk& c) { c.setStringValue(nullptr, "x"); }, "def = NULL"},
    };
    for (const Case& test : cases)
    {
        SoundInfoChunk chunk;
        EXPECT_EQ(thrownMessage([&] { test.set(chunk); }), test.message);
        // A refused setter must not leave an empty property behind, since that would be packed
        // later.
        EXPECT_TRUE(chunk.getProperties().empty()) << test.message;
    }
    SoundInfoChunk chunk;
    // Asking for the value of an unset property throws. Callers that expect a gap use
    // findProperty, which returns null.
    EXPECT_EQ(thrownMessage([&] { chunk.getStringProperty(&NISI::comment); }),
              "Error: property \"comment\" is not set");
}

TEST(NKSChunks, SoundInfoValidationAndBankChain)
{
    SoundInfoChunk noChain = validSoundInfo();
    // The list is edited directly to reach states that the add method may not produce. An empty
    // first entry counts as no chain at all, even with "B" behind it.
    noChain.bankChain.clear();
    EXPECT_EQ(thrownMessage([&] { packedChunk(noChain); }), "bankChain has to have at least one entry\n");
    noChain.bankChain = {"", "B"};
    EXPECT_EQ(thrownMessage([&] { packedChunk(noChain); }), "bankChain has to have at least one entry\n");

    SoundInfoChunk noVendor;
    noVendor.setStringValue(&NISI::name, "x");
    noVendor.addBankChainEntry("A");
    EXPECT_EQ(thrownMessage([&] { packedChunk(noVendor); }),
              "Error! doValidateState missing required property \"vendor\"\n\n");

    // The chain holds three entries. A fourth add is dropped without an error, while setting index
    // 3 throws because the highest index is 2.
    SoundInfoChunk chain;
    for (const char* entry : {"1", "2", "3", "4"})
        chain.addBankChainEntry(entry);
    EXPECT_EQ(chain.bankChain, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(thrownMessage([&] { chain.setBankChainEntry("x", 3); }), "max index is 2");
    chain.setBankChainEntry("B", 1);
    EXPECT_EQ(chain.bankChain, (std::vector<std::string>{"1", "B", "3"}));
    // An index beyond the present end appends and does not pad: index 2 on an empty chain gives
    // one entry, at position 0.
    SoundInfoChunk empty;
    empty.setBankChainEntry("Z", 2);
    EXPECT_EQ(empty.bankChain, (std::vector<std::string>{"Z"}));
}

TEST(NKSChunks, SoundInfoListsRoundTrip)
{
    SoundInfoChunk chunk = validSoundInfo();
    chunk.addType("Synth Lead");
    chunk.addType("Bass", "Sub");
    chunk.addMode("Analog");
    const SoundInfoChunk read = unpackedChunk<SoundInfoChunk>(packedChunk(chunk));
    // A type without a subtype comes back as a list of one name, not as a pair with an empty
    // second name.
    EXPECT_EQ(read.types, (std::vector<std::vector<std::string>>{{"Synth Lead"}, {"Bass", "Sub"}}));
    EXPECT_EQ(read.modes, (std::vector<std::string>{"Analog"}));
    EXPECT_EQ(read.bankChain, (std::vector<std::string>{"A"}));
}

TEST(NKSChunks, ReadingTakesWhatTheMapHoldsAndLogsTheRest)
{
    LogCapture log;
    MsgPackWriter writer;
    auto& p = writer.packer;
    // The packer writes the entry count first, so it must match the six key and value pairs below.
    // Adding a key here means raising this number too.
    p.pack_map(6);
    p.pack(std::string("author"));
    p.pack_array(1); // an array under a plain key
    p.pack(std::string("x"));
    p.pack(std::string("bankchain"));
    p.pack(std::vector<std::string>{"1", "2", "3", "4", "5"});
    p.pack(std::string("deviceType"));
    p.pack(true); // a bool under a string key is passed over
    p.pack(std::string("name"));
    p.pack(std::string("N"));
    p.pack(std::string("types"));
    // At most two names are kept for each type, so {"A", "B", "C"} is read as {"A", "B"}. The
    // empty list stays as an entry.
    p.pack(std::vector<std::vector<std::string>>{{"A", "B", "C"}, {"D"}, {}});
    p.pack(std::string("zzz"));
    p.pack(1);
    SoundInfoChunk chunk;
    // The result is true although two keys were logged, because an unusable entry does not stop
    // the rest from being read. The temporary handle lives until the end of this statement, long
    // enough for parseMap.
    EXPECT_TRUE(chunk.parseMap(msgpack::unpack(writer.buffer.bytes.data(), writer.size()).get()));
    // The limit of three applies when entries are added, not when they are read, so all five stay.
    EXPECT_EQ(chunk.bankChain.size(), 5u);
    EXPECT_EQ(chunk.types, (std::vector<std::vector<std::string>>{{"A", "B"}, {"D"}, {}}));
    EXPECT_EQ(chunk.getStringProperty(&NISI::name), "N");
    EXPECT_EQ(chunk.findProperty(&NISI::deviceType), nullptr);
    EXPECT_TRUE(log.contains("Error: unexpected array, key author"));
    EXPECT_TRUE(log.contains("Error! MsgPackChunk::parseMap couldn't find definition for key \"zzz\""));
}

TEST(NKSChunks, DamagedPayloadsFailWithAnErrorNeverACrash)
{
    LogCapture log;
    // 1 << 31 is 2147483648, one more than an int32_t can hold. The cast comes before the shift so
    // that the shift itself is done in 64 bits.
    const std::string tooBig = []
    {
        MsgPackWriter w;
        w.packer.pack_map(1);
        w.packer.pack(std::string("name"));
        w.packer.pack(int64_t(1) << 31);
        return w.buffer.bytes;
    }();
    // An empty map under a key that has no subchunk. This one is tested apart because parseMap
    // reports it by returning false and logging, not by throwing.
    const std::string nested = []
    {
        MsgPackWriter w;
        w.packer.pack_map(1);
        w.packer.pack(std::string("name"));
        w.packer.pack_map(0);
        return w.buffer.bytes;
    }();
    // The declared sizes are far larger than the data: the array header announces 4294967295
    // elements and the string header 2147483647 bytes, with nothing after either. Lengths are
    // passed explicitly so that each payload has exactly the stated number of bytes.
    const std::string cases[] = {
        tooBig,
        packedValue(std::vector<int>{1, 2}),    // an array, not a map
        std::string("\xdd\xff\xff\xff\xff", 5), // a huge declared array
        std::string("\xdb\x7f\xff\xff\xff", 5), // a huge declared string
        std::string("\x81\xa4name", 6),         // ends before the value
        std::string("\xc1", 1),                 // never used byte
        std::string(),
    };
    for (const std::string& bytes : cases)
    {
        SoundInfoChunk chunk;
        EXPECT_ANY_THROW(chunk.unpack(bytes, 0, bytes.size())) << testing::PrintToString(bytes);
    }
    SoundInfoChunk chunk;
    EXPECT_FALSE(chunk.parseMap(msgpack::unpack(nested.data(), nested.size()).get()));
    EXPECT_TRUE(log.contains("Error! no subchunk defined for key name"));
}

TEST(NKSChunks, ControllerPagesSlotsAndSections)
{
    LogCapture log;
    ControllerAssignmentChunk chunk;
    EXPECT_EQ(thrownMessage([&] { packedChunk(chunk); }), "no pages!");
    // A new page already has its eight slots, each reachable by index 0 to 7. Slot 7 reads
    // "unassigned" without having been set.
    chunk.addPage();
    EXPECT_EQ(chunk.getParameter(0, 7).getStringProperty(&NICA_Entry::name), "unassigned");
    EXPECT_EQ(thrownMessage([&] { chunk.getParameter(0, 8); }),
              "Error: index 8 out of bounds, only 8 params exist");
    EXPECT_TRUE(log.contains("Too many param on page 0, param 8"));
    EXPECT_EQ(thrownMessage([&] { chunk.getParameter(1, 0); }),
              "Error: index 1 out of bounds, only 1 pages exist");

    // Slots without a section are passed over when neighbours are compared, so "Osc", none, "Osc"
    // counts as a repeat. An empty string is a section of its own and separates the two, as
    // "Filter" does.
    struct Case
    {
        std::vector<const char*> sections; // null: no section
        bool passes;
    } cases[] = {
        {{"Osc", nullptr, "Osc"}, false},
        {{"Osc", "", "Osc"}, true},
        {{"Osc", "Filter", "Osc"}, true},
        {{"Osc", "Osc"}, false},
    };
    for (const Case& test : cases)
    {
        // Slots beyond the listed ones keep no section, so they cannot affect the outcome.
        ControllerAssignmentChunk page;
        page.addPage();
        for (size_t i = 0; i < test.sections.size(); ++i)
            if (test.sections[i])
                page.getParameter(0, i).setStringValue(&NICA_Entry::section, test.sections[i]);
        if (test.passes)
            EXPECT_TRUE(page.validateState());
        else
            EXPECT_THAT(
                thrownMessage([&] { page.validateState(); }),
                testing::StartsWith("Two controllers with same section name \"Osc\" next to each other"));
    }
}

TEST(NKSChunks, ControllerChunkLayoutAndReading)
{
    ControllerAssignmentChunk chunk;
    chunk.addPage();
    chunk.getParameter(0, 0).setIntValue(&NICA_Entry::id, 12);
    const std::string bytes = packedChunk(chunk);
    // The bytes are a map of one entry (0x81), a string of three characters (0xa3) with the key
    // "ni8", and an array of one page (0x91). The next byte, 0x98, opens the page as an array of
    // eight slots.
    EXPECT_EQ(bytes.substr(0, 6), std::string("\x81\xa3ni8\x91", 6));
    EXPECT_EQ(static_cast<uint8_t>(bytes[6]), 0x98);
    const auto read = unpackedChunk<ControllerAssignmentChunk>(bytes);
    ASSERT_EQ(read.pages.size(), 1u);
    EXPECT_EQ(read.pages[0][0].findProperty(&NICA_Entry::id)->getIntValue(), 12);

    // Written by hand because the chunk itself makes pages of eight. Of the ten slots only eight
    // are kept, and empty maps are accepted as slots.
    MsgPackWriter ten;
    ten.packer.pack_map(1);
    ten.packer.pack(std::string("ni8"));
    ten.packer.pack_array(1);
    ten.packer.pack_array(10);
    for (int i = 0; i < 10; ++i)
        ten.packer.pack_map(0);
    EXPECT_EQ(unpackedChunk<ControllerAssignmentChunk>(ten.buffer.bytes).pages[0].size(), 8u);

    // An empty plugin info chunk still packs, to the single byte of an empty map, although
    // validateState returns false. Callers that need a complete one have to ask for the state
    // themselves.
    PluginInfoChunk plid;
    EXPECT_EQ(packedChunk(plid), "\x80");
    EXPECT_FALSE(plid.validateState());
}

TEST(NKSChunks, ControllerChunkFromALayout)
{
    HB_parameter a("a", "a", 0), b("b", "b", 0), c("c", "c", 0);
    a.publishedNumber = 1;
    b.publishedNumber = 2;
    c.publishedNumber = 3;
    const std::vector<HB_ControllerLayoutPage> pages{HB_ControllerLayoutPage(
        "P", {HB_ControllerLayoutPageSection("X", {{"a", a}, {"b", b}}),
              HB_ControllerLayoutPageSection("Y", {HB_ControllerLayoutParameter("gap"), {"c", c}})})};
    ControllerAssignmentChunk chunk = buildControllerAssignmentChunk(pages);
    // A section name is written once, on the first assigned slot of the section: "a" carries "X"
    // and "b" has none. The gap takes slot 2 as "unset" and carries no name, so "Y" lands on "c"
    // in slot 3. Slots after the last parameter read "unassigned".
    struct Expected
    {
        const char* name;
        const char* section;
    } slots[] = {{"a", "X"}, {"b", nullptr}, {"unset", nullptr}, {"c", "Y"}, {"unassigned", nullptr}};
    for (size_t i = 0; i < 5; ++i)
    {
        const ParameterAssignmetChunk& slot = chunk.getParameter(0, i);
        EXPECT_EQ(slot.getStringProperty(&NICA_Entry::name), slots[i].name);
        const MsgPackKeyValuePair* section = slot.findProperty(&NICA_Entry::section);
        // "-" stands for a missing section on both sides, which keeps a null pointer out of the
        // string comparison.
        EXPECT_EQ(section ? section->getStringValue() : "-", slots[i].section ? slots[i].section : "-") << i;
    }
    EXPECT_EQ(chunk.getParameter(0, 3).findProperty(&NICA_Entry::id)->getIntValue(), 3);
}
