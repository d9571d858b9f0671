// The file pad: which port each load goes to, the state colours, drags that would be accepted or
// refused, drops of several WAV files, "Clear", "Paste" of a WAV path and the Samples folder menu.

#include "Controls/Generic/Helpers/HB_FilePad.h"

#include "../../Basic/BasicControlsTestRig.h"
#include "Exchange/HB_Clipboard.h"
#include "Exchange/HB_Dialog.h"
#include "Files/HB_SpecialFolders.h"
#include "Support/NativeMenuRig.h"
#include "Support/PixelTestRig.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using basiccontrolstest::BasicBridge;

namespace
{

// The engine keeps what the pad sends to a text parameter and answers it back.
class TextKeepingBridge : public BasicBridge
{
  public:
    // Updates the kept text first, then passes the call on to the basic bridge. An index without
    // an entry in texts is passed on but not kept, so the rig has to add an entry for each text
    // parameter beforehand.
    void view_setParameter(int32_t index, const void* value) override
    {
        const auto kept =
            std::find_if(texts.begin(), texts.end(), [index](const auto& t) { return t.first == index; });
        if (kept != texts.end()) kept->second = held(static_cast<const char*>(value));
        BasicBridge::view_setParameter(index, value);
    }
    // A text as the engine holds it: in a store of the parameter's whole capacity, which readers
    // (an undo step) copy whole.
    static std::string held(std::string text)
    {
        // Pads with nulls up to the capacity: "" becomes 512 null characters, while a text already
        // longer than that keeps its length.
        text.resize(std::max(text.size(), kTextCapacity), '\0');
        return text;
    }
    static constexpr size_t kTextCapacity = 512;
};

// One 64 by 64 pad with a text parameter for each port to be bound. The order in the constructor
// matters: parameters and their stores are added to the bridge first, then the pad is made, and
// the ports are connected last.
struct PadRig
{
    explicit PadRig(std::initializer_list<int> boundPorts)
    {
        for (int port : boundPorts)
        {
            const std::string name = "Path" + std::to_string(port);
            // The capacity serves as the parameter's maximum, matching the size of the store added
            // below.
            HB_parameter p(name.c_str(), name.c_str(), HB_FilePad::kTextParameterType, kUnitGeneric, 0.f,
                           static_cast<float>(TextKeepingBridge::kTextCapacity), 0.f);
            const int32_t id = rig.bridge.add(p, 1, 0.f);
            // The store has its full size from the start, before the pad is connected to it.
            rig.bridge.texts.emplace_back(id, TextKeepingBridge::held(""));
            parameterOf.emplace_back(port, id);
        }
        pad = rig.make<HB_FilePad>({0.f, 0.f, 64.f, 64.f});
        for (const auto& [port, id] : parameterOf)
            EXPECT_TRUE(pad->connectParameterPort(port, rig.info(id)));
    }
    // Ends the view manager while the bridge it was given a pointer to still exists.
    ~PadRig() { rig.viewMan.reset(); }
    // The port whose parameter received each sent text, in order.
    std::vector<int> portsSent() const
    {
        // Translates parameter ids back to port numbers. A port that got two texts is listed
        // twice, and a text for a parameter outside parameterOf is left out.
        std::vector<int> ports;
        for (const auto& [id, text] : rig.bridge.sentTexts)
            for (const auto& [port, bound] : parameterOf)
                if (bound == id) ports.push_back(port);
        return ports;
    }
    std::vector<std::string> textsSent() const
    {
        std::vector<std::string> texts;
        for (const auto& sent : rig.bridge.sentTexts)
            texts.push_back(sent.second);
        return texts;
    }
    // The basic rig's parts over a bridge that keeps texts.
    struct
    {
        // Declared before the view manager, so it is destroyed after it.
        TextKeepingBridge bridge;
        std::unique_ptr<HB_ViewMan> viewMan;
        template <class Control> Control* make(HB_Rect bounds)
        {
            // Has to come after the parameters are added, which is why the rig calls make only
            // once its loop is done.
            bridge.publish();
            viewMan = std::make_unique<HB_ViewMan>(&bridge, 0, nullptr);
            viewMan->registerControls();
            // Created with plain new and handed to the view manager; the rig keeps a bare pointer
            // and never deletes it.
            auto* control = new Control(viewMan.get(), &bounds);
            viewMan->addTopControl(control, false);
            control->setEditFlags(0);
            control->setVisible(true);
            return control;
        }
        const HB_parameter* info(int32_t id) { return bridge.getParamInfo(id, false); }
    } rig;
    std::vector<std::pair<int, int32_t>> parameterOf;
    HB_FilePad* pad;
};

HB_Clipboard::Item fileItem(const std::string& path, HB_Clipboard::Type type)
{
    HB_Clipboard::Item item;
    item.addFile(path, type);
    return item;
}

std::array<float, 4> colourOf(const HB_FilePad& pad)
{
    std::array<float, 4> rgba{};
    pad.getStateColour(rgba.data());
    return rgba;
}

// The state colours as red, green, blue and alpha: black for a pad without a long enough path,
// grey for a loaded one, green for a drag it would take and red for one it refuses.
constexpr std::array<float, 4> kBlack{0.f, 0.f, 0.f, 1.f}, kGrey{0.7f, 0.7f, 0.7f, 1.f},
    kGreen{0.f, 1.f, 0.f, 1.f}, kRed{1.f, 0.f, 0.f, 1.f};

} // namespace

TEST(HB_FilePad, LoadsFillTheBoundPortsThenReplaceTheLast)
{
    // Each case lists the bound ports and the ports that three loads should reach. With 0 and 2
    // bound, the first two loads fill them and the third goes to 2 again; with nothing bound,
    // nothing is sent.
    const struct
    {
        std::initializer_list<int> bound;
        std::vector<int> ports;
    } cases[] = {{{0, 2}, {0, 2, 2}}, {{7}, {7, 7, 7}}, {{1, 3, 7}, {1, 3, 7}}, {{}, {}}};
    for (const auto& c : cases)
    {
        // A new rig for each case, because the pad remembers which ports its earlier loads have
        // filled.
        PadRig r(c.bound);
        for (const char* path : {"/s/one.wav", "/s/two.wav", "/s/three.wav"})
            r.pad->sendPath(path);
        EXPECT_EQ(r.portsSent(), c.ports);
        EXPECT_STREQ(r.pad->getPath(), "/s/three.wav")
            << "the pad keeps its last path even with nothing bound";
    }
}

TEST(HB_FilePad, APathOfMoreThanNineCharactersShowsGrey)
{
    PadRig r({0});
    EXPECT_EQ(colourOf(*r.pad), kBlack);
    r.pad->sendPath("/s/12.wav"); // nine characters
    EXPECT_EQ(colourOf(*r.pad), kBlack);
    // Ten characters, the shortest length that counts as loaded.
    r.pad->sendPath("/s/123.wav");
    EXPECT_EQ(colourOf(*r.pad), kGrey);

    PixelTestContext context(64, 64);
    r.pad->draw(&context, r.pad->getBounds());
    // 0.7 of 255 is 178.5, and the pixel is expected at 178.
    EXPECT_EQ(context.pixel(32, 32), (Pixel{178, 178, 178, 255}));
}

TEST(HB_FilePad, LongPathsAreCutTo510Characters)
{
    PadRig r({0});
    // The slash makes this 601 characters. The 510 that arrive fit the 512 character store with
    // room for a terminating null.
    r.pad->sendPath("/" + std::string(600, 'a'));
    ASSERT_EQ(r.textsSent().size(), 1u);
    EXPECT_EQ(r.textsSent()[0].size(), 510u);
}

TEST(HB_FilePad, DragsOfWavFilesAreAcceptedAndOthersRefused)
{
    const struct
    {
        const char* path;
        HB_Clipboard::Type type;
        const char* label;
        std::array<float, 4> colour;
    } cases[] = {{"/s/kick.wav", HB_Clipboard::kWav_Audio, "Load Sample", kGreen},
                 {"/s/notes.txt", HB_Clipboard::kText, HB_DragDrop::kNotAllowed, kRed}};
    for (const auto& c : cases)
    {
        PadRig r({0});
        // Thirteen characters, so the pad is grey before the drag and has a loaded colour to
        // return to when the drag leaves.
        r.pad->sendPath("/s/loaded.wav");
        HB_DragDrop::SessionCore core;
        core.clipboard().addItem(fileItem(c.path, c.type));
        HB_DragDrop::Session session(&core);
        EXPECT_EQ(r.pad->evaluateDrop(session).label, c.label);
        EXPECT_EQ(colourOf(*r.pad), c.colour) << c.path;
        r.pad->dragExited(session);
        EXPECT_EQ(colourOf(*r.pad), kGrey) << "leaving restores the loaded colour";
    }
}

TEST(HB_FilePad, DroppingThreeWavFilesSendsThreePaths)
{
    PadRig r({0, 1, 2});
    HB_Clipboard::Clipboard clipboard;
    for (const char* path : {"/s/a.wav", "/s/b.wav", "/s/c.wav"})
        clipboard.addItem(fileItem(path, HB_Clipboard::kWav_Audio));
    // A text file among the WAV files is passed over without spoiling the drop.
    clipboard.addItem(fileItem("/s/readme.txt", HB_Clipboard::kText));
    LogCapture log;
    // Called directly and not through handleDrop, which turns drops away in this rig because the
    // preset system reports busy.
    EXPECT_TRUE(r.pad->sendDroppedPaths(clipboard));
    EXPECT_EQ(r.textsSent(), (std::vector<std::string>{"/s/a.wav", "/s/b.wav", "/s/c.wav"}));
    EXPECT_EQ(r.portsSent(), (std::vector<int>{0, 1, 2}));
    int drops = 0;
    // Each matching line adds one. Counting matches instead of lines leaves room for other
    // messages in the log.
    for (const std::string& line : log.lines())
        drops += line.find("Drop: /s/") != std::string::npos;
    EXPECT_EQ(drops, 3);
}

TEST(HB_FilePad, DropsWithoutWavFilesOrWhileBusySendNothing)
{
    PadRig r({0});
    HB_DragDrop::SessionCore core;
    core.clipboard().addItem(fileItem("/s/notes.txt", HB_Clipboard::kText));
    {
        LogCapture log;
        EXPECT_FALSE(r.pad->sendDroppedPaths(core.clipboard()));
        EXPECT_TRUE(log.contains("No Wav files in clipboard..."));
    }
    // the rig has no preset database, so the preset system reports busy: the drop is refused,
    // and the pad no longer shows the drag
    core.clipboard().clear();
    core.clipboard().addItem(fileItem("/s/kick.wav", HB_Clipboard::kWav_Audio));
    HB_DragDrop::Session session(&core);
    // If the system were not busy, the refusal below would have another cause, so the test stops
    // here.
    ASSERT_TRUE(r.rig.viewMan->isPresetSystemBusy());
    r.pad->evaluateDrop(session);
    // Green first, so that black at the end shows the drag state was dropped. Nothing was loaded,
    // hence black and not grey.
    EXPECT_EQ(colourOf(*r.pad), kGreen);
    EXPECT_FALSE(r.pad->handleDrop(session));
    EXPECT_TRUE(r.textsSent().empty());
    EXPECT_FALSE(r.pad->isHovered());
    EXPECT_EQ(colourOf(*r.pad), kBlack);
}

TEST(HB_FilePad, ClearSendsTheEmptyPathToEveryPort)
{
    PadRig r({0, 1, 2, 3, 4, 5, 6, 7});
    r.pad->sendPath("/s/loaded.wav");
    // Forgets the load above, so that only what "Clear" sends is compared.
    r.rig.bridge.sentTexts.clear();
    vecT<float> p{32.f, 32.f};
    // The press opens the menu that choose then picks from, so it has to come first.
    r.pad->handleMouseDown(&p, 0);
    ASSERT_TRUE(nativemenurig::choose(*r.rig.viewMan, "Clear"));
    EXPECT_EQ(r.portsSent(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(r.textsSent(), std::vector<std::string>(8, ""));
    EXPECT_EQ(colourOf(*r.pad), kBlack);
}

TEST(HB_FilePad, PasteIsOfferedForAWavPathAndSendsIt)
{
    PadRig r({0});
    vecT<float> p{32.f, 32.f};
    // The clipboard is still empty here, so the menu comes without "Paste".
    r.pad->handleMouseDown(&p, 0);
    EXPECT_EQ(nativemenurig::itemsOf(*r.rig.viewMan, nullptr),
              (std::vector<std::string>{"Clear", "Pick File"}));

    r.rig.viewMan->getClipboard().addItem(fileItem("/s/snare.wav", HB_Clipboard::kWav_Audio));
    // The entries are decided at the press, so a second one is needed for the new clipboard
    // contents to show.
    r.pad->handleMouseDown(&p, 0);
    EXPECT_EQ(nativemenurig::itemsOf(*r.rig.viewMan, nullptr),
              (std::vector<std::string>{"Paste", "Clear", "Pick File"}));
    LogCapture log;
    ASSERT_TRUE(nativemenurig::choose(*r.rig.viewMan, "Paste"));
    // A single text: opening the menu twice sent nothing.
    EXPECT_EQ(r.textsSent(), std::vector<std::string>{"/s/snare.wav"});
    EXPECT_TRUE(log.contains("Paste: /s/snare.wav"));
}

TEST(HB_FilePad, TheSamplesFolderMenuListsItsFilesSorted)
{
    // Declared before the folder override and the rig, so the directory outlives both.
    TempFolder temp;
    ScopedXdgFolders xdg(temp.path());
    PadRig r({0});
    const HB_OptionalPath folder = SFindDirectoryForDefinition(
        kFolderSamples, kDomainLocal, &r.rig.viewMan->getProcessDescription(), kCreateMissing);
    ASSERT_TRUE(folder);
    // Written out of order and with a hidden file; together with the subfolder below, this shows
    // that the menu sorts the names and leaves out hidden files and folders.
    for (const char* name : {"b.txt", ".hidden", "a.wav"})
        std::ofstream(*folder / name) << "x";
    std::filesystem::create_directory(*folder / "sub");
    vecT<float> p{32.f, 32.f};
    r.pad->handleMouseDown(&p, 0);
    EXPECT_EQ(nativemenurig::itemsOf(*r.rig.viewMan, nullptr),
              (std::vector<std::string>{"Clear", "Pick File"}))
        << "only with \"Use Sampefolder\"";

    // Takes effect at the next press, which builds the menu again.
    r.pad->setProperty("Use Sampefolder", 0, "YES");
    r.pad->handleMouseDown(&p, 0);
    EXPECT_EQ(nativemenurig::itemsOf(*r.rig.viewMan, nullptr),
              (std::vector<std::string>{"Clear", "Pick File", "a.wav", "b.txt"}));
    int separators = 0;
    // Native menu entries count from 1, so the last index is the count itself. The separator does
    // not appear in the item list above and has to be found by its flag.
    for (int32_t n = 1; n <= r.rig.viewMan->getNativeMenuCount(); ++n)
        separators += (r.rig.viewMan->getNativeMenuEntry(n)->flags & kNativeMenuSeparator) != 0;
    EXPECT_EQ(separators, 1);
    ASSERT_TRUE(nativemenurig::choose(*r.rig.viewMan, "a.wav"));
    // The menu shows the bare name, but the full path is sent.
    EXPECT_EQ(r.textsSent(), std::vector<std::string>{(*folder / "a.wav").string()});
}

TEST(HB_FilePad, PickFileWithoutAWavetablesFolderShowsNoPanel)
{
    TempFolder temp;
    ScopedXdgFolders xdg(temp.path());
    PadRig r({0});
    LogCapture log;
    // Unlike the test with a runner further down, no Wavetables folder is created first, so the
    // call ends after its log line and sends nothing.
    r.pad->pickFile();
    EXPECT_TRUE(log.contains("Pick File..."));
    EXPECT_TRUE(r.textsSent().empty());
}

namespace
{

// Answers the file-open panel with a fixed file and keeps what it was asked.
class PickingRunner : public HB_Dialog::AlertRunner
{
  public:
    // Installed for exactly the lifetime of the object, so it must be alive when pickFile is
    // called.
    PickingRunner() { HB_Dialog::installAlertRunner(this); }
    ~PickingRunner() override { HB_Dialog::removeAlertRunner(this); }
    int32_t runAlert(const HB_Dialog::AlertRequest&) override { return 0; }
    std::optional<std::string> runOpenFilePanel(const HB_Dialog::FilePanelRequest& request) override
    {
        // Keeps the request for the test to inspect, then answers as if the user had chosen a file
        // at once.
        requests.push_back(request);
        return std::string("/s/picked.wav");
    }
    std::vector<HB_Dialog::FilePanelRequest> requests;
};

} // namespace

TEST(HB_FilePad, PickFileAsksForASampleInTheWavetablesFolder)
{
    TempFolder temp;
    ScopedXdgFolders xdg(temp.path());
    PadRig r({0});
    // Creates the folder if it is missing; without it pickFile would show no panel.
    const HB_OptionalPath folder = SFindDirectoryForDefinition(
        kFolderWavetables, kDomainUser, &r.rig.viewMan->getProcessDescription(), kCreateMissing);
    ASSERT_TRUE(folder);
    PickingRunner runner;
    LogCapture log;
    r.pad->pickFile();
    // Stops the test here if the panel was not asked for once, since the next lines read the first
    // request.
    ASSERT_EQ(runner.requests.size(), 1u);
    EXPECT_EQ(runner.requests[0].message, "Select a Sample");
    EXPECT_EQ(runner.requests[0].startFolder, folder->string());
    EXPECT_EQ(r.textsSent(), std::vector<std::string>{"/s/picked.wav"});
    EXPECT_TRUE(log.contains("Pick File..."));
}
