/*
 * Converts NKS preset metadata between chunk objects and msgpack maps. Single values are kept as
 * properties identified by the definition objects below, while bank chains, types, modes and
 * controller pages are arrays held in members of their own. Each pack method writes a map header
 * followed by exactly the pairs it announced, and parseArray takes the array values back in. The
 * last function builds a controller chunk from the editor's layout pages, ready to be packed.
 */
#include "NKS_Chunks.h"

#include "Core/Log/HB_STD_Log.h"
#include "Engine/Manager/HB_ControllerLayoutPage.h"

using ValueType = MsgPackKeyValuePairDefinition::ValueType;

// Built in this order during static initialisation; each kind's list keeps its rows' order.
namespace NISI
{
const SoundInfoChunkProperty author(ValueType::String, "author", false);
const SoundInfoChunkProperty name(ValueType::String, "name", true);
const SoundInfoChunkProperty comment(ValueType::String, "comment", false);
const SoundInfoChunkProperty vendor(ValueType::String, "vendor", true);
const SoundInfoChunkProperty deviceType(ValueType::String, "deviceType", true);
// Keys are case-sensitive, so these two spellings are separate properties.
const SoundInfoChunkProperty UUID(ValueType::String, "UUID", false);
const SoundInfoChunkProperty uuid(ValueType::String, "uuid", false);
const SoundInfoChunkProperty bankchain(ValueType::Complex, "bankchain", true);
const SoundInfoChunkProperty types(ValueType::Complex, "types", false);
const SoundInfoChunkProperty modes(ValueType::Complex, "modes", false);
} // namespace NISI
namespace NICA_Entry
{
const ParameterAssignmetChunkProperty id(ValueType::Int, "id", false);
const ParameterAssignmetChunkProperty name(ValueType::String, "name", true);
const ParameterAssignmetChunkProperty section(ValueType::String, "section", false);
const ParameterAssignmetChunkProperty autoname(ValueType::Bool, "autoname", false);
const ParameterAssignmetChunkProperty vflag(ValueType::Bool, "vflag", false);
} // namespace NICA_Entry
namespace NICA
{
const ControllerAssignmetChunkProperty ni8(ValueType::Complex, "ni8", true);
}
namespace PLID
{
const PluginInfoChunkProperty vstMagic(ValueType::Int, "VST.magic", false);
}

// The list holds the addresses of the objects above, and properties are looked up by such an
// address elsewhere in the code. A new key therefore needs both its object and an entry here.
const NKS_Definitions& SoundInfoChunkProperty::definitions() const
{
    using namespace NISI;
    static const NKS_Definitions list{&author, &name, &comment,   &vendor, &deviceType,
                                      &UUID,   &uuid, &bankchain, &types,  &modes};
    return list;
}

const NKS_Definitions& ParameterAssignmetChunkProperty::definitions() const
{
    using namespace NICA_Entry;
    static const NKS_Definitions list{&id, &name, &section, &autoname, &vflag};
    return list;
}

const NKS_Definitions& ControllerAssignmetChunkProperty::definitions() const
{
    static const NKS_Definitions list{&NICA::ni8};
    return list;
}

const NKS_Definitions& PluginInfoChunkProperty::definitions() const
{
    static const NKS_Definitions list{&PLID::vstMagic};
    return list;
}

namespace
{

void packTexts(MsgPackWriter& writer, const std::vector<std::string>& texts)
{
    writer.arrayHeader(texts.size());
    for (const std::string& text : texts)
        writer.packer.pack(text);
}

// Appends the texts of an array of str or bin elements; any other element is the type error.
void appendTexts(std::vector<std::string>& target, const msgpack::object& value)
{
    // The whole array is converted before the first text is appended, so a type error leaves
    // target unchanged.
    for (std::string& text : value.as<std::vector<std::string>>())
        target.push_back(std::move(text));
}

std::string cutTo255(std::string text)
{
    if (text.size() > 255) text.resize(255);
    return text;
}

} // namespace

// A chain holds at most three entries; a fourth is dropped silently here, whereas
// setBankChainEntry throws for an index above 2.
void SoundInfoChunk::addBankChainEntry(const std::string& entry)
{
    if (bankChain.size() < 3) bankChain.push_back(entry);
}

void SoundInfoChunk::setBankChainEntry(const std::string& entry, size_t index)
{
    if (index > 2) throw IndexOutOfBoundsException("max index is 2");
    // An index at or past the current end appends, so the entry's final position can be lower than
    // index: with one entry present, index 2 fills position 1.
    if (index < bankChain.size())
        bankChain[index] = entry;
    else
        bankChain.push_back(entry);
}

size_t SoundInfoChunk::pack(MsgPackWriter& writer)
{
    // Validation comes before the first write, so a chunk that fails it throws without leaving
    // half a map in the writer.
    doValidateState();
    const size_t start = writer.size();
    // A msgpack map states its number of pairs up front, so this sum must match what follows. Four
    // properties with types but no modes give 4 + 1 + 1 + 0 = 6. An array key added below needs
    // its own term here.
    writer.packer.pack_map(static_cast<uint32_t>(getProperties().size() + 1 + (types.empty() ? 0 : 1) +
                                                 (modes.empty() ? 0 : 1)));
    packProperties(writer);
    writer.packer.pack(NISI::bankchain.getText());
    packTexts(writer, bankChain);
    // Empty types and modes are left out together with their keys, unlike the bank chain, which
    // validation guarantees to be filled. Types are written as an array of text arrays.
    if (!types.empty())
    {
        writer.packer.pack(NISI::types.getText());
        writer.arrayHeader(types.size());
        for (const auto& entry : types)
            packTexts(writer, entry);
    }
    if (!modes.empty())
    {
        writer.packer.pack(NISI::modes.getText());
        packTexts(writer, modes);
    }
    return writer.size() - start;
}

// Failure is reported by exception, not by returning false. Only the first entry must hold text;
// later ones may be empty.
bool SoundInfoChunk::validateState()
{
    if (bankChain.empty() || bankChain.front().empty())
        throw ValueNotSetException("bankChain has to have at least one entry\n");
    return true;
}

// Parsed texts are added to what the chunk already holds, so parsing into a used chunk
// accumulates. The three-entry limit of addBankChainEntry is not applied to a chain read this way.
bool SoundInfoChunk::parseArray(const std::string& key, const msgpack::object& value)
{
    if (key == NISI::bankchain.getText())
        appendTexts(bankChain, value);
    else if (key == NISI::modes.getText())
        appendTexts(modes, value);
    else if (key == NISI::types.getText())
    {
        if (value.type != msgpack::type::ARRAY) throw msgpack::type_error();
        for (uint32_t i = 0; i < value.via.array.size; ++i)
        {
            const msgpack::object& element = value.via.array.ptr[i];
            if (element.type != msgpack::type::ARRAY) throw msgpack::type_error();
            std::vector<std::string> entry;
            // Only the first two texts of a types entry are kept: ["a", "b", "c"] becomes ["a",
            // "b"]. An empty inner array still adds an empty entry.
            for (uint32_t t = 0; t < std::min<uint32_t>(element.via.array.size, 2); ++t)
                entry.push_back(element.via.array.ptr[t].as<std::string>());
            types.push_back(std::move(entry));
        }
    }
    else
    {
        HB_STD::debugPrint("Error: unexpected array, key %s", key.c_str());
        return false;
    }
    return true;
}

// A fresh slot already has a name, so a page can be written even when some of its slots were never
// assigned.
ParameterAssignmetChunk::ParameterAssignmetChunk() : MsgPackChunk(NICA_Entry::name)
{
    setStringValue(&NICA_Entry::name, "unassigned");
}

// Does not validate by itself; ControllerAssignmentChunk checks each of its slots before it packs
// them.
size_t ParameterAssignmetChunk::pack(MsgPackWriter& writer)
{
    const size_t start = writer.size();
    writer.packer.pack_map(static_cast<uint32_t>(getProperties().size()));
    packProperties(writer);
    return writer.size() - start;
}

// The page starts with its full number of slots, each named "unassigned" by the slot's
// constructor, so getParameter can fill them in any order.
void ControllerAssignmentChunk::addPage()
{
    pages.emplace_back(kSlotsPerPage);
}

ParameterAssignmetChunk& ControllerAssignmentChunk::getParameter(size_t pageIndex, size_t slotIndex)
{
    char text[128];
    if (pageIndex >= pages.size())
    {
        snprintf(text, sizeof text, "Error: index %zu out of bounds, only %zu pages exist", pageIndex,
                 pages.size());
        throw IndexOutOfBoundsException(text);
    }
    if (slotIndex >= kSlotsPerPage)
    {
        HB_STD::debugPrint("Too many param on page %d, param %d", static_cast<int>(pageIndex),
                           static_cast<int>(slotIndex));
        snprintf(text, sizeof text, "Error: index %zu out of bounds, only 8 params exist", slotIndex);
        throw IndexOutOfBoundsException(text);
    }
    // A page read from a file may be shorter than kSlotsPerPage, so a slot index that passed the
    // test above can still be missing; at() then throws std::out_of_range instead of reading past
    // the end.
    return pages[pageIndex].at(slotIndex);
}

// The result is a map with the single key "ni8", holding an array of pages, each an array of slot
// maps. All pages and slots are validated before anything is written.
size_t ControllerAssignmentChunk::pack(MsgPackWriter& writer)
{
    doValidateState();
    const size_t start = writer.size();
    writer.packer.pack_map(1);
    writer.packer.pack(NICA::ni8.getText());
    writer.arrayHeader(pages.size());
    for (auto& page : pages)
    {
        // a page read from a file may hold fewer slots: the header counts what is written
        writer.arrayHeader(page.size());
        for (ParameterAssignmetChunk& slot : page)
            slot.pack(writer);
    }
    return writer.size() - start;
}

bool ControllerAssignmentChunk::validateState()
{
    if (pages.empty()) throw ValueNotSetException("no pages!");
    for (auto& page : pages)
    {
        // Starts afresh for each page, so one page may end with the section name that the next
        // begins with.
        std::string previousSection;
        for (ParameterAssignmetChunk& slot : page)
        {
            slot.doValidateState();
            const MsgPackKeyValuePair* section = slot.findProperty(&NICA_Entry::section);
            // A slot without a section property leaves the remembered name in place: "A", none,
            // "A" is refused. A slot whose section is an empty text resets it, so "A", "", "A"
            // passes.
            if (!section) continue;
            const std::string& text = section->getStringValue();
            if (!text.empty() && text == previousSection)
                throw NotStandardConformException(cutTo255(
                    "Two controllers with same section name \"" + text +
                    "\" next to each other, on the same page. NI really doesn't like that.. Death by snu "
                    "snu!!"));
            previousSection = text;
        }
    }
    return true;
}

bool ControllerAssignmentChunk::parseArray(const std::string& key, const msgpack::object& value)
{
    // Other array keys are skipped and still reported as handled, while SoundInfoChunk answers
    // false for a key it does not know.
    if (key != NICA::ni8.getText()) return true;
    if (value.type != msgpack::type::ARRAY) throw msgpack::type_error();
    for (uint32_t p = 0; p < value.via.array.size; ++p)
    {
        const msgpack::object& element = value.via.array.ptr[p];
        if (element.type != msgpack::type::ARRAY) throw msgpack::type_error();
        auto& page = pages.emplace_back();
        // Slots beyond kSlotsPerPage are ignored, and a shorter array gives a shorter page that is
        // not padded. Pages are added behind those already present.
        for (uint32_t s = 0; s < std::min<uint32_t>(element.via.array.size, kSlotsPerPage); ++s)
        {
            ParameterAssignmetChunk slot;
            slot.parseMap(element.via.array.ptr[s]);
            page.push_back(std::move(slot));
        }
    }
    return true;
}

// Writes only the properties that are set, without a validation step of its own.
size_t PluginInfoChunk::pack(MsgPackWriter& writer)
{
    const size_t start = writer.size();
    writer.packer.pack_map(static_cast<uint32_t>(getProperties().size()));
    packProperties(writer);
    return writer.size() - start;
}

// Makes one chunk page per layout page. The result is not validated here: two neighbouring
// sections with the same name, for instance, are refused only when the chunk is packed.
ControllerAssignmentChunk buildControllerAssignmentChunk(const std::vector<HB_ControllerLayoutPage>& pages)
{
    ControllerAssignmentChunk chunk;
    for (size_t p = 0; p < pages.size(); ++p)
    {
        chunk.addPage();
        // Counts across all sections of the page, so sections of 3 and 2 parameters fill slots 0
        // to 4 without a gap. Slots after the last parameter keep the name "unassigned", and a
        // page with more parameters than slots makes getParameter throw.
        size_t i = 0;
        for (const auto& section : pages[p].getSections())
        {
            bool firstOfSection = true;
            for (const auto& parameter : section.getParameters())
            {
                ParameterAssignmetChunk& slot = chunk.getParameter(p, i++);
                if (const HB_parameter* info = parameter.getParamInfo())
                {
                    slot.setIntValue(&NICA_Entry::id, info->publishedNumber);
                    slot.setStringValue(&NICA_Entry::name, parameter.getName());
                    // Only the first parameter with info carries the section name, because
                    // validation refuses the same name on neighbouring slots. The flag stays set
                    // past empty parameters: for none, cutoff, resonance the name goes to slot 1.
                    if (firstOfSection) slot.setStringValue(&NICA_Entry::section, section.getName());
                    firstOfSection = false;
                    HB_STD::debugPrint("added %s to section %s on page %s", parameter.getName().c_str(),
                                       section.getName().c_str(), pages[p].getName().c_str());
                }
                else
                {
                    // A parameter without info still uses up its slot, which keeps the following
                    // ones at their places in the layout.
                    slot.setStringValue(&NICA_Entry::name, "unset");
                    HB_STD::debugPrint("added empty controller slot section %s on page %s",
                                       section.getName().c_str(), pages[p].getName().c_str());
                }
                slot.setBoolValue(&NICA_Entry::autoname, false);
                slot.setBoolValue(&NICA_Entry::vflag, false);
            }
        }
    }
    return chunk;
}
