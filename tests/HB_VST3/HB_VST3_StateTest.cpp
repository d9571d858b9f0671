// State: the saved form and its reload, the wrapped forms hosts hand back (wrapper chunk, bank
// container, a length prefix, foreign bytes before the markers), the preset path, and streams
// that are empty, short, failing or over-long.

#include "Patch/HB_StateMark.h"
#include "TestSupport.h"
#include "Vst3TestRig.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{

// Saves a state with getState, hands the bytes back through setState bare, wrapped, damaged or too
// long, and compares the text that reached the engine with the text that should have. The
// recording engine keeps every loaded text in its loads list, which lastLoad reads from the end.
// Tests that expect a refusal clear this list first, because an older entry would otherwise hide
// whether anything was loaded.
struct StateTest : ::testing::Test
{
    void SetUp() override { ASSERT_TRUE(rig.initialized); }
    std::vector<uint8_t> saved()
    {
        Vst3MemoryStream stream;
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(rig.processor->getState(&stream), kResultOk);
        return stream.bytes();
    }
    // Loads bytes and answers where the engine's text began (the loaded text's length from the end).
    tresult load(std::vector<uint8_t> bytes)
    {
        Vst3MemoryStream stream(std::move(bytes));
        return rig.processor->setState(&stream);
    }
    // The empty answer stands for no load at all and avoids calling back() on an empty list.
    std::string lastLoad() { return rig.processor->engine().loads.empty() ? "" : rig.processor->engine().loads.back(); }
    vst3test::ProcessorRig rig;
};

std::vector<uint8_t> withPrefix(const std::vector<uint8_t>& prefix, const std::vector<uint8_t>& state)
{
    std::vector<uint8_t> bytes = prefix;
    bytes.insert(bytes.end(), state.begin(), state.end());
    return bytes;
}

TEST_F(StateTest, SavedStateStartsWithTheProgramLineAndReloadsWhole)
{
    const std::vector<uint8_t> state = saved();
    ASSERT_GT(state.size(), 5u);
    EXPECT_EQ(std::string(state.begin(), state.begin() + 16), "#pgm=initialize\n");
    ASSERT_EQ(load(state), kResultOk);
    EXPECT_EQ(lastLoad(), std::string(state.begin(), state.end()));
    // Saving again must give the same bytes, so nothing that changes from one save to the next may
    // enter the state.
    EXPECT_EQ(saved(), state);
}

TEST_F(StateTest, WrappedFormsAreReadFromWhereTheStateBegins)
{
    const std::vector<uint8_t> state = saved();
    const std::string text(state.begin(), state.end());
    // The four bytes after the mark hold the size of the rest of the header, here 8 in either byte
    // order: 4 + 4 + 8 = 16, the offset where the state begins.
    std::vector<uint8_t> vstwLittle = {'V', 's', 't', 'W', 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<uint8_t> vstwBig = {'V', 's', 't', 'W', 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0};
    // Only the two marks are filled in; the size fields of the 160-byte header stay zero, so the
    // state has to be found without them.
    std::vector<uint8_t> bank(160, 0);
    std::memcpy(bank.data(), "CcnK", 4);
    std::memcpy(bank.data() + 8, "FBCh", 4);
    // Reads as 10000 in little-endian order and is not computed from the state's size.
    std::vector<uint8_t> length = {0x10, 0x27, 0, 0};
    for (const auto& prefix : {vstwLittle, vstwBig, bank, length})
    {
        // Each form has to produce its own load; the text of the previous one is the same and
        // would pass for it.
        rig.processor->engine().loads.clear();
        ASSERT_EQ(load(withPrefix(prefix, state)), kResultOk);
        EXPECT_EQ(lastLoad(), text) << prefix.size();
    }
}

TEST_F(StateTest, ForeignBytesBeforeTheMetaMarkerAreSkipped)
{
    std::string body = "/*@Meta\nAuthor:\n'nobody'\n*/\n#HB=1\n";
    body += std::string(200, ' ');
    std::vector<uint8_t> bytes(40, 'x');
    // A zero byte among the foreign ones: a search that treated the data as a C string would end
    // here, before the marker.
    bytes[10] = 0;
    bytes.insert(bytes.end(), body.begin(), body.end());
    load(bytes); // the engine may refuse so small a patch: what it was handed is what counts
    EXPECT_EQ(lastLoad(), body);
}

TEST_F(StateTest, ShortEmptyAndFailingStreamsGetTheirAnswers)
{
    rig.processor->engine().loads.clear();
    EXPECT_EQ(load({}), kInvalidArgument); // nothing loaded is no success
    EXPECT_TRUE(rig.processor->engine().loads.empty());
    // Even eight bytes of the character that opens a state line are too few to be taken for one.
    for (size_t n = 1; n <= 8; ++n)
        EXPECT_EQ(load(std::vector<uint8_t>(n, '#')), kInvalidArgument) << n;
    using Fault = q3host::Vst3FailingStream::Fault;
    // A good state, so that the stream's fault is the only reason left for refusing it.
    const std::vector<uint8_t> state = saved();
    rig.processor->engine().loads.clear();
    for (Fault fault : {Fault::Seek, Fault::Read, Fault::HugeLength})
    {
        q3host::Vst3FailingStream stream(state, fault);
        EXPECT_NE(rig.processor->setState(&stream), kResultOk);
    }
    EXPECT_TRUE(rig.processor->engine().loads.empty());
    // A failed write and a missing stream are told apart by their codes.
    q3host::Vst3FailingStream refusing({}, Fault::Write);
    EXPECT_EQ(rig.processor->getState(&refusing), kInternalError);
    EXPECT_EQ(rig.processor->getState(nullptr), kInvalidArgument);
}

TEST_F(StateTest, AStreamLongerThanAnyStateIsRefusedUnread)
{
    std::vector<uint8_t> bytes = saved();
    // The beginning stays a valid state and only newlines are added, up to one byte over the
    // limit, so the length alone decides.
    bytes.resize(static_cast<size_t>(kMaxStateBytes) + 1, '\n');
    rig.processor->engine().loads.clear();
    LogCapture log;
    EXPECT_EQ(load(std::move(bytes)), kInvalidArgument);
    EXPECT_TRUE(rig.processor->engine().loads.empty());
    EXPECT_TRUE(log.contains("the state is larger than 64 MiB; refused")) << log.text();
}

TEST_F(StateTest, WrapperSizesPastTheEndAreNotFollowed)
{
    const std::vector<uint8_t> state = saved();
    std::vector<uint8_t> bytes = {'V', 's', 't', 'W', 0xFF, 0xFF, 0xFF, 0x00}; // 16 MiB, little-endian
    // The state really begins at byte 8. Following the size would lead to 8 + 16777215, far past
    // the end, and in big-endian order even further.
    bytes.insert(bytes.end(), state.begin(), state.end());
    ASSERT_EQ(load(bytes), kResultOk);
    // the marker search finds the real start
    EXPECT_EQ(lastLoad(), std::string(state.begin(), state.end()));
}

TEST_F(StateTest, ThePresetPathNamesTheProgram)
{
    struct Case
    {
        const char* path;
        const char* name;
    };
    // The name is the part between the last separator, slash or backslash, and the extension;
    // spaces in it are kept.
    for (const Case& k : {Case{"/home/u/presets/Bass/Deep One.vstpreset", "Deep One"}, Case{"C:\\x\\Lead.fxp", "Lead"}})
    {
        q3host::Vst3AttributeStream stream(saved(), k.path);
        ASSERT_EQ(rig.processor->setState(&stream), kResultOk);
        // The saved text names the program "initialize" in its first line, so the name from the
        // path has to win over it.
        EXPECT_EQ(rig.processor->getEngine()->getProgramNameForState(), k.name);
    }
}

} // namespace
