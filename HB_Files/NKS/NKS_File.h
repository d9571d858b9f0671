#pragma once
/* An NKS preset file: a RIFF container of form "NIKS" whose chunks "NISI", "NICA", "PLID" and
   "PCHK" each hold a 32-bit version and then the msgpack map of their chunk (the plug-in state for
   "PCHK"). Binds a container to an NKS_Data for one read or one write; a version read is written
   back unchanged. Failures throw the NKS exceptions, msgpack's errors or NKS_RiffException. */

#include "NKS_Data.h"
#include "NKS_RiffFile.h"

#include <array>

class NKS_File
{
  public:
    NKS_File(NKS_RiffFile* file, NKS_Data* data);
    virtual ~NKS_File() = default;

    // Appends each of the four chunks the file lacks, with a 1-byte body.
    static void prepareChunks(NKS_RiffFile* file);
    void read();
    void write(const std::string& path);

  private:
    static void checkForm(const NKS_RiffFile* file);
    NKS_RiffFile::Chunk& chunkNamed(size_t index);

    NKS_RiffFile* mFile;
    NKS_Data* mData;
    std::array<uint32_t, 4> mVersions{1, 1, 1, 1}; // NISI, NICA, PLID, PCHK
};
