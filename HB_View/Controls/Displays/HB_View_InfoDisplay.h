#pragma once
/* HB_View_InfoDisplay: the editor's status display, control type "InfoDisplay". It shows the view
   manager's info records (what is hovered or edited, 3 s after each commit), a drag's two hint
   texts, the progress of a long operation (kept 6 s after it ends) and otherwise the current
   preset's name in a big font that shrinks to fit, with a faint label of an older compatibility
   mode. A click opens its menu (presets, "Init", MIDI-learn settings, channel layouts, modes); its
   two button actions load the initial state; a preset file dropped on it loads.

   HB_View_InfoDisplay.cpp holds messages, timer and drawing; HB_View_InfoDisplayMenus.cpp the click
   menu, the actions, the initial state, preset drops and the GUI editor's items. GUI thread only; the
   progress is shared with the worker that reports into it and only read here. */

#include "Controls/Modulation/View_ButtonAction.h"
#include "Core/Control/HB_FontControl.h"
#include "Exchange/HB_DragDrop.h"
#include "Model/HB_ValueToString.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ModulePresetList;

namespace HB_DisplayInfo
{
class Progress;
}

class HB_View_InfoDisplay : public HB_FontControl,
                            public View_AbstractButtonActionProvider,
                            public HB_DragDrop::Receiver
{
  public:
    enum Port : int
    {
        kPortMode,      // "integer": compatibility mode, its maximum is the native one
        kPortLearnMode, // "MIDILearnMode"
        kPortLearnType, // "MIDILearnType"
        kPortPages,     // "Display PAGES"
        kNumPorts,
    };
    enum ColourSlot : int
    {
        kColourBackground,
        kColourBorder,
        kColourText,
        kColourProgressBar,
        kColourProgressText,
        kNumColourSlots,
    };
    static constexpr HB_AOMessage kMessageRecord = 61, kMessageHints = 62, kMessageProgress = 63,
                                  kMessagePresetName = 64, kMessageRefresh = 71;
    static constexpr std::chrono::nanoseconds kRecordShown{3'000'000'000};
    static constexpr std::chrono::microseconds kProgressKept{6'000'000};
    static constexpr int32_t kStartupTicks = 10, kModePollTicks = 50;
    static constexpr uint32_t kShowParameterInfo = 1, kShowEditInfo = 2;

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_InfoDisplay(HB_ViewMan* viewMan, const HB_Rect* bounds);
    // The two "init plugin state" actions; the factory adds them right after construction.
    void addInitActions();
    ~HB_View_InfoDisplay() override;

    const char* getTypeName() const override { return "InfoDisplay"; }
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    int getProperties(HB_View_Property::Descriptor* descriptors) override
    {
        return getPropertyDescriptors(descriptors);
    }
    bool connectParameterPort(int i, const HB_parameter* parameter) override;
    View_AbstractButtonActionProvider* getButtonActionProvider() override { return this; }
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    void mouseWheel(int, int, uint32_t, const vecT<float>*, int) override {}
    bool mouseEnter(vecT<float> previous, vecT<float> point) override;
    void timer() override;
    // Shown, its timer rests while it has nothing to count down or poll: no record shown for a
    // while, no start-up wait, no progress, no mode port; a message that starts one wakes it.
    bool timerRestsWhileShown() const override { return mTimerIdle; }
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                            const HB_NativeMenuEntry* item) override;
    void draw(HB_Context* context, const HB_Rect& area) override;
    void setVisible(bool on, uint32_t layerMask = kAllLayers, bool withSiblings = false) override;
    HB_ViewControl* getControlInPoint(const vecT<float>* p, bool relative, HB_ViewControl* best) override;
    void outputProperties(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    int32_t performEditMenu(vecT<float> point, bool popUp) override;
    std::string getProviderName() override { return getName(); }
    std::string getProviderTypeName() override { return "InfoDisplay"; }

    // --- menus and actions (HB_View_InfoDisplayMenus.cpp) ---
    void addEditMenuItems(HB_Menu::Menu* menu);
    // Loads the initial state through the engine, as one undo step.
    void initPluginState();
    // Asks first; only OK loads.
    void initPluginStateWithConfirm();
    // A preset file dropped on the display loads, or is copied into the list's selected file
    // folder and loads from there.
    HB_DragDrop::DropEvaluation evaluateDrop(HB_DragDrop::Session& session) override;
    bool handleDrop(HB_DragDrop::Session& session) override;

    // --- what is shown ---
    bool isShowingRecord() const { return mShowingRecord; }
    int32_t getShownRecordIndex() const { return mShownRecord; }
    const std::string& getPresetName() const { return mPresetName; }
    bool hasProgress() const { return mProgress != nullptr; }
    // The progress line as drawn: "2/3:text" with several steps, the text alone otherwise.
    std::string getProgressLine() const;
    std::string getPercentText() const;
    // The mode label drawn while idle; empty when none is drawn.
    std::string getModeLabel() const;
    float getNameScale() const { return mNameScale; }
    uint32_t getInfoTypeMask() const { return mInfoTypeMask; }
    const std::string& getHintText() const { return mHintText; }
    const std::string& getHintSecondText() const { return mHintSecondText; }
    static bool isNameShown(const std::string& name);

  protected:
    // The clocks, overridden by tests.
    virtual std::chrono::steady_clock::time_point steadyNow() const
    {
        return std::chrono::steady_clock::now();
    }
    virtual std::chrono::system_clock::time_point systemNow() const
    {
        return std::chrono::system_clock::now();
    }

  private:
    HB_View_Interface* bridge() const;
    void readCurrentMode();
    void pollProgress();
    void chooseNameScale(HB_Context* context, float width);
    void drawProgress(HB_Context* context, const HB_Rect& b);
    void drawHints(HB_Context* context, const HB_Rect& b);
    void drawRecord(HB_Context* context, const HB_Rect& b);
    void drawIdle(HB_Context* context, const HB_Rect& b);
    void connectByName(int port, const char* parameterName);
    void adoptCurrentPresetName();
    float valueOf(const char* parameterName, float fallback);
    bool addLearnMenu(HB_Menu::Menu& menu, uint32_t modifiers);
    void addPresetItems(HB_Menu::Menu& menu);
    void addChannelItems(HB_Menu::Menu& menu);
    void addModeItems(HB_Menu::Menu& menu);
    std::string stateText() const;
    // The preset list a drop goes to: "Presets" with a database that takes writes; null otherwise.
    ModulePresetList* dropList() const;
    // The one dragged item the list could take, or null.
    HB_Clipboard::Item* droppedPreset(HB_DragDrop::Session& session, ModulePresetList& list) const;

    std::string mPresetName;
    std::chrono::steady_clock::time_point mShownSince{};
    bool mShowingRecord = true;
    int32_t mStartupCountdown = kStartupTicks;
    uint32_t mInfoTypeMask = 0xFFFF;
    int32_t mShownRecord = 1;
    bool mChannelMode = false;
    int32_t mModeMaximum = 0;
    int32_t mCurrentMode = 0;
    int32_t mModePollCountdown = 0;
    bool mTimerIdle = false; // as the last tick found: nothing for the timer until a message wakes it
    void wakeTimer();
    std::vector<std::string> mModeTexts;
    std::vector<HB_ValueToString::ValueName> mLearnModeTexts, mLearnTypeTexts;
    float mBigFontScale = 2.4f;
    float mTopOffset = 0.05f;
    float mBottomOffset = 0.5f;
    float mBigOffset = -0.1f; // written back; not used in drawing
    bool mNameChanged = false;
    float mNameScale = 1.f;
    std::string mHintText, mHintSecondText;
    std::shared_ptr<HB_DisplayInfo::Progress> mProgress; // shared with the reporting worker
    std::chrono::system_clock::time_point mProgressDoneAt{};
    bool mProgressDoneSeen = false;
    std::string mProgressText;
    float mProgressPercent = 0.f;
    int32_t mProgressSteps = 0, mProgressStep = 0;
    bool mMiddleGuide = false;
};

// The info display's button actions "InfoDisplay:init plugin state" and "...confirm"; each keeps
// its display, which owns it.
class HB_View_InfoDisplay_InitPluginStateAction : public View_ButtonAction
{
  public:
    explicit HB_View_InfoDisplay_InitPluginStateAction(HB_View_InfoDisplay* display)
        : View_ButtonAction(display, "init plugin state", true), mDisplay(display)
    {
    }
    void executeAction(View_ButtonActionClient*) override { mDisplay->initPluginState(); }

  private:
    HB_View_InfoDisplay* mDisplay; // borrowed: the owner
};

class HB_View_InfoDisplay_InitPluginStateActionWithConfirm : public View_ButtonAction
{
  public:
    explicit HB_View_InfoDisplay_InitPluginStateActionWithConfirm(HB_View_InfoDisplay* display)
        : View_ButtonAction(display, "init plugin state confirm", true), mDisplay(display)
    {
    }
    void executeAction(View_ButtonActionClient*) override { mDisplay->initPluginStateWithConfirm(); }

  private:
    HB_View_InfoDisplay* mDisplay; // borrowed: the owner
};
