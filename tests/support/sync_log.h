// Which files a test program flushed to the disk, and in what order with the
// renames: linked into a test program, this stands in for fsync(),
// fdatasync() and rename() (the libraries under test are linked statically,
// so their calls land here), notes each call with the path of its file
// descriptor or its two names, and then does what the real call does.
// Nothing is noted until start(); a test starts it, acts, and reads events().
#pragma once

#include <string>
#include <vector>

namespace sync_log {

// Notes from now on, forgetting what was noted before.
void start();
// Stops noting.
void stop();
// "sync PATH" for a flush of PATH (a file or a folder), "rename FROM TO"
// for a rename, in the order they happened, from every thread.
std::vector<std::string> events();

}  // namespace sync_log
