/*
 * Reads or writes a whole state in one go, reporting failure through the return value and a
 * message that names the path.
 */
#include "q3host/Clap/StateFile.h"

#include <filesystem>
#include <fstream>

namespace q3host
{

bool StateFile::read(const std::string& path, std::vector<uint8_t>& bytes, std::string& error)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || !std::filesystem::is_regular_file(path, ec))
    {
        error = "cannot read state file " + path;
        return false;
    }
    // Checked before the resize, so an oversized file costs no memory; exactly 268435456 bytes
    // still pass.
    if (size > kMaxBytes)
    {
        error = "state file " + path + " is larger than 256 MB";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    bytes.resize(size);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
    {
        error = "cannot read state file " + path;
        return false;
    }
    return true;
}

bool StateFile::write(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a late write failure, such as a full disk, still shows in the
    // test below.
    out.close();
    if (!out)
    {
        error = "cannot write state file " + path;
        return false;
    }
    return true;
}

} // namespace q3host
