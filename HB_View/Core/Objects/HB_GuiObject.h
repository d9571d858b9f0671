#pragma once
/* The editor's object base. HB_GuiObject adds to the framework's tree node a 32-byte name, the
   editor window (HB_ViewMan) it belongs to, a per-window object number and the property interface
   through which skin scripts and the GUI editor read and write an object's editable properties.
   Colours, graphics, fonts, controls and undo objects derive from it.

   Ownership (the one exception to "raw pointers borrow"): a node owns its first child and its next
   sibling, so deleting a node deletes its subtree and every sibling after it; unlink a node first
   when only that node is to go. GUI thread only. */

#include "Core/Params/HB_ConstantTables.h"
#include "Core/Objects/HB_Object.h"

#include <cstdint>
#include <cstdio>
#include <string>

class HB_ViewMan;

namespace HB_View_Property
{

enum Type : int32_t
{
    kFloat = 0,
    kInteger = 1, // also a choice when the descriptor has choice names
    kText = 2,
    kBoolean = 3,
};

struct Descriptor
{
    int32_t type = kFloat;
    char name[32] = {};
    const HB_Name32* choices = nullptr; // ended by an empty name; null for plain numbers
    void* value = nullptr;              // borrowed: float, int32_t, char buffer or bool by type
    float min = 0.f;
    float max = 0.f;
    float defaultValue = 0.f;
    float precision = 0.01f;   // 0.01 or more writes two decimals, less five
    int32_t textCapacity = 32; // bytes of a text's buffer, terminator included
};

inline constexpr int kMaxDescriptors = 100;

// One property's descriptor; the name is cut to fit.
Descriptor describe(const char* name, Type type, const HB_Name32* choices, void* value, float min, float max,
                    float defaultValue, float precision);

} // namespace HB_View_Property

class iView_PropertyInterface
{
  public:
    virtual ~iView_PropertyInterface() = default;
    // Fills at most HB_View_Property::kMaxDescriptors descriptors; returns their count.
    virtual int getProperties(HB_View_Property::Descriptor* descriptors) = 0;
};

class HB_GuiObject : public HB_Tree, public iView_PropertyInterface
{
  public:
    static constexpr uint32_t kFlagGuiObject = 0x400;
    static constexpr uint32_t kFlagControl = 0x800;
    static constexpr uint32_t kFlagSelectionA = 0x100000;
    static constexpr uint32_t kFlagNotSaved = 0x200000; // selection flag B: left out of script output
    static constexpr int kMessageDebug = 12;

    explicit HB_GuiObject(HB_ViewMan* viewMan);
    ~HB_GuiObject() override = default;

    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    const char* getName() const override { return mName; }

    virtual void setName(const char* text);
    virtual void setName(const std::string& text);
    void setNumberedName(const char* text); // "%s %d" with the object number
    virtual bool canOutput() { return isOutputEnabled(); }
    virtual void setSelectionFlags(bool a, bool b, bool withSiblings);
    virtual bool getSelectionFlag() const { return (mClassFlags & kFlagSelectionA) != 0; }
    virtual bool isOutputEnabled() const { return (mClassFlags & kFlagNotSaved) == 0; }
    virtual uint32_t getFlags() const { return mClassFlags; }
    virtual void receiveCom(const char* /*subject*/, const char* /*data*/) {}
    virtual void printName();
    virtual HB_ViewMan* getViewMan() const { return mViewMan; }
    virtual int getPropertyDescriptors(HB_View_Property::Descriptor* /*descriptors*/) { return 0; }
    int getProperties(HB_View_Property::Descriptor* /*descriptors*/) override { return 0; }

    int32_t getObjectNumber() const { return mObjectNumber; }

    using HB_Tree::findByName;
    // Depth first from root over its subtree and following siblings; exact name.
    static HB_GuiObject* findByName(HB_Tree* root, const char* text);

  protected:
    void setFlag(uint32_t flag, bool on);

  private:
    char mName[32] = {};
    HB_ViewMan* mViewMan = nullptr; // borrowed: the editor window, which outlives its objects
    int32_t mObjectNumber = 0;
};

namespace HB_View_Property
{

// One line per property that differs from its default (texts always).
void outputProperties(FILE* file, iView_PropertyInterface* object, const char* keyword,
                      const char* ownerKeyword, const char* ownerName, int id);
// Sets one property from its script text; an unknown name changes nothing.
void Property_string(iView_PropertyInterface* object, const char* propertyName, const char* text);

} // namespace HB_View_Property

// Index of text in a choice list, else its decimal value when the whole text is a number, else -1.
int findNameIndex(const HB_Name32* names, const char* text);
