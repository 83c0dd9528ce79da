/*
 * Hands the parent to AVPlayer, names the shared object and stores the key.
 */
#include "rctqavplayer.h"

RCTQAvPlayer::RCTQAvPlayer(int key, QObject *parent)
    : QtAV::AVPlayer(parent)
    , WEXASharedObject("RCTQAvPlayer")
    , m_key(key)
{
}

RCTQAvPlayer::~RCTQAvPlayer() = default;
