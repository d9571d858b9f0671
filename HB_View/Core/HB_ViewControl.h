#pragma once
/* HB_ViewControl: the base of every control of an editor window. A control owns a fixed set of
   ports; each port may show one engine parameter through the editor's parameter bridge
   (HB_View_Interface, reached through the view manager).

   Two value roads, never mixed: a value from the host or the engine enters a port through
   setParameterValue and goes nowhere else; only a user's edit calls setAndSendParameterValue,
   which quantises the value, sends it to the bridge and shows it. Values of numeric ports are
   floats (integer and option values are whole floats).

   A port whose exec list is not empty hands itself to the view manager whenever its value is set
   (addParameterPortExec); from another thread that goes through the view manager's lock-free
   ring, so a dying control takes its ports out of the ring. GUI thread only otherwise. */

#include "Core/HB_GuiObject.h"
#include "Core/HB_Rect.h"
#include "ViewMan/HB_Exec.h"

#include <cstdint>
#include <functional>
#include <vector>

class HB_Colour;
class HB_Context;
class HB_ViewControl;
struct HB_parameter;

namespace HB_ValueToString
{
class Converter;
}

// Static class data: one port (or listen port) of a control class.
struct HB_PortDescriptor
{
    int32_t index;
    char name[32];
    int32_t numKinds;
    const int32_t* kinds; // accepted parameter type words
};

struct HB_ControlPort
{
    const HB_PortDescriptor* descriptor = nullptr; // static class data
    HB_ViewControl* owner = nullptr;
    const HB_parameter* parameter = nullptr; // borrowed from the engine's tables
    int32_t moduleOffset = 0;
    uint32_t notifyCount = 0; // listen ports linked to this port
    const HB_ValueToString::Converter* converter = nullptr; // borrowed from the control registry
    float value = 0.f;
    std::vector<HB_Exec::Task> execs; // keyed by the registering object
};

class HB_ViewControl : public HB_GuiObject
{
  public:
    using Port = HB_ControlPort;
    using PortDescriptor = HB_PortDescriptor;

    struct ListenLink
    {
        const HB_PortDescriptor* providerPort; // its index names the provider's port
        HB_ViewControl* provider;
    };

    // Object flags.
    static constexpr uint32_t kFlagTimer = 0x80000;
    static constexpr uint32_t kFlagDisplay = 0x800000;
    // Edit flags.
    static constexpr uint32_t kEditMode = 0x10000;
    static constexpr uint32_t kEditDisposal = 0x1000000;

    // Parameter kinds (type words).
    static constexpr int32_t kKindInt = 0, kKindFloat = 1, kKindContinuous = 2, kKindMeter = 3, kKindOption = 5,
                             kKindComplexSpecial = 260;
    static constexpr int32_t kMessagePortValue = 54;
    static constexpr int32_t kMessageControlGone = 39;

    HB_ViewControl(HB_ViewMan* viewMan, const HB_Rect* bounds);
    ~HB_ViewControl() override;

    virtual const char* getTypeName() const = 0;

    // Called by every control class's constructor after the base constructor.
    void setup(uint32_t flags, int numPorts, const HB_PortDescriptor* ports, unsigned numListenPorts,
               const HB_PortDescriptor* listenPorts, int numColours, const HB_Name32* colourNames,
               unsigned numGraphics, const HB_Name32* graphicNames, bool timer);

    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;

    // --- ports ---
    virtual bool connectParameterPort(int i, const HB_parameter* parameter);
    virtual void reassignPorts(int moduleIndex, bool withSiblings);
    virtual int getNumPorts() const { return static_cast<int>(mPorts.size()); }
    virtual const HB_PortDescriptor* getPortDescriptor(int i) const;
    virtual Port* findPort(const char* name);
    virtual Port* getPort(int i);
    virtual void changePortNotifyCount(int i, bool add);
    virtual const void* getPortParameterValue(int i);
    virtual float* getPortValuePointer(int i);
    virtual void setParameterValue(int i, const void* value);
    virtual void setAndSendParameterValue(int i, const void* value);
    virtual void sendParameterValue(int i, const void* value);
    virtual void showParameterValue(int i, const void* value);
    virtual float quantiseValue(int i, int direction, float value);
    virtual float getValue(int i);
    virtual float getMinValue(int i);
    virtual float getMaxValue(int i);
    virtual const HB_parameter* getParamInfo(int i);

    static void addPortExec(Port& port, HB_Exec::Task task);
    static void removePortExec(Port& port, uint64_t key);
    static HB_Exec::Task* findPortExec(Port& port, uint64_t key);

    // --- listen ports ---
    virtual unsigned getNumListenPorts() const { return static_cast<unsigned>(mListenLinks.size()); }
    virtual const HB_PortDescriptor* getListenPortDescriptor(int i) const;
    virtual int findListenPort(const char* name) const;
    virtual void setListenPortLink(int i, ListenLink* link); // link borrowed from the caller
    virtual void listenerValueChanged(int /*listenPort*/, const void* /*value*/, const HB_PortDescriptor*) {}

    // --- handlers ---
    using MessageHandler = std::function<void(HB_Object* sender, int32_t value, void* data)>;
    using PreferenceHandler = std::function<void(const char* value)>;
    void registerMsgHandler(HB_AOMessage message, MessageHandler handler);
    void registerPrefHandler(const char* name, PreferenceHandler handler);
    virtual void callPreferenceHandler(const char* name, const char* value);
    virtual bool hasPreferenceHandler(const char* name) const;

    // --- timer and display chains ---
    virtual void timer() {}
    virtual bool isTimerActive() const { return (getFlags() & kFlagTimer) != 0; }
    virtual void setTimerActive(bool on);
    // Depth first from first (children, then following siblings), linked through timerNext.
    static void collectTimerChain(HB_ViewControl* first, HB_ViewControl**& linkCursor);
    static void collectDisplayChain(HB_ViewControl* first, HB_ViewControl**& linkCursor);
    static void runTimerChain(HB_ViewControl* first);
    HB_ViewControl* getTimerNext() const { return mTimerNext; }
    HB_ViewControl* getDisplayNext() const { return mDisplayNext; }

    // --- geometry, hierarchy, drawing (the parts the view manager needs) ---
    virtual const HB_Rect& getBounds() const { return mBounds; }
    virtual void setBounds(const HB_Rect& bounds) { mBounds = bounds; }
    // Links the child as the last child; a null parent makes it a top-level control.
    virtual void addChildControl(HB_ViewControl* child);
    virtual void setLabelText(const char* /*text*/) {} // the caption label's text
    virtual void invalidate();
    virtual void draw(HB_Context* /*context*/, const HB_Rect& /*area*/) {}
    // Draws this control, then (withChildren) its children, then (withSiblings) its siblings.
    virtual void drawHierarchy(HB_Context* context, const HB_Rect& area, bool withChildren, bool withSiblings);
    virtual bool isVisible() const { return mVisible; }
    virtual void setVisible(bool visible) { mVisible = visible; }
    virtual bool isEnabled() const { return mEnabled; }
    virtual void setEnabled(bool on);
    virtual uint32_t getEditFlags() const { return mEditFlags; }
    virtual void setEditFlags(uint32_t flags) { mEditFlags = flags; }
    virtual uint32_t getMouseModifiers() const { return mMouseDownModifiers; }
    int32_t getRedrawCount() const { return mRedrawCount; }
    HB_Colour* getColour(int slot) const;

  protected:
    void setObjectFlag(uint32_t flag, bool on) { setFlag(flag, on); }

  private:
    enum class HandlerKind
    {
        Preference = 1,
        Message = 2,
    };
    struct MsgEntry
    {
        HandlerKind kind;
        HB_AOMessage message;
        std::string preference;
        MessageHandler onMessage;
        PreferenceHandler onPreference;
    };

    bool isConnected(int i) const;
    bool isNumeric(int i) const;
    bool checkPortIndex(int i, const char* operation) const;
    class HB_View_Interface* bridge() const;

    // GUI thread only, like everything the control holds.
    int32_t mRedrawCount = 0;
    HB_Rect mBounds;
    bool mVisible = false;
    bool mEnabled = true;
    bool mTimerVisiting = false;
    uint32_t mEditFlags = kEditMode;
    uint32_t mMouseDownModifiers = 0;
    HB_ViewControl* mTimerNext = nullptr;   // borrowed: the view manager's timer chain
    HB_ViewControl* mDisplayNext = nullptr; // borrowed: the display chain
    std::vector<Port> mPorts;               // sized once in setup
    const HB_PortDescriptor* mListenPortDescriptors = nullptr;
    std::vector<ListenLink*> mListenLinks; // borrowed from the listening side's caller
    std::vector<HB_Colour*> mColours;      // borrowed from the view manager's colour tree
    std::vector<MsgEntry> mHandlers;
};
