/*
 * Holds the typed key/value properties of a chunk and converts them to and from msgpack. A chunk
 * stores only properties that were set, at most one per definition, and its definition set decides
 * which are allowed and in what order they are written. On reading, unpack decodes the bytes,
 * parseMap passes each entry to the setter of its type or to the subclass's parseArray, and
 * doValidateState then checks that required properties arrived. The setters throw on a type
 * mismatch, while parseMap tests the type first and skips such a value.
 */
#include "NKS_MsgPackChunk.h"

#include "Core/Log/HB_STD_Log.h"

#include <algorithm>
#include <map>

namespace
{

using ValueType = MsgPackKeyValuePairDefinition::ValueType;

// The format must contain exactly one %s. Text beyond 511 characters is cut off, so a long key
// from a file cannot overrun the buffer.
std::string formatWithKey(const char* format, const std::string& key)
{
    char text[512];
    snprintf(text, sizeof text, format, key.c_str());
    return text;
}

// Generous for any preset's metadata; a declared size past these is refused before anything is
// allocated for it.
msgpack::unpack_limit nksUnpackLimit()
{
    // The arguments limit, in order, array elements, map entries, str bytes, bin bytes, ext bytes
    // and nesting depth. Exceeding one raises a msgpack size error, which unpack does not catch.
    return msgpack::unpack_limit(100000, 100000, 16 * 1024 * 1024, 16 * 1024 * 1024, 1024 * 1024, 32);
}

// The map's entries by key text, the later of two equal keys counting; a key that is neither str
// nor bin, or a value that is not a map, is msgpack's type error.
std::map<std::string, msgpack::object> mapByKey(const msgpack::object& value)
{
    if (value.type != msgpack::type::MAP) throw msgpack::type_error();
    std::map<std::string, msgpack::object> entries;
    for (uint32_t i = 0; i < value.via.map.size; ++i)
    {
        const msgpack::object_kv& entry = value.via.map.ptr[i];
        // The copied object is shallow: strings, arrays and maps still point into memory owned by
        // the object handle in unpack, so the result must not outlive that handle.
        entries[entry.key.as<std::string>()] = entry.val;
    }
    return entries;
}

} // namespace

// Relies on virtual dispatch to reach the concrete kind's list, so it cannot do its work from the
// base class constructor.
void MsgPackKeyValuePairDefinition::registerValues() const
{
    for (const MsgPackKeyValuePairDefinition* definition : definitions())
        addValue(definition);
}

// Called before each assignment, so a refused value leaves the old one in place.
void MsgPackKeyValuePair::requireType(ValueType type, const char* format) const
{
    if (mDefinition->getType() != type)
        throw ValueTypeException(formatWithKey(format, mDefinition->getText()));
}

void MsgPackKeyValuePair::setStringValue(const std::string& value)
{
    requireType(ValueType::String, "Error: setStringValue \"%s\" is not a string property ");
    mStringValue = value;
}

void MsgPackKeyValuePair::setFloatValue(float value)
{
    requireType(ValueType::Float, "Error: setFloatValue \"%s\" is not a float property ");
    mFloatValue = value;
}

void MsgPackKeyValuePair::setIntValue(int32_t value)
{
    requireType(ValueType::Int, "Error: setIntValue \"%s\" is not a int property ");
    mIntValue = value;
}

void MsgPackKeyValuePair::setBoolValue(bool value)
{
    requireType(ValueType::Bool, "Error: setBoolValue \"%s\" is not a bool property ");
    mBoolValue = value;
}

const std::string& MsgPackKeyValuePair::getStringValue() const
{
    requireType(ValueType::String, "Error: getStringValue \"%s\" is not a string property ");
    return mStringValue;
}

void MsgPackKeyValuePair::pack(MsgPackWriter& writer) const
{
    // The key goes first and its value directly after, as a msgpack map requires.
    writer.packer.pack(mDefinition->getText());
    switch (mDefinition->getType())
    {
    case ValueType::Int:
        writer.packer.pack(mIntValue);
        break;
    case ValueType::Bool:
        writer.packer.pack(mBoolValue);
        break;
    case ValueType::Float:
        writer.packer.pack(mFloatValue);
        break;
    case ValueType::String:
        writer.packer.pack(mStringValue);
        break;
    // Only the key is written for this type. The typed setters refuse Complex, so setValue never
    // stores such a property.
    case ValueType::Complex:
        break;
    }
}

// Definitions are compared by address, not by text: a definition from another kind with the same
// key is refused unless this chunk's set lists it. A property already present is overwritten in
// place, which keeps one entry per definition.
template <class Set> void MsgPackChunk::setValue(const MsgPackKeyValuePairDefinition* def, Set set)
{
    if (!def) throw ValueTypeException("def = NULL");
    for (MsgPackKeyValuePair& property : mProperties)
        if (property.getDefinition() == def)
        {
            set(property);
            return;
        }
    const auto& known = mDefinitionSet->definitions();
    if (std::find(known.begin(), known.end(), def) == known.end())
        throw ValueTypeException(formatWithKey("def key \"%s\" not known", def->getText()));
    MsgPackKeyValuePair added(def);
    set(added); // a type mismatch throws before anything is added
    mProperties.push_back(std::move(added));
}

void MsgPackChunk::setIntValue(const MsgPackKeyValuePairDefinition* def, int32_t value)
{
    setValue(def, [value](MsgPackKeyValuePair& p) { p.setIntValue(value); });
}

void MsgPackChunk::setBoolValue(const MsgPackKeyValuePairDefinition* def, bool value)
{
    setValue(def, [value](MsgPackKeyValuePair& p) { p.setBoolValue(value); });
}

void MsgPackChunk::setFloatValue(const MsgPackKeyValuePairDefinition* def, float value)
{
    setValue(def, [value](MsgPackKeyValuePair& p) { p.setFloatValue(value); });
}

void MsgPackChunk::setStringValue(const MsgPackKeyValuePairDefinition* def, const std::string& value)
{
    setValue(def, [&value](MsgPackKeyValuePair& p) { p.setStringValue(value); });
}

// The pointer leads into mProperties; use it before the next setter call, which may add to that
// list.
const MsgPackKeyValuePair* MsgPackChunk::findProperty(const MsgPackKeyValuePairDefinition* def) const
{
    for (const MsgPackKeyValuePair& property : mProperties)
        if (property.getDefinition() == def) return &property;
    return nullptr;
}

const std::string& MsgPackChunk::getStringProperty(const MsgPackKeyValuePairDefinition* def) const
{
    const MsgPackKeyValuePair* property = findProperty(def);
    // A null def ends here too, reported with an empty key, since setValue never stores a property
    // without a definition.
    if (!property)
        throw ValueNotSetException(
            formatWithKey("Error: property \"%s\" is not set", def ? def->getText() : ""));
    return property->getStringValue();
}

// Writes in definition order whatever order the properties were set in, and returns by how much
// the writer grew. No map header is written here, so the caller must supply one whose count
// includes these properties.
size_t MsgPackChunk::packProperties(MsgPackWriter& writer) const
{
    const size_t start = writer.size();
    for (const MsgPackKeyValuePairDefinition* definition : mDefinitionSet->definitions())
        if (const MsgPackKeyValuePair* property = findProperty(definition)) property->pack(writer);
    return writer.size() - start;
}

bool MsgPackChunk::parseMap(const msgpack::object& value)
{
    // Entries come sorted by key text, not in file order.
    for (const auto& [key, entry] : mapByKey(value))
    {
        const auto* def =
            static_cast<const MsgPackKeyValuePairDefinition*>(mDefinitionSet->fromString(key.c_str()));
        if (!def || def->getText() != key) // a key with a zero byte matches no definition
        {
            HB_STD::debugPrint("Error! MsgPackChunk::parseMap couldn't find definition for key \"%s\"\n",
                               key.c_str());
            continue;
        }
        switch (entry.type)
        {
        case msgpack::type::BOOLEAN:
            if (def->getType() == ValueType::Bool) setBoolValue(def, entry.via.boolean);
            break;
        case msgpack::type::POSITIVE_INTEGER:
        case msgpack::type::NEGATIVE_INTEGER:
        {
            // The conversion runs before the definition's type is checked, so 3000000000 throws
            // even under a key that is not an Int property. An integer for a Float property is
            // skipped, not converted.
            const int32_t number = entry.as<int32_t>(); // out of 32-bit range: type error
            if (def->getType() == ValueType::Int) setIntValue(def, number);
            break;
        }
        case msgpack::type::FLOAT32:
        case msgpack::type::FLOAT64:
            // msgpack keeps both float widths as a double in via.f64, so one read serves both
            // cases; a 64-bit value loses precision here.
            if (def->getType() == ValueType::Float) setFloatValue(def, static_cast<float>(entry.via.f64));
            break;
        case msgpack::type::STR:
        case msgpack::type::BIN:
            if (def->getType() == ValueType::String) setStringValue(def, entry.as<std::string>());
            break;
        case msgpack::type::ARRAY:
            parseArray(key, entry);
            break;
        case msgpack::type::MAP:
            if (!getSubChunk(key))
            {
                HB_STD::debugPrint("Error! no subchunk defined for key %s", key.c_str());
                // Stops the whole parse: keys that sort after this one are not read, while
                // properties set before it stay.
                return false;
            }
            break;
        default:
            HB_STD::debugPrint("can't find property with matching type for name %s\n", key.c_str());
            break;
        }
    }
    return true;
}

bool MsgPackChunk::doValidateState()
{
    for (const MsgPackKeyValuePairDefinition* definition : mDefinitionSet->definitions())
        if (definition->isRequired() && definition->getType() != ValueType::Complex &&
            !findProperty(definition))
            throw ValueNotSetException(formatWithKey(
                "Error! doValidateState missing required property \"%s\"\n\n", definition->getText()));
    return validateState();
}

// Properties are not cleared first, so a key absent from the new bytes keeps its earlier value.
// Bytes after the first complete object are ignored.
bool MsgPackChunk::unpack(const std::string& bytes, size_t offset, size_t length)
{
    // The offset is clamped first so that the subtraction below cannot wrap. With 10 bytes, offset
    // 4 and length 100 give length 6; offset 12 becomes 10 and leaves length 0.
    offset = std::min(offset, bytes.size());
    length = std::min(length, bytes.size() - offset);
    msgpack::object_handle handle;
    size_t consumed = 0;
    try
    {
        msgpack::unpack(handle, bytes.data() + offset, length, consumed, nullptr, nullptr, nksUnpackLimit());
    }
    catch (const msgpack::insufficient_bytes&)
    {
        // no complete object: the conversion below fails with the type error
    }
    parseMap(handle.get());
    return doValidateState();
}
