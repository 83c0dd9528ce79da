#ifndef WEXA_H
#define WEXA_H

#include "wexaglobal.h"
#include "wexalog.h"
#include "wexaobject.h"
#include "wexamodule.h"
#include "wexabridge.h"
#include "wexaeventdispatcher.h"
#include "wexaview.h"
#include "wexarootview.h"
#include "wexaimage.h"
#include "wexanetworking.h"
#include "wexaapplication.h"
#include "wexautils.h"
#include "wexaruntime.h"
#include "wexatempfiles.h"

#endif // WEXA_H
