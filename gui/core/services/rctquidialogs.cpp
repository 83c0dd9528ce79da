// The dialog methods of the UI services module.
#include "core/services/rctquimanager_p.h"

#include "core/kit/voguikit.h"

#include <wexabridge.h>
#include <wexautils.h>

#include <QtWidgets/QColorDialog>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QFontDialog>

namespace {

enum class FileDialogKind { Open, Save, Directory, OpenMany };

QVariantMap fontMap(const QFont &font)
{
    return QVariantMap{
        {QStringLiteral("family"), font.family()},
        {QStringLiteral("pointSize"), font.pointSizeF()},
        {QStringLiteral("bold"), font.bold()},
        {QStringLiteral("italic"), font.italic()},
        {QStringLiteral("weight"), font.weight()},
    };
}

// A file dialog as Qt's static functions make it, on the heap. Runs on the
// GUI thread; answers the chosen paths, none after a cancel.
QStringList runFileDialog(QWidget *parent, const QVariantMap &option, FileDialogKind kind)
{
    QString title;
    QString dir;
    QString filter;
    int options = 0;
    if (voHasOption(option, "title"))
        title = voOption(option, "title").toString();
    if (voHasOption(option, "dir"))
        dir = voOption(option, "dir").toString();
    if (kind != FileDialogKind::Directory && voHasOption(option, "filter"))
        filter = voOption(option, "filter").toString();
    if (voHasOption(option, "options"))
        options = voOption(option, "options").toInt();

    QPointer<QFileDialog> dialog = new QFileDialog(parent, title, dir, filter);
    // The mode first: setting it resets the ShowDirsOnly option.
    switch (kind) {
    case FileDialogKind::Open: dialog->setFileMode(QFileDialog::ExistingFile); break;
    case FileDialogKind::Save:
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        break;
    case FileDialogKind::Directory: dialog->setFileMode(QFileDialog::Directory); break;
    case FileDialogKind::OpenMany: dialog->setFileMode(QFileDialog::ExistingFiles); break;
    }
    dialog->setOptions(QFileDialog::Options(options));
    QStringList chosen;
    const int code = RCTQUIManagerPrivate::execGuarded(dialog.data());
    if (dialog && code == QDialog::Accepted)
        chosen = dialog->selectedFiles();
    delete dialog.data();
    return chosen;
}

} // namespace

int RCTQUIManagerPrivate::execGuarded(QPointer<QDialog> dialog)
{
    const int code = dialog->exec();
    if (!dialog)
        return QDialog::Rejected;
    return code;
}

// Each dialog method may find the module, the bridge or the parent gone when
// the dialog's loop ends: the bridge is held through a guarded pointer and
// only the guarded pointers are touched afterwards.
static void answerGuarded(const QPointer<WEXABridge> &bridge, const QVariant &callback, const QVariantList &values)
{
    if (bridge)
        bridge->enqueueCallback(callback, values);
}

void RCTQUIManager::getOpenFileName(const QVariant &option, const QVariant &callback)
{
    Q_D(RCTQUIManager);
    const QVariantMap map = option.toMap();
    QPointer<WEXABridge> bridge(this->bridge());
    const QStringList files = runFileDialog(d->findWindow(map), map, FileDialogKind::Open);
    answerGuarded(bridge, callback, {QVariantMap{{QStringLiteral("file"), files.value(0)}}});
}

void RCTQUIManager::getSaveFileName(const QVariant &option, const QVariant &callback)
{
    Q_D(RCTQUIManager);
    const QVariantMap map = option.toMap();
    QPointer<WEXABridge> bridge(this->bridge());
    const QStringList files = runFileDialog(d->findWindow(map), map, FileDialogKind::Save);
    answerGuarded(bridge, callback, {QVariantMap{{QStringLiteral("file"), files.value(0)}}});
}

void RCTQUIManager::getExistingDirectory(const QVariant &option, const QVariant &callback)
{
    Q_D(RCTQUIManager);
    const QVariantMap map = option.toMap();
    QPointer<WEXABridge> bridge(this->bridge());
    const QStringList dirs = runFileDialog(d->findWindow(map), map, FileDialogKind::Directory);
    answerGuarded(bridge, callback, {QVariantMap{{QStringLiteral("file"), dirs.value(0)}}});
}

void RCTQUIManager::getOpenFileNames(const QVariant &option, const QVariant &callback)
{
    Q_D(RCTQUIManager);
    const QVariantMap map = option.toMap();
    QPointer<WEXABridge> bridge(this->bridge());
    const QStringList files = runFileDialog(d->findWindow(map), map, FileDialogKind::OpenMany);
    answerGuarded(bridge, callback, {QVariantMap{{QStringLiteral("files"), files}}});
}

void RCTQUIManager::chooseFont(const QVariant &option, const QVariant &callback)
{
    Q_D(RCTQUIManager);
    const QVariantMap map = option.toMap();
    QPointer<QFontDialog> dialog = new QFontDialog(d->findWindow(map));
    if (voHasOption(map, "title"))
        dialog->setWindowTitle(voOption(map, "title").toString());
    QPointer<WEXABridge> bridge(this->bridge());
    const int code = RCTQUIManagerPrivate::execGuarded(dialog.data());
    QVariantMap result{{QStringLiteral("code"), code}};
    if (dialog && code == QDialog::Accepted)
        result.insert(QStringLiteral("font"), fontMap(dialog->selectedFont()));
    delete dialog.data();
    answerGuarded(bridge, callback, {result});
}

void RCTQUIManager::chooseColor(const QVariant &option, const QVariant &callback)
{
    Q_D(RCTQUIManager);
    const QVariantMap map = option.toMap();
    QPointer<QColorDialog> dialog = new QColorDialog(d->findWindow(map));
    if (voHasOption(map, "title"))
        dialog->setWindowTitle(voOption(map, "title").toString());
    if (voHasOption(map, "options"))
        dialog->setOptions(QColorDialog::ColorDialogOptions(voOption(map, "options").toInt()));
    if (voHasOption(map, "color"))
        dialog->setCurrentColor(wexa_variant_to_color(voOption(map, "color")));
    QPointer<WEXABridge> bridge(this->bridge());
    const int code = RCTQUIManagerPrivate::execGuarded(dialog.data());
    const QColor selected = dialog ? dialog->selectedColor() : QColor();
    delete dialog.data();
    const QVariantMap result{{QStringLiteral("code"), code},
                             {QStringLiteral("color"), wexa_color_to_react_string(selected)}};
    answerGuarded(bridge, callback, {result});
}
