// The view manager's share of MIDI learn: the product's assignments read from their file.
#include "ViewMan/HB_ViewMan.h"

#include "Core/HB_STD_Log.h"
#include "Core/HB_View_Interface.h"
#include "Engine/HB_AudioManMidiLearn.h"
#include "Engine/HB_MidiAssignMap.h"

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
