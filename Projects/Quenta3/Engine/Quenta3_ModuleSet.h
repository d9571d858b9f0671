#pragma once
/* The product's module set as data: the 54 rows of modules that Quenta3_AudioMan::createModules
   builds, in tree order, and the factory registry that builds each row's class by name.

   Rows name their class by the key the registry knows it under (the class name, e.g.
   "Quenta3_Oscillator"). A class that is not registered yet (a module still being written) is skipped
   with one log line per row; the rows that exist keep the table's order, so the tree order and the
   order of the modulation sources stay the table's as modules arrive. Registering a class is one
   line in Quenta3_ModuleSet.cpp's factory list (or a call to Quenta3_ModuleFactory::add).

   Threads: the registry is filled on first use and read while an engine builds its modules, on
   the main thread; add and remove take its mutex. */

#include <cstdint>
#include <vector>

class HB_AudioMan;
class HB_AudioObject;

enum class Quenta3_Container : uint8_t
{
    kMainLoop,
    kVoiceCircuit,
    kModGraph,
    kVoiceGrid,
    kFXGrid,
};

inline constexpr int32_t kQuenta3NoExplicitGroup = -2; // the container's group stays
inline constexpr uint32_t kQuenta3RowNoActiveSwitch = 0x1;
inline constexpr uint32_t kQuenta3RowPresets = 0x2;        // joins the module-preset list
inline constexpr uint32_t kQuenta3RowAliasFirstOnly = 0x4; // only the row's first member gets the aliases

struct Quenta3_ModuleRow
{
    int32_t row;             // 1 .. 54
    const char* factoryKey;  // the registry's key: the class name
    const char* namePattern; // "LFO%d: LFO %d" (the number twice), or a fixed name
    int32_t first;           // number of the first member; 0 for a fixed name
    int32_t count;           // members
    Quenta3_Container container;
    int32_t group;          // explicit group, or kQuenta3NoExplicitGroup
    int32_t category;       // editor category index, -1 none
    uint32_t flags;         // kQuenta3Row...
    int32_t argument;       // the class's integer argument (voice-grid flag, grid rows, mapper mode)
    const char* aliases[2]; // patterns with %d for the member's number, or null

    // The instance name of member k (0-based) into out (32 bytes).
    void memberName(int32_t k, char (&out)[32]) const;
};

// What a factory is given besides the engine and the instance name.
struct Quenta3_ModuleArgs
{
    int32_t index = 0;                                           // 0-based member of the row ("Osc3" is 2)
    int32_t argument = 0;                                        // the row's argument
    const std::vector<HB_AudioObject*>* presetModules = nullptr; // for the module-preset link
};

using Quenta3_ModuleFactoryFn = HB_AudioObject* (*)(HB_AudioMan* engine, const char* name,
                                                    const Quenta3_ModuleArgs& args);

class Quenta3_ModuleFactory
{
  public:
    // Registers (or replaces) the factory of a class key.
    static void add(const char* key, Quenta3_ModuleFactoryFn factory);
    static void remove(const char* key);
    // The factory of a key, or null when the class is not built yet.
    static Quenta3_ModuleFactoryFn find(const char* key);
};

// The table, in creation order.
const std::vector<Quenta3_ModuleRow>& Quenta3_moduleTable();

// The six editor categories, in index order.
inline constexpr const char* kQuenta3Categories[] = {
    "Oscillators", "Physical Modelling", "Reverb & Delay", "Filters", "Manglers", "Mixers & Utilities"};
