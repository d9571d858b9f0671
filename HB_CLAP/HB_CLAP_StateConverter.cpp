/*
 * Lists two state converters for each definition row and gives the host pointers straight into
 * that list. buildStateConverters fills it through makeConverter, the factory's functions look
 * entries up by index or id, and the conversion callbacks keep no state of their own. Clearing the
 * list ends every descriptor and converter handed out.
 */
#include "HB_CLAP_StateConverter.h"

#include "Engine/Instances/HB_PluginClassIds.h"
#include "Engine/Instances/HB_PluginDefinition.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

constexpr size_t kCopyBuffer = 16384;

// Entries are held by pointer, so their addresses stay fixed while the list grows; the C records
// inside them depend on that.
std::vector<std::unique_ptr<HB_CLAP_StateConverter>>& converters()
{
    static std::vector<std::unique_ptr<HB_CLAP_StateConverter>> list;
    return list;
}

// Text longer than size - 1 characters is cut off. Arguments the format does not use are ignored,
// which is why b and c can default to empty.
std::string formatted(size_t size, const char* format, const char* a, const char* b = "", const char* c = "")
{
    std::vector<char> text(size);
    std::snprintf(text.data(), size, format, a, b, c);
    return text.data();
}

// Copies the source to the destination unchanged; false on a read or write error.
bool convertState(clap_plugin_state_converter*, const clap_istream* src, const clap_ostream* dst, char*,
                  size_t)
{
    if (!src || !src->read || !dst || !dst->write) return false;
    char buffer[kCopyBuffer];
    for (;;)
    {
        const int64_t got = src->read(src, buffer, sizeof(buffer));
        if (got == 0) return true;
        if (got < 0 || static_cast<uint64_t>(got) > sizeof(buffer)) return false;
        // A stream may take less than offered: of 100 bytes it takes 60, so the next turn offers
        // the remaining 40.
        for (int64_t at = 0; at < got;)
        {
            const int64_t written = dst->write(dst, buffer + at, static_cast<uint64_t>(got - at));
            if (written < 0 || written > got - at) return false;
            if (written == 0) return false; // a stream that takes nothing would never finish
            at += written;
        }
    }
}

// Serves both the normalized and the plain value callback, whose signatures match; a null output
// is skipped.
bool sameValue(clap_plugin_state_converter*, clap_id id, double value, clap_id* outId, double* outValue)
{
    if (outId) *outId = id;
    if (outValue) *outValue = value;
    return true;
}

// Sets the strings before the descriptor, which stores their c_str() pointers. For a product "X"
// and kind 0 the id reads "com.ostrel.converter.X.vst2->clap".
void makeConverter(const HB_PluginDefinition& row, int32_t kind)
{
    auto c = std::make_unique<HB_CLAP_StateConverter>();
    const char* abi = kind == 0 ? "vst2" : "vst3";
    c->kind = kind;
    c->id = formatted(256, "com.ostrel.converter.%s.%s->%s", row.productName, abi, "clap");
    c->name = formatted(256, "%s Converter", row.productName);
    if (kind == 0)
    {
        char code[16];
        // Decimal text of the id as a signed 32-bit number, at most 11 characters and the
        // terminator.
        std::snprintf(code, sizeof(code), "%d", static_cast<int32_t>(row.pluginID));
        c->sourceId = code;
    }
    else
    {
        HB_ClassId classId;
        makePluginClassId(classId, row.pluginID);
        c->sourceId = classId.toRegistryString();
    }
    c->destinationId = formatted(128, "com.ostrel.%s", row.productName);
    c->descriptor.clap_version = CLAP_VERSION_1_2_6;
    c->descriptor.src_plugin_id = {abi, c->sourceId.c_str()};
    c->descriptor.dst_plugin_id = {"clap", c->destinationId.c_str()};
    c->descriptor.id = c->id.c_str();
    c->descriptor.name = c->name.c_str();
    // Vendor and version point into the definition row itself, not into this entry.
    c->descriptor.vendor = row.makerName;
    c->descriptor.version = row.version.text;
    c->descriptor.description = "Official Converter";
    c->converter.desc = &c->descriptor;
    c->converter.converter_data = c.get();
    // Does nothing because the list owns the converter, and factoryCreate returns the same object
    // each time it is asked for that id.
    c->converter.destroy = [](clap_plugin_state_converter*) {};
    c->converter.convert_state = convertState;
    c->converter.convert_normalized_value = sameValue;
    c->converter.convert_plain_value = sameValue;
    converters().push_back(std::move(c));
}

uint32_t factoryCount(const clap_plugin_state_converter_factory*)
{
    return static_cast<uint32_t>(converters().size());
}

const clap_plugin_state_converter_descriptor* factoryDescriptor(const clap_plugin_state_converter_factory*,
                                                                uint32_t index)
{
    return index < converters().size() ? &converters()[index]->descriptor : nullptr;
}

clap_plugin_state_converter* factoryCreate(const clap_plugin_state_converter_factory*, const char* id)
{
    if (!id) return nullptr;
    for (auto& c : converters())
        if (c->id == id) return &c->converter;
    return nullptr;
}

const clap_plugin_state_converter_factory kFactory = {factoryCount, factoryDescriptor, factoryCreate};

} // namespace

// Appends to the list, so building again needs clearStateConverters first, or each converter would
// appear twice. A row with pluginID 0 ends the table.
bool buildStateConverters()
{
    for (int32_t i = 0; i < kMaxPluginDefinitions && gPluginDefinitions[i].pluginID != 0; ++i)
    {
        makeConverter(gPluginDefinitions[i], 0);
        makeConverter(gPluginDefinitions[i], 1);
    }
    return true;
}

void clearStateConverters()
{
    converters().clear();
}

const clap_plugin_state_converter_factory* getStateConverterFactory()
{
    return &kFactory;
}
