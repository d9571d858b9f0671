// HB_CLAP_Plugin's extension records and the extensions of its own: latency with the restart
// protocol, the host timer, render modes, the host thread pool, note ports, remote-control pages
// and gain-adjustment metering. Each record's functions catch everything: nothing crosses to the
// host.

#include "HB_CLAP_Plugin.h"

#include "Core/Log/HB_STD_Log.h"
#include "Engine/Manager/HB_ControllerLayoutPage.h"
#include "Engine/Quenta3_AudioMan.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

namespace
{

// Answers the host's extension queries with constant tables of C functions and carries out the
// calls made through them. The tables are shared by every instance, so each forwarding entry finds
// its object from the clap_plugin pointer through this function and then calls a member on it.
// onMain and onAny wrap that call: both turn a null instance or an exception into a fixed failure
// answer, and onMain also checks the thread. The members at the end supply the answers for
// latency, timers, note ports, remote controls and metering, and extension() hands out the tables.
HB_CLAP_Plugin* self(const clap_plugin* plugin)
{
    return static_cast<HB_CLAP_Plugin*>(clap::helpers::Plugin::from(plugin));
}

// Calls f on the plug-in from the main thread; the answer on failure otherwise.
template <class R, class F> R onMain(const clap_plugin* plugin, const char* operation, R failed, F&& f)
{
    HB_CLAP_Plugin* p = self(plugin);
    if (!p) return failed;
    // The operation name serves twice: the thread check reports it and the error log below prints
    // it, so it is spelled as the host knows the function.
    p->checkMainThread(operation);
    try
    {
        // The result is converted to R, which is deduced from the failure value. That is why
        // counts pass 0u and yes-or-no calls pass false: the literal sets the return type.
        return f(*p);
    }
    catch (const std::exception& e)
    {
        HB_STD::debugPrint("ERROR: %s threw: %s", operation, e.what());
        return failed;
    }
    catch (...)
    {
        HB_STD::debugPrint("ERROR: %s threw an unknown exception", operation);
        return failed;
    }
}

// For calls that may arrive off the main thread: parameter flush, pool tasks and metering. It
// makes no thread check and swallows an exception without logging, so an audio or worker thread
// does no text output here.
template <class R, class F> R onAny(const clap_plugin* plugin, R failed, F&& f)
{
    HB_CLAP_Plugin* p = self(plugin);
    if (!p) return failed;
    try
    {
        return f(*p);
    }
    catch (...)
    {
        return failed;
    }
}

// The entries are matched to the CLAP struct by position, not by name, here and in the tables
// below. Swapping two with the same signature would still compile and answer the wrong call.
const clap_plugin_params kParams = {
    [](const clap_plugin* p)
    { return onMain(p, "clap_plugin_params.count", 0u, [](auto& s) { return s.paramsCount(); }); },
    [](const clap_plugin* p, uint32_t i, clap_param_info* info) {
        return onMain(p, "clap_plugin_params.get_info", false,
                      [&](auto& s) { return s.paramsInfo(i, info); });
    },
    [](const clap_plugin* p, clap_id id, double* v) {
        return onMain(p, "clap_plugin_params.get_value", false,
                      [&](auto& s) { return s.paramsValue(id, v); });
    },
    [](const clap_plugin* p, clap_id id, double v, char* text, uint32_t size)
    {
        return onMain(p, "clap_plugin_params.value_to_text", false,
                      [&](auto& s) { return s.paramsValueToText(id, v, text, size); });
    },
    [](const clap_plugin* p, clap_id id, const char* text, double* v)
    {
        return onMain(p, "clap_plugin_params.text_to_value", false,
                      [&](auto& s) { return s.paramsTextToValue(id, text, v); });
    },
    [](const clap_plugin* p, const clap_input_events* in, const clap_output_events* out)
    {
        // CLAP calls flush on the audio thread while the plug-in is active and on the main thread
        // otherwise, so a main-thread check would be wrong. The lambda returns a dummy 0 because
        // the wrapper needs a value to return.
        onAny(p, 0,
              [&](auto& s)
              {
                  s.paramsFlush(in, out);
                  return 0;
              });
    },
};

// An exception during saving or loading becomes false, which the host reads as a failed operation.
const clap_plugin_state kState = {
    [](const clap_plugin* p, const clap_ostream* stream)
    { return onMain(p, "clap_plugin_state.save", false, [&](auto& s) { return s.stateSave(stream); }); },
    [](const clap_plugin* p, const clap_istream* stream)
    { return onMain(p, "clap_plugin_state.load", false, [&](auto& s) { return s.stateLoad(stream); }); },
};

// extension() returns this one record for both the current and the compatibility id, so a change
// to it affects hosts that use either.
const clap_plugin_preset_load kPresetLoad = {
    [](const clap_plugin* p, uint32_t kind, const char* location, const char* key)
    {
        return onMain(p, "clap_plugin_preset_load.from_location", false,
                      [&](auto& s) { return s.presetLoadFromLocation(kind, location, key); });
    },
};

const clap_plugin_audio_ports kAudioPorts = {
    [](const clap_plugin* p, bool input) {
        // A failed count is 0, so the host then sees no ports and has no index to ask about.
        return onMain(p, "clap_plugin_audio_ports.count", 0u,
                      [&](auto& s) { return s.audioPortsCount(input); });
    },
    [](const clap_plugin* p, uint32_t i, bool input, clap_audio_port_info* info)
    {
        return onMain(p, "clap_plugin_audio_ports.get", false,
                      [&](auto& s) { return s.audioPortsInfo(i, input, info); });
    },
};

const clap_plugin_audio_ports_config kAudioPortsConfig = {
    [](const clap_plugin* p)
    {
        return onMain(p, "clap_plugin_audio_ports_config.count", 0u,
                      [](auto& s) { return s.audioPortsConfigCount(); });
    },
    [](const clap_plugin* p, uint32_t i, clap_audio_ports_config* c)
    {
        return onMain(p, "clap_plugin_audio_ports_config.get", false,
                      [&](auto& s) { return s.audioPortsGetConfig(i, c); });
    },
    [](const clap_plugin* p, clap_id id)
    {
        return onMain(p, "clap_plugin_audio_ports_config.select", false,
                      [&](auto& s)
                      {
                          // Selecting a configuration requires an inactive plug-in. A breach is
                          // reported to the host, and the result of the call still comes from
                          // audioPortsSetConfig.
                          if (s.isActive())
                              s.hostMisbehaving("clap_plugin_audio_ports_config.select called while active");
                          return s.audioPortsSetConfig(id);
                      });
    },
};

// The first entry asks whether a set of requests would be accepted and reaches a const member; the
// second applies it. Both receive the host's array with its length n.
const clap_plugin_configurable_audio_ports kConfigurableAudioPorts = {
    [](const clap_plugin* p, const clap_audio_port_configuration_request* r, uint32_t n)
    {
        return onMain(p, "clap_plugin_configurable_audio_ports.can_apply_configuration", false,
                      [&](auto& s) { return s.configurableAudioPortsCanApplyConfiguration(r, n); });
    },
    [](const clap_plugin* p, const clap_audio_port_configuration_request* r, uint32_t n)
    {
        return onMain(p, "clap_plugin_configurable_audio_ports.apply_configuration", false,
                      [&](auto& s) { return s.configurableAudioPortsApplyConfiguration(r, n); });
    },
};

const clap_plugin_surround kSurround = {
    [](const clap_plugin* p, uint64_t mask)
    {
        return onMain(p, "clap_plugin_surround.is_channel_mask_supported", false,
                      [&](auto& s) { return s.isChannelMaskSupported(mask); });
    },
    [](const clap_plugin* p, bool input, uint32_t port, uint8_t* map, uint32_t capacity)
    {
        // The answer is the number of channels written to map, so a failure reports 0 and the host
        // reads nothing from the array.
        return onMain(p, "clap_plugin_surround.get_channel_map", 0u,
                      [&](auto& s) { return s.getChannelMap(input, port, map, capacity); });
    },
};

const clap_plugin_note_ports kNotePorts = {
    [](const clap_plugin* p, bool input) {
        return onMain(p, "clap_plugin_note_ports.count", 0u,
                      [&](auto& s) { return s.notePortsCount(input); });
    },
    [](const clap_plugin* p, uint32_t i, bool input, clap_note_port_info* info)
    {
        return onMain(p, "clap_plugin_note_ports.get", false,
                      [&](auto& s) { return s.notePortsInfo(i, input, info); });
    },
};

const clap_plugin_latency kLatency = {
    [](const clap_plugin* p)
    { return onMain(p, "clap_plugin_latency.get", 0u, [](auto& s) { return s.latencyGet(); }); },
};

// The first entry states that there is no hard real-time requirement, so the host may render
// offline; the second passes the chosen mode on.
const clap_plugin_render kRender = {
    [](const clap_plugin*) { return false; },
    [](const clap_plugin* p, int32_t mode)
    { return onMain(p, "clap_plugin_render.set", false, [&](auto& s) { return s.renderSetMode(mode); }); },
};

const clap_plugin_thread_pool kThreadPool = {
    [](const clap_plugin* p, uint32_t task)
    {
        // The host's pool calls this from its own threads, once per task index, after the engine's
        // threadPoolRequest. Several calls can run at the same time.
        onAny(p, 0,
              [&](auto& s)
              {
                  s.threadPoolExec(task);
                  return 0;
              });
    },
};

const clap_plugin_timer_support kTimerSupport = {
    [](const clap_plugin* p, clap_id id)
    {
        // Serves every timer this plug-in registered with the host; onTimer tells them apart by
        // id.
        onMain(p, "clap_plugin_timer_support.on_timer", 0,
               [&](auto& s)
               {
                   s.onTimer(id);
                   return 0;
               });
    },
};

const clap_plugin_posix_fd_support kPosixFdSupport = {[](const clap_plugin* p, int fd, uint32_t)
                                                      {
                                                          // The event flags are not passed on: the editor gets
                                                          // just the descriptor that became ready.
                                                          onMain(p, "clap_plugin_posix_fd_support.on_fd", 0,
                                                                 [&](auto& s)
                                                                 {
                                                                     s.guiOnFd(fd);
                                                                     return 0;
                                                                 });
                                                      }};

// Sizes and the parent come as the host's; every call runs on the main thread.
const clap_plugin_gui kGui = {
    [](const clap_plugin* p, const char* api, bool floating)
    {
        // Several entries of this table are fixed answers: no preferred API, no scaling by the
        // host, no resizing by the user and no transient window. adjust_size overwrites the host's
        // proposal with the editor's current size, so a host that asks first is led back to that
        // size. A new size starts from the plug-in, through guiRequestResize.
        return onMain(p, "clap_plugin_gui.is_api_supported", false,
                      [&](auto& s) { return s.guiIsApiSupported(api, floating); });
    },
    [](const clap_plugin*, const char**, bool*) { return false; },
    [](const clap_plugin* p, const char* api, bool floating)
    { return onMain(p, "clap_plugin_gui.create", false, [&](auto& s) { return s.guiCreate(api, floating); }); },
    [](const clap_plugin* p)
    {
        // The dummy 0 gives onMain a return type; the table's entry itself returns nothing.
        onMain(p, "clap_plugin_gui.destroy", 0,
               [](auto& s)
               {
                   s.guiDestroy();
                   return 0;
               });
    },
    [](const clap_plugin*, double) { return false; },
    [](const clap_plugin* p, uint32_t* w, uint32_t* h)
    { return onMain(p, "clap_plugin_gui.get_size", false, [&](auto& s) { return s.guiGetSize(w, h); }); },
    [](const clap_plugin*) { return false; },
    [](const clap_plugin*, clap_gui_resize_hints*) { return false; },
    [](const clap_plugin* p, uint32_t* w, uint32_t* h)
    { return onMain(p, "clap_plugin_gui.adjust_size", false, [&](auto& s) { return s.guiGetSize(w, h); }); },
    [](const clap_plugin* p, uint32_t w, uint32_t h)
    { return onMain(p, "clap_plugin_gui.set_size", false, [&](auto& s) { return s.guiSetSize(w, h); }); },
    [](const clap_plugin* p, const clap_window* window)
    { return onMain(p, "clap_plugin_gui.set_parent", false, [&](auto& s) { return s.guiSetParent(window); }); },
    [](const clap_plugin*, const clap_window*) { return false; },
    [](const clap_plugin*, const char*) {},
    [](const clap_plugin* p) { return onMain(p, "clap_plugin_gui.show", false, [](auto& s) { return s.guiShow(); }); },
    [](const clap_plugin* p) { return onMain(p, "clap_plugin_gui.hide", false, [](auto& s) { return s.guiHide(); }); },
};

const clap_plugin_remote_controls kRemoteControls = {
    [](const clap_plugin* p)
    {
        return onMain(p, "clap_plugin_remote_controls.count", 0u,
                      [](auto& s) { return s.remoteControlsCount(); });
    },
    [](const clap_plugin* p, uint32_t i, clap_remote_controls_page* page)
    {
        return onMain(p, "clap_plugin_remote_controls.get", false,
                      [&](auto& s) { return s.remoteControlsGet(i, page); });
    },
};

// Read without a thread check, as CLAP has the host poll the meter from the audio thread. 0.0 dB,
// meaning no gain change, is the answer on failure.
const clap_plugin_gain_adjustment_metering kGainAdjustment = {
    [](const clap_plugin* p) { return onAny(p, 0.0, [](auto& s) { return s.gainAdjustmentMeteringGet(); }); },
};

// The sections with at least one parameter, page by page.
std::vector<const HB_ControllerLayoutPageSection*> remoteSections(Quenta3_AudioMan& engine,
                                                                  std::vector<HB_ControllerLayoutPage>& pages,
                                                                  std::vector<std::string>& pageNames)
{
    // The returned pointers refer to sections held inside pages. The caller therefore owns that
    // vector and must keep it alive and unchanged for as long as it uses the result.
    engine.getControllerLayoutPages(0xBABE, 8, pages);
    std::vector<const HB_ControllerLayoutPageSection*> sections;
    for (const HB_ControllerLayoutPage& page : pages)
        for (const HB_ControllerLayoutPageSection& section : page.getSections())
            if (!section.getParameters().empty())
            {
                // Both lists grow together, so one index finds a section and the name of its page.
                // A page "A" with two filled sections followed by a page "B" with one gives three
                // entries named A, A, B.
                sections.push_back(&section);
                pageNames.push_back(page.getName());
            }
    return sections;
}

} // namespace

const void* HB_CLAP_Plugin::extension(const char* id)
{
    struct Entry
    {
        const char* id;
        const void* record;
    };
    // The table is static and points to constant records, so a pointer handed to the host stays
    // valid while the library is loaded. The compatibility ids share the record of their current
    // counterpart.
    static const Entry kEntries[] = {
        {CLAP_EXT_LATENCY, &kLatency},
        {CLAP_EXT_RENDER, &kRender},
        {CLAP_EXT_THREAD_POOL, &kThreadPool},
        {CLAP_EXT_STATE, &kState},
        {CLAP_EXT_PRESET_LOAD, &kPresetLoad},
        {CLAP_EXT_PRESET_LOAD_COMPAT, &kPresetLoad},
        {CLAP_EXT_AUDIO_PORTS, &kAudioPorts},
        {CLAP_EXT_AUDIO_PORTS_CONFIG, &kAudioPortsConfig},
        {CLAP_EXT_SURROUND, &kSurround},
        {CLAP_EXT_CONFIGURABLE_AUDIO_PORTS, &kConfigurableAudioPorts},
        {CLAP_EXT_PARAMS, &kParams},
        {CLAP_EXT_REMOTE_CONTROLS, &kRemoteControls},
        {CLAP_EXT_REMOTE_CONTROLS_COMPAT, &kRemoteControls},
        {CLAP_EXT_NOTE_PORTS, &kNotePorts},
        {CLAP_EXT_TIMER_SUPPORT, &kTimerSupport},
        {CLAP_EXT_POSIX_FD_SUPPORT, &kPosixFdSupport},
        {CLAP_EXT_GUI, &kGui},
    };
    // The ids are compared by content, since the host's string lies at another address. id must
    // not be null.
    for (const Entry& e : kEntries)
        if (std::strcmp(id, e.id) == 0) return e.record;
    // Kept out of the table because the answer depends on the instance: only an engine that has
    // gain reduction offers the meter.
    if (std::strcmp(id, CLAP_EXT_GAIN_ADJUSTMENT_METERING) == 0 && implementsGainAdjustmentMetering())
        return &kGainAdjustment;
    return nullptr;
}

uint32_t HB_CLAP_Plugin::latencyGet() const
{
    // Without an engine the latency is 0. The value is read afresh on each call, so the host gets
    // the newest one after a restart.
    return engine ? engine->getProcessDescription()->latencySamples : 0;
}

void HB_CLAP_Plugin::latencyRestart()
{
    checkMainThread("HB_CLAP_Plugin::latencyRestart");
    const HB_ProcessDescription* description = engine->getProcessDescription();
    // The name sits in a fixed array; strnlen stops at its end, so a name that fills it without a
    // closing zero is still read within bounds.
    const std::string name(description->name, strnlen(description->name, sizeof(description->name)));
    const auto samples = static_cast<int32_t>(description->latencySamples);
    if (mHostLatency && mHostLatency->changed)
    {
        // One restart covers any number of changes made before the next activation. If the latency
        // goes to 64 and then to 128 samples, the second change is only logged, and the host reads
        // 128 when activate calls changed.
        if (latencyRestartPending)
        {
            HB_STD::debugPrint(
                "CLAP %s already asked host to restart due to latency change, but did not yet report "
                "latency to host. Will not ask for restart until activation and report latency of %d "
                "samples right away.",
                name.c_str(), samples);
            return;
        }
        HB_STD::debugPrint("CLAP %s asks for restart in order to notify about latency change to %d samples",
                           name.c_str(), samples);
        // Set before the request, so that an activation that follows at once already finds it and
        // reports the latency.
        latencyRestartPending = true;
        if (mHost->request_restart) mHost->request_restart(mHost);
        return;
    }
    if (mHostLatency) reportPartial("clap_host_latency");
    HB_STD::debugPrint("CLAP %s asks for restart due to latency change but host doesn't support latency",
                       name.c_str());
}

bool HB_CLAP_Plugin::renderSetMode(int32_t mode)
{
    // Modes other than real-time and offline are refused before they reach the engine, and false
    // tells the host that its mode did not take effect.
    if (!engine || (mode != CLAP_RENDER_REALTIME && mode != CLAP_RENDER_OFFLINE)) return false;
    engine->renderModeChanged(mode);
    return true;
}

void HB_CLAP_Plugin::threadPoolExec(uint32_t taskIndex)
{
    // The engine need not have set a task function; a call without one does nothing.
    if (engine && engine->threadPoolTask) engine->threadPoolTask(taskIndex);
}

// The host's timer is Linux's run loop: it drives the engine's 50 ms idle timer.
void HB_CLAP_Plugin::onTimer(clap_id id)
{
    // The editor is asked first, as it may own a timer too. With editor timer 5 and engine timer
    // 3, id 5 ends at the next line and id 3 goes on to the run loop; if both carry id 3, both
    // parts run.
    const bool editorTick = onEditorTimer(id);
    if (!engine || (editorTick && id != timerId)) return; // a host may hand both timers one id
    // The run loop goes first: requests that its timers queue are then delivered in this same call
    // instead of waiting for the next.
    tickRunLoop();
    drainMainThreadRequests();
}

uint32_t HB_CLAP_Plugin::notePortsCount(bool isInput) const
{
    // There is one note input and no note output, which is why notePortsInfo accepts just input
    // index 0.
    return isInput ? 1 : 0;
}

bool HB_CLAP_Plugin::notePortsInfo(uint32_t index, bool isInput, clap_note_port_info* info) const
{
    if (!isInput || index != 0 || !info) return false;
    info->id = 0;
    // The supported dialects form a bit set, while the preferred one must be a single member of
    // it. CLAP notes are preferred because they carry note ids, which the note-end events send
    // back.
    info->supported_dialects = CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI | CLAP_NOTE_DIALECT_MIDI_MPE;
    info->preferred_dialect = CLAP_NOTE_DIALECT_CLAP;
    std::snprintf(info->name, sizeof(info->name), "%s", "MIDI Input");
    return true;
}

uint32_t HB_CLAP_Plugin::remoteControlsCount() const
{
    if (!engine) return 0;
    std::vector<HB_ControllerLayoutPage> pages;
    std::vector<std::string> names;
    // Counts by building the same list that remoteControlsGet indexes, so the two agree as long as
    // the engine's layout does not change between the calls.
    return static_cast<uint32_t>(remoteSections(*engine, pages, names).size());
}

bool HB_CLAP_Plugin::remoteControlsGet(uint32_t pageIndex, clap_remote_controls_page* page) const
{
    if (!engine || !page) return false;
    std::vector<HB_ControllerLayoutPage> pages;
    std::vector<std::string> names;
    const auto sections = remoteSections(*engine, pages, names);
    // Checked before anything is written, so a refused index leaves the host's page untouched.
    if (pageIndex >= sections.size()) return false;
    // Zeroing the record first keeps what the host had in it from showing through in bytes that
    // are not set below.
    std::memset(page, 0, sizeof(*page));
    std::snprintf(page->section_name, sizeof(page->section_name), "%s", names[pageIndex].c_str());
    // The id is the position in the list of filled sections, so it stands for another section if
    // the layout gains or loses one before it.
    page->page_id = pageIndex;
    std::snprintf(page->page_name, sizeof(page->page_name), "%s", sections[pageIndex]->getName().c_str());
    const auto& parameters = sections[pageIndex]->getParameters();
    // Fills every control of the page, of which CLAP has eight. A section with three parameters
    // leaves slots 3 to 7 unassigned; one with ten shows its first eight.
    for (uint32_t k = 0; k < CLAP_REMOTE_CONTROLS_COUNT; ++k)
    {
        // an empty slot, or a parameter the host does not see, leaves the control unassigned
        const HB_parameter* d = k < parameters.size() ? parameters[k].getParamInfo() : nullptr;
        // The host knows parameters by their published number, so that is the id given here; a
        // negative number means the parameter is not published.
        page->param_ids[k] = d && d->publishedNumber >= 0 ? static_cast<clap_id>(d->publishedNumber)
                                                          : CLAP_INVALID_ID;
    }
    page->is_for_preset = false;
    return true;
}

bool HB_CLAP_Plugin::implementsGainAdjustmentMetering() const
{
    return engine && engine->hasGainReduction();
}

double HB_CLAP_Plugin::gainAdjustmentMeteringGet() const
{
    // Asked again on every read, because the host may keep the record; this also guards the engine
    // pointer used below.
    if (!implementsGainAdjustmentMetering()) return 0.0;
    // The clamp keeps the answer finite: a reading of minus infinity, as from full silence in
    // decibels, becomes -999.0. The cast gives all three arguments the same type, which std::clamp
    // requires.
    return std::clamp(static_cast<double>(engine->getGainReductionInDb(1)), -999.0, 999.0);
}
