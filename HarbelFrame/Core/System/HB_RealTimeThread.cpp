#include "Core/System/HB_RealTimeThread.h"

namespace HB_RealTime
{

namespace
{
// initial-exec: a plug-in loaded with dlopen must not have its first access allocate a TLS block
// on the audio thread
__attribute__((tls_model("initial-exec"))) thread_local Role tRole = Role::kNone;
} // namespace

Role currentRole() noexcept
{
    return tRole;
}

Scope::Scope(Role role) noexcept : mPrevious(tRole)
{
    if (mPrevious == Role::kNone) tRole = role;
}

Scope::~Scope()
{
    tRole = mPrevious;
}

} // namespace HB_RealTime
