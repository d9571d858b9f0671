// The preference file: its place and names, the writer, the reader's rules and their log lines.

#include "Engine/Instances/HB_ProcessDescription.h"
#include "Files/HB_SpecialFolders.h"
#include "Preferences/HB_Preferences.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// Checks the preference file from both ends: what the writer puts on disk, byte for byte, and
// which statements the reader hands on. Reads go into a recording storage that keeps them as
// comparable records, so whole results are checked at once. The fixture points the user's folders
// to a temporary place and describes one product, from which the current and the older file name
// follow. A table of texts runs through the same load helper to pin the reader's rules line by
// line. The remaining tests deal with failed, repeated, linked, oversized and concurrent access.
struct StoredPreference
{
    std::string section, key, value;
    int32_t id, kind, write;
    bool operator==(const StoredPreference&) const = default;
};

// GoogleTest prints failed comparisons through this operator. The write member is compared but not
// printed, so two records that look alike in a failure message may differ there.
std::ostream& operator<<(std::ostream& out, const StoredPreference& p)
{
    return out << "{" << p.section << "|" << p.key << "|" << p.value << "|" << p.id << "|" << p.kind << "}";
}

// Records every statement a read hands on.
class RecordingStorage : public HB_IPreferencesStorage
{
  public:
    // Copies the texts into strings, so the records stay valid after the read has ended. The
    // pointers must not be null; an empty value arrives as "".
    void setPreference(const char* section, const char* key, const char* value, int32_t id, int32_t kind,
                       int32_t write) override
    {
        stored.push_back({section, key, value, id, kind, write});
        // Asked during the callback, because the flag is down again once the load has returned.
        loadingSeen = HB_Preferences::isLoadingPreferences();
    }
    const char* getPreference(const char*, const char*, int32_t) override { return nullptr; }
    void setAuthor(const char* text) override { authors.emplace_back(text); }

    std::vector<StoredPreference> stored;
    std::vector<std::string> authors;
    bool loadingSeen = false;
};

class PreferenceFile : public ::testing::Test
{
  protected:
    PreferenceFile()
    {
        std::strcpy(description.manufacturer, "ostrel");
        std::strcpy(description.main, "Quenta3");
        std::strcpy(description.sub, "Quenta3");
    }
    fs::path folder() const
    {
        // The result is dereferenced without a check, so the lookup must succeed. It is made at
        // each call and follows the redirected folders of the running test.
        return *SFindDirectory(kFolderMaker, kDomainUser, "ostrel", "Quenta3", "Quenta3", 0);
    }
    fs::path current() const { return folder() / "com.ostrel.Quenta3.Preferences.txt"; }
    fs::path older() const { return folder() / "com.ostrel.Quenta3.UIprefs.txt"; }
    // Doesn't create the folder: if it is missing, nothing is written and no error is raised here.
    static void put(const fs::path& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string get(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Expects the load to succeed, so it suits texts that give a readable file. An empty text
    // passes only if an older file can step in.
    std::vector<StoredPreference> load(const std::string& text)
    {
        put(current(), text);
        RecordingStorage storage;
        EXPECT_TRUE(HB_Preferences::loadPreferencesFromFile(description, storage));
        return storage.stored;
    }

    TempFolder temp;
    // Takes the path of temp and so has to be declared after it; it is also undone first.
    ScopedXdgFolders xdg{temp.path()};
    HB_ProcessDescription description;
};

TEST_F(PreferenceFile, LivesInTheMakersFolderOfTheUsersDataFolder)
{
    EXPECT_EQ(HB_Preferences::getPreferencesFileName(description), "com.ostrel.Quenta3.Preferences.txt");
    EXPECT_EQ(HB_Preferences::getOlderPreferencesFileName(description), "com.ostrel.Quenta3.UIprefs.txt");
    // Spells the path out instead of using folder(), so the lookup itself is checked.
    EXPECT_EQ(current(), fs::path(temp.path()) / "data" / "ostrel" / "com.ostrel.Quenta3.Preferences.txt");
}

TEST_F(PreferenceFile, WrittenEntriesReadBackAsTheyWere)
{
    // Picks the values most easily lost on the way: an id other than 0, a negative id and an empty
    // value.
    const std::vector<HB_PreferenceEntry> entries{{"AudioPrefs", "SmoothMidiCtrls", "LIGHT", 0},
                                                  {"AllViews", "Animations", "Fast", 7},
                                                  {"All", "Empty", "", -2}};
    ASSERT_TRUE(HB_Preferences::writePreferencesFile("com.ostrel.Quenta3.Preferences.txt", &entries,
                                                     description, "Jo Author"));
    EXPECT_EQ(get(current()), "V_PROPERTY name='Author' id='0' value='Jo Author'\n"
                              "V_PROPERTY name='Preference' id='0' value='AudioPrefs:SmoothMidiCtrls:LIGHT'\n"
                              "V_PROPERTY name='Preference' id='7' value='AllViews:Animations:Fast'\n"
                              "V_PROPERTY name='Preference' id='-2' value='All:Empty:'\n");
    RecordingStorage storage;
    ASSERT_TRUE(HB_Preferences::loadPreferencesFromFile(description, storage));
    EXPECT_EQ(storage.authors, std::vector<std::string>{"Jo Author"});
    EXPECT_EQ(storage.stored,
              (std::vector<StoredPreference>{{"AudioPrefs", "SmoothMidiCtrls", "LIGHT", 0, 3, 0},
                                             {"AllViews", "Animations", "Fast", 7, 0, 0},
                                             {"All", "Empty", "", -2, 0, 0}}));
    EXPECT_TRUE(storage.loadingSeen);
    EXPECT_FALSE(HB_Preferences::isLoadingPreferences());
    // no temporary file stays behind
    EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 1);
}

TEST_F(PreferenceFile, WithoutEntriesOnlyTheAuthorIsWritten)
{
    LogCapture log;
    ASSERT_TRUE(HB_Preferences::writePreferencesFile("com.ostrel.Quenta3.Preferences.txt", nullptr,
                                                     description, "A"));
    // A null list is allowed. It is noted in the log, and the file is still written with its
    // author line.
    EXPECT_TRUE(log.contains("myPrefRec == NULL"));
    EXPECT_EQ(get(current()), "V_PROPERTY name='Author' id='0' value='A'\n");
}

TEST_F(PreferenceFile, TextsThatCannotBeReadBackAreNotWritten)
{
    // The quote in "it's" would end the value early, "//" would be cut off by the reader, and the
    // colon in "A:B" would shift the section, key and value by one part.
    const std::vector<HB_PreferenceEntry> entries{{"All", "Quote", "it's", 0},
                                                  {"All", "Comment", "a//b", 0},
                                                  {"A:B", "Key", "v", 0},
                                                  {"All", "Fine", "x:y", 0}};
    LogCapture log;
    // Refused entries don't make the write fail: the others are stored and the result is true. An
    // author with a quote is replaced by an empty one.
    ASSERT_TRUE(HB_Preferences::writePreferencesFile("com.ostrel.Quenta3.Preferences.txt", &entries,
                                                     description, "bad'author"));
    EXPECT_TRUE(log.contains("Preference All:Quote not stored"));
    EXPECT_EQ(get(current()), "V_PROPERTY name='Author' id='0' value=''\n"
                              "V_PROPERTY name='Preference' id='0' value='All:Fine:x:y'\n");
}

TEST_F(PreferenceFile, AFailedWriteKeepsTheOldFile)
{
    put(current(), "V_PROPERTY name='Preference' id='0' value='All:Keep:me'\n");
    // the temporary file's place is taken by a folder: the write fails before the rename
    fs::create_directories(current().string() + "." + std::to_string(::getpid()) + ".tmp");
    const std::vector<HB_PreferenceEntry> entries{{"All", "New", "x", 0}};
    LogCapture log;
    EXPECT_FALSE(HB_Preferences::writePreferencesFile("com.ostrel.Quenta3.Preferences.txt", &entries,
                                                      description, "A"));
    EXPECT_TRUE(log.contains("Can't store UI Preferences"));
    EXPECT_EQ(get(current()), "V_PROPERTY name='Preference' id='0' value='All:Keep:me'\n");
}

// A writer that keeps failing for one cause (an editor writes on every change) says so once; after
// a success the next failure is told again.
TEST_F(PreferenceFile, AWriteThatKeepsFailingIsLoggedOncePerCause)
{
    std::vector<HB_PreferenceEntry> entries{{"All", "New", "x", 0}};
    const auto write = [&]
    { return HB_Preferences::writePreferencesFile("com.ostrel.Quenta3.Preferences.txt", &entries, description, "A"); };
    // Counts the lines that report a failure, so messages of other kinds don't disturb the result.
    const auto told = [](const LogCapture& log)
    {
        const std::vector<std::string> lines = log.lines();
        return std::count_if(lines.begin(), lines.end(), [](const std::string& line)
                             { return line.find("Can't store UI Preferences") != std::string::npos; });
    };
    fs::create_directories(folder());
    const fs::path blocker = current().string() + "." + std::to_string(::getpid()) + ".tmp";
    fs::create_directories(blocker); // the temporary file's place is taken by a folder
    LogCapture log;
    for (int i = 0; i < 30; ++i)
        EXPECT_FALSE(write());
    EXPECT_EQ(told(log), 1) << log.text();
    EXPECT_TRUE(log.contains("Can't store UI Preferences in '" + current().string() + "': Is a directory"))
        << log.text();
    // The folder is empty, so remove is enough to clear the way. The success that follows is what
    // allows the next failure to be logged.
    fs::remove(blocker);
    EXPECT_TRUE(write());
    fs::create_directories(blocker);
    entries[0].setValue("y"); // an unchanged file is not written at all
    EXPECT_FALSE(write());
    // One line for the 30 failures before the success and one for the failure after it.
    EXPECT_EQ(told(log), 2) << log.text();
}

struct ReaderCase
{
    // Becomes part of the test's name, so it must be unique and consist of letters, digits and
    // underscores.
    const char* name;
    std::string text;
    std::vector<StoredPreference> stored;
    // Parts of log lines that must appear. An empty list means that the log is not checked, not
    // that it has to be empty.
    std::vector<std::string> logged;
};

std::ostream& operator<<(std::ostream& out, const ReaderCase& c)
{
    return out << c.name;
}

class PreferenceReaderRules : public PreferenceFile, public ::testing::WithParamInterface<ReaderCase>
{
};

// load writes the text as the current file and reads it back, so a case passes through the real
// file and not just the parser.
TEST_P(PreferenceReaderRules, EachLineCostsOnlyItself)
{
    const ReaderCase& c = GetParam();
    LogCapture log;
    EXPECT_EQ(load(c.text), c.stored);
    for (const std::string& line : c.logged)
        EXPECT_TRUE(log.contains(line)) << line << "\n" << log.text();
}

// Defined ahead of the table, which builds its texts from it: objects in one source file are
// initialised in order of definition. Placed behind a bad line, it shows that reading goes on
// there.
const std::string kPreferenceGoodLine = "V_PROPERTY name='Preference' id='1' value='All:Good:yes'\n";
const StoredPreference kPreferenceGoodStored{"All", "Good", "yes", 1, 0, 0};

// A value has to split into three parts at its colons: 'All:A:B:C' gives four and 'AllGood' one,
// so both are refused. A colon in first place doesn't count, so ':a:b:c' becomes ":a", "b" and
// "c". The text with zero bytes is built with an explicit length, as a plain literal would end at
// the first zero.
const ReaderCase kPreferenceReaderCases[] = {
    {"FourPartsAreRefused",
     "V_PROPERTY name='Preference' id='0' value='All:A:B:C'\n" + kPreferenceGoodLine,
     {kPreferenceGoodStored},
     {"Detected strange number of strings for prefs property 'All:A:B:C'"}},
    {"OnePartIsRefused",
     "V_PROPERTY name='Preference' value='AllGood'\n" + kPreferenceGoodLine,
     {kPreferenceGoodStored},
     {"Detected strange number of strings for prefs property 'AllGood'"}},
    {"EscapedColonStaysInTheSection",
     "V_PROPERTY name='Preference' id='0' value='X\\:Y:Z:W'",
     {{"X\\:Y", "Z", "W", 0, 0, 0}},
     {}},
    {"FirstCharacterNeverSeparates",
     "V_PROPERTY name='Preference' value=':a:b:c'",
     {{":a", "b", "c", 0, 0, 0}},
     {}},
    {"EqualsInsideQuotesBecomesABlank",
     "V_PROPERTY name='Preference' value='All:K:a=b'",
     {{"All", "K", "a b", 0, 0, 0}},
     {}},
    {"DoubleSlashCutsTheValue",
     "V_PROPERTY name='Preference' value='A:B://x'",
     {{"A", "B", "", 0, 0, 0}},
     {}},
    {"CrLfLogsOnceForEachLine",
     "V_PROPERTY name='Preference' value='A:B:1'\r\nV_PROPERTY name='Preference' value='A:C:2'\r\n",
     {{"A", "B", "1", 0, 0, 0}, {"A", "C", "2", 0, 0, 0}},
     {"setPreferencesFromText error: expecting \"V_PROPERTY\" got \"\""}},
    {"OtherStatementsAreLogged",
     "PROPERTY name='Preference' value='A:B:C'\n" + kPreferenceGoodLine,
     {kPreferenceGoodStored},
     {"setPreferencesFromText error: expecting \"V_PROPERTY\" got \"PROPERTY\""}},
    {"MissingNameOrValueIsIgnored",
     "V_PROPERTY id='3' value='A:B:C'\nV_PROPERTY name='Preference' id='3'\n" + kPreferenceGoodLine,
     {kPreferenceGoodStored},
     {}},
    {"OtherNamesAreIgnored",
     "V_PROPERTY name='Colour' value='A:B:C'\n" + kPreferenceGoodLine,
     {kPreferenceGoodStored},
     {}},
    {"MissingQuotesStillSplitAtSeparators",
     "V_PROPERTY name=Preference value=All:K:v\n",
     {{"All", "K", "v", 0, 0, 0}},
     {}},
    {"UnclosedQuoteEndsWithTheLine",
     "V_PROPERTY name='Preference' value='All:K:v w\n" + kPreferenceGoodLine,
     {{"All", "K", "v w", 0, 0, 0}, kPreferenceGoodStored},
     {}},
    {"AudioPrefsIsKindThreeOnlyInThatCase",
     "V_PROPERTY name='Preference' value='AudioPrefs:K:v'\nV_PROPERTY name='Preference' "
     "value='audioprefs:K:v'\n",
     {{"AudioPrefs", "K", "v", 0, 3, 0}, {"audioprefs", "K", "v", 0, 0, 0}},
     {}},
    {"AByteOrderMarkIsPassedBy", "\xEF\xBB\xBF" + kPreferenceGoodLine, {kPreferenceGoodStored}, {}},
    {"ZeroBytesCostOnlyTheirLine",
     std::string("V_PROPERTY name='Preference' value='A:B:\0junk'\n\x01\x02\xff\0\0", 53) +
         kPreferenceGoodLine,
     {{"A", "B", "", 0, 0, 0}, kPreferenceGoodStored},
     {}},
};

// The lambda replaces the running number in the test's name by the case's own, so a failure names
// the rule that broke.
INSTANTIATE_TEST_SUITE_P(Table, PreferenceReaderRules, ::testing::ValuesIn(kPreferenceReaderCases),
                         [](const ::testing::TestParamInfo<ReaderCase>& info)
                         { return std::string(info.param.name); });

// A zero byte breaks its line: the file is kept as it was before the next write replaces it, and
// the Author behind a byte-order mark is read.
TEST_F(PreferenceFile, AFileWithAZeroByteIsKeptBeforeItIsReplaced)
{
    // The length 48 is needed because of the zero behind 'Pref: built without it, the string would
    // stop after 21 characters and the rest of the line would be missing.
    const std::string damaged = "\xEF\xBB\xBFV_PROPERTY name='Author' id='0' value='Jo'\n" +
                                std::string("V_PROPERTY name='Pref\0rence' value='All:Lost:1'\n", 48) +
                                kPreferenceGoodLine;
    put(current(), damaged);
    RecordingStorage storage;
    LogCapture log;
    ASSERT_TRUE(HB_Preferences::loadPreferencesFromFile(description, storage));
    EXPECT_EQ(storage.authors, std::vector<std::string>{"Jo"});
    EXPECT_EQ(storage.stored, std::vector<StoredPreference>{kPreferenceGoodStored});
    EXPECT_TRUE(log.contains("holds zero bytes (the first at offset")) << log.text();
    const std::vector<HB_PreferenceEntry> entries{{"All", "Good", "yes", 1}};
    ASSERT_TRUE(HB_Preferences::writePreferencesFile("com.ostrel.Quenta3.Preferences.txt", &entries,
                                                     description, "Jo"));
    std::vector<fs::path> kept;
    for (const auto& entry : fs::directory_iterator(folder()))
        if (entry.path().filename().string().starts_with(current().filename().string() + ".damaged-"))
            kept.push_back(entry.path());
    ASSERT_EQ(kept.size(), 1u);
    // The copy must equal the damaged file byte for byte, including the line the reader couldn't
    // use. The new file no longer has that line, so the copy is the one place where it survives.
    EXPECT_EQ(get(kept[0]), damaged);
    EXPECT_EQ(get(current()), "V_PROPERTY name='Author' id='0' value='Jo'\n" + kPreferenceGoodLine);
}

// An editor writes at every close: a file that already holds the text is not written again.
TEST_F(PreferenceFile, AnUnchangedFileIsNotWrittenAgain)
{
    const std::vector<HB_PreferenceEntry> entries{{"All", "Good", "yes", 1}};
    auto write = [&](const std::vector<HB_PreferenceEntry>& e) {
        return HB_Preferences::writePreferencesFile("com.ostrel.Quenta3.Preferences.txt", &e, description,
                                                    "Jo");
    };
    // The inode shows what the content can't: a file replaced by a rename gets another inode even
    // if its text is the same. A result of 0 means the file is missing, which the check on first
    // rules out.
    auto inode = [&]
    {
        // The word struct is needed, since stat is also the name of the function.
        struct stat info
        {
        };
        return ::stat(current().c_str(), &info) == 0 ? info.st_ino : 0;
    };
    ASSERT_TRUE(write(entries));
    const auto first = inode();
    ASSERT_NE(first, 0u);
    ASSERT_TRUE(write(entries));
    EXPECT_EQ(inode(), first) << "rewritten without a change";
    // Differs in one value, to show that skipping depends on the content and not on the file being
    // there already.
    const std::vector<HB_PreferenceEntry> changed{{"All", "Good", "no", 1}};
    ASSERT_TRUE(write(changed));
    EXPECT_EQ(get(current()), "V_PROPERTY name='Author' id='0' value='Jo'\n"
                              "V_PROPERTY name='Preference' id='1' value='All:Good:no'\n");
}

// A preference file linked in from elsewhere (a dotfiles set-up) stays linked and sees the change.
TEST_F(PreferenceFile, ALinkedFileStaysLinked)
{
    const fs::path kept = fs::path(temp.path()) / "dotfiles" / "prefs.txt";
    fs::create_directories(kept.parent_path());
    fs::create_directories(folder());
    put(kept, kPreferenceGoodLine);
    fs::create_symlink(kept, current());
    const std::vector<HB_PreferenceEntry> entries{{"All", "Good", "no", 1}};
    ASSERT_TRUE(HB_Preferences::writePreferencesFile("com.ostrel.Quenta3.Preferences.txt", &entries,
                                                     description, "Jo"));
    // A rename onto the link's own path would put a regular file in its place and leave the linked
    // one as it was. Both this and the text in kept have to hold.
    EXPECT_TRUE(fs::is_symlink(current()));
    EXPECT_EQ(get(kept), "V_PROPERTY name='Author' id='0' value='Jo'\n"
                         "V_PROPERTY name='Preference' id='1' value='All:Good:no'\n");
}

TEST_F(PreferenceFile, LongLinesAreCutAt255Characters)
{
    const std::string head = "V_PROPERTY name='Preference' value='All:Long:";
    const std::string line = head + std::string(400, 'x') + "'\n" + kPreferenceGoodLine;
    const std::vector<StoredPreference> stored = load(line);
    ASSERT_EQ(stored.size(), 2u);
    // The head takes 45 characters, so 255 - 45 = 210 of the 400 x remain, and the closing quote
    // is lost with the rest. Two stored entries show that the cut-off part isn't read as a line of
    // its own.
    EXPECT_EQ(stored[0].value.size(), 255 - head.size());
    EXPECT_EQ(stored[1], kPreferenceGoodStored);
}

TEST_F(PreferenceFile, TheOlderFileIsReadOnlyWhenTheCurrentOneCannotBeAndNeverWritten)
{
    put(older(), "V_PROPERTY name='Preference' value='All:Old:1'\n");
    EXPECT_EQ(load(""), (std::vector<StoredPreference>{{"All", "Old", "1", 0, 0, 0}})); // empty: unreadable
    // Now the current file is missing instead of empty; the older one steps in here too.
    fs::remove(current());
    RecordingStorage storage;
    EXPECT_TRUE(HB_Preferences::loadPreferencesFromFile(description, storage));
    EXPECT_EQ(storage.stored.size(), 1u);

    put(current(), "V_PROPERTY name='Preference' value='All:New:2'\n");
    // With both files readable the current one wins alone: the entry of the older file isn't
    // merged in.
    EXPECT_EQ(load(get(current())), (std::vector<StoredPreference>{{"All", "New", "2", 0, 0, 0}}));
    // Replaces the current file by one with just an author line, while the older file must keep
    // its text.
    HB_Preferences::writePreferencesFile("com.ostrel.Quenta3.Preferences.txt", nullptr, description, "");
    EXPECT_EQ(get(older()), "V_PROPERTY name='Preference' value='All:Old:1'\n");
}

TEST_F(PreferenceFile, MissingFilesAreQuietUnreadableOnesAreLogged)
{
    // One storage serves the four loads below, so the check at the end covers them together.
    RecordingStorage storage;
    {
        LogCapture log;
        EXPECT_FALSE(HB_Preferences::loadPreferencesFromFile(description, storage));
        EXPECT_EQ(log.text().find("preferences file"), std::string::npos) << log.text();
    }
    // A folder in the file's place: something is there but can't be read as a file, which is
    // logged, unlike a missing file.
    fs::create_directories(current());
    {
        LogCapture log;
        EXPECT_FALSE(HB_Preferences::loadPreferencesFromFile(description, storage));
        EXPECT_TRUE(log.contains("Can't determine size of file '" + current().string() + "'"));
    }
    fs::remove(current());
    put(current(), "");
    {
        LogCapture log;
        EXPECT_FALSE(HB_Preferences::loadPreferencesFromFile(description, storage));
        EXPECT_TRUE(log.contains("Can't determine size of file '" + current().string() + "': empty file"));
    }
    // One byte past the limit of 1048576 gives the 1048577 in the message. The file was empty, so
    // growing it leaves nothing but zero bytes.
    fs::resize_file(current(), HB_Preferences::kMaxFileSize + 1);
    {
        LogCapture log;
        // read up to the limit (here nothing but zero bytes); the whole is kept before it is replaced
        EXPECT_TRUE(HB_Preferences::loadPreferencesFromFile(description, storage));
        EXPECT_TRUE(log.contains("too large (1048577 bytes)")) << log.text();
    }
    EXPECT_TRUE(storage.stored.empty());
}

TEST_F(PreferenceFile, TheLoadFlagBelongsToTheLoadingThread)
{
    put(current(), kPreferenceGoodLine);
    class WatchingStorage : public RecordingStorage
    {
      public:
        void setPreference(const char* s, const char* k, const char* v, int32_t id, int32_t kind,
                           int32_t w) override
        {
            // The join comes before the callback returns, so the other thread asks while the load
            // is still going on. A flag shared by the threads would read true there.
            std::thread([this] { otherThreadSaw = HB_Preferences::isLoadingPreferences(); }).join();
            RecordingStorage::setPreference(s, k, v, id, kind, w);
        }
        // Starts as true, so the test also fails if the callback never runs.
        bool otherThreadSaw = true;
    } storage;
    HB_Preferences::loadPreferencesFromFile(description, storage);
    EXPECT_TRUE(storage.loadingSeen);
    EXPECT_FALSE(storage.otherThreadSaw);
}

TEST_F(PreferenceFile, ConcurrentWritersNeverTearTheFile)
{
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back(
            [this, t]
            {
                // Fills 20 entries with the thread's own number as value, so a file that mixes two
                // writers can be recognised by its values.
                std::vector<HB_PreferenceEntry> entries;
                for (int i = 0; i < 20; ++i)
                    entries.emplace_back("All", ("K" + std::to_string(i)).c_str(), std::to_string(t).c_str(),
                                         i);
                // The temporary file's name carries the process id but nothing of the thread, so
                // the four writers would share one temporary file if they ran at the same time.
                for (int n = 0; n < 20; ++n)
                    HB_Preferences::writePreferencesFile("com.ostrel.Quenta3.Preferences.txt", &entries,
                                                         description, "w");
            });
    for (std::thread& w : writers)
        w.join();
    RecordingStorage storage;
    HB_Preferences::loadPreferencesFromFile(description, storage);
    // Fewer than 20 entries would mean a file cut short. Which thread writes last is open, so the
    // values are compared with the first one and not with a fixed number.
    ASSERT_EQ(storage.stored.size(), 20u);
    for (const StoredPreference& p : storage.stored)
        EXPECT_EQ(p.value, storage.stored[0].value); // one writer's whole file
}

} // namespace
