// wexa-hostjsc: compiles the host's own script at build time into the
// engine's compiled form, as a C++ source that wexa-host links, so that no
// run pays for compiling it (see wexahostprelude.cpp).
//
//   wexa-hostjsc SCRIPT.js URL OUTPUT.cpp
//
// URL is the name the engine gives the script (evaluate() names a resource
// ":/x.js" "qrc:/x.js"). The script is compiled as QJSEngine::evaluate()
// compiles a program: global code, not strict unless it says so, without
// fast lookups.
#include <QtCore/QFile>
#include <QtCore/QSaveFile>

#include <private/qqmljsengine_p.h>
#include <private/qqmljslexer_p.h>
#include <private/qqmljsparser_p.h>
#include <private/qv4codegen_p.h>
#include <private/qv4compileddata_p.h>
#include <private/qv4compiler_p.h>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: wexa-hostjsc SCRIPT.js URL OUTPUT.cpp\n");
        return 2;
    }
    QFile input(QString::fromLocal8Bit(argv[1]));
    if (!input.open(QIODevice::ReadOnly)) {
        fprintf(stderr, "wexa-hostjsc: cannot read %s\n", argv[1]);
        return 1;
    }
    const QString source = QString::fromUtf8(input.readAll());
    const QString url = QString::fromUtf8(argv[2]);

    QV4::Compiler::Module module(/*debugMode*/ false);
    QV4::Compiler::JSUnitGenerator generator(&module);
    QQmlJS::Engine jsEngine;
    QQmlJS::Lexer lexer(&jsEngine);
    lexer.setCode(source, /*line*/ 1, /*qmlMode*/ false);
    QQmlJS::Parser parser(&jsEngine);
    auto *program = parser.parseProgram() ? QQmlJS::AST::cast<QQmlJS::AST::Program *>(parser.rootNode()) : nullptr;
    if (!program) {
        for (const QQmlJS::DiagnosticMessage &m : parser.diagnosticMessages())
            fprintf(stderr, "%s:%d:%d: %s\n", argv[1], int(m.loc.startLine), int(m.loc.startColumn), qPrintable(m.message));
        return 1;
    }
    QV4::Compiler::Codegen codegen(&generator, /*strict*/ false);
    codegen.setUseFastLookups(false);
    codegen.generateFromProgram(url, url, source, program, &module, QV4::Compiler::ContextType::Global);
    if (codegen.hasError()) {
        fprintf(stderr, "%s: %s\n", argv[1], qPrintable(codegen.error().message));
        return 1;
    }
    const QV4::CompiledData::CompilationUnit unit = codegen.generateCompilationUnit(/*generateUnitData*/ true);
    QByteArray data(reinterpret_cast<const char *>(unit.unitData()), int(unit.unitData()->unitSize));
    // The program uses the data where it lies and never frees it.
    reinterpret_cast<QV4::CompiledData::Unit *>(data.data())->flags |= QV4::CompiledData::Unit::StaticData;

    QByteArray out = "// Made by wexa-hostjsc from " + QByteArray(argv[1]) + ": do not edit.\n"
                     "alignas(16) extern const unsigned char wexaHostPreludeUnit[] = {";
    for (int i = 0; i < data.size(); ++i) {
        out += (i % 20 == 0) ? "\n    " : " ";
        out += QByteArray::number(uchar(data.at(i))) + ',';
    }
    out += "\n};\nextern const unsigned int wexaHostPreludeUnitSize = " + QByteArray::number(data.size()) + ";\n";
    QSaveFile output(QString::fromLocal8Bit(argv[3]));
    // The flush before the commit: QSaveFile::commit() takes a failing write
    // of its buffered last bytes (a full disk) for a good one.
    if (!output.open(QIODevice::WriteOnly) || output.write(out) != out.size() || !output.flush()
        || !output.commit()) {
        fprintf(stderr, "wexa-hostjsc: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
