#ifndef WEXASCRIPTTEXT_H
#define WEXASCRIPTTEXT_H

#include <QtQml/QJSValue>

class QJSEngine;

// The native side of the script's TextDecoder and TextEncoder (the host's
// script makes the classes): UTF-8 to text and back, converted here in one
// pass over the engine's own bytes and strings, without a script value per
// byte or character.
//
// natives() answers an object of three functions for the host's script:
//   decode(state, input, flags): the text of input (undefined, an
//     ArrayBuffer, a typed array or a DataView), as the Encoding standard's
//     UTF-8 decoder gives it: each malformed sequence (its maximal valid
//     part) becomes one U+FFFD, or, with flags & Fatal, a TypeError is
//     thrown. state is the decoder's Int32Array(1): the bytes of a sequence
//     left incomplete by a call with flags & Stream, and whether a byte
//     order mark may still come; a call without Stream starts afresh unless
//     the one before streamed, and flushes. A leading U+FEFF is dropped
//     unless flags & IgnoreBom.
//   encode(text): an ArrayBuffer of the text in UTF-8; a lone surrogate
//     becomes U+FFFD.
//   encodeInto(text, array): writes the longest run of whole characters of
//     text that fits into the Uint8Array array; answers [UTF-16 units read,
//     bytes written]. Bytes the array's buffer shares with native ones (a
//     module's answer) are copied first, whole: the module keeps what it
//     holds, the buffer its length and the bytes not written over.
// Script thread.
namespace WEXAScriptText {

enum DecodeFlag { Fatal = 1, IgnoreBom = 2, Stream = 4 };

QJSValue natives(QJSEngine *engine);

} // namespace WEXAScriptText

#endif // WEXASCRIPTTEXT_H
