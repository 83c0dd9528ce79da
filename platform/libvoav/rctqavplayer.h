#ifndef RCTQAVPLAYER_H
#define RCTQAVPLAYER_H

#include "qtavtypes.h"

#include <wexaobject.h>

// The player the views and modules use: an AVPlayer that keeps the key its
// owner gave it, and is reference-counted like the runtime's shared
// objects: its owner disconnects from it and releases it, never deletes it.
// Lives on the thread that made it.
class RCTQAvPlayer : public QtAV::AVPlayer, public WEXASharedObject
{
    Q_OBJECT
public:
    RCTQAvPlayer(int key, QObject *parent);
    ~RCTQAvPlayer() override;

    int key() const { return m_key; }
    // Forgets the last error before a new file, load or play.
    void clearLastError() { clearError(); }
    // Sends the notices of the current state and media status again.
    void syncState() { notifyState(); }

private:
    int m_key;
};

#endif // RCTQAVPLAYER_H
