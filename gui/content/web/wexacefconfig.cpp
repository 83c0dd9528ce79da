/*
 * Ignores what it is given: the short initialize() passes a default WebConfig to the long one, so
 * both give the same fixed answer.
 */
#include "content/web/wexacefconfig.h"

void WEXACefConfig::addCefSwitch(const QString &, const QString &) {}

void WEXACefConfig::initWebConfig(WebConfig *, const QString &) {}

int WEXACefConfig::initialize(const WebConfig &, int, char **) { return -1; }

int WEXACefConfig::initialize(int argc, char **argv) { return initialize(WebConfig(), argc, argv); }

void WEXACefConfig::finalize() {}

void WEXACefConfig::setGlobalAppSchemes(const QList<QString> &, bool) {}

void WEXACefConfig::setGlobalDevTools(bool) {}
