#pragma once
// Converts patch texts written by a related product of the framework while they are read: renames
// module keys and parameter keys, tells whether parameters the text leaves out get their defaults,
// and rewrites values by rules once the text is loaded. A product derives from HB_PresetAdapter,
// fills the tables in its constructor and registers the adapter with its engine.

#include <cstddef>
#include <cstdint>

class HB_AudioMan;

// A key rename; both keys are zero-terminated within their 8 bytes. In a parameter alias table an
// entry whose old key is "#cm" opens the group of one module: its new key is the module's key and
// the entries up to the next "#cm" entry or the end rename parameter keys of that module.
struct HB_AdapterAlias
{
    char oldKey[8];
    char newKey[8];
};

// A value rule for one parameter; operation 0: v * a, 1: v * a + b, 2: (v - b) * a + b, 3: v + a,
// 4: a, any other leaves v.
struct HB_AdapterRule
{
    char moduleKey[8];
    char parameterKey[8];
    int32_t operation;
    float a;
    float b;
};

class HB_PresetAdapter
{
  public:
    static constexpr int32_t kOriginNameSize = 32; // terminator included

    // The origin name is copied, cut to 31 characters; counts and tables start empty.
    HB_PresetAdapter(HB_AudioMan* engine, int32_t productCode, const char* originName);
    virtual ~HB_PresetAdapter();

    // key: a zero-terminated module key in a buffer of capacity bytes, overwritten with its new
    // key when the module rename table names it (cut to fit). True when the parameter alias table
    // has a group for the key; that group then serves renameParameter.
    virtual bool renameModule(char* key, size_t capacity);
    // The alias of key in the current module's group, or key itself.
    virtual const char* renameParameter(const char* key);
    // Rewrites the values of the parameters the rules name through the engine.
    virtual void applyRules();
    // True when parameters missing from a foreign text get their defaults.
    virtual bool hasDefaults();
    // Called when the adapter is chosen for a text.
    virtual void prepare();
    // Stores the text's "#Vers" value.
    virtual void setVersion(int32_t newVersion);

    const char* getOriginName() const { return originName; }
    int32_t getProductCode() const { return productCode; }
    int32_t getVersion() const { return version; }

    HB_PresetAdapter(const HB_PresetAdapter&) = delete;
    HB_PresetAdapter& operator=(const HB_PresetAdapter&) = delete;

  protected:
    HB_AudioMan* engine; // not owned
    int32_t productCode; // four-character code of the origin product
    int32_t moduleRenameCount = 0;
    const HB_AdapterAlias* moduleRenames = nullptr; // not owned
    int32_t parameterAliasCount = 0;
    const HB_AdapterAlias* parameterAliases = nullptr; // not owned
    int32_t ruleCount = 0;
    const HB_AdapterRule* rules = nullptr; // not owned
    int32_t aliasSectionStart = 0;         // index after the current module's "#cm" entry; 0: none
    char originName[kOriginNameSize] = {};
    int32_t version = 0;
};
