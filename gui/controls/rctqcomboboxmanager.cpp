#include "rctqcomboboxmanager.h"

RCTQComboBoxManager::RCTQComboBoxManager()
    : ViewManager("RCTQComboBoxManager")
{
}

RCTQComboBoxManager::~RCTQComboBoxManager() = default;
