#pragma once
/* The msgpack chunks of an NKS preset file: the sound info "NISI" (names, vendor, device type,
   bank chain, types, modes), the controller assignment "NICA" (pages of eight controller slots,
   each naming the parameter it controls) and the plug-in info "PLID" (the plug-in's identifier),
   with their property definitions in writing order. */

#include "NKS_MsgPackChunk.h"

#include <vector>

class HB_ControllerLayoutPage;

using NKS_Definitions = std::vector<const MsgPackKeyValuePairDefinition*>;

// One definition class per chunk kind, each naming its kind's list.
#define Q3_NKS_PROPERTY_KIND(Name)                                                                           \
    class Name : public MsgPackKeyValuePairDefinition                                                        \
    {                                                                                                        \
      public:                                                                                                \
        using MsgPackKeyValuePairDefinition::MsgPackKeyValuePairDefinition;                                  \
        const NKS_Definitions& definitions() const override;                                                 \
    };
Q3_NKS_PROPERTY_KIND(SoundInfoChunkProperty)
Q3_NKS_PROPERTY_KIND(ParameterAssignmetChunkProperty)
Q3_NKS_PROPERTY_KIND(ControllerAssignmetChunkProperty)
Q3_NKS_PROPERTY_KIND(PluginInfoChunkProperty)
#undef Q3_NKS_PROPERTY_KIND

namespace NISI
{
extern const SoundInfoChunkProperty author, name, comment, vendor, deviceType, UUID, uuid, bankchain, types,
    modes;
}
namespace NICA_Entry
{
extern const ParameterAssignmetChunkProperty id, name, section, autoname, vflag;
}
namespace NICA
{
extern const ControllerAssignmetChunkProperty ni8;
}
namespace PLID
{
extern const PluginInfoChunkProperty vstMagic;
}

class SoundInfoChunk : public MsgPackChunk
{
  public:
    SoundInfoChunk() : MsgPackChunk(NISI::name) {}

    void addBankChainEntry(const std::string& entry); // kept to three entries
    void setBankChainEntry(const std::string& entry, size_t index);
    void addMode(const std::string& mode) { modes.push_back(mode); }
    void addType(const std::string& type) { types.push_back({type}); }
    void addType(const std::string& type, const std::string& subType) { types.push_back({type, subType}); }

    size_t pack(MsgPackWriter& writer) override;
    bool validateState() override;
    MsgPackChunk* getSubChunk(const std::string&) override { return nullptr; }
    bool parseArray(const std::string& key, const msgpack::object& value) override;

    std::vector<std::string> bankChain;
    std::vector<std::vector<std::string>> types;
    std::vector<std::string> modes;
};

// One controller slot; named "unassigned" until set.
class ParameterAssignmetChunk : public MsgPackChunk
{
  public:
    ParameterAssignmetChunk();

    size_t pack(MsgPackWriter& writer) override;
    bool validateState() override { return true; }
    MsgPackChunk* getSubChunk(const std::string&) override { return nullptr; }
    bool parseArray(const std::string&, const msgpack::object&) override { return true; }
};

class ControllerAssignmentChunk : public MsgPackChunk
{
  public:
    static constexpr size_t kSlotsPerPage = 8;

    ControllerAssignmentChunk() : MsgPackChunk(NICA::ni8) {}

    void addPage(); // eight "unassigned" slots
    ParameterAssignmetChunk& getParameter(size_t pageIndex, size_t slotIndex);

    size_t pack(MsgPackWriter& writer) override;
    bool validateState() override;
    MsgPackChunk* getSubChunk(const std::string&) override { return nullptr; }
    bool parseArray(const std::string& key, const msgpack::object& value) override;

    std::vector<std::vector<ParameterAssignmetChunk>> pages;
};

class PluginInfoChunk : public MsgPackChunk
{
  public:
    PluginInfoChunk() : MsgPackChunk(PLID::vstMagic) {}

    size_t pack(MsgPackWriter& writer) override;
    bool validateState() override { return findProperty(&PLID::vstMagic) != nullptr; }
    MsgPackChunk* getSubChunk(const std::string&) override { return nullptr; }
    bool parseArray(const std::string&, const msgpack::object&) override { return false; }
};

// The controller pages of an engine's layout; more than eight parameters on a page throws.
ControllerAssignmentChunk buildControllerAssignmentChunk(const std::vector<HB_ControllerLayoutPage>& pages);
