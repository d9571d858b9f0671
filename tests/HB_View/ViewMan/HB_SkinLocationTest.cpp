// Where an editor finds its skin: the user's own wins over the one installed beside the plug-in's
// module, which wins over the caller's fallback; a folder counts only when it holds "Scripts".
#include "ViewMan/HB_SkinLocation.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace
{

namespace fs = std::filesystem;

// Sets an environment variable for the scope, then puts back what was there.
class SkinLocationEnv
{
  public:
    SkinLocationEnv(const char* name, const std::string& value) : mName(name)
    {
        if (const char* old = std::getenv(name)) mOld = old;
        setenv(name, value.c_str(), 1);
    }
    ~SkinLocationEnv()
    {
        if (mOld)
            setenv(mName, mOld->c_str(), 1);
        else
            unsetenv(mName);
    }

  private:
    const char* mName;
    std::optional<std::string> mOld;
};

} // namespace

TEST(HB_SkinLocation, TheUsersSkinWinsThenTheInstalledOneThenTheFallback)
{
    TempFolder data;
    SkinLocationEnv xdg("XDG_DATA_HOME", data.path());
    const fs::path user = fs::path(data.path()) / "ostrel" / "SkinLocationProduct" / "Skin";
    const fs::path installed = HB_moduleFolder() / "SkinLocationProduct.skin";
    ASSERT_FALSE(HB_moduleFolder().empty());
    const fs::path fallback = "/nowhere/fallback";
    struct Case
    {
        const char* what;
        bool userFolder, userScripts, installedScripts;
        fs::path expected;
    } cases[] = {
        {"nothing: the fallback", false, false, false, fallback},
        {"a user folder without scripts does not count", true, false, false, fallback},
        {"installed beside the module", true, false, true, installed},
        {"the user's skin wins", true, true, true, user},
    };
    for (const Case& c : cases)
    {
        fs::remove_all(user);
        fs::remove_all(installed);
        if (c.userFolder) fs::create_directories(user / "Images");
        if (c.userScripts) fs::create_directories(user / "Scripts");
        if (c.installedScripts) fs::create_directories(installed / "Scripts");
        EXPECT_EQ(HB_findSkinFolder("SkinLocationProduct", fallback), c.expected) << c.what;
    }
    fs::remove_all(installed);
    EXPECT_EQ(HB_findSkinFolder(nullptr, fallback), fallback);
}
