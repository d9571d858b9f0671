#pragma once
// The record a curve-owning module publishes as its complex parameter "CurveMD": where its curves,
// positions, pre-listen switch and guides live, and the grid it wants. The oscillator and the MSEG
// write it; the curve editor and the curve selector read it. A stored layout (little-endian):
// never move a field. Also the entry of a geometry's "CrvPos" parameter, which the geometry
// stores and the editor reads.

#include <cstddef>
#include <cstdint>

struct ModuleDescriptor
{
    static constexpr uint32_t kTag = 0x553A4D64; // "U:Md"
    static constexpr int32_t kKindWaveform = 0, kKindEnvelope = 1;
    static constexpr int kNameSize = 8; // zero-terminated, at most 7 characters

    uint32_t tag = kTag;
    int32_t version = 1;
    int32_t curveCount = 2;
    char listenModule[kNameSize] = {};
    char listenParameter[kNameSize] = {};
    char curveModule[kNameSize] = {};
    char curveParameterFormat[kNameSize] = {}; // "Curve%d", formatted with the 1-based curve number
    uint8_t reserved1[24] = {};
    char positionsParameter[kNameSize] = {};
    char preListenParameter[kNameSize] = {};
    uint8_t reserved2[56] = {};
    char guideModule[kNameSize] = {};
    char guideParameter[3][kNameSize] = {}; // empty: that guide does not exist
    int32_t gridXMin = 4;
    int32_t gridXMax = 32;
    int32_t gridXDefault = 16;
    int32_t curveKind = kKindWaveform;

    // A name field: text cut to 7 characters, zero-terminated, the rest of the field zero.
    static void setName(char (&field)[kNameSize], const char* text) noexcept
    {
        int i = 0;
        for (; i + 1 < kNameSize && text != nullptr && text[i] != 0; ++i)
            field[i] = text[i];
        for (; i < kNameSize; ++i)
            field[i] = 0;
    }
};

static_assert(sizeof(ModuleDescriptor) == 188 && offsetof(ModuleDescriptor, version) == 4);
static_assert(offsetof(ModuleDescriptor, curveCount) == 8 && offsetof(ModuleDescriptor, listenModule) == 12);
static_assert(offsetof(ModuleDescriptor, listenParameter) == 20 &&
              offsetof(ModuleDescriptor, curveModule) == 28);
static_assert(offsetof(ModuleDescriptor, curveParameterFormat) == 36);
static_assert(offsetof(ModuleDescriptor, positionsParameter) == 68);
static_assert(offsetof(ModuleDescriptor, preListenParameter) == 76);
static_assert(offsetof(ModuleDescriptor, guideModule) == 140 &&
              offsetof(ModuleDescriptor, guideParameter) == 148);
static_assert(offsetof(ModuleDescriptor, gridXMin) == 172 && offsetof(ModuleDescriptor, curveKind) == 184);

// One entry of a module's "CrvPos" parameter; the entry count is the parameter's byte size / 8.
struct CurveEntry
{
    static constexpr uint32_t kUsed = 0x1, kSelected = 0x2;
    float position = 0.f; // 0..100
    uint32_t flags = 0;
};
static_assert(sizeof(CurveEntry) == 8);
