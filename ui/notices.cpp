// The recent reports as the toolkit's notice rows (notices.h). The report
// path keeps the lines and their times; this only chooses and breaks them.
#include "ui/notices.h"

#include "core/report.h"
#include "ui/glui.h"

namespace {

const std::string CUT = "...";

// `message` in rows of at most `columns` characters.
void breakIntoRows(const std::string& message, size_t columns, std::vector<std::string>& rows)
{
    size_t at = 0, made = 0;
    while (at < message.size()) {
        if (made + 1 == static_cast<size_t>(NOTICE_ROWS_PER_MESSAGE) && message.size() - at > columns) {
            // The last row this message may take: what fits, marked as cut.
            const size_t keep = columns > CUT.size() ? columns - CUT.size() : 0;
            rows.push_back(message.substr(at, keep) + CUT.substr(0, columns - keep));
            return;
        }
        size_t end = message.size();
        if (end - at > columns) {
            end = message.rfind(' ', at + columns);
            if (end == std::string::npos || end <= at) end = at + columns;  // a word longer than a row
        }
        size_t last = end;
        while (last > at && message[last - 1] == ' ') --last;  // nor ends with one
        rows.push_back(message.substr(at, last - at));
        ++made;
        at = end;
        while (at < message.size() && message[at] == ' ') ++at;  // a row never starts with a space
    }
}

}  // namespace

std::vector<std::string> noticeRows(const std::vector<std::string>& messages, int columns)
{
    std::vector<std::string> rows;
    const size_t width = columns > 0 ? static_cast<size_t>(columns) : 1;
    for (const std::string& message : messages) breakIntoRows(message, width, rows);
    return rows;
}

void refreshNotices(int windowWidth)
{
    const std::vector<std::string> messages = recentReports(NOTICE_SECONDS, NOTICE_MESSAGES);
    GLUI_Master.set_notices(noticeRows(messages, GLUI_Master.notice_columns(windowWidth)));
}
