// The product's own skin saved from edit mode: nothing it sets is lost, and loading and saving the
// saved text again keeps every line.
#include "ViewMan/Core/HB_ViewMan.h"

#include "Model/HB_GridStructure.h"
#include "ViewMan/Skin/HB_SkinImages.h"

#include "Support/ViewCoreTestRig.h"
#include "TestSupport.h"
#include "ViewMan/Skin/HB_SkinLocation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

std::string productSkinText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The attributes of one script line, by name; empty when the line is not of that keyword.
std::map<std::string, std::string> productSkinFields(const std::string& line, const char* keyword)
{
    std::map<std::string, std::string> fields;
    if (line.rfind(std::string(keyword) + " ", 0) != 0) return fields;
    static const std::regex attribute("([A-Za-z]+)='([^']*)'");
    for (std::sregex_iterator it(line.begin(), line.end(), attribute), end; it != end; ++it)
        fields[(*it)[1]] = (*it)[2];
    return fields;
}

std::vector<std::string> productSkinLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// The test bridge with room for the data blocks that the grid, its selector, the scope and the
// keyboard read whole: each block parameter's value is a zeroed buffer of its size.
class ProductSkinBridge : public viewcoretest::TableBridge
{
  public:
    const void* getParameterValue(int32_t index) override
    {
        const auto block = blocks.find(index);
        return block != blocks.end() ? block->second.data() : viewcoretest::TableBridge::getParameterValue(index);
    }
    std::map<int32_t, std::vector<char>> blocks;
};

// The type word and size a port takes: whole numbers for the type display, the on/off buttons, the
// keyboard's note ports and the step graph's settings, the blocks and meters their controls read
// (the EQ view's description a null record), floats for knobs and value displays.
std::pair<uint32_t, float> productSkinParameterType(const std::string& port)
{
    const std::map<std::string, std::pair<uint32_t, float>> blocks = {
        {"Grid Structure", {k_complex | 0x500u, static_cast<float>(sizeof(GridStructure))}},
        {"Default Grid Structure", {k_complex | 0x500u, static_cast<float>(sizeof(GridStructure))}},
        {"Custom Order", {k_complex, 256.f}},
        {"Module Display Groups", {k_complex | 0x600u, 512.f}},
        {"DataGraph Value", {k_complex | 0x100u, 33160.f}},
        {"KeyPressed", {k_complex | 0x100u, 16.f}},
        {"Steps", {k_complex | 0x900u, 512.f}},
        {"EQ Description", {k_complex | 0xC00u, static_cast<float>(sizeof(void*))}}}; // the record's address
    if (const auto block = blocks.find(port); block != blocks.end()) return block->second;
    if (port == "Meter") return {k_meter, 127.f};
    const bool whole = port == "integer" || port == "Button Value" || port == "InternalKey" || port == "InternalVel" ||
                       port == "NumSteps" || port == "GridLines" || port == "GridSnap" || port == "UnipolarEdit";
    return {whole ? k_int : k_float, 100.f};
}

// Every parameter a PARAMETER line of the skin names, so that each of them connects.
void addProductSkinParameters(ProductSkinBridge& bridge, const std::vector<std::string>& lines)
{
    std::map<std::string, int32_t> modules{{"VAzad", 0}, {"Osc1", 1}}; // the bridge's own two
    std::set<std::string> added;
    for (const std::string& line : lines)
    {
        auto f = productSkinFields(line, "PARAMETER");
        if (f.empty()) continue;
        if (!modules.count(f["module"]))
        {
            modules[f["module"]] = static_cast<int32_t>(bridge.getNumModules());
            bridge.addModule(f["module"].c_str());
        }
        if (!added.insert(f["module"] + "/" + f["parameter"]).second) continue;
        const auto [type, size] = productSkinParameterType(f["port"]);
        HB_parameter p(f["parameter"].c_str(), f["parameter"].c_str(), type, kUnitGeneric, 0.f, size, 0.f);
        const int32_t index = bridge.add(p, modules[f["module"]], 0.f);
        if ((type & 0xFFu) == k_complex) bridge.blocks[index].assign(static_cast<size_t>(size), 0);
    }
    bridge.publish();
}

// Slot and pane lines are told apart by their id; other properties have one value per control.
std::string productSkinPropertyKey(std::map<std::string, std::string>& f)
{
    const bool byId = f["name"] == "colours" || f["name"] == "graphics" || f["name"] == "clientpane";
    return f["control"] + " " + f["name"] + (byId ? " " + f["id"] : "");
}

bool sameProductSkinValue(const std::string& a, const std::string& b)
{
    if (a == b) return true;
    char* endA = nullptr;
    char* endB = nullptr;
    const double x = std::strtod(a.c_str(), &endA);
    const double y = std::strtod(b.c_str(), &endB);
    return !a.empty() && !b.empty() && *endA == 0 && *endB == 0 && x == y;
}

// A property the writer leaves out holds its descriptor's default: reading it changed nothing.
bool isProductSkinDefault(HB_ViewMan& viewMan, std::map<std::string, std::string>& f)
{
    auto* control = dynamic_cast<HB_ViewControl*>(HB_GuiObject::findByName(viewMan.getRootControl(), f["control"].c_str()));
    if (!control) return false;
    HB_View_Property::Descriptor d[HB_View_Property::kMaxDescriptors];
    const int n = control->getProperties(d);
    for (int i = 0; i < n; ++i)
    {
        if (f["name"] != d[i].name) continue;
        const float value = d[i].choices ? static_cast<float>(findNameIndex(d[i].choices, f["value"].c_str()))
                                         : std::strtof(f["value"].c_str(), nullptr);
        return value == d[i].defaultValue;
    }
    return false;
}

// A COLOUR line's name and its colour as a number: the writer drops leading zeros.
std::pair<std::string, unsigned long> productSkinColour(const std::string& line)
{
    auto f = productSkinFields(line, "COLOUR");
    return {f["name"], std::strtoul(f["rgba"].c_str(), nullptr, 16)};
}

// A product editor in edit mode on a copy of the skin folder.
struct ProductSkinEditor
{
    explicit ProductSkinEditor(const fs::path& skin, const std::vector<std::string>& parameterLines)
    {
        addProductSkinParameters(bridge, parameterLines);
        viewMan = std::make_unique<HB_ViewMan>(&bridge, 0, nullptr);
        viewMan->registerControls();
        HB_useSkinFolder(*viewMan, skin);
        viewMan->getImages().scanImages((skin / "Images").string(), 0);
        const HB_Rect bounds{0, 0, 1200, 600};
        viewMan->addTopControl(new viewcoretest::TestControl(viewMan.get(), bounds), false);
        viewMan->rebuildRootView();
        viewMan->loadSetup((skin / "Scripts" / "Quenta3.txt").string(), 1, nullptr);
    }
    ~ProductSkinEditor() { viewMan->beforeDelete(); }

    ProductSkinBridge bridge;
    std::unique_ptr<HB_ViewMan> viewMan;
};

} // namespace

TEST(ProductSkinSave, EditModeSavesEveryControlParameterAndPropertyAndSavingAgainKeepsThem)
{
    TempFolder temp;
    const fs::path skin = fs::path(temp.path()) / "Skin";
    fs::copy(fs::path(Q3_SOURCE_DIR) / "Projects" / "Quenta3" / "Skin", skin, fs::copy_options::recursive);
    const fs::path script = skin / "Scripts" / "Quenta3.txt";
    const std::vector<std::string> source = productSkinLines(productSkinText(script));

    std::string saved;
    {
        ProductSkinEditor editor(skin, source);
        ASSERT_TRUE(editor.viewMan->saveScript(false)) << "the skin was refused";
        saved = productSkinText(script);
    }
    // edit mode writes every slot and bound in full: the reader must still take the whole save
    ASSERT_LE(saved.size(), kMostScriptBytes) << "the saved skin would be refused on its next load";
    ProductSkinEditor again(skin, source);
    const std::vector<std::string> savedLines = productSkinLines(saved);
    const std::set<std::string> savedSet(savedLines.begin(), savedLines.end());
    std::set<std::pair<std::string, unsigned long>> savedColours;
    for (const std::string& line : savedLines)
        if (line.rfind("COLOUR ", 0) == 0) savedColours.insert(productSkinColour(line));
    std::set<std::string> ignoredColours;
    std::multimap<std::string, std::string> savedProperties;
    for (const std::string& line : savedLines)
        if (auto f = productSkinFields(line, "PROPERTY"); !f.empty())
            savedProperties.emplace(productSkinPropertyKey(f), f["value"]);

    for (const std::string& line : source)
    {
        if (auto f = productSkinFields(line, "CONTROL"); !f.empty())
        {
            const std::string head = "CONTROL type='" + f["type"] + "' name='" + f["name"] + "'";
            bool found = false;
            for (const std::string& s : savedLines)
                found = found || (s.rfind(head, 0) == 0 && s.find("parent='" + f["parent"] + "'") != std::string::npos);
            EXPECT_TRUE(found) << line;
        }
        else if (line.rfind("PARAMETER ", 0) == 0)
            EXPECT_TRUE(savedSet.count(line)) << line;
        else if (line.rfind("COLOUR ", 0) == 0)
        {
            // the reader ignores a colour of value 0, and slots naming it stay empty
            if (productSkinColour(line).second == 0)
                ignoredColours.insert(productSkinColour(line).first);
            else
                EXPECT_TRUE(savedColours.count(productSkinColour(line))) << line;
        }
        else if (auto p = productSkinFields(line, "PROPERTY"); !p.empty() && !ignoredColours.count(p["value"]))
        {
            const auto [first, last] = savedProperties.equal_range(productSkinPropertyKey(p));
            bool found = false;
            for (auto it = first; it != last; ++it) found = found || sameProductSkinValue(it->second, p["value"]);
            EXPECT_TRUE(found || isProductSkinDefault(*again.viewMan, p)) << line;
        }
    }

    ASSERT_TRUE(again.viewMan->saveScript(false));
    // the second pass of property lines follows the order the controls were made in, which the
    // first save turns into tree order: the same lines, and from then on the same text
    const std::string second = productSkinText(script);
    std::vector<std::string> firstSorted = savedLines, secondSorted = productSkinLines(second);
    std::sort(firstSorted.begin(), firstSorted.end());
    std::sort(secondSorted.begin(), secondSorted.end());
    EXPECT_TRUE(firstSorted == secondSorted) << "a second load and save changed the skin's lines";
    ProductSkinEditor third(skin, source);
    ASSERT_TRUE(third.viewMan->saveScript(false));
    EXPECT_EQ(productSkinText(script), second);
}
