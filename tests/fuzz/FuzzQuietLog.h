#pragma once
// Fuzz targets feed damaged input by design: the log lines it causes are expected and only slow the run.

#include "Core/Log/HB_STD_Log.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzsupport
{

class QuietLog : public HB_STD::LogSink
{
  public:
    void write(const char*, size_t) override {}
};

// The sink outlives every static: the memory record's closer logs at exit, after a function-local
// sink would have been destroyed.
inline void silenceLog()
{
    static QuietLog& quiet = *new QuietLog;
    HB_STD::setLogSink(&quiet);
}

inline std::string inputText(const uint8_t* data, size_t size)
{
    return std::string(reinterpret_cast<const char*>(data), size);
}

} // namespace fuzzsupport
