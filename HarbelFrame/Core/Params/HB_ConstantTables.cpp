#include "Core/Params/HB_ConstantTables.h"

const HB_Name32 kMidiAssignModeNames[kNumMidiAssignModeNames] = {
    "none", "normal",     "integer",       "fine",     "octaves",   "semitone", "selected", "fineSelected",
    "page", "pageUpDown", "pageLeftRight", "pageLeft", "pageRight", "pageUp",   "pageDown"};

const HB_Name32 kMidiControllerKindNames[kNumMidiControllerKindNames] = {"Encoder127", "Encoder64",
                                                                         "Continuous7bit", "Continuous14bit"};

const HB_Name32 kMidiChannelNames[kNumMidiChannelNames] = {"1", "2",  "3",  "4",  "5",  "6",  "7",  "8",
                                                           "9", "10", "11", "12", "13", "14", "15", "16"};

const HB_Name32 kMidiControllerNumberNames[kNumMidiControllerNumberNames] = {
    "1",     "2",     "3",     "4",     "5",     "6",     "7",     "8",     "9",     "10",    "11",
    "12",    "13",    "14",    "15",    "16",    "17",    "18",    "19",    "20",    "21",    "22",
    "23",    "24",    "25",    "26",    "27",    "28",    "29",    "30",    "31",    "32",    "33",
    "34",    "35",    "36",    "37",    "38",    "39",    "40",    "41",    "42",    "43",    "44",
    "45",    "46",    "47",    "48",    "49",    "50",    "51",    "52",    "53",    "54",    "55",
    "56",    "57",    "58",    "59",    "60",    "61",    "62",    "63",    "64",    "65",    "66",
    "67",    "68",    "69",    "70",    "71",    "72",    "73",    "74",    "75",    "76",    "77",
    "78",    "79",    "80",    "81",    "82",    "83",    "84",    "85",    "86",    "87",    "88",
    "89",    "90",    "91",    "92",    "93",    "94",    "95",    "96",    "97",    "98",    "99",
    "100",   "101",   "102",   "103",   "104",   "105",   "106",   "107",   "108",   "109",   "110",
    "111",   "112",   "113",   "114",   "115",   "116",   "117",   "118",   "119",   "120",   "121",
    "122",   "123",   "124",   "125",   "126",   "127",   "00+32", "01+33", "02+34", "03+35", "04+36",
    "05+37", "06+38", "07+39", "08+40", "09+41", "10+42", "11+43", "12+44", "13+45", "14+46", "15+47",
    "16+48", "17+49", "18+50", "19+51", "20+52", "21+53", "22+54", "23+55", "24+56", "25+57", "26+58",
    "27+59", "28+60", "29+61", "30+62", "31+63"};

const HB_Name32 kBlendModeNames[kNumBlendModeNames] = {
    "Selected",    "Normal",     "Multiply", "Screen",    "Overlay", "Darken", "Lighten", "Colour Dodge",
    "Colour Burn", "Difference", "Colour",   "Luminance", "Behind",  "Alpha",  "Erase",   ""};

const HB_Name32 kInterpolationNames[kNumInterpolationNames] = {
    "Nearest Neighbour", "Bilinear",     "Cubic",          "Catrom", "Mitchell",
    "Cubic 2pass",       "Catrom 2pass", "Mitchell 2pass", ""};

const HB_Name32 kNoteLengthNames[kNumNoteLengthNames] = {
    "1/64",     "1/32",    "1/16",    "1/8",     "1/4",       "1/2",      "1/1",      "1/32 dot",
    "1/16 dot", "1/8 dot", "1/4 dot", "1/2 dot", "1/16 trip", "1/8 trip", "1/4 trip", "1/2 trip",
    "1/1 trip", "2/1",     "3/1",     "4/1",     "5/1",       "6/1",      "7/1",      "8/1"};

const HB_Name32 kOffOnNames[kNumOffOnNames] = {"Off", "On"};
