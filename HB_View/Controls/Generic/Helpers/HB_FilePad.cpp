/*
 * Collects WAV paths from drops, the clipboard, a file panel and the Samples folder, and passes
 * each one to sendPath, which keeps a copy in mPath and sends it to the port findTargetPort picks.
 * evaluateDrop sets the hover and accept flags during a drag; dragExited and performDrop clear
 * them. getStateColour derives the fill from these flags and the length of mPath, so code that
 * changes either also invalidates the pad.
 */
#include "Controls/Generic/Helpers/HB_FilePad.h"

#include "Core/Log/HB_STD_Log.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "Exchange/HB_Clipboard.h"
#include "Exchange/HB_CopyPasteSession.h"
#include "Exchange/HB_Dialog.h"
#include "Files/HB_FilesystemSupport.h"
#include "Files/HB_SpecialFolders.h"
#include "ViewMan/Menus/HB_Menu.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

namespace
{

const int32_t kFilePadKinds[] = {HB_FilePad::kTextParameterType};
const HB_PortDescriptor kFilePadPorts[HB_FilePad::kNumPorts] = {
    {0, "File Path 1", 1, kFilePadKinds}, {1, "File Path 2", 1, kFilePadKinds},
    {2, "File Path 3", 1, kFilePadKinds}, {3, "File Path 4", 1, kFilePadKinds},
    {4, "File Path 5", 1, kFilePadKinds}, {5, "File Path 6", 1, kFilePadKinds},
    {6, "File Path 7", 1, kFilePadKinds}, {7, "File Path 8", 1, kFilePadKinds},
};
const HB_Name32 kFilePadColourNames[HB_FilePad::kNumColourSlots] = {"Background", "Accept", "Reject",
                                                                    "Loaded"};
const HB_Name32 kFilePadGraphicNames[HB_FilePad::kNumGraphicSlots] = {"File BG", "File Accept", "File Reject",
                                                                      "File Loaded"};
const HB_Name32 kSampleFolderChoices[] = {"Not", "Flat", ""};

// Shared by paste and drop, so that both pick the same kind of clipboard item.
HB_Clipboard::Filter wavFilter()
{
    HB_Clipboard::Filter filter;
    filter.types = {HB_Clipboard::kWav_Audio};
    return filter;
}

// The regular files of the product's Samples folder, full paths, sorted; empty when it is missing.
std::vector<std::string> sampleFiles(HB_ViewMan& viewMan)
{
    const HB_OptionalPath folder = SFindDirectoryForDefinition(kFolderSamples, kDomainLocal,
                                                               &viewMan.getProcessDescription(), kMustExist);
    // With an error_code, is_directory reports a failure as false instead of throwing, so an
    // unreadable folder counts as a missing one.
    std::error_code error;
    if (!folder || !std::filesystem::is_directory(*folder, error)) return {};
    return HB_FilesystemSupport::list(*folder, HB_FilesystemSupport::kListFullPath, 0, 1);
}

} // namespace

HB_ViewControl* HB_FilePad::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_FilePad(viewMan, bounds);
}

HB_FilePad::HB_FilePad(HB_ViewMan* viewMan, const HB_Rect* bounds) : HB_ViewControl(viewMan, bounds)
{
    setNumberedName("FilePad");
    setup(0, kNumPorts, kFilePadPorts, 0, nullptr, kNumColourSlots, kFilePadColourNames, kNumGraphicSlots,
          kFilePadGraphicNames, false);
}

int HB_FilePad::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    using namespace HB_View_Property;
    int n = 0;
    d[n++] = {kBoolean, "Use Sampefolder", kSampleFolderChoices, &mUseSampleFolder, 0.f, 1.f, 0.f, 1.f};
    return n;
}

int HB_FilePad::findTargetPort()
{
    // The last port is left out because it is the answer whatever it holds, once no earlier bound
    // port is empty. With ports 0 to 2 bound and only 0 filled, the result is 1; with all three
    // filled it is 2, or 7 if port 7 is bound as well.
    for (int i = 0; i < kNumPorts - 1; ++i)
    {
        if (!getParamInfo(i)) continue;
        const auto* text = static_cast<const char*>(getPortParameterValue(i));
        if (!text || !*text) return i;
    }
    if (getParamInfo(kNumPorts - 1)) return kNumPorts - 1;
    for (int i = kNumPorts - 2; i >= 1; --i)
        if (getParamInfo(i)) return i; // every bound port is full: the last one is overwritten
    // Reached when port 0 is the only bound port and already full, and also when no port is bound
    // at all.
    return 0;
}

void HB_FilePad::sendPath(const std::string& path)
{
    // The cut leaves room for the terminator: a path of 600 bytes keeps its first 510, and the
    // zero goes to index 510 of the 512-byte buffer.
    const size_t n = std::min(path.size(), kMaxPathChars);
    std::memcpy(mPath, path.data(), n);
    mPath[n] = 0;
    setAndSendParameterValue(findTargetPort(), mPath);
    invalidate(); // the colour follows the path even when no port is bound
}

bool HB_FilePad::clipboardHoldsWav()
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return false;
    // This session serves the check only. paste opens its own and reads the clipboard again, so it
    // works with what is there when the action runs.
    const std::shared_ptr<HB::Paste::Session> session = viewMan->createPasteSession();
    session->readFromSystemClipboard();
    return HB::Paste::getClipboard(session).getPath(HB_Clipboard::kWav_Audio).has_value();
}

void HB_FilePad::paste()
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return;
    const std::shared_ptr<HB::Paste::Session> session = viewMan->createPasteSession();
    session->readFromSystemClipboard();
    // Several items are sent one after another, and sendPath looks for a target port anew for
    // each. Once no bound port is empty, each further path replaces the one before it in the last
    // bound port.
    for (HB_Clipboard::Item* item : HB::Paste::getClipboard(session).findItems(wavFilter()))
    {
        // A WAV file on the clipboard is a path: take it, never the file's content as text.
        std::optional<std::string> text = item->getPath(HB_Clipboard::kWav_Audio);
        if (!text) text = item->getText(HB_Clipboard::kWav_Audio, false);
        if (!text) continue;
        HB_STD::debugPrint("Paste: %s", text->c_str());
        sendPath(*text);
    }
}

void HB_FilePad::clear()
{
    // Emptied first, because this same buffer is then sent to all eight ports as the empty text.
    // It also takes the pad back to black, as getStateColour measures mPath.
    std::memset(mPath, 0, sizeof mPath);
    for (int i = 0; i < kNumPorts; ++i)
        setAndSendParameterValue(i, mPath);
    invalidate();
}

void HB_FilePad::pickFile()
{
    HB_ViewMan* viewMan = getViewMan();
    // The panel opens only if the user's wavetable folder exists, since it starts there. Without
    // that folder or a view manager, nothing but the log line below happens.
    const HB_OptionalPath folder =
        viewMan ? SFindDirectoryForDefinition(kFolderWavetables, kDomainUser,
                                              &viewMan->getProcessDescription(), kMustExist)
                : std::nullopt;
    std::error_code error;
    if (folder && std::filesystem::is_directory(*folder, error))
    {
        const HB_Dialog::FileFilter filter{"Sample", {".wav"}};
        if (const std::optional<std::string> chosen =
                HB_Dialog::showOpenFilePanel("Select a Sample", filter, folder->string()))
            sendPath(*chosen);
    }
    HB_STD::debugPrint("Pick File...");
}

bool HB_FilePad::mouseDown(const vecT<float>* p, uint32_t /*modifiers*/)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan || !p) return false;
    HB_Menu::Menu menu(viewMan, 0);
    if (clipboardHoldsWav()) menu.addAction("Paste", [this] { paste(); });
    menu.addAction("Clear", [this] { clear(); });
    menu.addAction("Pick File", [this] { pickFile(); });
    if (mUseSampleFolder)
    {
        const std::vector<std::string> files = sampleFiles(*viewMan);
        if (!files.empty()) menu.addSeparator();
        // The menu shows the bare file name while the action sends the full path. The path is
        // captured by value because the list is gone by the time the menu is shown.
        for (const std::string& file : files)
            menu.addAction(std::filesystem::path(file).filename().string(), true, nullptr,
                           [this, file] { sendPath(file); });
    }
    return viewMan->showMenuAt(*p, 0, menu) != 0;
}

HB_DragDrop::DropEvaluation HB_FilePad::evaluateDrop(HB_DragDrop::Session& session)
{
    HB_DragDrop::DropEvaluation answer;
    // Reset first, so that a drag without a WAV path shows as refused even if an earlier
    // evaluation accepted one.
    mAcceptFlag = false;
    if (session.getClipboard().getPath(HB_Clipboard::kWav_Audio))
    {
        answer.chooseOperation(session, HB_DragDrop::kOperationGeneric, false);
        answer.label = "Load Sample";
        mAcceptFlag = true;
    }
    mHoverFlag = true;
    invalidate();
    return answer;
}

void HB_FilePad::dragExited(HB_DragDrop::Session& /*session*/)
{
    mHoverFlag = mAcceptFlag = false;
    invalidate();
}

bool HB_FilePad::performDrop(HB_DragDrop::Session& session)
{
    HB_ViewMan* viewMan = getViewMan();
    // The && chain stops before sendDroppedPaths while the preset system is busy, so a drop at
    // that time changes no port.
    const bool sent = viewMan && !viewMan->isPresetSystemBusy() && sendDroppedPaths(session.getClipboard());
    // a refused drop ends the drag over the pad too: it must not stay green
    mHoverFlag = mAcceptFlag = false;
    invalidate();
    return sent;
}

bool HB_FilePad::sendDroppedPaths(HB_Clipboard::Clipboard& clipboard)
{
    const std::vector<HB_Clipboard::Item*> items = clipboard.findItems(wavFilter());
    if (items.empty()) HB_STD::debugPrint("No Wav files in clipboard...");
    bool sent = false;
    // Items without a path are skipped and do not stop the rest. Unlike paste, a drop does not
    // fall back to the item's text.
    for (HB_Clipboard::Item* item : items)
    {
        const std::optional<std::string> path = item->getPath(HB_Clipboard::kWav_Audio);
        if (!path)
        {
            HB_STD::debugPrint("Paste has no value");
            continue;
        }
        HB_STD::debugPrint("Drop: %s", path->c_str());
        sendPath(*path);
        sent = true;
    }
    return sent;
}

void HB_FilePad::getStateColour(float rgba[4]) const
{
    // A drag takes precedence over the loaded state: accepted gives (0, 1, 0), refused gives (1,
    // 0, 0), whatever mPath holds. Without a drag, a path of 9 characters still gives black and
    // one of 10 gives 0.7 grey.
    const bool green = mHoverFlag && mAcceptFlag, red = mHoverFlag && !mAcceptFlag;
    const float level = !mHoverFlag && std::strlen(mPath) > kLoadedAbove ? 0.7f : 0.f;
    rgba[0] = red ? 1.f : level;
    rgba[1] = green ? 1.f : (mHoverFlag ? 0.f : level);
    rgba[2] = mHoverFlag ? 0.f : level;
    rgba[3] = 1.f;
}

void HB_FilePad::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    const HB_Rect& b = getBounds();
    if (HB_Graphic* graphic = getGraphic(kGraphicBackground))
        graphic->draw(context, b, nullptr, nullptr, 1.f, 0.f, 1.f);
    float rgba[4];
    // Worked out afresh at each paint; no colour is stored that could fall behind the flags.
    getStateColour(rgba);
    mFill.setRGBA(rgba[0], rgba[1], rgba[2], rgba[3]);
    context->setColour(&mFill);
    context->fillRect(b);
}
