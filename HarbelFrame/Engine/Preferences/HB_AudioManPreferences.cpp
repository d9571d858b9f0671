// The engine's preferences: overrides, the product's audio preferences (through the owned helper
// HB_AudioManPreferences, HB_AudioManPreferences.h), loading them at engage, the MIDI bank cache
// file and the preset name and folder kept in core parameters.

#include "Engine/Preferences/HB_AudioManPreferences.h"

#include "Core/System/HB_RealTimeThread.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Preferences/HB_IAudioPreferences.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Text/HB_STD_Text.h"
#include "Core/Log/HB_SystemInfo.h"
#include "Core/Params/HB_Types.h"
#include "Engine/Manager/HB_EngineMessages.h"
#include "Engine/Programs/HB_AudioManPrograms.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Engine/Instances/HB_InstanceRecs.h"
#include "Engine/Instances/HB_InterCom.h"
#include "Engine/Midi/HB_MidiAssignMap.h"
#include "Files/HB_FilesystemSupport.h"
#include "Files/HB_SpecialFolders.h"
#include "Model/HB_AudioObject.h"
#include "Patch/HB_CustomParams.h"
#include "Patch/HB_ParaMan.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>

namespace fs = std::filesystem;

namespace
{

// The list is comma-separated and without dots, as stripExtension takes it here. getPresetName and
// setPresetName share it, so a name loses the same endings when it is read and when it is stored.
constexpr const char* kPresetExtensions = "vqp,aupreset,vstpreset,fxp,fxb,nksf,nksfx";
constexpr int32_t kPluginIDZeros = 0x30303030;         // "0000": no published table, no assign file
constexpr int32_t kLastSurroundOptionRevision = 16957; // later patches store LFEBy and CenBy

// loadPreferences stores this function beside the table in the instance record's HB_RowOwned, so
// the table made there with new is freed by the matching delete, whichever engine lets go of the
// record last.
void releaseParamTable(CustomParamTable* table)
{
    delete table;
}

// Copies text into out (size bytes) when it fits with its terminator.
bool copyWhole(const char* text, size_t length, char* out, size_t size)
{
    // The comparison is >= because the terminator needs a byte of its own: a buffer of 8 takes at
    // most 7 characters. On refusal out is left unwritten.
    if (!out || length >= size) return false;
    std::memcpy(out, text, length);
    out[length] = 0;
    return true;
}

// The names serve the log only. A null makes setInstructionSetOverride print the bare number; it
// does not refuse the value.
const char* instructionSetName(int32_t value)
{
    switch (value)
    {
    case 0:
        return "Skalar";
    case 5:
        return "SSE/NEON";
    case 6:
        return "AVX";
    case 7:
        return "AVX2";
    case 8:
        return "AVX512";
    default:
        return nullptr;
    }
}

// The kernels this processor can run: 6 AVX .. 9 AVX-512 with DQ, BW and VL, else 5 (SSE).
int32_t supportedInstructionSet()
{
    // Levels 7 to 10 map to sets 6 to 9, so level 8 gives 7, which is AVX2. A level outside that
    // range falls back to 5.
    const int32_t level = HB_SystemInfo::getProcessorLevel();
    return level >= 7 && level <= 10 ? level - 1 : 5;
}

// The name rule of "PFile": empty, ".x", ".." and "..anything" read as "initialize".
bool isUnnamed(const std::string& name)
{
    // rfind with position 0 tests only the start of the text. Thus "." and ".a" are unnamed by
    // length and "..pad" by its prefix, while ".ab" counts as a name.
    return name.empty() || (name[0] == '.' && name.size() < 3) || name.rfind("..", 0) == 0;
}

// Cuts the text to size - 1 bytes and always terminates it: "abcdefg" with size 5 leaves "abcd".
// The size must be at least 1, which both callers check first, because size - 1 is converted to an
// unsigned type.
void copyCut(const std::string& text, char* buffer, int32_t size)
{
    const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Overrides and preference values

void HB_AudioMan::setOverride(int32_t type, int32_t value)
{
    // The type indexes the overrides array directly, so this range check has to come before any
    // case or store.
    if (type < 0 || type >= kNumOverrides)
    {
        HB_STD::debugPrint("ALERT! HB_AudioMan::setOverride: unknown override %d", type);
        return;
    }
    // A case that breaks goes on to the store after the switch. Base latency stores its value
    // early because its side effect reads it, and smoothing returns from its case because it has
    // stored the value already.
    switch (type)
    {
    case kOverrideEditor:
        // This override can only switch the editor on; another value leaves editorEnabled as it
        // was.
        if (value == 1) mProcessDescription.editorEnabled = true;
        break;
    case kOverrideBaseLatency:
        // latencyChanged reads it
        std::atomic_ref<int32_t>(mRecords.overrides[type]).store(value, std::memory_order_relaxed);
        latencyChanged(mHostNotify.getBaseLatency());
        break;
    case kOverridePrintParams:
        printPublishedParameters();
        break;
    case kOverrideSmoothing:
        // the voice lanes copy the globals while they render: an engaged engine takes the
        // value at its next block
        std::atomic_ref<int32_t>(mRecords.overrides[type]).store(value, std::memory_order_relaxed);
        // The flag is raised after the value is stored, and with release order. The exchange in
        // takeSmoothingOverride acquires it, so whoever sees the flag also sees the new value,
        // although the value itself is stored relaxed.
        mRender.smoothingChanged.store(true, std::memory_order_release);
        if (mState != kStateEngaged) takeSmoothingOverride(); // engage: no render yet
        return;
    case kOverrideEditorWidth:
        mRecords.editorWidth = value;
        break;
    case kOverrideEditorHeight:
        mRecords.editorHeight = value;
        break;
    case kOverrideInstructionSet:
        setInstructionSetOverride(value);
        break;
    default:
        break;
    }
    // The array element is a plain integer; going through atomic_ref here and in getOverride keeps
    // simultaneous access from being a data race. Relaxed order publishes nothing else, so an
    // override that must hand over more needs a flag of its own, as smoothing has.
    std::atomic_ref<int32_t>(mRecords.overrides[type]).store(value, std::memory_order_relaxed);
}

// The exchange clears the flag before the value is read. A setOverride that lands in between
// raises it again, and the next call takes the newer value. Without globals the test stops at once
// and the request stays pending.
void HB_AudioMan::takeSmoothingOverride() noexcept
{
    // read first: the exchange, a locked write, only once a change was asked for
    if (mRecords.globals && mRender.smoothingChanged.load(std::memory_order_relaxed) &&
        mRender.smoothingChanged.exchange(false, std::memory_order_acq_rel))
        mRecords.globals->midiSmoothing = getOverride(kOverrideSmoothing);
}

// An unknown type reads as 0 and is not logged, unlike in setOverride.
int32_t HB_AudioMan::getOverride(int32_t type)
{
    // any thread sets an override (the editor's preferences, a patch's directives, the render's
    // latency emergency) while the render reads them
    return type >= 0 && type < kNumOverrides
               ? std::atomic_ref<int32_t>(mRecords.overrides[type]).load(std::memory_order_relaxed)
               : 0;
}

// A patch directive may ask for any kernel set; one the processor lacks would crash the render, so
// only sets up to the processor's own are switched to.
void HB_AudioMan::setInstructionSetOverride(int32_t value)
{
    HB_STD::debugPrint("Switching Instruction set to:");
    if (const char* name = instructionSetName(value))
        HB_STD::debugPrint("%s", name);
    else
        HB_STD::debugPrint("unknown?!? (%d)", value);
    const int32_t supported = supportedInstructionSet();
    // With processor level 8 the limit is 7: a request for 8 is refused and the globals keep their
    // current set, while 0 to 7 pass.
    if (value < 0 || value > supported)
    {
        HB_STD::debugPrint("ALERT! Instruction set %d not supported by this processor (up to %d); keeping it",
                           value, supported);
        return;
    }
    // Before the globals exist nothing is switched here; the value is then kept only in the
    // overrides array, by setOverride.
    if (mRecords.globals) mRecords.globals->instructionSet = value;
}

// Standard output, as the developer directive asks: "i: key:short:"long"\t\t//module->long".
void HB_AudioMan::printPublishedParameters()
{
    const int32_t count = getNumParameters(true);
    for (int32_t i = 0; i < count; ++i)
    {
        const HB_parameter* p = getParamInfo(i, true);
        if (!p) continue;
        HB_AudioObject* module = getOwningModule(p);
        if (!module) continue;
        // In the published numbering a parameter's own number must equal its index. A mismatch is
        // logged and the row is printed all the same.
        if (p->publishedNumber != i) HB_STD::debugPrint("WRONG! %d != %d", p->publishedNumber, i);
        std::printf("%d: %s:%s:\"%s\"\t\t//%s->%s\n", i, module->getStoredKey(), p->shortName, p->longName,
                    module->getName(), p->longName);
    }
    // printf output is buffered; the flush brings the whole listing out now, also when standard
    // output goes to a file or pipe.
    std::fflush(stdout);
}

// Persisting only marks the file for writing; the write happens later in runPendingWork or in the
// helper's destructor. The result of set is dropped, so a caller learns of an unknown key only
// from the log.
void HB_AudioMan::setPreference(const char* key, const char* value)
{
    mPreferences->set(key, value, true);
}

const HB_IAudioPreferenceValue* HB_AudioMan::getPreference(const char* key)
{
    return mPreferences->get(key);
}

// On false *value is untouched, so a caller can put its default there beforehand. A null value
// pointer turns the call into a test of whether the preference exists.
bool HB_AudioMan::getPreference(const char* key, int32_t* value)
{
    const HB_IAudioPreferenceValue* current = getPreference(key);
    if (!current) return false;
    if (value) *value = current->getNumber();
    return true;
}

uint32_t HB_AudioMan::getPreferenceChangeCount()
{
    return mPreferences->changeCount();
}

// With this empty result attach logs that there are no preferences and skips loading the file.
HB_RowOwned<HB_IAudioPreferences> HB_AudioMan::obtainPreferences()
{
    return {};
}

void HB_AudioMan::receivePreferencesCom(const char* subject, const char* data)
{
    mPreferences->receiveCom(subject, data);
}

HB_AudioManPreferences* HB_AudioMan::makePreferences(HB_AudioMan& engine)
{
    return new HB_AudioManPreferences(engine);
}

// Deleting the helper runs its destructor, which still writes the preferences file when a change
// is pending. The preferences object it points to must therefore be alive at this moment.
void HB_AudioMan::PreferencesDeleter::operator()(HB_AudioManPreferences* helper) const noexcept
{
    delete helper;
}

// The count is shared by the engines of the record, hence the lock. It is released on return, so
// loadPreferences does not hold it when it takes the lock itself further down.
int32_t HB_AudioMan::getInstanceCount() const
{
    if (!mRecords.instanceRec) return 0;
    const HB_InstanceRecs::Lock lock = HB_InstanceRecs::lock();
    return mRecords.instanceRec->instanceCount;
}

// ---------------------------------------------------------------------------------------------
// Loading at engage

void HB_AudioMan::loadPreferences()
{
    // An engine with this sub name leaves before everything below, including resetState and the
    // default preset.
    if (std::strcmp(mProcessDescription.sub, "HB_Plugin") == 0) return;
    HB_STD::debugPrint("loadPreferences() - %s", mProcessDescription.sub);
    // Only the first instance builds what the instances share: the MIDI programs, the parameter
    // table and the MIDI assignments. A second instance counts 2, skips this block and picks up
    // the finished table from the record below.
    if (getInstanceCount() == 1)
    {
        mPrograms->createMidiPrograms();
        const HB_InstanceRecs::Lock lock = HB_InstanceRecs::lock();
        // An existing table is never replaced here, because engines hold plain pointers into the
        // record that a new table would leave dangling.
        if (mRecords.instanceRec && !mRecords.instanceRec->paramTable)
        {
            auto* table = new CustomParamTable();
            table->setup(*this);
            table->createCrossReference(*this);
            mRecords.instanceRec->paramTable = HB_RowOwned<CustomParamTable>(table, {releaseParamTable});
        }
        readMidiAssignFile();
    }
    if (mRecords.instanceRec)
    {
        // Runs before the lock is taken, so the overrides and change notices that set triggers do
        // not execute while the instance records are locked.
        mPreferences->applyAll();
        const HB_InstanceRecs::Lock lock = HB_InstanceRecs::lock();
        // This is a borrowed pointer: the instance record keeps ownership, and the table lives no
        // longer than the record's entry.
        mRecords.paramTable = mRecords.instanceRec->paramTable.get();
    }
    else
    {
        HB_STD::debugPrint("NO INSTANCE REC");
    }
    // The log line of the else branch also appears when a table exists but the plugin ID is the
    // zero one or there is no parameter manager.
    if (mRecords.paramTable && mRecords.pluginID != kPluginIDZeros && mRecords.paraMan)
        mRecords.paramTable->applyToManager(*mRecords.paraMan);
    else
        HB_STD::debugPrint("NO CParamTable in INSTANCE REC");
    // Comes before the default preset is loaded, so that the preset's values are applied on top of
    // the reset state.
    resetState();

    const HB_OptionalPath presets =
        SFindDirectory(kFolderPresets, kDomainUser, mProcessDescription.manufacturer,
                       mProcessDescription.main, mProcessDescription.sub, kPathOnly);
    if (!presets || !mRecords.paraMan) return;
    const fs::path defaultPreset = *presets / "default.vqp";
    // With an error_code the file test reports a missing or unreadable path as false instead of
    // throwing, and the engine simply starts without a default preset.
    std::error_code error;
    if (!fs::is_regular_file(defaultPreset, error)) return;
    // Directives are switched on for this single load and off again straight after it, whatever
    // their setting was before.
    mRecords.paraMan->setDirectivesEnabled(true);
    loadPreset(defaultPreset.string().c_str());
    mRecords.paraMan->setDirectivesEnabled(false);
}

// ---------------------------------------------------------------------------------------------
// MIDI assignment file and bank cache

void HB_AudioMan::readMidiAssignFile()
{
    const std::optional<fs::path> path = getMidiAssignPath(mProcessDescription.manufacturer,
                                                           mProcessDescription.main, mProcessDescription.sub);
    HB_STD::debugPrint("getMidiAssignPath(): '%s'", path ? path->string().c_str() : "");
    std::error_code error;
    // The path is tested first because the next operand dereferences it. Without a file, a record
    // or a real plugin ID the assignments stay as they are.
    if (!path || !fs::exists(*path, error) || !mRecords.instanceRec || mRecords.pluginID == kPluginIDZeros)
        return;
    if (MidiAssignMap* map = getMidiAssignMap()) map->readFile(*path, this);
}

// Saves the assignments and tells the editor panes and the host that they changed.
void HB_AudioMan::writeMidiAssignFile()
{
    const std::optional<fs::path> path = getMidiAssignPath(mProcessDescription.manufacturer,
                                                           mProcessDescription.main, mProcessDescription.sub);
    // written whenever there is a path: on a fresh installation the file does not exist yet
    MidiAssignMap* map = getMidiAssignMap();
    // Without a map or a path nothing is written, but the panes, the engine's objects and the host
    // are notified regardless.
    if (map && path) map->writeFile(*path, this);
    const std::string count = std::to_string(MidiAssignMap::getChangeCount());
    for (const char* pane : {"Preferences", "MidiLearnPane", "MidiAssignMenu"})
        messageToInterCom(pane, "MIDI_ASSIGN_MAP_CHANGED", count.c_str());
    broadcastMessage(0, HB_Message_MidiAssignChanged, 0, nullptr);
    callHostCallback(8, 0);
}

// ---------------------------------------------------------------------------------------------
// Preset name and folder

int32_t HB_AudioMan::findCoreParameter(const char* name)
{
    // The result is -1 both without a parameter manager and for an unknown name; callers take a
    // negative index to mean that the product lacks the parameter.
    const HB_parameter* p = mRecords.paraMan ? findParameter("VAzad", name) : nullptr;
    return p ? p->paramNumber : -1;
}

// The text never runs past the parameter's capacity, terminated or not.
std::string HB_AudioMan::getCoreText(const char* name)
{
    const int32_t index = findCoreParameter(name);
    const HB_parameter* p = index >= 0 ? getParamInfo(index, false) : nullptr;
    const char* data = p ? static_cast<const char*>(getParameterValueComplex(index)) : nullptr;
    if (!data) return {};
    // For a text parameter maxValue holds the capacity in bytes, so a value of 64 lets strnlen
    // look at no more than 64 bytes. Zero or a negative value gives capacity 0 and an empty text,
    // and keeps a negative float from being converted to size_t.
    const size_t capacity = p->maxValue > 0.f ? static_cast<size_t>(p->maxValue) : 0;
    return std::string(data, strnlen(data, capacity));
}

void HB_AudioMan::getPresetFolder(char* buffer, int32_t size)
{
    // On this early return the buffer is not even terminated, so the caller has to initialise it
    // if the parameter may be absent.
    if (!buffer || size <= 0 || findCoreParameter("PFold") < 0) return;
    copyCut(getCoreText("PFold"), buffer, size);
}

void HB_AudioMan::getPresetName(char* buffer, int32_t size)
{
    if (!buffer || size <= 0 || findCoreParameter("PFile") < 0) return;
    std::string name = getCoreText("PFile");
    // stripExtension edits its text in place, so it gets a writable, terminated copy rather than
    // the string itself.
    std::vector<char> text(name.begin(), name.end());
    text.push_back(0);
    HB_STD::stripExtension(text.data(), kPresetExtensions);
    // The cut comes before the name test, which therefore judges what would be shown. With size 2,
    // ".abc" becomes ".", counts as unnamed, and "initialize" is then cut to "i".
    name = std::string(text.data()).substr(0, static_cast<size_t>(size - 1));
    copyCut(isUnnamed(name) ? "initialize" : name, buffer, size);
}

void HB_AudioMan::setPresetName(const char* name)
{
    const int32_t index = findCoreParameter("PFile");
    const HB_parameter* p = index >= 0 ? getParamInfo(index, false) : nullptr;
    if (!name || !p) return;
    // The array starts zeroed and strncpy fills at most 255 bytes, so the text stays terminated: a
    // name of 300 characters keeps its first 255.
    char text[256] = {};
    std::strncpy(text, name, sizeof(text) - 1);
    HB_STD::stripExtension(text, kPresetExtensions);
    setParameterValueComplex(index, text, static_cast<int32_t>(p->maxValue));
}

// Unlike getPresetName this keeps the extension: "Pad.vqp" comes back whole, not as "Pad". An
// empty result means that the parameter is absent, since an unnamed preset reads as "initialize".
std::string HB_AudioMan::getPresetFileName()
{
    if (findCoreParameter("PFile") < 0) return {};
    const std::string name = getCoreText("PFile");
    return isUnnamed(name) ? "initialize" : name;
}

// Stores the name as given, extension included, where setPresetName strips it. "Pad.vqp" has 7
// characters and is passed with length 8.
void HB_AudioMan::setPresetFileName(const std::string& name)
{
    const int32_t index = findCoreParameter("PFile");
    if (index < 0) return;
    // the manager takes a text shorter than the length it is given: the terminator counts
    setParameterValueComplex(index, name.c_str(), static_cast<int32_t>(name.size()) + 1);
}

// ---------------------------------------------------------------------------------------------
// Messages to the engine object

void HB_AudioMan::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    // A case that breaks still passes the message on to HB_Object below. Only an editor message
    // that receiveInterCom reports as fully handled stops here.
    switch (message)
    {
    case HB_Message_InterCom:
        // The cast gives null when the sender is not an HB_InterComObject; receiveInterCom answers
        // false to that, and the base class gets the message.
        if (receiveInterCom(dynamic_cast<HB_InterComObject*>(sender))) return;
        break;
    case HB_Message_ModuleReply:
        ++mRecords.moduleInfoCount;
        break;
    case HB_Message_Diagnostics:
    case HB_Message_DiagnosticsAll:
        printDiagnostics();
        break;
    case HB_Message_ReanchorSwing:
        // While swing is anchored, the anchor moves to the current song position and the beat
        // count restarts at zero together with it; the two have to change as a pair.
        if (mRecords.globals && mRecords.globals->swingAnchored)
        {
            mRecords.globals->swingAnchor = mRecords.globals->songPosition;
            mRecords.globals->beatCounter = 0.0;
        }
        break;
    case HB_Message_StateSet:
        // The value of this message is the revision of the patch that was just set, which decides
        // whether the old surround option is converted.
        convertLegacySurround(value);
        break;
    case HB_Message_MidiAssignChanged:
        mHostNotify.callHost(8, 0);
        break;
    case HB_Message_SetPluginInitState:
        applyInitState(static_cast<const char*>(data));
        callHostCallback(2, 0);
        break;
    default:
        break;
    }
    HB_Object::receiveMessage(sender, message, value, data);
}

// An editor message addressed to the engine; true when it is fully handled.
bool HB_AudioMan::receiveInterCom(HB_InterComObject* interCom)
{
    const char* subject = interCom ? interCom->getMessageSubject() : nullptr;
    const char* value = interCom ? interCom->getMessageValue() : nullptr;
    if (!subject || !value) return false;
    // The preferences see the message first. Once they recognise the subject it ends here, even if
    // they could not carry out the request.
    if (mPreferences->receiveInterCom(subject, value)) return true;
    if (std::strcmp(subject, "PRESET_CHANGED_VIA_GUI") == 0)
    {
        broadcastMessage(kAOFlagAudioObject, HB_Message_PresetChangedViaGui, 0, nullptr);
        return true;
    }
    if (std::strcmp(subject, "SET_PLUGIN_INIT_STATE") == 0)
    {
        // The engine applies the state and calls the host first, and only then do the audio
        // objects hear of it. The const_cast merely fits the text to the void pointer; the
        // receiving case reads it as const again.
        receiveMessage(this, HB_Message_SetPluginInitState, 0, const_cast<char*>(value));
        broadcastMessage(kAOFlagAudioObject, HB_Message_SetPluginInitState, 0, const_cast<char*>(value));
        return true;
    }
    // There is no return in this branch: the message counts as not fully handled, so the base
    // class receives it after the check.
    if (std::strcmp(subject, "COM_VIEW_INITIALIZED") == 0)
    {
        if (!HB_AudioManPreferences::isInstallationComplete(mProcessDescription))
            messageToInterCom("ViewMan", "COM_WARNING_DIALOG",
                              "Plugin data could not be found. Did the Installation go wrong?");
    }
    return false;
}

// Patches saved before the separate LFE and centre switches carry one surround option instead.
void HB_AudioMan::convertLegacySurround(int32_t revision)
{
    // A bus of one or two channels has neither a centre nor an LFE channel, so there is nothing to
    // convert.
    if (mProcessDescription.channelsPerBusMax < 3) return;
    // Revisions 1 to 16957 and negative ones are converted; 0 and 16958 upwards are left alone, so
    // switches stored by a later patch are not overwritten by the old option.
    if (!(revision < 0 || (revision >= 1 && revision <= kLastSurroundOptionRevision))) return;
    const int32_t option = findCoreParameter("SurrO");
    const int32_t lfe = findCoreParameter("LFEBy");
    const int32_t centre = findCoreParameter("CenBy");
    if (option < 0 || lfe < 0 || centre < 0) return;
    const int32_t surround = static_cast<int32_t>(getParameterValue(option, false));
    // The range check comes before the first write, so an unknown option leaves both switches
    // unchanged.
    if (surround < 0 || surround > 2)
    {
        HB_STD::debugPrint("Unhandled surround processing option %d. Won't convert old parameter \"SurrO\"",
                           surround);
        return;
    }
    // Option 0 clears both switches, 1 sets only "LFEBy", and 2 sets both.
    setParameterValue(lfe, false, surround >= 1 ? 1.f : 0.f);
    setParameterValue(centre, false, surround == 2 ? 1.f : 0.f);
}

// ---------------------------------------------------------------------------------------------
// The helper: the installation, when an editor opens

namespace
{

// product sub name -> the folder its editor found its resources in; shared by the process's
// engines and editors, which may run on several threads
struct BuiltInResources
{
    std::mutex mutex;
    std::map<std::string, std::string> folders;
};

BuiltInResources& builtInResources()
{
    // A function-local static is built at the first call, and the language guarantees that this
    // happens once even when several threads arrive together.
    static BuiltInResources resources;
    return resources;
}

} // namespace

void HB_AudioManPreferences::declareBuiltInResources(const char* product, const std::string& folder)
{
    BuiltInResources& resources = builtInResources();
    const std::lock_guard<std::mutex> guard(resources.mutex);
    // An empty folder withdraws the product's entry; otherwise a later declaration for the same
    // product replaces the earlier one.
    if (folder.empty())
        resources.folders.erase(product ? product : "");
    else
        resources.folders[product ? product : ""] = folder;
}

bool HB_AudioManPreferences::isInstallationComplete(const HB_ProcessDescription& d)
{
    // Both the product and the maker folder must exist for this answer. If either is missing, the
    // folder declared by the product's editor can still make the installation complete.
    if (SFindDirectory(kFolderProduct, kDomainUser, d.manufacturer, d.main, d.sub, kMustExist) &&
        SFindDirectory(kFolderMaker, kDomainUser, d.manufacturer, d.main, d.sub, kMustExist))
        return true;
    // The folder is copied out inside the block, so the mutex is free again before the slower file
    // system query.
    std::string folder;
    {
        BuiltInResources& resources = builtInResources();
        const std::lock_guard<std::mutex> guard(resources.mutex);
        // strnlen bounds the read to the array, so a sub name that fills it without a terminator
        // can still be looked up.
        const auto found = resources.folders.find(std::string(d.sub, strnlen(d.sub, sizeof d.sub)));
        if (found != resources.folders.end()) folder = found->second;
    }
    std::error_code error;
    return !folder.empty() && fs::is_directory(folder, error);
}

// ---------------------------------------------------------------------------------------------
// The helper: values on any thread

bool HB_AudioManPreferences::decodeIntercomMessage(const char* text, char* key, size_t keySize, char* value,
                                                   size_t valueSize)
{
    // The split is at the first colon, so a value may contain more of them: "key:a:b" gives key
    // "key" and value "a:b". An empty key or value passes.
    const char* colon = text ? std::strchr(text, ':') : nullptr;
    if (!colon)
    {
        HB_STD::debugPrint("error: HB_PreferencesAudio::decodeIntercomMessage no delimiter ':' found");
        return false;
    }
    // The key is copied before the value is checked. When the value is too long the key has
    // already been written, so both outputs count only when the result is true.
    if (copyWhole(text, static_cast<size_t>(colon - text), key, keySize) &&
        copyWhole(colon + 1, std::strlen(colon + 1), value, valueSize))
        return true;
    HB_STD::debugPrint("error: HB_PreferencesAudio::decodeIntercomMessage text too long");
    return false;
}

// Once per engine: the render asks for preferences with every controller.
void HB_AudioManPreferences::reportMissing() const
{
    // exchange returns the previous state, so exactly one caller sees false and logs, even with
    // several threads. Relaxed order suffices because no other data hangs on the flag.
    if (!mMissingReported.exchange(true, std::memory_order_relaxed))
        HB_STD::debugPrint("instanceRec->preferences == nullptr");
}

const HB_IAudioPreferenceValue* HB_AudioManPreferences::get(const char* key) const
{
    // A null key or an engine without an instance record returns quietly; only a record without
    // preferences is reported.
    if (!key || !mEngine.mRecords.instanceRec) return nullptr;
    const HB_IAudioPreferences* preferences = getPreferences();
    if (!preferences)
    {
        reportMissing();
        return nullptr;
    }
    return preferences->findPreference(key);
}

uint32_t HB_AudioManPreferences::changeCount() const
{
    // 0 also stands for an engine without a record or preferences, so it does not prove that
    // preferences exist and are unchanged.
    const HB_IAudioPreferences* preferences = mEngine.mRecords.instanceRec ? getPreferences() : nullptr;
    return preferences ? preferences->getChangeCount() : 0;
}

bool HB_AudioManPreferences::set(const char* key, const char* value, bool persist)
{
    if (!key || !value || !mEngine.mRecords.instanceRec) return false;
    HB_IAudioPreferences* preferences = getPreferences();
    if (!preferences)
    {
        reportMissing();
        return false;
    }
    // The value is stored first, and what follows works from the stored preference: its number
    // feeds the override, and preferenceChanged runs once both are up to date. An unmatched key
    // stops before any of this.
    const HB_IAudioPreferenceValue* current = preferences->setPreferenceValue(key, value);
    if (!current)
    {
        HB_STD::debugPrint("HB_AudioMan setPreference called but didn't find matching preference for \"%s\"",
                           key);
        return false;
    }
    // A negative override id marks a preference that is tied to no engine override.
    if (current->getOverrideId() >= 0) mEngine.setOverride(current->getOverrideId(), current->getNumber());
    mEngine.preferenceChanged(key);
    // Only a flag is raised, so set does no file work on the calling thread, and several changes
    // before the next idle call end in one write.
    if (persist) mFilePending.store(true, std::memory_order_release);
    return true;
}

bool HB_AudioManPreferences::receiveInterCom(const char* subject, const char* value)
{
    if (std::strcmp(subject, "COM_SET_AUDIO_PREF") == 0)
    {
        char key[kKeySize];
        char text[kValueSize];
        // A message that cannot be split, or whose key is unknown, has only been logged at this
        // point; it still counts as handled, because its subject belongs to the preferences.
        if (decodeIntercomMessage(value, key, sizeof(key), text, sizeof(text))) set(key, text, true);
        return true;
    }
    // For a request, value holds the text that getPreferenceStateText matches, not a key and value
    // pair, so it is not decoded.
    if (std::strcmp(subject, "COM_REQUEST_AUDIO_PREF") != 0) return false;
    const HB_IAudioPreferences* preferences = getPreferences();
    char report[kKeySize + kValueSize];
    if (preferences && preferences->getPreferenceStateText(report, sizeof(report), value))
        mEngine.messageToInterCom("ViewMan", "COM_AUDIO_PREF_STATE_REPORT", report);
    else
        HB_STD::debugPrint("HB_AudioMan received INTERCOM_MESSAGE_REQUEST_AUDIO_PREF but didn't find "
                           "matching preference for message: %s",
                           value);
    return true;
}

// ---------------------------------------------------------------------------------------------
// The helper: engage

void HB_AudioManPreferences::attach()
{
    if (!mEngine.mRecords.instanceRec) return;
    HB_IAudioPreferences* preferences = nullptr;
    {
        // Testing and creating under one lock makes sure that two engines engaging together do not
        // both create the preferences: the first one does, the other shares them.
        const HB_InstanceRecs::Lock lock = HB_InstanceRecs::lock();
        HB_InstanceRec& record = *mEngine.mRecords.instanceRec;
        if (!record.preferences) record.preferences = mEngine.obtainPreferences();
        preferences = record.preferences.get();
    }
    // The pointer is stored even when it is null, so that the helper never keeps one from an
    // earlier attach. The file is loaded afterwards, with the lock already released.
    mPreferences.store(preferences, std::memory_order_release);
    if (!preferences)
    {
        HB_STD::debugPrint("AudioMan::engage: No preferences yet?!?");
        return;
    }
    load();
}

void HB_AudioManPreferences::load()
{
    if (HB_IAudioPreferences* preferences = getPreferences()) preferences->loadPreferencesFile();
}

void HB_AudioManPreferences::applyAll()
{
    const HB_IAudioPreferences* preferences = getPreferences();
    if (!preferences) return;
    // Setting each preference to its own current text changes no value but runs the rest of set,
    // which brings this engine's overrides in line with the shared preferences. Persist is false
    // because nothing new needs saving.
    for (int32_t i = 0; i < preferences->getNumPreferences(); ++i)
        if (const HB_IAudioPreferenceValue* current = preferences->getPreferenceAt(i))
            set(current->getKey().c_str(), current->getText().c_str(), false);
}

// ---------------------------------------------------------------------------------------------
// The helper: commands and the idle timer

void HB_AudioManPreferences::receiveCom(const char* subject, const char* data)
{
    if (!subject || !data) return;
    // A command may do work that has no place on a real-time thread, so there it is only queued
    // for runPendingWork. From another thread it runs at once and may therefore overtake commands
    // still waiting.
    if (!HB_RealTime::onRealTimeThread())
        runCommand(subject, data);
    else if (!queueCommand(subject, data))
        HB_STD::debugPrint("ERROR: preference command %s dropped: too many waiting", subject);
}

void HB_AudioManPreferences::runCommand(const char* subject, const char* data)
{
    if (HB_IAudioPreferences* preferences = getPreferences())
        preferences->receiveCom(subject, data, mEngine.getInterCom(), &mEngine);
}

bool HB_AudioManPreferences::queueCommand(const char* subject, const char* data)
{
    // The lambda fills the queue's own slot, copying both texts because the caller's pointers need
    // not outlive the call. False means that the queue had no room.
    return mCommands.tryPushWith(
        [&](PendingCommand& c)
        {
            // strnlen stops one byte short of the field, which leaves room for the terminator; a
            // longer text is cut, not refused.
            const size_t subjectLength = strnlen(subject, sizeof(c.subject) - 1);
            std::memcpy(c.subject, subject, subjectLength);
            c.subject[subjectLength] = 0;
            const size_t dataLength = strnlen(data, sizeof(c.data) - 1);
            std::memcpy(c.data, data, dataLength);
            c.data[dataLength] = 0;
        });
}

void HB_AudioManPreferences::runPendingCommands()
{
    PendingCommand c;
    while (mCommands.tryPop(c))
        runCommand(c.subject, c.data);
}

// The waiting commands are dropped: the editor they came from goes with the engine.
HB_AudioManPreferences::~HB_AudioManPreferences()
{
    // This is the last chance to save a change made since the last idle call. Without one the file
    // is left alone.
    if (!mFilePending.load(std::memory_order_acquire)) return;
    if (HB_IAudioPreferences* preferences = getPreferences()) preferences->writePreferencesFile();
}

void HB_AudioManPreferences::runPendingWork()
{
    // Commands run first, so a preference they change is included in the write just below instead
    // of waiting for the next call.
    runPendingCommands();
    // The flag is cleared before the file is written. A change that arrives during the write
    // raises it again and is saved by the next call; clearing it afterwards would lose that
    // change.
    if (!mFilePending.exchange(false, std::memory_order_acq_rel)) return;
    if (HB_IAudioPreferences* preferences = getPreferences()) preferences->writePreferencesFile();
}
