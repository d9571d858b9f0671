#pragma once
/* The skin scripts an editor can switch to, each registered once by its path: the themes scan and
   a skin's INCLUDE lines add them, the skin menus and the "DefaultSkin" preference list them.
   GUI thread only. */

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct HB_ScriptRecord
{
    std::string path;
    std::string name;
    int32_t themeIndex = 0; // 1, 2, ...: a theme, in the order the scan found them; 0 otherwise
    int32_t flag = 0;       // the theme folder holds an "EditorSetup.txt"
};

class HB_SkinScripts
{
  public:
    // Adds a record unless one of that path exists.
    void addScript(const std::string& path, const std::string& name, int32_t themeIndex, int32_t flag);
    // Null past the end.
    const HB_ScriptRecord* getScript(size_t position) const;
    const HB_ScriptRecord* findScriptByName(const char* name) const;
    const HB_ScriptRecord* findScriptByPath(const std::string& path) const;
    // The display name of the script with that path; empty when none.
    std::string findScriptNameByPath(const std::string& path) const;
    size_t getNumScripts() const { return mRecords.size(); }
    bool empty() const { return mRecords.empty(); }
    const std::vector<HB_ScriptRecord>& all() const { return mRecords; }

  private:
    std::vector<HB_ScriptRecord> mRecords; // in the order they were added
};
