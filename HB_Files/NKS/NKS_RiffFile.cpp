/*
 * Converts between a RIFF byte string and a list of chunks, and moves that string from and to
 * disk. load feeds fromBytes, save writes what toBytes builds, and failures on either path surface
 * as NKS_RiffException.
 */
#include "NKS_RiffFile.h"

#include "Files/HB_RiffChunks.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{

// Lowest byte first on any host: 300 is written as 2C 01 00 00.
void appendLE32(std::string& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

} // namespace

NKS_RiffFile NKS_RiffFile::fromBytes(const std::string& bytes)
{
    // The form type sits at bytes 8 to 11; the length test keeps substr from throwing on shorter
    // input.
    NKS_RiffFile file(bytes.size() < 12 ? std::string() : bytes.substr(8, 4));
    const HB_RiffWalk walk = walkRiffChunks(bytes,
                                            [&file](std::string_view id, std::string_view body)
                                            {
                                                file.addChunk(std::string(id), std::string(body));
                                                return true;
                                            });
    if (walk == HB_RiffWalk::NotRiff) throw NKS_RiffException("Not a RIFF file");
    if (walk == HB_RiffWalk::ChunkTooLarge) throw NKS_RiffException("RIFF chunk larger than its file");
    return file;
}

NKS_RiffFile NKS_RiffFile::load(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw NKS_RiffException("Can't open " + path);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return fromBytes(bytes.str());
}

// The pointer leads into mChunks, so a later addChunk may invalidate it.
NKS_RiffFile::Chunk* NKS_RiffFile::findChunk(const std::string& id)
{
    for (Chunk& chunk : mChunks)
        if (chunk.id == id) return &chunk;
    return nullptr;
}

NKS_RiffFile::Chunk& NKS_RiffFile::addChunk(const std::string& id, std::string body)
{
    return mChunks.emplace_back(Chunk{id, std::move(body)});
}

std::string NKS_RiffFile::toBytes() const
{
    std::string chunks;
    for (const Chunk& chunk : mChunks)
    {
        chunks += chunk.id;
        appendLE32(chunks, static_cast<uint32_t>(chunk.body.size()));
        chunks += chunk.body;
        // Odd bodies get a pad byte that the size field leaves out: five bytes take 8 + 5 + 1 =
        // 14.
        if (chunk.body.size() & 1) chunks.push_back('\0');
    }
    std::string bytes = "RIFF";
    // The 4 counts the form type, which must therefore have four characters.
    appendLE32(bytes, static_cast<uint32_t>(4 + chunks.size()));
    return bytes + mFormType + chunks;
}

void NKS_RiffFile::save(const std::string& path) const
{
    const std::string temporary = path + ".saving";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        const std::string bytes = toBytes();
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Failures to open or write stay set in the stream, so this one test covers them too.
        if (!out.flush())
        {
            out.close();
            std::remove(temporary.c_str());
            throw NKS_RiffException("Can't write " + path);
        }
    }
    // The inner scope has closed the stream before the rename.
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error)
    {
        std::remove(temporary.c_str());
        throw NKS_RiffException("Can't write " + path);
    }
}
