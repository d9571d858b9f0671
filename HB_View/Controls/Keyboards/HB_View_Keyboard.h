#pragma once
/* HB_View_Keyboard: the simpler on-screen keyboard, control type "Keyboard": 61 keys from MIDI
   note 36 drawn as outline strokes. A click latches one note (key on "InternalKey", velocity from
   the click height on "InternalVel") until the same or another key is clicked; a click on a key the
   engine reports held releases it. The engine's held keys ("KeyPressed", 16 bytes, bit n = note n)
   show through pressed-key images; the key meter's note gets a thick bottom stroke.
   GUI thread only. */

#include "Core/Control/HB_ViewControl.h"

#include <array>
#include <cstdint>

class HB_View_Keyboard : public HB_ViewControl
{
  public:
    enum Port : int
    {
        kPortKeyMeter,    // "KeyMeter": a key number, polled
        kPortVelMeter,    // "VelMeter": a velocity, polled
        kPortInternalKey, // "InternalKey": the key the mouse sends
        kPortInternalVel, // "InternalVel": its velocity; 0 releases
        kPortKeyPressed,  // "KeyPressed": the pressed-key block
        kNumPorts,
    };
    enum ColourSlot : int
    {
        kColourBackground,
        kColourBorder,
        kColourValue, // not drawn
        kNumColourSlots,
    };
    enum GraphicSlot : int
    {
        kGraphicBackground,
        kGraphicValue,
        kGraphicHandle,   // not drawn
        kGraphicTopC,     // "key_wp": the pressed top C
        kGraphicPressedC, // "key_cp" .. "key_hp": one pressed image per pitch class
        kNumGraphicSlots = kGraphicPressedC + 12,
    };
    static constexpr int kFirstNote = 36;
    static constexpr size_t kPressedKeyBytes = 16; // bit n of byte n / 8: MIDI note n held
    using PressedKeys = std::array<uint8_t, kPressedKeyBytes>;
    static_assert(sizeof(PressedKeys) == 16);

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_Keyboard(HB_ViewMan* viewMan, const HB_Rect* bounds);

    const char* getTypeName() const override { return "Keyboard"; }
    const void* getPortParameterValue(int i) override;
    void setParameterValue(int i, const void* value) override;
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    void doubleClick(const vecT<float>* p, uint32_t modifiers) override { mouseDown(p, modifiers); }
    bool mouseDrag(const vecT<float>* /*p*/, uint32_t /*modifiers*/) override { return false; }
    void mouseUp(const vecT<float>* p, uint32_t modifiers) override { mouseDrag(p, modifiers); }
    void timer() override;
    bool timerRestsWhileHidden() const override { return true; } // it only polls what it shows
    void draw(HB_Context* context, const HB_Rect& area) override;
    void boundsChanged() override;
    void addEditMenuItems(int32_t menu) override;
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                            const HB_NativeMenuEntry* item) override;

    // The key under a point and the velocity its height gives: 128 at the top edge, 1 at the bottom.
    struct Hit
    {
        int note;
        int velocity;
    };
    Hit keyAt(vecT<float> p) const;
    bool isShownHeld(int note) const;
    int getWhites() const { return mWhites; }
    int getBlacks() const { return mBlacks; }
    float getKeyMeterValue() const { return mKeyMeter; }

  private:
    void drawOutlines(HB_Context* context);
    void drawPressedKeys(HB_Context* context);

    float mKeyMeter = 60.f;
    float mVelMeter = 64.f;
    float mInternalKey = 0.f;
    float mInternalVel = 0.f;
    int32_t mNumKeys = 61;
    float mWhiteWidth = 0.f, mBlackWidth = 0.f, mOctaveWidth = 0.f;
    std::array<float, 12> mKeyEdges{};
    int32_t mWhites = 0, mBlacks = 0, mOctaves = 0;
    float mJustWhite = 0.f;
    PressedKeys mShownKeys{};
};
