// q3locale SOURCE_ROOT OUT_DIR: builds every locale folder of SOURCE_ROOT into OUT_DIR as
// "<name>.ostrel-locale" and prints the build's problems; the build uses it for the locales the
// plug-in carries. Exit status 1 when anything was reported.
#include "Locale/HB_LocaleBuild.h"

#include <cstdio>
#include <filesystem>

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: q3locale SOURCE_ROOT OUT_DIR\n");
        return 2;
    }
    std::error_code error;
    std::filesystem::create_directories(argv[2], error);
    HB_LocaleBuild::Errors errors;
    HB_LocaleBuild::buildLocaleFolders(argv[1], argv[2], errors);
    for (const std::string& e : errors) std::fprintf(stderr, "q3locale: %s\n", e.c_str());
    return errors.empty() ? 0 : 1;
}
