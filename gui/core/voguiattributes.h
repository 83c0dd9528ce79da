#ifndef VOGUIATTRIBUTES_H
#define VOGUIATTRIBUTES_H

#include "voguiglobal.h"

// Attribute numbers that come from scripts. Qt keeps widget attributes in a
// fixed-size bit array and application attributes in a bit mask, so a number
// outside Qt's range must never reach it. Each check logs
// "invalid attribute: %d" under tag and answers false for such a number.
bool vogui_check_widget_attribute(int attr, const char *tag);
bool vogui_check_app_attribute(int attr, const char *tag);

#endif // VOGUIATTRIBUTES_H
