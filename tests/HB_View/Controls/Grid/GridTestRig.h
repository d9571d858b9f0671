#pragma once
// A module grid in the headless rig, bound to a grid circuit "Grid" whose blocks the bridge keeps
// as the engine does: the grid block, the custom order and the modulator order, each counted as it
// is sent. Modules get ids in the order they are added (0 "VAzad" and 1 "Osc1" come first).

#include "Controls/Grid/HB_View_Grid.h"
#include "Support/NativeMenuRig.h"
#include "Support/ViewTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace gridtest
{

constexpr uint32_t kGridBlockType = 0x504; // complex, grid-block kind
constexpr uint32_t kDataType = 0x4;
constexpr uint32_t kTextType = 0x604;

class GridBridge : public RigBridge
{
  public:
    const void* getParameterValue(int32_t index) override
    {
        if (auto found = blocks.find(index); found != blocks.end()) return found->second.data();
        if (auto found = texts.find(index); found != texts.end()) return found->second.c_str();
        return RigBridge::getParameterValue(index);
    }
    // The lists the test made, by name; the view interface's own otherwise.
    ModulePresetList* getModulePresetList(const std::string& name) override
    {
        if (auto found = presetLists.find(name); found != presetLists.end()) return found->second;
        return RigBridge::getModulePresetList(name);
    }
    void view_setParameter(int32_t index, const void* value) override
    {
        auto found = blocks.find(index);
        if (found == blocks.end())
        {
            RigBridge::view_setParameter(index, value);
            return;
        }
        if (value) std::memcpy(found->second.data(), value, found->second.size());
        ++sends[index];
        HB_View_Interface::view_setParameter(index, value);
    }
    // fill: the byte of an unwritten store (the engine keeps orders of -1)
    int32_t addBlock(const char* name, uint32_t type, size_t size, int32_t module, uint8_t fill = 0)
    {
        HB_parameter p(name, name, type, kUnitGeneric, 0.f, static_cast<float>(size), 0.f);
        const int32_t index = add(p, module, 0.f);
        blocks[index].assign(size, fill);
        return index;
    }

    int32_t addText(const char* name, size_t capacity, std::string text, int32_t module)
    {
        HB_parameter p(name, name, kTextType, kUnitGeneric, 0.f, static_cast<float>(capacity), 0.f);
        const int32_t index = add(p, module, 0.f);
        // the engine's store holds the declared capacity, and readers (an undo step) copy all of it
        text.resize(std::max(text.size(), capacity), '\0');
        texts[index] = std::move(text);
        return index;
    }

    // Gives a module its long name and display group.
    void describeModule(const char* key, const char* longName, int32_t group)
    {
        for (HB_ModuleInfo& module : mModules)
            if (std::strcmp(module.key, key) == 0)
            {
                std::snprintf(module.longName, sizeof module.longName, "%s", longName);
                module.attribute = group;
            }
    }

    std::map<int32_t, std::vector<uint8_t>> blocks;
    std::map<int32_t, std::string> texts;
    std::map<int32_t, int> sends;
    std::map<std::string, ModulePresetList*> presetLists; // borrowed from the test
};

// A grid block of `channels` by `rows` with the named cells; every other cell empty.
struct Cell
{
    int32_t row, channel;
    const char* name;
    uint32_t flags;
};
inline GridStructure makeBlock(int32_t channels, int32_t rows, std::initializer_list<Cell> cells)
{
    GridStructure block{};
    block.tag = GridStructure::kTag;
    block.GridChannels = channels;
    block.GridRows = rows;
    for (const Cell& c : cells)
    {
        GridCell& cell = block.at(c.row, c.channel);
        std::strncpy(cell.name, c.name, sizeof cell.name);
        cell.flags = c.flags;
    }
    return block;
}

struct GridRigOptions
{
    std::vector<std::string> modules = {"Osc2", "Osc3", "Filter1", "Filter2", "Delay1", "Reverb1"};
    std::string properties;   // PROPERTY lines for the grid named "Grid"
    std::string extraSkin;    // lines after the grid's
    std::string colours = "COLOUR name='GridBack' rgba='1c2026ff'\nCOLOUR name='GridBorder' rgba='3a414cff'\n"
                          "COLOUR name='GridModule' rgba='2f4f6fff'\nCOLOUR name='GridModuleBorder' rgba='5f87afff'\n"
                          "COLOUR name='GridSelect' rgba='d08a2eff'\nCOLOUR name='GridOff' rgba='2a2e35ff'\n"
                          "COLOUR name='GridText' rgba='e8eef5ff'\nCOLOUR name='GridTextOff' rgba='7d8693ff'\n"
                          "COLOUR name='GridShade' rgba='f0c040ff'\nCOLOUR name='GridLine' rgba='80c0ffff'\n"
                          "COLOUR name='GridLine2' rgba='80ff9cff'\nCOLOUR name='GridLine3' rgba='ff9c80ff'\n"
                          "COLOUR name='GridLine4' rgba='d89cffff'\nCOLOUR name='GridSide' rgba='ffe060ff'\n";
    bool bindColours = true;
    bool bindOrder = true;
    size_t orderBytes = 512; // the custom order store's declared size (the engine's: 64 cells)
    // the engine's display-group names, as the product registers them
    std::string displayGroups = "Oscillators,Physical Modelling,Reverb & Delay,Filters,Manglers,Mixers & Utilities";
    int width = 220, height = 120;
    HB_Rect bounds{10.f, 10.f, 200.f, 100.f};
};

// A module selector in a scroll view right of a grid in the default bounds, attached to the grid
// (the window must be about 430 wide).
inline std::string selectorSkinLines()
{
    return "CONTROL type='ScrollView' name='Scroll' parent='root' bounds='220 10 200 100'\n"
           "CONTROL type='ModuleSelector' name='Selector' parent='Scroll' bounds='220 10 200 100'\n"
           "PARAMETER control='Selector' port='Grid Structure' module='Grid' parameter='Grid'\n"
           "PARAMETER control='Selector' port='Module Display Groups' module='VAzad' parameter='ModGrps'\n"
           "PARAMETER control='Selector' port='Default Grid Structure' module='Grid' parameter='DefGrid'\n"
           "PROPERTY control='Grid' name='clientModuleSelector' id='1' value='Selector'\n";
}
inline GridRigOptions withSelector(GridRigOptions o = {})
{
    o.extraSkin += selectorSkinLines();
    o.width = 430;
    return o;
}

inline std::string gridColourLines()
{
    const std::pair<const char*, const char*> slots[] = {
        {"0", "GridBack"},      {"1", "GridBorder"}, {"4", "GridText"},      {"5", "GridModule"},
        {"6", "GridModuleBorder"}, {"7", "GridShade"}, {"8", "GridSelect"},   {"9", "GridText"},
        {"10", "GridTextOff"},  {"11", "GridOff"},   {"12", "GridSide"},     {"17", "GridLine"},
        {"18", "GridLine2"},    {"19", "GridLine3"}, {"20", "GridLine4"}};
    std::string lines;
    for (const auto& [slot, colour] : slots)
        lines += std::string("PROPERTY control='Grid' name='colours' id='") + slot + "' value='" + colour + "'\n";
    return lines;
}

struct GridRig
{
    explicit GridRig(const GridRigOptions& o = {})
    {
        char bounds[96];
        std::snprintf(bounds, sizeof bounds, "%g %g %g %g", static_cast<double>(o.bounds.x),
                      static_cast<double>(o.bounds.y), static_cast<double>(o.bounds.w), static_cast<double>(o.bounds.h));
        std::string skin = o.colours + "CONTROL type='Grid' name='Grid' parent='root' bounds='" + bounds + "'\n" +
                           (o.bindColours ? gridColourLines() : "") + o.properties +
                           "PARAMETER control='Grid' port='Grid Structure' module='Grid' parameter='Grid'\n";
        if (o.bindOrder)
            skin += "PARAMETER control='Grid' port='Custom Order' module='Grid' parameter='C-Ord'\n"
                    "PARAMETER control='Grid' port='Mod Order' module='Grid' parameter='M-Ord'\n";
        skin += o.extraSkin;
        ViewTestRig::Options options;
        options.bridge = &bridge;
        options.parameters = [this, o](RigBridge& b) {
            for (const std::string& m : o.modules) b.addModule(m.c_str());
            b.addModule("Grid");
            const int32_t gridModule = static_cast<int32_t>(o.modules.size()) + 2;
            gridIndex = bridge.addBlock("Grid", kGridBlockType, sizeof(GridStructure), gridModule);
            orderIndex = bridge.addBlock("C-Ord", kDataType, o.orderBytes, gridModule, 0xFF);
            modOrderIndex = bridge.addBlock("M-Ord", kDataType, 256, gridModule, 0xFF);
            groupsIndex = bridge.addBlock("GStore", kDataType, 4096, gridModule);
            defaultIndex = bridge.addBlock("DefGrid", kGridBlockType, sizeof(GridStructure), gridModule);
            displayGroupsIndex = bridge.addText("ModGrps", 1024, o.displayGroups, 0);
        };
        rig = std::make_unique<ViewTestRig>(skin, o.width, o.height, options);
        grid = rig->controlAs<HB_View_Grid>("Grid");
    }

    // The engine hands a block to the view, as a loaded preset does.
    void deliver(const GridStructure& block)
    {
        std::memcpy(bridge.blocks[gridIndex].data(), &block, sizeof block);
        grid->setParameterValue(HB_View_Grid::kPortGrid, bridge.blocks[gridIndex].data());
    }
    GridStructure sentBlock()
    {
        GridStructure block{};
        std::memcpy(&block, bridge.blocks[gridIndex].data(), sizeof block);
        return block;
    }
    std::vector<HB_View_Grid::ModuleCoord> sentOrder()
    {
        std::vector<HB_View_Grid::ModuleCoord> pairs(64);
        std::memcpy(pairs.data(), bridge.blocks[orderIndex].data(), 512);
        return pairs;
    }
    int blockSends() { return bridge.sends[gridIndex]; }
    void initialise() { grid->receiveMessage(nullptr, HB_View_Grid::kMessageViewInitialized, 0, nullptr); }
    // The window point in the middle of a cell.
    vecT<float> cellCentre(int32_t row, int32_t channel)
    {
        const HB_Rect r = grid->cellRect({row, channel});
        return {r.x + r.w / 2.f, r.y + r.h / 2.f};
    }

    GridBridge bridge;
    std::unique_ptr<ViewTestRig> rig;
    HB_View_Grid* grid = nullptr;
    int32_t gridIndex = -1, orderIndex = -1, modOrderIndex = -1, groupsIndex = -1, defaultIndex = -1,
            displayGroupsIndex = -1;
};

// The open menu's top entries as the platform lists them, "-" for a separator.
inline std::vector<std::string> openMenu(HB_ViewMan& viewMan)
{
    std::vector<std::string> titles;
    for (int32_t n = 1; n <= viewMan.getNativeMenuCount(); ++n)
    {
        const HB_NativeMenuEntry* e = viewMan.getNativeMenuEntry(n);
        if ((e->flags & 0xFFu) != 0 || (e->flags & kNativeMenuSubMenu)) continue;
        titles.push_back((e->flags & kNativeMenuSeparator) ? "-" : (e->title ? e->title : ""));
    }
    return titles;
}

inline uint32_t menuEntryFlags(HB_ViewMan& viewMan, const char* title)
{
    for (int32_t n = 1; n <= viewMan.getNativeMenuCount(); ++n)
    {
        const HB_NativeMenuEntry* e = viewMan.getNativeMenuEntry(n);
        if (e->title && std::strcmp(e->title, title) == 0) return static_cast<uint32_t>(e->flags);
    }
    ADD_FAILURE() << "no entry " << title;
    return 0;
}
inline bool entryChecked(HB_ViewMan& viewMan, const char* title)
{
    return (menuEntryFlags(viewMan, title) & static_cast<uint32_t>(kNativeMenuChecked)) != 0;
}
inline bool entryEnabled(HB_ViewMan& viewMan, const char* title)
{
    return (menuEntryFlags(viewMan, title) & kNativeMenuDisabled) == 0;
}

// Records message 79 as "+name" (selected) and "-name" (deselected), in order.
class SelectionListener : public viewcoretest::TestControl
{
  public:
    using TestControl::TestControl;
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override
    {
        if (message == HB_View_Grid::kMessageModuleSelected && data)
            heardSelections.push_back((value ? "+" : "-") + std::string(static_cast<const char*>(data)));
        TestControl::receiveMessage(sender, message, value, data);
    }
    std::vector<std::string> heardSelections;
};

} // namespace gridtest
