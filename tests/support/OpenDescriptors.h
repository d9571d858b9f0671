#pragma once
// The process's open descriptors, each with what it refers to, so a test that counts what an
// editor leaves behind can name what stayed open.
#include <filesystem>
#include <map>
#include <string>
#include <system_error>

inline std::map<int, std::string> openDescriptors()
{
    std::map<int, std::string> open;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    {
        std::error_code gone; // closed while the folder is read: no target
        open[std::stoi(entry.path().filename().string())] = std::filesystem::read_symlink(entry.path(), gone).string();
    }
    return open;
}

// The descriptors of after that before lacks, one a line.
inline std::string descriptorsOpenedSince(const std::map<int, std::string>& before,
                                          const std::map<int, std::string>& after)
{
    std::string lines;
    for (const auto& [fd, target] : after)
        if (const auto old = before.find(fd); old == before.end() || old->second != target)
            lines += std::to_string(fd) + " " + target + "\n";
    return lines;
}
