#pragma once
/* A RIFF container held in memory: its form type and its chunks (ID and body) in file order.
   Reading checks every size against the file, so a damaged or foreign file throws
   NKS_RiffException instead of reading past its end; saving writes the container whole, through a
   temporary file renamed over the target. */

#include "NKS_Exceptions.h"

#include <cstdint>
#include <string>
#include <vector>

class NKS_RiffException : public HB_Exception
{
  public:
    using HB_Exception::HB_Exception;
};

class NKS_RiffFile
{
  public:
    struct Chunk
    {
        std::string id; // four characters
        std::string body;
    };

    explicit NKS_RiffFile(std::string formType) : mFormType(std::move(formType)) {}
    static NKS_RiffFile fromBytes(const std::string& bytes);
    static NKS_RiffFile load(const std::string& path);

    const std::string& getFormType() const { return mFormType; }
    // The first chunk with that ID, or null.
    Chunk* findChunk(const std::string& id);
    Chunk& addChunk(const std::string& id, std::string body);
    const std::vector<Chunk>& getChunks() const { return mChunks; }

    std::string toBytes() const;
    void save(const std::string& path) const;

  private:
    std::string mFormType;
    std::vector<Chunk> mChunks;
};
