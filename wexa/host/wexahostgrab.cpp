#include "wexahostgrab.h"

#include <wexarootview.h>
#include <wexautils.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QWidget>

#include <cstdio>

namespace {

void printError(const QString &text)
{
    fprintf(stderr, "wexa-host: %s\n", text.toUtf8().constData());
    fflush(stderr);
}

// What kind of window it is, for its file name; empty for a plain window
// and for the script's own windows, whatever their kind.
QLatin1String kindOf(QWidget *window)
{
    if (dynamic_cast<WEXAWinBase *>(window))
        return QLatin1String();
    if (qobject_cast<QMenu *>(window))
        return QLatin1String("menu");
    if (qobject_cast<QMessageBox *>(window))
        return QLatin1String("messagebox");
    if (qobject_cast<QDialog *>(window))
        return QLatin1String("dialog");
    switch (window->windowType()) {
    case Qt::Popup:
        return QLatin1String("popup");
    case Qt::ToolTip:
        return QLatin1String("tooltip");
    default:
        return QLatin1String();
    }
}

} // namespace

bool WEXAHostGrab::makeFolder(const QString &folder)
{
    if (!QDir(folder).mkpath(QStringLiteral("."))) {
        printError(QStringLiteral("cannot make %1").arg(folder));
        return false;
    }
    const QFileInfo info(folder);
    if (!info.isDir() || !info.isWritable()) {
        printError(QStringLiteral("cannot write to %1").arg(folder));
        return false;
    }
    return true;
}

QString WEXAHostGrab::fileName(QWidget *window)
{
    const QLatin1String kind = kindOf(window);
    const QString id = QString::number(window->winId());
    return kind.size() == 0 ? id + QStringLiteral(".png") : QStringLiteral("%1-%2.png").arg(id, kind);
}

bool WEXAHostGrab::grabWindows(const QString &folder)
{
    // Made before the run; made again should the script have removed it.
    if (!makeFolder(folder))
        return false;
    // The layouts the last calls asked for first, as they would be once the
    // loops had ended. Only those: another event may be a call that opens a
    // loop of its own (a message box, a menu) and would hold the caller.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QDir dir(folder);
    bool ok = true;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (!window->isVisible())
            continue;
        // Written whole or not at all: QImage::save would empty a picture of
        // an earlier run first, and take a write that fails at its end (a
        // full disk, the file size limit) for a good one.
        const QString file = dir.filePath(fileName(window));
        QString reason;
        if (!wexa_save_image(window->grab().toImage(), file, "PNG", -1, &reason)) {
            printError(QStringLiteral("cannot save %1: %2").arg(file, reason));
            ok = false;
        }
    }
    return ok;
}
