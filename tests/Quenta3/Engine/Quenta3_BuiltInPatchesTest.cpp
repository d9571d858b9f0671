// The built-in patches: their header and sections, the sound a new engine starts with, the init
// patch behind the editor's initialise command (with its author line), the indices the start-up
// resolves, and which modules and parameters the texts name that the engine does not build yet.

#include "Engine/Quenta3_BuiltInPatches.h"
#include "Engine/Manager/HB_EngineMessages.h"
#include "Engine/Midi/HB_MidiEvent.h"
#include "Patch/HB_ParaMan.h"
#include "Quenta3_EngineTestRig.h"
#include "ToneMeasurement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using q3enginetest::EngineRig;

namespace
{

struct Section
{
    std::string key;
    std::vector<std::pair<std::string, std::string>> lines; // name, value
};

// The sections of a patch text (up to its binary section).
std::vector<Section> sectionsOf(const std::string& text)
{
    std::vector<Section> sections;
    std::istringstream in(text.substr(0, text.find("// Section for ugly")));
    std::string line;
    while (std::getline(in, line))
    {
        if (line.rfind("#cm=", 0) == 0)
            sections.push_back({line.substr(4), {}});
        else if (!sections.empty() && !line.empty() && line[0] != '#' && line.find('=') != std::string::npos)
            sections.back().lines.emplace_back(line.substr(0, line.find('=')),
                                               line.substr(line.find('=') + 1));
    }
    return sections;
}

std::vector<std::string> keysOf(const std::vector<Section>& sections)
{
    std::vector<std::string> keys;
    for (const Section& s : sections)
        keys.push_back(s.key);
    return keys;
}

std::string header()
{
    std::string h = "#HB=Quenta3\n#Vers=1\n#Endian=little\n#nm=42\n";
    const char* sources[] = {"none",       "ModWhl",    "PitchW",   "CtrlA",   "CtrlB",     "CtrlC",
                             "CtrlD",      "KeyFollow", "Gate",     "Trigger", "Velocity",  "Release",
                             "Hold Pedal", "Pressure",  "Constant", "Random",  "Alternate", "ModNoise"};
    for (const char* s : sources)
        h += std::string("#ms=") + s + "\n";
    for (const char* stem : {"LFO ", "MSEG ", "Envelope ", "ModMath ", "Mapper ", "Pitch "})
        for (int32_t n = 1; n <= 4; ++n)
            h += "#ms=" + std::string(stem) + std::to_string(n) + "\n";
    h += "#nv=9\n#mv=Gate\n";
    for (const char* stem : {"MSEG ", "Envelope "})
        for (int32_t n = 1; n <= 4; ++n)
            h += "#mv=" + std::string(stem) + std::to_string(n) + "\n";
    return h;
}

// The whole state block, its mark line first.
std::string stateBlock(Quenta3_AudioMan& engine)
{
    int32_t length = 0;
    const char* block = engine.getStateInfo(&length, 0, nullptr);
    return std::string(block, static_cast<size_t>(std::max(length, 0)));
}

// The patch text of the state block: behind the mark line, up to the terminator.
std::string writtenState(Quenta3_AudioMan& engine)
{
    const std::string block = stateBlock(engine);
    const size_t text = block.rfind("#Check=", 0) == 0 ? block.find('\n') + 1 : 0;
    return std::string(block.c_str() + text);
}

// The strongest frequency between 50 and 1000 Hz of a held key 60 after two seconds.
double strongestLowFrequency(EngineRig& rig)
{
    rig.engine.queueMidiEventFields(kMidiEventNoteOn, 0, 0, 60.f, 100.f);
    std::vector<float> out;
    for (int32_t b = 0; b < 500; ++b)
    {
        rig.render(256);
        out.insert(out.end(), rig.left.begin(), rig.left.end());
    }
    EXPECT_GT(q3enginetest::blockRms(out, out.size() - 16384), 0.01f) << "the patch sounds";
    const std::vector<double> db = tonemeasure::spectrumDb(out, out.size() - 16384, 14);
    const double binHz = 48000.0 / 16384.0;
    size_t best = static_cast<size_t>(50.0 / binHz);
    for (size_t j = best; j < static_cast<size_t>(1000.0 / binHz); ++j)
        if (db[j] > db[best]) best = j;
    return static_cast<double>(best) * binHz;
}

} // namespace

TEST(Quenta3BuiltInPatches, HeadersAndSectionsInModuleTreeOrder)
{
    const std::string startUp = Quenta3_startUpPatch();
    const std::string init = Quenta3_initPatch();
    EXPECT_EQ(startUp.rfind("\n\n" + header(), 0), 0u) << "two empty lines, then the header";
    EXPECT_EQ(init.rfind(header(), 0), 0u);

    const std::vector<std::string> initKeys = keysOf(sectionsOf(init));
    const std::vector<std::string> startKeys = keysOf(sectionsOf(startUp));
    ASSERT_EQ(initKeys.size(), 161u);
    ASSERT_EQ(startKeys.size(), 158u);
    EXPECT_EQ(initKeys.front(), "main");
    EXPECT_EQ(initKeys.back(), "MPreset");
    std::vector<std::string> withoutEngineOnly;
    for (const std::string& k : initKeys)
        if (k != "CPU Rep" && k != "MPE" && k != "LayMem") withoutEngineOnly.push_back(k);
    EXPECT_EQ(startKeys, withoutEngineOnly);
    for (const char* absent : {"RPNs", "Hold", "ModX", "MNoise", "PMod1"})
        EXPECT_EQ(std::count(initKeys.begin(), initKeys.end(), absent), 0) << absent;

    // the modules the engine builds appear in the order its own writer lists them
    EngineRig rig;
    const std::vector<std::string> written = keysOf(sectionsOf(writtenState(rig.engine)));
    std::vector<std::string> builtInInit;
    for (const std::string& k : initKeys)
        if (std::find(written.begin(), written.end(), k) != written.end()) builtInInit.push_back(k);
    EXPECT_EQ(builtInInit, written);
}

TEST(Quenta3BuiltInPatches, ANewEngineHoldsAndWritesTheStartUpPatch)
{
    EngineRig rig;
    EXPECT_EQ(rig.get("Osc1", "Voices"), 11.f);
    EXPECT_EQ(rig.get("Osc1", "Pitch"), -12.f);
    EXPECT_EQ(rig.get("Osc1", "Detune"), 18.f);
    EXPECT_EQ(rig.get("Osc1", "Vol"), 55.f);
    EXPECT_EQ(rig.get("Osc1", "Pos"), 50.f);
    EXPECT_EQ(rig.get("MM1", "Source"), 27.f);
    EXPECT_EQ(rig.get("MM1", "Depth1"), 83.f);
    EXPECT_EQ(rig.get("MM4", "Source"), 1.f);
    EXPECT_EQ(rig.get("MM4", "Dest1"), static_cast<float>(rig.index("Osc1", "Detune")));
    EXPECT_EQ(rig.get("MM17", "Slew1"), 3.f);
    EXPECT_EQ(rig.get("Env1", "Attack"), 42.f);
    EXPECT_EQ(rig.get("Env3", "Sustain"), 8.f);
    // the filters wait outside the grid open, as a placed filter starts
    EXPECT_EQ(rig.get("Filter1", "Mode"), 1.f);
    EXPECT_EQ(rig.get("Filter2", "Mode"), 1.f);
    EXPECT_EQ(rig.get("EQ1", "KeySrc"), 7.f);
    EXPECT_EQ(rig.get("Filter1", "KeySrc"), 38.f);

    const std::string written = writtenState(rig.engine);
    EXPECT_EQ(written.rfind(header(), 0), 0u) << written.substr(0, 200);
}

TEST(Quenta3BuiltInPatches, TheStartUpSoundPlaysOneOctaveDown)
{
    EngineRig startUp;
    startUp.engine.getFXGrid()->setCellActive(0, 0, 0); // the dry voice
    const double low = strongestLowFrequency(startUp);
    EXPECT_NEAR(tonemeasure::centsBetween(low, tonemeasure::keyFrequency(48)), 0.0, 50.0) << low << " Hz";

    EngineRig neutral;
    neutral.engine.applyInitState(nullptr);
    const double plain = strongestLowFrequency(neutral);
    EXPECT_NEAR(tonemeasure::centsBetween(plain, tonemeasure::keyFrequency(60)), 0.0, 50.0) << plain << " Hz";
}

TEST(Quenta3BuiltInPatches, TheInitialiseCommandLoadsTheInitPatchUnderItsAuthor)
{
    EngineRig rig;
    int32_t callbacks = 0;
    rig.engine.setHostCallback([](int32_t code, int32_t, void* data)
                               { *static_cast<int32_t*>(data) += code == 2 ? 1 : 0; },
                               &callbacks);
    char author[] = "Ann";
    rig.engine.receiveMessage(&rig.engine, HB_Message_SetPluginInitState, 0, author);
    EXPECT_EQ(callbacks, 1) << "the host hears of the new state";
    EXPECT_EQ(rig.get("Osc1", "Voices"), 1.f);
    EXPECT_EQ(rig.get("Env1", "Attack"), 1.f);
    EXPECT_EQ(rig.get("Logic1", "Voices"), 8.f);
    EXPECT_EQ(rig.get("MM1", "Source"), 0.f);
    EXPECT_EQ(rig.get("MM1", "Dest1"), -1.f);
    ASSERT_NE(rig.engine.getParaMan()->getMetaText(0), nullptr);
    EXPECT_STREQ(rig.engine.getParaMan()->getMetaText(0), "Ann");
    EXPECT_NE(writtenState(rig.engine).find("Author:\n'Ann'"), std::string::npos);

    rig.engine.receiveMessage(&rig.engine, HB_Message_SetPluginInitState, 0, nullptr);
    EXPECT_EQ(writtenState(rig.engine).find("Author:"), std::string::npos) << "no author, no meta block";
}

// A name that closes the quote and the comment must not become patch lines.
TEST(Quenta3BuiltInPatches, AnAuthorTextNeverInjectsPatchLines)
{
    EngineRig rig;
    const std::string hostile = "Eve'\n*/\n#cm=Osc1\nVol=3.00\nVoices=5\n/*@Meta\nAuthor:\n'x";
    rig.engine.applyInitState(hostile.c_str());
    EXPECT_EQ(rig.get("Osc1", "Vol"), 50.f);
    EXPECT_EQ(rig.get("Osc1", "Voices"), 1.f);
    ASSERT_NE(rig.engine.getParaMan()->getMetaText(0), nullptr);
    std::string stored = hostile; // meta texts keep line breaks as carriage returns
    std::replace(stored.begin(), stored.end(), '\n', '\r');
    EXPECT_EQ(std::string(rig.engine.getParaMan()->getMetaText(0)), stored);
    for (const char* odd : {"back\\slash", "", "O'Brien \"quoted\"", "tab\there"})
    {
        rig.engine.applyInitState(odd);
        EXPECT_STREQ(rig.engine.getParaMan()->getMetaText(0) ? rig.engine.getParaMan()->getMetaText(0) : "",
                     odd);
        EXPECT_EQ(rig.get("Env1", "Attack"), 1.f) << odd;
    }
}

// A second start-up round resolves the MIDI module's remote parameters again, the bipolar-source
// table only once.
TEST(Quenta3BuiltInPatches, ASecondStartUpResolvesOnlyTheRemoteIndicesAgain)
{
    struct CountingEngine : Quenta3_AudioMan
    {
        CountingEngine() : Quenta3_AudioMan(static_cast<int32_t>(kQuenta3PluginID)) {}
        HB_parameter* findParameter(const char* key, const char* name) override
        {
            ++asked[std::string(key ? key : "") + ":" + (name ? name : "")];
            return Quenta3_AudioMan::findParameter(key, name);
        }
        std::map<std::string, int32_t> asked;
    };
    TempFolder folder;
    ScopedXdgFolders xdg(folder.path());
    CountingEngine engine;
    engine.engage();
    ASSERT_TRUE(engine.isBipolarTableResolved());
    EXPECT_GE(engine.getRemoteParameters()[4], 0);
    EXPECT_EQ(engine.getBipolarPairs()[0].parameterIndex,
              engine.Quenta3_AudioMan::findParameter("LFO1", "Polar")->paramNumber);
    EXPECT_EQ(engine.getBipolarPairs()[0].sourceIndex, engine.findModulationSource("LFO 1"));
    EXPECT_GE(engine.getBipolarPairs()[12].parameterIndex, 0) << "VAzad bCA";

    engine.asked.clear();
    engine.resetState();
    for (const char* name : {"rCA", "rCB", "rCC", "rCD", "rMW", "rPW"})
        EXPECT_EQ(engine.asked[std::string("MIDI:") + name], 1) << name;
    EXPECT_EQ(engine.asked["LFO1:Polar"], 0);
    EXPECT_EQ(engine.asked["Env2:Var2Typ"], 0);
    EXPECT_EQ(engine.asked["VAzad:bCA"], 0);
}

// Every module and parameter the two texts name exists once the product's modules have all
// landed; until then the reader passes over the modules not built yet. What is still missing is
// listed here, so the list shrinks as modules arrive.
TEST(Quenta3BuiltInPatches, WhatThePatchesNameExistsOrBelongsToAModuleNotBuiltYet)
{
    EngineRig rig;
    std::set<std::string> notBuilt; // keys of the rows the module set skipped
    for (const Quenta3_ModuleRow& row : Quenta3_moduleTable())
        if (std::find(rig.engine.getSkippedRows().begin(), rig.engine.getSkippedRows().end(), row.row) !=
            rig.engine.getSkippedRows().end())
            for (int32_t k = 0; k < row.count; ++k)
            {
                char name[32];
                row.memberName(k, name);
                notBuilt.insert(std::string(name).substr(0, std::string(name).find(':')));
            }
    std::set<std::string> missing;
    auto check = [&](const std::string& key, const std::string& name)
    {
        if (rig.engine.findModuleIndex(key.c_str()) < 0)
        {
            EXPECT_TRUE(notBuilt.count(key)) << key << " is neither built nor waiting for its module";
            missing.insert(key);
            return;
        }
        EXPECT_NE(rig.engine.findParameter(key.c_str(), name.c_str()), nullptr) << key << ":" << name;
    };
    for (const char* text : {Quenta3_startUpPatch(), Quenta3_initPatch()})
        for (const Section& s : sectionsOf(text))
        {
            if (rig.engine.findModuleIndex(s.key.c_str()) < 0)
            {
                EXPECT_TRUE(notBuilt.count(s.key)) << s.key << " is neither built nor waiting for its module";
                missing.insert(s.key);
            }
            for (const auto& [name, value] : s.lines)
            {
                check(s.key, name);
                const size_t colon = value.find(':');
                if (name.rfind("Dest", 0) == 0 && value != "none:assigned" && colon != std::string::npos)
                    check(value.substr(0, colon), value.substr(colon + 1));
            }
        }
    std::string list;
    for (const std::string& key : missing)
        list += (list.empty() ? "" : ", ") + key;
    std::cout << "modules the built-in patches name that are not built yet (" << missing.size()
              << "): " << (list.empty() ? "none" : list) << std::endl;
    RecordProperty("NotBuiltYet", list);
}

TEST(Quenta3BuiltInPatches, TheStartUpStateComesBackWhole)
{
    EngineRig rig;
    const std::string first = writtenState(rig.engine);
    const std::string block = stateBlock(rig.engine);
    EngineRig fresh;
    EXPECT_TRUE(fresh.engine.setStateInfo(block.data(), static_cast<int32_t>(block.size())));
    const std::string again = writtenState(fresh.engine);
    EXPECT_EQ(again.size(), first.size());
    EXPECT_TRUE(again == first);
    // the built-in patches carry no mark, as older saves: they load whole too
    for (const char* patch : {Quenta3_startUpPatch(), Quenta3_initPatch()})
        EXPECT_TRUE(fresh.engine.setStateInfo(patch, static_cast<int32_t>(std::strlen(patch)) + 1));
}

namespace
{

// What a started engine shows outside: its patch text, every parameter value, the bytes of each
// complex parameter and a chord it plays.
struct StartedEngine
{
    std::string text; // the state's text, up to its binary section
    std::vector<float> values;
    std::vector<std::string> complexValues; // empty for the other parameters
    std::vector<std::string> names;
    std::vector<float> samples;
};

template <class Engine> StartedEngine startAndPlay()
{
    TempFolder folder;
    ScopedXdgFolders xdg(folder.path());
    Engine engine;
    engine.engage();
    const std::string state = writtenState(engine);
    StartedEngine seen{state.substr(0, state.find("$$$$")), {}, {}, {}, {}};
    for (int32_t i = 0; i < engine.getNumInternalParameters(); ++i)
    {
        const HB_parameter* p = engine.getParamInfo(i, false);
        const auto* bytes = static_cast<const char*>(engine.getParameterValueComplex(i));
        const bool complex = p && (p->type & 0xff) == k_complex && bytes && p->maxValue > 0.f;
        seen.values.push_back(engine.getParameterValue(i, false));
        seen.complexValues.emplace_back(complex ? std::string(bytes, static_cast<size_t>(p->maxValue)) : "");
        seen.names.emplace_back(p ? p->longName : "");
    }
    std::vector<float> left(256), right(256);
    globalData& g = *engine.getGlobalData();
    g.setSampleRate(48000.0);
    engine.reset();
    for (const float key : {48.f, 55.f, 64.f})
        engine.queueMidiEventFields(kMidiEventNoteOn, 0, 0, key, 100.f);
    for (int32_t block = 0; block < 40; ++block)
    {
        g.numSamples = 256;
        g.outputs[0] = left.data();
        g.outputs[1] = right.data();
        engine.render();
        seen.samples.insert(seen.samples.end(), left.begin(), left.end());
        seen.samples.insert(seen.samples.end(), right.begin(), right.end());
    }
    return seen;
}

// The start-up as the framework describes it: the engine's own state written and read back first.
struct RoundTripEngine : Quenta3_AudioMan
{
    RoundTripEngine() : Quenta3_AudioMan(static_cast<int32_t>(kQuenta3PluginID)) {}
    void resetState() override
    {
        reapplyOwnState();
        Quenta3_AudioMan::resetState();
    }
};

struct PlainEngine : Quenta3_AudioMan
{
    PlainEngine() : Quenta3_AudioMan(static_cast<int32_t>(kQuenta3PluginID)) {}
};

// Two values differ between any two engines of one process: the mappers' step tables, drawn from
// one program-wide generator, and the equalisers' description, which holds an address.
bool differsPerEngine(const std::string& name)
{
    return name == "Steps" || name == "EqDescription";
}

} // namespace

// The start-up patch names or resets every value, so a new engine skips reading its own state back
// first: the state, the values and the sound are those of the start-up with the round trip.
TEST(Quenta3BuiltInPatches, StartingWithoutReadingTheOwnStateBackChangesNothing)
{
    const StartedEngine reference = startAndPlay<RoundTripEngine>();
    const StartedEngine started = startAndPlay<PlainEngine>();
    EXPECT_TRUE(started.text == reference.text);
    ASSERT_EQ(started.values.size(), reference.values.size());
    for (size_t i = 0; i < started.values.size(); ++i)
    {
        // the scope's update counter moves with every parameter set, and the round trip sets them once more
        if (started.names[i] != "Update1")
        {
            EXPECT_EQ(std::memcmp(&started.values[i], &reference.values[i], sizeof(float)), 0)
                << started.names[i];
        }
        if (!differsPerEngine(started.names[i]))
        {
            EXPECT_TRUE(started.complexValues[i] == reference.complexValues[i]) << started.names[i];
        }
    }
    ASSERT_EQ(started.samples.size(), reference.samples.size());
    EXPECT_EQ(
        std::memcmp(started.samples.data(), reference.samples.data(), started.samples.size() * sizeof(float)),
        0);
    EXPECT_GT(*std::max_element(started.samples.begin(), started.samples.end()), 0.01f) << "the chord sounds";
}
