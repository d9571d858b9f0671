/*
 * Fills a newly made editor window, with run() calling the other methods in a fixed order and each
 * step leaving its result in the view manager for the ones after it. Preferences are loaded before
 * the gamma and GUI scale are read from them, and the edit root pane exists before anything is
 * loaded into it. loadEditorSetup() settles whether the skin is being edited, and loadMainSkin()
 * and the final setEditMode() follow that flag. Engine values come through mViewInterface, which
 * may be null; a parameter then counts as absent and the step falls back or does nothing.
 */
#include "ViewMan/Core/HB_ViewManStartup.h"

#include "Controls/Racks/HB_View_Pane.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Drawing/HB_Context.h"
#include "Engine/Preferences/HB_AudioManPreferences.h"
#include "Exchange/HB_Dialog.h"
#include "Files/HB_SpecialFolders.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "Scripts/HB_View_ControlsRegistrar.h"
#include "ViewMan/Skin/HB_SkinImages.h"
#include "ViewMan/Skin/HB_SkinLocation.h"
#include "ViewMan/Core/HB_ViewInstanceRecord.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Skin/HB_ResourcePaths.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace
{

// A "VAzad" parameter's value; false when the engine has no such parameter.
bool engineValue(HB_View_Interface* bridge, const char* parameter, float& value)
{
    // A null bridge, an unknown parameter and a missing value all end as null here; value is then
    // left untouched, so the caller's starting value stands.
    const HB_parameter* info = bridge ? bridge->findParameter("VAzad", parameter) : nullptr;
    const auto* v = info ? static_cast<const float*>(bridge->getParameterValue(info->paramNumber)) : nullptr;
    if (v == nullptr) return false;
    value = *v;
    return true;
}

// Opens the editor's preset lists. The image loader waits for a "Presets" list whose database is
// still being scanned; the list's ready report (setPresetDatabaseReady) lets it start.
void openPresetLists(HB_ViewMan& viewMan, HB_View_Interface* bridge)
{
    if (bridge == nullptr) return;
    // A negative maxValue is raised to 0 first, since converting a negative float to an unsigned
    // integer is undefined.
    if (const HB_parameter* file = bridge->findParameter("VAzad", "GFile"))
        bridge->createModulePresetLists("Presets", "main", 0,
                                        static_cast<uint32_t>(std::max(file->maxValue, 0.f)));
    // Ready unless a list has a database that does not yet yield write access: no list, or a list
    // without a database, leaves nothing to wait for.
    const ModulePresetList* list = bridge->getModulePresetList("Presets");
    viewMan.getImages().setPresetDatabaseReady(list == nullptr || !list->hasDatabase() ||
                                               list->getDatabase(ModulePresetList::kWriteAccess) != nullptr);
}

// Counts the controls of the node, its descendants and its following siblings, and sums the
// instance sizes their types registered (0 for a type without a record).
void sumControlInstanceSizes(HB_Tree* node, HB_View_ControlsRegistrar* registry, int32_t& count,
                             uint64_t& total)
{
    // Siblings are walked by the loop and only children recurse, so the call depth is the depth of
    // the tree. Called on a pane, it also takes in the controls that follow that pane at the same
    // level.
    for (; node != nullptr; node = node->getNextSibling())
    {
        if (HB_ViewControl* control = HB_ViewControl::controlOf(node))
        {
            ++count;
            // controls made in code (the root view, the edit root pane) have no type to look up
            const char* typeName = control->getTypeName();
            const HB_ControlTypeInfo* type =
                registry && typeName && typeName[0] ? registry->findControlTypeInfo(typeName) : nullptr;
            total += type ? type->instanceSize : 0;
        }
        // Outside the test above, so controls below a node that is no control are still counted.
        sumControlInstanceSizes(node->getFirstChild(), registry, count, total);
    }
}

constexpr HB_AOMessage kMessageViewInitialized = 75, kMessageUISize = 104;

// "HB_ViewMan::initialize <step> <seconds since the window was made>": where the opening time goes.
void logInitialiseTime(const char* step, std::chrono::steady_clock::time_point started)
{
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    HB_STD::debugPrint("HB_ViewMan::initialize %s %f", step, elapsed.count());
}

} // namespace

void HB_ViewManStartup::run()
{
    HB_STD::debugPrint("HB_ViewMan::initialize");
    if (HB_ViewInstanceRecord* record = mViewMan.getInstanceRecord())
        HB_STD::debugPrint("numInstances %d", static_cast<int>(++record->viewCount));
    mViewMan.registerControls();
    mViewMan.createLocale();
    mViewMan.getEditorPreferences().setUp();
    // The first of two loads: gamma and scale below already read preferences, while the second
    // load comes once the skin's controls exist. The two tests use different counts.
    if (mViewMan.getInstanceViewCount() == 1) mViewMan.loadPreferences();
    openPresetLists(mViewMan, mViewMan.mViewInterface);
    // Sets the gamma index before any image folder is scanned, because images are pre-rendered at
    // that gamma.
    applyGraphicsGammaPreference();
    applyInitialGUIScale();
    if (const std::optional<std::string> images = mViewMan.mResources.getResourcePath(kResourceImages))
        mViewMan.getImages().scanImages(*images, 0);
    else
        HB_STD::debugPrint("ERROR(HB_ViewMan::initialize): image path not set.");
    scanExtraImageFolders();
    mViewMan.scanThemes();
    // The pane must exist before loadEditorSetup(), which returns at once without it, and before
    // clearSkin(), which puts the root view inside it.
    createEditRootPane(getEditorBounds());
    loadEditorSetup();
    mViewMan.mResources.setDefaultResourcePath(8, "PreferencesMenu.txt");
    mViewMan.mResources.setDefaultResourcePath(kResourceInject, "Inject.txt");
    const std::string mainSkin = std::string(mViewMan.mProduct.sub) + ".txt";
    mViewMan.mResources.setDefaultResourcePath(kResourceMainSkin, mainSkin.c_str());
    mViewMan.clearSkin(); // the root view, in the pane, that the skin's controls go into
    // nothing is on screen yet: showing the window asks for its first paint
    mViewMan.mDirtyRegions.clear();
    // Relies on the editing flag from loadEditorSetup(), the main skin path set above and the
    // fresh root view from clearSkin().
    loadMainSkin();
    mViewMan.addPerformanceMeterPanel();
    logControlInstanceSizes();
    if (mViewMan.getInstanceCount() == 1) mViewMan.loadPreferences();
    logInitialiseTime("after loadPreferences", mViewMan.mStarted);
    mViewMan.getEditorPreferences().setUp();
    logInitialiseTime("before collectPreferencesFromControls", mViewMan.mStarted);
    if (mViewMan.mRootControl) mViewMan.mRootControl->registerPreferenceListeners(true, nullptr);
    logInitialiseTime("before HB_Message_ViewInitialized", mViewMan.mStarted);
    announceInitialized();
    logInitialiseTime("after HB_Message_ViewInitialized", mViewMan.mStarted);
    mViewMan.updateUndoButtons();
    queryUISize();
    mViewMan.scheduleModulatorActivityUpdate(1, 0); // every source's usage, once the first tick runs
    logInitialiseTime("after scheduleModulatorActivityUpdate", mViewMan.mStarted);
    if (mViewMan.getInstanceCount() == 1) mViewMan.getImages().requestImageLoadAtInitialise();
    if (mViewMan.mViewInterface) mViewMan.mViewInterface->updateAutomatableControls();
    logInitialiseTime("ended", mViewMan.mStarted);
    // loadEditorSetup() wrote mEditMode directly; this call goes through setEditMode() once the
    // controls exist, with the same flag that decided how the skin was loaded.
    mViewMan.setEditMode(mViewMan.getSkin().isEditing());
    mViewMan.mDirtyRegions.clear(); // the window's first paint covers what initialisation asked to redraw
    // Taking the notice also removes it, so it is shown once. There is one if HB_openSkin() turned
    // down the user's skin and had not reported such a case before.
    if (const std::string trouble = HB_takeSkinTrouble(mViewMan); !trouble.empty())
        HB_Dialog::showNotice(mViewMan, {"Skin not usable"}, {trouble, 0}, 0);
}

HB_Rect HB_ViewManStartup::getEditorBounds()
{
    HB_Rect bounds{}; // without skin editing the window takes the skin's size once it is read
    if (!mViewMan.mHasProduct || !mViewMan.mProduct.editorEnabled) return bounds;
    // Each side is read on its own, so a missing height keeps the width. NaN fails both
    // comparisons and is refused as well; 1023.9 is cut to 1023.
    float size = 0.f;
    // the engine keeps the sizes in 0..99999; anything else leaves that side as it is
    if (engineValue(mViewMan.mViewInterface, "EditorW", size) && size >= 0.f && size <= 99999.f)
        bounds.w = std::trunc(size);
    if (engineValue(mViewMan.mViewInterface, "EditorH", size) && size >= 0.f && size <= 99999.f)
        bounds.h = std::trunc(size);
    return bounds;
}

void HB_ViewManStartup::scanExtraImageFolders()
{
    if (!mViewMan.mHasProduct) return;
    // The view manager's address makes the choice, so the next window opened can get a different
    // answer.
    if (!HB_SkinImages::scansExtraImageFolders(reinterpret_cast<uintptr_t>(&mViewMan))) return;
    if (const HB_OptionalPath shared =
            SFindDirectoryForDefinition(kFolderMakerShared, kDomainUser, &mViewMan.mProduct, kCreateMissing))
        mViewMan.getImages().scanImages(shared->string(), 0);
    if (const HB_OptionalPath machine =
            SFindDirectoryForDefinition(kFolderMaker, kDomainLocal, &mViewMan.mProduct, kCreateMissing))
        mViewMan.getImages().scanImageFolderFlat(machine->string());
}

void HB_ViewManStartup::loadMainSkin()
{
    const std::optional<std::string> skin = mViewMan.mResources.getResourcePath(kResourceMainSkin);
    if (skin)
        mViewMan.loadSetup(*skin, mViewMan.mSkin.isEditing() ? 1 : 0, nullptr);
    else if (!mViewMan.mSkin.isEditing())
        mViewMan.showMessagePane("Installation Issue: No GUI resources", true);
    // the window takes whatever the root view holds: the skin, or the message
    if (!mViewMan.mSkin.isEditing()) mViewMan.fitWindowToSkin();
}

void HB_ViewManStartup::loadEditorSetup()
{
    HB_ViewControl* pane = mViewMan.mEditRootPane;
    if (!mViewMan.mHasProduct || !mViewMan.mProduct.editorEnabled || pane == nullptr) return;
    // Set before the set-up script is loaded, and read later by loadMainSkin() and run().
    mViewMan.mSkin.setEditing(true);
    mViewMan.mEditMode = true;
    mViewMan.mResources.setDefaultResourcePath(kResourceEditorSetup, "EditorSetup.txt");
    if (const std::optional<std::string> setup = mViewMan.mResources.getResourcePath(kResourceEditorSetup))
        mViewMan.loadSetup(*setup, 0, nullptr);
    pane->setVisible(true, HB_ViewControl::kAllLayers, true);
    if (HB_ViewControl* first = HB_ViewControl::controlOf(pane->getFirstChild()))
        first->setVisible(false, HB_ViewControl::kAllLayers, true);
}

void HB_ViewManStartup::logControlInstanceSizes()
{
    int32_t count = 0;
    uint64_t total = 0;
    // Starts at the edit root pane, so top controls that follow it are included; with no pane both
    // sums stay 0.
    sumControlInstanceSizes(mViewMan.mEditRootPane, mViewMan.mRegistry, count, total);
    HB_STD::debugPrint("Controls: %d / %d", static_cast<int>(total), static_cast<int>(count));
}

void HB_ViewManStartup::announceInitialized()
{
    if (HB_ViewControl* pane = mViewMan.mEditRootPane)
        pane->broadcastMessage(0, kMessageViewInitialized, 0, &mViewMan.mUIOpenCounter);
    // The engine answers with a check of the installation. The skin folder this editor opened
    // with is what the plug-in carries in place of an installer's data folders.
    if (const std::optional<std::string> scripts = mViewMan.mResources.getResourcePath(kResourceScripts))
        HB_AudioManPreferences::declareBuiltInResources(mViewMan.mProduct.sub, *scripts);
    // Comes last: the engine's check follows this message, so the built-in resources must be
    // declared by then.
    mViewMan.sendInterComMessage("AudioMan", "COM_VIEW_INITIALIZED", "");
}

int32_t HB_ViewManStartup::queryUISize()
{
    int32_t size = 0;
    // The controls add to size through this pointer during the broadcast, so it has to finish
    // before size is read; with no pane the answer is 0.
    if (HB_ViewControl* pane = mViewMan.mEditRootPane)
        pane->broadcastMessage(HB_GuiObject::kFlagControl, kMessageUISize, 0, &size);
    HB_STD::debugPrint("size of UI: %d", static_cast<int>(size));
    return size;
}

void HB_ViewManStartup::createEditRootPane(const HB_Rect& bounds)
{
    auto* pane = new HB_View_Pane(&mViewMan, &bounds);
    pane->setName("editRootControl");
    pane->setEditFlags(0);
    pane->setColour(nullptr, HB_View_Pane::kBackground);
    mViewMan.addTopControl(pane, false);
    mViewMan.mEditRootPane = pane;
}

void HB_ViewManStartup::applyGraphicsGammaPreference()
{
    const std::string gamma =
        mViewMan.getPreferenceOrDefault("AllViews", "Graphics Gamma", 0, "neutral", kPreferenceDescribed);
    // The position in kGamma.names is the value applied. A text that matches no name leaves the
    // gamma unchanged.
    for (int32_t i = 0; i < HB_PreferenceOptions::kGamma.count; ++i)
        if (gamma == HB_PreferenceOptions::kGamma.names[i]) mViewMan.getEditorPreferences().setGraphicsGamma(i);
}

void HB_ViewManStartup::applyInitialGUIScale()
{
    float step = 0.f;
    if (!engineValue(mViewMan.mViewInterface, "GScale", step))
    {
        HB_STD::debugPrint("NO GUIScale on init");
        return;
    }
    int32_t index = -1;
    // An engine that has GScale but no GScSet counts as having an instance value, because either
    // half of the test below is enough.
    float setHere = 1.f;
    if (!engineValue(mViewMan.mViewInterface, "GScSet", setHere) || setHere > 0.f)
    {
        // Shifts the engine's step to a table index: -5 gives 0, 0 gives 5, 2.7 gives 7 and 10
        // gives 15.
        index = static_cast<int32_t>(std::trunc(step + 5.f));
        HB_STD::debugPrint(
            "Ignoring GUI scale value from preferences since this instance has an overwrite value. "
            "Applying %d -> %f",
            index, HB_ViewMan::getGUIScaleFactor(index));
    }
    else
    {
        HB_STD::debugPrint(
            "No instance-specific GUI scale value found. Trying to load default GUI scale from "
            "preferences.");
        const char* size = mViewMan.getPreference("AllViews", "DefaultUISize", 0);
        // A missing preference or an unknown name leaves index at -1, which the range check below
        // turns into no change.
        for (int32_t i = 0; size != nullptr && i < HB_ViewMan::kNumGUIScales; ++i)
            if (std::strcmp(size, HB_PreferenceOptions::kInterfaceSize.names[i]) == 0) index = i;
        if (index >= 0)
            HB_STD::debugPrint("Using default GUI scale value on init from preferences. Applying %d -> %f",
                               index, HB_ViewMan::getGUIScaleFactor(index));
    }
    if (index < 0 || index >= HB_ViewMan::kNumGUIScales) return; // an engine step outside -5..10 changes nothing
    mViewMan.mGUIScale = HB_ViewMan::getGUIScaleFactor(index);
    // Has to change together with mGUIScale: a scale of 1.25 gives 0.8 here.
    mViewMan.mGUIScaleInverse = 1.f / mViewMan.mGUIScale;
    if (HB_Context* context = mViewMan.getContext()) context->setScale(mViewMan.mGUIScale, 0.f, 0.f);
}
