// The vector icons module: glyphs of an installed font (DejaVu, from
// fonts-dejavu-core) and SVG documents drawn once into the icon cache, keys
// that tell colours with another alpha and SVG data apart, names that cannot
// leave the cache folder, and failures answered as such (a picture that
// does not reach the cache whole, past the file size limit or on a full
// disk, among them).
#include "content/image/rnvectoriconsmanager.h"
#include "core/voguientry.h"

#include <votestfilesize.h>
#include <votestimages.h>
#include <votestsmalldisk.h>
#include <wexatestkit.h>
#include <wexautils.h>

#include <QtGui/QFontMetrics>
#include <QtTest/QtTest>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {
const char Family[] = "DejaVu Sans";
// Has a view box but no width or height, so the 40 x 30 size checked in svgDrawnOncePerData()
// comes from the view box.
const QByteArray RedSvg("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 40 30'>"
                        "<rect width='40' height='30' fill='#ff0000'/></svg>");
// Equal to RedSvg except for the colour, so under the same icon name only the data can tell the
// two apart.
const QByteArray GreenSvg("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 40 30'>"
                          "<rect width='40' height='30' fill='#00ff00'/></svg>");

// Returns an empty array both for an empty file and for one that cannot be opened, so callers
// compare with text that is not empty.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Puts bytes that are no PNG in place of a cached picture. If the module drew the icon again, they
// would be gone, and that is how the tests notice a redraw.
void overwrite(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Takes every block left on the file system of file's folder; false when
// the disk did not fill.
bool fillDisk(const QString &file)
{
    // O_EXCL makes the call fail if the file is already there. The plain system calls leave the
    // reason for a failed write in errno, which is read below.
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray block(64 * 1024, 'f');
    // A write that only partly fits returns a smaller positive count and the loop goes on, so it
    // ends only when not one more byte is taken.
    while (::write(fd, block.constData(), size_t(block.size())) > 0) {
    }
    // Read before close(), which may change errno. The file itself stays, since it is what keeps
    // the disk full; the caller removes it.
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
}

// Finds the highest alpha in the image and, if asked, the first pixel that has it. In a fully
// transparent image no pixel exceeds the starting 0, so the result is 0 and *strongest keeps the
// caller's value.
int maxAlpha(const QImage &image, QRgb *strongest = nullptr)
{
    int best = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAlpha(p) > best) {
                best = qAlpha(p);
                if (strongest)
                    *strongest = p;
            }
        }
    }
    return best;
}
} // namespace

// Each test gets a new kit and an icon folder that init() has removed, so a file found there was
// made by that test. The data folder around it lasts for the whole class.
class tst_RNVectorIconsManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void iconPathConstant();
    void glyphDrawnOnce();
    void glyphPixels();
    void alphaHasItsOwnFile();
    void keyAndPixelSize_data();
    void keyAndPixelSize();
    void missingFamilyFallsBack();
    void badFontSize_data();
    void badFontSize();
    void svgDrawnOncePerData();
    void svgFailures_data();
    void svgFailures();
    void namesStayInFolder_data();
    void namesStayInFolder();
    void unwritableFolder();
    void cutShort_data();
    void cutShort();

private:
    // Looked up on each call because init() replaces the kit, and with it the module, before every
    // test.
    RNVectorIconsManager *module() const { return m_kit->module<RNVectorIconsManager>(); }
    // The expected folder, worked out from the data folder without asking the module, so that
    // iconPathConstant() can compare the two.
    QString iconDir() const { return QDir(m_dir.path()).absoluteFilePath(QStringLiteral("icons")); }

    QTemporaryDir m_dir;
    QScopedPointer<WexaTestKit> m_kit;
};

void tst_RNVectorIconsManager::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // QFont only repeats the family it was asked for; QFontInfo reports the one actually found.
    // Without this check the glyph tests would run on a fallback font.
    QVERIFY2(QFontInfo(QFont(QString::fromLatin1(Family))).family() == QLatin1String(Family),
             "the DejaVu fonts (fonts-dejavu-core) are installed");
}

void tst_RNVectorIconsManager::init()
{
    // The data folder is set before the modules load. The icon folder is removed because some
    // tests leave the text "cached" under a picture's name, and a later test asking for the same
    // icon would be served that.
    ZUDSetAppDataDir(m_dir.path());
    QDir(iconDir()).removeRecursively();
    m_kit.reset(new WexaTestKit);
    QVERIFY(m_kit->loadModules(&wexa_load_module));
    // Comes after loading, so the tests count only the warnings they cause themselves.
    WexaTestKit::clearLogs();
}

void tst_RNVectorIconsManager::cleanup() { m_kit.reset(); }

void tst_RNVectorIconsManager::iconPathConstant()
{
    QCOMPARE(module()->getConstants().toMap(), QVariantMap({{"IconPath", iconDir()}}));
    // init() removed this folder, so its presence shows that the module has made it again.
    QVERIFY(QFileInfo(iconDir()).isDir());
}

void tst_RNVectorIconsManager::glyphDrawnOnce()
{
    // The order is family, glyph, size in points and colour; the sync method and the promise take
    // the same list and must give the same path.
    const QVariantList args{Family, QStringLiteral("A"), 24, QStringLiteral("#ff0000")};
    const WexaCall first = m_kit->call(module(), "getImageForFontSync", args);
    QVERIFY(first.ok);
    const QString path = first.result.toString();
    QVERIFY(path.startsWith(iconDir() + QLatin1Char('/')));
    QVERIFY(path.endsWith(QLatin1String(".png")));
    // The cached file answers the next request as it is: nothing is drawn.
    overwrite(path, "cached");
    QCOMPARE(m_kit->call(module(), "getImageForFontSync", args).result.toString(), path);
    const WexaAnswer promised = m_kit->callAndWait(module(), "getImageForFont", args);
    // Index 0 carries the result and index 1, in the failure tests, the error text.
    QCOMPARE(promised.index, 0);
    QCOMPARE(promised.args, QVariantList{path});
    QCOMPARE(contents(path), QByteArray("cached"));
    QCOMPARE(QDir(iconDir()).entryList(QDir::Files).size(), 1); // written whole, no leftovers
}

void tst_RNVectorIconsManager::glyphPixels()
{
    const QString path = module()->createGlyphImagePathForFont(Family, QStringLiteral("A"), 24, QColor(255, 0, 0));
    QVERIFY(!path.isEmpty());
    const QImage image(path);
    const double ratio = qApp->devicePixelRatio();
    const QSize logical = QFontMetrics(QFont(Family, 24)).size(Qt::TextSingleLine, QStringLiteral("A"));
    // The picture is the glyph's text size times the screen ratio, rounded per side: at a ratio of
    // 1.5, a width of 17 would give 25.5 and so 26 pixels.
    QCOMPARE(image.size(), QSize(qRound(logical.width() * ratio), qRound(logical.height() * ratio)));
    QRgb strongest = 0;
    QCOMPARE(maxAlpha(image, &strongest), 255);
    // Smoothed edges are only partly opaque, so the colour is compared at the pixel with the
    // highest alpha, where the pen's colour is undiluted.
    QCOMPARE(QColor(strongest), QColor(255, 0, 0));
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0); // transparent ground
    // The glyph's name is the MD5 of its key.
    const QString key = RNVectorIconsManager::glyphKey(Family, QStringLiteral("A"), 24, QColor(255, 0, 0));
    QCOMPARE(QFileInfo(path).fileName(), QString::fromLatin1(hbDataMd5(key.toUtf8())) + QLatin1String(".png"));
}

void tst_RNVectorIconsManager::alphaHasItsOwnFile()
{
    // The two requests differ in nothing but alpha, 255 against 128. If the key left alpha out,
    // the second would be answered with the first one's file.
    const QString opaque = module()->createGlyphImagePathForFont(Family, QStringLiteral("B"), 20, QColor(0, 0, 255, 255));
    const QString faint = module()->createGlyphImagePathForFont(Family, QStringLiteral("B"), 20, QColor(0, 0, 255, 128));
    QVERIFY(!opaque.isEmpty() && !faint.isEmpty());
    QVERIFY(opaque != faint);
    QCOMPARE(maxAlpha(QImage(opaque)), 255);
    // Blending may round the alpha a little, so a difference of up to 2 is accepted.
    QVERIFY(qAbs(maxAlpha(QImage(faint)) - 128) <= 2);
}

void tst_RNVectorIconsManager::keyAndPixelSize_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<int>("pixels");
    QTest::newRow("ratio 1") << 16 << 1.0 << 16;
    QTest::newRow("ratio 2") << 16 << 2.0 << 32;
    // 15 * 1.5 = 22.5, which rounds to 23; cutting off the fraction would give 22.
    QTest::newRow("ratio 1.5 rounds up") << 15 << 1.5 << 23;
}

void tst_RNVectorIconsManager::keyAndPixelSize()
{
    QFETCH(int, points);
    QFETCH(double, ratio);
    QFETCH(int, pixels);
    const int size = RNVectorIconsManager::glyphPixelSize(points, ratio);
    QCOMPARE(size, pixels);
    // The key joins family, glyph, size in pixels rather than points, and colour as #AARRGGBB.
    // Alpha 128 becomes 80, red 255 FF, green 16 10 and blue 1 01, so small values keep their
    // leading zero.
    QCOMPARE(RNVectorIconsManager::glyphKey("Fam", "x", size, QColor(255, 16, 1, 128)),
             QStringLiteral("Fam_x_%1_#80FF1001").arg(pixels));
}

void tst_RNVectorIconsManager::missingFamilyFallsBack()
{
    // Which font stands in for a missing family depends on the machine, so the name expected in
    // the warning is asked for here instead of being written out.
    const QString resolved = QFontInfo(QFont(QStringLiteral("NoSuchFamilyOne"), 18)).family();
    const QString one = module()->createGlyphImagePathForFont("NoSuchFamilyOne", "C", 18, Qt::black);
    QVERIFY(!one.isEmpty());
    QCOMPARE(WexaTestKit::logCount(2, "veciconmgr",
                                   QStringLiteral("font family does not match: NoSuchFamilyOne: %1").arg(resolved)),
             1);
    // Another missing family that falls back to the same font shares the file.
    if (QFontInfo(QFont(QStringLiteral("NoSuchFamilyTwo"), 18)).family() == resolved)
        QCOMPARE(module()->createGlyphImagePathForFont("NoSuchFamilyTwo", "C", 18, Qt::black), one);
}

void tst_RNVectorIconsManager::badFontSize_data()
{
    QTest::addColumn<QVariant>("size");
    QTest::newRow("zero") << QVariant(0);
    QTest::newRow("negative") << QVariant(-5);
    // The largest 32-bit int, which any scaling by a ratio above 1 would push out of range.
    QTest::newRow("huge") << QVariant(2147483647);
    QTest::newRow("not a number") << QVariant(QStringLiteral("big"));
}

void tst_RNVectorIconsManager::badFontSize()
{
    QFETCH(QVariant, size);
    const QVariantList args{Family, QStringLiteral("A"), size, QStringLiteral("red")};
    QCOMPARE(m_kit->call(module(), "getImageForFontSync", args).result.toString(), QString());
    const WexaAnswer answer = m_kit->callAndWait(module(), "getImageForFont", args);
    QCOMPARE(answer.index, 1);
    QCOMPARE(answer.args, QVariantList{QStringLiteral("create image error")});
    // One warning for the sync call and one for the promise.
    QCOMPARE(WexaTestKit::logCount(2, "veciconmgr", "invalid font size: "), 2);
}

void tst_RNVectorIconsManager::svgDrawnOncePerData()
{
    const WexaAnswer red = m_kit->callAndWait(module(), "getImageForSvg", {"logo", RedSvg});
    QCOMPARE(red.index, 0);
    const QString redPath = red.args.value(0).toString();
    // The icon's name stays readable at the front of the file name; the path must still change
    // with the data, as the green picture below shows.
    QVERIFY(QFileInfo(redPath).fileName().startsWith(QLatin1String("logo_")));
    const QImage image(redPath);
    QCOMPARE(image.size(), QSize(40, 30));
    // (20, 15) is the middle of the 40 x 30 picture, away from its edges.
    QCOMPARE(QColor(image.pixel(20, 15)), QColor(Qt::red));
    // Same name and data: the cached file, not drawn again.
    overwrite(redPath, "cached");
    QCOMPARE(m_kit->call(module(), "getImageForSvgSync", {"logo", RedSvg}).result.toString(), redPath);
    QCOMPARE(contents(redPath), QByteArray("cached"));
    // New data under the same name is a new picture.
    const QString greenPath = m_kit->call(module(), "getImageForSvgSync", {"logo", GreenSvg}).result.toString();
    QVERIFY(!greenPath.isEmpty());
    QVERIFY(greenPath != redPath);
    QCOMPARE(QColor(QImage(greenPath).pixel(20, 15)), QColor(Qt::green));
}

void tst_RNVectorIconsManager::svgFailures_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("warning");
    // This is valid SVG, so it loads, but it has no size to draw at. The failure therefore comes
    // at the save step, while text that is not SVG already fails at the load step.
    QTest::newRow("empty view box") << QByteArray("<svg xmlns='http://www.w3.org/2000/svg'/>")
                                    << "save svg image error: ";
    QTest::newRow("view box beyond any icon")
        << QByteArray("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 100000 100000'/>")
        << "save svg image error: ";
    QTest::newRow("not svg") << QByteArray("not an svg document") << "load svg image error: ";
    // QtSvg would decode the embedded picture whole as it reads the document.
    QTest::newRow("embedded picture beyond the bound")
        << voSvgEmbedding(voSmallPngClaiming(16000, 16000)) << ".png: embedded picture too large: 16000x16000";
}

void tst_RNVectorIconsManager::svgFailures()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, warning);
    const WexaAnswer answer = m_kit->callAndWait(module(), "getImageForSvg", {"broken", data});
    QCOMPARE(answer.index, 1);
    QCOMPARE(answer.args, QVariantList{QStringLiteral("create image error")});
    QCOMPARE(m_kit->call(module(), "getImageForSvgSync", {"broken", data}).result.toString(), QString());
    QCOMPARE(WexaTestKit::logCount(2, "veciconmgr", warning), 2);
    // Neither attempt may leave a file behind, or a later request for the same icon could be
    // answered from it.
    QCOMPARE(QDir(iconDir()).entryList(QDir::Files), QStringList());
}

void tst_RNVectorIconsManager::namesStayInFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("parent") << "../escaped";
    QTest::newRow("deeper parent") << "../../escaped";
    QTest::newRow("absolute") << QDir(m_dir.path()).absoluteFilePath("escaped");
    QTest::newRow("sub-folder") << "sub/escaped";
    // A backslash does not separate folders on Linux, but such a name is refused all the same.
    QTest::newRow("backslash") << "..\\escaped";
    QTest::newRow("dots") << "..";
    QTest::newRow("empty") << "";
}

void tst_RNVectorIconsManager::namesStayInFolder()
{
    QFETCH(QString, name);
    const WexaAnswer answer = m_kit->callAndWait(module(), "getImageForSvg", {name, RedSvg});
    QCOMPARE(answer.index, 1);
    QCOMPARE(m_kit->call(module(), "getImageForSvgSync", {name, RedSvg}).result.toString(), QString());
    QCOMPARE(WexaTestKit::logCount(2, "veciconmgr", "invalid icon name: "), 2);
    // QtTest runs the slots in the order they are declared. unwritableFolder() leaves its file
    // "plain" in this folder, so it has to stay declared after this test, or that file would count
    // as escaped.
    QStringList outside = QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    outside.removeAll(QStringLiteral("icons"));
    QCOMPARE(outside, QStringList());
    // Folders are listed too, so a "sub" folder made for "sub/escaped" would show up even without
    // a file in it.
    QCOMPARE(QDir(iconDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void tst_RNVectorIconsManager::unwritableFolder()
{
    // A data folder below a plain file cannot be made: nothing can be saved.
    QFile plain(m_dir.filePath("plain"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    // No folder can be made below a regular file, whatever the user's rights, so this fails for
    // root as well, where a read-only folder would not.
    ZUDSetAppDataDir(m_dir.filePath("plain/data"));
    QCOMPARE(m_kit->call(module(), "getImageForFontSync", {Family, "A", 12, "red"}).result.toString(), QString());
    QCOMPARE(WexaTestKit::logCount(2, "veciconmgr", "save glyph image error: "), 1);
    const WexaAnswer answer = m_kit->callAndWait(module(), "getImageForSvg", {"logo", RedSvg});
    QCOMPARE(answer.args, QVariantList{QStringLiteral("create image error")});
    QCOMPARE(WexaTestKit::logCount(2, "veciconmgr", "save svg image error: "), 1);
    ZUDSetAppDataDir(m_dir.path());
}

// The four rows use each of the four methods once and pair both kinds of picture with both ways of
// running out of room. The "Sync" ending also decides how cutShort() makes its calls.
void tst_RNVectorIconsManager::cutShort_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<bool>("fullDisk");
    const QVariantList glyph{Family, QStringLiteral("A"), 24, QStringLiteral("#ff0000")};
    const QVariantList svg{QStringLiteral("logo"), RedSvg};
    QTest::newRow("glyph past the file size limit")
        << QByteArray("getImageForFont") << glyph << "save glyph image error: " << false;
    QTest::newRow("svg past the file size limit")
        << QByteArray("getImageForSvgSync") << svg << "save svg image error: " << false;
    QTest::newRow("glyph on a full disk")
        << QByteArray("getImageForFontSync") << glyph << "save glyph image error: " << true;
    QTest::newRow("svg on a full disk") << QByteArray("getImageForSvg") << svg << "save svg image error: " << true;
}

// A picture that does not reach the cache whole is no picture: the call
// fails, the warning says why, and nothing is left at its name to be served
// from the cache later (Qt's file engine reports a cut write as success).
// With room again the next call draws it whole.
void tst_RNVectorIconsManager::cutShort()
{
    QFETCH(QByteArray, method);
    QFETCH(QVariantList, args);
    QFETCH(QString, warning);
    QFETCH(bool, fullDisk);
    // Declared at function level so the small disk stays in place until the test ends; the second
    // call at the end must still write to it.
    QScopedPointer<VoTest::SmallDisk> disk;
    QStringList kept;
    if (fullDisk) {
        disk.reset(new VoTest::SmallDisk(iconDir()));
        if (!disk->ok())
            QSKIP("a tmpfs cannot be mounted here (root on Linux mounts one)");
        QVERIFY(fillDisk(QDir(iconDir()).filePath(QStringLiteral("filler"))));
        // The filler is the only entry that may be in the folder after the failed call.
        kept << QStringLiteral("filler");
    }
    const bool sync = method.endsWith("Sync");
    // The system's texts for ENOSPC and EFBIG, which the warning has to end with.
    const QString reason = fullDisk ? QStringLiteral("No space left on device") : QStringLiteral("File too large");
    {
        // The limit lies below the smallest PNG's own header and first chunk.
        QScopedPointer<VoTest::FileSizeLimit> limit(fullDisk ? nullptr : new VoTest::FileSizeLimit(32));
        // A PNG starts with an 8-byte signature and a 25-byte IHDR chunk, 33 bytes together, so a
        // limit of 32 cuts off every picture. The inner block ends the limit before the later call
        // that must succeed.
        QVERIFY(!limit || limit->ok());
        if (sync) {
            const WexaCall call = m_kit->call(module(), method.constData(), args);
            QVERIFY(call.ok);
            QCOMPARE(call.result.toString(), QString());
        } else {
            const WexaAnswer answer = m_kit->callAndWait(module(), method.constData(), args);
            QCOMPARE(answer.index, 1);
            QCOMPARE(answer.args, QVariantList{QStringLiteral("create image error")});
        }
    }
    const QList<WexaLogLine> lines = WexaTestKit::logs();
    // init() cleared the log, so exactly one line means the failure was reported once and nothing
    // else was logged.
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.first().level, 2);
    QCOMPARE(lines.first().tag, QStringLiteral("veciconmgr"));
    // Only the start and the end of the line are compared, since the file name between them is
    // derived from the icon's key or data.
    QVERIFY2(lines.first().text.startsWith(warning + iconDir() + QLatin1Char('/'))
                 && lines.first().text.endsWith(QStringLiteral(".png: ") + reason),
             qPrintable(lines.first().text));
    // Hidden entries are listed as well, so a leftover temporary file whose name starts with a dot
    // would be found.
    QCOMPARE(QDir(iconDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), kept);

    if (fullDisk)
        QVERIFY(QFile::remove(QDir(iconDir()).filePath(QStringLiteral("filler"))));
    // Makes the same request again, now with room. A failed promise would put its error text here
    // in place of a path, and the folder check below would catch it.
    const QString path = sync ? m_kit->call(module(), method.constData(), args).result.toString()
                              : m_kit->callAndWait(module(), method.constData(), args).args.value(0).toString();
    QVERIFY(path.startsWith(iconDir() + QLatin1Char('/')));
    const QImage image(path);
    // A path alone could belong to a cut file; that the picture decodes shows it was written in
    // full.
    QVERIFY(!image.isNull());
}

// Fonts and painting need a running GUI application, which this macro creates before it runs the
// tests.
QTEST_MAIN(tst_RNVectorIconsManager)
#include "tst_rnvectoriconsmanager.moc"
