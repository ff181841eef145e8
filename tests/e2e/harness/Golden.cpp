// Golden screen dumps: parsing, cell-by-cell comparison with masks, update.
#include "harness/Terminal.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <sstream>

namespace e2e {

namespace {

// Checks a screen dump against a stored golden file and describes the differences in a form a
// person can read. A dump holds one line of characters for each screen row, followed by one line
// of hex attributes for each row. MatchesGolden either rewrites the file or hands its content to
// CompareDumps, which parses both dumps into cells and compares them one by one, skipping masked
// cells. Parse rejects a malformed dump, so the comparison can index each row and column without
// further checks.
struct ParsedDump {
    std::vector<std::vector<std::string>> Chars;  // [row][col]: one UTF-8 character
    std::vector<std::vector<std::string>> Attrs;  // [row][col]: two hex digits
};

// One UTF-8 character per cell; the row must hold exactly 80.
bool SplitCells(const std::string& line, std::vector<std::string>& cells)
{
    cells.clear();
    for (size_t i = 0; i < line.size();) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        // The leading bits of the first byte give the length: 0xC3 >> 5 is 6, so 2 bytes; 0xE2 >>
        // 4 is 14, so 3; 0xF0 >> 3 is 30, so 4. A stray continuation byte such as 0x80 matches
        // none and gives 0, which fails the row, as does a character cut off by the line's end.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > line.size()) return false;
        cells.push_back(line.substr(i, n));
        i += n;
    }
    return cells.size() == static_cast<size_t>(ScreenCols);
}

bool Parse(const std::string& dump, ParsedDump& out, std::string& error)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < dump.size()) {
        size_t end = dump.find('\n', start);
        // The last line needs its line end too, so a dump cut short inside a line is refused.
        if (end == std::string::npos) {
            error = "the last line has no line end";
            return false;
        }
        lines.push_back(dump.substr(start, end - start));
        start = end + 1;
    }
    if (lines.size() != static_cast<size_t>(2 * ScreenRows)) {
        error = "expected " + std::to_string(2 * ScreenRows) + " lines, found " +
                std::to_string(lines.size());
        return false;
    }
    out.Chars.assign(ScreenRows, {});
    out.Attrs.assign(ScreenRows, {});
    for (int row = 0; row < ScreenRows; ++row) {
        if (!SplitCells(lines[static_cast<size_t>(row)], out.Chars[static_cast<size_t>(row)])) {
            error = "character row " + std::to_string(row) + " does not hold 80 UTF-8 characters";
            return false;
        }
        // Attribute rows follow all character rows, so row 3 has its attributes at index
        // ScreenRows + 3.
        const std::string& a = lines[static_cast<size_t>(ScreenRows + row)];
        if (a.size() != static_cast<size_t>(2 * ScreenCols) ||
            a.find_first_not_of("0123456789ABCDEF") != std::string::npos) {
            error = "attribute row " + std::to_string(row) + " is not 160 uppercase hex digits";
            return false;
        }
        for (int col = 0; col < ScreenCols; ++col) {
            // Two digits belong to each cell: column 5 takes the digits at 10 and 11.
            out.Attrs[static_cast<size_t>(row)].push_back(a.substr(static_cast<size_t>(2 * col), 2));
        }
    }
    return true;
}

bool Masked(const std::vector<Mask>& mask, int row, int col)
{
    for (const Mask& m : mask) {
        // The end bounds are exclusive: RowBegin 2 with RowEnd 4 covers rows 2 and 3, and equal
        // bounds cover nothing.
        if (row >= m.RowBegin && row < m.RowEnd && col >= m.ColBegin && col < m.ColEnd) return true;
    }
    return false;
}

std::string JoinRow(const std::vector<std::string>& cells)
{
    std::string s;
    for (const auto& c : cells) s += c;
    return s;
}

}  // namespace

::testing::AssertionResult CompareDumps(const std::string& expected, const std::string& actual,
                                        const std::vector<Mask>& mask, Blanks blanks)
{
    ParsedDump e, a;
    std::string error;
    if (!Parse(expected, e, error)) return ::testing::AssertionFailure() << "expected dump: " << error;
    if (!Parse(actual, a, error)) return ::testing::AssertionFailure() << "actual dump: " << error;

    std::ostringstream diff;
    int differingCells = 0, shownRows = 0;
    for (int row = 0; row < ScreenRows; ++row) {
        const auto& ec = e.Chars[static_cast<size_t>(row)];
        const auto& ac = a.Chars[static_cast<size_t>(row)];
        const auto& ea = e.Attrs[static_cast<size_t>(row)];
        const auto& aa = a.Attrs[static_cast<size_t>(row)];
        std::string marks(ScreenCols, ' ');
        std::ostringstream attrDiffs;
        int rowDiffs = 0;
        for (int col = 0; col < ScreenCols; ++col) {
            // A masked cell is neither compared nor counted, though its text still appears in the
            // printed rows.
            if (Masked(mask, row, col)) {
                marks[static_cast<size_t>(col)] = '.';
                continue;
            }
            size_t c = static_cast<size_t>(col);
            if (ec[c] != ac[c]) marks[c] = '^';
            // A space's foreground digit is the second one.
            bool hidden = blanks == Blanks::ForegroundHidden && ec[c] == " " && ac[c] == " " &&
                          ea[c].size() == 2 && aa[c].size() == 2 && ea[c][0] == aa[c][0];
            // With ForegroundHidden, a space on both sides may differ in its second digit: 07
            // against 01 passes, while 17 against 07 still counts because the first digit differs.
            if (ea[c] != aa[c] && !hidden) {
                attrDiffs << " " << col << ":" << ea[c] << "/" << aa[c];
                // A character difference keeps its ^ even when the attribute differs as well; the
                // attribute pair is still listed below the row.
                if (marks[c] == ' ') marks[c] = '*';
            }
            // A cell that differs in both ways counts once.
            if (ec[c] != ac[c] || (ea[c] != aa[c] && !hidden)) ++rowDiffs;
        }
        if (rowDiffs == 0) continue;
        differingCells += rowDiffs;
        // Rows past the twelfth are counted but not printed. With 15 differing rows, 12 are shown
        // and the closing line reports 3 more.
        if (++shownRows > 12) continue;
        diff << "row " << row << ":\n"
             << "  expected |" << JoinRow(ec) << "|\n"
             << "  actual   |" << JoinRow(ac) << "|\n"
             << "            " << marks << "\n";
        if (!attrDiffs.str().empty()) {
            diff << "  attributes, column:expected/actual" << attrDiffs.str() << "\n";
        }
    }
    if (differingCells == 0) return ::testing::AssertionSuccess();
    if (shownRows > 12) diff << "(" << shownRows - 12 << " more rows differ)\n";
    return ::testing::AssertionFailure()
           << differingCells << " cells differ (^ character, * attribute only, . masked)\n"
           << diff.str();
}

std::string GoldenPath(const std::string& goldenName)
{
    // An absolute path is used unchanged; other names, even an empty one, are placed under the
    // golden directory.
    if (!goldenName.empty() && goldenName[0] == '/') return goldenName;
    return std::string(E2E_SOURCE_DIR) + "/golden/" + goldenName;
}

::testing::AssertionResult MatchesGolden(const std::string& actual, const std::string& goldenName,
                                         const std::vector<Mask>& mask, Blanks blanks)
{
    const std::string path = GoldenPath(goldenName);
    const char* update = getenv("UPDATE_GOLDEN");
    if (update != nullptr && strcmp(update, "1") == 0) {
        std::error_code ec;
        // An error here is not reported by itself, since the fopen that follows fails if the
        // directory is absent.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        FILE* f = fopen(path.c_str(), "wb");
        if (f == nullptr) return ::testing::AssertionFailure() << "cannot write " << path;
        bool ok = fwrite(actual.data(), 1, actual.size(), f) == actual.size();
        // Buffered bytes may reach the disk only at fclose, so its result counts too. It stands
        // first in the condition so that the file is closed even after a short write.
        ok = fclose(f) == 0 && ok;
        if (!ok) return ::testing::AssertionFailure() << "cannot write " << path;
        fprintf(stderr, "golden written: %s\n", path.c_str());
        return ::testing::AssertionSuccess();
    }
    // An absent file gets its own message here; an empty one goes on to CompareDumps and fails
    // there on its line count.
    if (FileChecksum(path) == "missing") {
        return ::testing::AssertionFailure()
               << "no golden file " << path << " (run with UPDATE_GOLDEN=1 to write it)";
    }
    ::testing::AssertionResult result = CompareDumps(ReadWholeFile(path), actual, mask, blanks);
    if (!result) return ::testing::AssertionFailure() << "golden " << path << ": " << result.message();
    return result;
}

}  // namespace e2e
