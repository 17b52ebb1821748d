// A scene kept as a state file: every constant, every particle record (its
// place in the scene or the pool, position, previous position, cell,
// velocity, markers and its own list of springs), every spring, the cell
// map in its own order, the random generator and the pool's size, so that a
// scene read back steps on exactly as the scene that was saved would have.
// Beside the scene the file carries the program's own settings (the view,
// the Lab) as named numbers that the simulation only passes through.
//
// The simulation writes no files: these turn a scene into a file's bytes and
// back, and the program writes and reads the files.
//
// Layout, every number little-endian:
//   header   "VFLSTATE", version (u32), byte-order mark 0x01020304 (u32),
//            sizes of a real, an integer and a flag (u8 8, 4, 1, 0),
//            particle records (u32), length of the whole file (u64)
//   body     constants, random state, springs, particle records, the
//            scene's order, the pool's order, cells, settings
//   end      CRC-32 of every byte before it (u32)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Simulation;

// One of the program's settings kept in a state file.
struct StateSetting {
    std::string name;
    double value;
};

inline constexpr uint32_t STATE_FILE_VERSION = 1;

// The bytes of a state file holding sim's scene and the given settings.
std::string encodeState(const Simulation& sim, const std::vector<StateSetting>& settings);

// Replaces sim's scene by the one in a state file's bytes, and settings by
// the settings it holds. A file that is not a state file, is of another
// version, byte order or sizes, is cut short, damaged or inconsistent is
// refused: false, with the reason in one line in `reason`, and sim and
// settings as they were. The file is read and checked whole before
// anything changes.
bool decodeState(const std::string& bytes, Simulation& sim, std::vector<StateSetting>& settings,
                 std::string& reason);
