// The fake console: an 80x25 screen of character and attribute cells written
// as the BIOS teletype writes it, scripted keys and the Ctrl-Break key.
#include "platform/common/Common.h"
#include "platform/fake/FakePlatform.h"

namespace fake {
void LogCall(const std::string& line);
void ResetConsole();
void DropBreak();
}

namespace {
const int Rows = 25;
const int Cols = 80;

uint8_t Chars[Rows][Cols];
uint8_t Attrs[Rows][Cols];
int Row = 0;  // cursor, 0-based
int Col = 0;
uint8_t TextAttr = 0x07;
// The colour a test gave with SetAttribute, which ConsoleStart takes up;
// without one ConsoleStart takes the colour of the cell under the cursor.
int StartAttr = -1;
std::string Output;
bool BreakCheck = true;
bool DirectVideo = true;
bool BreakPending = false;
std::string Keys;
size_t NextKey = 0;

void BlankRow(int row, uint8_t attr)
{
    for (int c = 0; c < Cols; ++c) {
        Chars[row][c] = ' ';
        Attrs[row][c] = attr;
    }
}

// Down one line; below the bottom line the screen moves up and the new
// bottom line is blank in the current attribute.
void LineFeed()
{
    if (Row < Rows - 1) {
        ++Row;
        return;
    }
    for (int r = 0; r < Rows - 1; ++r)
        for (int c = 0; c < Cols; ++c) {
            Chars[r][c] = Chars[r + 1][c];
            Attrs[r][c] = Attrs[r + 1][c];
        }
    BlankRow(Rows - 1, TextAttr);
}

// A break noticed at a console read or write while checking is on ends the
// run through the exit handlers.
void CheckBreak()
{
    if (BreakPending && BreakCheck) {
        BreakPending = false;
        DosExit(255);
    }
}

bool InScreen(int row, int col) { return row >= 1 && row <= Rows && col >= 1 && col <= Cols; }

const char HexDigits[] = "0123456789ABCDEF";
}  // namespace

namespace fake {

void ResetConsole()
{
    for (int r = 0; r < Rows; ++r) BlankRow(r, 0x07);
    Row = 0;
    Col = 0;
    TextAttr = 0x07;
    StartAttr = -1;
    Output.clear();
    BreakCheck = true;
    DirectVideo = true;
    BreakPending = false;
    Keys.clear();
    NextKey = 0;
}

void DropBreak() { BreakPending = false; }

uint8_t CellChar(int row, int col) { return InScreen(row, col) ? Chars[row - 1][col - 1] : 0; }
uint8_t CellAttr(int row, int col) { return InScreen(row, col) ? Attrs[row - 1][col - 1] : 0; }
int CursorRow() { return Row + 1; }
int CursorCol() { return Col + 1; }
uint8_t Attribute() { return TextAttr; }

void SetAttribute(uint8_t attr)
{
    TextAttr = attr;
    StartAttr = attr;
}

std::string RowText(int row)
{
    if (row < 1 || row > Rows) return std::string();
    return std::string(reinterpret_cast<const char*>(Chars[row - 1]), Cols);
}

std::string Dump()
{
    std::string out;
    char utf8[3];
    for (int r = 0; r < Rows; ++r) {
        for (int c = 0; c < Cols; ++c) out.append(utf8, size_t(Cp437ToUtf8(Chars[r][c], utf8)));
        out += '\n';
    }
    for (int r = 0; r < Rows; ++r) {
        for (int c = 0; c < Cols; ++c) {
            out += HexDigits[Attrs[r][c] >> 4];
            out += HexDigits[Attrs[r][c] & 0x0F];
        }
        out += '\n';
    }
    return out;
}

const std::string& ConsoleOutput() { return Output; }
bool BreakChecking() { return BreakCheck; }
bool DirectOutput() { return DirectVideo; }
void PressBreak() { BreakPending = true; }

void PushKeys(const std::string& keys) { Keys += keys; }
size_t KeysLeft() { return Keys.size() - NextKey; }

}  // namespace fake

void ConsoleStart()
{
    TextAttr = StartAttr >= 0 ? uint8_t(StartAttr) : Attrs[Row][Col];
    BreakCheck = true;
}

void SetForeground(uint8_t colour)
{
    uint8_t fg = colour < 16 ? colour : uint8_t(0x80 | (colour & 0x0F));
    TextAttr = uint8_t((TextAttr & 0x70) | fg);
}

void SetBackground(uint8_t colour) { TextAttr = uint8_t((TextAttr & 0x8F) | ((colour & 0x07) << 4)); }

void ClearScreen()
{
    for (int r = 0; r < Rows; ++r) BlankRow(r, TextAttr);
    Row = 0;
    Col = 0;
}

uint8_t CursorColumn() { return uint8_t(Col + 1); }

// A glyph at the cursor; the cursor moves on, to the next line after column 80.
static void Draw(uint8_t ch)
{
    Chars[Row][Col] = ch;
    Attrs[Row][Col] = TextAttr;
    if (++Col == Cols) {
        Col = 0;
        LineFeed();
    }
}

void WriteChar(uint8_t ch)
{
    CheckBreak();
    Output += char(ch);
    switch (ch) {
    case 7:  // the bell draws nothing
        break;
    case 8:  // back one column, never past the left edge
        if (Col > 0) --Col;
        break;
    case 10:
        LineFeed();
        break;
    case 13:
        Col = 0;
        break;
    default:
        Draw(ch);
        break;
    }
}

void WriteGlyph(uint8_t ch)
{
    CheckBreak();
    Output += char(ch);
    Draw(ch);
}

void WriteChars(const uint8_t* chars, size_t count)
{
    for (size_t i = 0; i < count; ++i) WriteChar(chars[i]);
}

void WriteGlyphs(const uint8_t* chars, size_t count)
{
    for (size_t i = 0; i < count; ++i) WriteGlyph(chars[i]);
}

uint8_t ReadKey()
{
    fake::LogCall("key");
    if (BreakPending) {
        CheckBreak();
        // Checking is off: the break reads as an ordinary Ctrl-C.
        BreakPending = false;
        return 3;
    }
    // Input that has ended gives 0 at once.
    if (NextKey >= Keys.size()) return 0;
    return uint8_t(Keys[NextKey++]);
}

void SetBreakCheck(bool on)
{
    fake::LogCall(on ? "break on" : "break off");
    BreakCheck = on;
}

void SetDirectOutput(bool on) { DirectVideo = on; }
