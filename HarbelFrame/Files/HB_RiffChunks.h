#pragma once
/* The chunk walk of a RIFF form, shared by every reader of RIFF-based files. A form size past the end
   of the bytes is cut at the end, as a truncated file still shows its chunks; a chunk larger than what
   is left stops the walk. */

#include <functional>
#include <string_view>

enum class HB_RiffWalk
{
    Done,
    NotRiff,       // shorter than the 12-byte form header or not "RIFF"
    ChunkTooLarge, // a chunk's size reaches past the form's end
};

// Calls visit(id, body) for each chunk in file order while it returns true.
HB_RiffWalk walkRiffChunks(std::string_view file,
                           const std::function<bool(std::string_view id, std::string_view body)>& visit);
