// A file written so that its name never holds a partial file: the bytes go
// to a temporary file in the same folder, which takes the name (replacing
// what was there) only once it is complete. If the program is killed part
// way, or a write fails, the name keeps what it had before: nothing, or the
// earlier complete file.
//
// The temporary file is ".NAME.PID-N.partial" beside NAME: hidden, never
// ending in NAME's own extension (so that "shots/*.png" never lists one),
// and of this process and this write alone, so that two threads or programs
// writing the same name at once never write into one temporary file. A
// program killed part way leaves its temporary file behind; nothing ever
// reads it.
//
// A directory at the name is refused. A device or a pipe at the name (say
// /dev/stdout) cannot be replaced, and is written straight into. A symbolic
// link at the name is replaced by the file, not followed. Completeness is
// guarded against the program dying; a commit asked to sync to the disk
// guards it against the machine losing power too: the file's bytes reach
// the disk before it takes its name, and its folder (holding the new name)
// after. That costs a disk flush, so it is kept for files that end a piece
// of work (a state, an export, a recording's last frame).
//
// writeFileAtomically() in image.h writes a file from one buffer this way;
// AtomicFile is for a file written piece by piece. Both report why they
// failed through CorLastError(), as "PATH: reason".
#pragma once

#include <cstddef>
#include <string>

// Removes from `folder` the temporary files of this kind (".NAME.PID-N.partial")
// whose process is no longer running: those left by a program killed while
// writing. A file of a running process, this one included, stays. Returns
// how many were removed (0 when the folder is missing or unreadable).
int removeStaleTemporaryFiles(const std::string& folder);

// Flushes a file already under its name, then its folder, to the disk: for
// a file that turns out to end a piece of work only after it was written.
// False, with "PATH: reason" in CorLastError(), when that fails.
bool syncFileToDisk(const std::string& path);

// Makes `folder` when it is missing. False, with "cannot create the folder
// FOLDER: reason" in `reason`, when it cannot be made.
bool makeFolder(const std::string& folder, std::string& reason);

class AtomicFile {
public:
    AtomicFile() = default;
    // A file neither committed nor abandoned is abandoned.
    ~AtomicFile() { abandon(); }
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Starts writing the file `path`. False when its temporary file cannot
    // be made (missing or unwritable folder) or `path` is a directory.
    bool open(const std::string& path);

    // Appends `size` bytes. False when they cannot all be written (full
    // disk, file size limit); the file is then abandoned.
    bool write(const void* data, size_t size);

    // Gives the complete file its name; with `syncToDisk`, flushes it to
    // the disk first and its folder after. False when that fails; the file
    // is then abandoned (a failed flush of the folder, after the rename,
    // leaves the whole file under its name).
    bool commit(bool syncToDisk = false);

    // Removes the temporary file; the name keeps what it had.
    void abandon();

private:
    bool fail(const std::string& what, int error);
    std::string path_;
    std::string temporary_;  // empty when writing straight into a device or pipe
    int fd_ = -1;
};
