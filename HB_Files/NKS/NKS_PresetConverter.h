#pragma once
/* Turns a native preset (its state text with the "@Meta" header) into the sound info and plug-in
   state of an NKS preset: names, bank chain, author, comment, and the preset's tags mapped to the
   NKS types and modes the product's NKS kind and version allow. One direction only. */

#include "NKS_Mapping.h"

#include <string>
#include <vector>

class NKS_Data;

namespace NKS_PresetConverter
{

struct PresetInfo
{
    std::string name;
    std::string vendor;
    std::string deviceType; // "INST" or "FX"
    std::vector<std::string> bankChain;
};

// True when data was filled; false (data untouched) for a null data or a record that fails the
// checks. The record's bank chain takes the preset's "Bank:" value.
bool convert(NKS_Data* data, PresetInfo& info, const NKS_Mapping* mapping, const void* state,
             size_t stateSize, const HB_Tags::Description& tags);

// The quoted value after key in the meta header of text; empty when any part is missing.
std::string getMetaValue(const std::string& key, const std::string& text);
void unescapeMetaText(std::string& text);
std::vector<NKS_Pair> parseCategories(const std::string& value, bool isEffect, const std::string& presetName);

} // namespace NKS_PresetConverter
