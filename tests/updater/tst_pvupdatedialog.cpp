// The update dialog's whole flow in this process, against a local HTTP(S)
// server: the test re-runs itself from a temporary install root (on tmpfs
// when there is one), so that the running version directory is
// <root>/1.0 and installs land beside it.

#include "pvupdate_p.h"
#include "pvupdatedescription.h"
#include "pvupdatedialog.h"
#include "pvtestsync.h"
#include "pvupdatetestutil.h"

#include "archivetestutil.h"

#include <wexatesthttpserver.h>
#include <wexautils.h>

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QDesktopServices>
#include <QtGui/QImage>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextList>
#include <QtGui/QTextTable>
#include <QtNetwork/QSslConfiguration>
#include <QtTest/QtTest>

#include <cerrno>
#include <cstring>
#include <functional>

using namespace ArchiveTest;

namespace {

// Runs one PvUpdate object and its dialog through check, offer, download, verification, install
// and restart countdown. main() first copies the program into a temporary install root and starts
// that copy with kRootVariable set; the copy then runs the tests. Each test puts an update
// document and perhaps a package on a local server, or straight into the download folder, and
// drives the dialog through run(), which enters the application's event loop and returns the code
// that ended it. init() and cleanup() give each test a new dialog, an empty download folder and a
// root holding 1.0 alone, since the PvUpdate object, the servers and the root are shared by all
// tests.
const char kRootVariable[] = "PVUPDATE_TEST_INSTALL_ROOT";

// Counts the times a widget was shown.
class ShowCounter : public QObject
{
public:
    // Set back to 0 by init() just before the filter goes on the new dialog, so that it counts the
    // shows of one test.
    int shown = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            ++shown;
        // False lets the event go on to the dialog, which must still be shown as usual.
        return false;
    }
};

// Receives the files that the dialog hands to the system.
class FileHandler : public QObject
{
    Q_OBJECT
public:
    // In the order of the calls, repeats included, so a comparison with a one-element list also
    // proves that the file was opened once.
    QList<QUrl> opened;
public Q_SLOTS:
    // QDesktopServices calls this by the name "openFile" given to setUrlHandler(), so it has to
    // stay a slot with this name and a single QUrl parameter.
    void openFile(const QUrl &url) { opened << url; }
};

// The version is written into both files, so reading version.txt in the installed directory tells
// which package was unpacked there.
QByteArray packageBytes(const QString &version)
{
    return zipArchive({{QStringLiteral("version.txt"), version.toUtf8()},
                       {QStringLiteral("new/added.txt"), QByteArray("added by ") + version.toUtf8()}});
}

} // namespace

// Qt Test runs the private slots in the order they are declared, with init() and cleanup() around
// every data row. A slot ending in _data fills the table for the slot of the same name.
class tst_PvUpdateDialog : public QObject
{
    Q_OBJECT
public:
    // The application object is borrowed: main() creates it before this object and destroys it
    // after.
    explicit tst_PvUpdateDialog(PvUpdate *app) : m_app(app) {}

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void form();
    void check_data();
    void check();
    void description_data();
    void description();
    void descriptionShownAgain();
    void descriptionImageSizes_data();
    void descriptionImageSizes();
    void descriptionImages_data();
    void descriptionImages();
    void failures_data();
    void failures();
    void verificationFails_data();
    void verificationFails();
    void reusedPackage();
    void stalePackageDownloadedAgain();
    void wholeFlow();
    void installOnly();
    void failingSync_data();
    void failingSync();
    void diskImage();
    void laterStart();

private:
    // Runs the event loop until the program quits (0), until holds (1) or
    // the time is up (99).
    int run(const std::function<void()> &start, const std::function<bool()> &until,
            int timeoutMs = 30000);
    void serveDocument(const QVariantMap &data);
    QString download(const QString &name) const { return m_app->downloadFilePath(name); }
    // An installed version is found at root(version), beside the running one at root("1.0").
    QString root(const QString &name) const { return m_root + QLatin1Char('/') + name; }
    // Errors come back with their markup, as in "<font color='#990000'>get package error</font>",
    // so the tests that look for one compare with the tag or search inside the text.
    QString progressText() const { return m_dialog->findChild<QLabel *>(QStringLiteral("progressLabel"))->text(); }
    QPushButton *button(const char *name) const { return m_dialog->findChild<QPushButton *>(QLatin1String(name)); }
    bool requested(const QByteArray &path) const;

    PvUpdate *m_app;
    PvUpdateDialog *m_dialog = nullptr;
    // Watches the dialog that init() made. A dialog that a test puts in its place is not watched.
    ShowCounter m_shows;
    WexaTestHttpServer m_http;
    WexaTestHttpServer m_https;
    // Its certificate is left out of the accepted ones in initTestCase(), so TLS connections to it
    // are expected to fail.
    WexaTestHttpServer m_untrusted;
    // Besides the certificates it holds the picture, the file tree and the archive that some tests
    // make; the folder goes with the test object.
    QTemporaryDir m_certs;
    QString m_root;
};

// The result is the code that the loop was left with, so the tests tell the program's own end (0,
// or 2 after a failed run) from a condition that came true (1) and from a hang (99). The condition
// is looked at every 5 ms between other events, so a state that lasts a shorter time can be
// missed.
int tst_PvUpdateDialog::run(const std::function<void()> &start, const std::function<bool()> &until,
                            int timeoutMs)
{
    // Both timers are local and stop when the method returns, so neither can end a later run.
    QTimer poll;
    poll.setInterval(5);
    connect(&poll, &QTimer::timeout, this, [&] {
        // Without a condition only the program's own end or the time limit leaves the loop.
        if (until && until())
            QCoreApplication::exit(1);
    });
    QTimer timeout;
    timeout.setSingleShot(true);
    connect(&timeout, &QTimer::timeout, this, [] { QCoreApplication::exit(99); });
    // The start is put off until the loop runs: a quit asked for before exec() would have no
    // effect, and the run would then last until the time limit.
    if (start)
        QTimer::singleShot(0, this, start);
    poll.start();
    timeout.start(timeoutMs);
    return m_app->exec();
}

// Replaces whatever document the last test served at the same path and points the application at
// the plain server.
void tst_PvUpdateDialog::serveDocument(const QVariantMap &data)
{
    WexaTestHttpServer::Route route;
    route.body = updateDocument(data);
    m_http.setRoute("/update.json", route);
    m_app->setUpdateUrl(m_http.url("/update.json").toString());
}

// Looks at the plain and the trusted TLS server, not at m_untrusted. The tests do not clear the
// servers' lists, so a path asked for in one test may still count in a later one; a new test that
// expects no request needs a package path of its own.
bool tst_PvUpdateDialog::requested(const QByteArray &path) const
{
    for (const WexaTestHttpServer::Request &request : m_http.requests() + m_https.requests()) {
        if (request.path == path)
            return true;
    }
    return false;
}

void tst_PvUpdateDialog::initTestCase()
{
    m_root = QString::fromLocal8Bit(qgetenv(kRootVariable));
    // Installs land beside the running version's directory, so the tests make sense only when the
    // program really runs from 1.0 under the root.
    QCOMPARE(QCoreApplication::applicationDirPath(), root(QStringLiteral("1.0")));
    QVERIFY(m_http.listenPlain());
    QSslCertificate cert, otherCert;
    QSslKey key, otherKey;
    QVERIFY(QDir().mkpath(m_certs.filePath(QStringLiteral("a"))));
    QVERIFY(QDir().mkpath(m_certs.filePath(QStringLiteral("b"))));
    QVERIFY(WexaTestHttpServer::makeCertificate(m_certs.filePath(QStringLiteral("a")), &cert, &key));
    QVERIFY(WexaTestHttpServer::makeCertificate(m_certs.filePath(QStringLiteral("b")), &otherCert, &otherKey));
    QVERIFY(m_https.listenTls(cert, key));
    QVERIFY(m_untrusted.listenTls(otherCert, otherKey));
    // Only the first server's certificate is trusted.
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // This replaces the whole list of certificate authorities, those of the system included.
    config.setCaCertificates({cert});
    // The default configuration holds for the whole process, so the dialog's downloads use it
    // without knowing of the test.
    QSslConfiguration::setDefaultConfiguration(config);
}

void tst_PvUpdateDialog::init()
{
    PvUpdatePrivate *d = PvUpdatePrivate::get(m_app);
    // The application object outlives each test, and many tests leave autoRun set; without this
    // reset the next dialog would download without being asked.
    d->silent = d->autoRun = d->install = false;
    // With no key configured the signature is not demanded, which is what the tests without an
    // install_sig field rely on.
    d->updatePublicKey.clear();
    d->installCode = 50;
    // The same version as the name of the running directory; the documents of the tests offer an
    // update against it.
    m_app->setAppVer(QStringLiteral("1.0"));
    // A package or a stored document left by one test would otherwise be reused by the next
    // instead of being fetched.
    QVERIFY(ZUDDeleteRecursively(download(QString())));
    QVERIFY(!download(QString()).isEmpty());
    for (const QString &name : QDir(m_root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        // The directory 1.0 holds the running program and has to stay.
        if (name != QLatin1String("1.0"))
            QVERIFY(ZUDDeleteRecursively(root(name)));
    }
    m_dialog = new PvUpdateDialog;
    m_shows.shown = 0;
    m_dialog->installEventFilter(&m_shows);
}

void tst_PvUpdateDialog::cleanup()
{
    // cleanup() also runs after a test that failed halfway, when an install may still be under
    // way, so it is stopped before its dialog is deleted.
    m_dialog->stopInstall();
    delete m_dialog;
    m_dialog = nullptr;
    // The handler that diskImage() registers is a local object of that test. For the other tests
    // there is nothing to unset.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

// The form's widgets, texts and images.
void tst_PvUpdateDialog::form()
{
    // The dialog is looked at as constructed, before any check has started.
    QCOMPARE(m_dialog->objectName(), QStringLiteral("updateDialog"));
    QCOMPARE(m_dialog->size(), QSize(420, 280));
    QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Palvo Online Update"));
    QVERIFY(button("startButton")->isDefault());
    QCOMPARE(button("startButton")->text(), QStringLiteral("Update"));
    QCOMPARE(button("cancelButton")->text(), QStringLiteral("Cancel"));
    auto *bar = m_dialog->findChild<QProgressBar *>(QStringLiteral("progressBar"));
    QCOMPARE(bar->value(), 24);
    QVERIFY(!bar->isTextVisible());
    // A null pixmap would mean that the picture could not be loaded from the resources.
    QVERIFY(!m_dialog->findChild<QLabel *>(QStringLiteral("iconLabel"))->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(m_dialog->findChild<QLabel *>(QStringLiteral("iconLabel"))->pixmap(Qt::ReturnByValue).width(), 100);
    QVERIFY(!m_dialog->findChild<QLabel *>(QStringLiteral("warnIcon"))->pixmap(Qt::ReturnByValue).isNull());
    QVERIFY(m_dialog->findChild<QLabel *>(QStringLiteral("homeLabel"))->text().contains(QLatin1String("Visit Website")));
    QVERIFY(m_dialog->findChild<QTextEdit *>(QStringLiteral("textEdit"))->isReadOnly());
    // Every image that the style sheets name is carried, but the two tab
    // bar arrows.
    const QString sheets = m_app->styleSheet();
    // Matches resource paths as they stand in the sheets' url() values: the folder, a name of
    // letters, digits, "_" and "-", and ".png".
    QRegularExpression image(QStringLiteral(":/pics/[A-Za-z0-9_-]+\\.png"));
    int named = 0;
    // The two arrows are left out of the existence check below but are still counted in named.
    for (auto it = image.globalMatch(sheets); it.hasNext(); ++named) {
        const QString path = it.next().captured();
        if (!path.endsWith(QLatin1String("leftarrow.png")) && !path.endsWith(QLatin1String("rightarrow.png")))
            QVERIFY2(QFile::exists(path), qPrintable(path));
    }
    // Guards the loop above: with an empty or wrongly read style sheet it would find no image and
    // pass without having checked anything.
    QVERIFY(named > 50);
    QVERIFY(QFile::exists(QStringLiteral(":/res/pvupdate.ico")));
}

void tst_PvUpdateDialog::check_data()
{
    QTest::addColumn<QVariantMap>("doc");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<bool>("autoRun");
    QTest::addColumn<QString>("outcome");
    // The base of the other documents. Its install_url is a stand-by that check() overwrites with
    // the plain server's address, and no route exists for that path, so a download of it fails.
    const QVariantMap offer{{"ver", "2.0"}, {"ratio", 100}, {"desc", "New features"},
                            {"install_url", "/missing/full.zip"}, {"install_md5", "x"}};
    QVariantMap same = offer;
    same.insert("ver", "1.0");
    QVariantMap noRatio = offer;
    noRatio.remove("ratio");
    // A forced version alone does not make a silent run update: without a ratio the row below
    // still expects it to quit.
    noRatio.insert("force_ver", "3.0");
    QVariantMap smallShare = offer;
    smallShare.insert("ratio", 5);
    QVariantMap forced = smallShare;
    // Same small share as smallShare, but with force_ver equal to the running 1.0. With a ratio of
    // 5 a silent run quits without force_ver and downloads with it, as the two rows below show.
    forced.insert("force_ver", "1.0");
    QTest::newRow("equal version") << same << false << false << "latest";
    QTest::newRow("offer") << offer << false << false << "offer";
    QTest::newRow("silent, no update: nothing shown") << same << true << false << "quit";
    QTest::newRow("silent, no ratio though forced") << noRatio << true << false << "quit";
    QTest::newRow("silent, outside the rollout") << smallShare << true << false << "quit";
    QTest::newRow("not silent ignores the rollout") << smallShare << false << false << "offer";
    QTest::newRow("silent, inside the rollout: the offer is shown") << offer << true << false << "offer";
    // This row and the next are the ones that ask for the missing package. The rows before them
    // check that it was not requested, against a list that is not cleared here, so they have to
    // stay in front.
    QTest::newRow("silent, forced: downloads hidden") << forced << true << false << "hidden download";
    QTest::newRow("autorun downloads at once") << offer << false << true << "download error";
}

void tst_PvUpdateDialog::check()
{
    QFETCH(QVariantMap, doc);
    QFETCH(bool, silent);
    QFETCH(bool, autoRun);
    QFETCH(QString, outcome);
    const QString packageUrl = m_http.url("/missing/full.zip").toString();
    doc.insert("install_url", packageUrl);
    serveDocument(doc);
    m_app->setSilent(silent);
    m_app->setAutoRun(autoRun);
    // For the outcomes "quit" and "hidden download" the condition stays false, so the run can end
    // only by the program itself.
    const int ended = run([&] {
        m_dialog->startCheck();
        // In a silent run the test leaves showing to the dialog, so a visible dialog or a count
        // above 0 is the dialog's own doing.
        if (!silent)
            m_dialog->show();
    }, [&] {
        if (outcome == QLatin1String("latest"))
            return progressText() == QLatin1String("Check finished")
                    && m_dialog->findChild<QLabel *>(QStringLiteral("boldLabel"))->text()
                    == QLatin1String("Palvo is already lastest version!");
        // A child widget counts as visible only while its window is shown, so this holds once the
        // dialog is up and offers both choices.
        if (outcome == QLatin1String("offer"))
            return m_dialog->isVisible() && button("cancelButton")->isVisible()
                    && button("startButton")->isVisible();
        // The message is searched for inside the text because an error is wrapped in a font tag.
        if (outcome == QLatin1String("download error"))
            return progressText().contains(QLatin1String("Download error:"));
        return false;
    });
    if (outcome.endsWith(QLatin1String("quit")) || outcome == QLatin1String("hidden download")) {
        // The hidden download fails (the package is missing): the code of
        // a failed run.
        QCOMPARE(ended, outcome == QLatin1String("hidden download") ? 2 : 0);
        // Being shown for a moment and hidden again would also count here, which a check of
        // isVisible() at the end would miss.
        QCOMPARE(m_shows.shown, 0);
        QCOMPARE(requested("/missing/full.zip"), outcome == QLatin1String("hidden download"));
        return;
    }
    QCOMPARE(ended, 1);
    QVERIFY(m_dialog->isVisible());
    if (outcome == QLatin1String("latest")) {
        QVERIFY(!button("cancelButton")->isVisible());
        QCOMPARE(button("startButton")->text(), QStringLiteral("OK"));
        // "OK" ends the program.
        QCOMPARE(run([&] { button("startButton")->click(); }, nullptr), 0);
    } else if (outcome == QLatin1String("offer")) {
        QCOMPARE(button("startButton")->text(), QStringLiteral("Update"));
        QCOMPARE(m_dialog->findChild<QTextEdit *>()->toPlainText(), QStringLiteral("2.0\nNew features"));
        // Qt writes bold text as font-weight:600 in toHtml(). wholeFlow() checks for the same
        // string to be there after a description with a <b> element.
        QVERIFY(!m_dialog->findChild<QTextEdit *>()->toHtml().contains(QLatin1String("font-weight:600")));
        QVERIFY(!requested("/missing/full.zip"));
        // "Cancel" ends the program without a download.
        QCOMPARE(run([&] { button("cancelButton")->click(); }, nullptr), 0);
        QVERIFY(!requested("/missing/full.zip"));
    } else {
        // A failed download leaves one way on: the enabled "OK" button. What clicking it does is
        // checked in failures().
        QCOMPARE(button("startButton")->text(), QStringLiteral("OK"));
        QVERIFY(button("startButton")->isEnabled());
        QVERIFY(!button("cancelButton")->isVisible());
    }
}

namespace {

// A text of at least size characters made of piece over and over.
QString repeated(const QString &piece, int size)
{
    // The division is rounded up to whole pieces, and piece must not be empty. With "<b></i>x" (8
    // characters) and 60000 this gives 60007 / 8 = 7500 copies; with "<b><i>x" (7 characters) and
    // 180000 it gives 25715 copies, 180005 characters in all.
    return piece.repeated((size + piece.size() - 1) / piece.size());
}

// The text without line breaks: the dialog may break long lines.
QString unbroken(QString text)
{
    // This also takes out the breaks that belong to the text itself, so both sides of a comparison
    // have to go through it.
    return text.remove(QLatin1Char('\n'));
}

// count elements, each opened by open and closed by close, one in another
// around inner.
QString nested(const QString &open, const QString &close, int count, const QString &inner)
{
    // With "<i>", "</i>", 2 and "x" the result is "<i><i>x</i></i>".
    return open.repeated(count) + inner + close.repeated(count);
}

// A table of rows by columns cells, each holding cell.
QString table(int rows, int columns, const QString &cell)
{
    // With 1, 2 and "c" the result is "<table><tr><td>c</td><td>c</td></tr></table>".
    return "<table>" + ("<tr>" + QString("<td>" + cell + "</td>").repeated(columns) + "</tr>").repeated(rows) + "</table>";
}

// The text of a table of rows by columns cells holding cell, as shown
// without markup: a line a row.
QString tableText(int rows, int columns, const QString &cell)
{
    // Cells are parted by a space: 2 rows by 2 columns of "c" give "c c\nc c\n". A table kept as
    // rich text has each cell in a block of its own instead, so once the line breaks are gone its
    // text reads "cccc".
    return QStringList(QVector<QString>(columns, cell).toList()).join(' ').append('\n').repeated(rows);
}

// The rich-text formatting that document holds, by kind; none for plain text.
QStringList richParts(const QTextDocument *document)
{
    // A set, since a kind counts once however often it occurs.
    QSet<QString> parts;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() > 0)
            parts << "heading";
        // Lists carry margins too, which is why the rows with a list expect "paragraph" beside it
        // even when the markup has no <p>.
        if (block.blockFormat().topMargin() > 0 || block.blockFormat().bottomMargin() > 0)
            parts << "paragraph";
        if (block.textList())
            parts << "list";
        if (QTextCursor(block).currentTable())
            parts << "table";
        // A block is made of fragments, runs of characters with one format; images and bold or
        // italic text show up only at this level.
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat())
                parts << "image";
            // Headings and header cells are bold as well, so a row with an <h3> and no <b> still
            // expects "bold".
            if (format.fontWeight() > QFont::Normal)
                parts << "bold";
            if (format.fontItalic())
                parts << "italic";
        }
    }
    QStringList sorted = parts.values();
    // The order of a set is not defined. Sorting makes the result comparable with the rows' lists,
    // which must therefore be written in alphabetical order.
    sorted.sort();
    return sorted;
}

} // namespace

void tst_PvUpdateDialog::description_data()
{
    QTest::addColumn<QString>("desc");
    QTest::addColumn<QString>("text"); // what it shows, lines aside
    QTest::addColumn<QStringList>("parts"); // none: shown as plain text
    QTest::addColumn<bool>("cut");
    // For the rows whose description is expected to be shown without any formatting.
    const QStringList none;
    QTest::newRow("plain") << "New features" << "New features" << none << false;
    QTest::newRow("html") << "<b>Faster</b> classes" << "Faster classes" << QStringList{"bold"} << false;
    // In the expected text the blocks follow each other without breaks, and the image leaves
    // nothing behind: after the cells "1" and "2" comes the space that stood between the image and
    // "<Palvo>".
    QTest::newRow("ordinary html")
            << "<h2>What is new</h2><p>Faster <b>classes</b>.</p><ul><li>one</li><li>two<ul><li>inner</li></ul></li></ul>"
               "<table border=\"1\"><tr><th>A</th><th>B</th></tr><tr><td>1</td><td colspan=\"2\">2</td></tr></table>"
               "<p><img src=\"logo.png\" width=\"32\" height=\"32\"> <i>&lt;Palvo&gt;</i></p>"
            << "What is newFaster classes.onetwoinnerAB12 <Palvo>"
            << QStringList{"bold", "heading", "image", "italic", "list", "paragraph", "table"} << false;
    // Ordinary release notes keep their formatting: a screenshot (never
    // loaded, shown at most a page large), a long changelog, a wide table.
    QString changelog = "<h2>Changes</h2><ul>";
    QString changelogText = "Changes";
    // Each item has three elements (li, b, i), so the description has 200 * 3 + 2 = 602, well
    // under the 3000 that the rows below still show as rich text.
    for (int i = 0; i < 200; ++i) {
        changelog += QString("<li><b>Fixed %1</b>: a <i>crash</i></li>").arg(i);
        changelogText += QString("Fixed %1: a crash").arg(i);
    }
    changelog += "</ul>";
    QTest::newRow("changelog of 200 items") << changelog << changelogText
                                            << QStringList{"bold", "heading", "italic", "list", "paragraph"} << false;
    QTest::newRow("screenshot of 1280 by 720")
            << "<p>The new window:</p><p><img src=\"shot.png\" width=\"1280\" height=\"720\"></p>"
            << "The new window:" << QStringList{"image", "paragraph"} << false;
    // 30 * 15 = 450 cells. The bold part comes from the heading, not from the table.
    QTest::newRow("table of 30 by 15") << "<h3>Speed</h3>" + table(30, 15, "1.5 s") << "Speed" + QString("1.5 s").repeated(450)
                                       << QStringList{"bold", "heading", "paragraph", "table"} << false;
    QString list;
    QString listText;
    // The numbers 0 to 999 make 10 + 180 + 2700 = 2890 characters, fewer than the changelog above,
    // which is not cut. So it is the count of lines that gets this list cut, while it keeps its
    // formatting.
    for (int i = 0; i < 1000; ++i) {
        list += QString("<li>%1").arg(i);
        listText += QString::number(i);
    }
    QTest::newRow("list of 1000 items") << "<ul>" + list + "</ul>" << listText << QStringList{"list", "paragraph"} << true;
    // One item more than the row above is enough to lose the formatting.
    QTest::newRow("list of 1001 items") << "<ol>" + QString("<li>x").repeated(1001) + "</ol>" << QString("x").repeated(1001)
                                        << none << true;
    // A new <p> ends the open one, so these 200 elements stand side by side and do not count as
    // nested 200 deep.
    QTest::newRow("paragraphs left open") << QString("<p>item").repeated(200) << QString("item").repeated(200)
                                          << QStringList{"paragraph"} << false;
    // The deepest nesting here that keeps its formatting; the rows with 40 open elements are shown
    // as text.
    QTest::newRow("nested 32 deep") << QString("<i>").repeated(32) + "deep" << "deep" << QStringList{"italic"} << false;
    QTest::newRow("nested too deep") << QString("<b>").repeated(3000) + "deep" << "deep" << none << false;
    // The 40 open elements force the text form, so this row shows how markup is taken out: title,
    // style, processing instruction and comment vanish, &#x41; and &#66; become "A" and "B", the
    // fixed space reads as a space, and an unknown entity stays as written.
    QTest::newRow("text of html too deep") << "<head><title>T</title><style>b {}</style></head><?xml?><!-- <table> -->"
                                              "<p>a &amp; b &lt;c&gt;&nbsp;&#x41;&#66;&bogus;</p>" + QString("<b>").repeated(40) + "deep"
                                           << "a & b <c> AB&bogus;\ndeep" << none << false;
    // A close tag that fits no open element must not lower the depth: the 40 <b> elements stay
    // open, although as many close tags follow.
    QTest::newRow("nested under unmatched close tags") << QString("<b></i>").repeated(40) << "" << none << false;
    // 3000 elements in one line of 12000 characters keep their formatting and are not cut; the
    // next row has one element more.
    QTest::newRow("elements at the bound") << QString("<b>item</b>").repeated(3000) << QString("item").repeated(3000)
                                           << QStringList{"bold"} << false;
    // Shown as text this has a line for each paragraph, so the 3001 lines are cut too.
    QTest::newRow("too many elements") << QString("<p>item").repeated(3001) << QString("item").repeated(3001) << none
                                       << true;
    QTest::newRow("nested tags 60 KB") << repeated("<b></i>x", 60000) << QString(7500, 'x') << none << false;
    QTest::newRow("nested tags 180 KB") << repeated("<b><i>x", 180000) << QString(25715, 'x') << none << true;
    QTest::newRow("nested tags 600 KB") << repeated("<b><u>x", 600000) << QString(85715, 'x') << none << true;
    QTest::newRow("too long") << QString("<p>item of a long list</p>").repeated(3000)
                              << QString("item of a long list").repeated(3000) << none << true;
    QTest::newRow("word of 600,000 characters") << QString(600000, 'w') << QString(600000, 'w') << none << true;
    // Being cut does not by itself cost the formatting: the text ends early, and the bold word
    // stays bold.
    QTest::newRow("long word in html") << "<b>Long</b> " + QString(60000, 'w') << "Long " + QString(60000, 'w')
                                       << QStringList{"bold"} << true;
    // The piece has 21 characters, so this is 572 copies or 12012 characters. That is short enough
    // not to be cut, but the line has to be broken.
    QTest::newRow("long line") << repeated("words without an end ", 12000) << repeated("words without an end ", 12000)
                               << none << false;
    QTest::newRow("plain text 600 KB") << repeated("a line of a long plain text\n", 600000)
                                       << repeated("a line of a long plain text\n", 600000) << none << true;
    // Almost no text, but too many lines: their number is bounded apart from the number of
    // characters.
    QTest::newRow("many lines") << QString(5000, '\n') << QString(5000, '\n') << none << true;
    // Laid out in time growing as a power of their nesting, or with their
    // size: shown as their text.
    const QString cell = "<table><tr><td>";
    const QString cellEnd = "</td></tr></table>";
    QTest::newRow("tables nested 4 deep") << nested(cell, cellEnd, 4, "x") << "x" << QStringList{"table"} << false;
    QTest::newRow("tables nested 20 deep") << nested(cell, cellEnd, 20, "x") << "x" << none << false;
    QTest::newRow("tables nested 31 deep") << nested(cell, cellEnd, 31, "x") << "x" << none << false;
    QTest::newRow("tables nested 100 deep") << nested(cell, cellEnd, 100, "x") << "x" << none << false;
    // Open tables count as nested even when their end tags never come.
    QTest::newRow("tables nested without their ends") << cell.repeated(20) + "x" << "x" << none << false;
    // The inner table has 19 * 19 = 361 cells and the outer one holds it in its second cell. The
    // next row but one, with 18 * 18 = 324 inner cells, is still shown as a table.
    QTest::newRow("table in a table of many cells") << nested("<table><tr><td>a</td><td>", cellEnd, 1, table(19, 19, "c"))
                                                    << "a" + tableText(19, 19, "c") << none << false;
    QTest::newRow("table in a table at the bound")
            << nested("<table><tr><td>a</td><td>", cellEnd, 1, table(18, 18, "c")) << "a" + QString("c").repeated(324)
            << QStringList{"table"} << false;
    // The same number of cells as a table on its own is fine: 400 here, against 361 that are too
    // many inside another table.
    QTest::newRow("table of 20 by 20") << table(20, 20, "c") << QString("c").repeated(400) << QStringList{"table"}
                                       << false;
    QTest::newRow("table of 40 by 25") << table(40, 25, "c") << QString("c").repeated(1000) << QStringList{"table"}
                                       << true;
    // 32 * 32 = 1024 cells are too many, while the 1000 cells of the row above are still laid out
    // as a table, though cut.
    QTest::newRow("table of 32 by 32") << table(32, 32, "c") << tableText(32, 32, "c") << none << false;
    // Only 200 cells are written, but a table is as wide as its widest row: 101 rows by 100
    // columns make a grid of 10100 places to lay out.
    QTest::newRow("table of a wide last row") << "<table>" + QString("<tr><td>r</td>").repeated(100) + "<tr>"
                                                         + QString("<td>c</td>").repeated(100) + "</table>"
                                              << QString("r").repeated(100) + tableText(1, 100, "c") << none << false;
    QTest::newRow("cell of a huge colspan") << "<table><tr><td colspan=\"1000000\">x</td></tr></table>" << "x" << none
                                            << false;
    // The entity &#49; stands for "1", so the attribute reads 1000000 as in the row above.
    // Attribute values have to be decoded before they are judged.
    QTest::newRow("colspan written with an entity") << "<table><tr><td colspan=\"&#49;000000\">x</td></tr></table>"
                                                    << "x" << none << false;
    QTest::newRow("huge width attributes") << "<table width=\"100000000\"><tr><td width=\"99999999\">x</td></tr></table>"
                                           << "x" << QStringList{"table"} << false;
    QTest::newRow("lists nested 8 deep") << nested("<ul><li>", "</li></ul>", 8, "x") << "x" << QStringList{"list", "paragraph"}
                                         << false;
    // Each level opens two elements, <ul> and <li>, so this is 40 deep, while the 8 levels of the
    // row above make 16.
    QTest::newRow("lists nested 20 deep") << nested("<ul><li>", "</li></ul>", 20, "x") << "x" << none << false;
    // Too many images at such sizes lose the formatting. The 100 images of the last row, each at
    // the largest size shown, keep it.
    QTest::newRow("200 huge images") << QString("<img src=\"a.png\" width=\"100000\" height=\"100000\">").repeated(200)
                                     << "" << none << false;
    // Shown at most a page large (descriptionImageSizes).
    QTest::newRow("image of a huge width") << "<img src=\"a.png\" width=\"100000\"> picture" << " picture"
                                           << QStringList{"image"} << false;
    QTest::newRow("image of no size") << "<img src=\"a.png\" width=\"nan\" height=\"inf\"> picture" << " picture"
                                      << QStringList{"image"} << false;
    QTest::newRow("image sized in a style") << "<img src=\"a.png\" style=\"width:100000px; height:100000px\">"
                                            << "" << QStringList{"image"} << false;
    QTest::newRow("100 images of 1024 pixels") << QString("<img src=\"a.png\" width=\"1024\" height=\"1024\">").repeated(100)
                                               << "" << QStringList{"image"} << false;
}

// A description in HTML is shown as rich text when Qt reads it and lays it
// out in little time: not too long, of not too many elements, not too
// deeply nested, with a few small tables, lists and images. Any other is
// shown as its text without the markup, a plain description as it is.
// What the box lays out is bounded either way: a long text is cut with a
// closing "…", and long lines are broken.
void tst_PvUpdateDialog::description()
{
    QFETCH(QString, desc);
    QFETCH(QString, text);
    QFETCH(QStringList, parts);
    QFETCH(bool, cut);
    serveDocument({{"ver", "2.0"}, {"ratio", 100}, {"desc", desc}, {"install_url", m_http.url("/x.zip").toString()}});
    m_app->setSilent(false);
    m_app->setAutoRun(false);
    // The description is filled in by the time the offer's button is visible, so the box can be
    // examined after this run.
    QCOMPARE(run([&] {
        m_dialog->startCheck();
        m_dialog->show();
    }, [&] { return m_dialog->isVisible() && button("startButton")->isVisible(); }), 1);
    QTextEdit *edit = m_dialog->findChild<QTextEdit *>();
    QTextDocument *document = edit->document();
    // Laid out and drawn.
    const QSizeF size = document->documentLayout()->documentSize();
    QVERIFY(size.width() > 0 && size.height() > 0);
    QVERIFY(!edit->grab().isNull());
    // Joined into strings so that a failed comparison prints both lists.
    QCOMPARE(richParts(document).join(' '), parts.join(' '));
    const QString full = "2.0\n" + text;
    // An image stands in the text as one replacement character, which the expected texts leave
    // out.
    const QString plain = edit->toPlainText().remove(QChar::ObjectReplacementCharacter);
    // The closing character "…" is there exactly when the text was cut, so a cut that goes
    // unmarked fails as much as one that was not needed.
    QCOMPARE(plain.endsWith(QChar(0x2026)), cut);
    if (cut)
        QVERIFY(unbroken(full).startsWith(unbroken(plain.chopped(1))));
    else
        QCOMPARE(unbroken(plain), unbroken(full));
    // Room for the breaks put into long lines, twice as many as lines filled to MaxLineLength
    // would need. The same number is allowed on top of the characters and of the lines.
    const int breaks = 2 * PvDescriptionDocument::MaxCharacters / PvDescriptionDocument::MaxLineLength;
    // The 1 is for the closing "…".
    QVERIFY(plain.size() <= PvDescriptionDocument::MaxCharacters + 1 + breaks);
    QVERIFY(document->blockCount() <= PvDescriptionDocument::MaxLines + breaks);
    // length() includes the separator at the end of the block, hence the 1 taken off.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        QVERIFY2(block.length() - 1 <= PvDescriptionDocument::MaxLineLength, qPrintable(QString::number(block.length())));
    QCOMPARE(run([&] { button("cancelButton")->click(); }, nullptr), 0);
}

// A box that showed one description shows the next as it would alone: rich
// text after plain text and plain after rich, in a new document.
void tst_PvUpdateDialog::descriptionShownAgain()
{
    QTextEdit edit;
    edit.resize(380, 120);
    const QString ordinary = "<ul><li><b>one</b></li><li>two</li></ul>";
    // Twenty open tables, one in another, are shown as text, as the row "tables nested without
    // their ends" expects.
    const QString hostile = QString("<table><tr><td>").repeated(20) + "x";
    PvDescriptionDocument::show(&edit, "2.0", ordinary);
    // The guarded pointer turns null when the document is deleted, so the check after the next
    // show() proves that the old document is gone and not merely emptied.
    QPointer<QTextDocument> first = edit.document();
    QCOMPARE(richParts(first).join(' '), QStringLiteral("bold list paragraph"));
    PvDescriptionDocument::show(&edit, "2.1", hostile);
    QVERIFY(!first);
    QCOMPARE(richParts(edit.document()).join(' '), QString());
    QCOMPARE(unbroken(edit.toPlainText()), QStringLiteral("2.1x"));
    // The document that took its place must have a working layout as well.
    QVERIFY(edit.document()->documentLayout()->documentSize().height() > 0);
    PvDescriptionDocument::show(&edit, "2.2", ordinary);
    QCOMPARE(richParts(edit.document()).join(' '), QStringLiteral("bold list paragraph"));
    QCOMPARE(unbroken(edit.toPlainText()), QStringLiteral("2.2onetwo"));
}

// An image is shown at the size it declares, at most a page large with its
// sides in proportion; a size that is not one is dropped, and the image
// takes the size of its picture. Every image of a row is fitted.
void tst_PvUpdateDialog::descriptionImageSizes_data()
{
    QTest::addColumn<QString>("size"); // the img element's attributes
    QTest::addColumn<double>("width"); // 0: none declared
    QTest::addColumn<double>("height");
    // The rows below write the bound as 1024, so they have to be changed together with this
    // constant.
    const int max = PvDescriptionDocument::MaxRichImageSize;
    // Both sides shrink by the same factor: 1024 / 1280 = 0.8, and 720 * 0.8 = 576.
    QTest::newRow("screenshot") << "width=\"1280\" height=\"720\"" << 1024.0 << 576.0;
    QTest::newRow("portrait") << "width=\"720\" height=\"1280\"" << 576.0 << 1024.0;
    QTest::newRow("at the bound") << QString("width=\"%1\" height=\"%1\"").arg(max) << double(max) << double(max);
    QTest::newRow("small") << "width=\"32\" height=\"24\"" << 32.0 << 24.0;
    // The side that was not declared stays undeclared, so that Qt can work it out from the
    // picture.
    QTest::newRow("huge width alone") << "width=\"100000\"" << 1024.0 << 0.0;
    QTest::newRow("huge height alone") << "height=\"5000\"" << 0.0 << 1024.0;
    // In proportion the height would be 1 * 1024 / 100000, about 0.01; it is kept at 1 so that the
    // image does not vanish.
    QTest::newRow("a line") << "width=\"100000\" height=\"1\"" << 1024.0 << 1.0;
    QTest::newRow("not numbers") << "width=\"nan\" height=\"inf\"" << 0.0 << 0.0;
    // Numbers, but not sizes: they are dropped like the words in the row above.
    QTest::newRow("negative") << "width=\"-5\" height=\"-1e9\"" << 0.0 << 0.0;
    QTest::newRow("none") << QString() << 0.0 << 0.0;
}

void tst_PvUpdateDialog::descriptionImageSizes()
{
    QFETCH(QString, size);
    QFETCH(double, width);
    QFETCH(double, height);
    QTextEdit edit;
    edit.resize(380, 120);
    const QString image = QString("<img src=\"shot.png\" %1>").arg(size);
    // Three equal images in one row and a fourth in its own paragraph, so that an image that is
    // not the first of its row is checked too.
    PvDescriptionDocument::show(&edit, "2.0", "<p>" + image.repeated(3) + " and</p><p>" + image + "</p>");
    QTextDocument *document = edit.document();
    int images = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            // Neighbouring images of one format share a fragment, and each is one character in it.
            // The length therefore counts them, 3 + 1 = 4 in the end, where counting fragments
            // would give 2.
            images += it.fragment().length();
            const QTextImageFormat shown = format.toImageFormat();
            // hasProperty() tells a side that was left out from one that is set; width() alone
            // would give 0 for a missing one.
            QCOMPARE(shown.hasProperty(QTextFormat::ImageWidth), width > 0);
            QCOMPARE(shown.hasProperty(QTextFormat::ImageHeight), height > 0);
            if (width > 0)
                QCOMPARE(shown.width(), width);
            if (height > 0)
                QCOMPARE(shown.height(), height);
        }
    }
    QCOMPARE(images, 4);
    QCOMPARE(unbroken(edit.toPlainText().remove(QChar::ObjectReplacementCharacter)), QStringLiteral("2.0 and"));
    const QSizeF laidOut = document->documentLayout()->documentSize();
    QVERIFY(laidOut.height() > 0);
    // The widest line holds three images side by side: 3 * 1024 for them and 100 for the text and
    // the margins.
    QVERIFY(laidOut.width() <= PvDescriptionDocument::MaxRichImageSize * 3 + 100);
    QVERIFY(!edit.grab().isNull());
}

// The description's images are not read: a downloaded document does not
// name local files for the dialog to open, by address or by path. They are
// shown as images that could not be found.
void tst_PvUpdateDialog::descriptionImages_data()
{
    QTest::addColumn<bool>("asUrl");
    QTest::newRow("file address") << true;
    QTest::newRow("file path") << false;
}

void tst_PvUpdateDialog::descriptionImages()
{
    QFETCH(bool, asUrl);
    const QString image = QDir(m_certs.path()).filePath(QStringLiteral("local.png"));
    QImage pixels(8, 8, QImage::Format_RGB32);
    pixels.fill(Qt::red);
    // The picture really exists and can be read by this process, so a dialog that did open it
    // would show the red pixels.
    QVERIFY(pixels.save(image));
    const QString source = asUrl ? QUrl::fromLocalFile(image).toString() : image;
    serveDocument({{"ver", "2.0"}, {"ratio", 100}, {"desc", QStringLiteral("<img src=\"%1\">").arg(source)},
                   {"install_url", m_http.url("/x.zip").toString()}});
    m_app->setSilent(false);
    QCOMPARE(run([&] {
        m_dialog->startCheck();
        m_dialog->show();
    }, [&] { return m_dialog->isVisible() && button("startButton")->isVisible(); }), 1);
    QTextEdit *edit = m_dialog->findChild<QTextEdit *>();
    QTextDocument *document = edit->document();
    QVERIFY(document->toHtml().contains(QLatin1String("<img")));
    QVERIFY(document->documentLayout()->documentSize().height() > 0);
    QVERIFY(!edit->grab().isNull());
    // Asks the document for the image as the layout does, by the same address that the markup
    // names.
    const QImage shown = document->resource(QTextDocument::ImageResource, QUrl(source)).value<QImage>();
    // A missing or substitute picture passes. Both images are brought to one format first, so that
    // the comparison is about the pixels.
    QVERIFY(shown.convertToFormat(QImage::Format_RGB32) != pixels);
    QCOMPARE(run([&] { button("cancelButton")->click(); }, nullptr), 0);
}

void tst_PvUpdateDialog::failures_data()
{
    QTest::addColumn<QString>("documentUrl");
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("packageUrl");
    QTest::addColumn<QString>("error");
    // Has no install_url; failures() adds one for the rows that name a package.
    const QByteArray offer = updateDocument({{"ver", "2.0"}, {"ratio", 100}});
    QTest::newRow("document missing") << "http:/absent.json" << QByteArray() << QString() << "Download error: ";
    QTest::newRow("document not json") << "http:/update.json" << QByteArray("<html>") << QString()
                                       << "Load update info error";
    QTest::newRow("document error code") << "http:/update.json" << updateDocument({{"ver", "2.0"}}, 3)
                                         << QString() << "Load update info error";
    // The document itself is a good one and served at this path, so the certificate is the only
    // reason left for the failure.
    QTest::newRow("untrusted certificate") << "untrusted:/update.json" << offer << QString() << "Download error: ";
    QTest::newRow("no package") << "http:/update.json" << offer << QString() << "get package error";
    // "profile" is the name under which the update document itself is kept in the download folder,
    // so a package of that name would overwrite it.
    QTest::newRow("package named profile") << "http:/update.json" << offer << "/profile" << "get package error";
    QTest::newRow("package over an untrusted certificate") << "http:/update.json" << offer
            << "untrusted:/full.zip" << "Download error: ";
    QTest::newRow("package not found") << "http:/update.json" << offer << "/nothing.zip" << "Download error: ";
}

void tst_PvUpdateDialog::failures()
{
    QFETCH(QString, documentUrl);
    QFETCH(QByteArray, document);
    QFETCH(QString, packageUrl);
    QFETCH(QString, error);
    // Turns a row's address into a full one: "untrusted:/full.zip" loses its first 10 characters
    // and becomes /full.zip on the untrusted server, "http:" loses 5, and a bare path goes to the
    // plain server.
    auto urlOf = [&](const QString &spec) {
        if (spec.startsWith(QLatin1String("untrusted:")))
            return m_untrusted.url(spec.mid(10).toUtf8()).toString();
        if (spec.startsWith(QLatin1String("http:")))
            return m_http.url(spec.mid(5).toUtf8()).toString();
        return m_http.url(spec.toUtf8()).toString();
    };
    // The package's address goes into response.data of the finished document, so the document is
    // parsed, changed and written again. An empty packageUrl leaves it as it is, which matters for
    // the row whose document is not JSON.
    if (!packageUrl.isEmpty()) {
        QJsonObject top = QJsonDocument::fromJson(document).object();
        QJsonObject response = top.value("response").toObject();
        QJsonObject data = response.value("data").toObject();
        data.insert("install_url", urlOf(packageUrl));
        data.insert("install_md5", md5Hex("x"));
        response.insert("data", data);
        top.insert("response", response);
        document = QJsonDocument(top).toJson();
    }
    WexaTestHttpServer::Route route;
    route.body = document;
    m_http.setRoute("/update.json", route);
    m_untrusted.setRoute("/update.json", route);
    // Any body would do: the connection must fail before a byte of it is accepted.
    m_untrusted.setRoute("/full.zip", route);
    m_app->setUpdateUrl(urlOf(documentUrl));
    // With autoRun one run goes through check and download, so failures of both stages end in the
    // same state.
    m_app->setAutoRun(true);
    // The button turning to "OK" is the sign of an error that the tests wait for.
    QCOMPARE(run([&] { m_dialog->startCheck(); m_dialog->show(); },
                 [&] { return button("startButton")->text() == QLatin1String("OK"); }), 1);
    QVERIFY2(progressText().startsWith(QStringLiteral("<font color='#990000'>") + error), qPrintable(progressText()));
    QVERIFY(!QFileInfo::exists(root("2.0")));
    // An error keeps "OK" from starting a download: it ends the program
    // with the code of a failed run.
    QCOMPARE(run([&] { button("startButton")->click(); }, nullptr), 2);
}

void tst_PvUpdateDialog::verificationFails_data()
{
    // The field to spoil, or "no md5" and "no signature" for the fields to leave out.
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("keyConfigured");
    QTest::newRow("md5 differs") << "install_md5" << false;
    // The digest in install_sha256 is present and right in this row, and the package is refused
    // all the same.
    QTest::newRow("md5 missing") << "no md5" << false;
    QTest::newRow("sha256 differs") << "install_sha256" << false;
    QTest::newRow("signature missing") << "no signature" << true;
    QTest::newRow("signature of other bytes") << "install_sig" << true;
}

// A package that fails any check is not installed; it stays on disk.
void tst_PvUpdateDialog::verificationFails()
{
    QFETCH(QString, field);
    QFETCH(bool, keyConfigured);
    TestSigningKey key;
    const QByteArray package = packageBytes(QStringLiteral("2.0"));
    // Starts with every field right; the lines below spoil exactly one, so that the refusal can
    // have no other cause.
    QVariantMap doc{{"ver", "2.0"}, {"ratio", 100}, {"install_url", m_http.url("/p/full.zip").toString()},
                    {"install_md5", md5Hex(package)}, {"install_sha256", sha256Hex(package)},
                    {"install_sig", key.sign(package)}};
    if (field == QLatin1String("no md5"))
        doc.remove("install_md5");
    else if (field == QLatin1String("no signature"))
        doc.remove("install_sig");
    else if (field == QLatin1String("install_sig"))
        doc.insert(field, key.sign(package + "x"));
    else
        doc.insert(field, field == QLatin1String("install_md5") ? md5Hex(package + "x") : sha256Hex(package + "x"));
    if (keyConfigured)
        PvUpdatePrivate::get(m_app)->updatePublicKey = key.publicKeyBase64();
    WexaTestHttpServer::Route route;
    route.body = package;
    m_http.setRoute("/p/full.zip", route);
    serveDocument(doc);
    m_app->setAutoRun(true);
    QCOMPARE(run([&] { m_dialog->startCheck(); m_dialog->show(); },
                 [&] { return button("startButton")->text() == QLatin1String("OK"); }), 1);
    // Every failed check gives the same message, whichever field was wrong.
    QCOMPARE(progressText(), QStringLiteral("<font color='#990000'>invalid package signature</font>"));
    QVERIFY(requested("/p/full.zip"));
    QVERIFY(QFileInfo::exists(download(QStringLiteral("full.zip"))));
    // Nothing may be left beside the running version, neither a new version nor a folder from
    // unpacking.
    QCOMPARE(QDir(m_root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"1.0"});
}

// A package already downloaded with the right digest is installed without
// a download, and nothing in the download folder is deleted.
void tst_PvUpdateDialog::reusedPackage()
{
    // There is no route for this package on the server: if the dialog tried to fetch it, the run
    // would end in a download error.
    const QByteArray package = packageBytes(QStringLiteral("2.0"));
    QVERIFY(writeFile(download(QStringLiteral("full.zip")), package));
    QVERIFY(writeFile(download(QStringLiteral("other.bin")), "kept"));
    serveDocument({{"ver", "2.0"}, {"ratio", 100}, {"install_url", m_http.url("/reuse/full.zip").toString()},
                   {"install_md5", md5Hex(package)}});
    m_app->setAutoRun(true);
    // Also stops at "OK", so that an error ends the run at once instead of after 30 seconds; the
    // comparison that follows then prints the error.
    QCOMPARE(run([&] { m_dialog->startCheck(); m_dialog->show(); },
                 [&] { return progressText() == QLatin1String("Install finished")
                       || button("startButton")->text() == QLatin1String("OK"); }), 1);
    QCOMPARE(progressText(), QStringLiteral("Install finished"));
    QVERIFY(!requested("/reuse/full.zip"));
    QCOMPARE(readFile(root("2.0/version.txt")), QByteArray("2.0"));
    QVERIFY(QFileInfo::exists(download(QStringLiteral("other.bin"))));
}

// A local package whose digest is wrong goes with every other file of the
// folder but the document; folders stay; the package is fetched again.
void tst_PvUpdateDialog::stalePackageDownloadedAgain()
{
    const QByteArray package = packageBytes(QStringLiteral("2.1"));
    // Under the package's own name, but with bytes that do not match install_md5.
    QVERIFY(writeFile(download(QStringLiteral("full.zip")), "stale"));
    QVERIFY(writeFile(download(QStringLiteral("other.bin")), "old"));
    QVERIFY(QDir().mkpath(download(QStringLiteral("folder"))));
    WexaTestHttpServer::Route route;
    route.body = package;
    m_http.setRoute("/again/full.zip", route);
    serveDocument({{"ver", "2.1"}, {"ratio", 100}, {"install_url", m_http.url("/again/full.zip").toString()},
                   {"install_md5", md5Hex(package)}});
    m_app->setAutoRun(true);
    QCOMPARE(run([&] { m_dialog->startCheck(); m_dialog->show(); },
                 [&] { return progressText() == QLatin1String("Install finished")
                       || button("startButton")->text() == QLatin1String("OK"); }), 1);
    QCOMPARE(progressText(), QStringLiteral("Install finished"));
    QVERIFY(requested("/again/full.zip"));
    QCOMPARE(readFile(download(QStringLiteral("full.zip"))), package);
    QVERIFY(!QFileInfo::exists(download(QStringLiteral("other.bin"))));
    QVERIFY(QFileInfo(download(QStringLiteral("folder"))).isDir());
    // The update document stored by the check that has just run, which must survive the cleaning.
    QVERIFY(QFileInfo::exists(download(QStringLiteral("profile"))));
    QCOMPARE(readFile(root("2.1/version.txt")), QByteArray("2.1"));
}

// Check, offer, "Update", download over HTTPS, every check passed (MD5,
// SHA-256, signature), install, countdown and end.
void tst_PvUpdateDialog::wholeFlow()
{
    // The package is built from this tree, so the version.txt written into it must turn up in the
    // installed version.
    const QString tree = QDir(m_certs.path()).filePath(QStringLiteral("tree"));
    makeTree(tree, 12, 7, 20000);
    QVERIFY(writeFile(tree + QStringLiteral("/version.txt"), "3.0"));
    const QString archive = QDir(m_certs.path()).filePath(QStringLiteral("package.7z"));
    // Packs "." with the tree as the working directory, so the paths in the archive start at the
    // tree's content and not at its name.
    QVERIFY(ArchiveTest::run(sevenZip(), {QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-t7z"), archive,
                             QStringLiteral(".")}, tree));
    const QByteArray package = readFile(archive);
    TestSigningKey key;
    // verificationFails() gives the key as publicKeyBase64(), this test in its DER form; both have
    // to be accepted.
    PvUpdatePrivate::get(m_app)->updatePublicKey = key.publicKeyDerBase64();
    WexaTestHttpServer::Route packageRoute;
    packageRoute.body = package;
    m_https.setRoute("/pkg/palvo-3.0.7z", packageRoute);
    WexaTestHttpServer::Route docRoute;
    // update_ver names 2.0 while the running version is 1.0, so the package at update_url does not
    // fit, and the test expects the one at install_url to be fetched.
    docRoute.body = updateDocument({{"ver", "3.0"}, {"ratio", 100}, {"desc", "<b>Faster</b> classes"},
                                    {"update_ver", "2.0"}, {"update_url", m_https.url("/pkg/inc.7z").toString()},
                                    {"install_url", m_https.url("/pkg/palvo-3.0.7z").toString()},
                                    {"install_md5", md5Hex(package)}, {"install_sha256", sha256Hex(package)},
                                    {"install_sig", key.sign(package)}});
    m_https.setRoute("/update.json", docRoute);
    m_app->setUpdateUrl(m_https.url("/update.json").toString());

    // Without autoRun the dialog stops at the offer and waits for the click below.
    QCOMPARE(run([&] { m_dialog->startCheck(); m_dialog->show(); },
                 [&] { return button("startButton")->isVisible(); }), 1);
    QCOMPARE(progressText(), QStringLiteral("Check finished"));
    QCOMPARE(button("startButton")->text(), QStringLiteral("Update"));
    QCOMPARE(m_dialog->findChild<QLabel *>(QStringLiteral("titleLabel"))->text(),
             QStringLiteral("New version with the following features"));
    // The description in HTML is shown as rich text.
    QCOMPARE(m_dialog->findChild<QTextEdit *>()->toPlainText(), QStringLiteral("3.0\nFaster classes"));
    QVERIFY(m_dialog->findChild<QTextEdit *>()->toHtml().contains(QLatin1String("font-weight:600")));
    QVERIFY(m_dialog->findChild<QLabel *>(QStringLiteral("warnLabel"))->isVisible());

    bool sawProcessing = false;
    bool closeRefused = false;
    // The countdown's texts from the end of the install on, as the loop
    // shows them: checked once the program has ended, as a machine under
    // load may show the next one before the checks in between are done.
    QStringList texts;
    // Adds a text only when it differs from the last one, so many polls within one second leave
    // one entry.
    const auto recordText = [&] {
        const QString text = button("startButton")->text();
        if (texts.isEmpty() || texts.last() != text)
            texts << text;
    };
    QElapsedTimer clock;
    QCOMPARE(run([&] { button("startButton")->click(); }, [&] {
        // Seen only if the install lasts longer than the 5 ms between two polls, so the package
        // must not become too small.
        if (!sawProcessing && progressText().startsWith(QLatin1String("Installing, progress:"))
            && !button("startButton")->isEnabled()) {
            sawProcessing = !button("cancelButton")->isVisible()
                    && !(m_dialog->windowFlags() & Qt::WindowCloseButtonHint);
            // Tried from inside the running loop, while files are being installed: neither
            // reject() nor Escape may close the dialog at this point.
            m_dialog->reject();
            QTest::keyClick(m_dialog, Qt::Key_Escape);
            closeRefused = m_dialog->isVisible();
        }
        const bool ended = progressText() == QLatin1String("Install finished")
                || button("startButton")->text() == QLatin1String("OK");
        if (ended) {
            // Started when the end of the install is first seen, together with the first countdown
            // text.
            clock.start();
            recordText();
        }
        return ended;
    }), 1);
    QCOMPARE(progressText(), QStringLiteral("Install finished"));
    QVERIFY(requested("/pkg/palvo-3.0.7z"));
    QVERIFY(!requested("/pkg/inc.7z"));
    QVERIFY(sawProcessing);
    QVERIFY(closeRefused);
    QVERIFY(button("startButton")->isEnabled());
    // The close button, taken away during the install, is back.
    QVERIFY(m_dialog->windowFlags() & Qt::WindowCloseButtonHint);
    QCOMPARE(readFile(root("3.0/version.txt")), QByteArray("3.0"));
    QVERIFY(QFileInfo(root("3.0/palvo")).isFile());
    QVERIFY(QFileInfo(root("3.0/") + QFileInfo(QCoreApplication::applicationFilePath()).fileName()).isExecutable());
    // The folder named tmp_ and the version must not be left behind.
    QVERIFY(!QFileInfo::exists(root("tmp_3.0")));

    // The countdown reads 5 to 0 a second apart and then ends the program.
    QCOMPARE(run(nullptr, [&] {
        recordText();
        return false;
    }, 15000), 0);
    // From 5 to 0 there are five steps of a second each.
    QVERIFY(clock.elapsed() >= 5000);
    // A skipped, repeated or extra number would show as a difference in this list.
    QCOMPARE(texts, QStringList({"Start Palvo [5]", "Start Palvo [4]", "Start Palvo [3]", "Start Palvo [2]",
                                 "Start Palvo [1]", "Start Palvo [0]"}));
}

// An install-only run works from the stored document.
void tst_PvUpdateDialog::installOnly()
{
    PvUpdatePrivate::get(m_app)->install = true;
    // No document: the load fails while hidden and the program ends, with
    // the code of a failed run.
    QCOMPARE(run([&] { m_dialog->startInstall(); }, nullptr), 2);
    QCOMPARE(m_shows.shown, 0);

    // A document without its package: the dialog shows the error.
    QVERIFY(writeFile(download(QStringLiteral("profile")),
                      updateDocument({{"ver", "2.0"}, {"install_url", "http://127.0.0.1:1/full.zip"},
                                      {"install_md5", md5Hex("x")}})));
    // The dialog of the failed run is not used again; each attempt starts with a fresh one.
    // cleanup() deletes the last of them.
    delete m_dialog;
    m_dialog = new PvUpdateDialog;
    QCOMPARE(run([&] { m_dialog->startInstall(); },
                 [&] { return button("startButton")->text() == QLatin1String("OK"); }), 1);
    // The test has not called show(), so the dialog came up by itself to report the error.
    QVERIFY(m_dialog->isVisible());
    QCOMPARE(progressText(), QStringLiteral("<font color='#990000'>get package error</font>"));

    // With the package in place it installs.
    const QByteArray package = packageBytes(QStringLiteral("2.0"));
    QVERIFY(writeFile(download(QStringLiteral("full.zip")), package));
    QVERIFY(writeFile(download(QStringLiteral("profile")),
                      updateDocument({{"ver", "2.0"}, {"install_url", "http://127.0.0.1:1/full.zip"},
                                      {"install_md5", md5Hex(package)}})));
    delete m_dialog;
    m_dialog = new PvUpdateDialog;
    QCOMPARE(run([&] { m_dialog->startInstall(); },
                 [&] { return progressText() == QLatin1String("Install finished")
                       || button("startButton")->text() == QLatin1String("OK"); }), 1);
    QCOMPARE(progressText(), QStringLiteral("Install finished"));
    QCOMPARE(readFile(root("2.0/version.txt")), QByteArray("2.0"));
}

void tst_PvUpdateDialog::failingSync_data()
{
    // The enum is passed as an int, a type that Qt Test's columns take without registration, and
    // is cast back in failingSync().
    QTest::addColumn<int>("call");
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("syncfs before the rename") << int(PvTestSync::SyncFs) << false;
    QTest::newRow("fsync of the root after it") << int(PvTestSync::FsyncFolder) << true;
}

// A sync of the installation that fails (a write-back error) is an install
// error with the system's reason, in the dialog and in the log; closing the
// dialog ends the program with 2. The new version is in place only when
// the failure came after its rename.
void tst_PvUpdateDialog::failingSync()
{
    QFETCH(int, call);
    QFETCH(bool, inPlace);
    const QByteArray package = packageBytes(QStringLiteral("2.0"));
    QVERIFY(writeFile(download(QStringLiteral("full.zip")), package));
    serveDocument({{"ver", "2.0"}, {"ratio", 100}, {"install_url", m_http.url("/sync/full.zip").toString()},
                   {"install_md5", md5Hex(package)}});
    m_app->setAutoRun(true);
    // The text depends on the system and its language, so it is asked for and not written out.
    const QString reason = QString::fromLocal8Bit(std::strerror(EIO));
    // Both messages must be announced before the run. Qt Test also fails the test when an
    // announced message does not come, so this checks the log as well. The inner quotes are those
    // that qWarning() puts around a QString.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("install error: \"%1\"").arg(reason)));
    QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("setError: \"Install error: %1\"").arg(reason)));
    {
        // Lives until the end of the block, so it covers the run that installs and is gone before
        // the dialog is closed.
        const PvTestSync::Failure failure(static_cast<PvTestSync::Call>(call));
        QCOMPARE(run([&] { m_dialog->startCheck(); m_dialog->show(); },
                     [&] { return progressText() == QLatin1String("Install finished")
                           || button("startButton")->text() == QLatin1String("OK"); }), 1);
    }
    QCOMPARE(progressText(), QStringLiteral("<font color='#990000'>Install error: %1</font>").arg(reason));
    // Hidden entries are listed too, so that a leftover working folder cannot escape notice.
    QCOMPARE(QDir(m_root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             inPlace ? QStringList({"1.0", "2.0"}) : QStringList{"1.0"});
    if (inPlace)
        QCOMPARE(readFile(root("2.0/version.txt")), QByteArray("2.0"));
    QCOMPARE(run([&] { button("startButton")->click(); }, nullptr), 2);
}

// A disk image goes to the system, and the updater ends.
void tst_PvUpdateDialog::diskImage()
{
    FileHandler handler;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &handler, "openFile");
    const QByteArray image("disk image bytes");
    WexaTestHttpServer::Route route;
    route.body = image;
    // The suffix is in capitals on purpose of the check: the file has to be recognized as a disk
    // image whatever its case.
    m_http.setRoute("/Palvo.DMG", route);
    serveDocument({{"ver", "2.0"}, {"ratio", 100}, {"install_url", m_http.url("/Palvo.DMG").toString()},
                   {"install_md5", md5Hex(image)}});
    m_app->setAutoRun(true);
    // No condition is given, so the updater has to end by itself, and with the code of success.
    QCOMPARE(run([&] { m_dialog->startCheck(); m_dialog->show(); }, nullptr), 0);
    // The system is given the downloaded local file, once, and not the address on the server.
    QCOMPARE(handler.opened, QList<QUrl>{QUrl::fromLocalFile(download(QStringLiteral("Palvo.DMG")))});
    QCOMPARE(QDir(m_root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"1.0"});
}

// A later start of the program brings the dialog forward, except a silent
// one while this run is silent and hidden.
void tst_PvUpdateDialog::laterStart()
{
    PvUpdatePrivate *d = PvUpdatePrivate::get(m_app);
    // The first argument is the program's name, as in a real command line.
    const QStringList silentStart{QStringLiteral("pvupdate"), QStringLiteral("--silent")};
    m_app->emitRunApp(QStringList{QStringLiteral("pvupdate")});
    QVERIFY(!m_dialog->isVisible()); // before the start, nothing happens

    // No check or install is started in this test, so the state that a running update would have
    // is set by hand.
    d->started = true;
    d->dialog = m_dialog;
    m_app->setSilent(true);
    m_app->emitRunApp(silentStart);
    QVERIFY(!m_dialog->isVisible());
    QVERIFY(m_app->silent());

    // A start without --silent brings up the hidden dialog and also ends the silent mode of this
    // run.
    m_app->emitRunApp(QStringList{QStringLiteral("pvupdate"), QStringLiteral("--ver"), QStringLiteral("1")});
    QVERIFY(m_dialog->isVisible());
    QVERIFY(!m_app->silent());

    m_dialog->showMinimized();
    // The dialog is no longer hidden and the run no longer silent, so now even a silent start
    // brings it forward.
    m_app->emitRunApp(silentStart);
    // The window system may carry out the change of state later, so this keeps checking for a
    // while instead of once.
    QTRY_VERIFY(!m_dialog->isMinimized());
    QVERIFY(m_dialog->isVisible());
    // cleanup() deletes the dialog, and the application object lives on; it must not keep a
    // pointer to it.
    d->dialog = nullptr;
    d->started = false;
}

// Plays two parts. Without the variable it prepares the install root, runs its own copy there and
// returns that copy's exit code; with it, it is the copy and runs the tests.
int main(int argc, char **argv)
{
    const QByteArray rootPath = qgetenv(kRootVariable);
    if (rootPath.isEmpty()) {
        // Run again from <root>/1.0, the running version directory.
        QCoreApplication core(argc, argv);
        // A file system in memory makes the many writes and syncs of the installs quick; otherwise
        // the usual temporary folder is used.
        const QString base = QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                ? QStringLiteral("/dev/shm") : QDir::tempPath();
        // The folder and everything in it are removed when this object goes, after the child has
        // ended.
        QTemporaryDir dir(base + QStringLiteral("/tst_pvupdatedialog-XXXXXX"));
        const QString root = dir.filePath(QStringLiteral("root"));
        const QString program = root + QStringLiteral("/1.0/")
                + QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        // The empty file "palvo" stands for the main program in the running version's directory.
        if (!dir.isValid() || !QDir().mkpath(root + QStringLiteral("/1.0"))
            || !QFile::copy(QCoreApplication::applicationFilePath(), program)
            || !writeFile(root + QStringLiteral("/1.0/palvo"), QByteArray())) {
            std::fprintf(stderr, "cannot make the install root\n");
            return 1;
        }
        // The copy is about to be started, so it needs the right to be executed.
        QFile::setPermissions(program, QFile::permissions(QCoreApplication::applicationFilePath()));
        QProcess child;
        // The child's test output goes straight to this process's own output, where a test runner
        // expects it.
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(kRootVariable), root);
        // Data folders taken from this variable or the next one end up in the temporary folder,
        // away from the user's own files.
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("share")));
        env.insert(QStringLiteral("WEXA_DATA_DIR"), dir.filePath(QStringLiteral("wexa")));
        child.setProcessEnvironment(env);
        // Arguments such as the names of single tests are passed on to the copy.
        child.start(program, QCoreApplication::arguments().mid(1));
        // Waits without a time limit. A copy that crashed has no meaningful exit code, so it is
        // reported as a failure.
        if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit)
            return 1;
        return child.exitCode();
    }
    int status = 0;
    {
        // The block destroys the test object first and then the application it points to, both
        // before main() returns.
        PvUpdate app(argc, argv);
        QTEST_DISABLE_KEYPAD_NAVIGATION
        tst_PvUpdateDialog test(&app);
        status = QTest::qExec(&test, argc, argv);
    }
    return status;
}

#include "tst_pvupdatedialog.moc"
