#pragma once
/* The graphic paths: the groups a skin sorts its graphics into (path='N' in its scripts), each with
   a name and at most two alternative names. Index 0 is "no path". */

namespace HB_GraphicPaths
{
constexpr int kCount = 18;
// Exact name or alternative name; 0 ("no path") when none.
int find(const char* name);
// The path's name; that of path 0 for an index outside 0..kCount-1.
const char* getName(int index);
} // namespace HB_GraphicPaths
