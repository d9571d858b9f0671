#pragma once
// Archives built by the tests: ZIP files through the writer (with byte patches for what the
// writer will not make), folder trees, configuration texts, and a sandbox whose XDG folders
// hold the product's content folders.

#include "Archives/HB_FileArchive.h"
#include "Archives/HB_FileArchiveZip.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace ArchiveTest
{

namespace fs = std::filesystem;

// (name, content): a name ending in '/' is a folder item.
using Items = std::vector<std::pair<std::string, std::string>>;

inline std::string readText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeText(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

inline fs::path writeZip(const fs::path& file, const Items& items)
{
    fs::create_directories(file.parent_path());
    HB_FileArchive::ZIP::Writer writer(".zip");
    EXPECT_TRUE(writer.create(file)) << file;
    for (const auto& [name, content] : items)
    {
        if (!name.empty() && name.back() == '/')
            EXPECT_TRUE(writer.addDirectory(name)) << name;
        else
            EXPECT_TRUE(writer.addFile(name, content.data(), content.size(), false)) << name;
    }
    EXPECT_TRUE(writer.close());
    return file;
}

inline void writeTree(const fs::path& folder, const Items& items)
{
    fs::create_directories(folder);
    for (const auto& [name, content] : items)
    {
        if (!name.empty() && name.back() == '/')
            fs::create_directories(folder / name);
        else
            writeText(folder / name, content);
    }
}

// Replaces every occurrence of from by to (same length) in the file's bytes.
inline void patchBytes(const fs::path& file, const std::string& from, const std::string& to)
{
    std::string bytes = readText(file);
    for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size()))
        bytes.replace(at, from.size(), to);
    writeText(file, bytes);
}

// Sets the uncompressed size of the archive's first item in its local and central headers.
inline void patchFirstDeclaredSize(const fs::path& file, uint32_t size)
{
    std::string bytes = readText(file);
    const size_t local = bytes.find("PK\x03\x04");
    const size_t central = bytes.find("PK\x01\x02");
    ASSERT_NE(local, std::string::npos);
    ASSERT_NE(central, std::string::npos);
    std::memcpy(&bytes[local + 22], &size, 4);
    std::memcpy(&bytes[central + 24], &size, 4);
    writeText(file, bytes);
}

inline std::string soundSetConfig(const std::string& title = "Dusk",
                                  const std::string& subProducts = "\"Quenta3\"",
                                  const std::string& extra = "")
{
    return "{\"type\": \"ostrel-soundset\", \"manufacturer\": \"Ostrel\", \"main_product\": \"Quenta3\", "
           "\"sub_product\": " +
           subProducts + ", \"min_product_version\": \"1.0\", \"title\": \"" + title + "\", \"revision\": 2" +
           extra + "}";
}

// A temporary folder with HOME and the XDG folders inside it, and the product's names.
struct Sandbox
{
    TempFolder temp;
    ScopedXdgFolders xdg{temp.path()};
    fs::path root{temp.path()};
    std::string manufacturer = "Ostrel";
    std::string mainProduct = "Quenta3";
    std::string subProduct = "Quenta3";

    fs::path file(const std::string& name) const { return root / "work" / name; }
    // every file below folder, relative, sorted, with its content
    static Items listTree(const fs::path& folder)
    {
        Items found;
        std::error_code error;
        for (auto item = fs::recursive_directory_iterator(folder, error);
             item != fs::recursive_directory_iterator(); ++item)
            if (item->is_regular_file())
                found.emplace_back(fs::relative(item->path(), folder).generic_string(),
                                   readText(item->path()));
        std::sort(found.begin(), found.end());
        return found;
    }
};

} // namespace ArchiveTest
