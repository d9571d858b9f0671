#pragma once
/* The bundle's VST3 face: GetPluginFactory (one class, the synthesizer as combined processor and
   controller) and the module hooks that Linux hosts call around it (ModuleEntry after dlopen,
   ModuleExit before dlclose; calls counted). Nothing else leaves the bundle but the two block
   entries of HB_VST_base.h and HB_VST3_Processor. */

#include "Platform/vst3/Vst3Interfaces.h"

extern "C"
{
    __attribute__((visibility("default"))) Steinberg::IPluginFactory* GetPluginFactory();
    __attribute__((visibility("default"))) bool ModuleEntry(void* handle);
    __attribute__((visibility("default"))) bool ModuleExit();
}

// ModuleEntry calls minus ModuleExit calls (tests).
int HB_VST3_moduleEntryCount();
// The class info as registered (cid, category, names, version).
const Steinberg::PClassInfo2& HB_VST3_classInfo();
