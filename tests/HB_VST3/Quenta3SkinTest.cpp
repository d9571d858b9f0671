// The product's default skin against the real engine, read as the editor reads it (every INCLUDE
// followed): the root takes the plug-in definition's editor size, the areas are there, every
// PARAMETER line names an existing module and parameter, every colour and graphic a line names
// exists (a colour defined by the skin, a graphic drawn as a PNG in its Images folder), every
// published parameter has a control unless the list below says why it needs none, and every
// caption is drawn whole and tells its control from the others of its module.
#include "Controls/Basic/HB_View_Label.h"
#include "Controls/Basic/HB_View_TextInput.h"
#include "Controls/Browser/HB_View_PresetTagger.h"
#include "Controls/Displays/HB_View_ModGraphView.h"
#include "Controls/Racks/HB_View_StackedRack.h"
#include "Drawing/HB_X11_Context.h"
#include "Engine/Instances/HB_PluginDefinition.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "FloatWav.h"
#include "HB_VST3_ViewInterface.h"
#include "PresetDB/Tags/HB_TagsDescription.h"
#include "Scope/HB_Scope.h"
#include "Scripts/HB_ScriptLine.h"
#include "TestSupport.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Skin/HB_CarriedSkin.h"
#include "ViewMan/Skin/HB_SkinLocation.h"
#include "Vst3TestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

namespace
{

namespace fs = std::filesystem;

struct SkinLineRecord
{
    std::string keyword;
    std::map<std::string, std::string> attributes;
    std::string file; // relative to the Scripts folder
    int number;
};

// The lines of a script and, in their place, those of every script it INCLUDEs, as the reader
// takes them (a STYLE line becomes its style's properties); a missing included file fails the test.
void readSkinLines(const fs::path& scripts, const std::string& file, std::vector<SkinLineRecord>& lines)
{
    std::ifstream in(scripts / file);
    ASSERT_TRUE(in) << "no skin script " << file;
    std::stringstream text;
    text << in.rdbuf();
    const std::string script = text.str();
    HB_ScriptLine line;
    int number = 0;
    std::map<std::string, std::vector<SkinLineRecord>> styles; // a script's own, as the reader keeps them
    for (size_t position = 0; position < script.size();)
    {
        position = readScriptLine(line, script.data(), script.size(), position);
        ++number;
        const char* keyword = line.keyword();
        if (!keyword || keyword[0] < 'A') continue;
        SkinLineRecord record{keyword, {}, file, number};
        for (const char* name : {"type", "name", "parent", "control", "port", "module", "parameter", "value",
                                 "bounds", "filename", "style", "of"})
            if (const char* value = findScriptAttribute(line, name, HB_ScriptAttributeKind::Text))
                record.attributes[name] = value;
        if (record.keyword == "INCLUDE")
            readSkinLines(scripts, record.attributes["filename"], lines);
        else if (record.keyword == "ADD_STYLE")
            styles[record.attributes["of"]].clear();
        else if (record.keyword == "S_PROPERTY")
            styles[record.attributes["style"]].push_back(record);
        else if (record.keyword == "STYLE")
            for (SkinLineRecord property : styles[record.attributes["style"]])
            {
                property.keyword = "PROPERTY";
                property.attributes["control"] = record.attributes["control"];
                property.number = number;
                lines.push_back(std::move(property));
            }
        else
            lines.push_back(std::move(record));
    }
}

std::set<std::string> skinImageNames(const fs::path& images)
{
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(images))
        if (entry.path().extension() == ".png") names.insert(entry.path().stem().string());
    return names;
}

struct Quenta3Skin : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE(rig.initialized);
        view = static_cast<HB_VST3_ViewInterface*>(rig.processor->createView("editor"));
        ASSERT_NE(view, nullptr);
        view->Initialize(nullptr); // the engine's tables, as an opening editor copies them
        readSkinLines(fs::path(Q3_SKIN_SOURCE_DIR) / "Scripts", "Quenta3.txt", lines);
        ASSERT_FALSE(lines.empty());
    }
    void TearDown() override
    {
        if (view) view->release();
    }
    std::string where(const SkinLineRecord& line) const
    {
        return line.file + " line " + std::to_string(line.number);
    }

    vst3test::ProcessorRig rig;
    HB_VST3_ViewInterface* view = nullptr;
    std::vector<SkinLineRecord> lines;
};

} // namespace

TEST_F(Quenta3Skin, EveryParameterLineNamesAnEngineParameterOfADefinedControl)
{
    std::set<std::string> controls{"root"}; // the editor's root view, which every skin goes into
    int parameterLines = 0;
    for (const SkinLineRecord& line : lines)
    {
        auto at = [&](const char* key)
        { return line.attributes.count(key) ? line.attributes.at(key) : std::string(); };
        if (line.keyword == "CONTROL")
        {
            EXPECT_TRUE(at("parent").empty() || controls.count(at("parent")))
                << where(line) << ": parent " << at("parent");
            EXPECT_TRUE(controls.insert(at("name")).second)
                << where(line) << ": a second control " << at("name");
        }
        else if (line.keyword == "PARAMETER")
        {
            ++parameterLines;
            EXPECT_TRUE(controls.count(at("control"))) << where(line) << ": control " << at("control");
            EXPECT_FALSE(at("port").empty()) << where(line);
            EXPECT_NE(view->findParameter(at("module").c_str(), at("parameter").c_str()), nullptr)
                << where(line) << ": " << at("module") << "/" << at("parameter");
        }
        else if (line.keyword == "PROPERTY")
        {
            EXPECT_TRUE(controls.count(at("control"))) << where(line) << ": control " << at("control");
        }
    }
    EXPECT_GT(parameterLines, 0);
    // each module's panel is a control of its own, named as the racks look them up: a voice module
    // by its key, a modulator by the name a source selector shows
    for (const char* kind : {"Osc", "Filter", "Mod LFO ", "Mod Envelope ", "Mod MSEG "})
        for (int i = 1; i <= 4; ++i)
            EXPECT_TRUE(controls.count(kind + std::to_string(i))) << kind << i;
    // the voice page: its grid and module selector, the racks its panels and modulators show in,
    // the scope and the keyboard; the FX page: its grid, selector and rack
    for (const char* area : {"VoiceGrid", "VoiceSelector", "VoiceRack", "ModRack", "VoiceScope", "VoiceKeyboard",
                             "FXGrid", "FXSelector", "FXRack"})
        EXPECT_TRUE(controls.count(area)) << area;
    // the top bar, the pages and the matrix page's rack
    for (const char* control :
         {"TopBar", "PresetInfo", "PresetSave", "PrevPreset", "NextPreset", "UndoButton", "RedoButton",
          "PageSelector", "Pages", "VoicePage", "FXPage", "MatrixPage", "MatrixRack", "SlotProto"})
        EXPECT_TRUE(controls.count(control)) << control;
}

// The matrix rack copies its slot prototype for every slot and binds the copy to that slot: the
// prototype binds every published parameter of slot 1, so each slot's are reachable.
TEST_F(Quenta3Skin, TheSlotPrototypeBindsEveryPublishedParameterOfItsSlot)
{
    std::set<std::string> bound;
    for (const SkinLineRecord& line : lines)
        if (line.keyword == "PARAMETER" && line.attributes.at("module") == "MM1")
            bound.insert(line.attributes.at("parameter"));
    const HB_parameter* active = view->findParameter("MM1", "Active");
    ASSERT_NE(active, nullptr);
    int published = 0;
    for (int32_t i = 0; i < view->getNumParameters(); ++i)
    {
        const HB_parameter* p = view->getParamInfo(i, false);
        if (!p || p->moduleNumber != active->moduleNumber || p->publishedNumber < 0) continue;
        ++published;
        EXPECT_TRUE(bound.count(p->shortName)) << "MM1/" << p->shortName << " (" << p->longName << ")";
    }
    EXPECT_GE(published, 10);
    EXPECT_TRUE(bound.count("Dest1")) << "the target";
}

// Every source of the engine's modulation menu has an assigner on the voice page and on the matrix
// page, and every assigner names a source of the editor's modulator list.
TEST_F(Quenta3Skin, EverySourceOfTheModulationMenuHasAnAssigner)
{
    const HB_View_Interface::ModulatorList* sources = view->getModulatorList();
    ASSERT_NE(sources, nullptr);
    std::map<std::string, std::string> parentOf;
    std::map<std::string, std::set<std::string>> assignersOf; // source: the strips it is on
    for (const SkinLineRecord& line : lines)
    {
        auto at = [&](const char* key)
        { return line.attributes.count(key) ? line.attributes.at(key) : std::string(); };
        if (line.keyword == "CONTROL") parentOf[at("name")] = at("parent");
        if (line.keyword == "PROPERTY" && line.attributes.at("name") == "ModSource")
        {
            EXPECT_GT(view->findModulatorIndex(at("value").c_str()), 0) << where(line) << ": " << at("value");
            assignersOf[at("value")].insert(parentOf[at("control")]);
        }
    }
    for (size_t k = 1; k < sources->size() && (*sources)[k][0] != 0; ++k)
    {
        const std::string name((*sources)[k].data());
        // both strips; the Global page's graph adds handles of its entries
        std::set<std::string> strips = assignersOf[name];
        strips.erase("GlobalModGraph");
        EXPECT_EQ(strips, (std::set<std::string>{"MatrixSources", "VoiceSources"})) << name;
    }
}

TEST_F(Quenta3Skin, EveryColourAndGraphicNamedExists)
{
    const std::set<std::string> images = skinImageNames(fs::path(Q3_SKIN_SOURCE_DIR) / "Images");
    std::set<std::string> colours;
    for (const SkinLineRecord& line : lines)
    {
        if (line.keyword == "COLOUR") colours.insert(line.attributes.at("name"));
        if (line.keyword != "PROPERTY") continue;
        const std::string name = line.attributes.count("name") ? line.attributes.at("name") : "";
        const std::string value = line.attributes.count("value") ? line.attributes.at("value") : "";
        if (name == "colours")
        {
            EXPECT_TRUE(colours.count(value)) << where(line) << ": colour " << value;
        }
        if (name == "graphics")
        {
            EXPECT_TRUE(images.count(value)) << where(line) << ": graphic " << value;
        }
    }
}

TEST_F(Quenta3Skin, TheRootTakesTheEditorSizeOfThePluginDefinition)
{
    const HB_ProcessDescription* description = rig.processor->getEngine()->getProcessDescription();
    const HB_PluginDefinition* row = HB_AudioMan::findPluginDefinitionByName(description->sub);
    ASSERT_NE(row, nullptr);
    const auto root = std::find_if(lines.begin(), lines.end(),
                                   [](const SkinLineRecord& l) {
                                       return l.keyword == "CONTROL" && l.attributes.count("parent") &&
                                              l.attributes.at("parent") == "root";
                                   });
    ASSERT_NE(root, lines.end());
    EXPECT_EQ(root->attributes.at("bounds"),
              "0 0 " + std::to_string(row->editorWidth) + " " + std::to_string(row->editorHeight));
}

// A knob's value display shows the engine's own text where the engine shows the value itself (a
// cutoff in Hz, a name from a value list): its bare number would hide the unit, or mean nothing.
// A type display shows a name from its parameter's value list.
TEST_F(Quenta3Skin, DisplaysOfParametersTheEngineShowsItselfShowTheEnginesText)
{
    std::map<std::string, std::string> typeOf, textFormatOf;
    for (const SkinLineRecord& line : lines)
    {
        auto at = [&](const char* key)
        { return line.attributes.count(key) ? line.attributes.at(key) : std::string(); };
        if (line.keyword == "CONTROL") typeOf[at("name")] = at("type");
        if (line.keyword == "PROPERTY" && at("name") == "Text Format")
            textFormatOf[at("control")] = at("value");
    }
    int engineShown = 0;
    for (const SkinLineRecord& line : lines)
    {
        if (line.keyword != "PARAMETER") continue;
        const std::string control = line.attributes.at("control");
        const HB_parameter* p = view->findParameter(line.attributes.at("module").c_str(),
                                                    line.attributes.at("parameter").c_str());
        if (!p) continue; // reported by the test of the PARAMETER lines
        if (typeOf[control] == "ValueDisplay" && p->unit == kUnitCustom)
        {
            ++engineShown;
            EXPECT_EQ(textFormatOf[control], "Generic") << where(line) << ": " << control;
        }
        // a count (voices, unison) is its number, and so is an exponent its caption states (the
        // filters' oversampling, 2^x); any other integer shows a name
        const bool count = p->unit == kUnitGeneric && p->unitLabel[0] == 0 && p->minValue >= 1.f;
        const bool exponent = std::string(p->shortName) == "OSam";
        const bool passes = std::string(p->shortName) == "RPhP"; // the scope's phase corrections, from none
        if (typeOf[control] == "Display" && (p->type & 0xFF) == k_int && p->maxValue > p->minValue &&
            !(p->flags & kParamFlagModSource) && !count && !exponent && !passes)
        {
            EXPECT_EQ(p->unit, kUnitCustom) << where(line) << ": " << control << " shows a bare number";
        }
    }
    EXPECT_GT(engineShown, 0); // the filters' cutoffs at least
}

namespace
{

// Parameters a saved state carries that need no control of their own, or that a musician sets
// through something else: by module key (a pattern) and short name (a pattern), with the reason.
struct WithoutControl
{
    const char* module;
    const char* parameter;
    const char* reason;
};
const WithoutControl kWithoutControl[] = {
    // read by nothing
    {"MIDI", "rC[E-H]",
     "internal placeholders of the MIDI module (\"Placeholder A\" to \"D\"): nothing reads them"},
    {"Noise[12]", "KeySrc|Poly", "stored and saved, but no noise generator reads them"},
    {"PG[1-4]", "GldItv", "stored and saved, but the pitch computation does not read it"},
    {"Scope", "State[1-4]|Shift[1-4]|Filter|Sync|Speed|Play|PlayS|CrtRef|TglRef|SelRef|Spec.*|SubBinI|Stiff",
     "stored and saved, but neither the scope's capture nor its plots read them, and no port of the "
     "scope's graph takes them (a snapshot request is only cleared)"},
    {"Scope", "WavPath",
     "the path a WAV file dropped on a scope graph writes; the scope loads nothing from it, so this "
     "skin's graph takes no drop"},
    // derived or written by the engine
    {"Filter[1-6]", "s1FT|s2FT", "the two sections' responses, derived from \"Mode\" whenever it changes"},
    {"CPU Rep", ".*",
     "the CPU reporter's measuring switch and the readouts it fills: a load report, no sound, and this "
     "skin shows no readout the switch would fill"},
    {"MGraph", "Chunky", "the modulation graph's render order, an engine setting with no audible effect"},
    // editor state, written by the views that show it
    {"LayMem", "LayMem[1-9]|LyMe1[013-5]",
     "layer memories no selector of this skin reads (its pages, panes and plots keep their own layers); "
     "the matrix sort is bound"},
    {"MPreset", ".*", "one entry per module offering module presets, written by the module-preset menus"},
    {"[OM][1-4]Geo1", "Curve[0-9]+|Guide[1-3]",
     "the geometry's curves and guides, edited in the curve editor that the module descriptor leads to"},
    {"Grid|FXGrid", "GStore|M-Ord",
     "the grids' group store and modulator order: the records of a control groups view and of the "
     "modulator rack's order that the grid view keeps, written only by those views; this skin binds "
     "neither port"},
    {"EQ[1-4]", "BSel",
     "the band the EQ view has selected, which the view reads and writes through the EQ's description "
     "record"},
    // settings with nothing to show in this skin, or none a musician makes
    {"Grid", "GByp", "the voice grid's bypass, which runs none of its modules and so silences every voice"},
    {"Util[1-8]", "mVal",
     "the detector (peak or RMS) of the input meters, which no panel shows; no sound reads it"},
    {"MSEG[1-4]", "LivePhs",
     "whether the MSEG's envelope meter follows the playing voice (off, the meter reads -1); no graph of "
     "this skin shows that meter, so the switch would change nothing a musician sees or hears"},
    // the product's and the host's settings
    {"VAzad", "PProj|PFold|PFile|GFile|DFold|MidiA|MidiP",
     "the patch's file, folder and project, the skin's file, and the first author and file name the patch "
     "writer keeps: written by loading and saving"},
    {"VAzad", "GScale|GScSet|UI_op|LED",
     "the editor's own record: its scale (set in the preferences), how often it opened, the colour of an "
     "LED display this skin does not have"},
    {"VAzad", "PagesOn",
     "whether the MIDI assignment page turns the editor to a page of that number; the info display takes "
     "it on its own, and this skin's pages carry names, not numbers"},
    {"VAzad", "PAGE", "the MIDI assignment page, turned by the page controllers of the MIDI assign map"},
    {"VAzad", "ChLay|SurrO|MonoIn|ChOC|LFE|Cen|LFEBy|CenBy|ROSO",
     "the channel layout and surround settings, which follow the host's buses (a stereo bus leaves no "
     "choice)"},
    {"VAzad", "Rev", "the state format's revision, a constant"},
    {"VAzad", "WireSeq|WireCol",
     "the wires' order and colours, written by wire views, which this skin does not have"},
    {"Voice", "Logic|MCAct",
     "the voice circuit's logic, with one logic registered no choice, and its multi-core switch, which "
     "shares the voices' rendering among the worker threads and adds no sound of its own"},
};

const WithoutControl* reasonWithoutControl(const std::string& module, const std::string& parameter)
{
    for (const WithoutControl& entry : kWithoutControl)
        if (std::regex_match(module, std::regex(entry.module)) &&
            std::regex_match(parameter, std::regex(entry.parameter)))
            return &entry;
    return nullptr;
}

std::string textOf(const char* field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

// A parameter a saved state carries: every one the patch writer puts into the text (it leaves out
// meters and the hidden and keyboard-less parameters).
bool carriedBySavedState(const HB_parameter& p)
{
    return (p.type & 0xFF) != k_meter && !(p.flags & (kParamFlagHidden | kParamFlagNoKeyboard));
}

} // namespace

// Every parameter a saved state carries, published or set only by the editor: those a PARAMETER line
// binds (by any of its aliases), and the matrix slots' that the slot prototype's copies bind. One
// without a control fails unless the list above gives the reason, and a module with such a
// parameter names no control at all; a reason that covers only bound parameters is stale. The figure of the published ones is what a host sees.
TEST_F(Quenta3Skin, EverySavedParameterHasAControlUnlessItIsListedWithItsReason)
{
    // the matrix rack copies its slot prototype, bound to slot 1, for every slot: what the prototype
    // binds of MM1, each copy binds of its own slot
    std::map<std::string, std::string> parentOf;
    std::set<int32_t> bound;
    std::set<std::string> boundBySlotCopies;
    for (const SkinLineRecord& line : lines)
    {
        if (line.keyword == "CONTROL") parentOf[line.attributes.at("name")] = line.attributes.at("parent");
        if (line.keyword != "PARAMETER") continue;
        const std::string& module = line.attributes.at("module");
        if (const HB_parameter* p = view->findParameter(module.c_str(), line.attributes.at("parameter").c_str()))
            bound.insert(p->paramNumber);
        std::string control = line.attributes.at("control");
        while (parentOf.count(control) && control != "SlotProto") control = parentOf[control];
        if (control == "SlotProto" && module == "MM1") boundBySlotCopies.insert(line.attributes.at("parameter"));
    }
    const std::regex slot("MM[0-9]+");
    const int32_t count = view->getNumParameters();
    ASSERT_GT(count, 0);
    struct Figure
    {
        int32_t all = 0, bound = 0, listed = 0;
    } saved, published;
    std::map<std::string, std::vector<std::string>> missing;
    std::map<std::string, int> controlsOfModule;
    std::set<const WithoutControl*> used;
    for (int32_t i = 0; i < count; ++i)
    {
        const HB_parameter* p = view->getParamInfo(i, false);
        ASSERT_NE(p, nullptr) << i;
        if (!carriedBySavedState(*p)) continue;
        const HB_ModuleInfo* module = view->getModuleInfo(p->moduleNumber);
        ASSERT_NE(module, nullptr) << i;
        const std::string key = textOf(module->key, sizeof module->key);
        const std::string name = textOf(p->shortName, sizeof p->shortName);
        const bool isPublished = p->publishedNumber >= 0;
        ++saved.all;
        published.all += isPublished;
        if (bound.count(p->paramNumber) || (std::regex_match(key, slot) && boundBySlotCopies.count(name)))
        {
            ++saved.bound;
            published.bound += isPublished;
            ++controlsOfModule[key];
        }
        else if (const WithoutControl* reason = reasonWithoutControl(key, name))
        {
            used.insert(reason);
            ++saved.listed;
            published.listed += isPublished;
        }
        else
        {
            missing[key].push_back(name + " (" + textOf(p->longName, sizeof p->longName) + ")");
            controlsOfModule[key] += 0;
        }
    }
    for (const auto& [module, names] : missing)
        ADD_FAILURE() << module << ": no control for " << ::testing::PrintToString(names);
    for (const auto& [module, bound] : controlsOfModule)
        EXPECT_GT(bound, 0) << module << " has no control at all";
    for (const WithoutControl& entry : kWithoutControl)
        EXPECT_TRUE(used.count(&entry)) << entry.module << "/" << entry.parameter << " names no unbound parameter";
    std::cout << "the default skin binds " << saved.bound << " of the " << saved.all
              << " parameters a saved state carries (" << 100.0 * saved.bound / saved.all << " %), "
              << saved.listed << " listed with their reason; of the " << published.all << " published, "
              << published.bound << " bound and " << published.listed << " listed\n";
    RecordProperty("coverage", std::to_string(100.0 * saved.bound / saved.all));
}

namespace
{

// The editor over the skin the plug-in carries (its scripts with the fonts they name), built and
// laid out by a view manager without a window.
struct CarriedSkinEditor
{
    explicit CarriedSkinEditor(HB_VST3_ViewInterface& view) : viewMan(&view, 0, nullptr)
    {
        HB_ProcessDescription engine{};
        view.getProcessDescription(&engine);
        viewMan.setProcessDescription(engine);
        HB_useSkinFolder(viewMan, HB_carriedSkinFolder("Quenta3"));
        viewMan.initialize();
    }
    ~CarriedSkinEditor() { viewMan.beforeDelete(); }
    HB_ViewControl* find(const char* name) const
    {
        return dynamic_cast<HB_ViewControl*>(HB_GuiObject::findByName(viewMan.getRootControl(), name));
    }

    HB_ViewMan viewMan;
};

float floatProperty(HB_ViewControl& control, const char* name)
{
    HB_View_Property::Descriptor descriptors[HB_View_Property::kMaxDescriptors];
    const int n = control.getPropertyDescriptors(descriptors);
    for (int i = 0; i < n; ++i)
        if (std::strcmp(descriptors[i].name, name) == 0 && descriptors[i].type == HB_View_Property::kFloat)
            return *static_cast<const float*>(descriptors[i].value);
    ADD_FAILURE() << control.getName() << " has no property " << name;
    return 0.f;
}

} // namespace

// The captions under the panels' knobs and over their displays, as the editor draws them: each
// measured in its label's font and size. A label clips what is wider than itself, so a
// caption that does not fit loses letters at both ends. A caption "<stem>Caption" names the control
// "<stem>Knob", "<stem>Display", "<stem>Button", "<stem>Graph", "<stem>Keys", "<stem>Pad" or "<stem>Text"
// beside it; the captions of one module (a panel, or a titled section of one) read differently, or a musician
// cannot tell those controls apart.
TEST_F(Quenta3Skin, EveryCaptionFitsItsLabelAndTheCaptionsOfAModuleDiffer)
{
    std::map<std::string, std::string> moduleOfControl;
    for (const SkinLineRecord& line : lines)
        if (line.keyword == "PARAMETER") moduleOfControl[line.attributes.at("control")] = line.attributes.at("module");

    CarriedSkinEditor editor(*view);
    std::vector<HB_ViewControl*> labels;
    editor.viewMan.getRootControl()->collectControlsOfType("Label", labels);

    HB_X11_Context context(1, 1);
    const std::string suffix = "Caption";
    std::map<std::string, std::map<std::string, std::string>> captionsOfModule; // module: text, the first caption
    size_t captions = 0;
    for (HB_ViewControl* control : labels)
    {
        const std::string name = control->getName();
        if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        ++captions;
        auto* label = static_cast<HB_View_Label*>(control);
        const std::string text = label->getText();
        context.setFont(label->getFont());
        context.setFontSize(label->getFontSize());
        const float width = context.getTextWidth(text.c_str()) / context.getScale();
        EXPECT_LE(width, label->getBounds().w)
            << name << " \"" << text << "\" is " << width << " wide in a label of " << label->getBounds().w;

        const std::string stem = name.substr(0, name.size() - suffix.size());
        std::string module;
        for (const char* beside : {"Knob", "Display", "Button", "Graph", "Keys", "Pad", "Text"})
            if (const auto found = moduleOfControl.find(stem + beside); found != moduleOfControl.end())
                module = found->second;
        if (module.empty())
        {
            ADD_FAILURE() << name << " \"" << text << "\" names no control bound to a parameter";
            continue;
        }
        const auto [first, added] = captionsOfModule[module].emplace(text, name);
        EXPECT_TRUE(added) << module << ": " << name << " and " << first->second << " both read \"" << text << "\"";
    }
    EXPECT_GT(captions, 1000u) << "the panels' captions were not found";
}

// A PARAMETER line binds only a port that takes its parameter's type: the editor refuses any other
// with a line of its own and leaves the control unbound.
TEST_F(Quenta3Skin, EveryParameterLineBindsAPortThatTakesItsType)
{
    ::testing::internal::CaptureStdout();
    {
        CarriedSkinEditor editor(*view);
    }
    const std::string printed = ::testing::internal::GetCapturedStdout();
    std::istringstream text(printed);
    for (std::string line; std::getline(text, line);)
        EXPECT_EQ(line.find("trying to connect wrong parameter type!"), std::string::npos) << line;
}

// The Global page's modulation graph shows every modulator of a voice: the engine's graph, as the
// editor reads it while the host processes (it asks, the next block answers), fits the view's height
// with the cells the skin gives it (a stack taller than the view is centred and cut at both ends).
TEST_F(Quenta3Skin, TheGlobalPagesModulationGraphHasRoomForEveryModulator)
{
    Steinberg::Vst::ProcessSetup setup{Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, 512, 48000.0};
    ASSERT_EQ(rig.processor->setupProcessing(setup), Steinberg::kResultOk);
    rig.processor->setActive(1);
    ASSERT_EQ(rig.process(512), Steinberg::kResultOk);
    const HB_parameter* graphParameter = view->findParameter("MGraph", "Graph");
    ASSERT_NE(graphParameter, nullptr);
    ASSERT_NE(view->getParameterValue(graphParameter->paramNumber), nullptr); // asks
    ASSERT_EQ(rig.process(512), Steinberg::kResultOk);
    const void* value = view->getParameterValue(graphParameter->paramNumber);
    ASSERT_NE(value, nullptr);
    HB_View_ModGraphView::Record record;
    std::memcpy(&record, value, sizeof record);
    EXPECT_GE(record.count, 24) << "LFOs, MSEGs, envelopes, maths, mappers and pitches, four of each";

    CarriedSkinEditor editor(*view);
    auto* graph = dynamic_cast<HB_View_ModGraphView*>(editor.find("GlobalModGraph"));
    ASSERT_NE(graph, nullptr);
    graph->setRecord(record);
    const HB_Rect& b = graph->getBounds();
    EXPECT_GE(graph->cellTop(0), b.y);
    EXPECT_LE(graph->cellTop(record.count - 1) + floatProperty(*graph, "Cell Height"), b.y + b.h);
    rig.processor->setActive(0);
}

namespace
{

// The listed slots of the matrix page's rack, in the order it stacks them: each one's source and
// first destination as the engine holds them. The free slot that ends the list (source 0) is left out.
struct ListedSlot
{
    std::string name;
    int32_t source, dest;
};

std::vector<ListedSlot> listedSlots(HB_VST3_ViewInterface& view, HB_View_StackedRack& rack)
{
    std::vector<ListedSlot> slots;
    for (HB_ViewControl* member : rack.getMembers())
    {
        const std::string name = member->getName();
        const HB_parameter* source = view.findParameter(name.c_str(), "Source");
        const HB_parameter* dest = view.findParameter(name.c_str(), "Dest1");
        if (!source || !dest) continue;
        const auto s = static_cast<int32_t>(view.getParameterValueBits(source->paramNumber));
        const auto d = static_cast<int32_t>(view.getParameterValueBits(dest->paramNumber));
        if (s != 0) slots.push_back({name, s, d});
    }
    return slots;
}

} // namespace

// The matrix page's sort setting orders the rack: the value the page's sort display sends reaches
// the rack through the skin's binding, and the rack lists the start-up patch's slots by slot, by
// source or by destination (a destination of none last).
TEST_F(Quenta3Skin, TheMatrixPagesSortSettingOrdersTheRack)
{
    CarriedSkinEditor editor(*view);
    auto* rack = dynamic_cast<HB_View_StackedRack*>(editor.find("MatrixRack"));
    ASSERT_NE(rack, nullptr);
    rack->setVisible(false); // the matrix page opened: the rack makes its slot views
    rack->setVisible(true);
    const HB_parameter* sort = view->findParameter("LayMem", "LyMe12");
    ASSERT_NE(sort, nullptr);
    struct Case
    {
        float mode;
        const char* by;
        std::function<int32_t(const ListedSlot&)> key;
    };
    const Case cases[] = {
        {1.f, "source", [](const ListedSlot& s) { return s.source; }},
        {2.f, "target", [](const ListedSlot& s) { return s.dest > 0 ? s.dest : INT32_MAX; }},
        {0.f, "slot", [](const ListedSlot& s) { return std::stoi(s.name.substr(2)); }},
    };
    for (const Case& c : cases)
    {
        // as the sort display sends it (the editor stands unattached: the interface's own path)
        view->HB_View_Interface::extern_setParameter(sort->paramNumber, &c.mode, false);
        rack->timer();
        const std::vector<ListedSlot> slots = listedSlots(*view, *rack);
        ASSERT_GE(slots.size(), 10u) << "the start-up patch's routes";
        std::vector<int32_t> keys;
        for (const ListedSlot& s : slots)
            keys.push_back(c.key(s));
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()))
            << "by " << c.by << ": " << ::testing::PrintToString(keys);
    }
    // the slots' own order is not already sorted by source, or the case above would prove nothing
    std::vector<int32_t> sources;
    for (const ListedSlot& s : listedSlots(*view, *rack))
        sources.push_back(s.source);
    EXPECT_FALSE(std::is_sorted(sources.begin(), sources.end()));
}

namespace
{

// The editor over the carried skin with the engine playing a held note: the scope panel's controls
// edited as a user's edit sends a value, and the scope's main plot read as the voice page's scope
// reads it (the request is answered by the next block).
struct ScopePanelSession
{
    ScopePanelSession(vst3test::ProcessorRig& rig, HB_VST3_ViewInterface& view)
        : rig(rig), view(view), editor(view)
    {
        Steinberg::Vst::ProcessSetup setup{Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, 512,
                                           48000.0};
        rig.processor->setupProcessing(setup);
        rig.processor->setActive(1);
        Steinberg::Vst::Event on{};
        on.type = Steinberg::Vst::Event::kNoteOnEvent;
        on.noteOn = {0, 60, 0.f, 1.f, 0, -1};
        events.addEvent(on);
        rig.process(512, nullptr, &events);
        plot = view.findParameter("Scope", "Plot1");
    }
    ~ScopePanelSession() { rig.processor->setActive(0); }

    void edit(const char* control, float value)
    {
        HB_ViewControl* c = editor.find(control);
        ASSERT_NE(c, nullptr) << control;
        c->setAndSendParameterValue(0, &value);
    }
    void play(int blocks)
    {
        for (int b = 0; b < blocks; ++b)
            rig.process(512);
    }
    // The main plot after a second of playing.
    HB_ScopeMainPlot read()
    {
        HB_ScopeMainPlot record{};
        if (!plot) return record;
        for (int b = 0; b < 100; ++b)
        {
            view.getParameterValue(plot->paramNumber); // asks
            rig.process(512);
        }
        if (const void* value = view.getParameterValue(plot->paramNumber))
            std::memcpy(&record, value, sizeof record);
        return record;
    }
    int32_t optionOf(const char* parameter, const char* name)
    {
        const HB_parameter* p = view.findParameter("Scope", parameter);
        const char(*names)[32] = nullptr;
        const int32_t n = p ? rig.processor->getEngine()->getOptionNames(p->paramNumber, &names, false) : 0;
        for (int32_t i = 0; i < n; ++i)
            if (std::strcmp(names[i], name) == 0) return i;
        return -1;
    }

    vst3test::ProcessorRig& rig;
    HB_VST3_ViewInterface& view;
    CarriedSkinEditor editor;
    q3host::Vst3EventList events;
    const HB_parameter* plot = nullptr;
};

std::pair<float, float> traceRange(const HB_ScopeMainPlot& record, int trace)
{
    const float* data = record.data[trace];
    const auto [low, high] = std::minmax_element(data, data + kScopePoints);
    return {*low, *high};
}

// The largest difference of one trace's points between two plots.
float largestDifference(const HB_ScopeMainPlot& a, const HB_ScopeMainPlot& b, int trace)
{
    float largest = 0.f;
    for (int i = 0; i < kScopePoints; ++i)
        largest = std::max(largest, std::fabs(a.data[trace][i] - b.data[trace][i]));
    return largest;
}

} // namespace

// The scope panel's settings do what they say in the plot the voice page's scope draws: a source
// picked for trace 1 takes trace 2 over (the audio sum on trace 1), the zoom narrows the window,
// and the capture frozen keeps the trace still while the note plays on.
TEST_F(Quenta3Skin, TheScopePanelFollowsAModulatorZoomsAndFreezes)
{
    ScopePanelSession session(rig, *view);
    ASSERT_NE(session.plot, nullptr);
    const HB_ScopeMainPlot start = session.read();
    EXPECT_STREQ(start.head.curveName[0], "Audio L");
    const auto fullSpan = static_cast<int64_t>(start.head.curveSampleCount[0]);
    ASSERT_GT(fullSpan, 0);

    const int32_t lfo1 = session.optionOf("Mod1", "LFO 1");
    ASSERT_GT(lfo1, 0);
    session.edit("ScopeXMod1Display", static_cast<float>(lfo1));
    const HB_ScopeMainPlot followed = session.read();
    EXPECT_STREQ(followed.head.curveName[0], "Audio Sum");
    EXPECT_STREQ(followed.head.curveName[1], "LFO 1");
    const auto [lfoLow, lfoHigh] = traceRange(followed, 1);
    EXPECT_GT(lfoHigh - lfoLow, 0.1f) << "the LFO's trace moves";

    session.edit("ScopeXZoomKnob", 2000.f); // a quarter of the history
    const HB_ScopeMainPlot zoomed = session.read();
    EXPECT_NEAR(double(zoomed.head.curveSampleCount[0]), fullSpan / 4.0, fullSpan * 0.02);

    session.edit("ScopeXFreezeDisplay", 1.f);
    const HB_ScopeMainPlot frozen = session.read();
    session.play(40);
    const HB_ScopeMainPlot later = session.read();
    EXPECT_LT(largestDifference(frozen, later, 1), 1e-3f) << "a frozen trace stays";
    session.edit("ScopeXFreezeDisplay", 0.f);
    const HB_ScopeMainPlot live = session.read();
    EXPECT_GT(largestDifference(later, live, 1), 0.05f) << "a live trace moves on";
}

// The scope panel's export: the name typed into its text field and a push on its button write what
// the first two traces captured as a two-channel WAV file into the wavetable folder's Export folder.
TEST_F(Quenta3Skin, TheScopePanelExportsTheCaptureAsAWavFile)
{
    TempFolder data;
    {
        ScopePanelSession session(rig, *view);
        session.read(); // the scope shown a while: its window holds the note
        auto* name = dynamic_cast<HB_View_TextInput*>(session.editor.find("ScopeXFileText"));
        ASSERT_NE(name, nullptr);
        char text[512] = "probe";
        name->setAndSendParameterValue(0, text);
        // the user's data folder for the export alone (the editor's preset database keeps its own)
        const char* before = std::getenv("XDG_DATA_HOME");
        const std::string kept = before ? before : "";
        setenv("XDG_DATA_HOME", data.path().c_str(), 1);
        session.edit("ScopeXSaveButton", 1.f);
        session.edit("ScopeXSaveButton", 0.f);
        session.read();
        if (before)
            setenv("XDG_DATA_HOME", kept.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }
    std::vector<fs::path> written;
    for (const auto& entry : fs::recursive_directory_iterator(data.path()))
    {
        const std::string file = entry.path().filename().string();
        if (file.rfind("Sample probe ", 0) == 0 && entry.path().extension() == ".wav")
            written.push_back(entry.path());
    }
    ASSERT_EQ(written.size(), 1u) << "one export";
    EXPECT_EQ(written[0].parent_path().filename(), "Export");
    const floatwav::WavData wav = floatwav::readFloatWav(written[0].string());
    EXPECT_EQ(wav.channels, 2);
    ASSERT_FALSE(wav.samples.empty());
    EXPECT_GT(wav.samples[0].size(), 1000u);
    float peak = 0.f;
    for (const std::vector<float>& channel : wav.samples)
        for (float v : channel)
            peak = std::max(peak, std::fabs(v));
    EXPECT_NEAR(peak, 1.f, 1e-3f) << "the loudest value of the export is written at full scale";
}

// The CONTROLS A-D panel's label fields: a name typed into each reaches the MIDI module's label of
// that control, which the saved patch carries.
TEST_F(Quenta3Skin, TheControlsPanelsLabelFieldsNameTheirControls)
{
    CarriedSkinEditor editor(*view);
    for (const char k : {'a', 'b', 'c', 'd'})
    {
        const std::string field = std::string("CoreX") + k + "LblText", key = std::string(1, k) + "Lbl";
        auto* input = dynamic_cast<HB_View_TextInput*>(editor.find(field.c_str()));
        ASSERT_NE(input, nullptr) << field;
        char text[32] = "Breath ";
        text[6] = static_cast<char>(std::toupper(k));
        input->setAndSendParameterValue(0, text);
        const HB_parameter* label = view->findParameter("MIDI", key.c_str());
        ASSERT_NE(label, nullptr) << key;
        const char* engine = static_cast<const char*>(
            rig.processor->getEngine()->getParameterValueComplex(label->paramNumber));
        ASSERT_NE(engine, nullptr) << key;
        EXPECT_STREQ(engine, text) << key;
    }
}

namespace
{

// User folders of a test's own: no other process holds their preset database while the skin loads.
struct OwnUserFolders
{
    OwnUserFolders()
    {
        for (const char* name :
             {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_DIRS"})
        {
            const char* value = std::getenv(name);
            kept.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            setenv(name, (fs::path(temp.path()) / name).c_str(), 1);
        }
    }
    ~OwnUserFolders()
    {
        for (const auto& [name, value] : kept)
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    }
    TempFolder temp;
    std::vector<std::pair<std::string, std::optional<std::string>>> kept;
};

} // namespace

// The tag pane, which the patch saver's menu ("Tag this Patch") and the button below the inspector
// open: one tagger per tag group, each bound to the engine's text of its group and showing that group,
// with every cell's name fitting its cell in the tagger's font (a cell clips what is wider).
TEST_F(Quenta3Skin, TheTagPaneShowsEveryTagGroupWithNamesThatFitTheirCells)
{
    OwnUserFolders folders;
    vst3test::ProcessorRig own;
    ASSERT_TRUE(own.initialized);
    const auto release = [](HB_VST3_ViewInterface* v) { v->release(); };
    const std::unique_ptr<HB_VST3_ViewInterface, decltype(release)> ownView(
        static_cast<HB_VST3_ViewInterface*>(own.processor->createView("editor")), release);
    ASSERT_NE(ownView, nullptr);
    ownView->Initialize(nullptr);
    CarriedSkinEditor editor(*ownView);
    HB_ViewControl* pane = editor.find("TagPane");
    ASSERT_NE(pane, nullptr);
    struct Case
    {
        const char* tagger;
        const char* parameter;
        const char* group;
    };
    const Case cases[] = {{"CategoriesTagger", "MetaCat", "Categories"},
                          {"FeaturesTagger", "MetaF", "Features"},
                          {"CharacterTagger", "MetaCha", "Character"}};
    HB_X11_Context context(1, 1);
    for (const Case& c : cases)
    {
        auto* tagger = dynamic_cast<HB_View_PresetTagger*>(editor.find(c.tagger));
        ASSERT_NE(tagger, nullptr) << c.tagger;
        HB_Tree* above = tagger->getParent();
        while (above && above != pane)
            above = above->getParent();
        EXPECT_EQ(above, pane) << c.tagger << " lies outside the tag pane";
        const HB_parameter* bound = tagger->getParamInfo(0);
        ASSERT_NE(bound, nullptr) << c.tagger;
        EXPECT_STREQ(bound->shortName, c.parameter) << c.tagger;
        ASSERT_NE(tagger->getTagGroup(), nullptr) << c.tagger;
        EXPECT_EQ(tagger->getTagGroup()->name, c.group) << c.tagger;
        ASSERT_GT(tagger->getCellCount(), 0) << c.tagger;
        context.setFont(tagger->getFont());
        context.setFontSize(tagger->getFontSize());
        for (int32_t i = 0; i < tagger->getCellCount(); ++i)
        {
            const std::string text = tagger->cellText(i);
            const float width = context.getTextWidth(text.c_str()) / context.getScale();
            EXPECT_LE(width, tagger->cellRect(0, i).w - 2.f) << c.tagger << " \"" << text << "\"";
        }
        const HB_Rect& b = tagger->getBounds();
        EXPECT_LE(tagger->cellRect(0, tagger->getCellCount() - 1).y + tagger->cellRect(0, 0).h,
                  b.y + b.h + 0.05f)
            << c.tagger << ": the last row leaves the tagger";
    }
}
