// Compiles and runs arbitrary text as script blocks of one patch text, with a keyword manager
// that resolves a few object paths and a method, as the parameter manager's would.
#include "Core/Log/HB_STD_Log.h"
#include "Script/HB_ScriptMachine.h"
#include "Script/HB_ScriptObjectAccess.h"
#include "Script/KeyWordMan.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace
{

class NullSink : public HB_STD::LogSink
{
  public:
    void write(const char*, size_t) override {}
};

struct Value : HBM_ObjectProperty
{
    float stored = 0.f;
    int32_t getInt() override { return indexValues[0]; }
    float getFloat() override { return stored + indexValues[1]; }
    void setInt(int32_t v, HB_ScriptMachine&) override { stored = static_cast<float>(v); }
    void setFloat(float v, HB_ScriptMachine&) override { stored = v; }
};

struct Method : HBM_ObjectMethod
{
    Method()
    {
        std::strcpy(signature, "FFifI");
        count = 5;
    }
    float invokeFloat(HB_ScriptMachine&) override
    {
        return arguments[0].f + static_cast<float>(arguments[3].i);
    }
    int32_t invokeInt(HB_ScriptMachine&) override { return arguments[1].i; }
};

class Keywords : public KeyWordMan
{
  public:
    HBM_ObjectProperty* findProperty(const char* path) override
    {
        if (path[0] != 'M') return nullptr;
        auto* p = new Value;
        p->isInteger = path[1] == '@';
        adoptAccessor(p);
        return p;
    }
    HBM_ObjectMethod* findMethod(const char* path) override
    {
        if (path[0] != 'M') return nullptr;
        auto* m = new Method;
        adoptAccessor(m);
        return m;
    }
    int32_t getTextPosition() override { return 0; }
    void setTextPosition(int32_t) override {}
    bool getObjectValue(const char*, float*) override { return false; }
    bool setObjectValue(const char*, float) override { return false; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static NullSink sink;
    HB_STD::setLogSink(&sink);
    const std::string text(reinterpret_cast<const char*>(data), size);
    Keywords keywords;
    auto machine = std::make_unique<HB_ScriptMachine>(&keywords);
    // Blocks as the patch reader hands them over: each runs up to its "?>", the next one after it.
    int32_t position = 0;
    for (int block = 0; block < 8 && position < static_cast<int32_t>(text.size()); ++block)
    {
        const int32_t used = machine->runScriptBlock(text.c_str() + position, 1, 0);
        if (used <= 0) break;
        position += used;
    }
    return 0;
}
