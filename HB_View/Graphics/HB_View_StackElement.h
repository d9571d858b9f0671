#pragma once
/* The nodes of a graphic stack (HB_View_StackGraphic): folders that draw their children into an
   off-screen canvas of their own and composite it, and image layers that draw any skin graphic
   (a picture, a shape, an SVG graphic, or a blur or HSV layer that processes what lies below it)
   into their folder's canvas. The first child of a folder is the top layer: a node paints its
   next sibling first, then itself. A node owns its first child and its next sibling. */

#include "Core/Objects/HB_GuiObject.h"
#include "Core/Objects/HB_Rect.h"

#include <cstdio>
#include <memory>

class HB_Context;
class HB_Graphic;
class HB_ViewMan;

// Told about every change of an element (the edit-mode graphic control).
class iView_StackController
{
  public:
    virtual ~iView_StackController() = default;
    virtual void StackHasChanged() = 0;
};

// What the node view (the tree list with visibility eyes) handles.
class HB_ViewNode : public HB_Tree
{
  public:
    virtual bool isListed() { return true; }
    virtual bool isSelected() = 0;
    virtual void setSelected(bool selected) = 0;
    virtual void deselectAll() = 0;
    virtual bool isHidden() = 0;
    virtual void setHidden(bool hidden) = 0;
    virtual HB_Graphic* getIcon() { return nullptr; }
    virtual HB_Rect* getBoundsPointer() = 0;
    virtual void touch() {}
    virtual bool isFolder() { return false; }
    virtual bool isCollapsed() { return false; }
    virtual void setCollapsed(bool) {}
    virtual bool isRenamable() { return false; }
    virtual void setName(const char* name) = 0;
};

class HB_View_StackElement : public HB_ViewNode, public iView_PropertyInterface
{
  public:
    static constexpr int kNameLength = 31;

    HB_View_StackElement();
    ~HB_View_StackElement() override = default;

    const char* getName() const override { return mName; }
    bool isSelected() override { return mSelected; }
    void setSelected(bool selected) override;
    void deselectAll() override;
    bool isHidden() override { return mHidden; }
    void setHidden(bool hidden) override;
    HB_Rect* getBoundsPointer() override { return &mBounds; }
    void setName(const char* name) override; // at most 31 characters kept

    virtual void notifyChanged();
    virtual void moveBy(float dx, float dy);
    virtual void sizeBy(float dw, float dh); // never below 1 x 1
    virtual void paintScreen(HB_Context* target, float value);
    virtual bool hasEditableBounds() { return false; }
    virtual void prepareCanvas(HB_ViewMan*, const HB_Rect&) {}
    void setStackController(iView_StackController* controller) { mController = controller; }
    virtual int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors);
    int getProperties(HB_View_Property::Descriptor* descriptors) override { return getPropertyDescriptors(descriptors); }
    // The element's script lines; stack: the stack's name, id: the element's number.
    virtual void outputProperties(FILE* file, const char* stack, int id) = 0;

    const HB_Rect& getBounds() const { return mBounds; }
    void setBounds(const HB_Rect& bounds) { mBounds = bounds; }
    float getOpacity() const { return mOpacity; }
    void setOpacity(float opacity) { mOpacity = opacity; }
    int getBlendMode() const { return mBlendMode; }
    void setBlendMode(int mode) { mBlendMode = mode; }
    int getId() const { return mId; }
    void setId(int id) { mId = id; }
    HB_View_StackElement* nextElement() const { return static_cast<HB_View_StackElement*>(getNextSibling()); }
    HB_View_StackElement* firstChildElement() const { return static_cast<HB_View_StackElement*>(getFirstChild()); }

  protected:
    // The lines every element writes after its own kind's first line.
    void outputCommonLines(FILE* file, const char* stack, int id);

    HB_Rect mBounds{0.f, 0.f, 100.f, 100.f}; // in the folder's canvas
    iView_StackController* mController = nullptr; // borrowed
    float mOpacity = 100.f;                        // 0..100
    int32_t mBlendMode = 1;                        // 1 "Normal" .. 14 "Erase"
    int32_t mId = 0;                               // the script's element number
    bool mSelected = false;
    bool mHidden = false;
    char mName[kNameLength + 1] = {};
};

class HB_View_StackFolder : public HB_View_StackElement
{
  public:
    HB_View_StackFolder();
    ~HB_View_StackFolder() override;

    bool isFolder() override { return true; }
    bool isCollapsed() override { return mCollapsed; }
    void setCollapsed(bool collapsed) override { mCollapsed = collapsed; }
    bool isRenamable() override { return true; }
    void moveBy(float dx, float dy) override;
    void sizeBy(float dw, float dh) override;
    void paintScreen(HB_Context* target, float value) override;
    void prepareCanvas(HB_ViewMan* viewMan, const HB_Rect& rect) override;
    void outputProperties(FILE* file, const char* stack, int id) override;

    HB_Context* getCanvas() const { return mCanvas.get(); }

  private:
    std::unique_ptr<HB_Context> mCanvas; // made by the first prepareCanvas, kept between paints
    bool mCollapsed = false;
};

class HB_View_StackImage : public HB_View_StackElement
{
  public:
    bool hasEditableBounds() override { return true; }
    void paintScreen(HB_Context* target, float value) override;
    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    void outputProperties(FILE* file, const char* stack, int id) override;
    // graphic: borrowed from the view manager's list, must outlive the image; null leaves the
    // image without picture (never painted). frame: centres the image in it.
    void setGraphic(HB_Graphic* graphic, const HB_Rect* frame);
    HB_Graphic* getGraphic() const { return mGraphic; }

  private:
    HB_Graphic* mGraphic = nullptr; // borrowed
};
