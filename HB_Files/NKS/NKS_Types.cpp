/*
 * Answers whether a type with its sub-type, or a mode, is allowed for instruments or effects in a
 * given NKS version. Compact rows are expanded into sets of exact names, each built on first use
 * and then kept unchanged for the life of the program. The two public checks pick a set through
 * typeTable or modeList, which return null for an unknown version, and then look the name up.
 * Version numbers are codes: 0 selects the 1.0 sets, 1 those of 1.5 and 2 those of 2.0.
 */
#include "NKS/NKS_Types.h"

#include <array>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

namespace
{

using TypePair = std::pair<std::string, std::string>;
using TypeTable = std::set<TypePair>;
using ModeList = std::set<std::string, std::less<>>;

// One type with its sub-types separated by ';'; `alone` allows the type without a sub-type.
struct TypeEntry
{
    // The same type name may be paired with many sub-types, and a sub-type may recur under several
    // types: "Multiband" belongs to both "Distortion" and "Dynamics". Lookups therefore need the
    // pair.
    const char* type;
    // False for "Brass" in the 1.0 instrument rows, where it is accepted only with a sub-type such
    // as "Tuba".
    bool alone;
    // Long lists are split over adjacent literals, which the language joins without a separator.
    // Each piece but the last must end in ';', or the names on both sides of the break fuse into
    // one.
    const char* subTypes;
};

// Expands each row into pairs. "Tape;Vinyl" first yields "Tape" and leaves "Vinyl"; the next
// search finds no separator, so the whole remainder is added and the loop ends.
void addEntries(TypeTable& table, const std::vector<TypeEntry>& entries)
{
    for (const TypeEntry& entry : entries)
    {
        // A bare type is stored as a pair with an empty sub-type, the same form in which callers
        // ask for it.
        if (entry.alone) table.emplace(entry.type, "");
        std::string_view rest(entry.subTypes);
        // An empty list skips the loop, so "Surround" gets only its bare pair. Two separators in a
        // row would add an empty sub-type and thereby allow the bare type.
        while (!rest.empty())
        {
            const size_t end = rest.find(';');
            table.emplace(entry.type, std::string(rest.substr(0, end)));
            // The npos case needs its own branch: npos + 1 wraps to 0, so substr would return the
            // same text again and the loop would never end.
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        }
    }
}

// Returns a fresh set on each call, which lets effectTypes10 alter its copy without touching the
// set of the later versions.
TypeTable makeTable(const std::vector<TypeEntry>& entries)
{
    TypeTable table;
    addEntries(table, entries);
    return table;
}

// Lookups compare names exactly, including case, spaces and slashes. Here the keyboard type is
// "Piano/Keys", while the later table spells it "Piano / Keys", so neither spelling passes in the
// other version.
const TypeTable& instrumentTypes10()
{
    // A local static is initialised once, on the first call, even when several threads arrive
    // together. Later calls return the same set.
    static const TypeTable table = makeTable({
        {"Bass", true,
         "Analog Bass;Bass Line;Digital Bass;Distorted Bass;Fingered Bass;Fretless Bass;Picked Bass;"
         "Slapped Bass;Sub Bass;Upright Bass"},
        {"Bowed Strings", true, "Cello;Double Bass;String Ensemble;Synth Strings;Viola;Violin"},
        {"Brass", false, "Brass Ensemble;French Horn;Synthetic Brass;Trombone;Trumpet;Tuba"},
        {"Drums", true,
         "Acoustic Drum Kit;Analog Drum Kit;Closed Hihat;Cymbal;Digital Drum Kit;Drum Pattern;Kick Drum;"
         "Open Hihat;Ride;Sliced Drum Loop;Snare Drum;Tom;Urban Drum Kit;Vinyl Drum Kit"},
        {"Flute", true, "Airy Flute;Concert Flute;Didgeridoo;Pan Pipe;Synthetic Flute;Whistle"},
        {"Guitar", true, "Classical Guitar;Clean E-Guitar;Digital Guitar;Distorted E-Guitar;Jazz Guitar"},
        {"Mallet Instruments", true,
         "Bell;Celesta;Chime;Glockenspiel;Gong;Marimba;Other Mallet;Vibraphone;Xylophone"},
        {"Multitrack", true,
         "Ambient/Electronica;Avantgarde;Dance/Trance;Drum&Bass/Breaks;Ethnic/World;Film Music;Folk/Country;"
         "Funk/Soul;HipHop/Downbeat;House;Industrial;Jazz;Latin/Afro-Cuban;Orchestral/Classical;Pop;"
         "Reggae/Dub;Rock;Techno/Electro"},
        {"Organ", true, "Accordion;Digital Organ;Electric Organ;Other Organ;Pipe Organ;Reed Organ"},
        {"Percussion", true,
         "Acoustic Perc Kit;Bong;Clap;Conga;Cowbell;Other Percussion;Percussion Loop;Shaker;Small Metal;"
         "Synthetic Perc Kit;Timpani;Wooden"},
        {"Piano/Keys", true,
         "Clavinet;Digital Piano;Electric Piano;Grand Piano;Harpsichord;Other Piano/Keys;Upright Piano"},
        {"Plucked Strings", true, "Banjo;Harp;koto;Mandolin;Other Plucked Strings;Sitar"},
        {"Reed Instruments", true,
         "Bag Pipe;Bassoon;Clarinet;Harmonica;Melodica;Oboe;Saxophone;Synthetic Reed;WindEnsemble"},
        {"Sound Effects", true, "Big & Bad;Machines;Metal;Nature;Noise;Orchestra;Other FX;Shots;Vinyl;Water"},
        {"Soundscapes", true,
         "Ambivalent;Destructive;Gloomy;Heavenly;Hypnotizing;Insanity;Peaceful;Wind & Noise"},
        {"Synth Lead", true,
         "Classic Mono Lead;Classic Poly Lead;Dirty Lead;Huge Lead;Other Lead;Soft Lead;Sync Lead;Vox Lead"},
        {"Synth Misc", true,
         "Classic Synth;FX Synth;Melodic Sequences;Other Sequences;Sweeps & Swells;Stabs & Hits;"
         "Percussive Synth"},
        {"Synth Pad", true,
         "Airy Pad;Basic Pad;Bright Pad;Chime Pad;Chord Pad;Deep Pad;Dirty Pad;Evolving Pad;Layered Pad;"
         "Other Pad"},
        {"Vocal", true, "Female Choir;Male Choir;Mixed Choir;Solo Voice;Synth Choir;Vocoded"},
    });
    return table;
}

// Serves versions 1 and 2 alike, so a change here affects both. Many sub-types no longer repeat
// their type: ("Bass", "Fingered Bass") passes for version 0, ("Bass", "Fingered") from version 1
// on.
const TypeTable& instrumentTypes15()
{
    static const TypeTable table = makeTable({
        {"Bass", true, "Line;Fingered;Fretless;Picked;Slapped;Synth;Upright"},
        {"Bowed Strings", true, "Cello;Double Bass;Ensemble;Synth;Viola;Violin"},
        {"Brass", true, "Ensemble;Flugelhorn;French Horn;Synth;Trombone;Trumpet;Tuba"},
        {"Drums", true,
         "Acoustic Kit;Analog Kit;Digital Kit;Hip Hop / Trap Kit;Vinyl Kit;Clap;Cymbal;Hi-Hat;Hi-Hat Pedal;"
         "Hi-Hat Closed;Hi-Hat Open;Ride Cymbal;Ride Bell;Splash Cymbal;China Cymbal;Clash Cymbal;"
         "Crash Cymbal;Finger Cymbal;Sizzle Cymbal;Drum Pattern;Kick;Sliced Drum Loop;Snare;Snare Roll;"
         "Snare Brush;Snare Rimshot;Snare Side Stick;Tom;Shaker"},
        {"Flute", true, "Concert;Didgeridoo;Ocarina;Pan Pipe;Piccolo;Recorder;Shakuhachi;Synth;Whistle"},
        {"Guitar", true, "Acoustic;Classical;Electric;Dobro;Jazz;Lap;Lute;Pedal Steel;Slide"},
        {"Mallet Instruments", true, "Bell;Chime;Glockenspiel;Gong;Marimba;Other;Vibraphone;Xylophone"},
        {"Multitrack", true,
         "Ambient / Electronica;Avantgarde;Dance / Trance;Drum & Bass / Breaks;Ethnic / World;Film Music;"
         "Folk / Country;Funk / Soul;HipHop / Downbeat;House;Industrial;Jazz;Latin / Afro-Cuban;"
         "Orchestral / Classical;Pop;Reggae / Dub;Rock;Techno / Electro"},
        {"Organ", true, "Accordion;Electric;Other;Pipe;Reed;Synth"},
        {"Percussion", true,
         "Acoustic Perc Kit;Agogo;Bell;Block;Bongo;Cajon;Castanets;Clave;Click;Conga;Cowbell;Darabuka;"
         "Djembe;Gong;Guiro;Hand Drum;Metal Drum;Other;Shaker;Small Metal;Snap;Steel Drum;Synth Perc Kit;"
         "Tabla;Taiko;Talking Drum;Tambourine;Timpani;Triangle;Udu;Wood"},
        {"Piano / Keys", true,
         "Clavinet;Celesta;Toy Piano;Digital Piano;Electric Piano;Grand Piano;Harpsichord;"
         "Other Piano / Keys;Upright Piano"},
        {"Plucked Strings", true, "Banjo;Harp;Koto;Mandolin;Other;Oud;Sitar;Ukulele"},
        {"Reed Instruments", true,
         "Bagpipes;Bassoon;Clarinet;Harmonica;Melodica;Oboe;Saxophone;Synth;Wind Ensemble"},
        {"Sound Effects", true,
         "Big & Bad;Distortion;Field Recording;Foley;Machines;Metal;Nature;Noise;Orchestra;Other FX;Shots;"
         "Synth;Vinyl;Water"},
        {"Soundscapes", true,
         "Ambivalent;Destructive;Gloomy;Heavenly;Hypnotizing;Insanity;Peaceful;Wind & Noise"},
        {"Synth Lead", true, "Classic Mono;Classic Poly;Other;Soft;Sync;Vox"},
        {"Synth Misc", true, "Classic;FX;Melodic Sequences;Other Sequences;Percussive;Sweeps & Swells"},
        {"Synth Pad", true, "Basic;Chime;Other"},
        {"Vocal", true,
         "Computer;Creature;Female Choir;Female Solo;Male Choir;Male Solo;Mixed Choir;Phoneme;Solo Voice;"
         "Synth Choir"},
    });
    return table;
}

// The effect types of NKS 1.5 and 2.0; NKS 1.0 differs in two rows (effectTypes10).
const std::vector<TypeEntry>& effectEntries15()
{
    // Kept as rows rather than as a finished set because both effect tables are built from them. A
    // row added here appears in all versions unless effectTypes10 removes it again.
    static const std::vector<TypeEntry> entries = {
        {"Amps & Cabinets", true, "Bass;Clean;Crunch;High Gain;Multi FX"},
        {"Audio Repair", true, "Clicks & Pops;Noise Reduction;Post-Production;Removal;Restoration"},
        {"Character", true, "Enhancer;Exciter;Sub-Bass;Tape;Vinyl"},
        {"Delay", true, "Analog;Creative;Digital;Modulated;Multi-Tap;Tape"},
        {"Distortion", true,
         "Bitcrusher;Distortion;Feedback;Fuzz;Multiband;Overdrive;Tube;Saturation;Speaker;Waveshaper"},
        {"Dynamics", true, "Compressor;De-Esser;Expander;Gate;Levelling;Limiter;Multiband;Transient Shaper"},
        {"EQ", true, "Classic;Dynamic;Graphic;Linear Phase;Modern;Tilt"},
        {"Filter", true,
         "Modulated;Bandpass;Comb;Envelope;Filterbank;Formant;High-Pass;Low-Pass;Multimode;Notch;Wah-Wah"},
        {"Mix Chain", true, "Channel Strip;Mastering;Mixing"},
        {"Modulation", true,
         "AM;Chorus;Doubler;Flanger;FM;Frequency Shift;Panner;Phaser;Ring Mod;Rotator;Tremolo"},
        {"Multi FX", true,
         "Clean;Colored;Complex;Creative;Dissonant;Distorted;Evolving;Mash-Up;Mixing;Modulated;Pitched;"
         "Plucks;Re-Sample;Rhythmic;Spacious;Special FX"},
        {"Pitch", true,
         "Doubler;Granular;Harmonizer;Micro Shift;Pitch Correction;Pitch Shift;Resonator;Vocoder"},
        {"Reverb", true, "Ambience;Chamber;Creative;Gated;Hall;Plate;Post-Production;Room;Spring;Studio"},
        {"Specialized", true, "Resample;Spectral;Timestretch"},
        {"Surround", true, ""},
        {"Utilities", true, "Analysis & Metering;Gain;Imaging;Modulator;Phase Correction;Signal Generator"},
    };
    return entries;
}

const TypeTable& effectTypes15()
{
    static const TypeTable table = makeTable(effectEntries15());
    return table;
}

// Derives the 1.0 set from the shared rows: "Plates" takes the place of "Plate" under "Reverb",
// and "Utilities" gains "Tuner".
const TypeTable& effectTypes10()
{
    static const TypeTable table = []
    {
        TypeTable made = makeTable(effectEntries15());
        // The pair must match the shared row letter for letter. erase ignores a missing pair, so
        // after a renaming there the new name would stay allowed in 1.0 without any error.
        made.erase({"Reverb", "Plate"});
        made.emplace("Reverb", "Plates");
        made.emplace("Utilities", "Tuner");
        return made;
    }();
    return table;
}

// Some of these names exist only for version 0, such as "Slow Attack" and "Sequence/Loop"; the
// later lists do not take them over.
const ModeList& instrumentModes10()
{
    static const ModeList modes = {
        "Additive",        "Arpeggiated",    "Chord",        "Dry",           "FM",
        "Glide/Pitch Mod", "Granular",       "Long Release", "Long/Evolving", "Monophonic",
        "Percussive",      "Physical Model", "Processed",    "Sample-based",  "Sequence/Loop",
        "Slow Attack",     "Surround",       "Synthetic",    "Tempo-synced"};
    return modes;
}

// Also the base of the 2.0 list, so a mode added or removed here changes version 2 as well.
const ModeList& instrumentModes15()
{
    static const ModeList modes = {"Acoustic",    "Airy",       "Additive",        "Analog",
                                   "Arpeggiated", "Bright",     "Chord",           "Clean",
                                   "Dark",        "Deep",       "Digital",         "Dirty",
                                   "Distorted",   "Dry",        "Electric",        "Evolving",
                                   "Filtered",    "FM",         "Glide/Pitch Mod", "Granular",
                                   "Huge",        "Human",      "Layered",         "Lead",
                                   "Lick",        "Lo-Fi",      "Long Release",    "Melodic",
                                   "Metallic",    "Monophonic", "Percussive",      "Physical Model",
                                   "Processed",   "Riser",      "Sample-based",    "Stabs & Hits",
                                   "Sub",         "Surround",   "Synthetic",       "Tempo-synced",
                                   "Top",         "Vinyl",      "Vocoded",         "Wet"};
    return modes;
}

// Copies the 1.5 list and changes the copy. "Glide/Pitch Mod" gives way to the spaced "Glide /
// Pitch Mod", so the old spelling passes for versions 0 and 1 but not for 2. The two aftertouch
// modes are allowed by this list alone.
const ModeList& instrumentModes20()
{
    static const ModeList modes = []
    {
        ModeList made = instrumentModes15();
        made.erase("Glide/Pitch Mod");
        made.insert({"Glide / Pitch Mod", "Mono Aftertouch", "Poly Aftertouch"});
        return made;
    }();
    return modes;
}

// One list for the three versions. It is separate from the instrument modes: "Bass" is a mode for
// effects, but for instruments it is a type and no mode.
const ModeList& effectModes()
{
    static const ModeList modes = {"Bass", "Drums",  "Guitar",     "Keys",    "Mastering", "Mixbus", "Piano",
                                   "Pads", "Plucks", "Special FX", "Strings", "Synth",     "Vocal"};
    return modes;
}

// The result points to a static set, so the caller must not delete it and may keep it. Only the
// set asked for gets built.
const TypeTable* typeTable(bool isEffect, int32_t nksVersion)
{
    switch (nksVersion)
    {
    case 0:
        return isEffect ? &effectTypes10() : &instrumentTypes10();
    case 1:
    // Versions 1 and 2 differ in their instrument modes but share their types.
    case 2:
        return isEffect ? &effectTypes15() : &instrumentTypes15();
    default:
        return nullptr;
    }
}

const ModeList* modeList(bool isEffect, int32_t nksVersion)
{
    // Must come first: a negative version cast to size_t would index far past the array. It also
    // makes effects refuse unknown versions, although their list does not depend on the version.
    if (nksVersion < 0 || nksVersion > 2) return nullptr;
    if (isEffect) return &effectModes();
    // The first instrument request builds all three lists; the array then holds their addresses,
    // indexed by version code.
    static const std::array<const ModeList*, 3> instrument = {&instrumentModes10(), &instrumentModes15(),
                                                              &instrumentModes20()};
    return instrument[static_cast<size_t>(nksVersion)];
}

} // namespace

// An empty sub-type asks whether the type may stand alone: ("Brass", "") is false for version 0
// and true for 1 and 2. An unknown version gives false for everything.
bool isCorrectNKSType(const std::string& type, const std::string& subType, bool isEffect, int32_t nksVersion)
{
    const TypeTable* table = typeTable(isEffect, nksVersion);
    return table && table->count({type, subType}) != 0;
}

bool isCorrectNKSMode(const std::string& mode, bool isEffect, int32_t nksVersion)
{
    const ModeList* modes = modeList(isEffect, nksVersion);
    // The null test has to stand before the lookup, as modeList returns null for an unknown
    // version. An empty mode is refused without a lookup.
    return !mode.empty() && modes && modes->count(mode) != 0;
}
