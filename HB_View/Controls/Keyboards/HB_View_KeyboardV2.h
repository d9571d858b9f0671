#pragma once
/* HB_View_KeyboardV2: the editor's on-screen piano keyboard, control type "KeyboardV2". It plays
   notes with the mouse (a key on "InternalKey", then a velocity from the click height on
   "InternalVel"; velocity 0 releases), shows the keys the engine reports held ("KeyPressed", 16
   bytes, bit n = MIDI note n) with one image per pitch class, and stops everything from its
   context menu. It also edits a set of twelve pitch classes on "QuantizeBits" (bit k = pitch class
   k, 0 = C): through round marks at the foot of its first octave, or, when that port is the only
   display port bound (note-set mode), as a one-octave selector whose keys toggle pitch classes.
   A table of fifteen scales fills the set from a clicked pitch class.

   Files: HB_View_KeyboardV2.cpp (layout, timer, drawing, menus, script),
   HB_View_KeyboardV2Playing.cpp (key at a point, velocity, press, glissando, release, context
   menu, "Stop All Notes", scales). GUI thread only. */

#include "Core/Control/HB_ViewControl.h"

#include <array>
#include <cstdint>

class HB_View_KeyboardV2 : public HB_ViewControl
{
  public:
    enum Port : int
    {
        kPortKeyMeter,      // "KeyMeter": a key number, polled
        kPortVelMeter,      // "VelMeter": a velocity 0..127, polled
        kPortInternalKey,   // "InternalKey": the key the mouse sends
        kPortInternalVel,   // "InternalVel": its velocity; 0 releases
        kPortKeyPressed,    // "KeyPressed": the pressed-key block
        kPortQuantizeBits,  // "QuantizeBits": the pitch-class set
        kPortParameterMode, // "ParameterMode": 0 a new note releases the last, 1 nudges the velocity
        kNumPorts,
    };
    enum ColourSlot : int
    {
        kColourBackground,
        kColourBorder,
        kColourValue,
        kColourQuantize, // the marks; opaque red without it
        kNumColourSlots,
    };
    enum GraphicSlot : int
    {
        kGraphicBackground,
        kGraphicValue,
        kGraphicHandle,
        kGraphicTopC,     // "key_wp": the pressed top C, and the reference of the image layout
        kGraphicPressedC, // "key_cp" .. "key_hp": one pressed image per pitch class
        kNumGraphicSlots = kGraphicPressedC + 12,
    };
    static constexpr int kFirstNote = 36;
    static constexpr size_t kKeyBytes = 16; // bit n of byte n / 8: MIDI note n
    using KeySet = std::array<uint8_t, kKeyBytes>;
    static_assert(sizeof(KeySet) == 16);
    struct Scale
    {
        char name[32];
        char pattern[32]; // steps "H" (1), "W" (2), a digit 2..9 multiplying the next, "-" between
    };
    static constexpr int kNumScales = 15;
    static const Scale kScales[kNumScales];

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_KeyboardV2(HB_ViewMan* viewMan, const HB_Rect* bounds);

    const char* getTypeName() const override { return "KeyboardV2"; }
    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    int getProperties(HB_View_Property::Descriptor* descriptors) override
    {
        return getPropertyDescriptors(descriptors);
    }
    bool canWriteScript() const override { return true; }
    bool connectParameterPort(int i, const HB_parameter* parameter) override;
    const void* getPortParameterValue(int i) override;
    void setParameterValue(int i, const void* value) override;
    void timer() override;
    bool timerRestsWhileHidden() const override { return true; } // it only polls what it shows
    void draw(HB_Context* context, const HB_Rect& area) override;
    void drawLockMarker(HB_Context* context, const HB_Rect& rect) override;
    void boundsChanged() override;
    void outputControl(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    void addEditMenuItems(int32_t menu) override;
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                            const HB_NativeMenuEntry* item) override;

    // --- playing (HB_View_KeyboardV2Playing.cpp) ---
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    void doubleClick(const vecT<float>* p, uint32_t modifiers) override { mouseDown(p, modifiers); }
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>* p, uint32_t modifiers) override;
    int32_t performContextMenu(vecT<float> p, uint32_t flags);
    int keyAtPoint(vecT<float> p) const;
    // 0 at the top edge, 127 at the foot of a white key (the black-key zone for a black key).
    int velocityAtPoint(vecT<float> p, int note) const;
    void stopAllNotes();
    void applyScale(int row);
    // The pitch-class bits of a step pattern from root; a pattern that leaves the octave or does
    // not close it is logged and applied with the positions it reached.
    static int32_t pitchClassesOf(const char* pattern, size_t capacity, int root);

    // --- layout ---
    void updateLayout();
    bool isNoteSetMode();

    // --- state others read ---
    int getWhiteKeyCount() const { return mWhiteKeyCount; }
    int getKeyCount() const { return mKeyCount; }
    int getWhites() const { return mWhites; }
    int getBlacks() const { return mBlacks; }
    int getOctaves() const { return mOctaves; }
    float getWhiteWidth() const { return mWhiteWidth; }
    float getOctaveWidth() const { return mOctaveWidth; }
    float getJustWhite() const { return mJustWhite; }
    int32_t getQuantizeBits() const { return mQuantizeBits; }
    int32_t getControlMode() const { return mControlMode; }
    int32_t getMarkKey() const { return mMarkKey; }
    float getVelocity(int note) const;
    bool isShown(int note) const { return test(mShownKeys, note); }
    const HB_Rect& getMarkRect(int pitchClass) const
    {
        return mMarkRects[static_cast<size_t>(pitchClass % 12)];
    }

  private:
    static bool test(const KeySet& set, int note);
    void countKeys();
    void drawKey(HB_Context* context, int note, const KeySet& pressed, bool noteSet, uint32_t markRGBA);
    void drawPlainKey(HB_Context* context, int pitchClass, const HB_Rect& r, bool pressed);
    void drawTopKey(HB_Context* context, const KeySet& pressed);
    void printCounts() const;
    float blackHeight(int pitchClass) const;
    HB_Rect keyRect(int note) const;
    void send(int port, float v);
    void releaseMouseNote();
    float parameterMode();
    void playAt(vecT<float> p, int note); // one glissando step
    void toggleControlMode();

    // GUI thread only, like everything the control holds.
    float mKeyMeter = 60.f;
    float mVelMeter = 64.f;
    float mInternalKey = 0.f; // the MIDI note last sent by the mouse
    float mInternalVel = 0.f;
    float mRelHeightSeparation = 0.f; // used only strictly between 0 and 1
    int32_t mNumKeys = 61;
    float mWhiteWidth = 0.f, mBlackWidth = 0.f;
    std::array<float, 12> mKeyOffsets{}; // left edge of each pitch class inside its octave
    int32_t mWhites = 0, mBlacks = 0, mOctaves = 0;
    float mJustWhite = 0.f; // depth of the black-key zone below the top edge
    KeySet mShownKeys{};
    KeySet mAllKeys{};
    KeySet mSuppressedKeys{}; // shown at a "Stop All Notes": hidden until the engine lets them go
    // ticks the timer found nothing new: at kQuietTicksBeforeSleep it sleeps on the engine's words
    static constexpr int kQuietTicksBeforeSleep = 30;
    int mQuietTicks = 0;
    float mGraphicScale = 1.f;
    int32_t mWhiteKeyCount = 0;
    int32_t mKeyCount = 61;
    float mOctaveWidth = 0.f;
    std::array<float, 5> mBlackPositions{0.13f, 0.30f, 0.55f, 0.71f, 0.87f}; // C#, D#, F#, G#, A#
    int32_t mControlMode = 1; // 1: the mouse-up releases the played note
    std::array<float, 128> mVelocities{};
    float mVelocityEffectOnAlpha = 0.f;
    bool mQuantizeConnected = false; // never cleared
    int32_t mQuantizeBits = 0xFF5;
    std::array<HB_Rect, 12> mMarkRects{};
    int32_t mMarkKey = -1;
};
