/*
 * Builds one table of controller names on first use and hands it out in two shapes: the shared
 * list itself, or fresh fixed-size character fields copied from it. Each name is "CC ", the number
 * and a suffix chosen by that number. Entries are added in ascending order without gaps, so a
 * controller's index is its number minus 1.
 */
#include "Core/Text/HB_MidiControllerNames.h"

#include "Core/Format/HB_STD_Format.h"

namespace
{

constexpr int kFirstController = 1;
constexpr int kLastController = 119;

// What follows "CC <n>": a blank and a word, or nothing. Controller 9 has the blank without a
// word: its name is "CC 9 ", as preference files hold it.
std::string nameSuffix(int number)
{
    switch (number)
    {
    case 1:
        return " Mod Wheel";
    case 2:
        return " Breath";
    case 4:
        return " Foot Ctrl";
    // Three controllers share this word, so only the number in front keeps their names apart.
    case 5:
    case 65:
    case 84:
        return " Portamento";
    case 7:
        return " Volume";
    case 8:
        return " Balance";
    case 9:
        return " ";
    case 10:
        return " Pan";
    case 11:
        return " Expression";
    case 12:
        return " Effects 1";
    case 13:
        return " Effects 2";
    case 64:
        return " Sustain";
    case 66:
        return " Sostenuto";
    case 67:
        return " Soft Pedal";
    case 68:
        return " Legato";
    case 69:
        return " Hold 2";
    default:
        break;
    }
    // The ranges number their members from a base: 16 gives "General 1" and 19 "General 4", and 80
    // carries on with 80 - 75, "General 5". Likewise 70 gives "Sound 1" and 91 "FX1 Depth".
    if (number >= 16 && number <= 19) return " General " + std::to_string(number - 15);
    if (number >= 70 && number <= 79) return " Sound " + std::to_string(number - 69);
    if (number >= 80 && number <= 83) return " General " + std::to_string(number - 75);
    if (number >= 91 && number <= 95) return " FX" + std::to_string(number - 90) + " Depth";
    return {};
}

std::vector<HB_MidiControllerName> buildNames()
{
    std::vector<HB_MidiControllerName> names;
    names.reserve(kLastController - kFirstController + 1);
    for (int number = kFirstController; number <= kLastController; ++number)
        names.emplace_back(number, "CC " + std::to_string(number) + nameSuffix(number));
    return names;
}

} // namespace

const std::vector<HB_MidiControllerName>& getMidiControllerNames()
{
    // A function-local static is initialised once even when threads arrive together, and the
    // returned reference stays valid until the program's static objects are destroyed.
    static const std::vector<HB_MidiControllerName> names = buildNames();
    return names;
}

std::vector<std::array<char, 32>> getMidiControllerNameArray()
{
    const std::vector<HB_MidiControllerName>& names = getMidiControllerNames();
    std::vector<std::array<char, 32>> fields(names.size());
    for (size_t i = 0; i < names.size(); ++i)
        HB_STD::copyString32(fields[i].data(), names[i].second.c_str());
    return fields;
}
