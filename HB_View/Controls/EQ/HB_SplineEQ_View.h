#pragma once
/* HB_View_SplineEQ ("SplineEQ_View"): a four-band parametric EQ drawn from its own responses. Each band's
   magnitude response (a state-variable bell or shelf at a fixed 48 kHz) is sampled at 202 abscissae,
   resampled to one point per pixel column by HB_NaturalSpline, filled against the zero line, and
   summed into the mixed curve (the sum of the bands' dB responses). Handles drag frequency and gain,
   the wheel over a hovered handle sets Q, a double click resets the gain. Frequencies lie on a fast
   base-2 logarithm; the ports carry pitch (semitones, 0 = 55 Hz), gain (dB) and Q percent. GUI thread only.
 */

#include "Core/Control/HB_FontControl.h"

#include <array>
#include <vector>

class HB_View_SplineEQ : public HB_FontControl
{
  public:
    static constexpr int kBandCount = 8; // the port layout's bands; only the first four have records
    static constexpr int kNumBands = 4;
    static constexpr int kNumPorts = 3 * kBandCount + 3;
    static constexpr int kPortGlobalGain = 3 * kBandCount, kPortSnapshotMorph = kPortGlobalGain + 1,
                         kPortMorphGain = kPortGlobalGain + 2;
    static constexpr int kNumColourSlots = 27;
    enum Type : int32_t
    {
        kBell = 0,
        kLowShelf = 2,
        kHighShelf = 4,
    };
    struct Band
    {
        int32_t type;
        float freq;     // Hz
        float pitch;    // port value: semitones, 0 = 55 Hz
        float gain;     // dB
        float q;        // qMin..qMax
        float qPercent; // port value 0..100
        int32_t id;
    };

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_SplineEQ(HB_ViewMan* viewMan, const HB_Rect* bounds);

    const char* getTypeName() const override { return "SplineEQ_View"; }
    const void* getPortParameterValue(int) override { return nullptr; }
    void setParameterValue(int i, const void* value) override;
    void doubleClick(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>* p, uint32_t modifiers) override;
    void mouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* p, int phase) override;
    bool mouseEnter(vecT<float> previous, vecT<float> point) override;
    void mouseOver(vecT<float> previous, vecT<float> point) override;
    void mouseExit(vecT<float> previous, vecT<float> point) override;
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                            const HB_NativeMenuEntry* item) override;
    void draw(HB_Context* context, const HB_Rect& area) override;

    // The band's curve in plot coordinates (x 0..width, y 0 at the top), its handle centre in control
    // coordinates returned and appended to the handle list.
    virtual vecT<float> computeBandCurve(std::vector<vecT<float>>& points, const Band& band);

    // freqMin in Hz, kept within 10..30000; freqMax in kHz.
    void setRanges(float freqMinHz, float freqMaxKHz, float gainMin, float gainMax, float qMin, float qMax);
    const Band& getBand(int i) const { return mBands[static_cast<size_t>(i)]; }
    const std::vector<vecT<float>>& getHandlePositions() const { return mHandlePositions; }
    const std::vector<std::vector<vecT<float>>>& getBandCurves() const { return mBandCurves; }
    // The mixed curve in plot coordinates, one point per whole x below the width.
    std::vector<vecT<float>> sumBandCurves() const;
    float frequencyToX(float hz) const;
    float gainToY(float dB) const;
    float getGlobalGainShift() const { return mGlobalGainShift; }
    int32_t getHoverIndex() const { return mHovered ? mHoverIndex : -1; }

    static float fastLog2(float x);
    static float fastPow2(float t);

  private:
    float xToFrequency(float x) const;
    float qExponent() const;
    int hitHandle(const vecT<float>& p) const; // -1 when none
    void updatePlot();
    void drawBandCurve(HB_Context* context, const Band& band, HB_Colour* curve, HB_Colour* fill);
    void drawHandle(HB_Context* context, const Band& band, vecT<float> centre, bool hovered);
    void drawFrequencyLabel(HB_Context* context, const Band& band, vecT<float> centre);

    std::array<Band, kNumBands> mBands;
    float mFreqMin = 20.f, mFreqMax = 20000.f, mGainMin = -12.f, mGainMax = 12.f, mQMin = 0.1f, mQMax = 12.f;
    static constexpr float kSampleRate = 48000.f; // for drawing only
    static constexpr float kMargin = 8.f, kHandleRadius = 8.f;
    float mLeft = 0.f, mTop = 0.f, mWidth = 0.f, mHeight = 0.f; // the plot: bounds less the margin
    float mGlobalGainShift = 0.f;                               // px, negative moves the drawing up
    bool mDragging = false, mHovered = false;
    int32_t mDragIndex = -1, mHoverIndex = -1;
    // rebuilt by every draw; the hit tests use the last drawing's handles
    std::vector<std::vector<vecT<float>>> mBandCurves;
    std::vector<vecT<float>> mHandlePositions;
};
