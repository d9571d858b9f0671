// q3host: Quenta3's command-line CLAP host for tests, the demo, conformance checks and benchmarks.
#include "q3host/Bench/Benchmark.h"
#include "q3host/Check/Conformance.h"
#include "q3host/Gui/GuiCommand.h"
#include "q3host/Play/HostOptions.h"
#include "q3host/Play/Player.h"
#include "q3host/Vst3/Vst3Commands.h"
#include "q3host/Vst3/Vst3Library.h"
#include "q3host/Gui/XTestInput.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    // a gui session plays input from a thread of its own beside the plug-in's editor connection
    q3host::XTestInput::initThreads();
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h" ||
                      std::string(argv[1]) == "help"))
    {
        std::fputs(q3host::HostOptions::usage(), stdout);
        return 0;
    }
    if (argc == 3 && q3host::HostOptions::isCommand(argv[1]) &&
        (std::string(argv[2]) == "--help" || std::string(argv[2]) == "-h"))
    {
        std::fputs(q3host::HostOptions::usage(argv[1]).c_str(), stdout);
        return 0;
    }
    q3host::HostOptions options;
    std::string error;
    if (!q3host::HostOptions::parse(argc, argv, options, error))
    {
        std::fprintf(stderr, "q3host: %s\n%s", error.c_str(), q3host::HostOptions::usage());
        return 2;
    }
    // the plug-in's own log goes to the host (printed on request); its framework log stays quiet
    setenv("HB_LOG_QUIET", "1", 0);
    if (q3host::isVst3Bundle(options.plugin) || q3host::isVst3Bundle(options.compare))
        return q3host::Vst3Commands::run(options, stdout);
    if (options.command == "info") return q3host::Player::info(options, stdout);
    if (options.command == "play") return q3host::Player::play(options, stdout);
    if (options.command == "check") return q3host::Conformance::run(options, stdout);
    if (options.command == "gui") return q3host::GuiCommand::run(options, stdout);
    return q3host::Benchmark::run(options, stdout);
}

// Fontconfig keeps pieces of the configuration it parses at start-up for the life of the process;
// in a sanitized build the leak check at exit would report them for every editor session.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
