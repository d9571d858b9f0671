#pragma once
/* The in-memory content of an NKS preset file: its sound info, controller pages and plug-in
   info chunks, and the plug-in state that restores the sound. */

#include "NKS_Chunks.h"

#include <string>

class NKS_Data
{
  public:
    virtual ~NKS_Data() = default;

    virtual void setPluginState(const void* bytes, size_t count);
    virtual void setSoundInfoString(const SoundInfoChunkProperty* def, const std::string& text);
    virtual void addBankChainEntry(const std::string& entry) { soundInfo.addBankChainEntry(entry); }
    virtual void addType(const std::string& type) { soundInfo.addType(type); }
    virtual void addType(const std::string& type, const std::string& subType)
    {
        soundInfo.addType(type, subType);
    }
    virtual void addMode(const std::string& mode) { soundInfo.addMode(mode); }

    const std::string& getPluginState() const { return mPluginState; }

    SoundInfoChunk soundInfo;
    ControllerAssignmentChunk controllerAssignment;
    PluginInfoChunk pluginInfo;

  private:
    std::string mPluginState; // opaque bytes
};
