// The program's messages in the window: every line reported on stderr (the
// report path, core/report.h) is also shown for a few seconds over the top
// of the 3-D view, newest last, a few at a time, as the toolkit's notices,
// which are drawn after the frame is captured and so are never part of a
// recorded frame. A message longer than a row goes on in the rows below it.
#pragma once

#include <string>
#include <vector>

// How long a message stays, how many show at once, and how many rows one
// may take (its end is cut, marked "...", beyond that).
constexpr double NOTICE_SECONDS = 6.0;
constexpr int NOTICE_MESSAGES = 3;
constexpr int NOTICE_ROWS_PER_MESSAGE = 3;

// The rows that show `messages` (oldest first), each broken into rows of at
// most `columns` characters: at the last space that fits, or within a word
// longer than a row; at most NOTICE_ROWS_PER_MESSAGE rows a message.
std::vector<std::string> noticeRows(const std::vector<std::string>& messages, int columns);

// Once a frame, before the toolkit draws: the messages of the last
// NOTICE_SECONDS (at most NOTICE_MESSAGES, the newest) as the notices of a
// main window `windowWidth` wide.
void refreshNotices(int windowWidth);
