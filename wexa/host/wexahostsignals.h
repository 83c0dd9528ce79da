#ifndef WEXAHOSTSIGNALS_H
#define WEXAHOSTSIGNALS_H

#include <QtCore/QObject>

class QSocketNotifier;

// SIGINT and SIGTERM end the run in order, as wexa.exit() does, instead of
// killing the host on the spot: the children the modules started are
// stopped and the host's temporary folder goes.
//
// catchSignals() installs the handlers (before the application object, so
// that no signal is lost meanwhile); the handler only writes the signal's
// number to a pipe. A WEXAHostSignals made later on the GUI thread reads the
// pipe there and emits received() for each signal, also for those caught
// before it existed. A second signal of the same kind kills the host at once
// (the handler is reset to the default as it runs).
class WEXAHostSignals : public QObject
{
    Q_OBJECT
public:
    // Once per process; answers whether the handlers are in place.
    static bool catchSignals();
    // The exit code a shell gives a program ended by signal: 128 + its number.
    static int exitCode(int signal) { return 128 + signal; }
    // The signal's name ("SIGINT").
    static const char *name(int signal);

    explicit WEXAHostSignals(QObject *parent = nullptr);
    ~WEXAHostSignals() override;

Q_SIGNALS:
    void received(int signal);

private:
    void readPipe();

    QSocketNotifier *m_notifier = nullptr;
};

#endif // WEXAHOSTSIGNALS_H
