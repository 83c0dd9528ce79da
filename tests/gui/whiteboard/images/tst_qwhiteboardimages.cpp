// Image insertion and rotation on two boards joined by their messages
// (support/peerharness.h), against the loopback HTTP server: a picture
// opened, pasted, dropped or named by a script is uploaded (exact body, MD5
// file id), then added on board A with one undo step and one add message,
// and once on board B, which downloads it by its id. Failures, Cancel and
// Escape add nothing; files that are no pictures never reach the server.
// Selected images turn in quarter steps with undo, both boards staying equal.
#include <votestimages.h>
#include "support/peerharness.h"
#include "whiteboard/items/qwbimageitem.h"
#include "whiteboard/scene/qwbtools.h"
#include "whiteboard/upload/qwbuploadwait.h"
#include "whiteboard/qwhiteboard_p.h"

#include <wexabridge.h>
#include <wexaimage.h>
#include <wexanetworking.h>
#include <wexatesthttpserver.h>
#include <wexautils.h>

#include <QtCore/QMimeData>
#include <QtCore/QTemporaryDir>
#include <QtGui/QClipboard>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>

using namespace QWBTool;

class tst_QWhiteBoardImages : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void insertReachesEveryone_data();
    void insertReachesEveryone();
    void uploadFailureAddsNothingUntilRetry();
    void panelCoversTheBoard();
    void cancelAddsNothing_data();
    void cancelAddsNothing();
    void refusedBeforeUpload_data();
    void refusedBeforeUpload();
    void oneUploadAtATime();
    void paste_data();
    void paste();
    void drop_data();
    void drop();
    void openDialog_data();
    void openDialog();
    void selectableAfterUpload_data();
    void selectableAfterUpload();
    void itemLimitAfterUpload();
    void rotate_data();
    void rotate();
    void rotateOnlySelectedImages();
    void peerAngleKept();
    void addresses();

private:
    enum Expect { Nothing, File, Memory };
    void start(PeerHarness::Mode mode = PeerHarness::Direct);
    QString writeFile(const QString &name, const QByteArray &bytes);
    QWBUploadWait *panel(const PeerBoard &p) const { return p.board->findChild<QWBUploadWait *>(); }
    QList<WexaTestHttpServer::Request> uploads() const;
    QList<QVariantMap> sent(int msg) const;
    QWBImageItem *placeImage(const QRectF &rect, double ro = 0);
    void checkInserted(Expect expect, const QByteArray &fileBytes);

    WexaTestHttpServer m_server;
    QTemporaryDir m_dir;
    QImage m_picture;
    QByteArray m_png;
    QString m_pngPath;
    int m_firstRequest = 0;     // the server's requests before this test
    std::unique_ptr<PeerHarness> m_peers;
};

static QRectF rectOf(const QVariantMap &props)
{
    return QRectF(props.value("x").toDouble(), props.value("y").toDouble(),
                  props.value("w").toDouble(), props.value("h").toDouble());
}

void tst_QWhiteBoardImages::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_server.listenPlain());
    m_picture = QImage(64, 48, QImage::Format_RGB32);
    m_picture.fill(QColor(200, 40, 40));
    m_png = voEncodeImage(m_picture, "PNG");
    m_pngPath = writeFile(QStringLiteral("picture.png"), m_png);
}

void tst_QWhiteBoardImages::init()
{
    WexaTestHttpServer::Route ok;
    ok.body = "ok";
    m_server.setRoute("/upload", ok);
    QApplication::clipboard()->clear();
}

void tst_QWhiteBoardImages::cleanup()
{
    m_peers.reset();
}

void tst_QWhiteBoardImages::start(PeerHarness::Mode mode)
{
    m_peers.reset(new PeerHarness(mode));
    WEXABridge *bridge = m_peers->kit()->bridge();
    bridge->networking()->updateUrlVars(
        { { QStringLiteral("file_server"), m_server.url("").toString() } });
    bridge->imageLoader()->clearCache();
    for (PeerBoard *p : { &m_peers->a, &m_peers->b }) {
        p->board->setBridge(bridge);
        p->board->setRoomId(7);
        p->board->setToolButton(CursorButton | ImageButton | TextButton | UndoButton | RedoButton);
        p->board->setCurrentTool(Select);
        p->host.show();
    }
    m_firstRequest = m_server.requests().size();
    WexaTestKit::clearLogs();
}

QString tst_QWhiteBoardImages::writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    file.write(bytes);
    return path;
}

QList<WexaTestHttpServer::Request> tst_QWhiteBoardImages::uploads() const
{
    QList<WexaTestHttpServer::Request> result;
    for (const WexaTestHttpServer::Request &r : m_server.requests().mid(m_firstRequest)) {
        if (r.path.startsWith("/upload"))
            result.append(r);
    }
    return result;
}

// Messages of type msg board A has sent (direct link).
QList<QVariantMap> tst_QWhiteBoardImages::sent(int msg) const
{
    QList<QVariantMap> result;
    for (const QVariantMap &m : m_peers->sentBy(m_peers->a)) {
        if (m.value("msg").toInt() == msg)
            result.append(m);
    }
    return result;
}

// An image item of board A at rect turned by ro, sent to B as the insertion
// sends it.
QWBImageItem *tst_QWhiteBoardImages::placeImage(const QRectF &rect, double ro)
{
    PeerBoard &a = m_peers->a;
    const QString fileId = QString::fromLatin1(hbDataMd5(m_png));
    auto *item = static_cast<QWBImageItem *>(
        a.scene()->addImageItem(fileId, QString(), m_picture, QRectF(0, 0, 800, 600)));
    if (!item)
        return nullptr;
    QVariantMap props = item->info(QWBRecord::Geometry).props;
    props.insert("x", rect.x());
    props.insert("y", rect.y());
    props.insert("w", rect.width());
    props.insert("h", rect.height());
    props.insert("ro", ro);
    item->changeProps(props);
    a.board->updateItemFlags(item);
    a.board->dispatchAddEvent(item->info(QWBRecord::All), nullptr);
    return item;
}

// After an insertion started on board A: nothing at all, or the upload of
// the file's bytes (or of the PNG of a picture from memory), then one item
// on each board, one undo step and one add message.
void tst_QWhiteBoardImages::checkInserted(Expect expect, const QByteArray &fileBytes)
{
    PeerBoard &a = m_peers->a;
    if (expect == Nothing) {
        QVERIFY(!panel(a));
        QTest::qWait(50);
        QVERIFY(uploads().isEmpty());
        QCOMPARE(a.scene()->itemCount(), 0);
        QVERIFY(sent(3).isEmpty());
        return;
    }
    QTRY_COMPARE(a.scene()->itemCount(), 1);
    QTRY_VERIFY(!panel(a));
    QCOMPARE(uploads().size(), 1);
    const QByteArray body = uploads().first().body;
    if (expect == File)
        QCOMPARE(body, fileBytes);
    else
        QCOMPARE(QImage::fromData(body, "PNG").convertToFormat(m_picture.format()), m_picture);
    const QString fileId = QString::fromLatin1(hbDataMd5(body));
    const QList<QWBItemInfo> infos = a.scene()->itemInfos(QWBRecord::All);
    QCOMPARE(infos.first().props.value("fileid").toString(), fileId);
    QCOMPARE(sent(3).size(), 1);
    QVERIFY(m_peers->converged());
}

void tst_QWhiteBoardImages::insertReachesEveryone_data()
{
    QTest::addColumn<bool>("fromMemory");
    QTest::newRow("file named by the script") << false;
    QTest::newRow("picture pasted") << true;
}

// The whole way through the real view dispatcher: B gets the add message
// only after A's picture has left the shared image cache, so B downloads it
// by its id like a peer on another machine.
void tst_QWhiteBoardImages::insertReachesEveryone()
{
    QFETCH(bool, fromMemory);
    start(PeerHarness::Threaded);
    PeerBoard &a = m_peers->a;
    PeerBoard &b = m_peers->b;
    m_peers->holdFlushes();
    if (fromMemory) {
        QApplication::clipboard()->setImage(m_picture);
        a.board->pasteImageTriggered();
    } else {
        a.board->addImageItem(m_pngPath);
    }
    QWBUploadWait *up = panel(a);
    QVERIFY(up);
    QVERIFY(up->isVisible());
    QCOMPARE(up->geometry(), a.board->viewport()->rect());

    QTRY_COMPARE(a.scene()->itemCount(), 1);
    QTRY_VERIFY(!panel(a));
    const QList<WexaTestHttpServer::Request> sentUp = uploads();
    QCOMPARE(sentUp.size(), 1);
    const WexaTestHttpServer::Request &r = sentUp.first();
    const QString fileId = QString::fromLatin1(hbDataMd5(r.body));
    QCOMPARE(r.method, QByteArray("POST"));
    QCOMPARE(r.path, "/upload?fileid=" + fileId.toLatin1() + "&kind=wbimg&owner=7-11");
    QCOMPARE(r.headers.value("content-type"), QByteArray("image/png"));
    QCOMPARE(r.headers.value("content-length"), QByteArray::number(r.body.size()));
    if (!fromMemory)
        QCOMPARE(r.body, m_png);
    QCOMPARE(QImage::fromData(r.body).size(), m_picture.size());

    // Placed in the middle of what the board shows, at its own size.
    const QWBItemInfo info = a.scene()->itemInfos(QWBRecord::All).first();
    const QRectF area = a.board->mapToScene(a.board->viewport()->rect()).boundingRect();
    QCOMPARE(info.type, 10);
    QCOMPARE(info.uid, 11);
    QCOMPARE(info.props.value("fileid").toString(), fileId);
    QCOMPARE(rectOf(info.props),
             QRectF(int(area.x() + (area.width() - 64) * 0.5),
                    int(area.y() + (area.height() - 48) * 0.5), 64, 48));
    auto *mine = dynamic_cast<QWBImageItem *>(a.scene()->itemFromItemId(info.itemId));
    QVERIFY(mine);
    QCOMPARE(mine->loadState(), int(QWBImageItem::Loaded));

    WexaTestHttpServer::Route picture;
    picture.body = r.body;
    m_server.setRoute("/download/" + fileId.toLatin1(), picture);
    m_peers->kit()->bridge()->imageLoader()->clearCache();
    m_peers->releaseFlushes();
    QVERIFY(m_peers->sync());
    QCOMPARE(b.scene()->itemCount(), 1);
    auto *theirs = dynamic_cast<QWBImageItem *>(b.scene()->itemFromItemId(info.itemId));
    QVERIFY(theirs);
    QTRY_COMPARE(theirs->loadState(), int(QWBImageItem::Loaded));
    QCOMPARE(theirs->sourcePixmap().size(), m_picture.size());
    int downloads = 0;
    for (const WexaTestHttpServer::Request &q : m_server.requests().mid(m_firstRequest))
        downloads += q.method == "GET" && q.path == "/download/" + fileId.toLatin1();
    QCOMPARE(downloads, 1);
    QString why;
    QVERIFY2(m_peers->converged(&why), qPrintable(why));
    int adds = 0;
    for (const auto &frame : m_peers->frames())
        adds += frame.first == 1 && parseWbmsgFrame(frame.second).value("msg").toInt() == 3;
    QCOMPARE(adds, 1);

    // One undo step: it takes the image away from both boards, and its redo
    // brings it back for both.
    a.board->undoTriggered();
    QVERIFY(m_peers->sync());
    QCOMPARE(a.scene()->itemCount(), 0);
    QCOMPARE(b.scene()->itemCount(), 0);
    a.board->redoTriggered();
    QVERIFY(m_peers->sync());
    QCOMPARE(a.scene()->itemCount(), 1);
    QVERIFY2(m_peers->converged(&why), qPrintable(why));
}

// A failed upload keeps the panel with its error and Retry; nothing is added
// until a retry succeeds.
void tst_QWhiteBoardImages::uploadFailureAddsNothingUntilRetry()
{
    start();
    PeerBoard &a = m_peers->a;
    WexaTestHttpServer::Route broken;
    broken.status = 500;
    broken.body = "no";
    m_server.setRoute("/upload", broken);
    const int before = m_server.requests().size();
    a.board->addImageItem(m_pngPath);
    QTRY_COMPARE(m_server.requests().size(), before + 1);
    QWBUploadWait *up = panel(a);
    QVERIFY(up);
    QPushButton *retry = nullptr;
    for (QPushButton *button : up->findChildren<QPushButton *>()) {
        if (button->text() == QLatin1String("Retry"))
            retry = button;
    }
    QVERIFY(retry);
    QTRY_VERIFY(retry->isVisible());
    QTest::qWait(50);
    QCOMPARE(a.scene()->itemCount(), 0);
    QVERIFY(sent(3).isEmpty());

    WexaTestHttpServer::Route ok;
    ok.body = "ok";
    m_server.setRoute("/upload", ok);
    retry->click();
    QTRY_COMPARE(a.scene()->itemCount(), 1);
    QCOMPARE(uploads().size(), 2);
    QCOMPARE(uploads().at(1).body, m_png);
    QCOMPARE(sent(3).size(), 1);
    QVERIFY(m_peers->converged());
}

// While the panel is up the pointer draws nothing on the board beneath, and
// the panel follows the board's size.
void tst_QWhiteBoardImages::panelCoversTheBoard()
{
    start();
    PeerBoard &a = m_peers->a;
    WexaTestHttpServer::Route broken;
    broken.status = 500;
    m_server.setRoute("/upload", broken);
    a.board->setCurrentTool(Rectangle);
    a.board->addImageItem(m_pngPath);
    QWBUploadWait *up = panel(a);
    QVERIFY(up);
    QTest::mousePress(up, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QMouseEvent move(QEvent::MouseMove, QPointF(200, 150), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(up, &move);
    QTest::mouseRelease(up, Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
    QCOMPARE(a.scene()->itemCount(), 0);
    QVERIFY(sent(3).isEmpty());
    // Input reaching the board itself meanwhile (a tablet, or events the
    // panel passes on) draws nothing either.
    QWidget *viewport = a.board->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
    const QPointF points[] = {QPointF(30, 30), QPointF(220, 160), QPointF(220, 160)};
    const QEvent::Type types[] = {QEvent::TabletPress, QEvent::TabletMove, QEvent::TabletRelease};
    for (int i = 0; i < 3; ++i) {
        QTabletEvent tablet(types[i], points[i], QPointF(viewport->mapToGlobal(points[i].toPoint())), QTabletEvent::Stylus,
                            QTabletEvent::Pen, 0.5, 0, 0, 0, 0, 0, Qt::NoModifier, 1,
                            i < 2 ? Qt::LeftButton : Qt::NoButton, i < 2 ? Qt::LeftButton : Qt::NoButton);
        QApplication::sendEvent(viewport, &tablet);
        QVERIFY(!tablet.isAccepted());
    }
    QCOMPARE(a.scene()->itemCount(), 0);
    QVERIFY(sent(3).isEmpty());

    a.board->resize(600, 400);
    QCOMPARE(up->geometry(), a.board->viewport()->rect());
    QCOMPARE(up->width(), 600);
}

void tst_QWhiteBoardImages::cancelAddsNothing_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Cancel") << false;
    QTest::newRow("Escape") << true;
}

void tst_QWhiteBoardImages::cancelAddsNothing()
{
    QFETCH(bool, escape);
    start();
    PeerBoard &a = m_peers->a;
    a.board->addImageItem(m_pngPath);
    QPointer<QWBUploadWait> up = panel(a);
    QVERIFY(up);
    if (escape) {
        QTest::keyClick(a.board, Qt::Key_Escape);
    } else {
        for (QPushButton *button : up->findChildren<QPushButton *>()) {
            if (button->text() == QLatin1String("Cancel"))
                button->click();
        }
    }
    QVERIFY(!up->isVisible());
    QTRY_VERIFY(!up);
    QTest::qWait(100);
    QCOMPARE(a.scene()->itemCount(), 0);
    QVERIFY(sent(3).isEmpty());
    // The board takes the next picture.
    a.board->addImageItem(m_pngPath);
    QVERIFY(panel(a));
    QTRY_COMPARE(a.scene()->itemCount(), 1);
}

void tst_QWhiteBoardImages::refusedBeforeUpload_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("text file") << "notes.txt" << QByteArray("secret notes");
    QTest::newRow("text named as a picture") << "notes.png" << QByteArray("secret notes");
    QTest::newRow("bitmap") << "p.bmp" << voEncodeImage(QImage(8, 8, QImage::Format_RGB32), "BMP");
    QTest::newRow("missing") << "" << QByteArray();
}

// Only pictures the image tool takes are uploaded: anything else is refused
// before a byte goes out, and no panel shows.
void tst_QWhiteBoardImages::refusedBeforeUpload()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    start();
    const QString path = name.isEmpty() ? m_dir.filePath("missing.png") : writeFile(name, bytes);
    m_peers->a.board->addImageItem(path);
    QCOMPARE(WexaTestKit::logCount(2, "qwhitebd", "start upload failed: " + path), 1);
    checkInserted(Nothing, QByteArray());
}

// A second picture while one uploads is dropped with a warning naming the
// running one (empty for a picture from memory); a drag is not accepted.
void tst_QWhiteBoardImages::oneUploadAtATime()
{
    start();
    PeerBoard &a = m_peers->a;
    QApplication::clipboard()->setImage(m_picture);
    a.board->pasteImageTriggered();
    QVERIFY(panel(a));
    a.board->addImageItem(m_pngPath);
    QCOMPARE(WexaTestKit::logCount(2, "qwhitebd", "pending image upload: "), 1);
    QMimeData mime;
    mime.setUrls({ QUrl::fromLocalFile(m_pngPath) });
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(a.board->viewport(), &enter);
    QVERIFY(!enter.isAccepted());
    checkInserted(Memory, QByteArray());

    WexaTestKit::clearLogs();
    a.board->addImageItem(m_pngPath);
    a.board->pasteImageTriggered();
    QCOMPARE(WexaTestKit::logCount(2, "qwhitebd", "pending image upload: " + m_pngPath), 1);
}

void tst_QWhiteBoardImages::paste_data()
{
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<bool>("withImage");
    QTest::addColumn<bool>("withText");
    QTest::addColumn<int>("mask");
    QTest::addColumn<bool>("hasImage");     // what the image menu's paste entry sees
    QTest::addColumn<int>("expect");
    const int all = CursorButton | ImageButton;
    const QUrl png = QUrl::fromLocalFile(m_pngPath);
    const QUrl text = QUrl::fromLocalFile(m_dir.filePath("notes.txt"));
    QTest::newRow("picture") << QList<QUrl>() << true << false << all << true << int(Memory);
    QTest::newRow("picture file") << QList<QUrl>{ png } << false << false << all << true << int(File);
    QTest::newRow("text file, then the picture data")
        << QList<QUrl>{ text } << true << false << all << true << int(Memory);
    QTest::newRow("text file only") << QList<QUrl>{ text } << false << false << all << false
                                    << int(Nothing);
    QTest::newRow("plain text") << QList<QUrl>() << false << true << all << false << int(Nothing);
    QTest::newRow("empty clipboard") << QList<QUrl>() << false << false << all << false
                                     << int(Nothing);
    QTest::newRow("picture, no image button") << QList<QUrl>() << true << false << int(CursorButton)
                                              << true << int(Nothing);
}

void tst_QWhiteBoardImages::paste()
{
    QFETCH(QList<QUrl>, urls);
    QFETCH(bool, withImage);
    QFETCH(bool, withText);
    QFETCH(int, mask);
    QFETCH(bool, hasImage);
    QFETCH(int, expect);
    start();
    writeFile("notes.txt", "notes");
    if (!urls.isEmpty() || withImage || withText) {
        auto *mime = new QMimeData;
        if (!urls.isEmpty())
            mime->setUrls(urls);
        if (withImage)
            mime->setImageData(m_picture);
        if (withText)
            mime->setText(QStringLiteral("hello"));
        QApplication::clipboard()->setMimeData(mime);
    }
    PeerBoard &a = m_peers->a;
    a.board->setToolButton(mask);
    QCOMPARE(QWhiteBoardPrivate::hasClipboardImage(), hasImage);
    a.board->pasteImageTriggered();
    checkInserted(Expect(expect), m_png);
}

void tst_QWhiteBoardImages::drop_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("withImage");
    QTest::addColumn<int>("mask");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("expect");
    const int all = CursorButton | ImageButton;
    QTest::newRow("picture file") << QStringList{ "picture.png" } << false << all << true
                                  << int(File);
    QTest::newRow("upper-case JPEG") << QStringList{ "photo.JPEG" } << false << all << true
                                     << int(File);
    QTest::newRow("text file") << QStringList{ "notes.txt" } << false << all << false
                               << int(Nothing);
    QTest::newRow("text file first") << QStringList{ "notes.txt", "picture.png" } << false << all
                                     << false << int(Nothing);
    QTest::newRow("picture file first") << QStringList{ "picture.png", "notes.txt" } << false
                                        << all << true << int(File);
    QTest::newRow("picture data with a URL") << QStringList{ "notes.txt" } << true << all << true
                                             << int(Memory);
    QTest::newRow("no image button") << QStringList{ "picture.png" } << false << int(CursorButton)
                                     << false << int(Nothing);
}

// Synthetic drags. The board accepts a picture at the enter and keeps that
// for the moves; anything else goes to the view, whose scene takes the enter
// but refuses every move over a board without drop targets. An accepted
// drag ends with the drop, one refused with a leave, as Qt's own do.
void tst_QWhiteBoardImages::drop()
{
    QFETCH(QStringList, files);
    QFETCH(bool, withImage);
    QFETCH(int, mask);
    QFETCH(bool, accepted);
    QFETCH(int, expect);
    start();
    const QByteArray jpeg = voEncodeImage(m_picture, "JPEG");
    writeFile("photo.JPEG", jpeg);
    writeFile("notes.txt", "notes");
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString &file : files)
        urls.append(QUrl::fromLocalFile(m_dir.filePath(file)));
    mime.setUrls(urls);
    if (withImage)
        mime.setImageData(m_picture);
    PeerBoard &a = m_peers->a;
    a.board->setToolButton(mask);
    QWidget *viewport = a.board->viewport();
    const QPoint at(100, 100);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    if (enter.isAccepted()) {
        QDragMoveEvent move(at + QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        move.accept();      // Qt carries the enter's answer over
        QApplication::sendEvent(viewport, &move);
        QCOMPARE(move.isAccepted(), accepted);
    } else {
        QVERIFY(!accepted);
    }
    if (accepted) {
        QDropEvent dropped(at + QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &dropped);
        QVERIFY(dropped.isAccepted());
    } else {
        QDragLeaveEvent leave;
        QApplication::sendEvent(viewport, &leave);
    }
    const bool jpegRow = files.first().endsWith(QLatin1String(".JPEG"));
    checkInserted(Expect(expect), jpegRow ? jpeg : m_png);
}

static int s_dialogCalls = 0;
static QString s_dialogAnswer;

static QString answerDialog(QWidget *parent)
{
    Q_UNUSED(parent);
    ++s_dialogCalls;
    return s_dialogAnswer;
}

void tst_QWhiteBoardImages::openDialog_data()
{
    QTest::addColumn<bool>("chosen");
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("calls");
    QTest::newRow("picture chosen") << true << int(ImageButton) << 1;
    QTest::newRow("dialog cancelled") << false << int(ImageButton) << 1;
    QTest::newRow("no image button") << true << int(CursorButton) << 0;
}

void tst_QWhiteBoardImages::openDialog()
{
    QFETCH(bool, chosen);
    QFETCH(int, mask);
    QFETCH(int, calls);
    start();
    auto *previous = QWhiteBoardPrivate::openImageDialog;
    QWhiteBoardPrivate::openImageDialog = answerDialog;
    s_dialogCalls = 0;
    s_dialogAnswer = chosen ? m_pngPath : QString();
    PeerBoard &a = m_peers->a;
    a.board->setToolButton(mask);
    QMetaObject::invokeMethod(a.board, "imageTriggered");
    QWhiteBoardPrivate::openImageDialog = previous;
    QCOMPARE(s_dialogCalls, calls);
    checkInserted(chosen && calls ? File : Nothing, m_png);
}

void tst_QWhiteBoardImages::selectableAfterUpload_data()
{
    QTest::addColumn<int>("tool");
    QTest::addColumn<bool>("selectable");
    QTest::newRow("select tool") << int(Select) << true;
    QTest::newRow("text tool") << int(Text) << false;
}

void tst_QWhiteBoardImages::selectableAfterUpload()
{
    QFETCH(int, tool);
    QFETCH(bool, selectable);
    start();
    PeerBoard &a = m_peers->a;
    a.board->setCurrentTool(tool);
    a.board->addImageItem(m_pngPath);
    QTRY_COMPARE(a.scene()->itemCount(), 1);
    const QWBItemInfo info = a.scene()->itemInfos(QWBRecord::All).first();
    QWBItem *item = a.scene()->itemFromItemId(info.itemId);
    QCOMPARE(bool(item->graphicsItem()->flags() & QGraphicsItem::ItemIsSelectable), selectable);
}

// The upload succeeded but the board is full: the user is told (the panel
// is gone by then), nothing is added, recorded or sent.
void tst_QWhiteBoardImages::itemLimitAfterUpload()
{
    start();
    PeerBoard &a = m_peers->a;
    a.board->setMaxItem(1);
    QVERIFY(PeerActions::newItem(a, 5));
    QSignalSpy errors(a.board, &QWhiteBoard::errorMessage);
    QSignalSpy undoState(a.board, &QWhiteBoard::onUndoRedoState);
    a.board->addImageItem(m_pngPath);
    QTRY_VERIFY(!panel(a));
    QCOMPARE(uploads().size(), 1);
    QCOMPARE(a.scene()->itemCount(), 1);
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.first().first().toString(), QStringLiteral("Too many items"));
    QVERIFY(sent(3).isEmpty());
    QVERIFY(undoState.isEmpty());
}

void tst_QWhiteBoardImages::rotate_data()
{
    QTest::addColumn<QList<int>>("turns");
    QTest::addColumn<int>("ro");
    QTest::addColumn<QRectF>("rect");
    const QRectF flat(100, 50, 200, 100);
    const QRectF upright(150, 0, 100, 200);
    QTest::newRow("right") << QList<int>{ 90 } << 90 << upright;
    QTest::newRow("left") << QList<int>{ -90 } << 270 << upright;
    QTest::newRow("right twice") << QList<int>{ 90, 90 } << 180 << flat;
    QTest::newRow("left three times") << QList<int>{ -90, -90, -90 } << 90 << upright;
    QTest::newRow("right four times wraps") << QList<int>{ 90, 90, 90, 90 } << 0 << flat;
    QTest::newRow("left then right") << QList<int>{ -90, 90 } << 0 << flat;
}

// Each turn is one edit message and one undo step; undoing every turn and
// redoing them leaves both boards equal at each step.
void tst_QWhiteBoardImages::rotate()
{
    QFETCH(QList<int>, turns);
    QFETCH(int, ro);
    QFETCH(QRectF, rect);
    start();
    PeerBoard &a = m_peers->a;
    PeerBoard &b = m_peers->b;
    QWBImageItem *image = placeImage(QRectF(100, 50, 200, 100));
    QVERIFY(image);
    image->graphicsItem()->setSelected(true);
    const QWBItemInfo before = image->info(QWBRecord::All);
    for (int angle : turns) {
        if (angle < 0)
            a.board->rotateLeftTriggered();
        else
            a.board->rotateRightTriggered();
        QVERIFY(m_peers->converged());
    }
    const QVariantMap props = image->info(QWBRecord::All).props;
    QCOMPARE(props.value("ro").toInt(), ro);
    QCOMPARE(image->rotation(), ro);
    QCOMPARE(rectOf(props), rect);
    const QList<QVariantMap> edits = sent(5);
    QCOMPARE(edits.size(), turns.size());
    const QVariantList records = edits.last().value("data").toMap().value("item").toList();
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().toMap().value("ro").toInt(), ro);
    QVERIFY(!records.first().toMap().contains("fileid"));
    QWBItem *theirs = b.scene()->itemFromItemId(image->itemId());
    QVERIFY(theirs);
    QCOMPARE(static_cast<QWBImageItem *>(theirs)->rotation(), ro);

    for (int i = 0; i < turns.size(); ++i) {
        a.board->undoTriggered();
        QVERIFY(m_peers->converged());
    }
    QCOMPARE(image->info(QWBRecord::All), before);
    for (int i = 0; i < turns.size(); ++i) {
        a.board->redoTriggered();
        QVERIFY(m_peers->converged());
    }
    QCOMPARE(image->info(QWBRecord::All).props, props);
}

// Only selected image items turn, all in one step; with none selected, or
// without the image button, nothing happens.
void tst_QWhiteBoardImages::rotateOnlySelectedImages()
{
    start();
    PeerBoard &a = m_peers->a;
    QWBImageItem *first = placeImage(QRectF(0, 0, 40, 20));
    QWBImageItem *second = placeImage(QRectF(100, 100, 60, 30));
    QWBItem *text = PeerActions::newItem(a, 9);
    QVERIFY(first && second && text);
    text->changeProps({ { "uid", text->uid() }, { "oid", text->oid() }, { "x", 300.0 },
                        { "y", 300.0 }, { "text", QStringLiteral("hi") } });
    a.board->dispatchAddEvent(text->info(QWBRecord::All), nullptr);
    QSignalSpy undoState(a.board, &QWhiteBoard::onUndoRedoState);

    a.board->rotateRightTriggered();                 // nothing selected
    text->graphicsItem()->setFlag(QGraphicsItem::ItemIsSelectable, true);
    text->graphicsItem()->setSelected(true);
    a.board->rotateLeftTriggered();                  // a text item only
    QVERIFY(sent(5).isEmpty());
    QVERIFY(undoState.isEmpty());

    first->graphicsItem()->setSelected(true);
    second->graphicsItem()->setSelected(true);
    a.board->setToolButton(CursorButton | UndoButton);
    a.board->rotateRightTriggered();                 // no image button
    QVERIFY(sent(5).isEmpty());
    a.board->setToolButton(CursorButton | ImageButton | UndoButton);
    // A new mask may drop the selection with the tool: select again.
    a.board->setCurrentTool(Select);
    for (QWBItem *item : QList<QWBItem *>{ first, second, text }) {
        item->graphicsItem()->setFlag(QGraphicsItem::ItemIsSelectable, true);
        item->graphicsItem()->setSelected(true);
    }
    a.board->rotateRightTriggered();
    QCOMPARE(sent(5).size(), 1);
    const QVariantMap edit = sent(5).first();
    QCOMPARE(edit.value("data").toMap().value("item").toList().size(), 2);
    QCOMPARE(first->rotation(), 90);
    QCOMPARE(second->rotation(), 90);
    QVERIFY(m_peers->converged());
    a.board->undoTriggered();
    QCOMPARE(first->rotation(), 0);
    QCOMPARE(second->rotation(), 0);
    QVERIFY(m_peers->converged());
}

// An author's angle between quarter turns is drawn as the nearest quarter
// and kept: a move on the board that received it sends it back as it came,
// and a turn there adds its quarter to it.
void tst_QWhiteBoardImages::peerAngleKept()
{
    start();
    PeerBoard &b = m_peers->b;
    QWBImageItem *image = placeImage(QRectF(100, 50, 200, 100), 45);
    QVERIFY(image);
    auto *theirs = static_cast<QWBImageItem *>(b.scene()->itemFromItemId(image->itemId()));
    QVERIFY(theirs);
    QCOMPARE(theirs->rotation(), 90);
    QCOMPARE(theirs->info(QWBRecord::All).props.value("ro").toDouble(), 45.0);

    PeerActions::move(b, { theirs }, QPointF(30, 10));
    const QVariantList moved = m_peers->sentBy(b).last().value("data").toMap().value("item").toList();
    QCOMPARE(moved.size(), 1);
    QCOMPARE(moved.first().toMap().value("ro").toDouble(), 45.0);
    for (QWBImageItem *item : { image, theirs }) {
        const QVariantMap props = item->info(QWBRecord::All).props;
        QCOMPARE(props.value("ro").toDouble(), 45.0);
        QCOMPARE(props.value("x").toDouble(), 130.0);
        QCOMPARE(item->rotation(), 90);
    }
    QVERIFY(m_peers->converged());

    b.board->setToolButton(CursorButton | ImageButton | UndoButton);
    theirs->graphicsItem()->setFlag(QGraphicsItem::ItemIsSelectable, true);
    theirs->graphicsItem()->setSelected(true);
    b.board->rotateRightTriggered();
    for (QWBImageItem *item : { image, theirs }) {
        QCOMPARE(item->info(QWBRecord::All).props.value("ro").toDouble(), 135.0);
        QCOMPARE(item->rotation(), 180);
    }
    QVERIFY(m_peers->converged());
}

void tst_QWhiteBoardImages::addresses()
{
    start();
    QWhiteBoard *board = m_peers->a.board;
    const QString id = QString::fromLatin1(hbDataMd5(m_png));
    const QString base = m_server.url("").toString();
    QCOMPARE(board->makeUploadUrl(id), base + "/upload?fileid=" + id + "&kind=wbimg&owner=7-11");
    QCOMPARE(board->makeDownloadUrl(id), base + "/download/" + id);
    QCOMPARE(board->mimeTypeOfPath(m_pngPath), QStringLiteral("image/png"));
    QCOMPARE(board->mimeTypeOfPath(writeFile("notes.txt", "notes")), QStringLiteral("text/plain"));
    QWidget host;
    QWhiteBoard lone(&host, false, &host);
    QVERIFY(lone.makeUploadUrl(id).isEmpty());
    QVERIFY(lone.makeDownloadUrl(id).isEmpty());
}

QTEST_MAIN(tst_QWhiteBoardImages)
#include "tst_qwhiteboardimages.moc"
