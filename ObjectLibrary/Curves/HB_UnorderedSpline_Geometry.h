#pragma once
/* HB_UnorderedSpline_Geometry: the curves of one oscillator or envelope module, held as complex
   parameters.

   Parameters by local index: 0 the pre-listen curve, 1..N the curves, N+1..N+G the guides,
   N+G+1 the curve positions (N entries of position and flags). Editor, presets and host state
   exchange each curve as one 9328-byte UnoSpline::Array through the parameter manager; every
   write arrives in setParameterComplex. The module has no audio processing and no data block.

   Curves and the pre-listen curve cross to the audio thread through an HB_VersionedCopy each;
   guides stay with the parameter threads. Records from outside are untrusted: a write of the
   wrong size is refused, a curve or guide is repaired before it is stored or published (point
   count limited to the slots, X non-decreasing from 0, Y in 0..1, non-finite values removed,
   sanitize), so the audio thread only ever reads whole, repaired records.

   The owner polls takeCurvesChanged before rendering and then reads positions and curves. */

#include "Core/Objects/HB_VersionedCopy.h"
#include "Core/Params/HB_Types.h"
#include "Curves/UNO_ModuleDescriptor.h"
#include "Curves/UnoSpline_Array.h"
#include "Model/HB_AudioObject.h"
#include "Model/HB_PageMapping.h"

#include <atomic>
#include <cstdint>
#include <memory>

class HB_UnorderedSpline_CurveMorphBase;

class HB_UnorderedSpline_Geometry : public HB_AudioObject
{
  public:
    // One entry of the positions parameter, 8 bytes as stored and as the editor reads it.
    using CurvePosition = CurveEntry;
    static constexpr uint32_t kPositionUsed = CurveEntry::kUsed; // takes part in morphing
    static constexpr uint32_t kPositionSelected =
        CurveEntry::kSelected; // selected in the editor's curve strip
    static constexpr int32_t kCurveBytes = static_cast<int32_t>(sizeof(UnoSpline::Array));

    // What every curve and guide holds by default.
    enum class DefaultShape
    {
        Curves,  // a falling first curve, triangles after it
        Envelope // every one the envelope shape
    };

    // numCurves >= 2 (the positions default names two curves), numGuides >= 0. The defaults are
    // built once, here.
    HB_UnorderedSpline_Geometry(HB_AudioMan* owner, const char* name, int32_t numCurves, int32_t numGuides,
                                DefaultShape defaults = DefaultShape::Curves);
    ~HB_UnorderedSpline_Geometry() override;

    int32_t getVoiceDataSize() override { return 0; }
    int32_t getDataSize() override { return 0; }
    // A shared descriptor, renamed for the asked index: valid until the next call, one thread at
    // a time.
    const HB_parameter* getParamInfo(int32_t index) override;
    // getParameterPointer stays the base's (none) for every index, guides included: the parameter
    // manager would otherwise copy an unchecked record of any size into the guide before asking
    // the module. Reads go through getParameterData.
    void* getParameterData(int32_t index) override;
    void setParameterComplex(int32_t index, const void* data, int32_t size) override;
    bool setComplexParameterDefault(int32_t index) override;

    // The curve morph that reads this geometry (main thread, not owned, may be null): positions
    // stored on the main thread, these included, have their morph records built before the audio
    // thread can see them.
    void setPreparedMorph(HB_UnorderedSpline_CurveMorphBase* morph) noexcept;

    virtual void markCurvesChanged() noexcept;
    // Returns the flag and clears it; read the positions and curves after this.
    virtual bool takeCurvesChanged() noexcept;

    // --- audio thread: no allocation, no lock, no wait ---
    // Curve 0..N-1. False when out is not a whole record (writes kept landing, or a bad index);
    // the change mark is then set again so that the next block tries once more.
    bool tryReadCurve(int32_t curve, UnoSpline::Array& out) noexcept;
    // Curve 0..N-1; {0, 0} for a bad index.
    CurvePosition getCurvePosition(int32_t curve) const noexcept;

    int32_t getNumCurves() const { return mNumCurves; }
    int32_t getNumGuides() const { return mNumGuides; }
    const HB_VersionedCopy<UnoSpline::Array>& getPreListenBuffer() const { return mPreListen; }
    const HB_VersionedCopy<UnoSpline::Array>& getCurveBuffer(int32_t curve) const
    {
        return mCurves[static_cast<size_t>(curve)];
    }

  private:
    enum class Kind
    {
        PreListen,
        Curve,
        Guide,
        Positions,
        None
    };
    Kind kindOf(int32_t index) const noexcept;
    int32_t positionsIndex() const noexcept { return mNumCurves + mNumGuides + 1; }
    void storeGuide(int32_t guide, const UnoSpline::Array& record);
    void storePositions(const void* data);
    void preparePositions(const void* data) noexcept;
    void storePosition(int32_t curve, CurvePosition entry) noexcept;

    // parameter threads: pre-listen and curves are written here, read on the audio thread
    HB_VersionedCopy<UnoSpline::Array> mPreListen;
    HB_PageMapping::MappedArray<HB_VersionedCopy<UnoSpline::Array>> mCurves;
    // parameter threads only
    HB_PageMapping::MappedArray<UnoSpline::Array> mGuides;
    // parameter threads store, the audio thread loads: one CurvePosition per word (atomic_ref)
    std::unique_ptr<uint64_t[]> mPositions;
    // set by writers after storing, taken by the audio thread before reading
    std::atomic<bool> mCurvesChanged{false};
    const int32_t mNumCurves;
    const int32_t mNumGuides;
    // set at construction
    const bool mEnvelopeDefaults;
    // main thread
    HB_UnorderedSpline_CurveMorphBase* mPreparedMorph = nullptr;
};
