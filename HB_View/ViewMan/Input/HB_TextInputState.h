#pragma once
/* The in-place text input a control asked for: who asked, the buffer the input edits and its size,
   the data handed back with the answer, and how many inputs are open. GUI thread only. */

#include <cstdint>

class HB_GuiObject;

struct HB_TextInputState
{
    bool active = false;
    HB_GuiObject* target = nullptr; // borrowed: the requester
    int32_t size = 0;
    char* text = nullptr; // borrowed: the requester's buffer
    void* data = nullptr;
    int32_t openCount = 0;
};
