/*
 * Takes a plug-in from opened library to printed facts or a rendered sound. Both commands open the
 * library first, then create an instance that refers to it and to an audio thread object. Playing
 * goes through prepare, which fills the score and activates the plug-in; the score is then cut
 * into blocks and rendered, the plug-in is deactivated, and state and WAV are written last. The
 * block plan, the stop callback and the closing report take their tail rule from tailOf, so they
 * agree on it. Failures end as a line on stderr and exit status 1.
 */
#include "q3host/Play/Player.h"

#include "q3host/Play/AudioThread.h"
#include "q3host/Clap/ClapLibrary.h"
#include "q3host/Play/MidiFile.h"
#include "q3host/Clap/StateFile.h"

#include "DSP/HB_WaveFileWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>

namespace q3host
{

namespace
{

// Compared with the end of the score alone, so the tail comes on top; a score of exactly 3600 s
// still passes.
constexpr double kMaxScoreSeconds = 3600.0; // a render is held in memory whole

// Handing printf a null pointer for %s is undefined, so a descriptor string the plug-in left null
// prints as nothing.
const char* orEmpty(const char* text)
{
    return text ? text : "";
}

void printDescriptor(const clap_plugin_descriptor& d, std::FILE* out)
{
    std::fprintf(out, "plug-in %s\n  name: %s\n  vendor: %s\n  version: %s\n  CLAP: %u.%u.%u\n",
                 orEmpty(d.id), orEmpty(d.name), orEmpty(d.vendor), orEmpty(d.version), d.clap_version.major,
                 d.clap_version.minor, d.clap_version.revision);
    std::fprintf(out, "  url: %s\n  description: %s\n  features:", orEmpty(d.url), orEmpty(d.description));
    // The feature list has no count: it ends at a null entry, and the list pointer itself may be
    // null too.
    for (const char* const* f = d.features; f != nullptr && *f != nullptr; ++f)
        std::fprintf(out, " %s", *f);
    std::fprintf(out, "\n");
}

// Needs a created instance but no activated one. Each extension is looked up by itself, and one
// that comes back null just leaves its lines out.
void printPorts(const PluginInstance& plugin, std::FILE* out)
{
    const clap_plugin* p = plugin.plugin();
    if (const auto* audio = plugin.extension<clap_plugin_audio_ports>(CLAP_EXT_AUDIO_PORTS))
        for (bool input : {true, false})
            for (uint32_t i = 0; i < audio->count(p, input); ++i)
            {
                clap_audio_port_info info{};
                if (!audio->get(p, i, input, &info)) continue;
                // The name is a fixed array filled by the plug-in; ending it here keeps %s inside
                // the array even when every byte was used.
                info.name[CLAP_NAME_SIZE - 1] = '\0';
                std::fprintf(out, "  audio %s %u: \"%s\" id %u, %u channels, type %s%s\n",
                             input ? "input" : "output", i, info.name, info.id, info.channel_count,
                             info.port_type ? info.port_type : "none",
                             (info.flags & CLAP_AUDIO_PORT_IS_MAIN) ? ", main" : "");
            }
    if (const auto* notes = plugin.extension<clap_plugin_note_ports>(CLAP_EXT_NOTE_PORTS))
        for (bool input : {true, false})
            for (uint32_t i = 0; i < notes->count(p, input); ++i)
            {
                clap_note_port_info info{};
                if (!notes->get(p, i, input, &info)) continue;
                info.name[CLAP_NAME_SIZE - 1] = '\0';
                std::fprintf(out, "  note %s %u: \"%s\" id %u, dialects 0x%x, preferred 0x%x\n",
                             input ? "input" : "output", i, info.name, info.id, info.supported_dialects,
                             info.preferred_dialect);
            }
    if (const auto* latency = plugin.extension<clap_plugin_latency>(CLAP_EXT_LATENCY))
        std::fprintf(out, "  latency: %u samples\n", latency->get(p));
}

} // namespace

// Pumps the plug-in even when no log is wanted. Without showLog the loop runs over an empty
// vector, which the range-for keeps alive just as it does the real lines.
void Player::printLog(const HostOptions& options, PluginInstance& plugin, std::FILE* out)
{
    plugin.pump();
    for (const std::string& line : options.showLog ? plugin.host().logLines() : std::vector<std::string>{})
        std::fprintf(out, "[plug-in] %s\n", line.c_str());
}

int Player::info(const HostOptions& options, std::FILE* out)
{
    ClapLibrary library;
    if (!library.open(options.plugin))
    {
        std::fprintf(stderr, "q3host: %s\n", library.error().c_str());
        return 1;
    }
    // Printed before an instance exists, so the descriptors still appear when creating the plug-in
    // fails below.
    for (const clap_plugin_descriptor* d : library.descriptors())
        if (d != nullptr) printDescriptor(*d, out);
    AudioThread audio;
    // Locals are destroyed in reverse order: the instance goes before the audio thread and the
    // library it was built on. Keep the three declarations in this order.
    PluginInstance plugin(library, audio);
    if (!plugin.create(options.pluginId))
    {
        std::fprintf(stderr, "q3host: %s\n", plugin.error().c_str());
        return 1;
    }
    printPorts(plugin, out);
    const auto params = plugin.params();
    std::fprintf(out, "  parameters: %zu\n", params.size());
    for (const ParamInfo& p : options.listParams ? params : std::vector<ParamInfo>{})
    {
        // Starts at zero so that the line prints a defined number should the call leave v
        // untouched.
        double v = 0.0;
        plugin.value(p.id, v);
        std::fprintf(out, "    %u \"%s%s%s\" %g .. %g, default %g, now %g, flags 0x%x\n", p.id,
                     p.module.c_str(), p.module.empty() ? "" : "/", p.name.c_str(), p.min, p.max, p.def, v,
                     p.flags);
    }
    printLog(options, plugin, out);
    return 0;
}

// Text that is a number from first to last character is an id: "12" is looked up as id 12, while
// "12a" and "-1" go to the name search. A number too large for clap_id also counts as a name.
clap_id Player::resolveParam(const PluginInstance& plugin, const std::string& name)
{
    clap_id id = CLAP_INVALID_ID;
    const auto [at, ec] = std::from_chars(name.data(), name.data() + name.size(), id);
    if (ec == std::errc() && at == name.data() + name.size())
    {
        // A number is accepted as an id just when the plug-in lists it. There is no second try by
        // name, so a parameter called "440" has to be given by its id.
        for (const ParamInfo& p : plugin.params())
            if (p.id == id) return id;
        return CLAP_INVALID_ID;
    }
    return plugin.findParam(name);
}

void Player::warnOutOfRange(const std::string& name, double value, double min, double max)
{
    if (value >= min && value <= max) return;
    std::fprintf(stderr, "q3host: warning: %g for %s lies outside its range %g .. %g; the plug-in keeps it in range\n",
                 value, name.c_str(), min, max);
}

// Tests both ends of a ramp; for a plain value the two are equal. The first one outside is
// reported and ends the search, so a change gives at most one warning. With a range of 0..1, a
// ramp from 0 to 2 warns about 2. The score still gets the value as given.
void Player::warnOutOfRange(const PluginInstance& plugin, clap_id id, const ParamSpec& spec)
{
    for (const ParamInfo& p : plugin.params())
        if (p.id == id)
            for (double value : {spec.from, spec.to})
                if (value < p.min || value > p.max) return warnOutOfRange(spec.name, value, p.min, p.max);
}

// The plug-in must exist already, because names are resolved against its parameters. Notes go in
// first, then MIDI, single values and ramps; Score::blocks keeps this order for events at the same
// time. On failure the score may hold what was added before the bad item.
bool Player::buildScore(const HostOptions& options, const PluginInstance& plugin, Score& score,
                        std::string& error)
{
    for (const std::string& notes : options.notes)
        if (!Score::parseNotes(notes, score, error)) return false;
    if (!options.midi.empty() && !MidiFile::read(options.midi, score, error)) return false;
    // Shared by single values and ramps, which differ just in their parser. The parsers and the
    // name check both leave their message in error, so the loops below simply pass the failure on.
    auto addChange = [&](const std::string& text, bool ramp)
    {
        ParamSpec spec;
        if (!(ramp ? Score::parseRamp(text, spec, error) : Score::parseParam(text, spec, error)))
            return false;
        const clap_id id = resolveParam(plugin, spec.name);
        if (id == CLAP_INVALID_ID)
        {
            error = "the plug-in has no parameter \"" + spec.name + "\"";
            return false;
        }
        warnOutOfRange(plugin, id, spec);
        // Sample rate and block size are needed because a ramp gets its events one block length
        // apart.
        score.addParam(id, spec, options.sampleRate, options.block);
        return true;
    };
    for (const std::string& p : options.params)
        if (!addChange(p, false)) return false;
    for (const std::string& r : options.ramps)
        if (!addChange(r, true)) return false;
    if (score.endSeconds() > kMaxScoreSeconds)
    {
        error = "the score lasts " + std::to_string(static_cast<long>(score.endSeconds())) +
                " s, longer than q3host renders (one hour)";
        return false;
    }
    return true;
}

// Peak is the largest magnitude on any channel; RMS pools the samples of all of them. With one
// channel steady at 0.5 and a second, equally long one silent, the peak is 0.5 and the RMS
// sqrt(0.25 / 2), about 0.354. The length is that of the last channel, so channels are expected to
// be equally long.
Loudness Player::measure(const std::vector<std::vector<float>>& channels, double sampleRate)
{
    Loudness l;
    double sum = 0.0;
    size_t count = 0;
    for (const auto& channel : channels)
    {
        for (float s : channel)
        {
            l.peak = std::max(l.peak, static_cast<double>(std::fabs(s)));
            // Summed in double: over minutes of sound a float total would grow too large to
            // register small squares.
            sum += static_cast<double>(s) * s;
        }
        count += channel.size();
        l.seconds = static_cast<double>(channel.size()) / sampleRate;
    }
    // Without samples the division would be 0 / 0, so the level is given as zero.
    l.rms = count ? std::sqrt(sum / static_cast<double>(count)) : 0.0;
    return l;
}

bool Player::writeWav(const std::string& path, const std::vector<std::vector<float>>& channels,
                      double sampleRate, std::string& error)
{
    HB_WaveFileWriter wav;
    std::vector<float*> pointers;
    for (const auto& channel : channels)
        pointers.push_back(const_cast<float*>(channel.data()));
    // The first channel sets the frame count for all, so none may be shorter. No channels at all
    // counts as a failure, and then the file is not even opened.
    const long frames = channels.empty() ? 0 : static_cast<long>(channels[0].size());
    if (channels.empty() ||
        !wav.open(path, static_cast<int>(std::lround(sampleRate)), static_cast<int>(channels.size())) ||
        !wav.write(pointers.data(), frames))
    {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

// The order matters: the instance comes first, its state is loaded before the score looks up
// parameters, and activation comes last, after the render mode is set. The state buffer belongs to
// the caller, which uses it again for saving.
bool Player::prepare(const HostOptions& options, PluginInstance& plugin, std::vector<uint8_t>& state,
                     Score& score, std::string& error)
{
    if (!plugin.create(options.pluginId)) return error = plugin.error(), false;
    if (!options.loadState.empty())
    {
        if (!StateFile::read(options.loadState, state, error)) return false;
        if (!plugin.loadState(state))
            return error = "the plug-in refused the state in " + options.loadState, false;
    }
    if (!buildScore(options, plugin, score, error)) return false;
    // an offline bounce, as hosts announce it: no real-time deadline
    if (const auto* render = plugin.extension<clap_plugin_render>(CLAP_EXT_RENDER))
        render->set(plugin.plugin(), CLAP_RENDER_OFFLINE);
    // The smallest block is announced as one frame because the score's last block holds whatever
    // remains, anything from 1 to options.block frames.
    if (!plugin.activate(options.sampleRate, 1, options.block)) return error = "activate failed", false;
    return true;
}

namespace
{

constexpr double kSilentDbfs = -90.0;      // a tail this far down has rung out
constexpr double kTailStep = 0.05;         // seconds rendered and judged at a time
constexpr double kLongestTailSeconds = 10.0; // without --tail
constexpr double kEndSeconds = 0.01;       // the stretch whose level says how the sound ends

// Looks at frames from up to but not including to, cut to each channel's length; an empty stretch
// gives 0.
double peakOf(const std::vector<std::vector<float>>& channels, size_t from, size_t to)
{
    float peak = 0.f;
    for (const auto& channel : channels)
        for (size_t i = from; i < to && i < channel.size(); ++i)
            peak = std::max(peak, std::fabs(channel[i]));
    return peak;
}

double dbfs(double level)
{
    // The floor keeps log10 away from zero: total silence reads as -240 dBFS instead of minus
    // infinity.
    return 20.0 * std::log10(std::max(level, 1e-12));
}

} // namespace

Player::Tail Player::tailOf(const HostOptions& options)
{
    return {options.tail.value_or(kLongestTailSeconds), options.untilSilent || !options.tail};
}

PluginInstance::EnoughRendered Player::rungOut(const HostOptions& options, const Score& score)
{
    if (!tailOf(options).untilSilent) return {};
    const double silent = std::pow(10.0, kSilentDbfs / 20.0);
    // At 48000 Hz this is 2400 frames.
    const auto step = static_cast<uint64_t>(kTailStep * options.sampleRate);
    // the tail is judged in whole steps after the score's end
    auto judged = std::make_shared<uint64_t>(static_cast<uint64_t>(std::ceil(score.endSeconds() * options.sampleRate)));
    // The counter sits behind a shared pointer because the lambda's own captures are constant and
    // copies of the callback must go on from the same mark. Say the score ends at frame 48000 and
    // the question comes every 512 frames: the first look is at 50688, over the 2400 frames before
    // it, and the next at 53248.
    return [=](const RenderResult& r, uint64_t frames)
    {
        // Past this test frames is at least one step, so the subtraction below cannot wrap around.
        if (frames < *judged + step) return false;
        *judged = frames;
        return peakOf(r.channels, static_cast<size_t>(frames - step), static_cast<size_t>(frames)) < silent;
    };
}

void Player::printRendered(const HostOptions& options, const RenderResult& result, const Score& score,
                           std::FILE* out)
{
    const Loudness l = measure(result.channels, options.sampleRate);
    std::fprintf(out, "rendered %.2f s, %zu channels%s%s: peak %.3f (%.1f dBFS), RMS %.3f (%.1f dBFS)\n",
                 l.seconds, result.channels.size(), options.output.empty() ? "" : " into ",
                 options.output.c_str(), l.peak, dbfs(l.peak), l.rms, dbfs(l.rms));
    const size_t frames = result.channels.empty() ? 0 : result.channels[0].size();
    const auto last = static_cast<size_t>(kEndSeconds * options.sampleRate);
    // A render shorter than 10 ms is measured from its first frame; the min keeps the unsigned
    // difference from wrapping.
    const double end = dbfs(peakOf(result.channels, frames - std::min(frames, last), frames));
    const Tail tail = tailOf(options);
    // The wording below depends on the level of the last 10 ms, not on what stopped the render: a
    // tail that ran to its limit and ended quiet also counts as rung out.
    const double tailSeconds = std::max(0.0, l.seconds - score.endSeconds());
    if (!tail.untilSilent)
        std::fprintf(out, "tail %.2f s; the last 10 ms peak at %.1f dBFS\n", tailSeconds, end);
    else if (end < kSilentDbfs)
        std::fprintf(out, "tail rang out below %.0f dBFS after %.2f s\n", kSilentDbfs, tailSeconds);
    else
        std::fprintf(out, "tail cut at %.2f s at %.1f dBFS (--tail SECONDS allows a longer one)\n", tailSeconds,
                     end);
}

int Player::play(const HostOptions& options, std::FILE* out)
{
    ClapLibrary library;
    if (!library.open(options.plugin))
    {
        std::fprintf(stderr, "q3host: %s\n", library.error().c_str());
        return 1;
    }
    AudioThread audio;
    PluginInstance plugin(library, audio, options.lanesGiven ? options.lanes : 0);
    std::string error;
    std::vector<uint8_t> state;
    Score score;
    if (!prepare(options, plugin, state, score, error))
    {
        std::fprintf(stderr, "q3host: %s\n", error.c_str());
        return 1;
    }
    const RenderResult result = plugin.render(
        score.blocks(options.sampleRate, options.block, tailOf(options).seconds), 0, rungOut(options, score));
    plugin.deactivate();
    printLog(options, plugin, out);
    // Failed blocks don't end the run: state and sound are still written, and the failure shows in
    // the exit status at the end.
    if (result.errorBlocks > 0)
        std::fprintf(stderr, "q3host: process failed in %d blocks\n", result.errorBlocks);
    // Saved after the render and before the WAV, so a failure here returns without writing the
    // sound.
    if (!options.saveState.empty() &&
        (!plugin.saveState(state) || !StateFile::write(options.saveState, state, error)))
    {
        // An empty error means that saveState itself failed, as it is not handed the string.
        std::fprintf(stderr, "q3host: %s\n",
                     error.empty() ? "the plug-in could not save its state" : error.c_str());
        return 1;
    }
    if (!options.output.empty() && !writeWav(options.output, result.channels, options.sampleRate, error))
    {
        std::fprintf(stderr, "q3host: %s\n", error.c_str());
        return 1;
    }
    printRendered(options, result, score, out);
    if (options.output.empty()) std::fprintf(out, "no file written: -o OUT.wav keeps the sound\n");
    if (options.lanesGiven)
        std::fprintf(out, "the plug-in used %d of %d lanes (%llu pool requests)\n", plugin.host().lanesUsed(),
                     options.lanes, static_cast<unsigned long long>(result.lanes.requests));
    return result.errorBlocks > 0 ? 1 : 0;
}

} // namespace q3host
