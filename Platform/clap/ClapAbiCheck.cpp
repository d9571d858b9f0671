// Compiles the CLAP declarations' layout checks into every build, before any wrapper includes them.
#include "Platform/clap/ClapExtensions.h"
#include "Platform/clap/ClapGui.h"
