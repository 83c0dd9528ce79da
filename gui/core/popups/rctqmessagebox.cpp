#include "rctqmessagebox.h"

RCTQMessageBox::RCTQMessageBox()
    : WEXAModule("RCTQMessageBox")
{
}

RCTQMessageBox::~RCTQMessageBox() = default;
