#include "q3host/Clap/HostEdits.h"

namespace q3host
{

void HostEdits::print(std::FILE* out) const
{
    for (const auto& [id, c] : mCounts)
        std::fprintf(out, "edit %u gesture-begins %d gesture-ends %d value-events %d\n", id, c.begins, c.ends, c.values);
    std::fprintf(out, "values-rescanned %d\n", mValueRescans);
    std::fprintf(out, "state-marked-dirty %d\n", mDirtyMarks);
}

} // namespace q3host
