#ifndef WEXAHOSTMESSAGES_H
#define WEXAHOSTMESSAGES_H

// Qt's own messages (qDebug, qInfo, qWarning, qCritical and qFatal of Qt and
// of the libraries) go to the runtime's log, tagged "qt" like the runtime's
// lines ("W/qt: text"; the category before the text when it is not the
// default one: "W/qt: qt.qpa.fonts: text"). They follow the log's level, so
// that Qt's debug lines show only with --debug.
namespace WEXAHostMessages {

// Installs the handler; before the application object, so that the messages
// of its making come the same way. Once per process.
void install();
// Leaves out what the offscreen platform answers to each window-manager
// request it cannot honour ("This plugin does not support raise()"): nothing
// a script can act on. Call once the platform is known to be offscreen.
void quietOffscreen();

} // namespace WEXAHostMessages

#endif // WEXAHOSTMESSAGES_H
