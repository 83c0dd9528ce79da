// The end of an application that rendered pages on the library's threads:
// no pool thread closes a document while the process exits, the end does
// not wait for a render that cannot stop, and a process that exits while
// one still draws ends with its exit code and its output, without the
// libraries' destructors. Each case runs this program again as a child that
// opens documents, renders, lets its application go and reports what is
// still open; the child's exit and its sanitizer reports are the test.
#include "mldocfixtures.h"
#include "votestresources.h"

#include <mldocument.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QRegularExpression>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtTest/QtTest>

#include <cstdio>
#include <thread>

namespace {

// The child's exit code: kept however its process ends.
const int ChildCode = 3;
// The most the application's end may take. It once waited 5 s for a render
// inside one long drawing operation; now it waits for none such, and a
// render that stops at its flag stops within milliseconds. A loaded
// sanitizer build stays far below this.
const qint64 EndBoundMs = 4000;

void say(const QByteArray &line)
{
    fputs(line.constData(), stdout);
    fputc('\n', stdout);
    fflush(stdout);
}

// The child: argv is "--child MODE FOLDER". It prints how long its
// application's end took on standard error, and its last line unflushed.
//   released  eight documents, each released the moment its render answers,
//             so that the pool thread that drew it may hold its last
//             reference; one more (another file) is kept past the
//             application.
//   stopped   a render of a page that draws for hours (polling its abort
//             flag) whose caller still waits for it when the application
//             ends.
//   orphaned  a render given up on inside one drawing operation of half a
//             minute, which no flag stops, its document released: the
//             render alone holds the document when the application ends,
//             and still draws when the process exits.
//   direct    a render without an abort flag on a thread of the child's,
//             inside that same operation when the application ends and
//             when the process exits.
int runChild(int argc, char **argv)
{
    const QByteArray mode(argv[2]);
    const QString folder = QString::fromLocal8Bit(argv[3]);
    const QString path = folder + (mode == "released" ? "/pages.pdf"
                                   : mode == "stopped" ? "/endless.pdf" : "/huge.pdf");
    MlDocument *kept = nullptr;
    std::thread caller;
    QImage image(1, 1, QImage::Format_RGB32);
    QElapsedTimer end;
    {
        QCoreApplication app(argc, argv);
        MlDocFactory factory;
        factory.registerAllPlugins();
        if (mode == "released") {
            const QAtomicInt keepGoing;
            int rendered = 0;
            for (int i = 0; i < 8; ++i) {
                MlDocument *doc = factory.createDocument(path);
                if (doc->ensureLoaded() && doc->page(0)->render(1.0, 0, &keepGoing).size() == QSize(200, 100))
                    ++rendered;
                doc->release();
            }
            say("rendered " + QByteArray::number(rendered));
            kept = factory.createDocument(folder + "/kept.pdf");
            kept->ensureLoaded();
        } else if (mode == "stopped") {
            MlDocument *doc = factory.createDocument(path);
            if (!doc->ensureLoaded())
                return 2;
            // The caller holds the document until its render answers.
            caller = std::thread([doc, &image] {
                const QAtomicInt keepGoing;
                image = doc->page(1)->render(1.0, 0, &keepGoing);
                doc->release();
            });
            // Most likely drawing by then; a render that has not started
            // when the application ends is refused, with the same outcome.
            QThread::msleep(300);
        } else if (mode == "direct") {
            MlDocument *doc = factory.createDocument(path);
            if (!doc->ensureLoaded())
                return 2;
            // Draws for half a minute: the process ends under it, so the
            // thread is never joined.
            std::thread([doc] { doc->page(0)->render(1.0, 0); }).detach();
            QThread::msleep(1000);
        } else {
            MlDocument *doc = factory.createDocument(path);
            if (!doc->ensureLoaded())
                return 2;
            QAtomicInt giveUp;
            caller = std::thread([doc, &image, &giveUp] { image = doc->page(0)->render(1.0, 0, &giveUp); });
            // poppler is inside the huge image by then, which takes half a
            // minute: the application ends while it is still drawing it.
            QThread::msleep(3000);
            giveUp.storeRelease(1);
            caller.join();
            doc->release();
        }
        end.start();
    }
    fprintf(stderr, "application end: %lld ms\n", qint64(end.elapsed()));
    if (caller.joinable())
        caller.join();
    if (mode == "stopped" || mode == "orphaned")
        say(QByteArray("render answered: ") + (image.isNull() ? "null" : "an image"));
    // poppler's document holds a descriptor on its file for as long as it
    // is open.
    say("open after the end: " + QByteArray::number(voDescriptorsOn(path)));
    if (kept) {
        const QAtomicInt keepGoing;
        const bool pooled = !kept->page(0)->render(1.0, 0, &keepGoing).isNull();
        const QSize direct = kept->page(0)->render(1.0, 0).size();
        say(QByteArray("after the end: pooled ") + (pooled ? "rendered" : "refused") + ", direct "
            + QByteArray::number(direct.width()) + "x" + QByteArray::number(direct.height()));
        kept->release();
    }
    // Left to the process's end to flush, however it ends.
    fputs("last line\n", stdout);
    return ChildCode;
}

} // namespace

class tst_MlDocumentEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void applicationEnd_data();
    void applicationEnd();

private:
    QTemporaryDir m_dir;
};

void tst_MlDocumentEnd::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(MlDocFixtures::writePdf(m_dir.filePath("pages.pdf"), {{200, 100}}));
    QVERIFY(MlDocFixtures::writePdf(m_dir.filePath("kept.pdf"), {{200, 100}}));
    QVERIFY(MlDocFixtures::writeEndlessPagePdf(m_dir.filePath("endless.pdf")));
    QVERIFY(MlDocFixtures::writeHugeImagePdf(m_dir.filePath("huge.pdf"), 100000));
}

void tst_MlDocumentEnd::applicationEnd_data()
{
    QTest::addColumn<QString>("mode");
    // What the child prints, in order.
    QTest::addColumn<QStringList>("lines");
    // The warning of a process that ended under a call into poppler; empty:
    // none, the process ended as usual.
    QTest::addColumn<QString>("warning");
    QTest::newRow("last references on pool threads")
        << "released"
        << QStringList{"rendered 8", "open after the end: 0", "after the end: pooled refused, direct 200x100",
                       "last line"}
        << QString();
    QTest::newRow("render in flight stops")
        << "stopped" << QStringList{"render answered: null", "open after the end: 0", "last line"} << QString();
    // The document stays open for good rather than close under the render,
    // and the process ends while the render draws.
    QTest::newRow("render inside one long operation")
        << "orphaned" << QStringList{"render answered: null", "open after the end: 1", "last line"}
        << "1 page renders and 0 other document calls still running at the process's end";
    QTest::newRow("render without a flag on the caller's thread")
        << "direct" << QStringList{"open after the end: 1", "last line"}
        << "0 page renders and 1 other document calls still running at the process's end";
}

void tst_MlDocumentEnd::applicationEnd()
{
    QFETCH(QString, mode);
    QFETCH(QStringList, lines);
    QFETCH(QString, warning);
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), mode, m_dir.path()});
    // Bounds a child that hangs, no more.
    QVERIFY(child.waitForFinished(120000));
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(child.readAllStandardError());
    const QString all = out + err;
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == ChildCode, qPrintable(all));
    QCOMPARE(out.split(QLatin1Char('\n'), Qt::SkipEmptyParts), lines);
    QVERIFY2(!err.contains(QLatin1String("Sanitizer")) && !err.contains(QLatin1String("runtime error")),
             qPrintable(err));
    if (warning.isEmpty())
        QVERIFY2(!err.contains(QLatin1String("still running")), qPrintable(err));
    else
        QVERIFY2(err.contains(warning), qPrintable(err));
    const QRegularExpressionMatch took = QRegularExpression(QStringLiteral("application end: (\\d+) ms")).match(err);
    QVERIFY2(took.hasMatch(), qPrintable(err));
    QVERIFY2(took.captured(1).toLongLong() < EndBoundMs, qPrintable(err));
}

int main(int argc, char **argv)
{
    if (argc == 4 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    tst_MlDocumentEnd test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mldocumentend.moc"
