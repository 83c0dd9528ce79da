#ifndef RCTQSOUNDPLAYERS_H
#define RCTQSOUNDPLAYERS_H

class EventEmitter;
class RCTQSoundPlayers;

// The players of the sound module owner (libvoguimedia); see RCTQSoundPlayers.
RCTQSoundPlayers *rctqNewSoundPlayers(EventEmitter *owner);

#endif // RCTQSOUNDPLAYERS_H
