// The patch-wire texts as a preset or saved state brings them: the colour map's text goes through
// the bounded map (read, written, read again: equal unless a value ends in a backslash, the one
// loss the text form has), then both texts reach the boss input of a headless editor of two
// outputs and three inputs, which relinks its clones, colours its wires, sorts out orphans as a
// wire edit does, and paints.
//
// Input: the sequence text, a NUL byte, the colour map text; a missing NUL gives both the same text.
// The engine keeps each text in 2048 bytes, the terminator included: longer texts are cut there.
#include "Controls/Generic/Helpers/HB_BoundedStringMap.h"
#include "Controls/Racks/HB_View_WireIn.h"
#include "Controls/Racks/HB_WireCacheUpdater.h"
#include "FuzzEditorRig.h"
#include "FuzzQuietLog.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

constexpr size_t kWireTextBytes = 2048;

// The sources name their values; the selectors' value texts come from here, as from the engine.
class WireTextBridge : public fuzzeditor::BlockBridge
{
  public:
    HB_ValueToString::ValueString getCustomValueString(int32_t index, float value, int32_t alternative) override
    {
        if (index > 2) return BlockBridge::getCustomValueString(index, value, alternative);
        static const char* const kNames[] = {"none", "LFO1", "LFO2"};
        const int i = static_cast<int>(value);
        return {i >= 0 && i < 3 ? kNames[i] : "?", "", "{value} {unit}"};
    }
    // The engine reads a text up to its terminator (the sender's buffer may be shorter than the
    // field) and clears the rest of the field.
    void view_setParameter(int32_t index, const void* value) override
    {
        const auto found = blocks.find(index);
        if (found == blocks.end() || !value)
        {
            BlockBridge::view_setParameter(index, value);
            return;
        }
        std::vector<uint8_t>& field = found->second;
        const size_t length = strnlen(static_cast<const char*>(value), field.size() - 1);
        std::fill(field.begin(), field.end(), 0);
        std::memcpy(field.data(), value, length);
        HB_View_Interface::view_setParameter(index, value);
    }
};

const char kWires[] = "CONTROL type='Wire Out' name='Wire@LFO1' parent='root' bounds='10 10 24 24'\n"
                      "CONTROL type='Wire Out' name='Wire@LFO2' parent='root' bounds='10 110 24 24'\n"
                      "CONTROL type='Wire In' name='In1' parent='root' bounds='150 20 24 24'\n"
                      "CONTROL type='Wire In' name='In2' parent='root' bounds='150 80 24 24'\n"
                      "CONTROL type='Wire In' name='In3' parent='root' bounds='150 140 24 24'\n"
                      "PARAMETER control='In1' port='Wire Param' module='Osc1' parameter='Src1'\n"
                      "PARAMETER control='In2' port='Wire Param' module='Osc1' parameter='Src2'\n"
                      "PARAMETER control='In3' port='Wire Param' module='Osc1' parameter='Src3'\n"
                      "PARAMETER control='In1' port='WireSeqText' module='VAzad' parameter='WireSeq'\n"
                      "PARAMETER control='In1' port='WireColourText' module='VAzad' parameter='WireCol'\n";

// Every input on LFO1, or the third on LFO2 (then it can be no clone of the others).
void addParameters(WireTextBridge& bridge, bool thirdOnOther)
{
    for (const char* name : {"Src1", "Src2", "Src3"})
        bridge.add(HB_parameter(name, name, k_int, kUnitCustom, 0.f, 2.f, 0.f), 1,
                   thirdOnOther && name[3] == '3' ? 2.f : 1.f);
    for (const char* name : {"WireSeq", "WireCol"})
        bridge.addBlock(HB_parameter(name, name[4] == 'S' ? "WireSequence" : "WireColorMap", 0x604, kUnitGeneric, 0.f,
                                     static_cast<float>(kWireTextBytes), 0.f),
                        0);
}

bool endsInBackslash(const std::string& text)
{
    return !text.empty() && text.back() == '\\';
}

// Read, write, read again: the same entries, unless a value that is not the last ends in '\'.
void checkRoundTrip(const std::string& text, int32_t limit)
{
    HB_BoundedStringMap first(limit);
    first.fromString(text);
    const std::vector<std::string> keys = first.getKeys();
    for (size_t k = 0; k + 1 < keys.size(); ++k)
        if (endsInBackslash(first.get(keys[k]))) return;
    HB_BoundedStringMap second(limit);
    second.fromString(first.toString());
    if (second.getKeys() != keys) std::abort();
    for (const std::string& key : keys)
        if (second.get(key) != first.get(key) || second.getKeyForValue(first.get(key)).empty()) std::abort();
}

// The engine's buffer: at most kWireTextBytes with the terminator, as the boss reads it.
std::vector<char> engineBuffer(const std::string& text)
{
    std::vector<char> buffer(kWireTextBytes, '\0');
    std::memcpy(buffer.data(), text.data(), std::min(text.size(), kWireTextBytes));
    return buffer;
}

// Options: bit 0 sets the texts as a wire edit does, bit 1 paints natural (cached) wires, bit 2
// puts the third input on the other source.
void feedEditor(const std::string& sequence, const std::string& colours, size_t options)
{
    WireTextBridge bridge;
    addParameters(bridge, (options & 4) != 0);
    HB_View_WireIn::shared().look.style = (options & 2) != 0 ? HB_Wires::kStyleNatural : HB_Wires::kStyleLine;
    fuzzeditor::Editor editor(bridge, kWires, 200, 200);
    int32_t openings = 0;
    editor.viewMan().getRootControl()->broadcastMessage(2048, HB_View_WireIn::kMessageViewInitialized, 0, &openings);
    auto* boss = editor.control<HB_View_WireIn>("In1");
    if (!boss) return;
    const std::vector<char> colourBytes = engineBuffer(colours), sequenceBytes = engineBuffer(sequence);
    HB_View_WireIn::shared().wireEdit = (options & 1) != 0;
    boss->setParameterValue(HB_View_WireIn::kPortColours, colourBytes.data());
    boss->setParameterValue(HB_View_WireIn::kPortSequence, sequenceBytes.data());
    HB_View_WireIn::shared().wireEdit = false;
    boss->timer();
    editor.paint();
    HB_WireCacheUpdater::shared().stop();
    HB_View_WireIn::shared().look = {};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::silenceLog();
    const std::string input = fuzzsupport::inputText(data, size);
    const size_t split = input.find('\0');
    const std::string sequence = input.substr(0, split);
    const std::string colours = split == std::string::npos ? input : input.substr(split + 1);
    checkRoundTrip(colours, HB_View_WireIn::kColourMapEntries);
    checkRoundTrip(sequence, HB_View_WireIn::kOrphanMapEntries);
    feedEditor(sequence, colours, size);
    return 0;
}
