#ifndef VOAREALIBRARY_H
#define VOAREALIBRARY_H

// The areas that link a large outside library of their own (Qt WebEngine,
// Qt Multimedia with the sound server's client) are libraries of their own
// too, loaded when a script first uses them: a process that never does maps
// neither. Each such library has one C entry that libvogui asks for.
//
// The entry of library: the program's own when the program holds that code
// itself (linked in and exported: two copies of the same classes in one
// process would not know each other's objects), else the library's, loaded
// from beside libvogui (where it is built and installed), then along the
// library search path; a library file cut short is refused, not loaded
// (voload.h). The library stays loaded for the rest of the process. Null
// when it cannot be loaded; the reason is logged under tag, naming the
// library. GUI thread.
void *voAreaLibraryEntry(const char *library, const char *entry, const char *tag);

#endif // VOAREALIBRARY_H
