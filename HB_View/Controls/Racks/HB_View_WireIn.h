#pragma once
/* HB_View_WireIn: a modulation slot's plug ("Wire In"), bound on port 0 to the slot's integer
   source selector. A wire runs from the output "Wire@<name of the selected value>" (or, for a
   clone, from another input of the same source) to this input; connecting or moving a wire only
   sets the selector, the engine routes.

   One input, the boss, has the engine's texts "WireSequence" (port 1) and "WireColorMap" (port 2)
   connected. It lists every wire input of the editor (registered at message 75), writes the clone
   chains ("<key>><clone source key>:" per clone) and the colour map (HB_BoundedStringMap of key
   -> colour index) after each change, and applies them when they arrive from outside (preset,
   undo, host state). Keys are three base-62 characters hashed from the selector's long name and
   its module's name, so stored patches find their wires again.

   HB_View_WireIn.cpp: ports, values, keys, properties, colours, paths and drawing;
   HB_View_WireInBoss.cpp: the boss's list, texts, clone chains, orphans and relinking;
   HB_View_WireInEditing.cpp: mouse and menus. Painting: HB_WirePainting.h; cached "natural"
   pictures: HB_WireCacheUpdater.h. GUI thread only, but for the cached image (see there). */

#include "Controls/Generic/Helpers/HB_BoundedStringMap.h"
#include "Controls/Racks/HB_WireCacheUpdater.h"
#include "Controls/Racks/HB_WirePainting.h"
#include "Core/Control/HB_ViewControl.h"

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

class HB_View_WireOut;
namespace HB_Commands
{
struct NamedCommand;
}

class HB_View_WireIn : public HB_ViewControl
{
  public:
    enum Port : int
    {
        kPortWireParam,
        kPortSequence,
        kPortColours,
        kNumPorts,
    };
    enum ColourSlot : int
    {
        kColourRing,
        kColourInner,
        kColourOuter,
        kColourWire,
        kNumColourSlots,
    };
    static constexpr HB_AOMessage kMessageViewInitialized = 75;
    static constexpr HB_AOMessage kMessageCountWires = 93;
    static constexpr HB_AOMessage kMessageFindWireBoss = 94;
    static constexpr HB_AOMessage kMessageRegisterWire = 95;
    static constexpr HB_AOMessage kMessageMoveWires = 96;
    static constexpr HB_AOMessage kMessageRelinkWire = 97;
    static constexpr HB_AOMessage kMessagePreferencesChanged = 102;
    static constexpr HB_AOMessage kMessageViewRemoved = 200;
    static constexpr HB_AOMessage kMessageControlAdded = 202;
    static constexpr int kCountAll = 99;
    static constexpr int kNumColours = 6;
    static constexpr int kColourMapEntries = 128;
    static constexpr int kOrphanMapEntries = 500;
    static constexpr size_t kMaxSequenceLength = 10000;
    static constexpr double kClickSeconds = 0.25;
    static constexpr const char* kPreferenceSection = "Wire In";

    // What all wire controls of the process share (editor thread only).
    struct Shared
    {
        int colourCounter = 0;
        bool wireEdit = false; // a wire edit of this editor runs: texts set now are its own
        bool cloning = false;
        bool looseEnd = false;
        HB_Wires::WireLook look;
        HB_View_WireIn* lastMenuWire = nullptr; // borrowed: the input last asked for its source menu
    };
    static Shared& shared();

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_WireIn(HB_ViewMan* viewMan, const HB_Rect* bounds);
    ~HB_View_WireIn() override;

    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    const char* getTypeName() const override { return "Wire In"; }
    bool connectParameterPort(int i, const HB_parameter* parameter) override;
    void setParameterValue(int i, const void* value) override;
    void doubleClick(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>* p, uint32_t modifiers) override;
    void timer() override;
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen, const HB_NativeMenuEntry* item) override;
    void draw(HB_Context* context, const HB_Rect& area) override;
    void drawRaised(HB_Context* context, const HB_Rect& area) override;
    void boundsChanged() override { updateWirePath(true); }
    void copyBounds(HB_Rect* out) const override;
    // A wire raised with an end on another wire's path raises that one again, above it.
    void raisedListChanged(const std::vector<HB_ViewControl*>& list, std::vector<HB_ViewControl*>& swapped,
                           bool inserted, bool swapping) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    std::span<const HB_PreferenceHandlerRecord> collectPreferenceHandlers() const override;
    int32_t performEditMenu(vecT<float> point, bool popUp) override;

    void buildSourceMenu(int32_t menu);
    // Boss: relinks the clones of changed, rewrites both texts and sends them.
    void updateWireTexts(HB_View_WireIn* changed);
    void wireColourChanged(HB_View_WireIn* wire);
    void notifyBossAboutWireColourRemoval(HB_View_WireIn* wire);
    HB_View_WireIn* findWireByKey(const std::string& key) const;
    void reSequenceWires();
    void removeOrphanWires();
    void setWireColour(int index);
    void nextWireColour();
    void requestWireCache();
    void updateWirePath(bool recompute);
    void invalidateWire();
    const vec2* getWirePath(int* count) const;
    bool isCacheBusy() const { return mImage.busy.load(); }

    // --- state the tests and the boss read ---
    const std::string& getKey() const { return mKey; }
    int getSelectedIndex() const { return mSelectedIndex; }
    int getColourIndex() const { return mColourIndex; }
    HB_View_WireOut* getSource() const { return mSource; }
    HB_View_WireIn* getCloneSource() const { return mCloneSource; }
    HB_View_WireIn* getBoss() const { return mBoss; }
    bool isManaged() const { return mManaged; }
    const std::vector<HB_View_WireIn*>& getWireList() const { return mWires; }
    const HB_BoundedStringMap* getColourMap() const { return mColourMap.get(); }
    const std::string& getSequenceText() const { return mSequence; }
    const std::vector<std::string>& getValueNames() const { return mValueNames; }
    // The key of a selector's long name and its module's name, before collisions.
    static std::string keyOfHash(uint32_t hash);
    static uint32_t hashNames(const char* parameterName, const char* moduleName);
    bool hasCachedImage();

  private:
    friend class HB_View_WireOut;
    void computeKey();
    void setUpAfterInitialisation();
    void registerWires();
    void findBoss();
    void connectWireParameters();
    void readPreferences();
    void setSelector(float value, bool withUndo);
    void disconnectWithUndo();
    void setColourProperty(int index);
    void clearColourProperty();
    void relink(HB_View_WireIn* sender, HB_View_WireIn* target);
    void sendColourText();
    void showSourceValue(float value);
    HB_View_WireOut* findOutput(const std::string& valueName) const;
    void raise(bool on);
    // The first other wire of the list whose path passes within reach of this wire's first or last
    // point; null for none.
    HB_View_WireIn* findWireUnderAnEnd(const std::vector<HB_ViewControl*>& list) const;
    HB_Rect cacheRect() const;
    HB_Wires::WireColour wireColour() const;
    void paintCachedImage(HB_Context* context);
    void applyStyleItem(int number);
    void createSourceClones();

    // GUI thread only.
    int mMin = 0, mMax = 0, mDefault = 0;
    std::vector<std::string> mValueNames;
    const HB_Commands::NamedCommand* mModulationMenu = nullptr; // borrowed: the product's command list
    int mSelectedIndex = 0;
    HB_View_WireOut* mSource = nullptr;     // borrowed: a control of the tree
    HB_View_WireIn* mCloneSource = nullptr; // borrowed
    HB_View_WireIn* mBoss = nullptr;        // borrowed
    vec2 mStart{0.f, 0.f}, mEnd{0.f, 0.f};
    std::array<vec2, HB_Wires::kMaxInputPathPoints> mPath{};
    int mPathCount = 0;
    std::string mKey;
    bool mSourceMissing = false;
    bool mDraggingFromSource = false;
    bool mBeingDragged = false;
    bool mNeedsResequencing = false;
    bool mManaged = false;
    int mColourIndex = 0;
    std::chrono::steady_clock::time_point mMouseDownTime;
    // the boss's own
    std::vector<HB_View_WireIn*> mWires; // borrowed: every wire input of the editor
    bool mHasSequencePort = false;
    std::string mSequence;  // at most the parameter's size - 1
    size_t mTextCapacity = 0;
    std::unique_ptr<HB_BoundedStringMap> mColourMap;
    // the cache thread writes the picture (under its lock)
    HB_WireImage mImage;
    std::unique_ptr<HB_Context> mShown; // the picture unpacked for painting, kept while its size holds
    uint32_t mShownGeneration = 0;      // the picture's generation mShown holds; 0 none
};
