// Linked into every fuzz program. Fontconfig keeps pieces of the configuration it parses at
// start-up for the life of the process; the leak check at exit would report them, and a run that
// loaded a font would end as a failure with an empty input saved as its "crash".
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
