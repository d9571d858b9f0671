#pragma once
/* The preferences one editor window offers and listens to: their defaults and menu options, the
   skin choice "DefaultSkin" (with two skins or more), what the editor does when one changes
   (animations, the wheel focus, the graphics gamma, the skin), the audio preferences relayed to
   the engine, and the wheel timeouts read at set-up. The view manager owns it; it reads and writes
   the preferences through the view manager. GUI thread only. */

#include "Preferences/HB_PreferencesView.h"

#include <array>
#include <cstdint>
#include <vector>

class HB_ViewMan;

class HB_EditorPreferences : public HB_View_IPreferenceListener
{
  public:
    explicit HB_EditorPreferences(HB_ViewMan& viewMan) : mViewMan(viewMan) {}

    // The skin choice (with two skins or more) and the table of the editor's preferences, in order.
    void providePreferenceDescriptors(std::vector<const HB_PreferenceDescriptor*>& descriptors) override;
    // Defaults for unset preferences, their menu options, the listeners, and the engine asked for
    // the audio preferences' values.
    void setUp();
    void preferenceChanged(const char* key, const char* value) override;
    bool handlesPreference(const char* key) override;
    void unregisterListeners();
    // 0..4 as the "Graphics Gamma" preference; an index above 4 counts as 2 (neutral).
    void setGraphicsGamma(int32_t index);
    int32_t getGraphicsGamma();

    int32_t getAnimationMode() const { return mAnimationMode; }
    int32_t getWheelFocusMode() const { return mWheelFocusMode; }
    float getMouseWheelTimeout() const { return mWheelTimeout; }
    float getTouchPadWheelTimeout() const { return mTouchPadWheelTimeout; }

  private:
    void applyAnimationMode(const char* value);
    void applyWheelFocus(const char* value);
    const HB_PreferenceDescriptor* findAudioDescriptor(const char* key) const;

    HB_ViewMan& mViewMan;
    HB_PreferenceDescriptor mSkinDescriptor{};
    std::vector<std::array<char, 32>> mSkinOptions;
    int32_t mAnimationMode = 2;
    int32_t mWheelFocusMode = 0;
    float mWheelTimeout = 0.4f;
    float mTouchPadWheelTimeout = 0.4f;
};
