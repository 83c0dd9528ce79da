#ifndef WEXATESTBROKENANSWERS_H
#define WEXATESTBROKENANSWERS_H

#include "wexatesthttpserver.h"

#include <QtCore/QList>

// Answers that a taker of HTTP bodies must judge right: bodies cut short in
// every framing and coding, framed, coded or measured badly, reset,
// endless; endless headers and 1xx answers; an 1xx before the answer, a
// redirect whose body never ends, trailers, header lines of odd forms. Each
// row's route serves it from a WexaTestHttpServer.
struct WexaBrokenAnswer
{
    const char *name;
    WexaTestHttpServer::Route route;
    // The QNetworkReply::NetworkError value the transfer ends with; 0: it
    // succeeds with the body whole.
    int error;
    // The body never ends: only for takers that hold it in memory.
    bool endlessBody;
    // The answer is a redirect to follow (to PATH?next): not for takers
    // that take a 3xx as their answer.
    bool redirect = false;
};

// The rows for body (at least 128 KiB, so that two 64 KiB chunks fit).
QList<WexaBrokenAnswer> wexaBrokenAnswers(const QByteArray &body);

#endif // WEXATESTBROKENANSWERS_H
