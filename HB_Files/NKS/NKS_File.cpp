/*
 * Moves preset content between a RIFF container and an NKS_Data object, neither of which it
 * deletes. Reading splits each chunk body into a version and a payload; writing joins them again
 * with the stored versions. Both need all four chunks present, so a new container goes through
 * prepareChunks before write.
 */
#include "NKS_File.h"

namespace
{

// The order is shared with mVersions and with the three-entry chunk arrays in read and write, so
// the plug-in state has to stay last.
const std::array<const char*, 4> kNksChunkIds{"NISI", "NICA", "PLID", "PCHK"};
constexpr size_t kStateChunk = 3;

std::string versionBytes(uint32_t version)
{
    std::string bytes;
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<char>((version >> (8 * i)) & 0xff));
    return bytes;
}

uint32_t versionOf(const std::string& body)
{
    uint32_t version = 0;
    // Runs from the highest byte down, so bytes 02 01 give 1, then 1 * 256 + 2 = 258. The cast to
    // uint8_t stops a negative char from setting the upper bits.
    for (size_t i = std::min<size_t>(body.size(), 4); i-- > 0;)
        version = (version << 8) | static_cast<uint8_t>(body[i]);
    return version;
}

} // namespace

NKS_File::NKS_File(NKS_RiffFile* file, NKS_Data* data) : mFile(file), mData(data)
{
    if (!data) throw NullPointerException("NULL pointer reference to NKS_Data object");
    checkForm(file);
}

void NKS_File::checkForm(const NKS_RiffFile* file)
{
    if (!file) throw NullPointerException("NULL pointer reference to RIFF::File object");
    if (file->getFormType() != "NIKS") throw FormatException("Not a NKS file");
}

void NKS_File::prepareChunks(NKS_RiffFile* file)
{
    checkForm(file);
    for (const char* id : kNksChunkIds)
        if (!file->findChunk(id)) file->addChunk(id, std::string(1, '\0'));
}

NKS_RiffFile::Chunk& NKS_File::chunkNamed(size_t index)
{
    NKS_RiffFile::Chunk* chunk = mFile->findChunk(kNksChunkIds[index]);
    if (!chunk)
        throw FormatException(std::string("Broken NKS file (missing ") + kNksChunkIds[index] + " chunk)");
    return *chunk;
}

void NKS_File::read()
{
    MsgPackChunk* chunks[] = {&mData->soundInfo, &mData->controllerAssignment, &mData->pluginInfo};
    for (size_t i = 0; i < kNksChunkIds.size(); ++i)
    {
        const std::string& body = chunkNamed(i).body;
        // a body under four bytes has no payload: its version is what bytes there are
        mVersions[i] = versionOf(body);
        const size_t payload = body.size() > 4 ? body.size() - 4 : 0;
        if (i == kStateChunk)
            mData->setPluginState(body.data() + body.size() - payload, payload);
        else
            chunks[i]->unpack(body, body.size() - payload, payload);
    }
}

void NKS_File::write(const std::string& path)
{
    MsgPackChunk* chunks[] = {&mData->soundInfo, &mData->controllerAssignment, &mData->pluginInfo};
    for (size_t i = 0; i < kNksChunkIds.size(); ++i)
    {
        NKS_RiffFile::Chunk& chunk = chunkNamed(i);
        if (i == kStateChunk)
        {
            chunk.body = versionBytes(mVersions[i]) + mData->getPluginState();
            continue;
        }
        MsgPackWriter writer;
        chunks[i]->pack(writer);
        chunk.body = versionBytes(mVersions[i]) + writer.buffer.bytes;
    }
    // Saving comes last, so an exception while packing leaves the file at path untouched, though
    // container bodies may already be replaced.
    mFile->save(path);
}
