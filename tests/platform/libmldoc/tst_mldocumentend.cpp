// The end of an application that rendered pages on the library's threads:
// no pool thread closes a document while the process exits. Each case runs
// this program again as a child that opens documents, renders, lets its
// application go and reports what is still open; the child's exit and its
// sanitizer reports are the test.
#include "mldocfixtures.h"

#include <mldocument.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtTest/QtTest>

#include <cstdio>
#include <thread>

namespace {

// How many descriptors of this process read the file at path: poppler's
// document holds one for as long as it is open.
int openDescriptors(const QString &path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::Files | QDir::System)) {
        if (QFileInfo(fds.filePath(fd)).symLinkTarget() == target)
            ++count;
    }
    return count;
}

void say(const QByteArray &line)
{
    fputs(line.constData(), stdout);
    fputc('\n', stdout);
    fflush(stdout);
}

// The child: argv is "--child MODE FOLDER".
//   released  eight documents, each released the moment its render answers,
//             so that the pool thread that drew it may hold its last
//             reference; one more (another file) is kept past the
//             application.
//   stopped   a render of a page that draws for hours (polling its abort
//             flag) whose caller still waits for it when the application
//             ends.
//   orphaned  a render given up on inside one drawing operation of half a
//             minute, which no flag stops, its document released: the
//             render alone holds the document when the application ends.
int runChild(int argc, char **argv)
{
    const QByteArray mode(argv[2]);
    const QString folder = QString::fromLocal8Bit(argv[3]);
    const QString path = folder + (mode == "released" ? "/pages.pdf"
                                   : mode == "stopped" ? "/endless.pdf" : "/huge.pdf");
    MlDocument *kept = nullptr;
    std::thread caller;
    QImage image(1, 1, QImage::Format_RGB32);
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
    }
    if (caller.joinable())
        caller.join();
    if (mode != "released")
        say(QByteArray("render answered: ") + (image.isNull() ? "null" : "an image"));
    say("open after the end: " + QByteArray::number(openDescriptors(path)));
    if (kept) {
        const QAtomicInt keepGoing;
        const bool pooled = !kept->page(0)->render(1.0, 0, &keepGoing).isNull();
        const QSize direct = kept->page(0)->render(1.0, 0).size();
        say(QByteArray("after the end: pooled ") + (pooled ? "rendered" : "refused") + ", direct "
            + QByteArray::number(direct.width()) + "x" + QByteArray::number(direct.height()));
        kept->release();
    }
    return 0;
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
    // The warning of a render the end gave up waiting for; empty: none.
    QTest::addColumn<QString>("warning");
    QTest::newRow("last references on pool threads")
        << "released"
        << QStringList{"rendered 8", "open after the end: 0", "after the end: pooled refused, direct 200x100"}
        << QString();
    QTest::newRow("render in flight stops")
        << "stopped" << QStringList{"render answered: null", "open after the end: 0"} << QString();
    // The document stays open for good rather than close under the render.
    QTest::newRow("render inside one long operation")
        << "orphaned" << QStringList{"render answered: null", "open after the end: 1"}
        << "1 page renders still drawing at the application's end";
}

void tst_MlDocumentEnd::applicationEnd()
{
    QFETCH(QString, mode);
    QFETCH(QStringList, lines);
    QFETCH(QString, warning);
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), mode, m_dir.path()});
    // Bounds a child that hangs, no more: the end waits five seconds at most.
    QVERIFY(child.waitForFinished(120000));
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(child.readAllStandardError());
    const QString all = out + err;
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(all));
    QCOMPARE(out.split(QLatin1Char('\n'), Qt::SkipEmptyParts), lines);
    QVERIFY2(!err.contains(QLatin1String("Sanitizer")) && !err.contains(QLatin1String("runtime error")),
             qPrintable(err));
    if (warning.isEmpty())
        QVERIFY2(!err.contains(QLatin1String("still drawing")), qPrintable(err));
    else
        QVERIFY2(err.contains(warning), qPrintable(err));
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
