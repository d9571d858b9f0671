#pragma once
/* Controller layout pages: named pages of named sections of parameters that an engine can offer
   a wrapper for the host's remote controls and controller pages. The engine fills a list of
   pages on request; the wrappers decide page sizes and what to show. Plain values, copied freely;
   each class may be derived from (virtual destructor) but has no other virtual operation. */

#include "Core/Params/HB_Types.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

class HB_ControllerLayoutParameter
{
  public:
    HB_ControllerLayoutParameter(std::string name, const HB_parameter& info)
        : mName(std::move(name)), mInfo(info)
    {
    }
    // An empty slot: a place on the page that controls nothing.
    explicit HB_ControllerLayoutParameter(std::string name) : mName(std::move(name)) {}
    HB_ControllerLayoutParameter(const HB_ControllerLayoutParameter&) = default;
    HB_ControllerLayoutParameter& operator=(const HB_ControllerLayoutParameter&) = default;
    virtual ~HB_ControllerLayoutParameter();

    const std::string& getName() const { return mName; }
    // A copy of the description (paramNumber addresses the parameter), so a page outlives the
    // engine's table; null for an empty slot.
    const HB_parameter* getParamInfo() const { return mInfo ? &*mInfo : nullptr; }

  private:
    std::string mName;
    std::optional<HB_parameter> mInfo;
};

class HB_ControllerLayoutPageSection
{
  public:
    HB_ControllerLayoutPageSection(std::string name, std::vector<HB_ControllerLayoutParameter> parameters)
        : mName(std::move(name)), mParameters(std::move(parameters))
    {
    }
    HB_ControllerLayoutPageSection(const HB_ControllerLayoutPageSection&) = default;
    HB_ControllerLayoutPageSection(HB_ControllerLayoutPageSection&&) = default;
    HB_ControllerLayoutPageSection& operator=(const HB_ControllerLayoutPageSection&) = default;
    HB_ControllerLayoutPageSection& operator=(HB_ControllerLayoutPageSection&&) = default;
    virtual ~HB_ControllerLayoutPageSection();

    const std::string& getName() const { return mName; }
    const std::vector<HB_ControllerLayoutParameter>& getParameters() const { return mParameters; }

  private:
    std::string mName;
    std::vector<HB_ControllerLayoutParameter> mParameters;
};

class HB_ControllerLayoutPage
{
  public:
    HB_ControllerLayoutPage(std::string name, std::vector<HB_ControllerLayoutPageSection> sections)
        : mName(std::move(name)), mSections(std::move(sections))
    {
    }
    HB_ControllerLayoutPage(const HB_ControllerLayoutPage&) = default;
    HB_ControllerLayoutPage(HB_ControllerLayoutPage&&) = default;
    HB_ControllerLayoutPage& operator=(const HB_ControllerLayoutPage&) = default;
    HB_ControllerLayoutPage& operator=(HB_ControllerLayoutPage&&) = default;
    virtual ~HB_ControllerLayoutPage();

    const std::string& getName() const { return mName; }
    const std::vector<HB_ControllerLayoutPageSection>& getSections() const { return mSections; }

  private:
    std::string mName;
    std::vector<HB_ControllerLayoutPageSection> mSections;
};
