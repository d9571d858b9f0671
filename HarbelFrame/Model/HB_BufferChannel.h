#pragma once
// The framework's channel look-up: where channel c of a module's input or output lies in the
// block buffer of globalData (64 samples per channel).

#include <cstdint>

struct circuitModule;

// The record's first input (or output) channel plus channel. Logs when the record has no
// channels (then the first channel is returned for every index) or when channel is not below the
// record's channel count (the sum is still returned); neither stops the caller. A null record
// gives -1.
int32_t GetBufferChannelOffset(const circuitModule* record, int32_t channel, bool output = false) noexcept;
