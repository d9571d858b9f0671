/*
 * Checks a font's name and default glyph numbers, and the list of fonts that HB_Font builds by
 * scanning a folder. The list is static and counted by users: acquireFontList adds a user,
 * releaseFontList drops one, and the last release deletes the fonts. Because that state outlives a
 * single test, the tests pair their acquires with releases.
 */
#include "Drawing/HB_Font.h"

#include "TestSupport.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Skin/HB_ResourcePaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace
{

std::set<std::string> fontListNames()
{
    // A set makes the comparison independent of the order in which the file system returns the
    // files.
    std::set<std::string> names;
    for (HB_Tree* f = HB_Font::getFontList(); f; f = f->getNextSibling())
        names.insert(f->getName());
    return names;
}

void touchFontFile(const std::filesystem::path& path)
{
    std::filesystem::create_directories(path.parent_path());
    // The text is no valid font, so the list can be built only from file names, not from contents.
    std::ofstream(path) << "not really a font";
}

} // namespace

TEST(HB_Font, GlyphsStartInTheStandardOrder)
{
    HB_Font font("a font name far longer than thirty-one characters", "/fonts/x.ttf");
    EXPECT_EQ(std::string(font.getName()).size(), 31u);
    EXPECT_EQ(font.getGlyph(' '), 3);
    // Default glyph numbers are the character code less 29, so space gives 32 - 29 = 3 and 29
    // itself gives 0.
    EXPECT_EQ(font.getGlyph('A'), 'A' - 29);
    EXPECT_EQ(font.getGlyph(29), 0);
    EXPECT_EQ(font.getPath(), "/fonts/x.ttf");
}

TEST(HB_Font, TheFontListComesFromTheFontsFolderAndGoesWithItsLastUser)
{
    TempFolder folder;
    const std::filesystem::path root = folder.path();
    touchFontFile(root / "Alpha.ttf");
    touchFontFile(root / "Beta.TTF");
    touchFontFile(root / "sub" / "Gamma.ttf");
    touchFontFile(root / "notes.txt");
    touchFontFile(root / "1/2/3/4/5/6/7/8/9/Deep.ttf"); // below the eighth level
    HB_ViewMan viewMan;
    viewMan.getResources().setResourcePath(kResourceFonts, root.string());

    HB_Font::acquireFontList(&viewMan);
    HB_Font::acquireFontList(&viewMan);
    // Beta is absent because the extension is matched with its case, so .TTF does not count as
    // .ttf.
    EXPECT_EQ(fontListNames(), (std::set<std::string>{"Alpha", "Gamma"}));
    ASSERT_NE(HB_Font::findFont("Gamma"), nullptr);
    EXPECT_EQ(HB_Font::findFont("Gamma")->getPath(), (root / "sub" / "Gamma.ttf").string());
    // Static, so that the lambda can use it without a capture and still convert to a plain
    // function pointer.
    static int released = 0;
    HB_Font::findFont("Alpha")->setPlatformFont(&released, [](HB_Font*) { ++released; });
    HB_Font::releaseFontList();
    EXPECT_NE(HB_Font::getFontList(), nullptr); // one user left
    HB_Font::releaseFontList();
    EXPECT_EQ(HB_Font::getFontList(), nullptr);
    // The platform font's release function runs once, when the last user goes, not at the first
    // release.
    EXPECT_EQ(released, 1);

    touchFontFile(root / "Delta.ttf"); // the next user builds the list anew
    HB_Font::acquireFontList(&viewMan);
    EXPECT_EQ(fontListNames(), (std::set<std::string>{"Alpha", "Delta", "Gamma"}));
    HB_Font::releaseFontList();
    HB_Font::releaseFontList(); // more releases than users change nothing
    EXPECT_EQ(HB_Font::getFontListUsers(), 0);
}

TEST(HB_Font, MissingFontsFolders)
{
    LogCapture log;
    HB_ViewMan noPath;
    EXPECT_EQ(HB_Font::acquireFontList(&noPath), nullptr);
    EXPECT_TRUE(log.contains("Could not create font list, no font path set."));
    // Released although the acquire returned null, so that no user can be left counted for later
    // tests.
    HB_Font::releaseFontList();
    HB_ViewMan missing;
    missing.getResources().setResourcePath(kResourceFonts, "/nonexistent/fonts");
    EXPECT_EQ(HB_Font::acquireFontList(&missing), nullptr);
    HB_Font::releaseFontList();
}
