#include "wexahostprelude.h"
#include "wexascripthost_p.h"

#include <wexalog.h>

#include <QtCore/QDateTime>
#include <QtCore/QFile>

#include <private/qv4engine_p.h>
#include <private/qv4executablecompilationunit_p.h>
#include <private/qv4script_p.h>

#include <utility>

// The host's script compiled at build time (wexa-hostjsc, in the build's
// wexahost_unit.cpp).
extern const unsigned char wexaHostPreludeUnit[];
extern const unsigned int wexaHostPreludeUnitSize;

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
    made.ok = true;
    if (WEXAHostPrelude::runCompiled(made.engine, &made.factory))
        return made;
    QFile prelude(QString::fromLatin1(PreludeResource));
    if (!prelude.open(QIODevice::ReadOnly)) {
        wexa_error("host", "cannot read %s", PreludeResource);
        made.ok = false;
        return made;
    }
    made.factory =
        made.engine->evaluate(QString::fromUtf8(prelude.readAll()), QString::fromLatin1(PreludeResource), 1);
    return made;
}

} // namespace

bool WEXAHostPrelude::runCompiled(QJSEngine *engine, QJSValue *result)
{
    QV4::ExecutionEngine *v4 = engine->handle();
    const auto *unit = reinterpret_cast<const QV4::CompiledData::Unit *>(wexaHostPreludeUnit);
    QString error;
    if (v4->debugger() || v4->globalCode || wexaHostPreludeUnitSize < sizeof(QV4::CompiledData::Unit)
        || unit->unitSize != wexaHostPreludeUnitSize
        || !QV4::ExecutableCompilationUnit::verifyHeader(unit, QDateTime(), &error))
        return false;
    QV4::Scope scope(v4);
    QV4::Script script(v4, nullptr, QV4::ExecutableCompilationUnit::create(QV4::CompiledData::CompilationUnit(unit)));
    QV4::ScopedValue value(scope, script.run());
    if (v4->hasException)
        value = v4->catchException();
    *result = QJSValue(v4, value->asReturnedValue());
    return true;
}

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
