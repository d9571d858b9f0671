#pragma once
// Display names of the MIDI continuous controllers 1 to 119 ("CC 1 Mod Wheel" ... "CC 119"), for
// every menu and option list that offers a controller. Built on first use, safe from any thread.

#include <array>
#include <string>
#include <utility>
#include <vector>

using HB_MidiControllerName = std::pair<int, std::string>; // controller number, name

// 119 entries in ascending order, entry k - 1 naming controller k; the same list on every call.
const std::vector<HB_MidiControllerName>& getMidiControllerNames();

// A new copy of the names in list order, each cut to 31 characters and zero-terminated.
std::vector<std::array<char, 32>> getMidiControllerNameArray();
