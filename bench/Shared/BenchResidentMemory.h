#pragma once
// The process's resident memory, as the kernel reports it (VmRSS), in MB.

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace benchsupport
{

inline double residentMB()
{
    double kB = 0.0;
    if (FILE* status = std::fopen("/proc/self/status", "r"))
    {
        char line[256];
        while (std::fgets(line, sizeof(line), status))
            if (std::strncmp(line, "VmRSS:", 6) == 0) kB = std::atof(line + 6);
        std::fclose(status);
    }
    return kB / 1024.0;
}

} // namespace benchsupport
