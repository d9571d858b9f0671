/*
 * Carries out the requests of the preset lists for one HB_ViewMan, keeping no state beyond two
 * references. Most calls are plain forwards to the HB_ViewMan or its HB_View_Interface. The calls
 * that name a parameter look up its HB_parameter first, and those that read or write values use
 * its type to tell text blocks from floats; a failed lookup comes back as an empty optional or
 * false. Notices with only OK and the lists' own tasks go through the task queue and run after the
 * call has returned. Clipboard calls open a session for the length of one call.
 */
#include "ViewMan/Core/HB_ViewManPresetListEditor.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Objects/HB_UndoObject.h"
#include "Core/Control/HB_ViewControl.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Instances/HB_PluginDefinition.h"
#include "Exchange/HB_CopyPasteSession.h"
#include "Exchange/HB_Dialog.h"
#include "ViewMan/Tick/HB_Exec.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Skin/HB_SkinImages.h"
#include "ViewMan/Skin/HB_ResourcePaths.h"
#include "ViewMan/Tick/HB_TickRequests.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace
{

// The engine's NKS controller pages: five pages of eight parameters.
constexpr int32_t kNKSPageCount = 5;
constexpr int32_t kNKSParametersPerPage = 8;

// Only the low byte of type is compared; higher bits are ignored. info must not be null, so
// callers test the lookup first.
bool isTextParameterInfo(const HB_parameter* info)
{
    return (info->type & 0xFF) == k_complex;
}

constexpr int32_t kButtonsOK = 1; // the button set of OK alone, and OK's answer

} // namespace

HB_ViewManPresetListEditor::HB_ViewManPresetListEditor(HB_ViewMan& viewMan, HB_View_Interface& viewInterface)
    : mViewMan(viewMan), mViewInterface(viewInterface)
{
}

const char* HB_ViewManPresetListEditor::getPreference(const char* section, const char* key, int32_t id)
{
    return mViewMan.getPreference(section, key, id);
}

// Goes through setPreferenceAndNotify, so listeners hear of a change made by a list just as they
// do of any other.
void HB_ViewManPresetListEditor::setPreference(const char* section, const char* key, const char* value, int32_t id,
                                               int32_t kind, bool save)
{
    mViewMan.setPreferenceAndNotify(section, key, value, id, kind, save);
}

HB_PreferencesView* HB_ViewManPresetListEditor::getPreferencesView()
{
    return mViewMan.getPreferencesView();
}

void HB_ViewManPresetListEditor::addTimerClient(HB_TimerClient* client)
{
    mViewMan.getTickRequests().addTimerClient(client);
}

void HB_ViewManPresetListEditor::removeTimerClient(HB_TimerClient* client)
{
    mViewMan.getTickRequests().removeTimerClient(client);
}

// Without a root control or its host there is nobody to receive the message, and the result is 0.
int32_t HB_ViewManPresetListEditor::broadcastMessage(int32_t message, int32_t value, const void* data)
{
    HB_ViewControl* root = mViewMan.getRootControl();
    HB_ObjectHost* host = root ? root->getHost() : nullptr;
    // the receivers take the data as it is; none writes through it
    return host ? host->broadcast(root, 0, message, value, const_cast<void*>(data)) : 0;
}

// Calls receiveMessage directly with no sender and no data. A message that needs data, such as the
// shortcut text, therefore only reaches the base class.
void HB_ViewManPresetListEditor::broadcastToViewMan(int32_t message, int32_t value)
{
    mViewMan.receiveMessage(nullptr, message, value, nullptr);
}

std::string HB_ViewManPresetListEditor::translate(const std::string& key)
{
    return mViewMan.translate(key);
}

int32_t HB_ViewManPresetListEditor::showMessage(const std::string& title, const std::string& text, int32_t buttonSet,
                                                int32_t style)
{
    return showAlert(title, text, true, buttonSet, style);
}

// Differs from showMessage only in marking the text as not to be translated, for text that already
// has its values filled in.
int32_t HB_ViewManPresetListEditor::showFilledMessage(const std::string& title, const std::string& text,
                                                      int32_t buttonSet, int32_t style)
{
    return showAlert(title, text, false, buttonSet, style);
}

int32_t HB_ViewManPresetListEditor::showAlert(const std::string& title, const std::string& text,
                                              bool translateText, int32_t buttonSet, int32_t style)
{
    const HB_Dialog::AlertText shown{text, translateText ? 1 : 0};
    // A question needs its answer now, so it bypasses the queue. If the dialog yields no answer
    // the caller gets 0.
    if (buttonSet != kButtonsOK)
        return HB_Dialog::showMessage(mViewMan, {title}, shown, buttonSet, style).value_or(0);
    HB_Exec::Task task;
    // Title and text are captured by value because the caller's strings may be gone when the queue
    // runs this. Done ends the task after one showing.
    task.callback = [title, shown, style](HB_ViewMan* viewMan)
    {
        HB_Dialog::showNotice(*viewMan, {title}, shown, style); // the host's timer runs the queue
        return HB_Exec::Repeat::Done;
    };
    mViewMan.getTaskQueue().add(std::move(task));
    return kButtonsOK;
}

// Title and text both carry 0, the mark showAlert uses for text that is not translated.
std::string HB_ViewManPresetListEditor::showChoice(const std::string& title, const std::string& text,
                                                   const std::vector<std::string>& labels, int32_t style)
{
    return HB_Dialog::showChoice(mViewMan, {title, 0}, {text, 0}, labels, style);
}

bool HB_ViewManPresetListEditor::showDialog(const std::string& name, const DialogValues& values,
                                            DialogCallback callback)
{
    return HB_Dialog::showDialog(mViewMan, name, std::move(callback), values);
}

// An unknown parameter gives nullopt, while a text parameter without a buffer gives an empty
// string, so callers can tell the two apart. A numeric parameter gives its value string.
std::optional<std::string> HB_ViewManPresetListEditor::getTextParameter(const char* module, const char* parameter)
{
    const HB_parameter* info = mViewInterface.findParameter(module, parameter);
    if (!info) return std::nullopt;
    if (!isTextParameterInfo(info)) return mViewInterface.getValueString(info->paramNumber, 0).toString();
    // the whole buffer: a folder path may be longer than a value string holds
    const auto* text = static_cast<const char*>(mViewInterface.getParameterValue(info->paramNumber));
    if (!text) return std::string();
    // For a text parameter maxValue serves as the buffer size in bytes. The clamp keeps a negative
    // one from turning into a huge size_t, and strnlen stops at that size if no terminator comes
    // first: 512 with "abc" gives 3 characters, -1 gives an empty string.
    const auto size = static_cast<size_t>(std::clamp(info->maxValue, 0.f, 65536.f));
    return std::string(text, strnlen(text, size));
}

// True means that the parameter exists and the text was sent, not that the receiver accepted it.
bool HB_ViewManPresetListEditor::setTextParameter(const char* module, const char* parameter, const std::string& text)
{
    const HB_parameter* info = mViewInterface.findParameter(module, parameter);
    if (!info) return false;
    mViewInterface.sendStringParameter(info, text.c_str());
    return true;
}

void HB_ViewManPresetListEditor::sendStringParameterById(int32_t parameterId, const std::string& text)
{
    mViewInterface.sendStringParameterById(parameterId, text.c_str());
}

std::vector<uint8_t> HB_ViewManPresetListEditor::getStateInfo(const std::string& listName)
{
    return mViewInterface.getStateInfo(listName.c_str());
}

bool HB_ViewManPresetListEditor::setStateInfo(const void* data, uint32_t size, const std::string& moduleName)
{
    return mViewInterface.setStateInfo(data, static_cast<int32_t>(size), moduleName.c_str(), 0);
}

std::optional<float> HB_ViewManPresetListEditor::getParameterValue(const char* module, const char* parameter)
{
    const HB_parameter* info = mViewInterface.findParameter(module, parameter);
    // A text parameter's value points at characters, which must not be read as a float.
    if (!info || isTextParameterInfo(info)) return std::nullopt;
    const auto* value = static_cast<const float*>(mViewInterface.getParameterValue(info->paramNumber));
    if (!value) return std::nullopt;
    return *value;
}

bool HB_ViewManPresetListEditor::setParameterValues(int32_t parameterId, const float* values, size_t count)
{
    const HB_parameter* info = mViewInterface.getParamInfo(parameterId, false);
    // The values go in as one block, so the parameter must be of the block type and large enough
    // in bytes: 16 floats need 64, and a maxValue of 60 is refused before anything is written.
    if (!info || !isTextParameterInfo(info) || info->maxValue < static_cast<float>(count * sizeof(float))) return false;
    mViewInterface.view_setParameter(parameterId, values);
    return true;
}

// An unknown module name is ignored without a report.
void HB_ViewManPresetListEditor::updateModuleControls(const std::string& moduleName)
{
    if (const HB_ModuleInfo* module = mViewInterface.findModuleByName(moduleName.c_str()))
        mViewInterface.refreshModuleControls(module->moduleID, false);
}

void HB_ViewManPresetListEditor::addStateUndo(const char* name)
{
    mViewMan.addUndo(new HB_ViewControl_StateUndo(&mViewMan, name, nullptr));
}

void HB_ViewManPresetListEditor::sendInterComMessage(const char* addressee, const char* subject,
                                                     const std::string& data)
{
    mViewInterface.sendInterComMessage(addressee, subject, data.c_str());
}

void HB_ViewManPresetListEditor::requestParameterRefresh()
{
    mViewMan.requestParameterRefresh();
}

// The views show the preset name from the list's own message 64; this editor has no other
// display of it.
void HB_ViewManPresetListEditor::handlePresetNameChanged()
{
}

void HB_ViewManPresetListEditor::setPresetListReady()
{
    mViewMan.getImages().setPresetDatabaseReady(true);
}

// The task runs later and once, so whatever it captures must still be alive then. The key passes
// through uint32_t so that a negative one is not sign-extended: -1 becomes 0xFFFFFFFF and the
// upper 32 bits stay zero.
void HB_ViewManPresetListEditor::queueTask(int32_t key, std::function<void()> task)
{
    HB_Exec::Task queued;
    queued.callback = [task = std::move(task)](HB_ViewMan*)
    {
        task();
        return HB_Exec::Repeat::Done;
    };
    // keys of the lists' tasks are small numbers; they never meet the object addresses others use
    queued.key = static_cast<uint64_t>(static_cast<uint32_t>(key));
    queued.mode = HB_Exec::Mode::LatestOnly;
    mViewMan.getTaskQueue().add(std::move(queued));
}

// Finds the plug-in by the sub name in the process description; a name without a definition gives
// nullopt, not an ID of 0.
std::optional<int32_t> HB_ViewManPresetListEditor::getPluginID()
{
    const HB_ProcessDescription description = getProcessDescription();
    const HB_PluginDefinition* definition = HB_AudioMan::findPluginDefinitionByName(description.sub);
    if (!definition) return std::nullopt;
    return static_cast<int32_t>(definition->pluginID);
}

// Whatever is not marked as a synth counts as an effect, including a description left at its
// zeroed start.
bool HB_ViewManPresetListEditor::isEffectProduct()
{
    return !getProcessDescription().isSynth;
}

// Without an engine the list is simply empty.
std::vector<HB_ControllerLayoutPage> HB_ViewManPresetListEditor::getNKSControllerPages()
{
    std::vector<HB_ControllerLayoutPage> pages;
    if (HB_AudioMan* engine = mViewInterface.getAudioMan())
        engine->getNKSControllerPages(kNKSPageCount, kNKSParametersPerPage, pages);
    return pages;
}

int32_t HB_ViewManPresetListEditor::getSaveFormat()
{
    return mViewInterface.getPatchFormat();
}

std::string HB_ViewManPresetListEditor::getPresetFileExtension()
{
    const std::string& extension = mViewInterface.getPresetFileExtension();
    // The class name in front of the call picks the base version; without it this method would
    // call itself without end.
    return extension.empty() ? PresetListEditor::getPresetFileExtension() : extension;
}

std::vector<uint8_t> HB_ViewManPresetListEditor::writeDevicePatch()
{
    const std::string patch = mViewInterface.writeDevicePatch();
    // Copies by length, so zero bytes inside the patch survive.
    return {patch.begin(), patch.end()};
}

void HB_ViewManPresetListEditor::setDoNotSaveInstance(bool flag)
{
    mViewInterface.setDoNotSaveInstance(flag);
}

void HB_ViewManPresetListEditor::copyItemToClipboard(HB_Clipboard::Item item)
{
    const std::shared_ptr<HB::Copy::Session> session = mViewMan.createCopySession();
    HB::Copy::getClipboard(session).addItem(std::move(item));
}

// The system clipboard is read before use runs, otherwise use would not see its contents. The
// reference comes from the session held here, so use must not keep it after returning.
void HB_ViewManPresetListEditor::withPasteClipboard(const std::function<void(HB_Clipboard::Clipboard&)>& use)
{
    const std::shared_ptr<HB::Paste::Session> session = mViewMan.createPasteSession();
    session->readFromSystemClipboard();
    use(HB::Paste::getClipboard(session));
}

HB_Graphic* HB_ViewManPresetListEditor::getImage(const std::string& name)
{
    return mViewMan.getGraphic(name.c_str());
}

HB_ProcessDescription HB_ViewManPresetListEditor::getProcessDescription()
{
    // Zeroed first, so fields that the interface does not fill have a defined value.
    HB_ProcessDescription description{};
    mViewInterface.getProcessDescription(description);
    return description;
}

std::optional<std::filesystem::path> HB_ViewManPresetListEditor::getScriptsFolder()
{
    const std::optional<std::string> scripts = mViewMan.getResources().getResourcePath(kResourceScripts);
    if (!scripts) return std::nullopt;
    return std::filesystem::path(*scripts);
}
