#pragma once
// What a control offers the colour palette for dropping palette items on it: the palette asks
// first, with the kind of the dragged item ("Colour" for a colour), then drops the object.

class HB_GuiObject;

class iInternalPaletteDrag
{
  public:
    virtual ~iInternalPaletteDrag() = default;
    virtual bool acceptsPaletteDrag(const char* kind) = 0;
    virtual void performPaletteDrop(HB_GuiObject* object, const char* kind) = 0;
};
