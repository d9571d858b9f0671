// The view manager's side of a control's edit menu: what the menu asks of the editor as a whole.

#include "ViewMan/HB_ViewMan.h"

#include "Core/HB_STD_Log.h"

void HB_ViewMan::getParameterInfo(HB_ViewControl* control, int32_t module)
{
    HB_STD::debugPrint("getParameterInfo: no default controls for module %d in '%s'", module,
                       control ? control->getName() : "");
}
