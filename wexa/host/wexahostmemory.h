#ifndef WEXAHOSTMEMORY_H
#define WEXAHOSTMEMORY_H

#include <QtCore/QtGlobal>

// Native bytes handed to the script engine, which it does not count.
//
// An ArrayBuffer made from native bytes (a web socket's message, a file's
// content) keeps them outside the engine's heap: the engine's collector
// counts only the small object, so a stream of large buffers that scripts
// drop piles up as garbage long before a collection comes. The host counts
// those bytes per script thread and has the engine collect once they pass
// a bound (WEXAScriptHostPrivate::collectIfDue()), at a point where no
// conversion is under way.
namespace WEXAHostMemory {

// The bytes of buffers made on a thread after which its engine collects.
constexpr qint64 CollectAfterBufferBytes = 64 * 1024 * 1024;

void addBufferBytes(qint64 bytes);
// The bytes made since the count last started once they pass the bound
// (the count then starts again), else 0.
qint64 takeCollectionDue();

} // namespace WEXAHostMemory

#endif // WEXAHOSTMEMORY_H
