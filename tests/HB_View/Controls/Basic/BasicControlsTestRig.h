#pragma once
// The basic controls' rig: a parameter table behind a headless view manager, controls placed as
// play-mode top controls, user actions through the view manager's entry points on the control,
// and what reached the bridge (values, gestures, engine commands) and the undo history.

#include "Core/Objects/HB_UndoObject.h"
#include "Drawing/HB_Graphic.h"
#include "Support/NativeMenuRig.h"
#include "Support/ViewCoreTestRig.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Undo/HB_UndoHistory.h"

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace basiccontrolstest
{

class BasicBridge : public viewcoretest::TableBridge
{
  public:
    // Controls hold pointers into the table: it never moves, even when a test adds more later.
    BasicBridge()
    {
        parameters.reserve(1024);
        values.reserve(1024);
    }
    void setParameterGesture(int32_t index, bool begin) override { gestures.emplace_back(index, begin); }
    void sendInterComMessage(const char* addressee, const char* subject, const char* data) override
    {
        commands.emplace_back(addressee ? addressee : "", subject ? subject : "", data ? data : "");
    }
    const void* getParameterValue(int32_t index) override
    {
        const auto found = std::find_if(texts.begin(), texts.end(), [index](const auto& t) { return t.first == index; });
        return found != texts.end() ? found->second.c_str() : TableBridge::getParameterValue(index);
    }
    // Parameters of the unit kUnitCustom name their whole values from valueNames.
    HB_ValueToString::ValueString getCustomValueString(int32_t index, float value, int32_t alternative) override
    {
        const auto found = valueNames.find(index);
        if (found == valueNames.end()) return TableBridge::getCustomValueString(index, value, alternative);
        const HB_parameter* p = getParamInfo(index, false);
        const auto i = static_cast<size_t>(value - p->minValue);
        return {i < found->second.size() ? found->second[i] : "?", "", "{value} {unit}"};
    }
    int32_t addNamedList(const char* name, std::vector<std::string> names, float value = 0.f)
    {
        HB_parameter p(name, name, k_int, kUnitCustom, 0.f, static_cast<float>(names.size()) - 1.f, 0.f);
        const int32_t id = add(p, 1, value);
        valueNames[id] = std::move(names);
        return id;
    }
    std::map<int32_t, std::vector<std::string>> valueNames;
    std::vector<std::pair<int32_t, bool>> gestures;
    std::vector<std::tuple<std::string, std::string, std::string>> commands;
    std::vector<std::pair<int32_t, std::string>> texts;
};

inline HB_parameter floatRange(const char* name, float minimum, float maximum, float defaultValue = 0.f)
{
    HB_parameter p(name, name, k_float, kUnitGeneric, minimum, maximum, defaultValue);
    p.flags |= kParamFlagAutomatable;
    return p;
}

inline HB_parameter intRange(const char* name, float minimum, float maximum, float defaultValue = 0.f)
{
    return HB_parameter(name, name, k_int, kUnitGeneric, minimum, maximum, defaultValue);
}

// A skin graphic that records where and at which frame it is asked to draw.
class FrameRecordingGraphic : public HB_Graphic
{
  public:
    explicit FrameRecordingGraphic(HB_ViewMan* viewMan) : HB_Graphic(viewMan, 0) {}
    void draw(HB_Context*, const HB_Rect& rect, HB_Colour*, HB_Colour*, float value, float, float) override
    {
        calls.emplace_back(rect, value);
    }
    std::vector<std::pair<HB_Rect, float>> calls;
};

inline std::tuple<float, float, float, float> rectOf(const HB_Rect& r)
{
    return {r.x, r.y, r.w, r.h};
}

struct Rig
{
    Rig() = default;
    void start()
    {
        bridge.publish();
        viewMan = std::make_unique<HB_ViewMan>(&bridge, 0, nullptr);
        viewMan->registerControls();
    }
    template <class Control> Control* make(HB_Rect bounds = {0.f, 0.f, 48.f, 48.f})
    {
        if (!viewMan) start();
        auto* control = new Control(viewMan.get(), &bounds);
        viewMan->addTopControl(control, false);
        control->setEditFlags(0);
        control->setVisible(true);
        return control;
    }
    const HB_parameter* info(int32_t id) { return bridge.getParamInfo(id, false); }
    float value(int32_t id) { return bridge.values[static_cast<size_t>(id)]; }
    // A value from the host: the engine holds it, then the editor hears of it.
    void hostSets(int32_t id, float v)
    {
        bridge.values[static_cast<size_t>(id)] = v;
        bridge.extern_setParameter(id, &v, false);
    }

    // A press, moves and release as the view manager hands them on.
    static void drag(HB_ViewControl* control, vecT<float> from, std::initializer_list<vecT<float>> moves,
                     uint32_t modifiers = 0)
    {
        if (!control->handleMouseDown(&from, modifiers)) return;
        vecT<float> last = from;
        for (vecT<float> p : moves)
        {
            control->handleMouseDrag(&p, modifiers);
            last = p;
        }
        control->handleMouseUp(&last, modifiers);
    }
    std::vector<std::string> undoNames() const
    {
        std::vector<std::string> names;
        for (const HB_UndoObject* u = viewMan->getUndo().getHistory(); u; u = u->next())
            names.emplace_back(u->getName());
        return names;
    }

    BasicBridge bridge;
    std::unique_ptr<HB_ViewMan> viewMan;
};

} // namespace basiccontrolstest
