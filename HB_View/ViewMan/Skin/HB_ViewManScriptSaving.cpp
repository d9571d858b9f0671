// Writing a skin back to its script file: the sections in the reader's order, the styles, a dated
// backup of the old file, and the export of one control's children as an injectable script.
#include "ViewMan/Core/HB_ViewMan.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Control/HB_ViewControl.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Graphic.h"
#include "Preferences/HB_PreferencesView.h"
#include "Scripts/HB_ScriptStyles.h"
#include "ViewMan/Core/HB_EditState.h"
#include "ViewMan/Core/HB_ViewManImpl.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

constexpr const char* kBannerOpen = "\n\n/********************************************************";
constexpr const char* kBannerBlank = "\n*                                                       *";
constexpr const char* kBannerClose = "\n********************************************************/";

void writeBanner(FILE* file, const char* title, const char* close = kBannerClose)
{
    for (const char* line : {kBannerOpen, kBannerBlank, title, kBannerBlank, close})
        std::fputs(line, file);
}

// Null when some saved control cannot write itself: a save would lose its settings.
bool everyControlWrites(HB_ViewControl* first)
{
    HB_ViewControl* stuck = first ? first->findControlThatCannotWrite() : nullptr;
    if (stuck == nullptr) return true;
    HB_STD::debugPrint("ERROR(HB_ViewMan::saveScript): control '%s' (%s) cannot write itself: the skin is not saved.",
                       stuck->getName(), stuck->getTypeName());
    return false;
}

// The file is complete and flushed; false (with the file removed) when any write failed.
bool closeWritten(FILE* file, const std::string& path)
{
    const bool failed = std::ferror(file) != 0;
    if (std::fclose(file) != 0 || failed)
    {
        HB_STD::debugPrint("ERROR(HB_ViewMan::saveScript): writing %s failed.", path.c_str());
        std::remove(path.c_str());
        return false;
    }
    return true;
}

} // namespace

bool HB_ViewMan::saveScript(bool full)
{
    HB_ViewControl* rootView = nullptr;
    HB_ViewControl* first = getSkinTopControl(&rootView);
    if (mObjectHost) mObjectHost->broadcast(rootView, HB_GuiObject::kFlagControl, 38, 0, nullptr);
    if (!everyControlWrites(first)) return false;
    const std::string script = mSkin.getCurrentFile();
    // written beside the script and renamed over it, so the skin never exists only as its backup
    const std::string written = script + ".saving";
    HB_STD::debugPrint("saving to %s", script.c_str());
    FILE* file = script.empty() ? nullptr : std::fopen(written.c_str(), "wb+");
    if (file == nullptr)
    {
        HB_STD::debugPrint("Contact us - I'll have our support team assigned to you");
        return false;
    }
    mEditState.setOptimisedOutput(full); // the control writers leave out what styles and defaults restore
    if (HB_PreferencesView* preferences = getPreferencesView()) preferences->writeDefaults(file);
    if (HB_Colour* colours = mColours.getRoot())
    {
        writeBanner(file, "\n*\t\t\t\t\t   Colours                           *");
        colours->broadcastMessage(HB_Colour::kFlagColour, HB_Colour::kMessageWriteScript, full, file);
    }
    if (HB_Graphic* graphics = getGraphicList())
    {
        writeBanner(file, "\n*\t\t\t\t\t Graphics                            *");
        graphics->broadcastMessage(HB_Graphic::kFlagGraphic, HB_Graphic::kMessageWriteScript, full, file);
        graphics->broadcastMessage(HB_Graphic::kFlagGraphic, HB_Graphic::kMessageWriteClosing, full, file);
    }
    if (!mSkin.getCursors().empty())
    {
        writeBanner(file, "\n*                       Cursors                         *", "\n********************************************************/\n\n");
        const std::vector<std::string> used = HB_Cursor::collectCursorNames(getRootControl());
        for (const auto& [name, cursor] : mSkin.getCursors())
            if (std::binary_search(used.begin(), used.end(), name)) cursor.writeCursorLine(file);
    }
    if (first)
    {
        writeBanner(file, "\n*\t\t\t\t\t Controls                            *");
        first->outputControlTree(file);
        writeBanner(file, "\n*\t\t\t\t\tProperties                           *");
        if (mObjectHost)
            mObjectHost->broadcast(rootView, HB_GuiObject::kFlagControl, HB_ViewControl::kMessageWriteProperties,
                                   full, file);
    }
    if (full)
    {
        std::vector<HB_ScriptStyles::Style> styles;
        HB_ScriptStyles::writeStylesOfTree(styles, first, file);
        for (const HB_ScriptStyles::Style& style : styles)
            HB_STD::debugPrint("Style of %s - %d times %d properties", style.name.c_str(), style.useCount,
                               static_cast<int>(style.properties.size()));
    }
    std::fprintf(file, "\n\nV_PROPERTY name='ObjectInstance' id='0' value='%d'", mSkin.getObjectInstanceCounter());
    mEditState.setOptimisedOutput(false);
    if (!closeWritten(file, written)) return false;

    std::string backup;
    if (full)
    {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        backup = HB_SkinState::getBackupPath(script, local);
        if (std::rename(script.c_str(), backup.c_str()) != 0)
        {
            HB_STD::debugPrint("Error backing up %s to %s - %d", script.c_str(), backup.c_str(), errno);
            backup.clear();
        }
    }
    if (std::rename(written.c_str(), script.c_str()) != 0)
    {
        HB_STD::debugPrint("ERROR(HB_ViewMan::saveScript): %s could not replace %s - %d", written.c_str(),
                           script.c_str(), errno);
        if (!backup.empty()) std::rename(backup.c_str(), script.c_str());
        std::remove(written.c_str());
        return false;
    }
    updateTimerChain();
    return true;
}

bool HB_ViewMan::exportControl(HB_ViewControl* control)
{
    if (control == nullptr || mSkin.getCurrentFile().size() < 4) return false;
    auto* first = dynamic_cast<HB_ViewControl*>(control->getFirstChild());
    if (first && !everyControlWrites(first)) return false;
    const std::string path = mSkin.getCurrentFile().substr(0, mSkin.getCurrentFile().size() - 4) + control->getName() + ".txt";
    HB_STD::debugPrint("saving to %s", path.c_str());
    FILE* file = std::fopen(path.c_str(), "wb+");
    if (file == nullptr)
    {
        HB_STD::debugPrint("Contact us - I'll have our support team assigned to you");
        return false;
    }
    if (first)
    {
        // the children name the placeholder as their parent, which loading replaces by any parent
        const std::string name = control->getName();
        control->setName("*placeholder*");
        writeBanner(file, "\n*\t\t\t\t\t Controls                           *");
        first->outputControlTree(file);
        writeBanner(file, "\n*\t\t\t\t\tProperties                           *");
        first->outputPropertiesTree(file);
        control->setName(name.c_str());
    }
    return closeWritten(file, path);
}
