#pragma once
/* The NKS vocabularies: the (type, sub-type) pairs and the modes an NKS preset may name, by NKS
   version (0 for 1.0, 1 for 1.5, 2 for 2.0) and by kind (instrument or effect). Texts compare
   exactly, bytes and length; an empty sub-type stands for the type given alone. Constant tables,
   built on first use; safe on any thread. */

#include <cstdint>
#include <string>

// True when the pair is a row of the type table of that kind and version; any other version
// has no table.
bool isCorrectNKSType(const std::string& type, const std::string& subType, bool isEffect, int32_t nksVersion);
// True when the mode is not empty and stands in the mode list of that kind and version.
bool isCorrectNKSMode(const std::string& mode, bool isEffect, int32_t nksVersion);
