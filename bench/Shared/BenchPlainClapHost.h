#pragma once
// A host that offers no extension: the plug-in's own fall-backs run, as with the plainest hosts.

#include "Platform/clap/ClapCore.h"

namespace benchsupport
{

inline clap_host plainClapHost(const char* name)
{
    clap_host host{};
    host.clap_version = CLAP_VERSION_1_2;
    host.name = name;
    host.vendor = "Quenta3";
    host.url = "";
    host.version = "1.0.0";
    host.get_extension = [](const clap_host*, const char*) -> const void* { return nullptr; };
    host.request_restart = [](const clap_host*) {};
    host.request_process = [](const clap_host*) {};
    host.request_callback = [](const clap_host*) {};
    return host;
}

} // namespace benchsupport
