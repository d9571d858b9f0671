/*
 * Loads a MIDI assign file through a view manager and checks what arrives in the product's map.
 * The rig points the user folders at a temporary one, gives the bridge the parameter that the
 * file's line names, and empties the map. A test writes the file first, then loads it and reads
 * the map back through the rig.
 */
#include "ViewMan/Core/HB_ViewMan.h"

#include "Engine/Midi/HB_AudioManMidiLearn.h"
#include "Engine/Midi/HB_MidiAssignMap.h"
#include "Support/ViewCoreTestRig.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using viewcoretest::floatParameter;
using viewcoretest::TableBridge;

namespace
{

// Its modules say they hold parameters, as the engine's do once built.
struct MidiAssignBridge : TableBridge
{
    MidiAssignBridge()
    {
        for (HB_ModuleInfo& module : mModules)
            module.hasParameters = 1;
    }
};

// The map comes from a static lookup and is not owned here, so assignments could carry over into
// another test. It is therefore emptied both on entry and on exit, with its mutex held.
struct MidiAssignRig
{
    MidiAssignRig() : xdg(temp.path())
    {
        cut = bridge.add(floatParameter("Cut", 0.f, 10.f), 1, 1.f);
        map = HB_AudioManMidiLearn::getProductMap(HB_ProcessDescription{}.sub);
        std::lock_guard<std::mutex> hold(map->getMutex());
        map->setNumberOfMIDIassigns(0);
    }
    ~MidiAssignRig()
    {
        std::lock_guard<std::mutex> hold(map->getMutex());
        map->setNumberOfMIDIassigns(0);
    }
    void writeAssignFile(const char* text) const
    {
        const HB_ProcessDescription product;
        const auto path = getMidiAssignPath(product.manufacturer, product.main, product.sub);
        // A failed ASSERT leaves only this function; the calling test carries on.
        ASSERT_TRUE(path);
        std::filesystem::create_directories(path->parent_path());
        std::ofstream(*path) << text;
    }

    // The temporary folder comes first because xdg is built from its path, and it is removed after
    // the members declared below it.
    TempFolder temp;
    ScopedXdgFolders xdg;
    MidiAssignBridge bridge;
    int32_t cut;
    MidiAssignMap* map;
};

TEST(HB_ViewManMidiAssign, TheAssignFileFillsTheProductsMap)
{
    MidiAssignRig rig;
    // "Osc1:Cut" has to resolve to the index kept in rig.cut, and the 20 after the colon becomes
    // the controller.
    rig.writeAssignFile("1:20=Osc1:Cut, normal, 0, Encoder127, No\n");
    HB_ViewMan viewMan(&rig.bridge, 0, nullptr);
    viewMan.loadMidiAssignments();
    ASSERT_EQ(rig.map->getNumberOfMIDIassigns(), 1);
    const auto assign = rig.map->findAssignForParameter(rig.cut);
    ASSERT_TRUE(assign);
    EXPECT_EQ(assign->controller, 20);
}

TEST(HB_ViewManMidiAssign, WithoutTheBridgeNothingIsReadAndTheFailureIsLogged)
{
    MidiAssignRig rig;
    rig.writeAssignFile("1:20=Osc1:Cut, normal, 0, Encoder127, No\n");
    HB_ViewMan viewMan; // no engine side: no line could name its parameter
    LogCapture log;
    viewMan.loadMidiAssignments();
    EXPECT_TRUE(log.contains("ERROR: Can't load MIDI assign file."));
    EXPECT_EQ(rig.map->getNumberOfMIDIassigns(), 0);
}

} // namespace
