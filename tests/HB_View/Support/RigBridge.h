#pragma once
// The editor rigs' parameter table (headless and on a display): what the editor sent to the host,
// every value and the gestures as "begin <name>" / "end <name>".

#include "Support/ViewCoreTestRig.h"

#include <string>
#include <vector>

class RigBridge : public viewcoretest::TableBridge
{
  public:
    void setParameterGesture(int32_t index, bool begin) override;

    int32_t indexOf(const char* parameterName) const; // -1 when the table has none of that name
    std::vector<std::string> gestures;
};
