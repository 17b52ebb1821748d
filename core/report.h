// The one way the program reports a problem: a line on stderr that names the
// program, what the problem is about (a file, a control, a value) and the
// reason, as in
//     viscofluid: shots/image00007.png: No space left on device; recording stopped
// Every layer reports through it, so it lives at the bottom with the shared
// value types and needs nothing but the C library.
#pragma once

#include <cstdio>
#include <string>

inline void report(const std::string& subject, const std::string& reason)
{
    std::fprintf(stderr, "viscofluid: %s: %s\n", subject.c_str(), reason.c_str());
    std::fflush(stderr);
}

// A message without its leading "SUBJECT: ", for a reason (such as the image
// layer's "PATH: reason") that would otherwise name its subject twice.
inline std::string withoutSubject(const std::string& subject, const std::string& message)
{
    const std::string named = subject + ": ";
    return message.compare(0, named.size(), named) == 0 ? message.substr(named.size()) : message;
}
