#ifndef RCTQCAPTUREOVERLAY_H
#define RCTQCAPTUREOVERLAY_H

#include <QtCore/QString>
#include <QtGui/QImage>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

// The interactive capture tool as the window module sees it. The tool draws
// through a private whiteboard, above this area, so the library's entry (or a
// test) hands its function in. GUI thread only.
class RCTQCaptureOverlay
{
public:
    // How the tool ended; the values are the tool's own.
    enum Outcome { Cancelled, Finished, Saved, SaveFailed };

    // Runs the tool after delayMs and answers the picture taken (null unless
    // Finished); a save from the tool itself leaves its path in savedPath.
    using TakeFunction = QImage (*)(QWidget *parent, const QString &defaultPath, int delayMs,
                                    Outcome *outcome, QString *savedPath);

    static void setTakeFunction(TakeFunction take);
    static TakeFunction takeFunction();
};

#endif // RCTQCAPTUREOVERLAY_H
