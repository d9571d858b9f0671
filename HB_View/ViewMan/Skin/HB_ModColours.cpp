/*
 * Finds the colour for a modulation source by turning the parameter value into its text and trying
 * keys from the most specific to the general one. For "Osc 12" these are "ModColour_Osc 12",
 * "ModColour_Osc" and "ModColour_Default". Found colours are borrowed pointers kept in mCache, so
 * forgetAll() has to run when a colour goes.
 */
#include "ViewMan/Skin/HB_ModColours.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Interface/HB_View_Interface.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <cctype>
#include <exception>

namespace
{

// "Osc 12" and "Env_A" give "Osc" and "Env": a trailing number or single letter names one of a family.
std::string shortSourceName(const std::string& name)
{
    // "Low Pass" stays whole because its tail is neither a number nor one letter, as does a name
    // that ends in a separator.
    const size_t cut = name.find_last_of(" _");
    if (cut == std::string::npos || cut + 1 >= name.size()) return name;
    const std::string tail = name.substr(cut + 1);
    bool digits = true;
    for (char c : tail) digits = digits && std::isdigit(static_cast<unsigned char>(c));
    const bool oneLetter = tail.size() == 1 && std::isalpha(static_cast<unsigned char>(tail[0]));
    return digits || oneLetter ? name.substr(0, cut) : name;
}

} // namespace

HB_Colour* HB_ModColours::get(int32_t parameter, float value)
{
    return getByPrefix(parameter, "ModColour_", value);
}

HB_Colour* HB_ModColours::getHighlight(int32_t parameter, float value)
{
    return getByPrefix(parameter, "ModHighlightColour_", value);
}

HB_Colour* HB_ModColours::getByPrefix(int32_t parameter, const char* prefix, float value)
{
    // Stays empty without a bridge or after an exception; the lookup then tries the bare prefix
    // and goes on to "Default".
    std::string source;
    try
    {
        if (HB_View_Interface* bridge = mViewMan.getViewInterface())
            source = bridge->getValueStringForValue(parameter, HB_ParamValue::fromFloat(value), 0).toString();
    }
    catch (const std::exception& error) // a converter's damaged format names no source
    {
        HB_STD::debugPrint("getModColour: %s", error.what());
    }
    // a cached key answers at once; a found colour is cached under the key that found it
    auto lookUp = [this](const std::string& key, HB_Colour*& found)
    {
        // A cached null also returns true, which ends the search with no colour and skips the
        // fallbacks.
        if (const auto cached = mCache.find(key); cached != mCache.end())
        {
            found = cached->second;
            return true;
        }
        found = mViewMan.getColour(key.c_str());
        if (found) mCache[key] = found;
        return found != nullptr;
    };
    HB_Colour* colour = nullptr;
    const std::string fullKey = prefix + source;
    if (lookUp(fullKey, colour)) return colour;
    if (const std::string shortName = shortSourceName(source); shortName != source && lookUp(prefix + shortName, colour))
        return colour;
    if (lookUp(std::string(prefix) + "Default", colour)) return colour;
    HB_STD::debugPrint("no ModColour");
    // Stored only after all the fallbacks failed, so the next call for this source neither
    // searches nor logs again.
    mCache[fullKey] = nullptr;
    return nullptr;
}
