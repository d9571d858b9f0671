#pragma once
/* HB_View_ValueDisplay: the control type "ValueDisplay". It shows the value of the parameter on its
   one port (a meter, a float or a text parameter) as text, or as the frame of a film-strip
   graphic. A meter, whose value moves without telling anyone, is polled on the GUI timer; any other
   parameter's value comes with the value message (setParameterValue). It redraws only when the
   value moved. GUI thread only. */

#include "Core/Control/HB_FontControl.h"

#include <string>

class HB_View_ValueDisplay : public HB_FontControl
{
  public:
    enum TextFormat : int32_t
    {
        kFormatNone,        // the number with the decimal places
        kFormatGeneric,     // the parameter's own value text
        kFormatAlternative, // the value in one of the parameter's alternative units
        kFormatSeconds,     // a time in s, below one second in ms
    };
    enum ColourSlot : int
    {
        kColourBackground,
        kColourBorder,
        kColourText,
        kNumColourSlots,
    };
    enum GraphicSlot : int
    {
        kGraphicBackground,
        kGraphicValue,
        kNumGraphicSlots,
    };

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_ValueDisplay(HB_ViewMan* viewMan, const HB_Rect* bounds);

    const char* getTypeName() const override { return "ValueDisplay"; }
    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    int getProperties(HB_View_Property::Descriptor* descriptors) override { return getPropertyDescriptors(descriptors); }
    bool connectParameterPort(int i, const HB_parameter* parameter) override;
    void timer() override;
    bool timerRestsWhileHidden() const override { return true; } // it only polls what it shows
    void setParameterValue(int i, const void* value) override;
    void draw(HB_Context* context, const HB_Rect& area) override;
    void outputProperties(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    void preferenceChanged(const char* key, const char* value) override;
    bool handlesPreference(const char*) override { return true; }
    int32_t performEditMenu(vecT<float> point, bool popUp) override;

    std::string getDisplayText();

    int32_t getTextFormat() const { return mTextFormat; }
    bool hasAlternativeUnit() const { return mAlternativeUnitSet; }
    int32_t getAlternativeUnit() const { return mAlternativeUnit; }
    // The film-strip position of the shown value; 0 while the range is empty.
    float getGraphicPosition() const;

  private:
    // Takes the polled parameter's current value; a redraw when it moved.
    void takeValue(const HB_parameter& parameter);
    void checkFormat(const HB_parameter* parameter);
    std::string valueText(const HB_parameter& parameter);

    float mMinimum = 0.f;
    float mMaximum = 0.f;
    float mDefault = 0.f;
    float mShownValue = 0.f;
    int32_t mDecimalPlaces = 0;
    int32_t mTextFormat = kFormatNone;
    int32_t mAlternativeUnit = 0;
    bool mAlternativeUnitSet = false;
};
