// Shows the framework's foundation at work: formatted texts, note names and the log.
#include "HB_STD.h"

#include <cmath>
#include <cstdio>

int main()
{
    char line[128];
    for (int note : {48, 60, 61, 69})
    {
        const double hz = 440.0 * std::pow(2.0, (note - 69) / 12.0);
        HB_STD::sprintv(line, "note %d is %M at %.2f Hz", note, note, hz);
        std::puts(line);
    }
    HB_STD::sprintv(line, "%d|%u|%x|%X|%c", -5, 7, 255, 255, 'A');
    std::puts(line);
    std::fflush(stdout);
    HB_STD::debugPrint("Quenta3 foundation demo done");
    return 0;
}
