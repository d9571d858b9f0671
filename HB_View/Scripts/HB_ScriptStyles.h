#pragma once
/* Styles of a saved skin: the properties that controls changed from their defaults, condensed so
   that controls sharing one set name one style. Each control in edit mode (and saved) writes a
   STYLE line naming the first style equal to its changed set, after an ADD_STYLE with S_PROPERTY
   lines when its set is new. Sets are equal when kinds, names and printed values agree in order;
   texts compare whole, so a control never takes another's text on reload. GUI thread only. */

#include "Core/Objects/HB_GuiObject.h"

#include <cstdio>
#include <string>
#include <vector>

class HB_ViewControl;

namespace HB_ScriptStyles
{

struct ChangedProperty
{
    int32_t type;
    std::string name;
    std::string value; // as formatPropertyValue prints it, uncut
};

struct Style
{
    std::vector<ChangedProperty> properties;
    int32_t useCount = 1;
    std::string name; // the control that first had the set
};

// "%f" (or "%.5f" below a resolution of 0.01), a choice's name or "%d", the text, "YES"/"NO".
std::string formatPropertyValue(const HB_View_Property::Descriptor& descriptor);
// The descriptors whose value differs from the default (texts: any non-empty one), in order.
std::vector<ChangedProperty> collectChangedProperties(iView_PropertyInterface& object);
void writeControlStyle(std::vector<Style>& table, HB_ViewControl& control, FILE* file);
// The control, its descendants and its following siblings with theirs, depth first.
void writeStylesOfTree(std::vector<Style>& table, HB_ViewControl* first, FILE* file);

} // namespace HB_ScriptStyles
