#pragma once
/* What every msgpack chunk of an NKS preset file shares: static property definitions (key, value
   type, required), the typed property values a chunk holds, and the chunk itself, which sets and
   reads its values with type checks, writes them as one msgpack map in definition order, reads
   them back and validates them. The definitions are static objects; chunks point to them. */

#include "NKS_Exceptions.h"
#include "Preferences/SmartEnum.h"

// The zone's own operator new takes its memory from malloc and its delete frees it; g++ cannot
// see that pairing through the inlined unpack and warns falsely.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#include <msgpack.hpp>
#pragma GCC diagnostic pop

#include <cstdint>
#include <string>
#include <vector>

// The byte stream chunks are packed into.
struct MsgPackBuffer
{
    std::string bytes;
    void write(const char* data, size_t size) { bytes.append(data, size); }
};

class MsgPackWriter
{
  public:
    MsgPackWriter() : packer(buffer) {}
    MsgPackWriter(const MsgPackWriter&) = delete;
    MsgPackWriter& operator=(const MsgPackWriter&) = delete;
    size_t size() const { return buffer.bytes.size(); }
    // A msgpack array header of the smallest form.
    void arrayHeader(size_t count) { packer.pack_array(static_cast<uint32_t>(count)); }

    MsgPackBuffer buffer;
    msgpack::packer<MsgPackBuffer> packer;
};

class MsgPackKeyValuePairDefinition : public SmartEnum
{
  public:
    enum class ValueType : int32_t
    {
        Int = 0,
        Bool = 1,
        Float = 2,
        String = 3,
        Complex = 4, // a list the chunk kind keeps and writes itself
    };

    MsgPackKeyValuePairDefinition(ValueType type, const char* key, bool required)
        : SmartEnum(key), mType(type), mRequired(required)
    {
    }
    ValueType getType() const { return mType; }
    bool isRequired() const { return mRequired; }
    // Every definition of this kind, in writing order.
    virtual const std::vector<const MsgPackKeyValuePairDefinition*>& definitions() const = 0;

  protected:
    void registerValues() const override;

  private:
    ValueType mType;
    bool mRequired;
};

class MsgPackKeyValuePair
{
  public:
    explicit MsgPackKeyValuePair(const MsgPackKeyValuePairDefinition* definition) : mDefinition(definition) {}

    const MsgPackKeyValuePairDefinition* getDefinition() const { return mDefinition; }
    void setStringValue(const std::string& value);
    void setFloatValue(float value);
    void setIntValue(int32_t value);
    void setBoolValue(bool value);
    const std::string& getStringValue() const;
    int32_t getIntValue() const { return mIntValue; }
    bool getBoolValue() const { return mBoolValue; }
    float getFloatValue() const { return mFloatValue; }
    void pack(MsgPackWriter& writer) const;

  private:
    void requireType(MsgPackKeyValuePairDefinition::ValueType type, const char* format) const;

    const MsgPackKeyValuePairDefinition* mDefinition;
    float mFloatValue = 0.0f;
    int32_t mIntValue = 0;
    bool mBoolValue = false;
    std::string mStringValue;
};

class MsgPackChunk
{
  public:
    explicit MsgPackChunk(const MsgPackKeyValuePairDefinition& definitionSet) : mDefinitionSet(&definitionSet)
    {
    }
    virtual ~MsgPackChunk() = default;
    MsgPackChunk(const MsgPackChunk&) = default;
    MsgPackChunk& operator=(const MsgPackChunk&) = default;

    // Writes the whole chunk as one msgpack map; returns the bytes written.
    virtual size_t pack(MsgPackWriter& writer) = 0;
    virtual bool validateState() = 0;
    virtual MsgPackChunk* getSubChunk(const std::string& key) = 0;
    virtual bool parseArray(const std::string& key, const msgpack::object& value) = 0;

    void setIntValue(const MsgPackKeyValuePairDefinition* def, int32_t value);
    void setBoolValue(const MsgPackKeyValuePairDefinition* def, bool value);
    void setFloatValue(const MsgPackKeyValuePairDefinition* def, float value);
    void setStringValue(const MsgPackKeyValuePairDefinition* def, const std::string& value);
    const std::string& getStringProperty(const MsgPackKeyValuePairDefinition* def) const;
    // The property of that definition, or null.
    const MsgPackKeyValuePair* findProperty(const MsgPackKeyValuePairDefinition* def) const;
    const std::vector<MsgPackKeyValuePair>& getProperties() const { return mProperties; }

    size_t packProperties(MsgPackWriter& writer) const;
    bool parseMap(const msgpack::object& value);
    bool doValidateState();
    // Reads the first msgpack object of bytes [offset, offset + length) (cut at the end), then
    // validates. Declared sizes past the unpack limits are refused by the unpacker.
    bool unpack(const std::string& bytes, size_t offset, size_t length);

  private:
    MsgPackKeyValuePair& propertyFor(const MsgPackKeyValuePairDefinition* def, bool& added);
    template <class Set> void setValue(const MsgPackKeyValuePairDefinition* def, Set set);

    const MsgPackKeyValuePairDefinition* mDefinitionSet;
    std::vector<MsgPackKeyValuePair> mProperties;
};
