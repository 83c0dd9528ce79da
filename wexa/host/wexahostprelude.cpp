#include "wexahostprelude.h"
#include "wexascripthost_p.h"

#include <wexalog.h>

#include <QtCore/QFile>

#include <utility>

namespace {

const char PreludeResource[] = ":/wexahost/wexahost.js";

struct Prepared
{
    WEXAHostEngine *engine = nullptr;
    QJSValue factory;
    bool ok = false;
};

// What prepare() made, until taken. The script thread is its only user.
Prepared s_prepared;

Prepared evaluatePrelude()
{
    Prepared made;
    made.engine = new WEXAHostEngine;
    QFile prelude(QString::fromLatin1(PreludeResource));
    if (!prelude.open(QIODevice::ReadOnly)) {
        wexa_error("host", "cannot read %s", PreludeResource);
        return made;
    }
    made.factory =
        made.engine->evaluate(QString::fromUtf8(prelude.readAll()), QString::fromLatin1(PreludeResource), 1);
    made.ok = true;
    return made;
}

} // namespace

void WEXAHostPrelude::prepare()
{
    discard();
    s_prepared = evaluatePrelude();
}

void WEXAHostPrelude::discard()
{
    // The factory goes before its engine.
    s_prepared.factory = QJSValue();
    delete std::exchange(s_prepared.engine, nullptr);
}

bool WEXAHostPrelude::take(WEXAHostEngine **engine, QJSValue *factory)
{
    Prepared made = s_prepared.engine ? std::exchange(s_prepared, Prepared()) : evaluatePrelude();
    *engine = made.engine;
    *factory = made.factory;
    return made.ok;
}
