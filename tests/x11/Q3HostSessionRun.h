#pragma once
// One run of `q3host gui` with its output: the exit status and the "param" and "edit" lines that
// `--print-params` prints, for the session tests.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace q3session
{

struct HostEdit
{
    int id = 0, begins = 0, ends = 0, values = 0;
};

struct SessionOutcome
{
    int status = -1;
    std::string output;
    std::map<int, double> params; // id: value, from the "param ID VALUE NAME" lines
    std::vector<HostEdit> edits;  // the "edit ID gesture-begins B gesture-ends E value-events V" lines
    int valueRescans = -1;        // "values-rescanned N": how often the host was told every value changed
    int dirtyMarks = -1;          // "state-marked-dirty N": how often the host was told its state changed
};

inline SessionOutcome runCommand(const std::string& command)
{
    SessionOutcome run;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return run;
    char chunk[512];
    while (std::fgets(chunk, sizeof chunk, pipe))
    {
        run.output += chunk;
        std::istringstream line(chunk);
        std::string word;
        int id = 0;
        double value = 0.0;
        if (!(line >> word)) continue;
        if (word == "param" && line >> id >> value) run.params[id] = value;
        std::string b, e, v;
        HostEdit edit;
        if (word == "edit" && line >> edit.id >> b >> edit.begins >> e >> edit.ends >> v >> edit.values)
            run.edits.push_back(edit);
        if (word == "values-rescanned") line >> run.valueRescans;
        if (word == "state-marked-dirty") line >> run.dirtyMarks;
    }
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The environment that gives a run fresh user folders under base.
inline std::string userFolders(const std::filesystem::path& base)
{
    return "HB_LOG_QUIET=1 HOME=" + (base / "home").string() + " XDG_DATA_HOME=" + (base / "data").string() +
           " XDG_CONFIG_HOME=" + (base / "config").string() + " XDG_CACHE_HOME=" + (base / "cache").string() + " ";
}

#ifdef Q3_Q3HOST
// Plays the steps in fresh user folders under base and saves the plug-in's state there as "state".
inline SessionOutcome playSession(const std::filesystem::path& base, const std::string& plugin,
                                  const std::string& steps)
{
    const std::string session = (base / "session.txt").string();
    std::ofstream(session) << steps;
    return runCommand(userFolders(base) + Q3_Q3HOST + " gui " + plugin + " --session " + session +
                      " --print-params --save-state " + (base / "state").string());
}
#endif

} // namespace q3session
