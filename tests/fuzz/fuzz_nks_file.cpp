// Reads arbitrary bytes as an NKS preset file: the RIFF container, then its four chunks' msgpack
// maps and plug-in state; then as each preset container the preset list reads. What reads is packed again,
// and the same bytes go through the preset converter as a preset's state. Bad input must end in an exception
// or false, never a crash, a hang or a huge allocation.

#include "FuzzQuietLog.h"
#include "NKS/NKS_File.h"
#include "NKS/NKS_PresetConverter.h"
#include "PresetDB/Tags/HB_TagsDescription.h"
#include "PresetList/Model/PresetFileReaders.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{

bool readNksBytes(const std::string& bytes, NKS_Data& data)
{
    try
    {
        NKS_RiffFile riff = NKS_RiffFile::fromBytes(bytes);
        NKS_File(&riff, &data).read();
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::silenceLog();
    const std::string input = fuzzsupport::inputText(data, size);
    NKS_Data read;
    if (readNksBytes(input, read))
    {
        try
        {
            MsgPackWriter writer;
            read.soundInfo.pack(writer);
            read.controllerAssignment.pack(writer);
            read.pluginInfo.pack(writer);
        }
        catch (const std::exception&)
        {
            // a read chunk may still fail the writing checks (a page of another size is fine)
        }
    }
    HB_Tags::Description tags;
    for (int kind : {0, 1})
    {
        tags.NKSKind = kind;
        NKS_Data converted;
        NKS_PresetConverter::PresetInfo info{"Fuzz", "ostrel", kind ? "FX" : "INST", {"Quenta3"}};
        NKS_PresetConverter::convert(&converted, info, nullptr, input.data(), input.size(), tags);
    }
    using namespace PresetFileReaders;
    try
    {
        float tuning[128];
        fxpState(input);
        vstPresetState(input);
        auPresetState(input);
        vuvState(input, "fuzz.vuv", 0x51336e6b);
        tuningValues(input, tuning);
        nksState(input, 0x51336e6b);
    }
    catch (const std::exception&)
    {
        // the NKS reader reports by exception; the others by their error text
    }
    return 0;
}
