#pragma once
/* HB_Colour: a named straight (not premultiplied) RGBA colour of the editor. Skins keep their
   colours in the view manager's colour tree; controls and shapes borrow pointers to them, the
   drawing context paints with them, and the script writer stores them as COLOUR and COL_ELEMENT
   lines. A colour with children is a gradient: element 0 is the colour itself, elements 1..n-1
   its children, each placed at a location in 0..1, running along one of eight directions.

   Three packings that are not interchangeable:
   - script word 0xRRGGBBAA, straight, each field trunc(channel x 255) (setRGBAHex, "rgba");
   - premultiplied bytes in memory order red, green, blue, alpha: the context's pixel format;
   - hexadecimal text of the premultiplied bytes (toHexText); setFromHexText reads straight bytes.
   GUI thread only. */

#include "Core/Objects/HB_GuiObject.h"
#include "Drawing/HB_PathGeometry.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

class HB_Colour : public HB_GuiObject
{
  public:
    static constexpr uint32_t kFlagColour = 0x2000;
    static constexpr int kMessageWriteScript = 40; // data: the open FILE*

    using Bytes = std::array<uint8_t, 4>; // premultiplied, red first

    HB_Colour();                                      // "plain colour", opaque black, temporary
    explicit HB_Colour(const uint32_t& premulPixel);  // read as premultiplied bytes, red in the low byte
    HB_Colour(HB_ViewMan* viewMan, const char* name); // "GRADIENT" asks for a generated gradient name
    HB_Colour(HB_ViewMan* viewMan, const char* name, uint32_t scriptWordRGBA);
    HB_Colour(const HB_Colour& source, HB_ViewMan* viewMan); // "Copy of ...", with the elements
    HB_Colour(const HB_Colour&) = delete;
    HB_Colour& operator=(const HB_Colour&) = delete;
    ~HB_Colour() override;

    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;

    virtual void incrementUseCount() { ++mUseCount; }
    virtual int getUseCount() const { return mUseCount; }
    virtual bool isGradient() const { return getFirstChild() != nullptr; }
    virtual bool isGradientElement() const { return getParent() != nullptr; }
    virtual int getNumElements() const { return getNumChildren() + 1; }
    virtual HB_Colour* getElement(int i);
    const HB_Colour* getElement(int i) const { return const_cast<HB_Colour*>(this)->getElement(i); }
    virtual void setFromGradient(const HB_Colour* source, float position, float alphaScale);
    virtual void setLocation(float location) { mLocation = location; }
    virtual float getLocation() const { return mLocation; }
    virtual void setGradientType(int direction) { mGradientType = direction; }
    virtual int getGradientType() const { return mGradientType; }
    virtual void getGradientAxis(const HB_Rect& rect, vec2* start, vec2* end) const;
    virtual void setFromPremultipliedBytes(const uint8_t bytes[4]);
    virtual void setFromHexText(const char* text);
    virtual std::string toHexText() const;
    virtual Bytes getPremultipliedBytesAt(float position) const;
    virtual Bytes getPremultipliedBytes() const;
    virtual void updateHSV();
    virtual void applyHSV();
    virtual void shiftHSV(float hue, float saturation, float value);
    virtual void applyAdjustments(float exposure, float offset, float gamma, float hue, float saturation,
                                  float value);
    virtual void copyFrom(const HB_Colour* source, bool withElements);
    virtual void tintWith(const HB_Colour* tint);
    virtual void setRGBAHex(uint32_t scriptWordRGBA);
    virtual void setRGBA8(int r, int g, int b, int a);
    virtual void setRGBA(float r, float g, float b, float a);
    virtual void getRGBA(float* r, float* g, float* b, float* a) const;
    virtual void unpremultiply();
    virtual void multiplyAlpha(float factor);
    virtual void outputColour(FILE* file);
    virtual bool hasTransparency(bool includeSiblings) const;
    virtual float getRed() const { return mRed; }
    virtual float getGreen() const { return mGreen; }
    virtual float getBlue() const { return mBlue; }
    virtual float getAlpha() const { return mAlpha; }
    // The channel an inspector slider edits: 0 red, 1 green, 2 blue, 3 alpha, 4 location, 5 hue
    // (degrees), 6 saturation, 7 value; any other number is red.
    float* getComponentPointer(int component);

    bool isTemporary() const { return mTemporary; }
    void setTemporary(bool temporary) { mTemporary = temporary; } // a lasting colour paints as a gradient
    float getHue() const { return mHue; }
    float getSaturation() const { return mSaturation; }
    float getValue() const { return mValue; }

    static bool isSameColour(const HB_Colour& a, const HB_Colour& b);
    // The six-sector conversions updateHSV and applyHSV use (hue in degrees; 360 or more counts as 0).
    static void rgbToHSV(float r, float g, float b, float* hue, float* saturation, float* value);
    static void hsvToRGB(float hue, float saturation, float value, float* r, float* g, float* b);
    // The process-wide counter that numbers generated names.
    static int32_t getNameCounter();

  private:
    void takeConstructionName(HB_ViewMan* viewMan, const char* name, bool gradientName);
    HB_Colour* nextElement() const;

    int32_t mUseCount = 0;
    float mRed = 0.f, mGreen = 0.f, mBlue = 0.f, mAlpha = 1.f;
    float mHue = 0.f;          // degrees, 0 <= hue < 360, valid after updateHSV
    float mSaturation = 0.f;   // 0..1, valid after updateHSV
    float mValue = 0.f;        // 0..1, valid after updateHSV
    float mLocation = 0.f;     // as a gradient stop, 0..1
    bool mTemporary = true;    // made without a view manager: the context paints a copy
    int32_t mGradientType = 0; // 0..7, written as "rotation"
};
