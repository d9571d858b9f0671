#pragma once
// What the colour editor needs of a channel slider in its rows: a rider that shows and edits one
// component of one colour (null colour: the rider shows nothing).

class HB_Colour;
class HB_ViewControl;

class iColourComponentRider
{
  public:
    virtual ~iColourComponentRider() = default;
    // Component 0-3 red, green, blue, alpha, 4 location, 5-7 hue, saturation, value.
    virtual void showColourComponent(HB_ViewControl* owner, HB_Colour* colour, int component, bool highlighted) = 0;
};
