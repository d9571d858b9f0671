// The other process of the preset database's tests: opens the database given on the command
// line, tells the test on its standard output whether it holds the lock ("locked 1") and keeps
// its scan running until the go file exists; "ready" follows when its scan has ended. It exits
// when its standard input closes, or is killed by the test.

#include "PresetDatabaseTestSteps.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: %s DATABASE TAGSFILE GOFILE\n", argv[0]);
        return 2;
    }
    const std::string goFile = argv[3];
    try
    {
        HB_Presets::Database database(
            argv[1], PresetDbTest::makeSteps([goFile] { return std::filesystem::exists(goFile); }));
        const bool locked = database.open(argv[2], "", false, false, false);
        std::cout << "locked " << locked << std::endl;
        while (database.getState() != HB_Presets::kStateReady)
            usleep(1000);
        std::cout << "ready" << std::endl;
        char byte;
        while (read(STDIN_FILENO, &byte, 1) > 0)
        {
        }
    }
    catch (const std::exception& e)
    {
        std::cout << "error " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
