#pragma once
/* HB_AudioObjectMethod: the common base of the script methods that modules offer.

   A script calls a module method by an object path ("Grid.setCell(1, 2, 3, 0, 0, 0)",
   "Osc[2].reset()"). The keyword manager asks the first module of the path for a method object
   (HB_AudioObject::createScriptMethod with the path's remaining components), stores every module
   the path names as a target, and hands the object to the compiler; the machine fills the
   arguments and calls it. A call reaches one target, picked by the path's index (index value 0):
   1-based, 0 or below the first, beyond the count the last. The keyword manager owns the object. */

#include "Script/HB_ScriptObjectAccess.h"

#include <cstdint>

class HB_AudioObject;

class HB_AudioObjectMethod : public HBM_ObjectMethod
{
  public:
    static constexpr int kMaxTargets = 8;

    // filled by the keyword manager when it resolves the path
    HB_AudioObject* targets[kMaxTargets] = {};
    int32_t targetCount = 0;

    virtual int32_t call() = 0;    // an integer method's call
    virtual float callFloat() = 0; // a float method's call
    float invokeFloat(HB_ScriptMachine&) override { return callFloat(); }
    int32_t invokeInt(HB_ScriptMachine&) override { return call(); }

    // The target the index selects; none without targets.
    HB_AudioObject* getTarget() const;
    // Adds a target (none, or more than kMaxTargets, is refused); false when refused.
    bool addTarget(HB_AudioObject* module);

  protected:
    // Sets the signature: the result letter, then one letter per argument.
    void setSignature(const char* letters);
};
