/*
 * Puts one plug-in instance through the CLAP params extension and records the answers as named
 * expectations. The stages share that instance, so their order matters: defaults are compared
 * before any flush has changed a value, and the flush passes come last, first inactive and then
 * between activate and deactivate. A stage gathers a line of text per fault and hands the list
 * over as one expectation, so many bad parameters still make one result. testValue picks the flush
 * targets here and in the state group.
 */
#include "q3host/Check/ParamChecks.h"

#include <cmath>
#include <set>

namespace q3host
{

namespace
{

// Upper bound for one flush: checkFlush takes the first eligible parameters in list order and
// leaves the rest untouched.
constexpr size_t kFlushedParams = 16;
constexpr int kRandomTextValues = 20;

std::string label(const ParamInfo& p)
{
    return "param " + std::to_string(p.id) + " \"" + p.name + "\"";
}

// Asks the extension for the raw records instead of relying on params, so that get_info's own
// answer and fields are judged; params serves the value checks further down. The extension pointer
// is used unchecked, so run must have confirmed it first.
void checkInfo(CheckContext& c, PluginInstance& plugin, const std::vector<ParamInfo>& params)
{
    const auto* ext = plugin.extension<clap_plugin_params>(CLAP_EXT_PARAMS);
    const uint32_t count = ext->count(plugin.plugin());
    std::vector<std::string> bad;
    std::set<clap_id> ids;
    for (uint32_t i = 0; i < count; ++i)
    {
        clap_param_info info{};
        if (!ext->get_info(plugin.plugin(), i, &info))
        {
            bad.push_back("get_info(" + std::to_string(i) + ") answers false");
            continue;
        }
        // Labelled by id alone, because the name has not been checked yet.
        const std::string who = "param " + std::to_string(info.id);
        // insert answers second == false for an id already seen, which is how duplicates show.
        if (info.id == CLAP_INVALID_ID || !ids.insert(info.id).second)
            bad.push_back(who + ": id invalid or used twice");
        if (!validText(info.name, CLAP_NAME_SIZE) || info.name[0] == '\0')
            bad.push_back(who + ": name empty or not UTF-8");
        if (!validText(info.module, CLAP_PATH_SIZE)) bad.push_back(who + ": module not UTF-8");
        // Finiteness needs its own test, since -inf <= 0 <= inf would pass the ordering. A range
        // with min equal to max is accepted.
        if (!std::isfinite(info.min_value) || !std::isfinite(info.max_value) ||
            !std::isfinite(info.default_value) ||
            !(info.min_value <= info.default_value && info.default_value <= info.max_value))
            bad.push_back(who + ": not min <= default <= max");
    }
    c.recorder.expectNone(bad, "params: every info record is complete and consistent");
    clap_param_info past{};
    c.recorder.expect(!ext->get_info(plugin.plugin(), count, &past),
                      "params: get_info past the count answers false");

    std::vector<std::string> values;
    clap_id unknown = 0;
    for (const ParamInfo& p : params)
    {
        double v = 0.0;
        if (!plugin.value(p.id, v) || !std::isfinite(v) || v < p.min || v > p.max)
            values.push_back(label(p) + " reads " + std::to_string(v));
        // Ends one above the highest listed id: ids 2, 7 and 5 give 8, which no listed parameter
        // uses.
        unknown = std::max(unknown, p.id + 1);
    }
    c.recorder.expectNone(values, "params: every value is readable and within its range");
    double v = 0.0;
    c.recorder.expect(!plugin.value(unknown, v) && !plugin.value(CLAP_INVALID_ID - 1, v),
                      "params: get_value refuses unknown ids");
}

// The default, both limits and kRandomTextValues random values of p.
std::vector<double> textValues(std::mt19937_64& random, const ParamInfo& p)
{
    std::vector<double> values{p.def, p.min, p.max};
    for (int i = 0; i < kRandomTextValues; ++i)
    {
        // The bound is the next double above p.max, so a generator that excludes its upper bound
        // can still produce p.max itself.
        const double x = uniform(random, p.min, std::nextafter(p.max, p.max + 1.0));
        values.push_back((p.flags & CLAP_PARAM_IS_STEPPED) ? std::round(x) : x);
    }
    return values;
}

// Every text value_to_text shows must read back, and show the same text again: a host stores
// the value it read, and an editable field shows its text.
void checkTexts(CheckContext& c, PluginInstance& plugin, const std::vector<ParamInfo>& params)
{
    std::vector<std::string> noText, refused, roundTrip;
    for (const ParamInfo& p : params)
        for (double x : textValues(c.random, p))
        {
            std::string text, again;
            double parsed = 0.0;
            const std::string at = label(p) + " at " + std::to_string(x);
            // The branches form one chain, so a value is reported for its first failure only. The
            // size passed to validText counts the terminating NUL.
            if (!plugin.toText(p.id, x, text) || text.empty() || !validText(text.c_str(), text.size() + 1))
                noText.push_back(at);
            else if (!plugin.fromText(p.id, text, parsed) || !std::isfinite(parsed))
                refused.push_back(at + ": \"" + text + "\"");
            else if (!plugin.toText(p.id, parsed, again) || again != text)
                roundTrip.push_back(at + ": \"" + text + "\" -> " + std::to_string(parsed) + " -> \"" +
                                    again + "\"");
        }
    c.recorder.expectNone(noText, "params: value_to_text answers a non-empty UTF-8 text for every value");
    c.recorder.expectNone(refused, "params: text_to_value reads every text value_to_text shows");
    c.recorder.expectNone(roundTrip, "params: value to text to value to text gives the same text");
    double v = 0.0;
    // Either answer passes; only a true answer with a non-finite number fails. The empty test
    // comes first because params[0] needs an element.
    c.recorder.expect(params.empty() ||
                          (!plugin.fromText(params[0].id, "\xff\xfe not a value", v) || std::isfinite(v)),
                      "params: text_to_value copes with text that is no value");
}

// A host's "reset to default" must give the sound a fresh instance makes.
void checkDefaults(CheckContext& c, PluginInstance& plugin, const std::vector<ParamInfo>& params)
{
    std::vector<std::string> differ;
    for (const ParamInfo& p : params)
    {
        double v = 0.0;
        // The tolerance scales with the range: 0 to 20000 allows a difference of 0.02. A value
        // that cannot be read is skipped here, as checkInfo reports it.
        if (plugin.value(p.id, v) && std::fabs(v - p.def) > 1e-6 * (p.max - p.min))
            differ.push_back(label(p) + " reports default " + std::to_string(p.def) + ", holds " +
                             std::to_string(v));
    }
    c.recorder.expectNone(differ, "params: a fresh instance holds every parameter's reported default");
}

// The two passes aim at different positions, so values left by the first cannot satisfy the
// second: a continuous 0 to 10 range gets 3.7 while inactive and 7.1 while active.
void checkFlush(CheckContext& c, PluginInstance& plugin, const std::vector<ParamInfo>& params, bool active)
{
    std::vector<std::pair<clap_id, double>> changes;
    for (const ParamInfo& p : params)
        if ((p.flags & CLAP_PARAM_IS_AUTOMATABLE) && !(p.flags & CLAP_PARAM_IS_READONLY) &&
            changes.size() < kFlushedParams)
            changes.emplace_back(p.id, ParamChecks::testValue(p, active ? 0.71 : 0.37));
    plugin.flushValues(changes);
    std::vector<std::string> missed;
    for (const auto& [id, target] : changes)
        for (const ParamInfo& p : params)
        {
            double v = 0.0;
            // The fixed 1e-6 keeps some room when the range is zero; a 0 to 100 range allows
            // 0.010001.
            const double tolerance = 1e-4 * (p.max - p.min) + 1e-6;
            if (p.id == id && (!plugin.value(id, v) || std::fabs(v - target) > tolerance))
                missed.push_back(label(p) + " wanted " + std::to_string(target) + ", reads " +
                                 std::to_string(v));
        }
    c.recorder.expectNone(missed,
                          std::string("params: flush sets values while ") + (active ? "active" : "inactive"));
}

} // namespace

// Interpolates between the limits, so position must lie in 0 to 1 to stay in range. Stepped values
// go to the nearest whole number: 0 to 10 at 0.37 gives 3.7, or 4 when stepped, and a stepped 0 to
// 1 gives 0 at 0.37 and 1 at 0.71.
double ParamChecks::testValue(const ParamInfo& p, double position)
{
    const double x = p.min + position * (p.max - p.min);
    return (p.flags & CLAP_PARAM_IS_STEPPED) ? std::round(x) : x;
}

void ParamChecks::run(CheckContext& c)
{
    auto plugin = c.make("params");
    if (!plugin) return;
    // The stages below dereference the extension without asking again, so a plug-in lacking it
    // must stop here.
    if (!c.recorder.expect(plugin->extension<clap_plugin_params>(CLAP_EXT_PARAMS) != nullptr,
                           "params: the plug-in offers the params extension"))
        return;
    const std::vector<ParamInfo> params = plugin->params();
    checkDefaults(c, *plugin, params);
    checkInfo(c, *plugin, params);
    checkTexts(c, *plugin, params);
    checkFlush(c, *plugin, params, false);
    // A failed activation skips only the active flush; the thread check at the end still runs.
    if (c.recorder.expect(plugin->activate(48000.0, 1, 512), "params: activate answers true"))
    {
        checkFlush(c, *plugin, params, true);
        plugin->deactivate();
    }
    c.expectThreadDiscipline(*plugin, "params");
}

} // namespace q3host
