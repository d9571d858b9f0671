#pragma once
/* HB_AAX_ViewInterface: the editor's bridge when it reaches its engine through the AAX effect
   parameters. Automatable parameters travel as normalised values under their AAX identifiers
   (with touch and release around a drag); tables, private and complex parameters through the
   custom-data blocks. Host changes come back through the GUI container's parameter notices.
   Main thread only. */

#include "Core/Interface/HB_View_Interface.h"

#include <cstdint>
#include <type_traits>
#include <vector>

class AAX_CEffectGUI;
class HB_AAX_Parameters;
struct HB_ProcessDescription;

class HB_AAX_ViewInterface : public HB_View_Interface
{
  public:
    explicit HB_AAX_ViewInterface(HB_AAX_Parameters* effectParameters, AAX_CEffectGUI* gui = nullptr);
    ~HB_AAX_ViewInterface() override;

    const HB_parameter* getParamInfo(int32_t index, bool byPublishedId) override;
    int32_t getNumParameters() override { return parameterCount; }
    int32_t getNumParametersOf(bool automatableOnly) override
    {
        return automatableOnly ? getNumAutomatable() : parameterCount;
    }
    void Initialize(HB_ViewMan* viewMan) override;
    HB_AudioMan* getAudioMan() override { return engineAddress; }
    // Tells the host's container the editor's new size.
    void resize(float width, float height) override;
    void view_setParameter(int32_t index, const void* value) override;
    const void* getParameterValue(int32_t index) override;
    using HB_View_Interface::getParameterValue;
    void setParameterGesture(int32_t index, bool begin) override;
    // Value texts of display unit Custom and of alternative units come from the engine through
    // the custom data; an empty text when refused or for an unknown parameter.
    HB_ValueToString::ValueString getCustomValueString(int32_t index, float value,
                                                       int32_t alternative) override;
    HB_ValueToString::ValueString getConvertedValue(int32_t index, float value, int32_t unit,
                                                    int32_t alternative) override;
    // The engine's process description through the custom data; false when refused.
    bool getProcessDescription(HB_ProcessDescription* out);
    // Unregisters from the effect parameters and frees the tables; the object stays usable as empty.
    void releaseNativeConnections();

    // A value as the host's normalised form: its place in minimum..maximum, limited to 0..1;
    // 0 for an empty range.
    static double normalise(const HB_parameter& info, float value);
    static float denormalise(const HB_parameter& info, double normalised);

  private:
    bool fetchBlock(uint32_t block, std::vector<uint8_t>& out, const char* refusal);
    HB_ValueToString::ValueString remoteValueText(uint32_t block, int32_t index, float value, int32_t unit,
                                                  int32_t alternative);

    HB_AAX_Parameters* effectParameters; // borrowed: the effect's
    AAX_CEffectGUI* gui;                 // borrowed: the container that made this interface
    int32_t parameterCount = 0;
    // the effect's records as delivered, kept as bytes: a damaged record is never copy-constructed
    std::vector<std::aligned_storage_t<sizeof(HB_parameter), alignof(HB_parameter)>> parameterTable;
    float valueCell = 0.f;
    std::vector<uint8_t> complexBuffer; // grows, never shrinks
    HB_AudioMan* engineAddress = nullptr;
};
