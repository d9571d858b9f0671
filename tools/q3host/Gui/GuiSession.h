/* GuiSession: a scripted user session for `q3host gui --session FILE`. The text holds one step a
   line; blank lines and lines starting with '#' are skipped. Points are the editor window's pixels.
     click X Y [left|right|middle]   press and release a button there
     drag X Y DX DY                  press at X Y, move by DX DY in eight moves, release
     wheel X Y N                     N wheel steps there, up for N > 0
     hover X Y                       the pointer moved there, no button held
     key NAME                        a key by its X key symbol name, modifiers first: "ctrl+z", "Return"
     type TEXT                       the rest of the line, typed
     menu TITLE                      a click on the row of the open pop-up menu titled TITLE (a menu
                                     taller than the screen is scrolled with the wheel until it shows)
     cc NUMBER VALUE [CHANNEL]       MIDI controller NUMBER set to VALUE (0..127 each) on CHANNEL
                                     (1..16, 1 when none is given)
     note KEY VELOCITY [CHANNEL]     a MIDI note on (VELOCITY 1..127) or off (VELOCITY 0), on CHANNEL
     wait TICKS                      a pause of TICKS editor ticks (20 ms each)
     shot NAME                       the screen under the window saved as NAME (a PNG file; a
                                     relative name is taken from the current folder), its path printed
   The first step waits for the editor's first picture. Steps are played by XTest from a thread of their own,
   since an open pop-up menu tracks in a loop of its own on the thread that serves the plug-in. */
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace q3host
{

class XTestInput;

struct GuiStep
{
    enum class Kind
    {
        Click,
        Drag,
        Wheel,
        Hover,
        Key,
        Type,
        Menu,
        Controller,
        Note,
        Wait,
        Shot
    };
    Kind kind = Kind::Wait;
    int line = 0;        // in the session file, from 1
    // X Y DX DY, X Y N, X Y button, X Y, NUMBER VALUE CHANNEL, KEY VELOCITY CHANNEL or TICKS
    int numbers[4] = {};
    std::string text;    // key, typed text, menu title or shot file
};

// The three bytes of a MIDI message the session hands to the plug-in's next block.
struct MidiMessage
{
    uint8_t bytes[3] = {};
};
using MidiSink = std::function<void(const MidiMessage&)>;

class GuiSession
{
  public:
    static constexpr int kTickMilliseconds = 20;
    static constexpr int kFirstPaintTicks = 500; // ten seconds for the editor to open and paint

    // The steps of a session text; false with error "line N: ..." for the first bad line.
    static bool parse(const std::string& text, std::vector<GuiStep>& steps, std::string& error);
    // Reads and parses a session file; the error names the file.
    static bool load(const std::string& path, std::vector<GuiStep>& steps, std::string& error);
    // The message a controller or note step sends (a note off with release velocity 64).
    static MidiMessage midiMessage(const GuiStep& step);

    // Waits until the window shows more than one flat colour: input before the editor's first tick
    // would be lost. False when that does not happen within kFirstPaintTicks.
    static bool waitForFirstPaint(XTestInput& input, unsigned long window);
    // Plays the steps once the editor has painted, with the keyboard focus on the window; false with
    // error "line N: ..." when one cannot be played.
    // A point outside the window fails its step. Each shot's path is printed on out. awaitHost returns
    // once the thread that serves the plug-in has taken what the server sent it so far: each move of a
    // drag waits for it, so an editor that warps a hidden pointer back has done so before the next move
    // reads where the pointer stands, however busy the machine; each step's settling pause and the
    // session's end wait for it too (not while a menu is open). midi takes the controller and note steps.
    static bool play(XTestInput& input, unsigned long window, const std::vector<GuiStep>& steps, std::FILE* out,
                     const std::function<void()>& awaitHost, const MidiSink& midi, std::string& error);
    // Escape for each pop-up menu still open: an open menu tracks on the thread that serves the
    // plug-in, which could otherwise never close the editor.
    static void closeOpenMenus(XTestInput& input);
};

} // namespace q3host
