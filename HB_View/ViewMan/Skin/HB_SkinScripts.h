#pragma once
/* The skin scripts an editor can switch to, each registered once by its path: the themes scan and
   a skin's INCLUDE lines add them, the skin menus and the "DefaultSkin" preference list them.
   GUI thread only. */

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class HB_SkinScripts
{
  public:
    struct Record
    {
        std::string path;
        std::string name;
        int32_t themeIndex = 0; // 0: a script of the skin itself, else the theme it belongs to
        int32_t flag = 0;
    };

    // Adds a record unless one of that path exists.
    void add(const std::string& path, const std::string& name, int32_t themeIndex, int32_t flag);
    // Null past the end.
    const Record* get(size_t position) const;
    const Record* findByName(const char* name) const;
    const Record* findByPath(const std::string& path) const;
    size_t size() const { return mRecords.size(); }
    bool empty() const { return mRecords.empty(); }
    const std::vector<Record>& all() const { return mRecords; }

  private:
    std::vector<Record> mRecords; // in the order they were added
};
