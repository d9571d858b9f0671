#pragma once
/* The control registry: which control types skin scripts may name, with their default size,
   factory, place in the edit-mode "create control" menu and instance size, and the value-to-text
   converters controls can be told to use. One registry per process, shared by every open editor:
   the first view manager creates it, the last one to close releases it. Registration is
   first-wins and name lookups are exact (case-sensitive). GUI thread only, no lock. */

#include "Core/Objects/HB_Rect.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class HB_ViewControl;
class HB_ViewMan;

namespace HB_ValueToString
{
class Converter;
}

using HB_ControlFactory = HB_ViewControl* (*)(HB_ViewMan* viewMan, const HB_Rect* bounds);

enum HB_ControlMenuCategory : uint32_t
{
    kMenuFirstGroup = 0,
    kMenuSecondGroup = 1,
    kMenuBrowsing = 2,
    kMenuCurvesAndGraphs = 3,
    kMenuLayout = 4,
    kMenuGridAndRack = 5,
    kMenuOther = 6,
    kMenuUIEditor = 7,
};

// Every control class has one as static class data; its name doubles as the class's type name.
struct HB_ControlTypeInfo
{
    char name[32];
    float defaultWidth;
    float defaultHeight;
    uint32_t flags; // 0x0, 0x1100 or 0x1700: carried, not interpreted here
    HB_ControlFactory factory;
    HB_ControlTypeInfo* next = nullptr; // the registry's list
    uint32_t instanceSize = 0;
    uint32_t menuCategory = 0;
};

class HB_View_ControlsRegistrar
{
  public:
    static HB_View_ControlsRegistrar* getInstance();
    static void releaseInstance();
    static int32_t getInstanceCounter();

    virtual ~HB_View_ControlsRegistrar();

    void registerControlType(const HB_ControlTypeInfo& classRecord, uint32_t instanceSize, uint32_t category);
    HB_ControlTypeInfo* findControlTypeInfo(const char* typeName);
    const HB_ControlTypeInfo* getFirstTypeInfo() const { return mFirst; }
    // Takes ownership; a converter of a registered name is destroyed.
    void registerValueToString(HB_ValueToString::Converter* converter);
    HB_ValueToString::Converter* findValueToString(const char* name);
    std::vector<HB_ValueToString::Converter*> getValueToStringObjects() const;

  private:
    HB_View_ControlsRegistrar() = default;

    HB_ControlTypeInfo* mFirst = nullptr; // owned list, tracked allocations, registration order
    // the list's records by name: every control a skin creates, counts or clones looks its type up
    std::unordered_map<std::string, HB_ControlTypeInfo*> mByName;
    std::vector<std::unique_ptr<HB_ValueToString::Converter>> mConverters;
};
