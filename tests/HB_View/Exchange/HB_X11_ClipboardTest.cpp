/*
 * Exercises the X11 clipboard exchange in both directions, with plain strings taking the place of
 * another application's selection. Incoming data goes from a list of target names through a read
 * callback into typed items; outgoing items become selection targets whose bytes are made only
 * when produce is called. Paths travel as file URIs both ways, so that coding is checked first.
 * Tests that touch files work in a TempFolder, and the folders made for promised files last as
 * long as the target list.
 */
#include "Exchange/HB_X11_Clipboard.h"

#include "Exchange/HB_ClipboardPathHelper.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace HB_X11_Clipboard
{

namespace
{

using namespace HB_Clipboard;
namespace fs = std::filesystem;

// Another application's offer: targets in its order with their bytes.
using OfferForX11Test = std::vector<std::pair<std::string, std::string>>;

// Runs an offer through addItemsFromTargets as a paste would: the names go in first, in the
// offer's order, and the bytes are then fetched by name. The order is kept because it can change
// the resulting entries.
Clipboard readOffer(const OfferForX11Test& offer)
{
    std::vector<std::string> targets;
    for (const auto& [target, bytes] : offer) targets.push_back(target);
    Clipboard clipboard;
    addItemsFromTargets(clipboard, targets, [&](const std::string& target) -> std::optional<std::string> {
        // The first of two equal names wins; a name that was not offered gives nullopt, which is
        // distinct from a target with empty bytes.
        for (const auto& [name, bytes] : offer)
            if (name == target) return bytes;
        return std::nullopt;
    });
    return clipboard;
}

std::vector<Type> entryTypes(Clipboard& clipboard, size_t item)
{
    std::vector<Type> types;
    for (const DataEntry& entry : clipboard.getItem(item)->getEntries()) types.push_back(entry.type);
    return types;
}

} // namespace

TEST(HB_X11_Clipboard, UrisGiveLocalPathsOnly)
{
    // The accepted forms have an absolute path and no host, an empty host or localhost. A faulty
    // URI is refused as a whole: a percent sign needs two hex digits after it, and an encoded NUL
    // is turned down, since a C path would end there.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"file:///tmp/a%20b.vqp", "/tmp/a b.vqp"},
        {"file://localhost/tmp/x", "/tmp/x"},
        {"file:/tmp/x", "/tmp/x"},
        {"file:///tmp/%C3%A9t%C3%A9", "/tmp/\xC3\xA9t\xC3\xA9"},
        {"file:///tmp/line%0Abreak", "/tmp/line\nbreak"}, // a legal, if odd, file name
        {"file://otherhost/tmp/x", std::nullopt},
        {"http://example.org/x.vqp", std::nullopt},
        {"file:///tmp/bad%2", std::nullopt},
        {"file:///tmp/bad%zz", std::nullopt},
        {"file:///tmp/nul%00.vqp", std::nullopt},
        {"file:relative/x", std::nullopt},
        {"file://", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [uri, path] : cases) EXPECT_EQ(pathFromUri(uri), path) << uri;

    // The percent sign has to be encoded like the space, line feed and hash: left bare, it would
    // be read as the start of an escape and the path would be refused.
    const std::string odd = "/tmp/odd name/100%\n#x.vqp";
    EXPECT_EQ(pathFromUri(fileUri(odd)), odd); // our own URIs come back whole
    EXPECT_EQ(fileUri(odd).find_first_of(" \n#"), std::string::npos);

    // Comments, blank lines and URIs without a local path drop out without stopping the scan, and
    // the last line counts although no line end follows it.
    EXPECT_EQ(pathsFromUriList("# comment\r\nfile:///a\r\n\r\nhttp://x/y\r\nfile:///b"),
              (std::vector<std::string>{"/a", "/b"}));
}

TEST(HB_X11_Clipboard, AnotherApplicationsTargetsBecomeTypedItems)
{
    TempFolder temp;
    const std::string preset = temp.path() + "/Pad.vqp";
    std::ofstream(preset) << "not scanned";
    const std::string folder = temp.path() + "/Bank";
    fs::create_directory(folder);
    const std::string plain = temp.path() + "/notes.bin";
    std::ofstream(plain) << "x";
    const std::string list = fileUri(preset) + "\r\n";

    struct Case
    {
        const char* what;
        OfferForX11Test offer;
        // One inner list per expected item, with its entry types in order. Text offered before a
        // file joins that file's item, while text offered after it is dropped. The .vqp file is a
        // plain kFile until a module type comes with it; then main gives kVQPPreset and Osc1 gives
        // kModulePreset.
        std::vector<std::vector<Type>> items;
    } cases[] = {
        {"file then text", {{"text/uri-list", list}, {"UTF8_STRING", preset}}, {{kFile}}},
        {"text then file", {{"UTF8_STRING", "hello"}, {"text/uri-list", list}}, {{kText, kFile}}},
        {"directory", {{"text/uri-list", fileUri(folder)}}, {{kFolder}}},
        {"main module",
         {{"text/uri-list", list},
          {"application/x-com.ostrel.short-module-type", "main"},
          {"application/x-com.ostrel.sub-product", "Quenta3"}},
         {{kVQPPreset, kShortModuleType, kSubProduct}}},
        {"other module",
         {{"text/uri-list", list},
          {"application/x-com.ostrel.short-module-type", "Osc1"},
          {"application/x-com.ostrel.sub-product", "Quenta3"}},
         {{kModulePreset, kShortModuleType, kSubProduct}}},
        {"two files, one text",
         {{"text/uri-list", list + fileUri(plain) + "\r\n"}, {"UTF8_STRING", "t"}},
         {{kFile}, {kFile}}},
        {"text read once", {{"UTF8_STRING", "a"}, {"text/plain;charset=utf-8", "a"}}, {{kText}}},
        {"not read back", {{"application/x-com.ostrel.modulepreset", "x"}, {"image/png", "\x89PNG"}}, {{kPNG_Image}}},
        {"nothing usable", {{"text/uri-list", "http://x/y\r\n"}, {"audio/midi", "MThd"}}, {}},
    };
    for (auto& c : cases)
    {
        Clipboard clipboard = readOffer(c.offer);
        ASSERT_EQ(clipboard.getNumItems(), c.items.size()) << c.what;
        for (size_t i = 0; i < c.items.size(); ++i) EXPECT_EQ(entryTypes(clipboard, i), c.items[i]) << c.what;
    }
}

TEST(HB_X11_Clipboard, OffersNameEachTypeOnceAndProduceOnRequest)
{
    TempFolder temp;
    const std::string plain = temp.path() + "/Bass Line.vqp";
    std::ofstream(plain) << "patch";
    // Counts the promise calls, to show that offering makes no file and that repeated requests
    // reuse the files already made.
    int produced = 0;
    const auto promise = [&](Item& item, const std::string& folder) -> std::optional<std::string> {
        ++produced;
        const std::string path = folder + "/" + item.getString(kDropName).value_or("x");
        std::ofstream(path) << "promised";
        return path;
    };
    Clipboard clipboard;
    clipboard.addItem(Item{}).addFile(plain, kVQPPreset).addValue("Osc1", kShortModuleType);
    for (const char* name : {"A.vqp", "B.vqp"})
    {
        Item& item = clipboard.addItem(Item{});
        item.addFilePromise(promise, kVQPPreset).addValue("main", kShortModuleType);
        item.setUserData(kDropName, std::string(name));
    }
    clipboard.addItem(Item{}).addValue("first", kText);
    clipboard.addItem(Item{}).addValue("second", kText);

    // Three items bring files and module types and two bring text, yet a target name appears once,
    // in the order in which its type first turns up.
    std::vector<x11::SelectionTarget> targets = makeTargets(&clipboard);
    std::vector<std::string> names;
    for (const auto& target : targets) names.push_back(target.name);
    EXPECT_EQ(names, (std::vector<std::string>{"text/uri-list", "text/plain", "application/x-com.ostrel.short-module-type",
                                               "UTF8_STRING", "text/plain;charset=utf-8", "TEXT", "STRING"}));
    EXPECT_EQ(produced, 0); // nothing made before someone asks

    // Looks a target up by its place in names, which runs parallel to targets. The name has to be
    // present, as the index is not checked.
    const auto answer = [&](const char* name) { return targets[static_cast<size_t>(
                                                    std::find(names.begin(), names.end(), name) - names.begin())]
                                                    .produce(); };
    EXPECT_EQ(answer("UTF8_STRING"), "first\nsecond");
    // Values of one type are joined with line feeds in item order, duplicates included: Osc1 from
    // the plain file, main from both promises.
    EXPECT_EQ(answer("application/x-com.ostrel.short-module-type"), "Osc1\nmain\nmain");
    const auto list = answer("text/uri-list");
    ASSERT_TRUE(list);
    const auto paths = pathsFromUriList(*list);
    ASSERT_EQ(paths.size(), 3u); // every promised item is written, not only the last
    EXPECT_EQ(paths[0], plain);
    EXPECT_EQ(fs::path(paths[1]).filename(), "A.vqp");
    EXPECT_EQ(fs::path(paths[2]).filename(), "B.vqp");
    for (const auto& path : {paths[1], paths[2]}) // each in a private folder, where names cannot collide
        EXPECT_EQ(fs::path(path).parent_path().filename().string().rfind(kPromiseFolderPrefix, 0), 0u) << path;
    for (const auto& path : paths) EXPECT_TRUE(fs::exists(path)) << path;
    EXPECT_EQ(answer("text/uri-list"), list); // asked again: the same files, made once
    EXPECT_EQ(answer("text/plain"), paths[0] + "\n" + paths[1] + "\n" + paths[2]);
    EXPECT_EQ(produced, 2);
    for (const char* name : {"text/plain;charset=utf-8", "TEXT", "STRING"})
        EXPECT_EQ(answer(name), "first\nsecond") << name;

    // Paths handed out for promised files are dead after this, while the file that the clipboard
    // merely referred to stays.
    targets.clear(); // the offer ends: its temporary folders go
    EXPECT_FALSE(fs::exists(fs::path(paths[1]).parent_path()));
    EXPECT_FALSE(fs::exists(fs::path(paths[2]).parent_path()));
    EXPECT_TRUE(fs::exists(plain));
}

TEST(HB_X11_Clipboard, StringTargetsCarryLatin1)
{
    const struct
    {
        const char* utf8;
        // A character outside Latin-1 gives one question mark however many bytes it took, so the
        // three bytes of the euro sign give one. Stray continuation bytes give one each.
        std::string latin1;
    } cases[] = {
        {"plain ascii", "plain ascii"},
        {"caf\xC3\xA9 \xC3\x9F", "caf\xE9 \xDF"},                  // two-byte Latin-1 letters
        {"5 \xE2\x82\xAC", "5 ?"},                                   // the euro sign lies outside
        {"\xF0\x9F\x8E\xB9 keys", "? keys"},                        // four bytes, one character
        {"cut \xC3", "cut ?"},                                       // a sequence cut at the end
        {"\xC3(", "?("},                                             // a lead byte without its follower
        {"\xC0\x80", "?"},                                            // an overlong NUL is no character
        {"\x80\xBF", "??"},                                          // stray continuation bytes
    };
    for (const auto& c : cases)
        EXPECT_EQ(latin1FromUtf8(c.utf8), c.latin1) << c.utf8;

    Clipboard clipboard;
    clipboard.addItem(Item{}).addValue("na\xC3\xAFve \xE2\x86\x92", kText);
    const auto targets = makeTargets(&clipboard);
    for (const auto& target : targets)
    {
        if (target.name == "STRING")
        {
            EXPECT_EQ(target.produce(), "na\xEFve ?");
        }
        if (target.name == "TEXT")
        {
            // TEXT keeps the UTF-8 bytes whole, arrow included, where STRING loses the arrow to a
            // question mark.
            EXPECT_EQ(target.produce(), "na\xC3\xAFve \xE2\x86\x92");
            EXPECT_EQ(target.replyType, "UTF8_STRING") << "TEXT is answered in an encoding it names";
        }
    }
}

TEST(HB_X11_Clipboard, DragImageFramePutsTheLabelRightOfTheImage)
{
    // The label starts at the image's right edge, x 32, and is 4 wider than its text: 50 + 4 = 54.
    // The frame spans both, 32 + 54 = 86, and is as high as the taller part. The label's position
    // counts from the frame's corner, so the origin 10, 20 does not enter it.
    const DragImageFrame both = dragImageFrame({32.f, 32.f}, vecT<float>{50.f, 14.f}, {10.f, 20.f});
    EXPECT_EQ((std::vector<float>{both.frame.x, both.frame.y, both.frame.w, both.frame.h}),
              (std::vector<float>{10.f, 20.f, 86.f, 32.f}));
    EXPECT_EQ((std::vector<float>{both.label.x, both.label.y, both.label.w, both.label.h}),
              (std::vector<float>{32.f, 0.f, 54.f, 14.f}));

    const DragImageFrame labelOnly = dragImageFrame({0.f, 0.f}, vecT<float>{40.f, 20.f}, {0.f, 0.f});
    EXPECT_EQ(labelOnly.frame.w, 44.f);
    EXPECT_EQ(labelOnly.frame.h, 20.f);
    // No label at all, unlike one with empty text, adds no margin: the frame keeps the image's
    // width of 16.
    const DragImageFrame imageOnly = dragImageFrame({16.f, 24.f}, std::nullopt, {0.f, 0.f});
    EXPECT_EQ(imageOnly.frame.w, 16.f);
    EXPECT_EQ(imageOnly.label.w, 0.f);
}

} // namespace HB_X11_Clipboard
