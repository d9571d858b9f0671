#pragma once
/* HB_FilePad: the control type "FilePad", a small square through which the user hands a WAV
   file to the engine: dropped on it, pasted, picked in the file-open panel or chosen from the
   product's Samples folder. The pad never reads the file; it sends the full path as text to the
   text parameter of one of its eight ports (the first bound one that is still empty, else the
   last bound one) and the owning module loads it. One fill colour shows the state: green or red
   while a drag would be accepted or refused, grey once a path was sent, black before.
   GUI thread only. */

#include "Core/Control/HB_ViewControl.h"
#include "Drawing/HB_Colour.h"
#include "Exchange/HB_DragDrop.h"

#include <string>

namespace HB_Clipboard
{
class Clipboard;
}

class HB_FilePad : public HB_ViewControl, public HB_DragDrop::Receiver
{
  public:
    static constexpr int kNumPorts = 8;
    static constexpr int32_t kTextParameterType = 1540;
    static constexpr size_t kPathCapacity = 512;
    static constexpr size_t kMaxPathChars = 510; // longer paths are cut before sending
    static constexpr size_t kLoadedAbove = 9;    // characters a path needs to show as loaded
    enum ColourSlot : int
    {
        kColourBackground,
        kColourAccept,
        kColourReject,
        kColourLoaded,
        kNumColourSlots
    };
    enum GraphicSlot : unsigned
    {
        kGraphicBackground,
        kGraphicAccept,
        kGraphicReject,
        kGraphicLoaded,
        kNumGraphicSlots
    };

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_FilePad(HB_ViewMan* viewMan, const HB_Rect* bounds);

    const char* getTypeName() const override { return "FilePad"; }
    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    int getProperties(HB_View_Property::Descriptor* descriptors) override
    {
        return getPropertyDescriptors(descriptors);
    }
    bool canWriteScript() const override { return true; }
    // Any press shows the pad's menu.
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    void draw(HB_Context* context, const HB_Rect& area) override;

    // --- drops, forwarded from the receiver interface ---
    virtual HB_DragDrop::DropEvaluation evaluateDrop(HB_DragDrop::Session& session) override;
    virtual bool performDrop(HB_DragDrop::Session& session);
    virtual void dragExited(HB_DragDrop::Session& session) override;
    bool handleDrop(HB_DragDrop::Session& session) override { return performDrop(session); }

    // The port the next path goes to.
    int findTargetPort();
    // Sends the WAV file paths of a dropped clipboard in order; true when one was sent.
    bool sendDroppedPaths(HB_Clipboard::Clipboard& clipboard);
    // Sends the path (cut to 510 characters) to the target port.
    void sendPath(const std::string& path);
    // The menu's actions.
    void paste();
    void clear();
    void pickFile();

    const char* getPath() const { return mPath; }
    bool isHovered() const { return mHoverFlag; }
    bool isAccepting() const { return mAcceptFlag; }
    bool usesSampleFolder() const { return mUseSampleFolder; }
    // The fill colour of the current state (straight RGBA).
    void getStateColour(float rgba[4]) const;

  private:
    bool clipboardHoldsWav();

    // GUI thread only.
    bool mHoverFlag = false;        // a drag is over the pad
    bool mAcceptFlag = false;       // that drag would be accepted
    char mPath[kPathCapacity] = {}; // the last path the pad sent
    bool mUseSampleFolder = false;  // property "Use Sampefolder"
    HB_Colour mFill;                // scratch paint of the state colour
};
