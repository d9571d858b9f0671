#pragma once
// A scanned library for the preset browser's benchmarks: 10,000 presets by 200 authors in 100 banks
// (folders "/Local/Bank <n>"), each preset with two of 30 tags in the groups the browser's "Tags"
// folder shows (five categories with a tag each, features, character), over the favourite marks.

#include "BenchPresetFiles.h"
#include "PresetDB/Database/HB_PresetDatabaseImpl.h"
#include "PresetDB/Tags/HB_TagsDescription.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

class BenchTaggedLibrary : public BenchPresetFiles
{
  public:
    static constexpr int kPresets = 10000;
    static constexpr int kAuthors = 200;
    static constexpr int kBanks = 100;

    // localFolder: the directory "/Local" stands for; by default "Local" in the library's folder.
    explicit BenchTaggedLibrary(const std::string& name,
                                const std::optional<std::string>& localFolder = std::nullopt)
        : BenchPresetFiles(
              name, kPresets, [](int id) { return "/Local/Bank " + std::to_string(id % kBanks); },
              [localFolder](const std::string& folder)
              { return makeTree(localFolder.value_or(folder + "/Local")); }),
          mLocalFolder(localFolder.value_or(folder() + "/Local"))
    {
        for (int bank = 0; bank < kBanks; ++bank)
            std::filesystem::create_directories(mLocalFolder + "/Bank " + std::to_string(bank));
        writeTags();
        HB_Presets::Database::Impl impl(nullptr, databasePath(), {});
        HB_Sqlite::Database& connection = impl.connection();
        HB_Sqlite::Transaction transaction(connection);
        const std::string values = "UPDATE main.presets SET author='Author ' || (presetID % " +
                                   std::to_string(kAuthors) + "), bank='Bank ' || (presetID % " +
                                   std::to_string(kBanks) + ");";
        connection.exec(values.c_str());
        connection.attach(tagsDatabase(), "tagsDB");
        mTagIDs = readTagIDs(connection);
        const auto tags = static_cast<int>(mTagIDs.size());
        HB_Sqlite::Statement tag(connection, "INSERT INTO main.tagMap VALUES(?, ?);");
        for (int id = 0; id < kPresets; ++id)
            for (const int index :
                 {id % tags, (id % tags + 1 + id / tags % (tags - 1)) % tags}) // two distinct
            {
                tag.bind(1, int64_t{id});
                tag.bind(2, mTagIDs[static_cast<size_t>(index)]);
                tag.step();
                tag.reset();
            }
        connection.exec("UPDATE main.globals SET tagCreate=(SELECT creation FROM tagsDB.tagGlobals);");
        transaction.commit();
    }

    const std::string& localFolder() const { return mLocalFolder; }
    std::string nksMapFile() const { return folder() + "/Quenta3.nksmap"; }
    // The tags presets can carry: every tag but the favourite marks.
    const std::vector<int64_t>& tagIDs() const { return mTagIDs; }

  private:
    static HB_Presets::FolderTreeNode makeTree(const std::string& localFolder)
    {
        HB_Presets::FolderTreeNode root{"/", "/", "/", {}};
        HB_Presets::FolderTreeNode local{localFolder, "/Local", "", {}};
        for (int bank = 0; bank < kBanks; ++bank)
        {
            const std::string name = "/Bank " + std::to_string(bank);
            local.children.push_back({local.folderPath + name, "/Local" + name, "", {}});
        }
        root.children.push_back(std::move(local));
        return root;
    }

    static std::vector<int64_t> readTagIDs(HB_Sqlite::Database& connection)
    {
        HB_Tags::Description description;
        description.load(connection);
        std::vector<int64_t> ids;
        for (const auto& group : description.groups())
            if (group->tagGroupID != 0) // the favourite marks
                for (const HB_Tags::Tag& t : group->tags)
                    ids.push_back(t.tagID);
        return ids;
    }

    // Each category also makes a tag of its own name: five categories give ten tags.
    void writeTags()
    {
        std::ofstream tags(tagsFile());
        tags << "Favourites:\n5\nCategories:\n'Bass:Sub, Lead:Mono, Pad:Warm, Keys:Electric, Drums:Kit'\n";
        for (const char* group : {"Features", "Character"})
        {
            tags << group << ":\n'";
            for (int index = 0; index < 10; ++index)
                tags << (index ? ", " : "") << group << " " << index;
            tags << "'\n";
        }
        tags.close();
        std::ofstream(nksMapFile()) << "Synth\nNKSVersion=1.5\n";
        std::filesystem::remove(tagsDatabase());
        HB_Tags::buildDatabase(tagsDatabase(), tagsFile(), nksMapFile());
    }

    std::string mLocalFolder;
    std::vector<int64_t> mTagIDs;
};
