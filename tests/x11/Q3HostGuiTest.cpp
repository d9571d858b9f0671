#include "Platform/png/PngDecoder.h"
#include "X11TestRig.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

struct HostRun
{
    int status;
    std::string output;
};

HostRun runQ3Host(const std::string& environment, const std::string& arguments)
{
    const std::string command = environment + " " + Q3_Q3HOST + " gui " + Q3_TEST_SINE_PLUGIN + " " + arguments + " 2>&1";
    HostRun run{-1, {}};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char chunk[256];
    while (std::fgets(chunk, sizeof chunk, pipe)) run.output += chunk;
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace

TEST(Q3HostGui, TestSinesEditorIsScreenshotAtItsSizeAndColour)
{
    x11test::HostRig rig;
    X11_REQUIRE(rig);
    std::filesystem::create_directories(Q3_X11_SCREENS);
    const std::string shot = std::string(Q3_X11_SCREENS) + "/q3host-gui-TestSine.png";
    std::filesystem::remove(shot);
    const HostRun run = runQ3Host("", "--screenshot " + shot + " --seconds 0.3");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("editor 320 x 200"), std::string::npos) << run.output;
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_TRUE(HB_Png::readFile(shot, file, &error)) << error;
    std::vector<uint8_t> pixels;
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(HB_Png::decode(
        file.data(), file.size(),
        [&](uint32_t w, uint32_t h)
        {
            width = w;
            height = h;
            pixels.resize(static_cast<size_t>(w) * h * 4);
            return pixels.data();
        },
        &error))
        << error;
    EXPECT_EQ(width, 320u);
    EXPECT_EQ(height, 200u);
    size_t wrong = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        if (pixels[i] != 48 || pixels[i + 1] != 144 || pixels[i + 2] != 208 || pixels[i + 3] != 255) ++wrong;
    EXPECT_EQ(wrong, 0u) << "every pixel shows the editor's colour";
}

TEST(Q3HostGui, NoEditorOrNoDisplayEndsWithAClearMessage)
{
    struct Case
    {
        const char* environment;
        const char* message;
    };
    const Case cases[] = {
        {"Q3_TEST_SINE_FAULT=nogui", "the plug-in has no embeddable x11 editor"},
        {"DISPLAY=:9999", "no X display could be opened"},
    };
    for (const Case& c : cases)
    {
        const HostRun run = runQ3Host(c.environment, "--seconds 0.1");
        EXPECT_EQ(run.status, 1) << c.environment << ": " << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
}
