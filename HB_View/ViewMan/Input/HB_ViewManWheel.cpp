// HB_ViewMan: the user's wheel preferences as controls ask for them, and the colours that mark a
// modulation source, found by the source's name with fallbacks and cached for the editor's life.
#include "ViewMan/Core/HB_ViewMan.h"

#include "Core/HB_STD_Log.h"
#include "Core/HB_View_Interface.h"

#include <cctype>
#include <cstring>
#include <exception>

namespace
{

bool preferenceIs(const char* value, const char* option)
{
    return value && std::strcmp(value, option) == 0;
}

// "Osc 12" and "Env_A" give "Osc" and "Env": a trailing number or single letter names one of a family.
std::string shortSourceName(const std::string& name)
{
    const size_t cut = name.find_last_of(" _");
    if (cut == std::string::npos || cut + 1 >= name.size()) return name;
    const std::string tail = name.substr(cut + 1);
    bool digits = true;
    for (char c : tail) digits = digits && std::isdigit(static_cast<unsigned char>(c));
    const bool oneLetter = tail.size() == 1 && std::isalpha(static_cast<unsigned char>(tail[0]));
    return digits || oneLetter ? name.substr(0, cut) : name;
}

} // namespace

int HB_ViewMan::getWheelMode()
{
    const char* value = getPreference("All", "Mouse Wheel Mode", 0);
    return preferenceIs(value, "vertical only") ? 1 : preferenceIs(value, "vertical & horizontal") ? 2 : 0;
}

bool HB_ViewMan::isHorizontalWheelEnabled()
{
    const int mode = getWheelMode();
    return mode == 2 || (mode == 0 && mInput.horizontalWheelDetected);
}

bool HB_ViewMan::isHorizontalScrollInverted(bool scrollBar)
{
    const char* value = getPreference("All", "Scroll Horizontal", 0);
    return preferenceIs(value, "inverted") || (preferenceIs(value, "invert sliders only") && !scrollBar);
}

int HB_ViewMan::getNaturalScrollingMode()
{
    return preferenceIs(getPreference("All", "Natural Scrolling", 0), "only on scrollbar") ? 0 : 2;
}

void HB_ViewMan::applyWheelDirection(int32_t& dx, int32_t& dy)
{
    if (!isWheelDirectionInverted()) return;
    dx = -dx;
    dy = -dy;
}

HB_Colour* HB_ViewMan::getModColour(int32_t parameter, float value)
{
    return getModColourByPrefix(parameter, "ModColour_", value);
}

HB_Colour* HB_ViewMan::getModHighlightColour(int32_t parameter, float value)
{
    return getModColourByPrefix(parameter, "ModHighlightColour_", value);
}

HB_Colour* HB_ViewMan::getModColourByPrefix(int32_t parameter, const char* prefix, float value)
{
    std::string source;
    try
    {
        if (mViewInterface)
            source = mViewInterface->getValueStringForValue(parameter, HB_ParamValue::fromFloat(value), 0).toString();
    }
    catch (const std::exception& error) // a converter's damaged format names no source
    {
        HB_STD::debugPrint("getModColour: %s", error.what());
    }
    // a cached key answers at once; a found colour is cached under the key that found it
    auto lookUp = [this](const std::string& key, HB_Colour*& found)
    {
        if (const auto cached = mModColourCache.find(key); cached != mModColourCache.end())
        {
            found = cached->second;
            return true;
        }
        found = getColour(key.c_str());
        if (found) mModColourCache[key] = found;
        return found != nullptr;
    };
    HB_Colour* colour = nullptr;
    const std::string fullKey = prefix + source;
    if (lookUp(fullKey, colour)) return colour;
    if (const std::string shortName = shortSourceName(source); shortName != source && lookUp(prefix + shortName, colour))
        return colour;
    if (lookUp(std::string(prefix) + "Default", colour)) return colour;
    HB_STD::debugPrint("no ModColour");
    mModColourCache[fullKey] = nullptr;
    return nullptr;
}
