#pragma once
/* The mapping between the product's tags and the NKS vocabularies, filled by the tags
   description from the tags database's NKS tables and owned by it. Every name going in or out is
   first resolved against the description (by name, then alternative name), so an alternative
   name maps like the tag itself; names that do not resolve add nothing and find nothing.
   Polymorphic: owners destroy it through this base. Filled once while the description loads,
   then only read. */

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace HB_Tags
{
class Description;
class TagGroup;
} // namespace HB_Tags

// (type, sub-type) of NKS, or (category, sub-category) of the product's tags.
using NKS_Pair = std::pair<std::string, std::string>;
using NKS_Names = std::vector<std::string>;

// Replaces the name by the tag's own name when the group holds it by name or alternative name.
bool resolveTag(std::string& name, const HB_Tags::TagGroup* group);
// The category as a group (by name, then alternative name) and the sub-category as its tag; the
// category is replaced even when the sub-category is not found.
bool resolveCategory(std::string& category, std::string& subCategory, const HB_Tags::Description& tags);

class NKS_Mapping
{
  public:
    virtual ~NKS_Mapping() = default;

    // The category types, then the mono ones for a preset whose features hold the "Features"
    // group's "Mono" tag by its own name, else the poly ones.
    virtual std::vector<NKS_Pair> getTypes(const NKS_Pair& category, const NKS_Names& features,
                                           const NKS_Names& characters,
                                           const HB_Tags::Description& tags) const = 0;
    virtual NKS_Names getCategoryModes(const NKS_Pair& category, const NKS_Names& features,
                                       const NKS_Names& characters,
                                       const HB_Tags::Description& tags) const = 0;
    virtual NKS_Names getFeatureModes(const std::string& feature, const NKS_Names& features,
                                      const NKS_Names& characters,
                                      const HB_Tags::Description& tags) const = 0;
    virtual NKS_Names getCharacterModes(const std::string& character, const NKS_Names& features,
                                        const NKS_Names& characters,
                                        const HB_Tags::Description& tags) const = 0;
    virtual std::vector<NKS_Pair> getPreDefinedTypes() const = 0;
    virtual NKS_Names getPreDefinedModes() const = 0;

    // Map type 0 category, 1 mono, 2 poly; any other adds nothing.
    virtual void addType(int32_t mapType, const std::string& category, const std::string& subCategory,
                         const std::string& type, const std::string& subType,
                         const HB_Tags::Description& tags) = 0;
    virtual void addFeatureMode(const std::string& feature, const std::string& mode,
                                const HB_Tags::TagGroup* featuresGroup) = 0;
    virtual void addCharacterMode(const std::string& character, const std::string& mode,
                                  const HB_Tags::TagGroup* characterGroup) = 0;
    virtual void addCategoryMode(const std::string& category, const std::string& subCategory,
                                 const std::string& mode, const HB_Tags::Description& tags) = 0;
    virtual void addPreDefinedType(const std::string& type, const std::string& subType) = 0;
    virtual void addPreDefinedMode(const std::string& mode) = 0;
};

class NKS_DefaultMapping : public NKS_Mapping
{
  public:
    std::vector<NKS_Pair> getTypes(const NKS_Pair& category, const NKS_Names& features,
                                   const NKS_Names& characters,
                                   const HB_Tags::Description& tags) const override;
    NKS_Names getCategoryModes(const NKS_Pair& category, const NKS_Names& features,
                               const NKS_Names& characters, const HB_Tags::Description& tags) const override;
    NKS_Names getFeatureModes(const std::string& feature, const NKS_Names& features,
                              const NKS_Names& characters, const HB_Tags::Description& tags) const override;
    NKS_Names getCharacterModes(const std::string& character, const NKS_Names& features,
                                const NKS_Names& characters, const HB_Tags::Description& tags) const override;
    std::vector<NKS_Pair> getPreDefinedTypes() const override { return mFixedTypes; }
    NKS_Names getPreDefinedModes() const override { return mFixedModes; }

    void addType(int32_t mapType, const std::string& category, const std::string& subCategory,
                 const std::string& type, const std::string& subType,
                 const HB_Tags::Description& tags) override;
    void addFeatureMode(const std::string& feature, const std::string& mode,
                        const HB_Tags::TagGroup* featuresGroup) override;
    void addCharacterMode(const std::string& character, const std::string& mode,
                          const HB_Tags::TagGroup* characterGroup) override;
    void addCategoryMode(const std::string& category, const std::string& subCategory, const std::string& mode,
                         const HB_Tags::Description& tags) override;
    void addPreDefinedType(const std::string& type, const std::string& subType) override
    {
        mFixedTypes.emplace_back(type, subType);
    }
    void addPreDefinedMode(const std::string& mode) override { mFixedModes.push_back(mode); }

  private:
    using TypeMap = std::map<NKS_Pair, std::vector<NKS_Pair>>;

    std::array<TypeMap, 3> mCategoryTypes; // by map type: category, mono, poly
    std::map<std::string, NKS_Names> mFeatureModes;
    std::map<std::string, NKS_Names> mCharacterModes;
    std::map<NKS_Pair, NKS_Names> mCategoryModes;
    std::vector<NKS_Pair> mFixedTypes;
    NKS_Names mFixedModes;
};
