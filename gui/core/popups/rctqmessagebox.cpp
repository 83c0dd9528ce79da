#include "core/popups/rctqmessagebox.h"

RCTQMessageBox::RCTQMessageBox()
    : WEXAModule("RCTQMessageBox")
{
}

RCTQMessageBox::~RCTQMessageBox() = default;
