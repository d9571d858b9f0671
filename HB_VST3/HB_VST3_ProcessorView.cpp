// HB_VST3_Processor's editor: one view object per processor, handed out with one more reference
// on every request, and the engine's changes shown in it while it is attached (main thread only).

#include "HB_VST3_Processor.h"
#include "HB_VST3_ViewInterface.h"

#include "Core/Log/HB_STD_Log.h"
#include "Engine/Quenta3_AudioMan.h"
#include "Platform/loader/LazyLibraries.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <cstring>

using namespace Steinberg;

IPlugView* HB_VST3_Processor::createView(const char8* name)
{
    if (!engine || (name && std::strcmp(name, "editor") != 0)) return nullptr;
    if (!LazyLibraries::load())
    {
        HB_STD::debugPrintText("HB_VST3_Processor::createView: " + LazyLibraries::failure());
        return nullptr;
    }
    if (!viewInterface) viewInterface = new HB_VST3_ViewInterface(this);
    viewInterface->addRef();
    return viewInterface;
}

void HB_VST3_Processor::releaseView()
{
    if (!viewInterface) return;
    viewInterface->detachProcessor(); // a host still holding the view finds no processor behind it
    viewInterface->release();
    viewInterface = nullptr;
}

void HB_VST3_Processor::showInEditor(int32_t index)
{
    if (!viewInterface || !viewInterface->isAttached() || std::this_thread::get_id() != mainThread) return;
    viewInterface->extern_setParameter(index, viewInterface->getParameterValue(index), false);
}

void HB_VST3_Processor::presetChangedForEditor()
{
    if (!viewInterface || std::this_thread::get_id() != mainThread) return;
    viewInterface->presentPresetChanged();
    if (viewInterface->isAttached())
        if (HB_ViewMan* viewMan = viewInterface->getViewMan()) viewMan->requestParameterRefresh();
}
