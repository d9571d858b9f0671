// Older states and ".vqp" files carry no mark line: a copy cut anywhere after its first module
// section is refused before the engine changes (the sound plays on as it was), while the whole
// text still loads.

#include "Quenta3_EngineTestRig.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

using q3enginetest::EngineRig;

namespace
{

// A state as an older engine wrote it: the patch text with its binary section, no mark line.
std::string olderState(Quenta3_AudioMan& engine)
{
    int32_t length = 0;
    const char* block = engine.getStateInfo(&length, 0, nullptr);
    std::string text(block, static_cast<size_t>(std::max(length, 0)));
    if (text.rfind("#Check=", 0) == 0) text.erase(0, text.find('\n') + 1);
    return text;
}

std::string patchText(Quenta3_AudioMan& engine)
{
    const std::string text = olderState(engine);
    return text.substr(0, text.find("$$$$"));
}

} // namespace

TEST(Quenta3OlderStates, ACutOlderStateOrPresetIsRefusedAndTheEngineKeepsWhatItHad)
{
    EngineRig source;
    source.set("Env1", "Attack", 40.f);
    const std::string whole = olderState(source.engine);
    const size_t firstSection = whole.find("\n#cm=");
    ASSERT_NE(firstSection, std::string::npos);

    EngineRig target;
    const std::string beforeState = olderState(target.engine);
    const std::string before = patchText(target.engine);
    TempFolder folder;
    const std::string preset = folder.path() + "/Cut.vqp";
    struct Road
    {
        const char* name;
        std::function<bool(const std::string&)> load;
    };
    const Road roads[] = {
        {"state", [&](const std::string& text)
         { return target.engine.setStateInfo(text.data(), static_cast<int32_t>(text.size()), 0); }},
        {".vqp", [&](const std::string& text)
         {
             std::ofstream(preset, std::ios::binary | std::ios::trunc) << text;
             return target.engine.loadPreset(preset.c_str());
         }},
    };
    for (const Road& road : roads)
    {
        // cuts in the header, inside lines, at line ends, at the binary section and inside it
        std::vector<size_t> cuts;
        // (only the line feed and padding after the section's closing checksum may go: still whole)
        for (size_t at = firstSection + 1; at < whole.rfind('='); at += 487)
            cuts.push_back(at);
        for (const std::string& seam : {std::string("\n#cm="), std::string("$$$$"), std::string("\n?")})
            cuts.push_back(whole.rfind(seam) + 1);
        // a line end halfway, and inside the checksum that closes the binary section
        for (size_t at : {whole.find('\n', whole.size() / 2) + 1, whole.rfind('=') + 3})
            cuts.push_back(at);
        for (size_t at : cuts)
        {
            LogCapture log;
            EXPECT_FALSE(road.load(whole.substr(0, at))) << road.name << " cut at " << at << " of " << whole.size();
            EXPECT_TRUE(log.contains("state refused")) << road.name << " cut at " << at;
            EXPECT_TRUE(patchText(target.engine) == before) << road.name << " cut at " << at;
        }
        ASSERT_TRUE(road.load(whole)) << road.name;
        EXPECT_FLOAT_EQ(target.get("Env1", "Attack"), 40.f) << road.name;
        ASSERT_TRUE(target.engine.setStateInfo(beforeState.data(), static_cast<int32_t>(beforeState.size()), 0));
    }
}
