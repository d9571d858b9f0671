/* q3host gui: opens a CLAP plug-in's or a VST3 bundle's editor (window api "x11") embedded in a frame window of the
   host's own, serves the plug-in's timers and descriptors from the main loop for a while, and
   saves a screenshot of the frame. The end-to-end check that an editor paints. */
#pragma once

#include "q3host/Play/HostOptions.h"

#include <cstdio>

namespace q3host
{

struct GuiCommand
{
    // 0 when the editor opened (and the screenshot, if asked for, was written); 1 with a message
    // on stderr when the plug-in has no x11 editor, no display can be opened or a step failed.
    static int run(const HostOptions& options, std::FILE* out);
    // The same for a VST3 bundle: its IPlugView attached with "X11EmbedWindowID" in a frame that
    // hands it the host's run loop; fails too when the editor leaves a registration behind.
    static int runVst3(const HostOptions& options, std::FILE* out);
};

} // namespace q3host
