#pragma once
/* OstrelParameter: one engine parameter (a copy of its HB_parameter record) as a VST3 parameter,
   with the engine's conversions between normalised and plain values and its number texts. Built
   on the stack for each question the controller or the block asks; it never outlives the call. */

#include "Core/Params/HB_Types.h"
#include "Platform/vst3/Vst3Base.h"

class HB_IParameterProvider;

class OstrelParameter : public Steinberg::Vst::Parameter
{
  public:
    explicit OstrelParameter(const HB_parameter& record);
    // id below 100000: a published id; else the internal index id - 100000. valid() tells whether
    // the provider knew it.
    OstrelParameter(HB_IParameterProvider& provider, uint32_t id);

    bool valid() const { return known; }
    const HB_parameter& record() const { return parameter; }

    void toString(Steinberg::Vst::ParamValue x, Steinberg::String128 string) const override;
    bool fromString(const Steinberg::char16* string, Steinberg::Vst::ParamValue& x) const override;
    Steinberg::Vst::ParamValue toPlain(Steinberg::Vst::ParamValue x) const override;
    Steinberg::Vst::ParamValue toNormalized(Steinberg::Vst::ParamValue v) const override;
    virtual bool isAutomatable() const;

    // The conversion and the id without building the adapter (the block's per-change path).
    static double plainOf(const HB_parameter& p, double x);
    static uint32_t idOf(const HB_parameter& p);
    // The record an id names (below 100000 published, else internal id - 100000), or null.
    static const HB_parameter* recordOf(HB_IParameterProvider& provider, uint32_t id);

  private:
    void build();

    HB_parameter parameter{"", "", 0};
    bool known = false;
};

// The engine parameter's normalised value of a plain one (0 for an empty range), and back
// (single precision, as the engine keeps values).
double HB_VST3_normalize(const HB_parameter& p, double plain);
double HB_VST3_denormalize(const HB_parameter& p, double x);
