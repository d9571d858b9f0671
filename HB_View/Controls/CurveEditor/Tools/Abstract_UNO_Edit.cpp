/*
 * Offers the plain arrow and no hint for every hit kind.
 */
#include "Controls/CurveEditor/Tools/Abstract_UNO_Edit.h"

const char* Abstract_UNO_Edit::getCursorAndHint(int32_t /*hitKind*/, std::string& cursorName)
{
    cursorName = "System.Arrow";
    return nullptr;
}
