// The VST3 interfaces' vtable slots as Linux hosts call them: the Itanium ABI stores a virtual
// member-function pointer as 1 + its byte offset in the vtable, so each method's slot is read from
// its pointer. Ids in Linux byte order, and the memory stream and factory bases.

#include "Platform/vst3/Vst3Base.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{

// Takes a pointer to a virtual method and gives its index in the vtable. Each entry is 8 bytes, so
// release, stored as 17, gives (17 - 1) / 8 = 2. A non-virtual method's pointer holds an address
// and would give a meaningless number.
template <class M> long vst3Slot(M method)
{
    struct Encoded
    {
        long pointer;
        // The adjustment of the object pointer; it is here to complete the two-word layout and is
        // not read.
        long adjust;
    } e{};
    // Stops the build where member pointers are not two words, before the copy could read the
    // wrong bytes.
    static_assert(sizeof(M) == sizeof(Encoded));
    std::memcpy(&e, &method, sizeof(e));
    return (e.pointer - 1) / 8;
}

// A slot is right only if everything declared before it is present, so one late method vouches for
// the count of those above it. FUnknown fills slots 0 to 2, which makes 3 the first slot of an
// interface derived directly from it.
TEST(Vst3Abi, MethodsSitInTheirSlots)
{
    EXPECT_EQ(vst3Slot(&FUnknown::release), 2);
    EXPECT_EQ(vst3Slot(&IPluginBase::terminate), 4);
    EXPECT_EQ(vst3Slot(&IPluginFactory::createInstance), 6);
    EXPECT_EQ(vst3Slot(&IPluginFactory2::getClassInfo2), 7);
    EXPECT_EQ(vst3Slot(&IPluginFactory3::setHostContext), 9);
    EXPECT_EQ(vst3Slot(&IBStream::tell), 6);
    // Slots 3 and 4 belong to IPluginBase, so the component's own methods start at 5; the edit
    // controller's do too.
    EXPECT_EQ(vst3Slot(&IComponent::getControllerClassId), 5);
    EXPECT_EQ(vst3Slot(&IComponent::getState), 13);
    EXPECT_EQ(vst3Slot(&IAudioProcessor::setBusArrangements), 3);
    EXPECT_EQ(vst3Slot(&IAudioProcessor::process), 9);
    EXPECT_EQ(vst3Slot(&IAudioProcessor::getTailSamples), 10);
    EXPECT_EQ(vst3Slot(&IEditController::setComponentState), 5);
    EXPECT_EQ(vst3Slot(&IEditController::getParamStringByValue), 10);
    EXPECT_EQ(vst3Slot(&IEditController::createView), 17);
    EXPECT_EQ(vst3Slot(&IConnectionPoint::notify), 5);
    EXPECT_EQ(vst3Slot(&IAttributeList::getBinary), 10);
    EXPECT_EQ(vst3Slot(&IComponentHandler::restartComponent), 6);
    // Slot 3 shows that this interface extends FUnknown directly and does not continue
    // IComponentHandler, whose restartComponent is at 6.
    EXPECT_EQ(vst3Slot(&IComponentHandler2::setDirty), 3);
    EXPECT_EQ(vst3Slot(&IComponentHandler2::requestOpenEditor), 4);
    EXPECT_EQ(vst3Slot(&IComponentHandler2::finishGroupEdit), 6);
    EXPECT_EQ(vst3Slot(&IUnitInfo::getProgramName), 7);
    EXPECT_EQ(vst3Slot(&IUnitInfo::setUnitProgramData), 14);
    EXPECT_EQ(vst3Slot(&IMidiMapping::getMidiControllerAssignment), 3);
    EXPECT_EQ(vst3Slot(&IEventList::addEvent), 5);
    EXPECT_EQ(vst3Slot(&IParameterChanges::addParameterData), 5);
    EXPECT_EQ(vst3Slot(&IParamValueQueue::addPoint), 6);
    EXPECT_EQ(vst3Slot(&IProcessContextRequirements::getProcessContextRequirements), 3);
    EXPECT_EQ(vst3Slot(&IHostApplication::createInstance), 4);
    EXPECT_EQ(vst3Slot(&IStreamAttributes::getAttributes), 4);
    EXPECT_EQ(vst3Slot(&Linux::IRunLoop::unregisterTimer), 6);
    EXPECT_EQ(vst3Slot(&IPlugView::isPlatformTypeSupported), 3);
    EXPECT_EQ(vst3Slot(&IPlugView::onKeyDown), 7);
    EXPECT_EQ(vst3Slot(&IPlugView::getSize), 9);
    EXPECT_EQ(vst3Slot(&IPlugView::setFrame), 12);
    EXPECT_EQ(vst3Slot(&IPlugView::checkSizeConstraint), 14);
    EXPECT_EQ(vst3Slot(&IPlugFrame::resizeView), 3);
    EXPECT_EQ(vst3Slot(&IPlugViewContentScaleSupport::setContentScaleFactor), 3);
    EXPECT_EQ(vst3Slot(&Linux::ITimerHandler::onTimer), 3);
}

TEST(Vst3Abi, IdsAreTheFourWordsMostSignificantByteFirst)
{
    TUID bytes;
    // The first word, E831FF31, must come out as the bytes E8 31 FF 31.
    writeId(IComponent::iid, bytes);
    const uint8_t expected[16] = {0xE8, 0x31, 0xFF, 0x31, 0xF2, 0xD5, 0x43, 0x01,
                                  0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02};
    EXPECT_EQ(std::memcmp(bytes, expected, 16), 0);
    EXPECT_TRUE(sameId(expected, IComponent::iid));
    EXPECT_FALSE(sameId(expected, IAudioProcessor::iid));
    uint8_t parsed[16] = {};
    ASSERT_TRUE(fuidFromString("E831FF31F2D54301928EBBEE25697802", parsed));
    EXPECT_EQ(std::memcmp(parsed, expected, 16), 0);
    // Refused in turn: no digits, 8 digits, a letter that is not hexadecimal, and 33 digits
    // instead of 32.
    for (const char* bad : {"", "E831FF31", "G831FF31F2D54301928EBBEE25697802", "E831FF31F2D54301928EBBEE256978021"})
        EXPECT_FALSE(fuidFromString(bad, parsed)) << bad;
}

TEST(Vst3Abi, TextsSpeakersAndTheMemoryStream)
{
    char16 text[4];
    // Room for four units holds three letters and the closing zero.
    copyAsciiToUtf16(text, 4, "abcdef");
    EXPECT_EQ(text[2], u'c');
    EXPECT_EQ(text[3], 0);
    const char16 wide[] = {u'A', 0xE9, 0xD83D, 0xDE00, 0};
    EXPECT_EQ(utf16ToUtf8(wide, 16, 64), "A\xC3\xA9\xF0\x9F\x98\x80");
    // 63F has two bits set in its high digit, none spare in 3F's six: 8 speakers.
    EXPECT_EQ(speakerCount(0x63F), 8);
    // The index counts set bits from the lowest, starting at 0: 37 holds 1, 2, 4, 10 and 20, so
    // index 3 is 10. An index past the last set bit gives 0.
    EXPECT_EQ(speakerAt(0x37, 3), Speaker{0x10});
    EXPECT_EQ(speakerAt(0x3, 2), Speaker{0});
    EXPECT_STREQ(speakerArrangementName(0x37), "5.0");
    // An arrangement without a name gives an empty text, not a null pointer.
    EXPECT_STREQ(speakerArrangementName(0x8000000000ull), "");

    Vst3MemoryStream s;
    char data[5] = "abcd";
    int32 n = 0;
    ASSERT_EQ(s.write(data, 4, &n), kResultOk);
    int64 end = 0;
    ASSERT_EQ(s.seek(0, kIBSeekEnd, &end), kResultOk);
    EXPECT_EQ(end, 4);
    // From position 4 this would land at -1, so it is refused.
    EXPECT_EQ(s.seek(-5, kIBSeekCur, nullptr), kInvalidArgument);
    s.seek(2, kIBSeekSet, nullptr);
    char back[4] = {};
    // Four bytes are asked for and two remain. A short read still succeeds, so callers have to
    // look at n.
    ASSERT_EQ(s.read(back, 4, &n), kResultOk);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(std::string(back, 2), "cd");
    EXPECT_EQ(s.read(back, -1, &n), kInvalidArgument);
}

} // namespace
