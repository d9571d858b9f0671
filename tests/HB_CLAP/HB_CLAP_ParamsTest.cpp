// The parameters extension through the C ABI: information (flags, stepping, prefixed names), values
// limited to the range, the text conversions, host automation and the flush.

#include "ClapTestHost.h"
#include "Core/Params/HB_Types.h"
#include "Engine/Quenta3_AudioMan.h"
#include "Model/HB_AudioObject.h"
#include "Voices/Circuits/HB_SimpleBufferedVoiceCircuit.h"
#include "HB_CLAP_Entry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace
{

struct ParamsTest : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE(clap_entry.init("Quenta3.clap"));
        rig = std::make_unique<claptest::PluginRig>(clap_entry);
        ASSERT_TRUE(rig->create());
        params = rig->ext<clap_plugin_params>(CLAP_EXT_PARAMS);
        ASSERT_NE(params, nullptr);
    }
    void TearDown() override
    {
        rig.reset();
        clap_entry.deinit();
    }
    clap_param_info info(uint32_t index)
    {
        clap_param_info i{};
        EXPECT_TRUE(params->get_info(rig->plugin, index, &i));
        return i;
    }
    // The published id of the first parameter whose name ends in suffix.
    clap_id find(const std::string& suffix)
    {
        const uint32_t n = params->count(rig->plugin);
        for (uint32_t i = 0; i < n; ++i)
        {
            const clap_param_info p = info(i);
            const std::string name = p.name;
            if (name.size() >= suffix.size() &&
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                return p.id;
        }
        return CLAP_INVALID_ID;
    }
    std::unique_ptr<claptest::PluginRig> rig;
    const clap_plugin_params* params = nullptr;
};

} // namespace

TEST_F(ParamsTest, InformationIsConsistent)
{
    const uint32_t n = params->count(rig->plugin);
    ASSERT_GT(n, 10u);
    std::set<clap_id> ids;
    for (uint32_t i = 0; i < n; ++i)
    {
        const clap_param_info p = info(i);
        EXPECT_TRUE(ids.insert(p.id).second) << p.name;
        EXPECT_LE(p.min_value, p.default_value) << p.name;
        EXPECT_LE(p.default_value, p.max_value) << p.name;
        EXPECT_GT(std::strlen(p.name), 0u);
        if (!(p.flags & CLAP_PARAM_IS_AUTOMATABLE))
        {
            EXPECT_EQ(p.flags & (CLAP_PARAM_IS_MODULATABLE | CLAP_PARAM_IS_MODULATABLE_PER_KEY), 0u)
                << p.name;
        }
        double v = 0.0;
        EXPECT_TRUE(params->get_value(rig->plugin, p.id, &v));
        EXPECT_GE(v, p.min_value);
        EXPECT_LE(v, p.max_value);
    }
    clap_param_info none{};
    EXPECT_FALSE(params->get_info(rig->plugin, n, &none));
    EXPECT_FALSE(params->get_info(rig->plugin, 0xFFFFFFFF, &none));
    double v = 0.0;
    EXPECT_FALSE(params->get_value(rig->plugin, n + 1000, &v));
    char text[64];
    EXPECT_FALSE(params->value_to_text(rig->plugin, n + 1000, 0.0, text, sizeof(text)));
    EXPECT_FALSE(params->value_to_text(rig->plugin, 0, 0.0, text, 0));
}

TEST_F(ParamsTest, FlagsFollowTheEngineRecords)
{
    HB_AudioMan* engine = rig->engine();
    const uint32_t n = params->count(rig->plugin);
    for (uint32_t i = 0; i < n; ++i)
    {
        const clap_param_info p = info(i);
        const HB_parameter* d = engine->getParamInfo(static_cast<int32_t>(p.id), true);
        ASSERT_NE(d, nullptr);
        const uint32_t type = d->type & 0xFF;
        EXPECT_EQ((p.flags & CLAP_PARAM_IS_STEPPED) != 0, type == k_int || type == k_target) << p.name;
        EXPECT_EQ((p.flags & CLAP_PARAM_IS_AUTOMATABLE) != 0, (d->flags & kParamFlagAutomatable) != 0)
            << p.name;
        EXPECT_EQ((p.flags & CLAP_PARAM_IS_READONLY) != 0, (d->flags & kParamFlagLocked) != 0) << p.name;
        const bool modulatable =
            (d->flags & kParamFlagAutomatable) && (d->extraFlags & kParamExtraHostModulatable);
        EXPECT_EQ((p.flags & CLAP_PARAM_IS_MODULATABLE) != 0, modulatable) << p.name;
    }
}

TEST_F(ParamsTest, ModulesThatRunPerVoiceAnnounceModulationPerNoteKeyAndChannel)
{
    auto* engine = dynamic_cast<Quenta3_AudioMan*>(rig->engine());
    ASSERT_NE(engine, nullptr);
    auto inVoiceCircuit = [engine](const HB_parameter& d)
    {
        const HB_AudioObject* module = engine->getModule(d.moduleNumber);
        for (const HB_Tree* node = module; node; node = node->getParent())
            if (node == static_cast<const HB_Tree*>(engine->getVoiceCircuit()) && node != module) return true;
        return false;
    };
    constexpr uint32_t kPerVoice = CLAP_PARAM_IS_MODULATABLE_PER_NOTE_ID | CLAP_PARAM_IS_MODULATABLE_PER_KEY |
                                   CLAP_PARAM_IS_MODULATABLE_PER_CHANNEL;
    int32_t perVoice = 0, wholeInstance = 0;
    const uint32_t n = params->count(rig->plugin);
    for (uint32_t i = 0; i < n; ++i)
    {
        const clap_param_info p = info(i);
        if (!(p.flags & CLAP_PARAM_IS_MODULATABLE)) continue;
        const HB_parameter* d = engine->getParamInfo(static_cast<int32_t>(p.id), true);
        ASSERT_NE(d, nullptr);
        const bool voices = inVoiceCircuit(*d);
        // per note and key also where the core module's controls ask for it; per channel only here
        if (voices)
            EXPECT_EQ(p.flags & kPerVoice, kPerVoice) << p.name;
        else
            EXPECT_EQ(p.flags & CLAP_PARAM_IS_MODULATABLE_PER_CHANNEL, 0u) << p.name;
        ++(voices ? perVoice : wholeInstance);
    }
    EXPECT_GT(perVoice, 0) << "the voice grid's parameters";
    EXPECT_GT(wholeInstance, 0) << "the FX grid's and the mixers' parameters";
    const HB_parameter* cutoff = engine->findParameter("Filter1", "Cut");
    ASSERT_NE(cutoff, nullptr);
    EXPECT_EQ(cutoff->extraFlags & 0xE0u, 0xE0u) << "a voice filter's cutoff";
}

TEST_F(ParamsTest, NamesCarryTheModuleAsThePreferencesAsk)
{
    const clap_id cutoff = find("Cutoff");
    ASSERT_NE(cutoff, CLAP_INVALID_ID);
    auto infoOf = [&](const claptest::PluginRig& r, clap_id id)
    {
        clap_param_info p{};
        for (uint32_t i = 0; i < params->count(r.plugin); ++i)
            if (params->get_info(r.plugin, i, &p) && p.id == id) return p;
        return p;
    };
    // by default: the bare name, the module's short name as the module text
    clap_param_info plain = infoOf(*rig, cutoff);
    EXPECT_STREQ(plain.name, "Cutoff");
    // the preferences belong to the plug-in's record: a new instance reads them at init. They
    // outlive this test's instances, so the defaults come back for the tests after it.
    struct DefaultNames
    {
        Quenta3_AudioMan* engine;
        ~DefaultNames()
        {
            engine->setPreference("PrefixParamNamesWithModule", "NO");
            engine->setPreference("ShortModuleName", "YES");
        }
    } defaults{rig->engine()};
    rig->engine()->setPreference("PrefixParamNamesWithModule", "YES");
    rig->engine()->setPreference("ShortModuleName", "NO");
    claptest::PluginRig prefixed(clap_entry);
    ASSERT_TRUE(prefixed.create());
    const clap_param_info p = infoOf(prefixed, cutoff);
    EXPECT_STREQ(p.name, "Filter 1/Cutoff");
    EXPECT_STREQ(p.module, "Filter 1");
    prefixed.engine()->setPreference("ShortModuleName", "YES");
    claptest::PluginRig shortNames(clap_entry);
    ASSERT_TRUE(shortNames.create());
    const clap_param_info s = infoOf(shortNames, cutoff);
    EXPECT_EQ(std::string(s.name), std::string(s.module) + "/Cutoff");
    EXPECT_STRNE(s.module, "Filter 1");
}

TEST_F(ParamsTest, ValuesComeBackLimitedAndTextsRoundTrip)
{
    const clap_id cutoff = find("Cutoff");
    ASSERT_NE(cutoff, CLAP_INVALID_ID);
    clap_param_info p{};
    for (uint32_t i = 0; i < params->count(rig->plugin); ++i)
        if (info(i).id == cutoff) p = info(i);
    char text[64] = {};
    ASSERT_TRUE(params->value_to_text(rig->plugin, cutoff, p.max_value, text, sizeof(text)));
    EXPECT_GT(std::strlen(text), 0u);
    double back = -1.0;
    EXPECT_FALSE(params->text_to_value(rig->plugin, cutoff, "not a number", &back));
    // a typed text reads as the value that shows it, and every shown text reads back to itself
    ASSERT_TRUE(params->text_to_value(rig->plugin, cutoff, "100", &back));
    char shown[64] = {};
    ASSERT_TRUE(params->value_to_text(rig->plugin, cutoff, back, shown, sizeof(shown)));
    EXPECT_EQ(std::strtod(shown, nullptr), 100.0) << shown;
    for (double position : {0.0, 0.13, 0.5, 0.77, 1.0})
    {
        char before[64] = {}, after[64] = {};
        ASSERT_TRUE(params->value_to_text(rig->plugin, cutoff,
                                          p.min_value + position * (p.max_value - p.min_value), before,
                                          sizeof(before)));
        ASSERT_TRUE(params->text_to_value(rig->plugin, cutoff, before, &back)) << before;
        ASSERT_TRUE(params->value_to_text(rig->plugin, cutoff, back, after, sizeof(after)));
        EXPECT_STREQ(after, before);
    }
    char tiny[3] = {'x', 'x', 'x'};
    ASSERT_TRUE(params->value_to_text(rig->plugin, cutoff, p.max_value, tiny, sizeof(tiny)));
    EXPECT_EQ(tiny[2], 0); // cut to the buffer

    // a host value beyond the range, and a NaN, through a flush outside processing
    claptest::InputEvents in;
    in.param(0, cutoff, p.max_value * 10.0 + 1000.0);
    claptest::OutputEvents out;
    params->flush(rig->plugin, &in.list, &out.list);
    double v = 0.0;
    ASSERT_TRUE(params->get_value(rig->plugin, cutoff, &v));
    EXPECT_EQ(v, p.max_value);
    claptest::InputEvents nan;
    nan.param(0, cutoff, std::nan(""));
    params->flush(rig->plugin, &nan.list, &out.list);
    ASSERT_TRUE(params->get_value(rig->plugin, cutoff, &v));
    EXPECT_EQ(v, p.max_value); // refused: the value stays
    claptest::InputEvents unknown;
    unknown.param(0, 0x7FFFFFF0, 1.0);
    params->flush(rig->plugin, &unknown.list, &out.list);
    EXPECT_TRUE(rig->host.logged("host automating unknown parameter"));
    EXPECT_TRUE(out.empty()); // on the main thread the editor's records wait for a block
}

// The six matrix filters' type ("Mode", a number from 0 to 104 in states) is published with the
// type names as its texts, typed names read back to their numbers; the stored-only "Typ" beside it
// stays hidden from hosts.
TEST_F(ParamsTest, EveryMatrixFilterPublishesItsTypeByName)
{
    const struct
    {
        double value;
        const char* name;
    } types[] = {{0, "Linear LP 6 dB"},   {1, "Linear LP 12 dB"},        {48, "Ladder LP 24 dB"},
                 {61, "Impossible C BP 12 dB"}, {104, "Phaser 12 Pole"}};
    for (const char* module : {"Filter1", "Filter2", "Filter3", "Filter4", "Filter5", "Filter6"})
    {
        const HB_parameter* mode = rig->engine()->findParameter(module, "Mode");
        const HB_parameter* typ = rig->engine()->findParameter(module, "Typ");
        ASSERT_NE(mode, nullptr) << module;
        ASSERT_NE(typ, nullptr) << module;
        EXPECT_LT(typ->publishedNumber, 0) << module << " Typ";
        ASSERT_GE(mode->publishedNumber, 0) << module << " Mode";
        const auto id = static_cast<clap_id>(mode->publishedNumber);
        for (const auto& type : types)
        {
            char text[64] = {};
            double back = -1.0;
            ASSERT_TRUE(params->value_to_text(rig->plugin, id, type.value, text, sizeof(text)));
            EXPECT_STREQ(text, type.name) << module;
            ASSERT_TRUE(params->text_to_value(rig->plugin, id, type.name, &back)) << module;
            EXPECT_EQ(back, type.value) << module << " " << type.name;
        }
    }
}

// The voice modules' type parameters, shown by the editor's type displays, publish their value
// names: a host reads each value as its name and a typed name back as the value, for every
// instance of the module (the voice grid's and, where the FX grid has it, the FX grid's).
TEST_F(ParamsTest, EveryVoiceModuleTypePublishesItsNames)
{
    const struct
    {
        std::vector<const char*> modules;
        const char* parameter;
        int32_t count;
        double value;
        const char* name;
    } types[] = {
        {{"Dist1", "Dist2", "Dist3", "Dist4"}, "Type", 5, 3, "Corrode"},
        {{"Folder1", "Folder2", "Folder3", "Folder4"}, "Type", 2, 1, "Sinusoidal"},
        {{"Noise1", "Noise2"}, "Type", 9, 0, "White "},
        {{"Noise1", "Noise2"}, "Shape", 9, 8, "Single Pulse"},
        {{"Excitr1", "Excitr2"}, "StDist", 4, 3, "Random Pan"},
        {{"Modal1", "Modal2"}, "Density", 6, 5, "256 Modes"},
        {{"Modal1", "Modal2"}, "MatchAg", 3, 2, "Morph"},
        {{"Comb1", "Comb2", "Comb3", "Comb4"}, "Mode", 6, 4, "blown"},
        {{"FMO1", "FMO2", "FMO3", "FMO4"}, "FMType", 3, 1, "TZFM"},
        {{"Ring1", "Ring2", "Ring3", "Ring4"}, "ADMode", 2, 1, "Diode Ring"},
        {{"Util1", "Util4", "Util5", "Util8"}, "mode", 6, 3, "Bass Mono"},
    };
    HB_AudioMan* engine = rig->engine();
    for (const auto& type : types)
        for (const char* module : type.modules)
        {
            const HB_parameter* p = engine->findParameter(module, type.parameter);
            ASSERT_NE(p, nullptr) << module << "/" << type.parameter;
            EXPECT_EQ(engine->getOptionNames(p->paramNumber, nullptr, false), type.count)
                << module << "/" << type.parameter;
            ASSERT_GE(p->publishedNumber, 0) << module << "/" << type.parameter << " reaches hosts";
            const auto id = static_cast<clap_id>(p->publishedNumber);
            char text[64] = {};
            double back = -1.0;
            ASSERT_TRUE(params->value_to_text(rig->plugin, id, type.value, text, sizeof(text)));
            EXPECT_STREQ(text, type.name) << module << "/" << type.parameter;
            ASSERT_TRUE(params->text_to_value(rig->plugin, id, type.name, &back)) << module;
            EXPECT_EQ(back, type.value) << module << "/" << type.parameter << " " << type.name;
        }
}

TEST_F(ParamsTest, AutomationInAProcessedBlockSetsTheValue)
{
    const clap_id cutoff = find("Cutoff");
    ASSERT_TRUE(rig->activate());
    clap_param_info p{};
    for (uint32_t i = 0; i < params->count(rig->plugin); ++i)
        if (info(i).id == cutoff) p = info(i);
    const double target = p.min_value + 0.25 * (p.max_value - p.min_value);
    claptest::InputEvents in;
    in.param(100, cutoff, target);
    EXPECT_EQ(rig->process(256, in), CLAP_PROCESS_CONTINUE);
    double v = 0.0;
    ASSERT_TRUE(params->get_value(rig->plugin, cutoff, &v));
    EXPECT_NEAR(v, target, std::fabs(target) * 1e-6);
}

// A host's "reset to default" gives the start-up sound: the reported default of every parameter
// is the value a fresh instance holds, also where the start-up patch sets it away from the
// engine's own default.
TEST_F(ParamsTest, DefaultsAreTheValuesOfAFreshInstance)
{
    int movedByThePatch = 0;
    for (uint32_t i = 0; i < params->count(rig->plugin); ++i)
    {
        const clap_param_info p = info(i);
        double v = 0.0;
        ASSERT_TRUE(params->get_value(rig->plugin, p.id, &v));
        EXPECT_EQ(p.default_value, v) << p.name;
        const HB_parameter* d = rig->engine()->getParamInfo(static_cast<int32_t>(p.id), true);
        movedByThePatch += d && static_cast<double>(d->defaultValue) != v;
    }
    EXPECT_GT(movedByThePatch, 0); // the case this guards
}

// Every text value_to_text shows reads back to a value that shows the same text, for every
// parameter at its default, its limits and points between: among them the times shown in two
// units, ratios, note names with their frequency, and parameters with no display text of their
// own (they show their number).
TEST_F(ParamsTest, EveryShownTextReadsBackToItself)
{
    for (uint32_t i = 0; i < params->count(rig->plugin); ++i)
    {
        const clap_param_info p = info(i);
        for (double x :
             {p.default_value, p.min_value, p.max_value, p.min_value + 0.31 * (p.max_value - p.min_value),
              p.min_value + 0.5 * (p.max_value - p.min_value),
              p.min_value + 0.87 * (p.max_value - p.min_value)})
        {
            if (p.flags & CLAP_PARAM_IS_STEPPED) x = std::round(x);
            char text[256] = {}, again[256] = {};
            double back = 0.0;
            ASSERT_TRUE(params->value_to_text(rig->plugin, p.id, x, text, sizeof(text)));
            EXPECT_GT(std::strlen(text), 0u) << p.id << " " << p.name << " at " << x;
            ASSERT_TRUE(params->text_to_value(rig->plugin, p.id, text, &back))
                << p.id << " " << p.name << " \"" << text << "\"";
            ASSERT_TRUE(params->value_to_text(rig->plugin, p.id, back, again, sizeof(again)));
            EXPECT_STREQ(again, text) << p.id << " " << p.name << " at " << x << " read as " << back;
        }
    }
}
