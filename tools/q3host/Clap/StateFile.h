/* A plug-in state on disk: the bytes of clap_plugin_state.save, as they are, in one file. */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace q3host
{

class StateFile
{
  public:
    static constexpr size_t kMaxBytes = size_t(256) << 20;
    // false with error set when the file cannot be read or is larger than kMaxBytes
    static bool read(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);
    static bool write(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);
};

} // namespace q3host
