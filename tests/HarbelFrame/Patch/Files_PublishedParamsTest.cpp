// The published-parameter table read from the machine-wide maker folder, applied to an engaged
// engine, and the controller layout pages.

#include "Core/Params/HB_Types.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Manager/HB_ControllerLayoutPage.h"
#include "Model/HB_AudioObject.h"
#include "Patch/HB_CustomParams.h"
#include "Patch/HB_ParaMan.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace fs = std::filesystem;

namespace
{

const char* const kPublishedMaker = "Testmaker";
const char* const kSub = "Testsub";
const char* const kTableName = "com.Testmaker.Testsub.publicparams.txt";

// The test module's parameters: revisions order Rate and Res after Cut, Mix and Pan among the
// automatable ones; Drv is not automatable.
enum
{
    kCut,
    kRes,
    kDrv,
    kMix,
    kPan,
    kRate,
    kNumParams
};

std::vector<HB_parameter> moduleParameters()
{
    auto param = [](const char* key, const char* longName, bool automatable, int32_t revision)
    {
        return HB_parameter(key, longName, kUnitGeneric)
            .withFloatRange(0.f, 10.f, 1.f)
            .withFlags(automatable ? kParamFlagAutomatable : 0u)
            .withRevision(revision);
    };
    return {param("Cut", "Filter Cutoff Frequency Of Stage One", true, 0),
            param("Res", "Resonance", true, 5),
            param("Drv", "Drive", false, 0),
            param("Mix", "Dry And Wet Mix Of The Whole Effect", true, 0),
            param("Pan", "Pan", true, 0),
            param("Rate", "Rate", true, 2)};
}

class TableModule : public HB_AudioObject
{
  public:
    explicit TableModule(HB_AudioMan* owner)
        : HB_AudioObject(owner, "Osc1: Oscillator 1"), mInfos(moduleParameters())
    {
        setModuleProperties(0, kNumParams, 2, 0, 0);
    }
    int32_t getVoiceDataSize() override { return 16; }
    int32_t getDataSize() override { return kNumParams * 4; }
    const HB_parameter* getParamInfo(int32_t index) override
    {
        return index >= 0 && index < kNumParams ? &mInfos[static_cast<size_t>(index)] : nullptr;
    }
    void* getParameterPointer(int32_t index) override
    {
        auto* block = static_cast<float*>(getDataBlock());
        return block && index >= 0 && index < kNumParams ? block + index : nullptr;
    }

  private:
    std::vector<HB_parameter> mInfos;
};

class TableEngine : public HB_AudioMan
{
  public:
    TableEngine() : HB_AudioMan(nullptr, 2, 0)
    {
        std::strcpy(mProcessDescription.manufacturer, kPublishedMaker);
        std::strcpy(mProcessDescription.sub, kSub);
    }
    void createModules() override
    {
        module = new TableModule(this);
        addModule(module);
    }
    TableModule* module = nullptr;
};

// Points the home folder and the XDG folders into a temporary folder (the machine-wide domain at
// "machine") and restores them after; engages an engine there.
class PublishedParams : public ::testing::Test
{
  protected:
    void SetUp() override { restart(); }

    // A fresh engine and no machine-wide folder; for each case of a table.
    void restart()
    {
        mEngine.reset();
        fs::remove_all(at("machine"));
        mEngine = std::make_unique<TableEngine>();
        mEngine->engage();
        mOrder.clear();
        mLongNames.clear();
        for (int32_t k = 0; k < mEngine->getNumParameters(true); ++k)
        {
            const HB_parameter* p = mEngine->getParamInfo(k, true);
            mOrder.push_back(p->paramNumber);
            mLongNames.push_back(p->longName);
        }
        mLog.clear();
    }

    void TearDown() override { mEngine.reset(); }

    fs::path at(const std::string& relative) const { return fs::path(mTemp.path()) / relative; }
    fs::path tablePath() const { return at("machine") / kPublishedMaker / kTableName; }

    void writeTable(const std::string& text)
    {
        fs::create_directories(tablePath().parent_path());
        std::ofstream(tablePath(), std::ios::binary) << text;
    }

    // Builds the table as the engine does for its instance record and applies it.
    void buildAndApply()
    {
        mTable.setup(*mEngine);
        mTable.createCrossReference(*mEngine);
        mTable.applyToManager(*mEngine->getParaMan());
    }

    int32_t P() const { return static_cast<int32_t>(mOrder.size()); }
    int32_t param(int32_t local) const { return mEngine->module->getFirstParameterIndex() + local; }
    int32_t automationIndexOf(int32_t local) const
    {
        for (int32_t k = 0; k < P(); ++k)
            if (mOrder[static_cast<size_t>(k)] == param(local)) return k;
        return -1;
    }
    // Engine-wide index that the engine answers for published ID id.
    int32_t publishedParam(int32_t id) const
    {
        const HB_parameter* p = mEngine->getParamInfo(id, true);
        return p ? p->paramNumber : -1;
    }
    size_t linesContaining(const std::string& piece) const
    {
        size_t n = 0;
        for (const std::string& line : mLog.lines())
            n += line.find(piece) != std::string::npos;
        return n;
    }
    // The expected order: the pinned parameters at their IDs, the others in automation order.
    void expectOrder(const std::map<int32_t, int32_t>& pinned)
    {
        std::vector<int32_t> rest;
        for (int32_t internal : mOrder)
        {
            bool isPinned = false;
            for (const auto& [id, local] : pinned)
                isPinned = isPinned || param(local) == internal;
            if (!isPinned) rest.push_back(internal);
        }
        size_t next = 0;
        for (int32_t id = 0; id < P(); ++id)
        {
            auto pin = pinned.find(id);
            const int32_t expected = pin != pinned.end() ? param(pin->second) : rest[next++];
            EXPECT_EQ(publishedParam(id), expected) << "published ID " << id;
            EXPECT_EQ(mEngine->getPublishedID(expected), id) << "published ID " << id;
        }
    }

    TempFolder mTemp;
    ScopedXdgFolders mFolders{mTemp.path()};
    LogCapture mLog;
    std::unique_ptr<TableEngine> mEngine;
    std::vector<int32_t> mOrder; // engine-wide index per automation index, before any table
    std::vector<std::string> mLongNames;
    CustomParamTable mTable;
};

const char* const kOutOfOrder = "WARNING(CustomParamTable::createCrossReference): Out Of order: Param ";
const char* const kDouble = "WARNING(CustomParamTable::createCrossReference): double assignemnt to Param ";
const char* const kNonAutomatable =
    "WARNING(CustomParamTable::createCrossReference): non-automatable parameter ";
const char* const kLoading = "LOADING CUSTOM PARAMS";
const char* const kCantLoad = "Error(CustomParamTable::createCrossReference): Can't load Published";
const char* const kOutOfBounds = "CustomParamTable::getInternalIDFromPublished out of bounds!";

} // namespace

TEST_F(PublishedParams, EmptyTableHasNoEntries)
{
    CustomParamTable table;
    EXPECT_STREQ(table.getName(), "CustomParamTable");
    EXPECT_EQ(table.getNumPublished(), 0);
    EXPECT_EQ(table.getItem(0), nullptr);
    EXPECT_EQ(table.getInternalIDFromPublished(0), 0);
    EXPECT_EQ(linesContaining(kOutOfBounds), 1u);
}

TEST_F(PublishedParams, WithoutFileIdKIsAutomationIndexKAndLongNamesAreCut)
{
    ASSERT_GE(automationIndexOf(kRes), 0);
    EXPECT_LT(automationIndexOf(kDrv), 0); // not automatable
    buildAndApply();
    ASSERT_EQ(mTable.getNumPublished(), P());
    for (int32_t k = 0; k < P(); ++k)
    {
        EXPECT_EQ(publishedParam(k), mOrder[static_cast<size_t>(k)]);
        EXPECT_EQ(mEngine->getPublishedID(mOrder[static_cast<size_t>(k)]), k);
        EXPECT_EQ(std::string(mEngine->getParamInfo(k, true)->longName),
                  mLongNames[static_cast<size_t>(k)].substr(0, 22));
    }
    EXPECT_STREQ(mEngine->getParamInfo(automationIndexOf(kCut), true)->longName, "Filter Cutoff Frequenc");
    const ParamTableItem* item = mTable.getItem(automationIndexOf(kCut));
    EXPECT_STREQ(item->keyText, "Osc1:Cut");
    EXPECT_STREQ(item->displayName, "Filter Cutoff Frequency");
    EXPECT_EQ(item->parameterIndex, param(kCut));
    EXPECT_EQ(mLog.text().find("WARNING"), std::string::npos);
    EXPECT_EQ(linesContaining(kLoading), 0u);
}

TEST_F(PublishedParams, LinePinsParameterToIdZeroAndTheRestFollowInOrder)
{
    writeTable("0:Osc1:Res\"Reso\"\n");
    buildAndApply();
    EXPECT_EQ(linesContaining(kLoading), 1u);
    EXPECT_EQ(linesContaining(kOutOfOrder), 0u);
    expectOrder({{0, kRes}});
    EXPECT_STREQ(mEngine->getParamInfo(0, true)->longName, "Reso");
    EXPECT_STREQ(mTable.getPublishedName(0), "Reso");
    EXPECT_STREQ(mTable.getItem(automationIndexOf(kRes))->keyText, "Osc1:Res");
    // the engine's value calls follow the table
    mEngine->setParameterValue(0, true, 7.f);
    EXPECT_FLOAT_EQ(mEngine->getParameterValue(param(kRes), false), 7.f);
}

TEST_F(PublishedParams, WarnsAboutOutOfOrderDuplicateAndNonAutomatableLines)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> warnings; // each logged exactly once
        std::map<int32_t, int32_t> pinned; // published ID -> module parameter
    };
    const Case cases[] = {
        {"5:Osc1:Res\"R\"\n", {std::string(kOutOfOrder) + "5 after -1"}, {{5, kRes}}},
        {"0:Osc1:Res\"R\"\n0:Osc1:Mix\"M\"\n",
         {std::string(kOutOfOrder) + "0 after 0", std::string(kDouble) + "0 - ignored"},
         {{0, kRes}}},
        {"0:Osc1:Drv\"D\"\n",
         {std::string(kNonAutomatable) + "Osc1 Drv can not be assigned automation slot"},
         {}},
        {"0:Osc1:Mix\"M\"\n2:Osc1:Res\"R\"\n1:Osc1:Pan\"P\"\n",
         {std::string(kOutOfOrder) + "2 after 0", std::string(kOutOfOrder) + "1 after 2"},
         {{0, kMix}, {1, kPan}, {2, kRes}}},
    };
    ASSERT_GT(P(), 5);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        restart();
        writeTable(c.text);
        buildAndApply();
        for (const std::string& warning : c.warnings)
            EXPECT_EQ(linesContaining(warning), 1u) << warning;
        EXPECT_EQ(linesContaining("WARNING"), c.warnings.size());
        expectOrder(c.pinned);
    }
}

TEST_F(PublishedParams, RestOfAnOverlongLineIsSkippedNotReadAsALine)
{
    std::string first = "0:Osc1:Res\"Reso\"";
    first.resize(CustomParamTable::kMaxLineChars, ' ');
    writeTable(first + "1:Osc1:Mix\"Tail\"\n1:Osc1:Pan\"Pan\"\n");
    buildAndApply();
    expectOrder({{0, kRes}, {1, kPan}});
    EXPECT_EQ(linesContaining("WARNING"), 0u);

    // a name that runs past the 63rd character is cut there, then to the display name's 23
    restart();
    writeTable("0:Osc1:Res\"" + std::string(80, 'n') + "\"\n");
    buildAndApply();
    expectOrder({{0, kRes}});
    EXPECT_EQ(std::string(mTable.getPublishedName(0)), std::string(23, 'n'));
    EXPECT_EQ(std::string(mEngine->getParamInfo(0, true)->longName), std::string(22, 'n'));
}

TEST_F(PublishedParams, IdsOutsideTheTableAreLoggedAndAnswerZero)
{
    buildAndApply();
    mLog.clear();
    for (int32_t id : {P(), -1, INT_MAX, INT_MIN})
    {
        SCOPED_TRACE(id);
        EXPECT_EQ(mTable.getInternalIDFromPublished(id), 0);
        EXPECT_EQ(mTable.getPublishedName(id), nullptr);
    }
    EXPECT_EQ(linesContaining(kOutOfBounds), 8u);
}

TEST_F(PublishedParams, ReadsWithoutCreatingMachineWideFolders)
{
    buildAndApply();
    EXPECT_FALSE(fs::exists(at("machine")));
    EXPECT_EQ(linesContaining("Creating directories"), 0u);
    EXPECT_EQ(mLog.text().find("Could not get App Support Dir."), std::string::npos);
    expectOrder({});
}

TEST_F(PublishedParams, MalformedLinesAreIgnoredWithTheirLogLines)
{
    struct Case
    {
        std::string text;
        std::string logged; // a line containing this, or nothing logged beyond loading
        std::map<int32_t, int32_t> pinned;
    };
    const Case cases[] = {
        {"garbage\n", "", {}},
        {"0:Osc1:Res\n", "", {}},             // no display name
        {"0:Osc1Res\"R\"\n", "", {}},         // no colon in the token
        {"0:Oscillator1:Res\"R\"\n", "", {}}, // module key too long
        {"0:Osc1:Resonance\"R\"\n", "ALERT! HB_AudioMan::findParameter can't find Osc1:Resonan", {}},
        {"0:Osc1:Nope\"R\"\n", "ALERT! HB_AudioMan::findParameter can't find Osc1:Nope", {}},
        {"0:Nope:Res\"R\"\n", "", {}},
        {"-3:Osc1:Res\"R\"\n", std::string(kOutOfOrder) + "-3 after -1", {}},
        {"x:Osc1:Res\"R\"\n", std::string(kOutOfOrder) + "-1 after -1", {}},
        {"999999:Osc1:Res\"R\"\n", std::string(kOutOfOrder) + "999999 after -1", {}},
        {"2147483647:Osc1:Res\"R\"\n1:Osc1:Pan\"P\"\n",
         std::string(kOutOfOrder) + "1 after 2147483647",
         {{1, kPan}}},
        {"99999999999999999999:Osc1:Res\"R\"\n", kOutOfOrder, {}},
        {std::string("\0\xff\x01:\"\"\n0:Osc1:Res\"R\"\n", 20), "", {}}, // text ends at the zero byte
        {"\r\n\r\n0:Osc1:Res \"Reso\"\r\n", "", {{0, kRes}}},
        {"0::Res\"R\"\n", "", {}},
        {"0:Osc1:Res:extra\"R\"\n", "", {{0, kRes}}},
        {"0:Osc1:\"R\"\n", "ALERT! HB_AudioMan::findParameter can't find Osc1:", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        restart();
        writeTable(c.text);
        buildAndApply();
        EXPECT_EQ(linesContaining(kLoading), 1u);
        if (c.logged.empty())
            EXPECT_EQ(mLog.lines().size(), 1u) << mLog.text();
        else
            EXPECT_EQ(linesContaining(c.logged), 1u) << mLog.text();
        expectOrder(c.pinned);
    }
}

TEST_F(PublishedParams, UnreadableOrMissingTablesLeaveTheAutomationOrder)
{
    struct Case
    {
        const char* what;
        void (*make)(const fs::path& table);
        size_t cantLoad;
    };
    const Case cases[] = {
        {"empty file", [](const fs::path& t) { std::ofstream(t).flush(); }, 1},
        {"folder in its place", [](const fs::path& t) { fs::create_directory(t); }, 0},
        {"maker folder only", [](const fs::path&) {}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        restart();
        fs::create_directories(tablePath().parent_path());
        c.make(tablePath());
        buildAndApply();
        EXPECT_EQ(linesContaining(kCantLoad), c.cantLoad);
        EXPECT_EQ(linesContaining(kLoading), 0u);
        expectOrder({});
    }
}

TEST_F(PublishedParams, NoFolderIsReported)
{
    // a file where the maker's folder belongs, on the machine and in the user's data folder that
    // stands in for a machine folder that cannot be had
    for (const char* domain : {"machine", "data"})
    {
        fs::create_directories(at(domain));
        std::ofstream(at(domain) / kPublishedMaker) << "not a folder";
    }
    buildAndApply();
    EXPECT_EQ(
        linesContaining("Error(CustomParamTable::createCrossReference): Could not get App Support Dir."), 1u);
    expectOrder({});
}

TEST_F(PublishedParams, ParameterPinnedTwiceKeepsBothIdsAndAnotherLosesItsId)
{
    writeTable("0:Osc1:Res\"A\"\n1:Osc1:Res\"B\"\n");
    buildAndApply();
    EXPECT_EQ(publishedParam(0), param(kRes));
    EXPECT_EQ(publishedParam(1), param(kRes));
    EXPECT_EQ(mEngine->getPublishedID(param(kRes)), 1);
    EXPECT_STREQ(mEngine->getParamInfo(1, true)->longName, "B");
    int32_t withoutId = 0;
    for (int32_t internal : mOrder)
    {
        const int32_t id = mEngine->getPublishedID(internal);
        if (id < 0)
            ++withoutId;
        else
            EXPECT_EQ(publishedParam(id), internal) << "no stale ID on " << internal;
    }
    EXPECT_EQ(withoutId, 1);
    for (int32_t id = 0; id < P(); ++id)
        EXPECT_GE(mTable.getInternalIDFromPublished(id), 0) << id;
}

TEST_F(PublishedParams, ControllerLayoutPagesHoldNamedSectionsOfParameters)
{
    const HB_parameter* cut = mEngine->getParamInfo(param(kCut), false);
    const HB_parameter* res = mEngine->getParamInfo(param(kRes), false);
    HB_ControllerLayoutPage page(
        "Filter", {HB_ControllerLayoutPageSection("Main", {HB_ControllerLayoutParameter("Cutoff", *cut),
                                                           HB_ControllerLayoutParameter("Reso", *res)}),
                   HB_ControllerLayoutPageSection("Empty", {})});
    EXPECT_EQ(page.getName(), "Filter");
    ASSERT_EQ(page.getSections().size(), 2u);
    const HB_ControllerLayoutPageSection& main = page.getSections()[0];
    EXPECT_EQ(main.getName(), "Main");
    ASSERT_EQ(main.getParameters().size(), 2u);
    EXPECT_EQ(main.getParameters()[0].getName(), "Cutoff");
    ASSERT_NE(main.getParameters()[1].getParamInfo(), nullptr);
    EXPECT_EQ(main.getParameters()[1].getParamInfo()->paramNumber, param(kRes));
    EXPECT_EQ(std::memcmp(main.getParameters()[0].getParamInfo(), cut, sizeof(HB_parameter)), 0);
    EXPECT_TRUE(page.getSections()[1].getParameters().empty());

    // an empty slot keeps its place and answers no parameter, in every copy
    HB_ControllerLayoutPageSection gap("Gap", {HB_ControllerLayoutParameter("Cutoff", *cut),
                                               HB_ControllerLayoutParameter("-"),
                                               HB_ControllerLayoutParameter("Reso", *res)});
    const HB_ControllerLayoutPageSection copied = gap;
    ASSERT_EQ(copied.getParameters().size(), 3u);
    EXPECT_EQ(copied.getParameters()[1].getName(), "-");
    EXPECT_EQ(copied.getParameters()[1].getParamInfo(), nullptr);
    ASSERT_NE(copied.getParameters()[2].getParamInfo(), nullptr);
    EXPECT_EQ(copied.getParameters()[2].getParamInfo()->paramNumber, param(kRes));

    std::vector<HB_ControllerLayoutPage> list{page, page};
    EXPECT_EQ(list[1].getSections()[0].getParameters()[1].getName(), "Reso");
}

TEST_F(PublishedParams, ControllerLayoutClassesAreDestroyedThroughTheirBase)
{
    static_assert(std::has_virtual_destructor_v<HB_ControllerLayoutParameter>);
    static_assert(std::has_virtual_destructor_v<HB_ControllerLayoutPageSection>);
    static_assert(std::has_virtual_destructor_v<HB_ControllerLayoutPage>);
    static int destroyed = 0;
    struct Page : HB_ControllerLayoutPage
    {
        Page() : HB_ControllerLayoutPage("Derived", {}) {}
        ~Page() override { ++destroyed; }
    };
    std::unique_ptr<HB_ControllerLayoutPage> page = std::make_unique<Page>();
    EXPECT_EQ(page->getName(), "Derived");
    page.reset();
    EXPECT_EQ(destroyed, 1);
}
