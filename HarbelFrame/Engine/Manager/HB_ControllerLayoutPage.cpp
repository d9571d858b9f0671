#include "Engine/Manager/HB_ControllerLayoutPage.h"

// Out of line, so that each class has one home for its virtual table.
HB_ControllerLayoutParameter::~HB_ControllerLayoutParameter() = default;
HB_ControllerLayoutPageSection::~HB_ControllerLayoutPageSection() = default;
HB_ControllerLayoutPage::~HB_ControllerLayoutPage() = default;
