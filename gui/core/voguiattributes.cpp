/*
 * Range checks for attribute numbers: both public functions pass Qt's own attribute count to one
 * helper, which accepts 0 up to count - 1.
 */
#include "core/voguiattributes.h"

#include <wexalog.h>
#include <QtCore/qnamespace.h>

namespace {

bool checkAttribute(int attr, int count, const char *tag)
{
    if (attr >= 0 && attr < count)
        return true;
    wexa_warning(tag, "invalid attribute: %d", attr);
    return false;
}

} // namespace

bool vogui_check_widget_attribute(int attr, const char *tag)
{
    return checkAttribute(attr, Qt::WA_AttributeCount, tag);
}

bool vogui_check_app_attribute(int attr, const char *tag)
{
    return checkAttribute(attr, Qt::AA_AttributeCount, tag);
}
