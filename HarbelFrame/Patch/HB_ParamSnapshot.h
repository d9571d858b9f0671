#pragma once
/* The binary parameter snapshot: every loadable parameter value as little-endian records, much
   faster to apply than a patch text; the engine keeps one per MIDI program of a bank.

   Record: uint16 payload length (0 ends the snapshot), uint16 parameter index (0xFFFF: the patch
   version), then the payload (a float32 value, or a complex parameter's bytes); records start at
   multiples of four bytes. Snapshots are meant for the engine instance that took them: indexes
   are not names.

   Runs on the thread that handles programs; applying goes through the manager's setters. */

#include "Engine/Manager/HB_EngineMessages.h"

#include <cstdint>

class HB_ParaMan;

class HB_ParamSnapshot
{
  public:
    static constexpr uint16_t kVersionIndex = 0xFFFF;
    static constexpr uint16_t kFirstReservedIndex = 0xFFF1; // 0xFFF1..0xFFFE: skipped when applied
    static constexpr int32_t kSizeMargin = 20;              // reported size: end offset + 20
    static constexpr float kApplySampleRate = 44100.f;      // fixed, not the engine's rate
    static constexpr HB_AOMessage kMessagePatchVersion = 99;

    // Writes the snapshot into buffer and returns its reported size; records that do not fit are
    // left out (with fewer than 8 bytes, none at all). The buffer is never written past capacity.
    static int32_t write(HB_ParaMan& manager, uint8_t* buffer, int32_t capacity);
    // Applies a snapshot of length bytes; locked parameters keep their values. Never reads past
    // length, whatever the records claim.
    static void apply(HB_ParaMan& manager, const uint8_t* snapshot, int32_t length);
};
