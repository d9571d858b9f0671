// The view manager's side of the key focus and of MIDI learn: which control the keyboard edits,
// and the product's MIDI-learn assignments read from their file.
#include "ViewMan/HB_ViewMan.h"

#include "Core/HB_STD_Log.h"
#include "Core/HB_View_Interface.h"
#include "Engine/HB_AudioManMidiLearn.h"
#include "Engine/HB_MidiAssignMap.h"

#include <cstring>

bool HB_ViewMan::isKeyControlEnabled()
{
    const char* value = getPreference("AllViews", "KeyControl", 0);
    return value && std::strcmp(value, "YES") == 0;
}

void HB_ViewMan::setKeyFocus(HB_ViewControl* control)
{
    HB_ViewControl* old = mMouseControl;
    mMouseControl = mRootControl ? control : nullptr;
    if (old && old != mMouseControl && old->hasKeyFocusMarker()) old->invalidate();
    if (!mMouseControl || old == mMouseControl) return;
    if (isKeyControlEnabled() && !(mMouseControl->getEditFlags() & HB_ViewControl::kEditMode))
        mMouseControl->showFirstPortValue();
    mMouseControl->showBoundsInfo();
}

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
