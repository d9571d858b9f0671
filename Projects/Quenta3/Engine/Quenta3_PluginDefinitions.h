#pragma once
/* The product's load-time tables: its row of the plug-in definition table (the instrument
   "Quenta3", the bundle's only variant) and the modulation-source menus. Every entry point that
   may come first (the engine's constructor, the format wrappers' factories) calls
   Quenta3_initialiseTables; the first call fills the tables, every later call returns at once. No static
   initialiser order across files and no exit handler is relied on. */

#include <cstdint>

inline constexpr uint32_t kQuenta3PluginID = 0x51334D44;  // 'Q3MD'
inline constexpr uint32_t kQuenta3MakerCode = 0x51566658; // 'QVfX'
inline constexpr uint32_t kQuenta3Version = 0x030002;     // 3.0.2
inline constexpr char kQuenta3ProductName[] = "Quenta3";
inline constexpr char kQuenta3MakerName[] = "ostrel";

// Thread-safe and idempotent: the table is complete when the first call returns.
void Quenta3_initialiseTables();
