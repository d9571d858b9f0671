#pragma once
/* The AAX stand-in's editor base and the host's view container, with only what an editor calls:
   the base keeps the effect's parameter object, builds and withdraws the editor as the host sets
   and clears a container, and after a build announces every published parameter once. The
   container records the sizes it was told and hands out its native parent (an X11 window id, 0
   headless). */

#include "Platform/aax/AAX_CEffectParameters.h"

#include <cstdint>
#include <vector>

struct AAX_Point
{
    float vert;
    float horz;
};

class AAX_IViewContainer
{
  public:
    explicit AAX_IViewContainer(uint64_t parent = 0) : mParent(parent) {}
    AAX_Result SetViewSize(const AAX_Point& size)
    {
        sizes.push_back(size);
        return AAX_SUCCESS;
    }
    uint64_t GetPtr() const { return mParent; }
    std::vector<AAX_Point> sizes;

  private:
    uint64_t mParent;
};

class AAX_CEffectGUI
{
  public:
    virtual ~AAX_CEffectGUI() = default;
    // host: keeps the parameter object, then CreateViewContents
    AAX_Result Initialize(AAX_CEffectParameters* effectParameters);
    // host: withdraws a container that is still set
    AAX_Result Uninitialize();
    // host: a container builds the editor and announces every parameter; none withdraws it
    AAX_Result SetViewContainer(AAX_IViewContainer* container);
    virtual AAX_Result GetViewSize(AAX_Point* size) const = 0;
    virtual AAX_Result ParameterUpdated(AAX_CParamID id) = 0;

    AAX_CEffectParameters* GetEffectParameters() const { return mEffectParameters; }
    AAX_IViewContainer* GetViewContainer() const { return mContainer; }
    uint64_t GetViewContainerPtr() const { return mContainer ? mContainer->GetPtr() : 0; }

  protected:
    virtual void CreateViewContents() {}
    virtual void CreateViewContainer() = 0;
    virtual void DeleteViewContainer() = 0;
    virtual AAX_Result UpdateAllParameters();

  private:
    AAX_CEffectParameters* mEffectParameters = nullptr; // borrowed: the effect's
    AAX_IViewContainer* mContainer = nullptr;           // borrowed: the host's
};
