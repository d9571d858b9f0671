#include "ViewMan/Core/HB_ViewMan.h"

#include "Drawing/HB_MultiFrameGraphic.h"
#include "TestSupport.h"
#include "ViewMan/Skin/HB_GraphicPaths.h"
#include "ViewMan/Skin/HB_SkinImages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// Name, path index and frame names of each listed graphic, in list order.
struct ScannedGraphic
{
    std::string name;
    int pathIndex;
    std::vector<std::string> frames;
    bool operator==(const ScannedGraphic&) const = default;
};

std::vector<ScannedGraphic> scannedGraphics(HB_ViewMan& viewMan)
{
    std::vector<ScannedGraphic> out;
    for (HB_Tree* node = viewMan.getGraphicList(); node; node = node->getNextSibling())
    {
        auto* graphic = static_cast<HB_Graphic*>(node);
        ScannedGraphic entry{graphic->getName(), graphic->getPathIndex(), {}};
        for (HB_Tree* frame = node->getFirstChild(); frame; frame = frame->getNextSibling())
            entry.frames.emplace_back(frame->getName());
        out.push_back(entry);
    }
    return out;
}

void touchImage(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "not decoded by the scan";
}

} // namespace

TEST(HB_ViewManImages, FolderTableNamesAndAliases)
{
    const struct
    {
        const char* name;
        int index;
    } cases[] = {{"Shapes", 1},   {"Panels", 3},   {"Logos", 5},      {"Mods", 10},       {"Modulation", 10},
                 {"Grids", 13},   {"ModMatrix", 14}, {"PitchGlides", 16}, {"Textures", 17}, {"textures", 0},
                 {"no path", 0},  {"Unknown", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(HB_GraphicPaths::find(c.name), c.index) << c.name;
    EXPECT_EQ(HB_GraphicPaths::find(nullptr), 0);
    EXPECT_STREQ(HB_GraphicPaths::getName(4), "Animations");
}

TEST(HB_ViewManImages, ScanBuildsGraphicsAnimationsAndPathIndexes)
{
    TempFolder temp;
    const fs::path images = fs::path(temp.path()) / "Images";
    touchImage(images / "Controls" / "knob.png");
    touchImage(images / "Controls" / "Other" / "deep.png");
    touchImage(images / "a.png"); // listed after "Stickers": keeps the last folder's index
    touchImage(images / "Animations" / "loose.png");
    touchImage(images / "Animations" / "Spin" / "f2.png");
    touchImage(images / "Animations" / "Spin" / "f1.png");
    touchImage(images / "Stickers" / "Set" / "s.PNG");
    touchImage(images / "mixed.Png");
    touchImage(images / "notes.txt");
    touchImage(images / "noextension");
    touchImage(images / (std::string(59, 'n') + ".png"));
    touchImage(images / (std::string(60, 'l') + ".png"));

    HB_ViewMan viewMan;
    viewMan.getImages().setImageProductName("Quenta3");
    LogCapture log;
    viewMan.getImages().scanImages(images.string(), 2);

    const std::vector<ScannedGraphic> expected = {
        {"Spin", 4, {"f1", "f2"}},
        {"loose", 4, {}}, // directly in "Animations": an ordinary graphic
        {"deep", 7, {}},
        {"knob", 7, {}}, // listed after "Other", whose index stays
        {"Set", 6, {"s"}},
        {"a", 6, {}},
        {std::string(30, 'n'), 6, {}},
    };
    EXPECT_EQ(scannedGraphics(viewMan), expected);
    EXPECT_TRUE(log.contains("omitting dir " + (fs::canonical(images) / "Controls" / "Other").string()));
    EXPECT_EQ(static_cast<HB_Graphic*>(viewMan.getGraphicList()->getNextSibling())->getVariant(), 2);
}

TEST(HB_ViewManImages, LinksAndFlatScansStayBounded)
{
    TempFolder temp;
    const fs::path images = fs::path(temp.path()) / "Images";
    touchImage(images / "one.png");
    touchImage(images / "Icons" / "two.png");
    fs::create_directory_symlink(images, images / "Icons" / "back");
    fs::create_directory_symlink(images, images / "Icons" / "again");

    HB_ViewMan viewMan;
    viewMan.getImages().scanImages(images.string(), 0);
    std::vector<std::string> names;
    for (const ScannedGraphic& g : scannedGraphics(viewMan))
        names.push_back(g.name);
    EXPECT_EQ(names, (std::vector<std::string>{"two", "one"}));

    HB_ViewMan flat;
    flat.getImages().scanImageFolderFlat(images.string());
    ASSERT_NE(flat.getGraphicList(), nullptr);
    EXPECT_STREQ(flat.getGraphicList()->getName(), "one");
    EXPECT_EQ(flat.getGraphicList()->getNextSibling(), nullptr);

    HB_ViewMan missing;
    missing.getImages().scanImages((images / "absent").string(), 0);
    missing.getImages().scanImages("", 0);
    EXPECT_EQ(missing.getGraphicList(), nullptr);
}

TEST(HB_ViewManImages, OneEditorInTwentyThreeScansTheExtraImageFolders)
{
    const struct
    {
        uintptr_t address;
        bool scans;
    } cases[] = {{7u << 8, true}, {(7u << 8) | 0xff, true}, {(30u << 8), true}, {(8u << 8), false},
                 {0, false}, {(6u << 8) | 0xff, false}, {uintptr_t(7 + 23 * 1000) << 8, true}};
    for (const auto& c : cases)
        EXPECT_EQ(HB_SkinImages::scansExtraImageFolders(c.address), c.scans) << std::hex << c.address;
    int scanning = 0;
    for (uintptr_t a = 0; a < 23 * 100; ++a) scanning += HB_SkinImages::scansExtraImageFolders(a << 8);
    EXPECT_EQ(scanning, 100);
}
