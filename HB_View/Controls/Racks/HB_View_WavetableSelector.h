#pragma once
/* HB_View_WavetableSelector: which file a wavetable slot (or a modal-resonator profile slot) uses,
   in two lines (folder above, file below), and the choice of another ("WavetableSelector On-Off"
   and "Modal Profile Selector" in skins). A click opens a menu of the product's wavetable (or
   modal-profile) folder as a tree; the listen ports step to the previous or next file or folder.
   The choice goes to the engine as an HB_SampleFileDescriptor on port 0, with the path relative
   to the folder; the engine answers on the same port with the descriptor it uses and reports
   loading progress on port 1.

   The folder trees are process-wide, one per variant, shared by every selector of every editor:
   they are built, rebuilt and read on the GUI thread only (asserted). A scan that finds more than
   120 folders or 8000 files switches every selector to two-part menus (folders, then the files of
   one folder) for the rest of the process. Menus: HB_View_WavetableSelectorMenu.cpp. */

#include "Core/Control/HB_FontControl.h"
#include "Files/HB_SampleFileDescriptor.h"

#include <cstdint>
#include <string>

class HB_FileTree;

class HB_View_WavetableSelector : public HB_FontControl
{
  public:
    enum Port : int
    {
        kPortFile,
        kPortStatus,
        kNumPorts,
    };
    enum ListenPort : int
    {
        kPrevFolder,
        kNextFolder,
        kPrevTable,
        kNextTable,
        kNumListenPorts,
    };
    enum ColourSlot : int
    {
        kColourBackground,
        kColourBorder,
        kColourText,
        kColourBackgroundHilite,
        kColourTextHilite,
        kNumColourSlots,
    };
    static constexpr int32_t kSourceNotFound = 0, kSourceChosen = 2, kSourcePresetFolder = 3, kSourceEmbedded = 6,
                             kSourceModalFile = 7;
    static constexpr int32_t kStateFormula = 3, kStateEmpty = 4, kStateModalEmptied = 5;
    static constexpr int kMaxFolders = 120;
    static constexpr int kMaxFiles = 8000;
    static constexpr size_t kTextSize = 128; // a display line keeps at most 127 bytes
    static constexpr HB_AOMessage kMessageDatabaseNotice = 199;
    static constexpr int32_t kItemKind = 5;
    enum MenuItem : int32_t
    {
        kItemFile = 0,
        kItemRefresh = 2,
        kItemShowFolder = 3,
        kItemUnload = 4,
    };

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    static HB_ViewControl* createModal(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_WavetableSelector(HB_ViewMan* viewMan, const HB_Rect* bounds, bool modal);
    ~HB_View_WavetableSelector() override;

    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    int getPropertyDescriptors(HB_View_Property::Descriptor*) override { return 0; }
    int getProperties(HB_View_Property::Descriptor*) override { return 0; }
    const char* getTypeName() const override;
    void setParameterValue(int i, const void* value) override;
    void listenerValueChanged(int listenPort, const void* value, const HB_PortDescriptor* port) override;
    void doubleClick(const vecT<float>* p, uint32_t modifiers) override { mouseDown(p, modifiers); }
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseEnter(vecT<float> previous, vecT<float> point) override;
    void timer() override;
    bool timerRestsWhileHidden() const override { return true; } // it only polls what it shows
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen, const HB_NativeMenuEntry* item) override;
    void draw(HB_Context* context, const HB_Rect& area) override;
    void setVisible(bool on, uint32_t layerMask = kAllLayers, bool withSiblings = false) override;
    int32_t performEditMenu(vecT<float> point, bool popUp) override;

    // Sends a descriptor for a path relative to the folder when its extension belongs to the variant.
    virtual bool loadFile(const std::string& relativePath);
    virtual void updateDisplayTexts();

    // Steps to the neighbouring file (folder steps skip the current folder), wrapping at the ends.
    void stepFile(bool folderStep, bool backwards);
    // Builds this variant's shared tree when missing, or again when forced.
    void rescanFolder(bool force);
    bool isModal() const { return mModal; }
    const std::string& getFolderText() const { return mFolderText; }
    const std::string& getFileText() const { return mFileText; }
    const std::string& getCurrentPath() const { return mCurrentPath; }
    const HB_SampleFileDescriptor& getDescriptor() const { return mDescriptor; }
    static bool isManyFilesMode();
    // Cuts whole UTF-8 characters from the end of text until it holds at most bytes bytes.
    static void cutUtf8(std::string& text, size_t bytes);

  private:
    HB_FileTree* tree() const;
    std::string folderPath() const;
    bool acceptsExtension(const std::string& extension) const;
    HB_FileTree* currentNode() const;
    void sendDescriptor(const HB_SampleFileDescriptor& descriptor);
    void fitLine(HB_Context* context, std::string& line, float width);
    void buildFileMenu(vecT<float> point);
    void addEntries(HB_FileTree* top, HB_FileTree* current, int32_t menu, bool upperHalf);
    void chooseNode(HB_FileTree* node);

    // GUI thread only.
    HB_SampleFileDescriptor mDescriptor;
    bool mModal;
    std::string mCurrentPath; // absolute; below 512 bytes
    std::string mFolderText, mFileText;
    float mProgress = 0.f;
    bool mFolderChosen = false;
    std::string mChosenFolderPath, mChosenFolderName;
};
