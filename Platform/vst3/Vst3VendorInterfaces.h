#pragma once
/* Interfaces of other publishers that the plug-in implements: a host vendor's gain-reduction meter
   and the NKS plug-in and host interfaces. Their 128-bit ids are not in our ABI notes: until a
   published value is confirmed each stays a named placeholder here, and queryInterface does not
   answer it (kIdConfirmed). The methods follow their publishers' descriptions. */

#include "Platform/vst3/Vst3Interfaces.h"

namespace Presonus
{

class IGainReductionInfo : public Steinberg::FUnknown
{
  public:
    static constexpr Steinberg::Vst3Id iid{{0, 0, 0, 0}}; // placeholder: not confirmed
    static constexpr bool kIdConfirmed = false;
    virtual double getGainReductionValueInDb() = 0;
};

} // namespace Presonus

namespace nks
{

// A two-letter prefix in the high 16 bits and a property number in the low 16 bits.
constexpr Steinberg::int32 selector(char a, char b, int property)
{
    return static_cast<Steinberg::int32>((static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) |
                                         (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
                                         (static_cast<uint32_t>(property) & 0xFFFF));
}

class INKS1Plugin : public Steinberg::FUnknown
{
  public:
    static constexpr Steinberg::Vst3Id iid{{0, 0, 0, 1}}; // placeholder: not confirmed
    static constexpr bool kIdConfirmed = false;
    virtual Steinberg::int32 handleNKS1Request(Steinberg::int32 selector, Steinberg::int32 size, void* data) = 0;
};

class INKSMetadataPlugin : public Steinberg::FUnknown
{
  public:
    static constexpr Steinberg::Vst3Id iid{{0, 0, 0, 2}}; // placeholder: not confirmed
    static constexpr bool kIdConfirmed = false;
    virtual Steinberg::tresult getNKSMetadata(Steinberg::IBStream* stream) = 0;
};

class INKSHost : public Steinberg::FUnknown
{
  public:
    static constexpr Steinberg::Vst3Id iid{{0, 0, 0, 3}}; // placeholder: not confirmed
    static constexpr bool kIdConfirmed = false;
    virtual Steinberg::int32 nksMessage(Steinberg::int32 selector, Steinberg::int32 size, void* data) = 0;
};

} // namespace nks
