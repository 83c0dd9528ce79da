#include "controls/rctqcomboboxmanager.h"

RCTQComboBoxManager::RCTQComboBoxManager()
    : ViewManager("RCTQComboBoxManager")
{
}

RCTQComboBoxManager::~RCTQComboBoxManager() = default;
