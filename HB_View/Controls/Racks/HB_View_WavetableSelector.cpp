/*
 * Shows the current wavetable or modal profile in two lines of text and steps through the files of
 * its folder. A descriptor arriving at the file port becomes mCurrentPath, which the display texts
 * and the search for neighbouring files start from; a step sends a new descriptor out through the
 * same port. The scanned folder trees are shared by the selectors of the process, one for each
 * kind of file, and belong to the GUI thread. A tree is scanned on first need and again on a
 * database notice, which replaces it for every selector using it.
 */
#include "Controls/Racks/HB_View_WavetableSelector.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Objects/HB_UndoObject.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "Files/HB_FileTree.h"
#include "Files/HB_SpecialFolders.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

namespace fs = std::filesystem;

namespace
{

const int32_t kSelectorFileKinds[] = {4};
const int32_t kSelectorStatusKinds[] = {3};
const HB_PortDescriptor kSelectorPorts[HB_View_WavetableSelector::kNumPorts] = {
    {0, "Wavetable File", 1, kSelectorFileKinds},
    {1, "Wavetable Status", 1, kSelectorStatusKinds},
};
// The order matters: listenerValueChanged takes even ports as backward steps, and the folder ports
// must stay ahead of the table ports.
const HB_PortDescriptor kSelectorListenPorts[HB_View_WavetableSelector::kNumListenPorts] = {
    {0, "Prev Folder", 1, kSelectorFileKinds},
    {1, "Next Folder", 1, kSelectorFileKinds},
    {2, "Prev Table", 1, kSelectorFileKinds},
    {3, "Next Table", 1, kSelectorFileKinds},
};
const HB_Name32 kSelectorColourNames[HB_View_WavetableSelector::kNumColourSlots] = {
    "Background", "Border", "Text", "BackgroundHilite", "TextHilite"};
const HB_Name32 kSelectorGraphicNames[] = {"WavetableSelectorBackground", "WavetableSelectorArrowPrevOff",
                                           "WavetableSelectorArrowPrevOn", "WavetableSelectorArrowNextOff"};
const std::vector<std::string> kWavetableExtensions = {".wav", ".WAV", ".qvm", ".QVM"};
const std::vector<std::string> kModalExtensions = {".qvmodal", ".QVMODAL", ".csv", ".CSV"};

// The trees every selector of the process shares; GUI thread only.
struct SharedTrees
{
    // An entry is null until the first rescanFolder for its kind.
    std::array<std::unique_ptr<HB_FileTree>, 2> trees; // wavetables, modal profiles
    bool manyFiles = false;                             // never cleared
    // The thread that first asks for the trees becomes their owner; sharedTrees asserts that later
    // calls come from it.
    std::thread::id owner = std::this_thread::get_id();
};

SharedTrees& sharedTrees()
{
    static SharedTrees shared;
    HB_ASSERT(std::this_thread::get_id() == shared.owner);
    return shared;
}

// Adds a slash only where neither side brings one: "a" and "b" give "a/b", while "a/" and "b" are
// simply joined. An empty side adds no slash.
std::string pathAppend(const std::string& left, const std::string& name)
{
    if (left.empty() || name.empty() || left.back() == '/' || name.front() == '/') return left + name;
    return left + "/" + name;
}

} // namespace

HB_ViewControl* HB_View_WavetableSelector::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_WavetableSelector(viewMan, bounds, false);
}

HB_ViewControl* HB_View_WavetableSelector::createModal(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_WavetableSelector(viewMan, bounds, true);
}

HB_View_WavetableSelector::HB_View_WavetableSelector(HB_ViewMan* viewMan, const HB_Rect* bounds, bool modal)
    : HB_FontControl(viewMan, bounds), mModal(modal)
{
    // getTypeName reads mModal, which therefore has to be set in the initialiser list, before this
    // call.
    setNumberedName(getTypeName());
    setup(0, kNumPorts, kSelectorPorts, kNumListenPorts, kSelectorListenPorts, kNumColourSlots, kSelectorColourNames,
          4, kSelectorGraphicNames, true);
    mDescriptor.clear();
}

HB_View_WavetableSelector::~HB_View_WavetableSelector()
{
    // The timer is stopped first, so that no tick reaches a control being taken apart.
    setTimerActive(false);
}

const char* HB_View_WavetableSelector::getTypeName() const
{
    return mModal ? "Modal Profile Selector" : "WavetableSelector On-Off";
}

bool HB_View_WavetableSelector::isManyFilesMode()
{
    return sharedTrees().manyFiles;
}

HB_FileTree* HB_View_WavetableSelector::tree() const
{
    return sharedTrees().trees[mModal ? 1 : 0].get();
}

std::string HB_View_WavetableSelector::folderPath() const
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return {};
    // the modal resonator loads its profiles from the user's folder (the machine's is not the
    // user's to write on Linux): list the folder the engine reads, or a choice would not be found
    const int32_t domain = mModal ? kDomainUser : kDomainLocal;
    const HB_OptionalPath folder = SFindDirectoryForDefinition(mModal ? kFolderModalProfiles : kFolderWavetables,
                                                               domain, &viewMan->getProcessDescription(), kMustExist);
    return folder ? folder->string() : std::string();
}

void HB_View_WavetableSelector::rescanFolder(bool force)
{
    SharedTrees& shared = sharedTrees();
    std::unique_ptr<HB_FileTree>& slot = shared.trees[mModal ? 1 : 0];
    // An existing tree is kept unless a scan is forced, so callers can ask before each use at
    // little cost. A forced scan frees the old tree and its nodes: keep no node pointer across
    // this call.
    if (slot && !force) return;
    // The slot is filled before the folder is looked up. A missing folder thus leaves an empty
    // tree, which is not scanned again until a rescan is forced.
    slot = std::make_unique<HB_FileTree>();
    const std::string folder = folderPath();
    if (folder.empty()) return;
    int32_t folders = 0, files = 0;
    try
    {
        HB_FileTree::scanDirectory(slot.get(), folder, mModal ? kModalExtensions : kWavetableExtensions, true,
                                   &folders, &files);
    }
    catch (const fs::filesystem_error& error)
    {
        // a folder that vanished or cannot be read leaves an empty tree
        HB_STD::debugPrint("HB_View_WavetableSelector: %s", error.what());
        // The scan may have stopped halfway, so what it had collected is thrown away.
        slot = std::make_unique<HB_FileTree>();
        return;
    }
    if (folders > kMaxFolders || files > kMaxFiles) shared.manyFiles = true;
}

// The comparison is exact: ".wav" and ".WAV" pass, ".Wav" does not.
bool HB_View_WavetableSelector::acceptsExtension(const std::string& extension) const
{
    const std::vector<std::string>& accepted = mModal ? kModalExtensions : kWavetableExtensions;
    return std::find(accepted.begin(), accepted.end(), extension) != accepted.end();
}

// --- values ---

void HB_View_WavetableSelector::setParameterValue(int i, const void* value)
{
    if (i != kPortFile || !value) return;
    HB_FontControl::setParameterValue(i, value);
    // Copies a whole descriptor, so value must point to a complete one.
    std::memcpy(&mDescriptor, value, sizeof mDescriptor);
    if (!mDescriptor.hasTerminatedPath())
    {
        HB_STD::debugPrint("HB_View_WavetableSelector: a descriptor path without its end, not shown");
        // The path is used as a C string below, so an end is forced before that, at the cost of
        // its last byte.
        mDescriptor.path[HB_SampleFileDescriptor::kPathSize - 1] = 0;
    }
    // Must come before the rescan: the mode decides which tree, folder and extensions are used.
    // Nothing here sets it back to false.
    if (mDescriptor.words[HB_SampleFileDescriptor::kStateWord] == kStateModalEmptied) mModal = true;
    rescanFolder(false);
    // an empty path names no file (not the folder itself): the display falls back to "Factory"
    if (mDescriptor.words[HB_SampleFileDescriptor::kStateWord] == kStateFormula || !mDescriptor.path[0])
        mCurrentPath.clear();
    else if (HB_FileTree* root = tree())
        mCurrentPath = pathAppend(root->getStoredName(), mDescriptor.path);
    // Root and relative path together can be too long even when the relative path fits; the
    // display then falls back as for an empty path.
    if (mCurrentPath.size() >= HB_SampleFileDescriptor::kPathSize) mCurrentPath.clear();
    invalidate();
}

void HB_View_WavetableSelector::sendDescriptor(const HB_SampleFileDescriptor& descriptor)
{
    setAndSendParameterValue(kPortFile, &descriptor);
}

// Takes a path relative to the folder. It answers false and sends nothing for an extension of the
// other kind, a path that is too long or one that leaves the folder.
bool HB_View_WavetableSelector::loadFile(const std::string& relativePath)
{
    if (!acceptsExtension(fs::path(relativePath).extension().string())) return false;
    // only a path that stays inside the folder and fits the field goes to the engine
    if (relativePath.size() >= HB_SampleFileDescriptor::kPathSize ||
        !isConfinedRelativePath(relativePath.c_str(), HB_SampleFileDescriptor::kPathSize))
    {
        HB_STD::debugPrint("HB_View_WavetableSelector: path refused %s", relativePath.c_str());
        return false;
    }
    HB_SampleFileDescriptor descriptor;
    descriptor.clear();
    // The copy writes no terminator. The length check keeps at least one byte free for it, and the
    // cleared descriptor supplies it.
    std::memcpy(descriptor.path, relativePath.c_str(), relativePath.size());
    descriptor.words[HB_SampleFileDescriptor::kFoundWord] = mModal ? kSourceModalFile : kSourceChosen;
    sendDescriptor(descriptor);
    return true;
}

HB_FileTree* HB_View_WavetableSelector::currentNode() const
{
    HB_FileTree* root = tree();
    return root ? HB_FileTree::findByFullPath(root, mCurrentPath) : nullptr;
}

// Moves to the neighbouring file, or to a file of the neighbouring folder, and loads it. With no
// tree or no file in it, nothing changes.
void HB_View_WavetableSelector::stepFile(bool folderStep, bool backwards)
{
    rescanFolder(false);
    HB_FileTree* root = tree();
    if (!root) return;
    HB_FileTree* current = currentNode();
    HB_FileTree::Neighbours found;
    // A current path that is not in the tree, such as an embedded table's, makes the root the
    // starting point.
    found.current = current ? current : root;
    HB_FileTree::collectNeighbours(root, found);
    HB_FileTree* target = folderStep ? (backwards ? found.previousFolderFile : found.nextFolderFile)
                                     : (backwards ? found.previousFile : found.nextFile);
    // Steps wrap around: from the last file, forward leads to the first, and from the first,
    // backward leads to the last.
    if (!target) target = backwards ? found.lastFile : found.firstFile;
    if (!target) return;
    mCurrentPath = HB_FileTree::getFullPath(target);
    loadFile(HB_FileTree::getRelativePath(target));
}

void HB_View_WavetableSelector::listenerValueChanged(int listenPort, const void* value, const HB_PortDescriptor* port)
{
    (void)port;
    const float v = value ? *static_cast<const float*>(value) : 0.f;
    HB_STD::debugPrint("HB_View_WavetableSelector::listenerValueChanged %d %d", listenPort, static_cast<int>(v));
    // Only a nonzero value steps, so a button going back to 0 does not step a second time. A null
    // value counts as 0.
    if (v == 0.f) return;
    HB_ViewMan* viewMan = getViewMan();
    if (const HB_parameter* p = getParamInfo(kPortFile); p && viewMan)
        viewMan->addUndo(new HB_ViewControl_ParameterUndo(viewMan, "Change Wave Table", p, this));
    static const char* const kSteps[] = {"PREVIOUS FOLDER", "NEXT FOLDER", "PREVIOUS FILE", "NEXT FILE"};
    if (listenPort >= 0 && listenPort < kNumListenPorts)
    {
        HB_STD::debugPrint("%s", kSteps[listenPort]);
        // Port 1, "Next Folder", is odd and so steps a folder forward; port 2, "Prev Table", is
        // even and steps a file backward.
        stepFile(listenPort < kPrevTable, listenPort % 2 == 0);
    }
    invalidate();
}

void HB_View_WavetableSelector::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    if (message == kMessageDatabaseNotice)
    {
        // The notice ends here and is not passed to the base class. mCurrentPath survives the new
        // scan because it is text, not a pointer into the tree.
        rescanFolder(true);
        return;
    }
    HB_FontControl::receiveMessage(sender, message, value, data);
}

bool HB_View_WavetableSelector::mouseEnter(vecT<float> previous, vecT<float> point)
{
    (void)previous;
    (void)point;
    const HB_parameter* p = getParamInfo(kPortFile);
    return !(p && (p->flags & kParamFlagHidden)); // 0x100: no hover tracking
}

void HB_View_WavetableSelector::timer()
{
    const HB_parameter* status = getParamInfo(kPortStatus);
    if (!status || !isVisible()) return;
    const float progress = getValue(kPortStatus);
    // Acts on changes only. While the control is hidden mProgress stays as it was, so a change
    // made meanwhile is noticed at the first tick after it is shown.
    if (progress == mProgress) return;
    mProgress = progress;
    HB_STD::debugPrint("HB_View_WavetableSelector progress %f", progress);
    // At 1 the descriptor is read again from the port, so that path and display follow what it
    // holds by then.
    if (progress == 1.f)
        if (const void* current = getPortParameterValue(kPortFile)) setParameterValue(kPortFile, current);
    invalidate();
}

void HB_View_WavetableSelector::setVisible(bool on, uint32_t layerMask, bool withSiblings)
{
    const bool was = isVisible();
    HB_FontControl::setVisible(on, layerMask, withSiblings);
    // Compares the visibility before and after the base call, since the request alone does not
    // tell whether it changed. A change in either direction brings back the normal upper line.
    if (was != isVisible()) mFolderChosen = false;
}

// --- display ---

void HB_View_WavetableSelector::cutUtf8(std::string& text, size_t bytes)
{
    // Cuts whole characters from the end until the text fits, so no UTF-8 sequence is split. For
    // "aé", three bytes, and a limit of 2, the search steps back from the second byte of "é" to
    // its first and leaves "a". Each pass removes at least one byte, so the loop ends.
    while (text.size() > bytes)
    {
        size_t end = text.size() - 1;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        text.resize(end);
    }
}

void HB_View_WavetableSelector::updateDisplayTexts()
{
    const int32_t state = mDescriptor.words[HB_SampleFileDescriptor::kStateWord];
    // In this state the path field holds the formula's text, of which at most 20 bytes are shown,
    // followed by the dots.
    if (state == kStateFormula)
    {
        std::string formula(mDescriptor.path, strnlen(mDescriptor.path, HB_SampleFileDescriptor::kPathSize));
        cutUtf8(formula, 20);
        mFileText = formula + "...";
        mFolderText = "<formula>";
        return;
    }
    if (state == kStateEmpty)
    {
        mFolderText = "Click here to";
        mFileText = mModal ? "Browse Modal Profiles" : "Browse Wavetables";
        return;
    }
    // An empty or very short path is replaced by the folder's "Factory" entry. The result is
    // stored, so the folder is not looked up again on the next draw unless it is still that short.
    if (mCurrentPath.size() <= 4)
        if (const std::string folder = folderPath(); !folder.empty()) mCurrentPath = pathAppend(folder, "Factory");
    mFileText = fs::path(mCurrentPath).stem().string();
    switch (mDescriptor.words[HB_SampleFileDescriptor::kFoundWord])
    {
    case kSourceNotFound: mFolderText = "File Not Found"; break;
    case kSourcePresetFolder: mFolderText = "Preset Directory"; break;
    case kSourceEmbedded: mFolderText = "Embedded in Preset"; break;
    default:
    {
        std::error_code error;
        // The lower line shows the file without extension and this one its folder:
        // "/w/Analog/Saw.wav" gives "Saw" and "Analog". The error code form keeps a failed file
        // check from throwing while drawing.
        mFolderText = fs::is_regular_file(mCurrentPath, error) ? fs::path(mCurrentPath).parent_path().filename().string()
                                                               : "<empty>";
    }
    }
    cutUtf8(mFolderText, kTextSize - 1);
    cutUtf8(mFileText, kTextSize - 1);
}

void HB_View_WavetableSelector::fitLine(HB_Context* context, std::string& line, float width)
{
    // The text width is compared in scaled units, so the limit is scaled too. Each pass drops one
    // character, and a width too small for any text ends with an empty line.
    const float limit = width * context->getScale();
    while (!line.empty() && context->getTextWidth(line.c_str()) > limit) cutUtf8(line, line.size() - 1);
}

void HB_View_WavetableSelector::draw(HB_Context* context, const HB_Rect& area)
{
    (void)area;
    if (!context) return;
    const HB_Rect& b = getBounds();
    context->setFont(getFont());
    context->setFontSize(getFontSize());
    if (HB_Graphic* background = getGraphic(0)) background->draw(context, b, nullptr, nullptr, 1.f, 0.f, 1.f);
    // Painted after the graphic, so an opaque background colour hides it.
    if (HB_Colour* fill = getColour(kColourBackground))
    {
        context->setColour(fill);
        context->fillRect(b);
    }
    if (HB_Colour* border = getColour(kColourBorder))
    {
        context->setColour(border);
        // A line one unit wide is centred on its path; the inset of half a unit keeps it wholly
        // inside the bounds.
        context->strokeRect({b.x + 0.5f, b.y + 0.5f, b.w - 1.f, b.h - 1.f}, 1.f);
    }
    HB_Colour* text = getColour(kColourText);
    if (!text) return;
    context->setColour(text);
    HB_Rect line{b.x, b.y + getFontVOffset(), b.w, b.h / 2.f};
    // The texts are rebuilt before fitting, so shortening mFolderText and mFileText in place lasts
    // for this draw only.
    updateDisplayTexts();
    std::string& upper = mFolderChosen ? mChosenFolderName : mFolderText;
    fitLine(context, upper, line.w);
    context->drawText(upper.c_str(), line, getFontAlignment(), getFontVAlignment());
    line.y += line.h;
    fitLine(context, mFileText, line.w);
    context->drawText(mFileText.c_str(), line, getFontAlignment(), getFontVAlignment());
}

int32_t HB_View_WavetableSelector::performEditMenu(vecT<float> point, bool popUp)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return 0;
    if (popUp)
    {
        viewMan->getMainMenu(this, point, kEditMenuSource);
        viewMan->addNativeMenuItem(0, 0, getName(), nullptr, kNativeMenuCopyTitle, nullptr);
    }
    // The base class is called with false so that it does not open the menu itself; it is opened
    // once, below, after its entries are in. When popUp is false the menu is left to the caller,
    // and 1 is returned.
    HB_ViewControl::performEditMenu(point, false);
    return popUp ? viewMan->popUpMenu(0, 0) : 1;
}
