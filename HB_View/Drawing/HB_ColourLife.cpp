/*
 * Maps a colour's address to a shared pointer owned by this table alone, so erasing the entry in
 * expire makes the weak tokens handed out for that colour read as expired.
 */
#include "Drawing/HB_ColourLife.h"

#include "Drawing/HB_Colour.h"

#include <unordered_map>

namespace HB_ColourLife
{

namespace
{

std::unordered_map<const HB_Colour*, std::shared_ptr<char>>& tokens()
{
    static std::unordered_map<const HB_Colour*, std::shared_ptr<char>> table;
    return table;
}

} // namespace

std::weak_ptr<void> getToken(const HB_Colour& colour)
{
    std::shared_ptr<char>& token = tokens()[&colour];
    if (!token) token = std::make_shared<char>(0);
    return token;
}

void expire(const HB_Colour* colour)
{
    auto& table = tokens();
    if (!table.empty()) table.erase(colour);
}

void setStoredHSV(HB_Colour& colour, float hue, float saturation, float value)
{
    // The channels are read first and written back last, because the route through black
    // overwrites them.
    float r, g, b, a;
    colour.getRGBA(&r, &g, &b, &a);
    // black stores hue, saturation and value 0; the shift then lands on the values exactly
    colour.setRGBA(0.f, 0.f, 0.f, a);
    colour.updateHSV();
    colour.shiftHSV(hue, saturation, value);
    colour.setRGBA(r, g, b, a);
}

} // namespace HB_ColourLife
