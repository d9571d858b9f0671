// A headless editor for the controls' fuzz targets: every built-in control type, a parameter table
// that keeps data blocks as bytes (as the engine keeps a block parameter), a "root" control and a
// window context without a display. The controls' tests use the fuller rig; this one links no test
// framework.
#pragma once

#include "Drawing/HB_X11_Context.h"
#include "FuzzEditorBox.h"
#include "Support/ViewCoreTestRig.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fuzzeditor
{

class BlockBridge : public viewcoretest::TableBridge
{
  public:
    // A block parameter of maxValue bytes, zeroed; returns its index.
    int32_t addBlock(const HB_parameter& p, int32_t module)
    {
        const int32_t index = add(p, module, 0.f);
        blocks[index].assign(static_cast<size_t>(p.maxValue), 0);
        return index;
    }
    const void* getParameterValue(int32_t index) override
    {
        const auto found = blocks.find(index);
        return found != blocks.end() ? found->second.data() : TableBridge::getParameterValue(index);
    }
    void view_setParameter(int32_t index, const void* value) override
    {
        const auto found = blocks.find(index);
        if (found == blocks.end())
        {
            TableBridge::view_setParameter(index, value);
            return;
        }
        if (value) std::memcpy(found->second.data(), value, found->second.size());
        HB_View_Interface::view_setParameter(index, value);
    }

    std::map<int32_t, std::vector<uint8_t>> blocks;
};

class Editor
{
  public:
    // The bridge is borrowed and outlives the editor; its table is published here.
    Editor(BlockBridge& bridge, const std::string& skin, int width, int height) : mContext(width, height)
    {
        bridge.publish();
        mViewMan = std::make_unique<HB_ViewMan>(&bridge, 0, nullptr);
        mViewMan->registerControls();
        const HB_Rect bounds{0.f, 0.f, static_cast<float>(width), static_cast<float>(height)};
        mRoot = new fuzzbox::FuzzBox(mViewMan.get(), &bounds);
        mRoot->setName("root");
        mViewMan->addTopControl(mRoot, false);
        mViewMan->setContext(&mContext);
        read(skin);
    }
    ~Editor()
    {
        mViewMan->beforeDelete();
        mViewMan->setContext(nullptr);
    }
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    // Skin lines read as the editor reads its skin, then left edit mode as it does.
    void read(const std::string& skin)
    {
        mViewMan->loadScriptText(skin.data(), static_cast<int64_t>(skin.size()), true);
        mViewMan->setEditMode(false);
        mViewMan->updateTimerChain();
    }
    template <class T> T* control(const char* name)
    {
        return dynamic_cast<T*>(HB_GuiObject::findByName(mRoot, name));
    }
    void paint()
    {
        mViewMan->addDirtyRect(nullptr);
        mViewMan->drawDirtyRegions(nullptr);
    }
    HB_ViewMan& viewMan() { return *mViewMan; }

  private:
    HB_X11_Context mContext; // destroyed after the view manager that draws into it
    std::unique_ptr<HB_ViewMan> mViewMan;
    HB_ViewControl* mRoot = nullptr; // owned by the view manager's top list
};

} // namespace fuzzeditor
