/*
 * Turns a session text into steps and plays them on one editor window through an XTestInput.
 * Parsing checks the word counts and number ranges of each line, so playing starts from steps
 * whose fields are already filled in. Playing waits for the first picture, prepares keyboard and
 * pointer, then takes the steps in order; most of them end in a server sync, a wait for the
 * plug-in's thread and a settling pause. MIDI steps go to the caller's sink instead of the X
 * server. A failure comes back as false plus a text, to which the outer calls add the line number
 * and the file name.
 */
#include "q3host/Gui/GuiSession.h"

#include "Platform/png/PngWriter.h"
#include "q3host/Gui/XTestInput.h"

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace q3host
{

namespace
{

constexpr int kSettleTicks = 8; // after each step, for the editor to take it in and paint
constexpr int kDragMoves = 8;
constexpr int kMenuWaitTicks = 100;
constexpr int kMenuScrollSteps = 100; // wheel steps each way: 300 rows
constexpr int kMaxOpenMenus = 8;
constexpr int kMaxWaitTicks = 30000; // ten minutes
constexpr int kMaxCoordinate = 16384;
constexpr int kMaxMidiValue = 127;
constexpr int kMidiChannels = 16;
constexpr int kNoteOffVelocity = 64;

// Blocks the calling thread, so it must not run on the thread that serves the plug-in. One tick is
// 20 ms, so the 8 settling ticks last 160 ms.
void pause(int ticks)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ticks * GuiSession::kTickMilliseconds));
}

// The row of the open menu titled title; a menu taller than the screen shows only some of its rows,
// so the wheel over it scrolls down to its end, then up to its start, until the row shows.
bool findMenuRowScrolling(XTestInput& input, const std::string& title, int& x, int& y)
{
    if (input.findMenuRow(title, x, y)) return true;
    int menuX = 0, menuY = 0;
    if (!input.findOpenMenu(menuX, menuY)) return false;
    // The server sends wheel events to the window under the pointer, so the pointer has to be
    // inside the menu before the first wheel step. Window 0 makes the coordinates count from the
    // root window.
    input.moveTo(0, menuX, menuY);
    // X reports the wheel as button 5 for down and button 4 for up. A title that is nowhere in the
    // menu costs 2 x 100 steps of 40 ms, so at least 8 seconds pass before the search gives up.
    for (const int wheelButton : {5, 4}) // down, then up
        for (int step = 0; step < kMenuScrollSteps; ++step)
        {
            input.button(wheelButton, true);
            input.button(wheelButton, false);
            pause(2);
            if (input.findMenuRow(title, x, y)) return true;
        }
    return false;
}

// The whole word has to be the number: "12px" stops before the end and fails, and std::from_chars
// takes neither a leading '+' nor blanks. Both limits are inclusive. A number out of range has
// already been stored in out when false is returned.
bool readInt(const std::string& word, int& out, int min, int max)
{
    const char* end = word.data() + word.size();
    const auto [at, ec] = std::from_chars(word.data(), end, out);
    return ec == std::errc() && at == end && out >= min && out <= max;
}

std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Maps the names a session uses to X key symbol names. The lookup is case-sensitive, so "Ctrl" is
// an unknown modifier.
const std::map<std::string, std::string>& modifierKeys()
{
    static const std::map<std::string, std::string> keys = {
        {"ctrl", "Control_L"}, {"shift", "Shift_L"}, {"alt", "Alt_L"}, {"super", "Super_L"}};
    return keys;
}

// "ctrl+shift+z" into its keys, modifiers first; false when a modifier is unknown or no key is left.
bool splitChord(const std::string& chord, std::vector<std::string>& keys)
{
    // Since '+' separates the parts, the plus key has to be given by its symbol name, as in
    // "ctrl+plus".
    std::stringstream parts(chord);
    for (std::string part; std::getline(parts, part, '+');)
        keys.push_back(part);
    if (keys.empty() || keys.back().empty()) return false;
    // The last part is left as it stands; whether the keyboard has such a key is found out in
    // playKey.
    for (size_t i = 0; i + 1 < keys.size(); ++i)
    {
        const auto known = modifierKeys().find(keys[i]);
        if (known == modifierKeys().end()) return false;
        keys[i] = known->second;
    }
    return true;
}

// The steps that take numbers: their names, how many numbers, and each number's range.
struct NumberedStep
{
    GuiStep::Kind kind;
    int count;
    int min, max;
};

// Coordinates may be negative here because drag offsets and wheel counts share the range with
// points; pointInWindow turns down negative points later. The count leaves out the optional third
// word of click, cc and note, which parseLine handles itself.
const std::map<std::string, NumberedStep>& numberedSteps()
{
    static const std::map<std::string, NumberedStep> steps = {
        {"click", {GuiStep::Kind::Click, 2, -kMaxCoordinate, kMaxCoordinate}},
        {"drag", {GuiStep::Kind::Drag, 4, -kMaxCoordinate, kMaxCoordinate}},
        {"wheel", {GuiStep::Kind::Wheel, 3, -kMaxCoordinate, kMaxCoordinate}},
        {"hover", {GuiStep::Kind::Hover, 2, -kMaxCoordinate, kMaxCoordinate}},
        {"cc", {GuiStep::Kind::Controller, 2, 0, kMaxMidiValue}},
        {"note", {GuiStep::Kind::Note, 2, 0, kMaxMidiValue}},
        {"wait", {GuiStep::Kind::Wait, 1, 0, kMaxWaitTicks}}};
    return steps;
}

bool parseLine(const std::string& command, const std::string& rest, GuiStep& step, std::string& error)
{
    const auto numbered = numberedSteps().find(command);
    if (numbered != numberedSteps().end())
    {
        step.kind = numbered->second.kind;
        std::istringstream words(rest);
        std::vector<std::string> list;
        for (std::string word; words >> word;)
            list.push_back(word);
        const int count = numbered->second.count;
        const bool button = step.kind == GuiStep::Kind::Click && list.size() == 3;
        const bool midi = step.kind == GuiStep::Kind::Controller || step.kind == GuiStep::Kind::Note;
        const bool channel = midi && list.size() == 3;
        // The list must hold exactly count words, or three for a step with an optional word.
        // "click 10 20 right" has 3 words against a count of 2 and passes as a click with a
        // button, while "drag 1 2 3" has 3 against 4 and fails.
        if (static_cast<int>(list.size()) != count && !button && !channel)
        {
            error = "\"" + command + "\" takes " + std::to_string(count) + " numbers";
            return false;
        }
        // This loop reads the required numbers alone. The optional word is read further down,
        // because a button is a name and a channel has a range of its own.
        for (int i = 0; i < count; ++i)
            if (!readInt(list[static_cast<size_t>(i)], step.numbers[i], numbered->second.min,
                         numbered->second.max))
            {
                error = "\"" + list[static_cast<size_t>(i)] + "\" is not a number " + command + " takes";
                return false;
            }
        if (step.kind == GuiStep::Kind::Click) step.numbers[2] = 1; // the left button unless one is named
        if (midi) step.numbers[2] = 1;                              // channel 1 unless one is given
        if (channel && !readInt(list[2], step.numbers[2], 1, kMidiChannels))
        {
            error = "\"" + list[2] + "\" is not a MIDI channel (1.." + std::to_string(kMidiChannels) + ")";
            return false;
        }
        if (button)
        {
            // The values are X's button numbers, which playStep hands to XTestInput::button
            // unchanged.
            const std::map<std::string, int> buttons = {{"left", 1}, {"middle", 2}, {"right", 3}};
            const auto found = buttons.find(list[2]);
            if (found == buttons.end())
            {
                error = "unknown button \"" + list[2] + "\" (left, middle or right)";
                return false;
            }
            step.numbers[2] = found->second;
        }
        return true;
    }
    const std::map<std::string, GuiStep::Kind> texts = {{"key", GuiStep::Kind::Key},
                                                        {"type", GuiStep::Kind::Type},
                                                        {"menu", GuiStep::Kind::Menu},
                                                        {"shot", GuiStep::Kind::Shot}};
    const auto textual = texts.find(command);
    if (textual == texts.end())
    {
        error = "unknown step \"" + command + "\"";
        return false;
    }
    step.kind = textual->second;
    // Typed text keeps its leading blanks after the one that ends the command: "type  a", with two
    // blanks, types a blank and an "a". Blanks at the end of the line were already cut by parse.
    step.text = step.kind == GuiStep::Kind::Type ? rest : trimmed(rest);
    // The chord is split here just to reject a bad one before anything is played. The keys are
    // dropped, and playKey splits the text again.
    std::vector<std::string> keys;
    if (step.text.empty())
        error = "\"" + command + "\" needs " + (step.kind == GuiStep::Kind::Shot ? "a file name" : "a text");
    else if (step.kind == GuiStep::Kind::Key && !splitChord(step.text, keys))
        error = "bad key \"" + step.text + "\" (modifiers ctrl, shift, alt, super joined by '+', then a key)";
    // Success is read from the error text, so error must be empty when the function is entered.
    return error.empty();
}

// Code points of UTF-8 text; false on a malformed sequence.
bool decodeUtf8(const std::string& text, std::vector<char32_t>& out)
{
    for (size_t i = 0; i < text.size();)
    {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte's top bits give the length of the sequence. A continuation byte in this
        // place gives 0 and fails below, as does a sequence cut off by the end of the text.
        const int length = lead < 0x80         ? 1
                           : (lead >> 5) == 6  ? 2
                           : (lead >> 4) == 14 ? 3
                           : (lead >> 3) == 30 ? 4
                                               : 0;
        if (length == 0 || i + static_cast<size_t>(length) > text.size()) return false;
        // The mask keeps the lead byte's payload bits. For "é", bytes C3 A9, the length is 2 and
        // the mask 0x1f, which leaves 3; the next byte adds 0x29, and (3 << 6) | 0x29 is 0xE9.
        char32_t c = length == 1 ? lead : lead & (0x7f >> length);
        for (int k = 1; k < length; ++k)
        {
            const auto next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            if ((next >> 6) != 2) return false;
            c = (c << 6) | (next & 0x3f);
        }
        out.push_back(c);
        i += static_cast<size_t>(length);
    }
    return true;
}

// Presses the keys in order and releases them in reverse, so "ctrl+z" goes Control_L down, z down,
// z up, Control_L up. The chord has to be one that parseLine accepted, as the result of the split
// is not looked at.
bool playKey(XTestInput& input, const std::string& chord, std::string& error)
{
    std::vector<std::string> keys;
    splitChord(chord, keys);
    size_t pressed = 0;
    for (; pressed < keys.size(); ++pressed)
        if (!input.key(keys[pressed], true)) break;
    // When a key is missing, pressed is its index and also the number of keys held down. Releasing
    // just those keeps a modifier from staying down and changing later input.
    for (size_t i = pressed; i-- > 0;)
        input.key(keys[i], false);
    if (pressed < keys.size()) error = "no key \"" + keys[pressed] + "\" on this keyboard";
    return pressed == keys.size();
}

// A shot's name is a path as the shell gives it: relative ones are taken from the current folder.
bool playShot(XTestInput& input, unsigned long window, const std::string& name, std::FILE* out, std::string& error)
{
    int width = 0, height = 0;
    // The server has to finish the requests sent so far before the screen is read.
    input.sync();
    const std::vector<uint8_t> pixels = input.readScreen(window, width, height);
    // The stride is width * 4 because readScreen packs the rows without padding, four bytes a
    // pixel.
    if (pixels.empty() || !HB_Png::writeFile(name, pixels.data(), width, height, static_cast<size_t>(width) * 4))
    {
        error = "the shot could not be written to " + name;
        return false;
    }
    std::fprintf(out, "q3host gui: shot %s\n", name.c_str());
    return true;
}

// The pointer steps' points must lie in the window: a click beside it would reach no editor.
bool pointInWindow(XTestInput& input, unsigned long window, const GuiStep& step, std::string& error)
{
    // A drag is checked by its starting point alone; its end may lie outside the window.
    if (step.kind != GuiStep::Kind::Click && step.kind != GuiStep::Kind::Drag && step.kind != GuiStep::Kind::Wheel &&
        step.kind != GuiStep::Kind::Hover)
        return true;
    int width = 0, height = 0;
    if (!input.windowSize(window, width, height)) return true; // the window is gone: the step says so itself
    const int x = step.numbers[0], y = step.numbers[1];
    // The right and bottom limits are exclusive: a window 400 wide takes x from 0 to 399.
    if (x >= 0 && y >= 0 && x < width && y < height) return true;
    error = std::to_string(x) + " " + std::to_string(y) + " lies outside the editor's " + std::to_string(width) +
            " x " + std::to_string(height) + " window";
    return false;
}

// Until the thread that serves the plug-in has taken the input sent so far: on a busy machine it may
// lag behind this thread's pauses, and a step's pause counts from when the editor took the input.
// An open menu tracks in a loop of its own, which serves nothing: the menu takes the input itself.
void awaitTaken(XTestInput& input, const std::function<void()>& awaitHost)
{
    int x = 0, y = 0;
    if (!input.findOpenMenu(x, y)) awaitHost();
}

bool playStep(XTestInput& input, unsigned long window, const GuiStep& step, std::FILE* out,
              const std::function<void()>& awaitHost, const MidiSink& midi, std::string& error)
{
    // Checked before any input goes out, so a step with a point outside the window leaves pointer
    // and buttons as they were.
    if (!pointInWindow(input, window, step, error)) return false;
    const int* n = step.numbers;
    switch (step.kind)
    {
    case GuiStep::Kind::Click:
        // The pauses give the editor's loop time to run between motion, press and release, so the
        // three need not arrive in one batch.
        input.moveTo(window, n[0], n[1]);
        pause(1);
        input.button(n[2], true);
        pause(2);
        input.button(n[2], false);
        break;
    case GuiStep::Kind::Drag:
        input.moveTo(window, n[0], n[1]);
        pause(1);
        input.button(1, true);
        pause(2);
        for (int i = 1; i <= kDragMoves; ++i)
        {
            // Each move is the difference of two running totals, so the rounding does not add up.
            // With DX = 10 the totals are 1, 2, 3, 5, 6, 7, 8, 10 and the moves 1, 1, 1, 2, 1, 1,
            // 1, 2, which sum to 10; eight moves of 10 / 8 would reach just 8.
            input.moveBy(n[2] * i / kDragMoves - n[2] * (i - 1) / kDragMoves,
                         n[3] * i / kDragMoves - n[3] * (i - 1) / kDragMoves);
            awaitHost();
            pause(1);
        }
        input.button(1, false);
        break;
    case GuiStep::Kind::Wheel:
        input.moveTo(window, n[0], n[1]);
        pause(1);
        // The size of N is the number of wheel steps and its sign picks the button: -3 sends
        // button 5 three times. With N = 0 the pointer moves and nothing scrolls.
        for (int i = 0; i < std::abs(n[2]); ++i)
        {
            input.button(n[2] > 0 ? 4 : 5, true);
            input.button(n[2] > 0 ? 4 : 5, false);
            pause(1);
        }
        break;
    case GuiStep::Kind::Hover:
        input.moveTo(window, n[0], n[1]);
        break;
    case GuiStep::Kind::Key:
        if (!playKey(input, step.text, error)) return false;
        break;
    case GuiStep::Kind::Type:
    {
        // Decoding the whole text first means that malformed text types nothing. A character
        // without a key fails later, after the characters before it have been typed.
        std::vector<char32_t> characters;
        if (!decodeUtf8(step.text, characters))
        {
            error = "the text is not UTF-8";
            return false;
        }
        for (char32_t c : characters)
            if (!input.typeCharacter(c))
            {
                error = "no key types the character U+" + std::to_string(static_cast<uint32_t>(c));
                return false;
            }
        break;
    }
    case GuiStep::Kind::Menu:
    {
        int x = 0, y = 0;
        // The click that opens a menu may take a while to show it, so the step looks once a tick
        // for up to 100 ticks, 2 seconds. Reaching the limit counts as no menu.
        int waited = 0;
        for (; waited < kMenuWaitTicks && !input.findOpenMenu(x, y); ++waited)
            pause(1);
        if (waited == kMenuWaitTicks || !findMenuRowScrolling(input, step.text, x, y))
        {
            error = "no open menu has an entry \"" + step.text + "\"";
            return false;
        }
        // Menu rows are found in root coordinates, hence window 0 and not the editor's window.
        input.moveTo(0, x, y);
        pause(2);
        input.button(1, true);
        pause(1);
        input.button(1, false);
        break;
    }
    case GuiStep::Kind::Controller:
    case GuiStep::Kind::Note:
    {
        if (!midi)
        {
            error = "this host sends no MIDI to the plug-in";
            return false;
        }
        midi(GuiSession::midiMessage(step));
        break;
    }
    case GuiStep::Kind::Wait:
        // Returns past the common ending, so a wait adds no settling pause to its own ticks.
        pause(n[0]);
        return true;
    case GuiStep::Kind::Shot:
        return playShot(input, window, step.text, out, error);
    }
    // The order matters: the server handles the input, then the plug-in's thread takes it, and the
    // settling pause starts after that. Pausing first would let a slow host use up the pause
    // before it had seen the input.
    input.sync();
    awaitTaken(input, awaitHost);
    pause(kSettleTicks);
    return true;
}

} // namespace

// Steps are appended to what the vector already holds. On a bad line, the steps of the lines
// before it stay in the vector.
bool GuiSession::parse(const std::string& text, std::vector<GuiStep>& steps, std::string& error)
{
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);)
    {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string content = trimmed(line);
        if (content.empty() || content[0] == '#') continue;
        // A command without arguments gives npos here; substr then takes the whole line as the
        // command, and rest stays empty.
        const size_t space = content.find_first_of(" \t");
        const std::string command = content.substr(0, space);
        std::string rest = space == std::string::npos ? std::string() : content.substr(space + 1);
        GuiStep step;
        step.line = number;
        if (!parseLine(command, rest, step, error))
        {
            error = "line " + std::to_string(number) + ": " + error;
            return false;
        }
        steps.push_back(std::move(step));
    }
    return true;
}

bool GuiSession::load(const std::string& path, std::vector<GuiStep>& steps, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        error = "the session " + path + " cannot be read";
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    if (!parse(text.str(), steps, error))
    {
        error = "session " + path + " " + error;
        return false;
    }
    return true;
}

// Expects the numbers as parseLine leaves them, with the channel from 1 to 16 in numbers[2]; the
// status byte carries it from 0. "note 60 0 2" becomes 81 3C 40 in hex, a note off on channel 2,
// and "cc 7 100" becomes B0 07 64.
MidiMessage GuiSession::midiMessage(const GuiStep& step)
{
    const int* n = step.numbers;
    const bool controller = step.kind == GuiStep::Kind::Controller;
    const int status = (controller ? 0xB0 : (n[1] > 0 ? 0x90 : 0x80)) | ((n[2] - 1) & 0x0F);
    const int last = controller || n[1] > 0 ? n[1] : kNoteOffVelocity;
    return MidiMessage{
        {static_cast<uint8_t>(status), static_cast<uint8_t>(n[0]), static_cast<uint8_t>(last)}};
}

bool GuiSession::waitForFirstPaint(XTestInput& input, unsigned long window)
{
    for (int tick = 0; tick < kFirstPaintTicks; ++tick, pause(1))
    {
        int width = 0, height = 0;
        const std::vector<uint8_t> pixels = input.readScreen(window, width, height);
        // Each pixel's red, green and blue are compared with the first pixel's; the fourth byte is
        // the same everywhere. A failed read gives no pixels, so the loop is skipped and the wait
        // goes on.
        for (size_t i = 4; i < pixels.size(); i += 4)
            if (pixels[i] != pixels[0] || pixels[i + 1] != pixels[1] || pixels[i + 2] != pixels[2])
                return true;
    }
    return false;
}

bool GuiSession::play(XTestInput& input, unsigned long window, const std::vector<GuiStep>& steps,
                      std::FILE* out, const std::function<void()>& awaitHost, const MidiSink& midi,
                      std::string& error)
{
    if (!waitForFirstPaint(input, window))
    {
        error = "the editor painted nothing within " + std::to_string(kFirstPaintTicks * kTickMilliseconds) +
                " ms";
        return false;
    }
    // Comes before the first step, because keys or buttons still held from earlier would mix with
    // the session's input.
    input.prepare(window);
    for (const GuiStep& step : steps)
        if (!playStep(input, window, step, out, awaitHost, midi, error))
        {
            error = "line " + std::to_string(step.line) + ": " + error;
            return false;
        }
    // the last steps' input reaches the editor before the host closes it
    input.sync();
    awaitTaken(input, awaitHost);
    return true;
}

// Sends one Escape a round and looks again, since closing a submenu can leave its parent open. The
// limit of 8 rounds keeps a menu that ignores Escape from holding the caller for good.
void GuiSession::closeOpenMenus(XTestInput& input)
{
    int x = 0, y = 0;
    for (int tries = 0; tries < kMaxOpenMenus && input.findOpenMenu(x, y); ++tries)
    {
        input.key("Escape", true);
        input.key("Escape", false);
        input.sync();
        pause(kSettleTicks);
    }
}

} // namespace q3host
