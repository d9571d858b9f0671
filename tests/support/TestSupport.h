#pragma once
// Helpers shared by the test programs.

#include "Core/Log/HB_STD_Log.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// Collects the log output while alive (its own count of the process's message limit); restores the
// normal output when it goes.
class LogCapture : public HB_STD::LogSink
{
  public:
    LogCapture();
    ~LogCapture() override;

    void write(const char* text, size_t length) override;

    std::string text() const;               // everything logged so far
    std::vector<std::string> lines() const; // split at line feeds, without them
    bool contains(const std::string& piece) const;
    void clear();

  private:
    mutable std::mutex mMutex;
    std::string mText;
};

// A fresh empty folder below the system's temporary folder, removed with its contents.
class TempFolder
{
  public:
    TempFolder();
    ~TempFolder();
    const std::string& path() const { return mPath; }

  private:
    std::string mPath;
};

// Points HOME and the XDG folders below base while alive: <base>/home, /data, /config, /cache,
// and the machine-wide domain <base>/machine first in XDG_DATA_DIRS. Restores them afterwards.
class ScopedXdgFolders
{
  public:
    explicit ScopedXdgFolders(const std::string& base);
    ~ScopedXdgFolders();
    ScopedXdgFolders(const ScopedXdgFolders&) = delete;
    ScopedXdgFolders& operator=(const ScopedXdgFolders&) = delete;

  private:
    std::map<std::string, std::string> mSaved; // variables that were set before
};

// What the exception action throws says, or "(nothing thrown)".
std::string thrownMessage(const std::function<void()>& action);
