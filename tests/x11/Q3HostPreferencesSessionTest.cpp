// The preferences pane as a musician uses it, through the CLAP plug-in and the VST3 bundle: the top
// bar's switch opens it, a GUI size picked from its menu resizes the editor window at once (the shot
// after it has the new size), and the next editor shows itself at that size.
#include "Platform/png/PngDecoder.h"
#include "TestSupport.h"
#include "X11TestRig.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

struct SessionResult
{
    int status = -1;
    std::string output;
};

// q3host gui with a session, in user folders under base that the runs of one test share.
SessionResult runSession(const std::filesystem::path& base, const std::string& plugin, const std::string& steps)
{
    const std::filesystem::path session = base / "session.txt";
    std::ofstream(session) << steps;
    const std::string command = "cd " + base.string() + " && HB_LOG_QUIET=1 HOME=" + (base / "home").string() +
                                " XDG_DATA_HOME=" + (base / "data").string() +
                                " XDG_CONFIG_HOME=" + (base / "config").string() +
                                " XDG_CACHE_HOME=" + (base / "cache").string() + " " + Q3_Q3HOST + " gui " +
                                plugin + " --session " + session.string() + " 2>&1";
    SessionResult run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char chunk[512];
    while (std::fgets(chunk, sizeof chunk, pipe))
        run.output += chunk;
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The width and height of a PNG file; zeros when it cannot be read.
std::pair<uint32_t, uint32_t> pictureSize(const std::filesystem::path& path)
{
    std::vector<uint8_t> file, pixels;
    std::string error;
    uint32_t width = 0, height = 0;
    if (!HB_Png::readFile(path.string(), file, &error)) return {0, 0};
    HB_Png::decode(
        file.data(), file.size(),
        [&](uint32_t w, uint32_t h)
        {
            width = w, height = h;
            pixels.resize(static_cast<size_t>(w) * h * 4);
            return pixels.data();
        },
        &error);
    return {width, height};
}

} // namespace

TEST(Q3HostPreferencesSession, AGuiSizePickedInThePreferencesResizesTheEditorAtOnceAndStays)
{
    x11test::HostRig rig;
    X11_REQUIRE(rig);
    // the top bar's "Prefs" switch, then the value box of "GUI Size" in the pane's first group
    const std::string pick = "wait 30\nclick 309 18\nwait 20\nclick 730 119\nwait 20\nmenu 80%\nwait 40\n"
                             "shot smaller.png\n";
    for (const char* plugin : {Q3_PRODUCT_CLAP, Q3_PRODUCT_VST3})
    {
        SCOPED_TRACE(plugin);
        TempFolder temp;
        const std::filesystem::path base = temp.path();
        const SessionResult first = runSession(base, plugin, pick);
        ASSERT_EQ(first.status, 0) << first.output;
        EXPECT_NE(first.output.find("editor 1200 x 600"), std::string::npos) << first.output;
        EXPECT_EQ(pictureSize(base / "smaller.png"), (std::pair<uint32_t, uint32_t>{960, 480}))
            << "the window took the size at once";
        const SessionResult next = runSession(base, plugin, "wait 30\nshot next.png\n");
        ASSERT_EQ(next.status, 0) << next.output;
        EXPECT_EQ(pictureSize(base / "next.png"), (std::pair<uint32_t, uint32_t>{960, 480})) << "the size stays";
    }
}
