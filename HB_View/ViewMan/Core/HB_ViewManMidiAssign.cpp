// The view manager's share of MIDI learn: the product's assignments read from their file.
#include "ViewMan/Core/HB_ViewMan.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Engine/Midi/HB_AudioManMidiLearn.h"
#include "Engine/Midi/HB_MidiAssignMap.h"
#include "Preferences/HB_PreferencesView.h"

#include <mutex>

void HB_ViewMan::loadMidiAssignments()
{
    const auto path = getMidiAssignPath(mProduct.manufacturer, mProduct.main, mProduct.sub);
    if (!path || !mViewInterface) // without the bridge no line could name its parameter
    {
        HB_STD::debugPrint("ERROR: Can't load MIDI assign file.");
        return;
    }
    if (MidiAssignMap* map = HB_AudioManMidiLearn::getProductMap(mProduct.sub))
        map->readFile(*path, mViewInterface);
}

void HB_ViewMan::reloadMidiAssignFile()
{
    HB_PreferencesView* preferences = getPreferencesView();
    MidiAssignMap* map = preferences ? preferences->getMidiAssignMap() : nullptr;
    if (!map) return;
    const auto path = getMidiAssignPath(mProduct.manufacturer, mProduct.main, mProduct.sub);
    if (path && mViewInterface && map->readFile(*path, mViewInterface)) return;
    std::lock_guard lock(map->getMutex());
    map->setNumberOfMIDIassigns(0);
}
