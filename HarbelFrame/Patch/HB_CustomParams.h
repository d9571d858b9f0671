#pragma once
/* The published-parameter table: which parameter a host sees under which published ID.

   Hosts address automatable parameters by published IDs 0..P-1. Without further data ID k is
   automation index k (the manager orders automatable parameters by revision, so later additions
   come last). A text file in the maker's machine-wide application-support folder,
   "com.<manufacturer>.<sub>.publicparams.txt", may pin parameters to chosen IDs and give them
   display names; every ID the file leaves open goes to the next unpinned parameter in automation
   order, so a host's saved automation keeps pointing at the same parameters when new ones are
   added. One line reads  <id>:<module key>:<parameter key>"<display name>"  (at most 63
   characters; IDs expected ascending without gaps).

   The engine builds the table once per instance record (setup, then createCrossReference) and
   every engine of that record applies it to its parameter manager. Built and read on the thread
   that engages the engine; read-only afterwards. */

#include "Core/Objects/HB_Object.h"

#include <cstdint>
#include <vector>

class HB_AudioMan;
class HB_ParaMan;
struct HB_parameter;

// One automatable parameter of the table; indexed by automation index.
class ParamTableItem : public HB_Object
{
  public:
    static constexpr int kNameSize = 24; // display name and key text, terminator included

    int32_t publishedID = -1; // -1 until assigned
    int32_t automationIndex = 0;
    char displayName[kNameSize] = {};
    char keyText[kNameSize] = {}; // "module key:parameter key", written when assigned
    int32_t assignedAutomationIndex = -1;
    int32_t parameterIndex = -1; // engine-wide
};

class CustomParamTable : public HB_Object
{
  public:
    static constexpr int kMaxLineChars = 63;
    static constexpr int kMaxKeyChars = 8;       // module key (before its colon) and parameter key
    static constexpr int kAppliedNameChars = 22; // long names the manager takes from the table

    CustomParamTable(); // empty: P 0, no items
    CustomParamTable(const CustomParamTable&) = delete;
    CustomParamTable& operator=(const CustomParamTable&) = delete;
    ~CustomParamTable() override;

    const char* getName() const override { return "CustomParamTable"; }

    // Sizes the table for the engine's automatable parameters, every ID unassigned.
    void setup(HB_AudioMan& engine);
    // Reads the published-parameter file when there is one, then gives every open ID the next
    // unpinned parameter in automation order.
    void createCrossReference(HB_AudioMan& engine);

    // Engine-wide index of the parameter published under id (-1 unassigned); an id outside
    // 0..P-1 is logged and answers 0.
    int32_t getInternalIDFromPublished(int32_t publishedID) const;
    // Display name of the item published under id; null for an unassigned or unknown id.
    const char* getPublishedName(int32_t publishedID) const;

    int32_t getNumPublished() const { return mCount; }            // P
    const ParamTableItem* getItem(int32_t automationIndex) const; // null outside 0..P-1

    // The parameter manager's side: its automation list entry i becomes the parameter of ID i,
    // that record's published number i, and a display name its long name (cut to 22). IDs past
    // the smaller of the two counts keep the manager's own order.
    void applyToManager(HB_ParaMan& manager) const;

  private:
    void release();
    void readFile(HB_AudioMan& engine);
    void readLines(HB_AudioMan& engine, const char* text);
    void readLine(HB_AudioMan& engine, const char* line, int32_t& previous);
    void pinParameter(HB_AudioMan& engine, int32_t id, const char* token, const char* name);
    void fillGaps(HB_AudioMan& engine);
    void assign(int32_t id, int32_t item, int32_t parameter, const char* moduleKey, const char* parameterKey);

    // build thread
    int32_t mCount = 0; // P
    std::vector<ParamTableItem> mItems;
    int32_t* mPublishedToItem = nullptr;      // tracked, P entries, -1 unassigned
    int32_t* mPublishedToParameter = nullptr; // tracked, P entries, -1 unassigned
};
