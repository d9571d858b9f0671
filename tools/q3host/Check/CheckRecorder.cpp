/*
 * Turns check outcomes into counted results and gives the check groups their plug-in instances and
 * basic tests. expectNone and the CheckContext methods all report through expect, so the counters,
 * the failure list and the printed lines stay in step. A failed instance creation is therefore a
 * failed check as well as a null pointer.
 */
#include "q3host/Check/CheckRecorder.h"

#include <cmath>
#include <cstring>
#include <utf8.h>

namespace q3host
{

bool CheckRecorder::expect(bool ok, const std::string& name, const std::string& detail)
{
    ++mReport.ran;
    if (ok)
    {
        ++mReport.passed;
        return true;
    }
    ++mReport.failed;
    mReport.failures.push_back(detail.empty() ? name : name + ": " + detail);
    std::fprintf(mOut, "FAIL %s\n", mReport.failures.back().c_str());
    std::fflush(mOut);
    return false;
}

// Five offenders a to e give the detail "a; b; c; and 2 more"; an empty list passes.
bool CheckRecorder::expectNone(const std::vector<std::string>& offenders, const std::string& name)
{
    std::string detail;
    for (size_t i = 0; i < offenders.size() && i < 3; ++i)
        detail += (i ? "; " : "") + offenders[i];
    if (offenders.size() > 3) detail += "; and " + std::to_string(offenders.size() - 3) + " more";
    return expect(offenders.empty(), name, detail);
}

std::unique_ptr<PluginInstance> CheckContext::make(const std::string& what)
{
    auto plugin = std::make_unique<PluginInstance>(library, audio);
    if (recorder.expect(plugin->create(pluginId), what + ": an instance is created and initialised",
                        plugin->error()))
        return plugin;
    return nullptr;
}

void CheckContext::expectThreadDiscipline(PluginInstance& plugin, const std::string& what)
{
    // Pumping comes before both reads, so violations it provokes are already on record.
    plugin.pump();
    recorder.expectNone(plugin.host().threadViolations(),
                        what + ": host functions are called on their threads");
    recorder.expectNone(plugin.host().extensionViolations(),
                        what + ": host notifications only for extensions the plug-in offers");
}

bool validText(const char* text, size_t capacity)
{
    if (text == nullptr) return false;
    // The search stops at capacity: four letters with no NUL in a four-byte field fail, while an
    // empty string passes.
    const void* end = std::memchr(text, '\0', capacity);
    return end != nullptr && utf8::is_valid(text, static_cast<const char*>(end));
}

std::string outputFault(const RenderResult& result)
{
    for (size_t c = 0; c < result.channels.size(); ++c)
        for (size_t i = 0; i < result.channels[c].size(); ++i)
        {
            const float s = result.channels[c][i];
            // NaN compares false with the bound, so isfinite has to catch it; exactly 1000 still
            // passes.
            if (!std::isfinite(s) || std::fabs(s) > kOutputBound)
                return "channel " + std::to_string(c) + " frame " + std::to_string(i) + " holds " +
                       std::to_string(s);
        }
    return "";
}

double uniform(std::mt19937_64& random, double low, double high)
{
    // Half-open: high itself is not drawn, unlike in randomInt.
    return std::uniform_real_distribution<double>(low, high)(random);
}

int randomInt(std::mt19937_64& random, int low, int high)
{
    return std::uniform_int_distribution<int>(low, high)(random);
}

} // namespace q3host
