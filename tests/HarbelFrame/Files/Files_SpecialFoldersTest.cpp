/*
 * Checks how folder look-ups turn a kind, a domain, names and a mode into a path, and what they
 * create, log or refuse on the way. The fixture redirects the home and XDG folders into a
 * temporary folder, so user results land below data, machine results below machine, and the
 * desktop and downloads below home. Tests go through find with fixed names, or call SFindDirectory
 * and SFindModuleDirectory directly where the names matter. Results are compared with the disk and
 * the captured log, and a test that clears the log does so just before the call it measures.
 */
#include "Files/HB_SpecialFolders.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <thread>

namespace fs = std::filesystem;

namespace
{

// Points the home folder and the XDG folders into a temporary folder and restores them after.
class FilesSpecialFolders : public ::testing::Test
{
  protected:
    fs::path at(const std::string& relative) const { return fs::path(mTemp.path()) / relative; }

    // The mode comes before the domain here, whereas SFindDirectory takes the mode last. The kind
    // is a plain integer cast to the enumeration, so a test can pass numbers such as -1.
    HB_OptionalPath find(int32_t kind, int32_t mode, int32_t domain = kDomainUser,
                         const std::string& sub = "")
    {
        return SFindDirectory(static_cast<HB_FolderKind>(kind), domain, "Maker", "Product", sub, mode);
    }

    // Matches on a prefix because the attributes lines end in text that depends on the machine,
    // such as the owner. The lines are fetched once, so both iterators belong to the same
    // container.
    size_t linesStartingWith(const std::string& start) const
    {
        auto lines = mLog.lines();
        return std::count_if(lines.begin(), lines.end(),
                             [&start](const std::string& line) { return line.starts_with(start); });
    }

    // Declaration order matters: mFolders is built from the path of mTemp, and destruction runs in
    // reverse, so the folders are restored before mTemp is destroyed.
    TempFolder mTemp;
    ScopedXdgFolders mFolders{mTemp.path()};
    LogCapture mLog;
};

} // namespace

TEST_F(FilesSpecialFolders, MapsEveryKindOntoTheXdgFolders)
{
    struct Case
    {
        int32_t kind;
        int32_t domain;
        std::string sub;
        std::string expected; // below the temporary folder
    };
    // Domain 0 normally resolves below data and 1 below machine, but some kinds override that:
    // desktop and downloads stay in home, kFolderUserLibrary stays in data, and
    // kFolderMidiPrograms goes to machine even for 0. The sub name also acts differently by kind:
    // presets use it in place of the product (Maker/Sub), while NKS appends it below the product
    // (Maker/Product/NKS/Sub).
    const Case cases[] = {
        {kFolderProduct, 0, "", "data/Maker/Product"},
        {kFolderProduct, 1, "", "machine/Maker/Product"},
        {kFolderPresets, 0, "", "data/Audio/Presets/Maker/Product"},
        {kFolderPresets, 0, "Sub", "data/Audio/Presets/Maker/Sub"},
        {kFolderPresets, 1, "", "machine/Audio/Presets/Maker/Product"},
        {kFolderModules, 0, "", "data/Maker/Product/Modules"},
        {kFolderNKS, 0, "Sub", "data/Maker/Product/NKS/Sub"},
        {kFolderNKS, 0, "", "data/Maker/Product/NKS"},
        {kFolderMetaAssignment, 0, "", "data/Maker/Product/MetaAssignment"},
        {kFolderTunefiles, 0, "", "data/Maker/Tunefiles"},
        {kFolderCCMaps, 0, "", "data/Maker/CCMaps"},
        {kFolderLibrary, 0, "", "data"},
        {kFolderLibrary, 1, "", "machine"},
        {kFolderMaker, 0, "", "data/Maker"},
        {kFolderVST, 0, "", "data/Audio/Plug-Ins/VST"},
        {kFolderComponents, 1, "", "machine/Audio/Plug-Ins/Components"},
        {kFolderDesktop, 1, "", "home/Desktop"},
        {kFolderDocumentation, 0, "", "data/Documentation/Maker/Product"},
        {kFolderDocumentation, 1, "", "machine/Documentation/Maker/Product"},
        {kFolderDownloads, 1, "", "home/Downloads"},
        {kFolderPresetDatabase, 0, "", "data/Maker/Product/PresetDatabase"},
        {kFolderWavetables, 0, "", "data/Maker/Product/Wavetables"},
        {kFolderModalProfiles, 1, "", "machine/Maker/Product/Modal Profiles"},
        {kFolderPreviews, 0, "Sub", "data/Maker/Product/NKS/Sub/.previews"},
        {kFolderUserLibrary, 1, "", "data"},
        {kFolderBackups, 0, "", "data/Maker/Product/Backups"},
        {kFolderReceipts, 0, "", "data/Maker/Product/Receipts"},
        {kFolderThemes, 0, "", "data/Maker/Themes"},
        {kFolderLocale, 1, "", "machine/Maker/Product/Locale"},
        {kFolderMidiPrograms, 0, "Sub", "machine/Audio/Presets/Maker/Sub/MIDI Programs"},
        {kFolderMakerShared, 0, "", "data/Maker"},
        {kFolderSamples, 0, "", "data/Maker/Product/Samples"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(find(c.kind, kPathOnly, c.domain, c.sub), at(c.expected)) << c.kind << " in " << c.domain;
    // a path-only look-up creates nothing
    EXPECT_TRUE(fs::is_empty(mTemp.path()));
    EXPECT_EQ(mLog.text(), "");
}

TEST_F(FilesSpecialFolders, UnknownKindsAndTheNetworkDomainGiveNothing)
{
    // Asking with kCreateMissing makes the test stricter: a kind that was accepted by mistake
    // would leave a folder behind, and the emptiness check below would notice it.
    for (int32_t kind : {-1, 19, 22, 28, 1000})
        EXPECT_EQ(find(kind, kCreateMissing), std::nullopt) << kind;
    EXPECT_EQ(find(kFolderProduct, kCreateMissing, kDomainNetwork), std::nullopt);
    // The desktop does not depend on the domain, so the network domain is no obstacle here. Its
    // path is returned without the folder being made, even with kCreateMissing.
    EXPECT_EQ(find(kFolderDesktop, kCreateMissing, kDomainNetwork), at("home/Desktop"));
    EXPECT_TRUE(fs::is_empty(mTemp.path()));
    EXPECT_EQ(mLog.text(), "");
}

TEST_F(FilesSpecialFolders, CreatesEachMissingLevelAndSaysSo)
{
    // The base folder is made first so that the first created level has a parent whose attributes
    // can be logged. Setting its mode explicitly keeps the logged number independent of the umask.
    fs::create_directory(at("data"));
    fs::permissions(at("data"), fs::perms(0750));

    EXPECT_EQ(find(kFolderModules, kCreateMissing), at("data/Maker/Product/Modules"));
    EXPECT_TRUE(fs::is_directory(at("data/Maker/Product/Modules")));

    const std::vector<std::string> lines = mLog.lines();
    // Three missing levels give two lines each: the parent's attributes, then the creation. For
    // level 1 these are lines[2], about data/Maker, and lines[3], about data/Maker/Product. The
    // assertion is fatal because the loop indexes up to lines[5].
    ASSERT_EQ(lines.size(), 6u) << mLog.text();
    for (size_t level = 0; level < 3; ++level)
    {
        const char* levels[] = {"data/Maker", "data/Maker/Product", "data/Maker/Product/Modules"};
        fs::path created = at(levels[level]);
        EXPECT_TRUE(lines[2 * level].starts_with("file attributes for '" + created.parent_path().string() +
                                                 "': posix "))
            << lines[2 * level];
        EXPECT_EQ(lines[2 * level + 1], "Creating directories '" + created.string() + "'");
    }
    // the permission bits as a decimal number: 0750 is 488
    EXPECT_TRUE(lines[0].starts_with("file attributes for '" + at("data").string() + "': posix 488 owner '"))
        << lines[0];

    // With every level in place, the same call must be silent: the log reports changes, not
    // look-ups.
    mLog.clear();
    EXPECT_EQ(find(kFolderModules, kCreateMissing), at("data/Maker/Product/Modules"));
    EXPECT_EQ(mLog.text(), "");
}

TEST_F(FilesSpecialFolders, MissingParentsAreCreatedWithoutAnAttributesLine)
{
    EXPECT_EQ(find(kFolderProduct, kCreateMissing), at("data/Maker/Product"));
    // Here data itself is missing. It comes into being together with data/Maker, so it gets no
    // creation line of its own, and there is no existing parent to describe at that moment.
    EXPECT_EQ(linesStartingWith("Creating directories '"), 2u);
    EXPECT_EQ(linesStartingWith("file attributes for '"), 1u); // data/Maker exists when Product is made
}

TEST_F(FilesSpecialFolders, MustExistEndsAtTheFirstMissingLevelAndCreatesNothing)
{
    fs::create_directories(at("data/Maker/Product"));
    // A missing folder is an ordinary answer in this mode, not a failure: the result is empty and
    // the log stays empty too.
    EXPECT_EQ(find(kFolderModules, kMustExist), std::nullopt);
    EXPECT_FALSE(fs::exists(at("data/Maker/Product/Modules")));

    fs::create_directory(at("data/Maker/Product/Modules"));
    EXPECT_EQ(find(kFolderModules, kMustExist), at("data/Maker/Product/Modules"));
    EXPECT_EQ(mLog.text(), "");
}

TEST_F(FilesSpecialFolders, AnyOtherModeCreates)
{
    // 7 stands for a mode number without special handling. Such a value is not refused but acts
    // like kCreateMissing, so a wrong mode can leave folders on disk.
    EXPECT_EQ(find(kFolderWavetables, 7), at("data/Maker/Product/Wavetables"));
    EXPECT_TRUE(fs::is_directory(at("data/Maker/Product/Wavetables")));
}

TEST_F(FilesSpecialFolders, RepairsTheOwnerPermissionsOfAnExistingLevel)
{
    fs::create_directories(at("data/Maker/Product"));
    // 0555 lacks the owner's write bit. The look-up adds it and leaves group and others alone,
    // giving 0755, although kMustExist creates nothing.
    fs::permissions(at("data/Maker"), fs::perms(0555));
    EXPECT_EQ(find(kFolderProduct, kMustExist), at("data/Maker/Product"));
    EXPECT_EQ(static_cast<unsigned>(fs::status(at("data/Maker")).permissions()) & 0777, 0755u);
}

TEST_F(FilesSpecialFolders, ALinkToAFolderIsFollowedAFileEndsTheLookUp)
{
    fs::create_directories(at("data/Maker/Product"));
    fs::create_directories(at("elsewhere/tables"));
    fs::create_directory_symlink(at("elsewhere/tables"), at("data/Maker/Product/Wavetables"));
    HB_OptionalPath linked = find(kFolderWavetables, kMustExist);
    ASSERT_TRUE(linked.has_value());
    // Compares the folders themselves rather than the path text, so it does not matter whether the
    // look-up returns the link or its target.
    EXPECT_TRUE(fs::equivalent(*linked, at("elsewhere/tables")));

    // a plain file, a link to a file and a link to nothing where a folder should be
    std::ofstream(at("data/Maker/Product/Modules")).close();
    std::ofstream(at("file")).close();
    fs::create_symlink(at("file"), at("data/Maker/Product/Samples"));
    fs::create_symlink(at("nowhere"), at("data/Maker/Product/Locale"));
    for (int32_t mode : {kCreateMissing, kMustExist})
        for (int32_t kind : {kFolderModules, kFolderSamples, kFolderLocale})
            EXPECT_EQ(find(kind, mode), std::nullopt) << kind << " mode " << mode;
    // Making a folder through the dangling link would have created its target, so this shows that
    // kCreateMissing did not reach through it.
    EXPECT_FALSE(fs::exists(at("nowhere")));
}

// A machine folder this user cannot make (here a file stands in its way, as a folder only root may
// write does for a plain user): the same folder in the user's data folder serves, and a user folder
// that is missing stays missing for a look-up that must find one.
TEST_F(FilesSpecialFolders, TheUsersDataFolderServesWhereTheMachinesCannotBeMade)
{
    // A regular file blocks folder creation even for root, whom permission bits would not stop, so
    // the cases do not depend on which user runs them.
    std::ofstream(at("machine")).close();
    struct Case
    {
        int32_t kind;
        int32_t mode;
        int32_t domain;
        std::optional<std::string> expected; // below the temporary folder
    };
    // The order of the cases matters, because they share one disk state. The first kMustExist
    // finds no product folder, the kCreateMissing case then makes it in data, and the repeated
    // kMustExist finds it there. kFolderLibrary is the base folder itself and is returned without
    // a fallback, even though a file stands at that path.
    const Case cases[] = {
        {kFolderProduct, kMustExist, kDomainLocal, std::nullopt},
        {kFolderWavetables, kPathOnly, kDomainLocal, "data/Maker/Product/Wavetables"},
        {kFolderProduct, kCreateMissing, kDomainLocal, "data/Maker/Product"},
        {kFolderProduct, kMustExist, kDomainLocal, "data/Maker/Product"},
        {kFolderTunefiles, kCreateMissing, kDomainLocal, "data/Maker/Tunefiles"},
        {kFolderPresets, kCreateMissing, kDomainLocal, "data/Audio/Presets/Maker/Product"},
        {kFolderMidiPrograms, kCreateMissing, kDomainUser, "data/Audio/Presets/Maker/Product/MIDI Programs"},
        {kFolderLibrary, kCreateMissing, kDomainLocal, "machine"}, // returned as found
    };
    for (const Case& c : cases)
    {
        // The explicit optional type is needed because a path and std::nullopt have no common type
        // for the conditional operator.
        const std::optional<fs::path> expected =
            c.expected ? std::optional<fs::path>(at(*c.expected)) : std::nullopt;
        EXPECT_EQ(find(c.kind, c.mode, c.domain), expected) << c.kind << " mode " << c.mode;
    }
    EXPECT_FALSE(fs::exists(at("data/Maker/Product/Wavetables"))) << "a path-only look-up makes nothing";
    EXPECT_EQ(SFindModuleDirectory(kDomainLocal, "Maker", "Product", "", "Osc", kCreateMissing),
              at("data/Maker/Product/Modules/Osc"));
    // Relies on the kFolderTunefiles case above, which made this folder; kMustExist would
    // otherwise find nothing.
    EXPECT_EQ(SFindModuleDirectory(kDomainLocal, "Maker", "Product", "", "Tuning", kMustExist),
              at("data/Maker/Tunefiles"));
    EXPECT_TRUE(fs::is_regular_file(at("machine")));
    // Neither path exists. The answer tells whether this user could make the folder: not below a
    // file, but yes below data, which the cases above created.
    EXPECT_FALSE(isWritableByUser(at("machine/Maker")));
    EXPECT_TRUE(isWritableByUser(at("data/not/yet")));
}

// What is on the machine is read from there, though the user has the same folder; what neither
// has is made on the machine when this user may write there.
TEST_F(FilesSpecialFolders, TheMachinesFolderIsReadWhereItExists)
{
    fs::create_directories(at("machine/Maker/Tunefiles"));
    fs::create_directories(at("data/Maker/Tunefiles"));
    fs::create_directories(at("data/Maker/Product/Modules"));
    EXPECT_EQ(find(kFolderTunefiles, kMustExist, kDomainLocal), at("machine/Maker/Tunefiles"));
    EXPECT_EQ(find(kFolderTunefiles, kCreateMissing, kDomainLocal), at("machine/Maker/Tunefiles"));
    EXPECT_EQ(find(kFolderModules, kMustExist, kDomainLocal), at("data/Maker/Product/Modules"));
    // The user's Modules folder satisfies kMustExist but not kCreateMissing, which makes the
    // machine's folder instead. The two modes can therefore return different folders for the same
    // kind and domain.
    EXPECT_EQ(find(kFolderModules, kCreateMissing, kDomainLocal), at("machine/Maker/Product/Modules"));
    EXPECT_TRUE(fs::is_directory(at("machine/Maker/Product/Modules")));
}

TEST_F(FilesSpecialFolders, NamesThatLeaveTheirFolderAreRefused)
{
    // The last name starts inside the base folder but climbs out: a/../../b reduces to ../b.
    // Looking at the first element alone would miss it.
    for (const char* maker : {"..", "../x", "a/../../b"})
    {
        mLog.clear();
        EXPECT_EQ(SFindDirectory(kFolderMaker, kDomainUser, maker, "P", "", kCreateMissing), std::nullopt)
            << maker;
        // The log gives domain and kind as numbers, so this text depends on kFolderMaker being 8
        // and kDomainUser being 0.
        EXPECT_EQ(linesStartingWith("SFindDirectory failed for domain:0 type:8 - "), 1u) << mLog.text();
    }
    // Even with kCreateMissing the base folder was not made, so the names are refused before
    // anything is created.
    EXPECT_FALSE(fs::exists(at("data")));

    // separators inside a name add levels, never leave the base folder
    EXPECT_EQ(SFindDirectory(kFolderProduct, kDomainUser, "/Maker/", "a//b", "", kPathOnly),
              at("data/Maker/a/b"));
    // Empty names add no level, and the result has no trailing separator: as paths, data/ and data
    // would compare unequal.
    EXPECT_EQ(SFindDirectory(kFolderMaker, kDomainUser, "", "", "", kPathOnly), at("data"));
}

TEST_F(FilesSpecialFolders, ModuleFolders)
{
    struct Case
    {
        std::string module;
        std::string expected;
    };
    // Only the exact spelling Tuning is sent to the shared Tunefiles folder; tuning is an ordinary
    // module. The sub name passed below appears in none of the expected paths.
    const Case cases[] = {
        {"Tuning", "data/Maker/Tunefiles"},
        {"tuning", "data/Maker/Product/Modules/tuning"},
        {"Oscillator", "data/Maker/Product/Modules/Oscillator"},
        {"", "data/Maker/Product/Modules"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SFindModuleDirectory(kDomainUser, "Maker", "Product", "Sub", c.module, kCreateMissing),
                  at(c.expected))
            << c.module;
    EXPECT_TRUE(fs::is_directory(at("data/Maker/Product/Modules/Oscillator")));
    // The lower-case tuning folder does exist by now, so this check needs a file system that
    // distinguishes case.
    EXPECT_FALSE(fs::exists(at("data/Maker/Product/Modules/Tuning")));

    mLog.clear();
    EXPECT_EQ(SFindModuleDirectory(kDomainUser, "Maker", "Product", "", "../Escape", kCreateMissing),
              std::nullopt);
    EXPECT_EQ(linesStartingWith("SFindModuleDirectory failed for module :../Escape - "), 1u) << mLog.text();
    EXPECT_EQ(SFindModuleDirectory(kDomainUser, "Maker", "Product", "", "Missing", kMustExist), std::nullopt);
}

TEST_F(FilesSpecialFolders, FallsBackToTheXdgDefaults)
{
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_DATA_DIRS");
    EXPECT_EQ(find(kFolderLibrary, kPathOnly), at("home/.local/share"));
    // This is a real system folder outside the temporary one, so the look-up must stay path-only.
    EXPECT_EQ(find(kFolderLibrary, kPathOnly, kDomainLocal), fs::path("/usr/local/share"));

    setenv("XDG_DATA_HOME", "relative/data", 1); // relative XDG paths are ignored
    // The first entry of the list is empty, and the default is used instead of moving on to
    // /usr/share.
    setenv("XDG_DATA_DIRS", ":/usr/share", 1);
    EXPECT_EQ(find(kFolderMaker, kPathOnly), at("home/.local/share/Maker"));
    EXPECT_EQ(find(kFolderLibrary, kPathOnly, kDomainLocal), fs::path("/usr/local/share"));
}

TEST_F(FilesSpecialFolders, ConcurrentLookUpsAgree)
{
    // The vector has its full size before any thread starts. Each thread writes to its own
    // element, so the references stay valid and the results need no lock; they are read only after
    // every join.
    std::vector<HB_OptionalPath> results(8);
    std::vector<std::thread> threads;
    // All threads may try to make the same levels at once, so one that finds a level already made
    // by another must still succeed.
    for (HB_OptionalPath& result : results)
        threads.emplace_back([this, &result]
                             { result = find(kFolderPreviews, kCreateMissing, kDomainUser, "Sub"); });
    for (std::thread& thread : threads)
        thread.join();
    for (const HB_OptionalPath& result : results)
        EXPECT_EQ(result, at("data/Maker/Product/NKS/Sub/.previews"));
}

TEST(FilesTempDirectory, IsTmp)
{
    // The comparison is exact: the result carries no trailing separator.
    EXPECT_EQ(getTempDirectory(), "/tmp");
}
