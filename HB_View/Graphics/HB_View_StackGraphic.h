#pragma once
/* HB_View_StackGraphic: a skin graphic made of a tree of stack elements (HB_View_StackElement)
   whose root folder, the workbench, is composited into the context it is drawn into. The skin
   script keeps it as a GRAPHIC line of type "stack"; its element lines come in the second pass
   (after every graphic they name is defined) and are read back by setProperty, element by
   element: the element line, Parent, Bounds, then its properties. */

#include "Drawing/HB_Graphic.h"
#include "Graphics/HB_View_StackElement.h"

class HB_View_StackGraphic : public HB_Graphic
{
  public:
    static constexpr int kMaxElements = 1024; // read from a script

    HB_View_StackGraphic(HB_ViewMan* viewMan, int themeNumber);
    ~HB_View_StackGraphic() override;

    // The graphics a GRAPHIC line's type makes: the shapes, "stack", "blur" and "hsv"; null for
    // other types.
    static HB_Graphic* createByType(const char* typeName, HB_ViewMan* viewMan, int themeNumber);

    const char* getTypeName() override { return "stack"; }
    void draw(HB_Context* context, const HB_Rect& rect, HB_Colour* colour1, HB_Colour* colour2, float value,
              float angle, float alpha) override;
    void outputClosing(FILE* file) override;
    void setProperty(const char* name, int id, const char* value) override;

    void paintWorkbench(HB_Context* context, const HB_Rect& rect, float value);
    void setWorkbenchBounds(const HB_Rect& rect);
    HB_View_StackElement* getSelectedElement();
    void addElement(HB_View_StackElement* element); // owned by the tree from here
    void setWorkbench(HB_View_StackFolder* folder);  // owned from here
    HB_View_StackElement* getWorkbench() const { return mWorkbench; }
    void setNumFrames();
    void bake();

  private:
    void readElementLine(const char* name, int id, const char* value);
    void readElementProperty(const char* name, int id, const char* value);

    HB_View_StackElement* mWorkbench = nullptr; // owned: the root of the tree
    HB_Rect mBounds;                            // (0, 0, w, h) of the last setWorkbenchBounds
    int32_t mReadingId = 0;
    HB_View_StackElement* mReadingElement = nullptr; // owned while it has no parent and is not the workbench
    int32_t mElementsRead = 0;
};
