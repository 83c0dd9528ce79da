// The module reference that wexa-host --reference prints, held against the
// views the real GUI library makes: every view it lists can be made, every
// prop a view takes is listed and every listed prop is taken, and every value
// is named in the script's terms.

#include <wexatestkit.h>
#include <wexa.h>

#include <QtCore/QMetaProperty>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtTest/QtTest>

namespace {

// What the reference says about one view, with its two tables kept apart because their second
// columns hold different things. Looking up an unlisted view with value() gives an empty ViewDoc,
// so a check on such a view fails on its contents and not on the lookup.
struct ViewDoc
{
    QString manager;
    QMap<QString, QString> props;  // name: value
    QMap<QString, QString> events; // name: body
};

// One run of wexa-host --reference, both as raw text for the note checks and parsed by view for
// the checks against the live library. The exit code stays -1 until the process has ended
// normally, which is how initTestCase() tells a run that did not end from one that ended with
// complaints.
struct Reference
{
    QString text;
    QString errors;
    int exitCode = -1;
    QMap<QString, ViewDoc> views; // by view name
    QStringList unmade;           // managers documented as making no view
};

// Reads the printed text line by line, carrying three pieces of state: the module heading last
// seen, the view last named under it, and the kind of table the rows now belong to. A row counts
// only when a view and a table kind are both set, so tables that are not about a view's props or
// events leave no entries.
Reference readReference()
{
    Reference ref;
    QProcess process;
    process.start(QStringLiteral(WEXA_HOST_PROGRAM), {QStringLiteral("--reference")});
    // A host that fails to start or runs past 100 seconds leaves the Reference as constructed,
    // exit code -1 and no text. A process still running then is killed as the QProcess goes out of
    // scope.
    if (!process.waitForFinished(100000))
        return ref;
    // After a crash exitCode() means nothing, so a crash is folded into the same -1 as a run that
    // never ended.
    ref.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    ref.text = QString::fromUtf8(process.readAllStandardOutput());
    ref.errors = QString::fromUtf8(process.readAllStandardError());
    static const QRegularExpression viewLine(QStringLiteral("^View `([^`]+)`"));
    // The second capture is lazy and ends at the first space followed by a bar: from "|
    // `checkable` | boolean | ..." it takes "checkable" and "boolean". Header rows have no
    // backticks in the first cell and so cannot match.
    static const QRegularExpression row(QStringLiteral("^\\| `([^`]+)` \\| (.*?) \\|"));
    QString manager;
    QString view;
    QString table;
    const QStringList lines = ref.text.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("### "))) {
            manager = line.mid(4);
            // Both are cleared at each heading; otherwise the tables of the next module would be
            // added to the view of the one before.
            view.clear();
            table.clear();
        } else if (line.startsWith(QLatin1String("Makes no view"))) {
            ref.unmade.append(manager);
        } else if (const auto m = viewLine.match(line); m.hasMatch()) {
            view = m.captured(1);
            // The operator[] creates the entry, so a view without any prop or event still counts
            // as listed.
            ref.views[view].manager = manager;
        } else if (line.startsWith(QLatin1String("| prop |"))) {
            // The two header tests must come before the general "| " test, since a header also
            // begins with "| " and would be taken for a row, leaving the table kind unset.
            table = QStringLiteral("prop");
        } else if (line.startsWith(QLatin1String("| event prop |"))) {
            table = QStringLiteral("event");
        } else if (line.startsWith(QLatin1String("| "))) {
            const auto r = row.match(line);
            if (!view.isEmpty() && r.hasMatch() && !table.isEmpty()) {
                if (table == QLatin1String("prop"))
                    ref.views[view].props.insert(r.captured(1), r.captured(2));
                else
                    ref.views[view].events.insert(r.captured(1), r.captured(2));
            }
        } else if (!line.isEmpty() && !line.startsWith(QLatin1Char('|'))) {
            // Only a line of text ends a table. Blank lines and separator lines such as
            // "|---|---|" reach neither this branch nor the row branch and leave the table kind as
            // it is.
            table.clear(); // text after a table
        }
    }
    return ref;
}

// Names that are types of C++, Qt or another platform, not of a script.
const QRegularExpression &foreignType()
{
    // The word boundaries make the names without \w* exact: "QTime" is caught but "QTimer" is not,
    // while QDate\w* also catches "QDateTime". The expression is built once and handed out by
    // reference.
    static const QRegularExpression re(QStringLiteral(
        "\\b(NS[A-Z]\\w*|CG[A-Z]\\w*|UI[A-Z]\\w*|QVariant\\w*|QString\\w*|QSizeF?|QRectF?|QPointF?|QColor|QDate\\w*|"
        "QTime|QUrl|QByteArray|QFont|q(u)?int\\d+|qreal|qlonglong|ZUD\\w+|ChartTheme|EchoMode)\\b"));
    return re;
}

// The script's words for a value: every prop's value starts with one.
bool inVocabulary(const QString &value)
{
    static const char *const words[] = {"number", "text", "boolean", "list", "map", "a colour", "an image source",
                                        "any value"};
    // This tests the start of the value, not the whole of it, so details may follow: "text (a
    // date" passes through "text", and "list of numbers" through "list".
    for (const char *word : words) {
        if (value.startsWith(QLatin1String(word)))
            return true;
    }
    return false;
}

// The text the reference gives one item of a module: "module" the paragraph
// under the module's heading, "method:NAME" the note line of that method,
// "device:CHANNEL" the device events note of that channel (with its list
// and paragraphs). Empty when the reference has none.
QString itemText(const QString &reference, const QString &module, const QString &item)
{
    // The newlines on both sides tie the match to a whole line. A module whose name merely begins
    // with this one is not found in its place, nor is the name inside running text.
    const QString heading = QStringLiteral("\n### ") + module + QLatin1Char('\n');
    const int start = reference.indexOf(heading);
    if (start < 0)
        return QString();
    const int end = reference.indexOf(QLatin1String("\n### "), start + heading.size());
    // For the last module there is no next heading, and a length of -1 makes mid() take all the
    // rest. Otherwise the length leaves out the heading itself: in "\n### A\nfoo\n### B" the start
    // is 0, the heading is 7 long and the end is 10, which gives 3 characters, "foo".
    const QStringList lines = reference.mid(start + heading.size(), end < 0 ? -1 : end - start - heading.size())
                                  .split(QLatin1Char('\n'));
    if (item == QLatin1String("module")) {
        // The first paragraph after the heading, when it is no table.
        for (const QString &line : lines) {
            // The first line that is not blank decides and is returned alone, so a module's note
            // has to stand on one line for its words to be found.
            if (!line.isEmpty())
                return line.startsWith(QLatin1Char('|')) ? QString() : line;
        }
        return QString();
    }
    QString prefix;
    // Both kinds of item have a tag of seven characters, "method:" and "device:", hence mid(7) in
    // both branches: "method:open" looks for a line beginning "- `open`: ".
    if (item.startsWith(QLatin1String("method:")))
        prefix = QStringLiteral("- `%1`: ").arg(item.mid(7));
    else if (item.startsWith(QLatin1String("device:")))
        prefix = QStringLiteral("Device events on `%1` ").arg(item.mid(7));
    for (int i = 0; i < lines.size(); ++i) {
        // An item of an unknown kind leaves the prefix empty, and every string starts with an
        // empty one. Without this test the module's first line would be returned as the note; with
        // it the result is empty and checkNamed() fails.
        if (prefix.isEmpty() || !lines.at(i).startsWith(prefix))
            continue;
        QString text = lines.at(i).mid(prefix.size());
        // A channel's note goes on in lists and paragraphs up to the next
        // channel or table.
        for (int j = i + 1; item.startsWith(QLatin1String("device:")) && j < lines.size(); ++j) {
            // The item test in the loop's head lets this loop run for device items only, and the
            // next one for methods only. Indentation plays no part here: plain paragraphs at the
            // left margin still belong to the channel.
            const QString &more = lines.at(j);
            if (more.startsWith(QLatin1String("Device events on ")) || more.startsWith(QLatin1Char('|')))
                break;
            text += QLatin1Char('\n') + more;
        }
        // A method's long note goes on in paragraphs and bullets indented
        // under its item.
        for (int j = i + 1; item.startsWith(QLatin1String("method:")) && j < lines.size(); ++j) {
            // A blank line does not end the note, but the next item does, as its "- " stands at
            // the left margin. The two spaces of indent are cut from each line taken; for a blank
            // line mid(2) is simply empty.
            const QString &more = lines.at(j);
            if (!more.isEmpty() && !more.startsWith(QLatin1String("  ")))
                break;
            text += QLatin1Char('\n') + more.mid(2);
        }
        return text.trimmed();
    }
    return QString();
}

// The answer column of a method's row: "returns", "callbacks", "promise" or
// "nothing"; empty when the module lists no such method.
QString answerOf(const QString &reference, const QString &module, const QString &method)
{
    // Cuts out the module's section in the same way as itemText(), and then looks for a table row
    // instead of a note line.
    const QString heading = QStringLiteral("\n### ") + module + QLatin1Char('\n');
    const int start = reference.indexOf(heading);
    if (start < 0)
        return QString();
    const int end = reference.indexOf(QLatin1String("\n### "), start + heading.size());
    const QStringList lines = reference.mid(start + heading.size(), end < 0 ? -1 : end - start - heading.size())
                                  .split(QLatin1Char('\n'));
    const QString prefix = QStringLiteral("| `%1` |").arg(method);
    for (const QString &line : lines) {
        // The closing backtick in the prefix keeps "exists" from matching the row of "existsSync".
        // The line opens with a bar, so field 0 is empty, field 1 is the method's name and field 3
        // is the answer. Every bar counts in section(), so one inside the second cell would shift
        // the answer.
        if (line.startsWith(prefix))
            return line.section(QLatin1Char('|'), 3, 3).trimmed();
    }
    return QString();
}

// The note on one item names every word (a whole word, as it stands) and
// no type of the platform.
void checkNamed(const QString &reference, const QString &module, const QString &item, const QStringList &words)
{
    // A failing QVERIFY2 returns from this helper only, not from the test that called it. The
    // callers have it as their last statement; code added after such a call would still run after
    // a failure.
    const QString text = itemText(reference, module, item);
    QVERIFY2(!text.isEmpty(), qPrintable(module + QLatin1String(": no note on ") + item));
    for (const QString &word : words) {
        // The guards at both ends stand in for \b, which would not work beside words that begin or
        // end in a quote, a backtick or a bracket. They count a hyphen as part of a word, too. So
        // "map" is not found in "maps", and "`[]`" or "2^53" can be asked for as written because
        // the word is escaped.
        const QRegularExpression named(QStringLiteral("(?<![\\w-])%1(?![\\w-])").arg(QRegularExpression::escape(word)));
        QVERIFY2(named.match(text).hasMatch(), qPrintable(word + QLatin1String(" not in: ") + text));
    }
    // Named in the script's terms, not as the platform's types (code spans
    // name what the script calls: modules, methods, events).
    static const QRegularExpression codeSpan(QStringLiteral("`[^`]*`"));
    // The spans are removed from a copy, as remove() changes the string it is called on. The words
    // above were searched with the spans still in place, so a row can demand the backticks
    // themselves.
    QVERIFY2(!foreignType().match(QString(text).remove(codeSpan)).hasMatch(), qPrintable(text));
}

} // namespace

// The test functions share one parsed reference, read before any of them runs. Those with a
// partner ending in _data run once for each row it adds; onlyMadeViews() and
// propsMatchWhatViewsTake() also build a live bridge of their own to compare with.
class tst_WexaHostReference : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void wholeAndTrue();
    void onlyMadeViews();
    void valuesInScriptTerms();
    void propsMatchWhatViewsTake();
    void eventBodies();
    void notesOnOptionsAndAnswers_data();
    void notesOnOptionsAndAnswers();
    void mapKeysNamed_data();
    void mapKeysNamed();
    void answersAndLimitsSaid_data();
    void answersAndLimitsSaid();
    void answerColumn_data();
    void answerColumn();

private:
    // Filled once in initTestCase() and only read afterwards, so the tests do not depend on one
    // another's order and the host runs a single time.
    Reference m_ref;
};

void tst_WexaHostReference::initTestCase()
{
    m_ref = readReference();
    // Any normal exit is let through here, even one with an error status. That status is judged in
    // wholeAndTrue(), so the other tests still run and show what else differs.
    QVERIFY2(m_ref.exitCode >= 0, "wexa-host --reference did not end");
    // Several tests loop over the views and would pass without checking anything if none had been
    // parsed.
    QVERIFY(!m_ref.views.isEmpty());
}

void tst_WexaHostReference::wholeAndTrue()
{
    // No item left undescribed, no note naming nothing.
    // (The views made for it may log lines of their own.)
    QVERIFY2(m_ref.exitCode == 0, qPrintable(m_ref.errors));
    // Checked besides the exit code, so that a complaint about the reference fails the test even
    // when the host ends with 0.
    QVERIFY2(!m_ref.errors.contains(QLatin1String("wexa-host: reference:")), qPrintable(m_ref.errors));
}

void tst_WexaHostReference::onlyMadeViews()
{
    WexaTestKit kit;
    QVERIFY(kit.loadLibrary(QStringLiteral("vogui")));
    UIManager *ui = kit.bridge()->uiManager();
    int made = 0;
    for (WEXAModule *module : kit.bridge()->modules()) {
        auto *manager = qobject_cast<ViewManager *>(module);
        // The cast gives null for modules that are not view managers; these have no view to
        // compare.
        if (!manager)
            continue;
        const QString name = manager->getViewName();
        const int tag = ui->allocateTag();
        QString error;
        // Creation is tried with no props at all, so the answer depends on the view's own ability
        // to be made and not on any value given.
        const bool ok = ui->createView(tag, name, 0, QVariantMap(), &error);
        if (ok)
            ui->dropView(tag);
        // The two comparisons work in both directions: a view that can be made must be listed and
        // its manager must not be under "Makes no view", and the reverse for one that cannot. A
        // view listed without any manager behind it is not met in this loop;
        // propsMatchWhatViewsTake() finds it.
        QCOMPARE(m_ref.views.contains(name), ok);
        QCOMPARE(m_ref.unmade.contains(QString::fromLatin1(manager->moduleName())), !ok);
        made += ok;
    }
    // Guards the loop itself: with no library loaded it would compare nothing and pass.
    QVERIFY(made > 20);
    QVERIFY(!m_ref.views.contains(QStringLiteral("RCTQAbstractButton")));
    QVERIFY(m_ref.unmade.contains(QStringLiteral("RCTQAbstractButtonManager")));
    // A base's props show under the views that have them.
    QVERIFY(m_ref.views.value(QStringLiteral("RCTQPushButton")).props.contains(QStringLiteral("checkable")));
}

void tst_WexaHostReference::valuesInScriptTerms()
{
    for (auto v = m_ref.views.cbegin(); v != m_ref.views.cend(); ++v) {
        for (auto p = v->props.cbegin(); p != v->props.cend(); ++p) {
            const QString where = v.key() + QLatin1Char('.') + p.key() + QLatin1String(": ") + p.value();
            QVERIFY2(inVocabulary(p.value()), qPrintable(where));
            // Only the part before the first parenthesis is held to the script's terms. For "text
            // (a date)" that is "text "; what stands in the parentheses may go into detail.
            QVERIFY2(!foreignType().match(p.value().section(QLatin1Char('('), 0, 0)).hasMatch(), qPrintable(where));
        }
        // The type of each body key, in parentheses after it.
        static const QRegularExpression keyType(QStringLiteral("`\\w+` \\(([^)]*)\\)"));
        for (auto e = v->events.cbegin(); e != v->events.cend(); ++e) {
            // Each key of the body is tested by itself: "`value` (number)" yields "number". A body
            // without any key in this form passes here, and eventBodies() checks that no body is
            // blank.
            for (auto m = keyType.globalMatch(e.value()); m.hasNext();) {
                const QString type = m.next().captured(1);
                const QString where = v.key() + QLatin1Char('.') + e.key() + QLatin1String(": ") + type;
                QVERIFY2(inVocabulary(type), qPrintable(where));
            }
        }
    }
    // The types that once showed as the platform's own.
    QVERIFY(!foreignType().match(m_ref.views.value(QStringLiteral("RCTQSvgImage")).props.value(QStringLiteral("source")))
                 .hasMatch());
    // Unlike the loop above, the check before this one covers the whole value, parentheses
    // included. This one makes sure the prop is there at all, as a missing prop gives an empty
    // string, in which no foreign type is found.
    QVERIFY(m_ref.views.value(QStringLiteral("RCTQSvgImage")).props.value(QStringLiteral("source"))
                .startsWith(QLatin1String("an image source")));
    QVERIFY(m_ref.views.value(QStringLiteral("RCTQDateTimeEdit")).props.value(QStringLiteral("date"))
                .startsWith(QLatin1String("text (a date")));
}

void tst_WexaHostReference::propsMatchWhatViewsTake()
{
    WexaTestKit kit;
    QVERIFY(kit.loadLibrary(QStringLiteral("vogui")));
    UIManager *ui = kit.bridge()->uiManager();
    const int debug = wexa_enable_debug;
    // The search for unknown props further down relies on this: with the names not logged, every
    // listed prop would seem to be taken.
    wexa_enable_debug = 1; // unknown props are named in the log
    for (auto v = m_ref.views.cbegin(); v != m_ref.views.cend(); ++v) {
        ViewManager *manager = ui->managerForView(v.key());
        // Fails for a view that the reference lists but the loaded library has no manager for.
        QVERIFY(manager);
        const int tag = ui->allocateTag();
        QVERIFY(ui->createView(tag, v.key(), 0, QVariantMap()));
        WEXAView *view = ui->findView(tag);
        // What the runtime takes: the prop table's names, and the writable
        // properties of the view's layout node.
        QSet<QString> taken;
        WEXAPropTableList tables;
        manager->propConfig(QString(), &tables);
        for (const WEXAPropTable *table : qAsConst(tables)) {
            // An entry of the list may be null. The conditional then supplies a default iterator,
            // and the test of the table in the loop's condition stops it before that iterator is
            // compared or read.
            for (auto it = table ? table->cbegin() : WEXAPropTable::const_iterator(); table && it != table->cend(); ++it)
                taken.insert(it.key());
        }
        if (WEXAShadowView *shadow = view->shadowView()) {
            const QMetaObject *meta = shadow->metaObject();
            // propertyCount() includes inherited properties, so the base class's count is the
            // index of the first one a subclass adds. Starting there leaves out what every layout
            // node has; a node that is a plain WEXAShadowView adds nothing.
            for (int i = WEXAShadowView::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
                if (meta->property(i).isWritable())
                    taken.insert(QString::fromLatin1(meta->property(i).name()));
            }
        }
        // Props and events go into one set, because a name the view takes may be documented in
        // either of the two tables.
        QSet<QString> listed;
        for (auto it = v->props.cbegin(); it != v->props.cend(); ++it)
            listed.insert(it.key());
        for (auto it = v->events.cbegin(); it != v->events.cend(); ++it)
            listed.insert(it.key());
        QCOMPARE(QStringList(listed.values()).size(), listed.size());
        for (const QString &name : qAsConst(taken))
            QVERIFY2(listed.contains(name), qPrintable(v.key() + QLatin1String(": not listed: ") + name));
        // Every listed name is taken: no "unknown prop" line for it.
        for (const QString &name : qAsConst(listed)) {
            // Cleared for each name, so a line logged for an earlier one cannot be counted against
            // this one.
            WexaTestKit::clearLogs();
            // Only whether the name is known matters here, not the effect of the value: an event
            // prop is sent as false and any other as a null variant.
            const QVariant value = v->events.contains(name) ? QVariant(false) : QVariant();
            QVERIFY(ui->updateView(tag, v.key(), QVariantMap{{name, value}}));
            // The name is searched for with its quotes, so a line about "textColor" would not
            // count against "text".
            QVERIFY2(WexaTestKit::logCount(2, QStringLiteral("uimanager"), QStringLiteral("\"%1\"").arg(name)) == 0,
                     qPrintable(v.key() + QLatin1String(": listed but not taken: ") + name));
        }
        // A name nobody takes is refused, so the check above can fail.
        WexaTestKit::clearLogs();
        QVERIFY(ui->updateView(tag, v.key(), QVariantMap{{QStringLiteral("noSuchPropAtAll"), 1}}));
        QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("uimanager"), QStringLiteral("noSuchPropAtAll")), 1);
        ui->dropView(tag);
    }
    wexa_enable_debug = debug;
    // The label's text goes to its layout node; it is a prop all the same.
    QVERIFY(m_ref.views.value(QStringLiteral("RCTQLabel")).props.value(QStringLiteral("text")).startsWith(
        QLatin1String("text")));
}

void tst_WexaHostReference::eventBodies()
{
    // The spin box's signal names no argument, the slider's does: each body
    // is listed as it comes.
    QVERIFY(m_ref.views.value(QStringLiteral("RCTQSpinBox")).events.value(QStringLiteral("onValueChanged"))
                .contains(QLatin1String("`arg0` (number")));
    // The expected text stops before the closing parenthesis, which leaves room for more detail
    // after the type.
    QVERIFY(m_ref.views.value(QStringLiteral("RCTQSlider")).events.value(QStringLiteral("onValueChanged"))
                .contains(QLatin1String("`value` (number")));
    for (auto v = m_ref.views.cbegin(); v != m_ref.views.cend(); ++v) {
        for (auto e = v->events.cbegin(); e != v->events.cend(); ++e)
            QVERIFY2(!e.value().trimmed().isEmpty(), qPrintable(v.key() + QLatin1Char('.') + e.key()));
    }
}

void tst_WexaHostReference::notesOnOptionsAndAnswers_data()
{
    // Each row is a fragment that must occur in the reference exactly as typed, on one line and
    // with the same spacing and case. The search covers the whole text, so a row does not tie its
    // fragment to a module; the row's name only labels a failure.
    QTest::addColumn<QString>("text");
    QTest::newRow("sqlite open") << QStringLiteral("`options` {name: text");
    QTest::newRow("sqlite executeSql") << QStringLiteral("{dbargs: {dbname: the name given to `open`}, ex: {sql");
    QTest::newRow("sqlite batch") << QStringLiteral("executes: list of {qid, sql, params}");
    QTest::newRow("sqlite close") << QStringLiteral("`options` {path: the name given to `open`}");
    QTest::newRow("sqlite errors") << QStringLiteral("their `error` callback is never called");
    QTest::newRow("createWindow") << QStringLiteral("`title` (text), `app_name` (text");
    QTest::newRow("createWindow qss") << QStringLiteral("`{qss: text}`");
    QTest::newRow("readFileSync") << QStringLiteral("returns {data: ArrayBuffer, the file's bytes} or {error");
    QTest::newRow("readFile") << QStringLiteral("resolves to a bare ArrayBuffer");
    QTest::newRow("writeFileSync") << QStringLiteral("Returns {} when written");
    QTest::newRow("list missing") << QStringLiteral("`[]` for a missing folder");
    QTest::newRow("md5 missing") << QStringLiteral("\"\" for a missing file");
    QTest::newRow("not a regular file") << QStringLiteral("\"open file error: PATH: not a regular file\"");
    QTest::newRow("chart types") << QStringLiteral("1 grouped bars, 2 stacked bars");
    QTest::newRow("chart without a type") << QStringLiteral("\"chart has no type: chartType N is not 1 bars");
    QTest::newRow("move places the frame") << QStringLiteral("places the window's frame");
    QTest::newRow("setGeometry the client area") << QStringLiteral("places the window's client area");
    QTest::newRow("redirect without a Location") << QStringLiteral("\"redirect without a Location (HTTP status N)\"");
    QTest::newRow("process group") << QStringLiteral("runs in a process group of its own");
    QTest::newRow("settings text") << QStringLiteral("a number and a boolean are text (\"12\", \"true\")");
    QTest::newRow("sql refusals") << QStringLiteral("WHAT being \"an object\"");
    QTest::newRow("date-time event") << QStringLiteral("\".zzz\" only when the milliseconds are not 0");
    QTest::newRow("task id held") << QStringLiteral("\"task id already exists: ID\" and no event: `removeTrans` frees it");
    QTest::newRow("missing folder") << QStringLiteral("sends only \"error\" with `error` -1");
    QTest::newRow("trans_events") << QStringLiteral("Device events on `trans_events`");
    QTest::newRow("extract_events") << QStringLiteral("Device events on `extract_events`");
    QTest::newRow("network error") << QStringLiteral("QNetworkReply::NetworkError");
    QTest::newRow("socket error") << QStringLiteral("QLocalSocket::LocalSocketError");
    QTest::newRow("extract item error") << QStringLiteral("\"extract item error:\" names the output path");
}

void tst_WexaHostReference::notesOnOptionsAndAnswers()
{
    QFETCH(QString, text);
    QVERIFY2(m_ref.text.contains(text), qPrintable(text));
}

void tst_WexaHostReference::mapKeysNamed_data()
{
    // Each method that reads a map from the script names the keys it reads;
    // where several methods share a map, the module's note names its keys
    // and the method names the map.
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QStringList>("words");
    // The words are split at each space, so a phrase cannot be asked for here; the order in which
    // the words stand in the note does not matter. The row's name joins module and item, as in
    // "RCTQWhiteBoardManager method:addForm".
    const auto row = [](const char *module, const char *item, const QString &words) {
        QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(module), QLatin1String(item))))
            << QString::fromLatin1(module) << QString::fromLatin1(item) << words.split(QLatin1Char(' '));
    };
    const char *board = "RCTQWhiteBoardManager";
    row(board, "module", QStringLiteral("uid oid type x y w h minw minh maxw maxh hide scale seq x1 y1 x2 y2 path "
                                        "text fileid ro pw cr fs number colour"));
    row(board, "method:addForm", QStringLiteral("form map"));
    row(board, "method:updateForm", QStringLiteral("form map"));
    // The plural is needed: words are matched whole, and a note that says "maps" does not satisfy
    // "map".
    row(board, "method:setForms", QStringLiteral("form maps"));
    row(board, "method:raiseForm", QStringLiteral("uid oid numbers"));
    row(board, "method:removeForm", QStringLiteral("uid oid numbers"));
    row(board, "method:measureForm", QStringLiteral("uid oid x y width height"));
    row(board, "method:setViewport", QStringLiteral("x y width height"));
    row(board, "method:ensureVisible", QStringLiteral("x y width height"));
    row(board, "method:setAnnotations", QStringLiteral("whiteboardId annots item records"));
    row(board, "method:annotMessage", QStringLiteral("wid msg data uid cur f item number list"));
    row("RCTQWinManager", "method:setAppProps", QStringLiteral("props update map boolean"));
    row("RCTQWinManager", "method:restoreGeometry", QStringLiteral("data saveGeometry ArrayBuffer text"));
    row("RCTQWinManager", "method:saveGeometry", QStringLiteral("ArrayBuffer restoreGeometry"));
    row("RCTQUIManager", "method:getOpenFileName", QStringLiteral("parent title dir filter options file number text"));
    // This note has only to point to getOpenFileName, whose own row asks for the option keys. The
    // same holds for the next two rows.
    row("RCTQUIManager", "method:getSaveFileName", QStringLiteral("option getOpenFileName file"));
    row("RCTQUIManager", "method:getExistingDirectory", QStringLiteral("option getOpenFileName file"));
    row("RCTQUIManager", "method:getOpenFileNames", QStringLiteral("option getOpenFileName files"));
    row("RCTQUIManager", "method:chooseFont",
        QStringLiteral("parent title code font family pointSize bold italic weight"));
    row("RCTQUIManager", "method:chooseColor", QStringLiteral("parent title color options code colour"));
    row("RCTQUIManager", "method:showBalloonTip", QStringLiteral("args title msg icon timeout number text"));
    row("RCTQMessageBox", "method:show", QStringLiteral("parentId icon title text buttons defaultButton number"));
    row("RCTQUserListViewManager", "module",
        QStringLiteral("uid name icon roles role level flags flower handup number text"));
    row("RCTQUserListViewManager", "method:addUsers", QStringLiteral("user maps"));
    row("RCTQUserListViewManager", "method:updateUsers", QStringLiteral("user maps"));
    // The method itself answers nothing, as answerColumn_data() also expects. Its note must
    // therefore name the device event that brings the values, and the next row checks the keys
    // under that event.
    row("RNAppUtils", "method:requestVars", QStringLiteral("RNAppUtilsUpdateVars"));
    row("RNAppUtils", "device:RNAppUtilsUpdateVars", QStringLiteral("map session userid text"));
    row("ZUDMqtt", "method:updateMessage", QStringLiteral("data map title content extra texts"));
}

void tst_WexaHostReference::mapKeysNamed()
{
    QFETCH(QString, module);
    QFETCH(QString, item);
    QFETCH(QStringList, words);
    checkNamed(m_ref.text, module, item, words);
}

void tst_WexaHostReference::answersAndLimitsSaid_data()
{
    // What a script would otherwise guess or read code for: how a call that
    // answers nothing is checked, the shape of answers, what an option keeps,
    // which error comes when, and where a module's log lines show.
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QStringList>("words");
    // Words apart by spaces, or by "|" where a word holds spaces.
    const auto row = [](const char *module, const char *item, const QString &words) {
        // One bar anywhere in the words switches the whole row to splitting at bars, and spaces
        // are then part of the words.
        QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(module), QLatin1String(item))))
            << QString::fromLatin1(module) << QString::fromLatin1(item)
            << words.split(QLatin1Char(words.contains(QLatin1Char('|')) ? '|' : ' '), Qt::SkipEmptyParts);
    };
    const char *files = "RNFileManager";
    row(files, "module", QStringLiteral("order exists existsSync list mkdir mkpath rmdir remove rename copy log"));
    // The six methods that change files share one demand: their notes say that nothing is
    // answered, that errors are logged and that exists can tell the outcome. The rows after the
    // loop add what is particular to one method.
    for (const char *method : {"method:mkdir", "method:mkpath", "method:rmdir", "method:remove", "method:rename",
                               "method:copy"})
        row(files, method, QStringLiteral("answers nothing logged exists"));
    row(files, "method:remove", QStringLiteral("recursive|\"remove error: PATH\""));
    // The bar at the end is there only to choose the split at bars, so that the message stays one
    // phrase. The empty part after it is dropped by SkipEmptyParts.
    row(files, "method:rename", QStringLiteral("\"rename error: FROM: TO: REASON\"|"));
    row(files, "method:copy", QStringLiteral("overWrite|recursive|\"copy error: FROM: TO: REASON\""));
    row(files, "method:extract",
        QStringLiteral("overwrite false true `result` outside skipped temporary permission stopped"));
    row(files, "device:extract_events", QStringLiteral("`W/qt:`"));
    row(files, "device:trans_events",
        QStringLiteral("\"Connection closed\"|\"body cut short: N of M bytes\"|418|302|404|203|\"HTTP status N\""));
    row("RNSettings", "module", QStringLiteral("`W/qt:`"));
    row("ZUDMqtt", "module", QStringLiteral("`W/qt:`"));
    row("RNProcessManager", "method:startProcess",
        QStringLiteral("procId program arguments text exist `procStarted` `procError` 0"));
    row("RNProcessManager", "method:startDetached", QStringLiteral("true false"));
    row("RCTQWinManager", "module", QStringLiteral("winId `createWindow` `createPopup` native `window`"));
    row("RCTQWinManager", "method:getGeometrySync", QStringLiteral("x y width height client `[]`"));
    row("RCTQWinManager", "method:getGeometry", QStringLiteral("`getGeometrySync`"));
    // Words with backticks must appear as code spans: "`window`" is not met by a plain "window" in
    // the text.
    row("RCTQWinManager", "method:grabWindow",
        QStringLiteral("`window` `winId` screen ArrayBuffer 32 `RNFileManager.md5` TextDecoder"));
    row("SQLite", "module", QStringLiteral("2^53 rounded text"));
    row("SQLite", "method:open", QStringLiteral("relative working folder"));
    row("RNAppUtils", "module", QStringLiteral("`ARGUMENTS` `wexa.args`"));
    row("RNAppUtils", "method:encrypt", QStringLiteral("AES-256-GCM PBKDF2-HMAC-SHA256 Base64 key"));
    row("RNAppUtils", "method:decrypt", QStringLiteral("wrong key \"\" empty"));
}

void tst_WexaHostReference::answersAndLimitsSaid()
{
    QFETCH(QString, module);
    QFETCH(QString, item);
    QFETCH(QStringList, words);
    checkNamed(m_ref.text, module, item, words);
}

void tst_WexaHostReference::answerColumn_data()
{
    // A callback method without a callback place answers nothing, and says so.
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("answer");
    const auto row = [](const char *module, const char *method, const char *answer) {
        QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(module), QLatin1String(method))))
            << QString::fromLatin1(module) << QString::fromLatin1(method) << QString::fromLatin1(answer);
    };
    row("RNFileManager", "mkpath", "nothing");
    row("RNFileManager", "removeTrans", "nothing");
    row("RNFileManager", "download", "nothing");
    row("RNFileManager", "exists", "callbacks");
    row("RNFileManager", "existsSync", "returns");
    row("RNFileManager", "readFile", "promise");
    row("RCTQWinManager", "move", "nothing");
    row("RCTQWinManager", "getGeometry", "callbacks");
    row("SQLite", "open", "callbacks");
    row("RNAppUtils", "requestVars", "nothing");
}

void tst_WexaHostReference::answerColumn()
{
    QFETCH(QString, module);
    QFETCH(QString, method);
    QFETCH(QString, answer);
    // A missing module or method gives an empty answer, which differs from every expected one and
    // so fails the row.
    QCOMPARE(answerOf(m_ref.text, module, method), answer);
}

// The form with a GUI application, as the tests here create real views in their own process and do
// not leave that to the host.
QTEST_MAIN(tst_WexaHostReference)
#include "tst_wexahostreference.moc"
