/* What the conformance checks share: the recorder that counts and prints checks, the loaded
   library, the audio thread and the seeded random source, plus the small tests every group uses
   (valid UTF-8 inside a fixed field, finite and bounded output, a host's thread record). */
#pragma once

#include "q3host/Check/Conformance.h"
#include "q3host/Clap/PluginInstance.h"

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace q3host
{

class AudioThread;
class ClapLibrary;

class CheckRecorder
{
  public:
    explicit CheckRecorder(std::FILE* out) : mOut(out) {}
    // Counts one check; a failure is printed at once as "FAIL name: detail".
    bool expect(bool ok, const std::string& name, const std::string& detail = "");
    // One check over many items: passes when offenders is empty, else names the first few.
    bool expectNone(const std::vector<std::string>& offenders, const std::string& name);
    const CheckReport& report() const { return mReport; }

  private:
    std::FILE* mOut;
    CheckReport mReport;
};

struct CheckContext
{
    const ClapLibrary& library;
    AudioThread& audio;
    std::mt19937_64& random;
    CheckRecorder& recorder;
    std::string pluginId; // the descriptor's id the groups instantiate
    bool instrument = false;

    // A created and initialised instance, or null after a failed check named by what.
    std::unique_ptr<PluginInstance> make(const std::string& what);
    // The host's thread record of an instance as one check.
    void expectThreadDiscipline(PluginInstance& plugin, const std::string& what);
};

// Largest output magnitude the checks accept: +60 dBFS. Random parameter values may make a patch
// very loud; a runaway (an unstable filter, a stuck feedback path) passes this long before it
// reaches infinity.
inline constexpr float kOutputBound = 1000.f;

// true when text is NUL-terminated within capacity bytes and valid UTF-8
bool validText(const char* text, size_t capacity);
// "" when every sample is finite and within kOutputBound, else what and where
std::string outputFault(const RenderResult& result);
double uniform(std::mt19937_64& random, double low, double high);
int randomInt(std::mt19937_64& random, int low, int high); // inclusive

} // namespace q3host
