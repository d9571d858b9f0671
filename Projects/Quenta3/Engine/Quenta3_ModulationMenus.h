#pragma once
/* The product's two value menus of modulation sources, registered once per process with the
   plug-in definition table (Quenta3_initialiseTables):

   - "ModulationMenu", without an owner: the menu of every modulation-source selector. Its values
     are the engine's source numbers (0 "none" .. 41 "Pitch 4"); the wiring checks at engage that
     they still agree with the order the module set gives the sources.
   - "ScopeMenu", owned by the product name: the same entries, a separator, then the first
     destination of each of the 32 matrix slots ("MM1:Dest1" .. "MM32:Dest1", values 42 .. 73).

   The menu order is the editor's, not the numeric one: envelopes, LFOs and MSEGs first. */

#include "Model/HB_ValueMenu.h"

#include <vector>

inline constexpr char kQuenta3ModulationMenu[] = "ModulationMenu";
inline constexpr char kQuenta3ScopeMenu[] = "ScopeMenu";

// The entries of each menu, in menu order (separators carry -1 and "-").
std::vector<HB_ValueMenuEntry> Quenta3_modulationMenuEntries();
std::vector<HB_ValueMenuEntry> Quenta3_scopeMenuEntries();

// Registers both menus; called once by the product's table initialiser.
void Quenta3_registerModulationMenus();
