/*
 * Writes the styles of a saved skin as script lines to an open file. writeStylesOfTree walks the
 * control tree and hands each control to writeControlStyle, which collects the values that differ
 * from their defaults and looks for an equal set in the caller's table. A hit writes one STYLE
 * line; a miss first writes the set itself, then appends it to the table. The table must be kept
 * through the whole save, since a style's id is its index there and entries are never moved or
 * removed.
 */
#include "Scripts/HB_ScriptStyles.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Control/HB_ViewControl.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace HB_ScriptStyles
{

namespace
{

// Dereferences d.value, so the caller must rule out null first, as collectChangedProperties does.
bool isChanged(const HB_View_Property::Descriptor& d)
{
    namespace P = HB_View_Property;
    switch (d.type)
    {
    case P::kFloat:
    {
        const float value = *static_cast<const float*>(d.value);
        // NaN compares unequal to everything, itself included; the explicit tests state that a NaN
        // on either side counts as changed.
        return std::isnan(value) || std::isnan(d.defaultValue) || value != d.defaultValue;
    }
    case P::kInteger: return *static_cast<const int32_t*>(d.value) != static_cast<int32_t>(d.defaultValue);
    case P::kText: return static_cast<const char*>(d.value)[0] != '\0';
    // The default is held as a float, and only exactly 1 means true.
    case P::kBoolean: return *static_cast<const bool*>(d.value) != (d.defaultValue == 1.f);
    default: return false;
    }
}

// The three-iterator std::equal reads b as far as a reaches, so the sizes have to be compared
// first.
bool sameSet(const std::vector<ChangedProperty>& a, const std::vector<ChangedProperty>& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](const ChangedProperty& x, const ChangedProperty& y)
                      { return x.type == y.type && x.name == y.name && x.value == y.value; });
}

} // namespace

std::string formatPropertyValue(const HB_View_Property::Descriptor& d)
{
    namespace P = HB_View_Property;
    char text[64] = {};
    switch (d.type)
    {
    case P::kFloat:
        std::snprintf(text, sizeof text, d.precision >= 0.01f ? "%f" : "%.5f",
                      static_cast<double>(*static_cast<const float*>(d.value)));
        return text;
    case P::kInteger:
    {
        const int32_t value = *static_cast<const int32_t*>(d.value);
        // The choice list ends at an empty string. A value outside it, such as 7 with three
        // choices, matches no index and is printed as a number below.
        if (d.choices != nullptr)
            for (int32_t i = 0; d.choices[i][0] != '\0'; ++i)
                if (i == value) return std::string(d.choices[i], strnlen(d.choices[i], 32));
        std::snprintf(text, sizeof text, "%d", value);
        return text;
    }
    case P::kText:
        // Reading stops at the buffer's capacity even if no zero byte is found there.
        return std::string(static_cast<const char*>(d.value),
                           strnlen(static_cast<const char*>(d.value), static_cast<size_t>(std::max(d.textCapacity, 1))));
    case P::kBoolean: return *static_cast<const bool*>(d.value) ? "YES" : "NO";
    default: return {};
    }
}

std::vector<ChangedProperty> collectChangedProperties(iView_PropertyInterface& object)
{
    HB_View_Property::Descriptor descriptors[HB_View_Property::kMaxDescriptors];
    // Keeps the loop inside the array whatever count the object reports.
    const int count = std::clamp(object.getProperties(descriptors), 0, HB_View_Property::kMaxDescriptors);
    std::vector<ChangedProperty> changed;
    for (int i = 0; i < count; ++i)
        if (descriptors[i].value != nullptr && isChanged(descriptors[i]))
            changed.push_back({descriptors[i].type, descriptors[i].name, formatPropertyValue(descriptors[i])});
    return changed;
}

void writeControlStyle(std::vector<Style>& table, HB_ViewControl& control, FILE* file)
{
    const uint32_t edit = control.getEditFlags();
    if ((edit & HB_ViewControl::kEditDisposal) || !(edit & HB_ViewControl::kEditMode) || !control.isOutputEnabled() ||
        std::strcmp(control.getName(), "editRootControl") == 0)
        return;
    std::vector<ChangedProperty> changed = collectChangedProperties(control);
    if (changed.empty()) return;
    for (size_t n = 0; n < table.size(); ++n)
        if (sameSet(table[n].properties, changed))
        {
            ++table[n].useCount;
            std::fprintf(file, "\nSTYLE control='%s' style='%s' id='%d'", control.getName(), table[n].name.c_str(),
                         static_cast<int>(n));
            return;
        }
    std::fprintf(file, "\nADD_STYLE of='%s'", control.getName());
    // Only the written value is cut to 255 characters; the table keeps it whole for comparing.
    for (const ChangedProperty& property : changed)
        std::fprintf(file, "\nS_PROPERTY style='%s' name='%s' id='0' value='%s'", control.getName(),
                     property.name.c_str(), property.value.substr(0, 255).c_str());
    // The size before the push_back below is the index the new style gets, so this line has to
    // come first.
    std::fprintf(file, "\nSTYLE control='%s' style='%s' id='%d'", control.getName(), control.getName(),
                 static_cast<int>(table.size()));
    table.push_back({std::move(changed), 1, control.getName()});
}

void writeStylesOfTree(std::vector<Style>& table, HB_ViewControl* first, FILE* file)
{
    for (HB_Tree* node = first; node != nullptr; node = node->getNextSibling())
    {
        if (auto* control = dynamic_cast<HB_ViewControl*>(node)) writeControlStyle(table, *control, file);
        if (auto* child = dynamic_cast<HB_ViewControl*>(node->getFirstChild())) writeStylesOfTree(table, child, file);
    }
}

} // namespace HB_ScriptStyles
