#pragma once
/* The fixed-band EQ views: "EQ6_View" (six bands) and "EQView" (four bands). Each draws two drawing-aid
   curves over 101 points, 2 px apart from the inset: the modulated values the engine uses ("Meter") and
   the set values ("Value"); every band adds one shape primitive (bell, shelf, pass or band-pass slope)
   at its frequency (0..100, one point per unit), with twice its gain in pixels as the amount and its Q
   or slope (0..100) as the width. Handles drag frequency and gain; a right or control press drags Q;
   the gain handle at the right edge drags the output gain. The views hold no DSP and read the engine
   only through their ports. GUI thread only.

   Both share HB_View_FixedBandEQ; the subclasses give the band count and the per-class tables. */

#include "Core/Control/HB_ViewControl.h"

#include <array>
#include <vector>

class HB_View_FixedBandEQ : public HB_ViewControl
{
  public:
    static constexpr int kNumPointsPerCurve = 101;
    static constexpr float kInset = 10.f; // left edge to the first point; top margin of the drag mapping
    enum ColourSlot : int
    {
        kColourBackground,
        kColourBorder,
        kColourValue,
        kColourMeter,
        kNumColourSlots,
    };
    enum class Shape
    {
        None,
        Peak,
        LowShelf,
        HighShelf,
        LowPass,
        HighPass,
        BandPass,
    };

    const void* getPortParameterValue(int i) override;
    void setParameterValue(int i, const void* value) override;
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>* p, uint32_t modifiers) override;
    void timer() override;
    // Hidden, the timer only keeps the modulated curve current, unless something watches one of
    // the modulated ports.
    bool timerRestsWhileHidden() const override { return !anyPortWatched(modulatedPort(0), modePort()); }
    void draw(HB_Context* context, const HB_Rect& area) override;
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                            const HB_NativeMenuEntry* item) override;
    int32_t performEditMenu(vecT<float> point, bool popUp) override;
    HB_ViewControl* getWheelTarget() override { return nullptr; } // the wheel is not used

    // Shape operations: each adds its y offsets (pixels, screen y down) to the points; amount in
    // pixels, width the Q or slope value 0..100. Writes outside 0..count-1 are skipped and logged.
    virtual void addPeakShape(vecT<float>* points, int32_t count, float position, float amount, float width);
    virtual void addLowShelfShape(vecT<float>* points, int32_t count, float position, float amount,
                                  float width);
    virtual void addHighShelfShape(vecT<float>* points, int32_t count, float position, float amount,
                                   float width);
    virtual void addLowPassShape(vecT<float>* points, int32_t count, float position, float amount,
                                 float width);
    virtual void addHighPassShape(vecT<float>* points, int32_t count, float position, float amount,
                                  float width);
    virtual void addBandPassShape(vecT<float>* points, int32_t count, float position, float amount,
                                  float width);

    int getBandCount() const { return mBands; }
    int32_t getEQMode() const { return mEQMode; }
    int32_t getSelectedHandle() const { return mSelected; }
    // The shape band b (0-based) takes in the given mode.
    Shape shapeOfBand(int32_t mode, int band) const;
    // The 101 points of a curve: modulated values when `modulated`, set values otherwise.
    void buildCurve(bool modulated, vecT<float>* points);
    // Where a band's handle (0..N-1) or the gain handle (N) is drawn; empty when its graphic is.
    HB_Rect getHandleDrawRect(int handle);
    // Port numbers, from the band count.
    int freqPort(int band) const { return band; }
    int gainPort(int band) const { return mBands + band; }
    int qPort(int band) const { return 2 * mBands + band; }
    int outputGainPort() const { return 3 * mBands; }
    int modulatedPort(int setPort) const { return 3 * mBands + 1 + setPort; }
    int modePort() const { return 6 * mBands + 2; }

  protected:
    HB_View_FixedBandEQ(HB_ViewMan* viewMan, const HB_Rect* bounds, int bands);
    // The class-wide paste buffer: the set values of ports 0..3N; empty until the first Copy.
    virtual std::vector<float>& pasteBuffer() = 0;
    // The mode entries of the context menu after "EQ" (none in the six-band view).
    virtual void addModeEntries(HB_Menu::Menu& menu) = 0;
    void addModeEntry(HB_Menu::Menu& menu, const char* title, int32_t mode, bool ticked);
    void sendMode(int32_t mode);

    // GUI thread: the last value of every port but "EQ Mode" (set values, then modulated ones)
    std::array<float, 38> mValues{};
    int32_t mEQMode = 0;

  private:
    bool hitsHandle(int handle, const vecT<float>& p);
    bool showContextMenu(const vecT<float>& p);
    void copyValues();
    void pasteValues();
    void clearValues();
    void drawCurve(HB_Context* context, const vecT<float>* points);

    const int mBands;
    int32_t mSelected = -1; // -1 none, 0..N-1 a band, N the gain handle
    bool mQDrag = false;
    float mLastMouseY = 0.f;                              // the y that relative drags measure from
    std::array<vecT<float>, kNumPointsPerCurve> mCurve{}; // the set-value curve, rebuilt at every draw
};

class HB_View_EQ6_View : public HB_View_FixedBandEQ
{
  public:
    static constexpr int kBands = 6;
    static constexpr int kNumPorts = 6 * kBands + 3;
    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_EQ6_View(HB_ViewMan* viewMan, const HB_Rect* bounds);
    const char* getTypeName() const override { return "EQ6_View"; }

  protected:
    std::vector<float>& pasteBuffer() override;
    void addModeEntries(HB_Menu::Menu& menu) override;
};

class HB_View_EQView : public HB_View_FixedBandEQ
{
  public:
    static constexpr int kBands = 4;
    static constexpr int kNumPorts = 6 * kBands + 3;
    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_EQView(HB_ViewMan* viewMan, const HB_Rect* bounds);
    const char* getTypeName() const override { return "EQView"; }

  protected:
    std::vector<float>& pasteBuffer() override;
    void addModeEntries(HB_Menu::Menu& menu) override;
};
