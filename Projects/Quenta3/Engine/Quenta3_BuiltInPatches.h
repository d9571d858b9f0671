#pragma once
// The product's built-in patches, zero-terminated patch texts that live for the process: the
// start-up patch every new engine loads at the end of its start-up, and the init patch the
// editor's initialise command loads.

const char* Quenta3_startUpPatch();
const char* Quenta3_initPatch();
