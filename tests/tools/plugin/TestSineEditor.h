// TestSine's editor: a child window of the host's, filled with one colour, that serves the CLAP
// gui extension on the "x11" api. Its X descriptor goes to the host's posix-fd-support when the
// host has it; otherwise the plug-in's timer reads the events.
#pragma once

#include "Platform/clap/ClapGui.h"

#include <cstdint>

namespace test_sine
{

inline constexpr uint32_t kEditorWidth = 320;
inline constexpr uint32_t kEditorHeight = 200;
inline constexpr uint32_t kEditorColour = 0xffd09030; // premultiplied RGBA, byte 0 red: (48, 144, 208)

// The gui and posix-fd-support extensions; they reach the editor through editorOf(plugin).
const clap_plugin_gui* guiExtension();
const clap_plugin_posix_fd_support* fdExtension();

class Editor;
// the plug-in keeps one slot per instance; the editor lives there between create and destroy
Editor*& editorOf(const clap_plugin* plugin);
const clap_host* hostOf(const clap_plugin* plugin);
// The plug-in's timer: reads the editor's events when the host took no descriptor.
void onEditorTimer(const clap_plugin* plugin);
// Closes an editor the host left open.
void destroyEditor(const clap_plugin* plugin);

} // namespace test_sine
