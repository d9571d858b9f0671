#pragma once
// The display names of the curve editor's command codes: new palette items take them, and the
// view's log names the code it ran.

#include <cstdint>

// The enumerator's name for codes 0..127 (ToolCode), "" for any other code.
const char* toolCodeName(int32_t code);
