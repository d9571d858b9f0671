// Libraries a plug-in opens when it first needs them rather than when the host loads it: the
// editor's window, font and image libraries and the archive library. The plug-in links entries of
// its own in their place (cmake/lazy_stubs.sh); programs link the libraries as usual.

#pragma once

#include <string>

namespace LazyLibraries
{

// Opens the libraries once; true when all of them are there (always in a program that links them).
// A caller about to use them (the editor opening) checks first, so a missing one fails cleanly.
bool load();

// The first library that could not be opened and the loader's message; empty when none failed.
std::string failure();

} // namespace LazyLibraries
