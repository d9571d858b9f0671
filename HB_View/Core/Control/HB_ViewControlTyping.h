#pragma once
// Whether a value is being typed into a control: the process's shared typed-value text is not
// empty. Controls that pass keys on to others ask it (HB_ViewControlKeys.cpp keeps the text).

bool HB_ViewControl_isTypingValue();
