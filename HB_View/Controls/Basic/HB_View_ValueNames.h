#pragma once
// The value text of every whole value of an integer parameter, minimum to maximum, as the editor
// shows it: the lists of the knobs' value menus and the rotary switch's steps.

#include "Model/HB_ValueToString.h"

#include <vector>

class HB_View_Interface;
struct HB_parameter;

// Empty without a bridge or a parameter.
std::vector<HB_ValueToString::ValueName> getValueNames(HB_View_Interface* bridge, const HB_parameter* parameter);
