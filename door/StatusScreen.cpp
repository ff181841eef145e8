// The door's one screen: a title block, fifteen rows of two label-and-value
// pairs, and the key prompt between two separator lines.
//
// Only foreground colours are selected, so the screen is painted on whatever
// background the console had when it was cleared. Every value is written with
// no field width; a text that runs past column 80 is left to the console,
// which continues it on the next line, and MoveToRightColumn then measures
// the column on that continuation line.
#include "door/StatusScreen.h"

#include "bbsdata/Config.h"
#include "bbsdata/Records.h"
#include "door/ActivityNames.h"
#include "door/Program.h"
#include "platform/Platform.h"

namespace {

const uint8_t ColourLabel = 3;
const uint8_t ColourSeparator = 13;
const uint8_t ColourSlash = 14;
const uint8_t ColourValue = 15;

const uint8_t ScreenWidth = 80;
const uint8_t RightColumn = 39;

const char* const DayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// The texts built afresh by every paint, and the records they come from.
// Kept at module level rather than on the stack: the DOS stack is small.
PString StatusText;
PString AnsiText;
PString ColorText;
PString VersionText;
UserRecord User;
NodeRecord NodeZero;
PString Scratch;

// Version in decimal with "." inserted before the second character: 225 is
// 2.25, 1000 is 1.000. A text of one character has no second character, and
// the point goes at its end (5 is "5."); the minus sign of a negative number
// counts as its first character (-5 is "-.5").
void BuildVersionText(int16_t version, PString& text)
{
    PString digits;
    PStrClear(digits);
    PStrAppendInt(digits, version);
    PStrClear(text);
    PStrAppendChar(text, digits.Chars[0]);
    PStrAppendChar(text, '.');
    PStrAppendBytes(text, digits.Chars + 1, size_t(digits.Len - 1));
}

// A label with its length, known where the label is written, so that the
// console takes it without measuring it first.
struct Label {
    template <size_t N>
    Label(const char (&text)[N]) : Text(text), Len(N - 1)
    {
    }
    const char* Text;
    size_t Len;
};

void WriteLabel(Label label) { WriteChars(reinterpret_cast<const uint8_t*>(label.Text), label.Len); }

uint64_t Magnitude(int32_t value)
{
    return value < 0 ? uint64_t(0) - uint64_t(int64_t(value)) : uint64_t(value);
}

// 100 * calls / totalCalls with one decimal, rounded half away from zero,
// in exact integer arithmetic: the tenths are 1000 * calls / totalCalls.
// 1000 * 2^31 fits easily in 64 bits, so no value of either count overflows.
// A figure that rounds to zero is written "0.0", without a sign. With no
// calls counted on the system there is no share to compute, and the row
// shows 0.0 as for a caller with no calls.
void BuildCallPercent(int32_t calls, int32_t totalCalls, PString& text)
{
    PStrClear(text);
    uint64_t tenths = 0;
    bool negative = false;
    if (totalCalls != 0) {
        uint64_t den = Magnitude(totalCalls);
        uint64_t rem;
        tenths = DivMod64(Magnitude(calls) * 1000u, den, rem);
        if (rem >= den - rem) ++tenths;  // rem * 2 >= den, without overflow
        negative = (calls < 0) != (totalCalls < 0);
    }
    uint64_t rem;
    uint64_t whole = DivMod64(tenths, 10, rem);
    if (negative && tenths != 0) PStrAppendChar(text, '-');
    PStrAppendInt64(text, int64_t(whole));
    PStrAppendChar(text, '.');
    PStrAppendChar(text, uint8_t('0' + rem));
}

// Whole megabytes of 1,048,576 bytes, rounded down. A failed drive query
// gives -1 and is shown as -1; so is a negative difference of two figures
// when the drive failed between them.
int64_t Megabytes(int64_t bytes)
{
    return bytes < 0 ? -1 : int64_t(uint64_t(bytes) >> 20);
}

// A number's text holds no control either: its characters go as glyphs.
void WriteNumber(int64_t value)
{
    PStrClear(Scratch);
    PStrAppendInt64(Scratch, value);
    WriteGlyphs(Scratch.Chars, Scratch.Len);
}

// `count` copies of `ch`, handed to the console a line's worth at a time.
void WriteRepeated(uint8_t ch, int count)
{
    uint8_t chars[ScreenWidth];
    MemFill(chars, ch, sizeof chars);
    for (; count > 0; count -= ScreenWidth) WriteChars(chars, size_t(count < ScreenWidth ? count : ScreenWidth));
}

void WriteSpaces(int count) { WriteRepeated(' ', count); }

void PrepareScreenTexts()
{
    ClearScreen();
    UnpackNodeRecord(NodeZeroBuffer, NodeZero);
    ActivityName(NodeZero.Activity, StatusText);
    PStrAssign(AnsiText, Config.AnsiMode ? "On" : "Off");
    PStrAssign(ColorText, Config.ColorMode ? "On" : "Off");
    BuildVersionText(Config.Version, VersionText);
}

void DrawTitleBlock()
{
    DrawSeparatorLine();
    PString title;
    PStrClear(title);
    PStrAppendP(title, Config.SystemName);
    PStrAppend(title, "'s Nodeglass Door By Tavromellin");
    WriteCentredLine(title);
    DrawSeparatorLine();
    WriteLineEnd();
}

// The left half of a standard row, up to the right label's column.
void LeftText(Label label, const PString& value)
{
    SetColour(ColourLabel);
    WriteLabel(label);
    SetColour(ColourValue);
    WriteStoredText(value);  // drawn, never obeyed: the texts come from the BBS files
    SetColour(ColourLabel);
    MoveToRightColumn();
}

void LeftNumber(Label label, int32_t value)
{
    PString text;
    PStrClear(text);
    PStrAppendInt(text, value);
    LeftText(label, text);
}

// month/day/year in white with yellow slashes.
void WriteDate(uint8_t month, uint8_t day, uint16_t year)
{
    SetColour(ColourValue);
    WriteNumber(month);
    SetColour(ColourSlash);
    WriteChar('/');
    SetColour(ColourValue);
    WriteNumber(day);
    SetColour(ColourSlash);
    WriteChar('/');
    SetColour(ColourValue);
    WriteNumber(year);
}

// The left half of a date row: the spaces to the right column stay white.
void LeftDate(Label label, const StoredDate& date)
{
    SetColour(ColourLabel);
    WriteLabel(label);
    WriteDate(date.Month, date.Day, date.Year);
    MoveToRightColumn();
    SetColour(ColourLabel);
}

// The right half of a row: the label in the colour already selected (cyan),
// the value in white, the line end.
void RightText(Label label, const PString& value)
{
    WriteLabel(label);
    SetColour(ColourValue);
    WriteText(value);
    WriteLineEnd();
}

void RightCText(Label label, const char* value)
{
    WriteLabel(label);
    SetColour(ColourValue);
    WriteCStr(value);
    WriteLineEnd();
}

void RightNumber(Label label, int64_t value)
{
    WriteLabel(label);
    SetColour(ColourValue);
    WriteNumber(value);
    WriteLineEnd();
}

void PaintRow1(const UserRecord& user)
{
    LeftText("Current User    : ", user.Name);
    RightNumber("Calls Made By You  : ", user.Calls);
}

void PaintRow2(const UserRecord& user)
{
    LeftText("Location        : ", user.Location);
    RightNumber("Total System Calls : ", NodeZero.TotalCalls);
}

void PaintRow3(const UserRecord& user)
{
    LeftText("Phone Number    : ", user.Phone);
    PString percent;
    BuildCallPercent(user.Calls, NodeZero.TotalCalls, percent);
    PStrAppend(percent, " %");
    RightText("Your Call Percent  : ", percent);
}

void PaintRow4()
{
    LeftNumber("On Node Number  : ", Config.NodeNumber);
    RightText("Current Status     : ", StatusText);
}

void PaintRow5(const UserRecord& user)
{
    LeftNumber("File Access     : ", user.FileAccess);
    RightCText("Sysop Status       : ", Config.SysopAvailable ? "Available" : "Not Available");
}

void PaintRow6(const UserRecord& user)
{
    LeftNumber("Subboard Access : ", user.SubboardAccess);
    RightText("Ansi Graphics Mode : ", AnsiText);
}

void PaintRow7()
{
    LeftText("Last File Area  : ", Config.LastFileArea);
    RightText("Color Toggle Mode  : ", ColorText);
}

void PaintRow8(const UserRecord& user)
{
    LeftText("Last Subbord    : ", user.LastSubboard);
    RightNumber("Screen Page Size   : ", user.PageLength);
}

void PaintRow9(const UserRecord& user)
{
    LeftDate("First Log Date  : ", user.FirstCallDate);
    RightNumber("Time Limit Daily   : ", user.DailyTimeLimit);
}

void PaintRow10(const UserRecord& user)
{
    LeftDate("Last Log Date   : ", user.LastCallDate);
    RightNumber("Session Time Limit : ", user.SessionTimeLimit);
}

// Today's date with the year in full, and the clock read as the row reaches
// its right half.
void PaintRow11()
{
    DosDate today;
    GetDate(today);
    SetColour(ColourLabel);
    WriteLabel("Today is ");
    WriteCStr(DayNames[today.DayOfWeek % 7]);
    WriteLabel("    : ");
    WriteDate(today.Month, today.Day, today.Year);
    MoveToRightColumn();
    SetColour(ColourLabel);

    DosTime now;
    GetTime(now);
    const char* suffix = now.Hour >= 12 ? " PM" : " AM";
    uint16_t hour = now.Hour;
    if (hour > 12) hour = uint16_t(hour % 12);
    PString clock, part;
    PStrClear(clock);
    TwoDigitText(hour, part);
    PStrAppendP(clock, part);
    PStrAppendChar(clock, ':');
    TwoDigitText(now.Minute, part);
    PStrAppendP(clock, part);
    PStrAppendChar(clock, ':');
    TwoDigitText(now.Second, part);
    PStrAppendP(clock, part);
    PStrAppend(clock, suffix);
    RightText("Current Time       : ", clock);
}

void PaintRow12(const UserRecord& user)
{
    SetColour(ColourLabel);
    WriteLabel("Experation Date : ");
    WriteDate(user.ExpirationDate.Month, user.ExpirationDate.Day, user.ExpirationDate.Year);
    WriteLineEnd();
}

void PaintRow13(const UserRecord& user)
{
    LeftNumber("Uploaded Bytes  : ", user.UploadBytes);
    RightNumber("Harddisk Size      : ", DiskSize(0));
}

void PaintRow14(const UserRecord& user)
{
    LeftNumber("Download Bytes  : ", user.DownloadBytes);
    RightNumber("Megabytes Free     : ", Megabytes(DiskFree(0)));
}

void PaintRow15()
{
    LeftText("Searchlight     : ", VersionText);
    int64_t total = DiskSize(0);
    int64_t freeBytes = DiskFree(0);
    // Wrapping subtraction: a failed query of either figure cannot overflow.
    int64_t used = int64_t(uint64_t(total) - uint64_t(freeBytes));
    RightNumber("Megabytes Used     : ", Megabytes(used));
}

}  // namespace

void SetColour(uint8_t colour)
{
    SetForeground(colour);
}

void ResetColours()
{
    SetForeground(7);
    SetBackground(0);
}

void TwoDigitText(uint16_t n, PString& text)
{
    PStrClear(text);
    PStrAppendInt(text, n);
    if (text.Len == 1) {
        text.Chars[1] = text.Chars[0];
        text.Chars[0] = '0';
        text.Len = 2;
    }
}

// The 80th character moves the cursor to the next line by itself, so no line
// end follows.
void DrawSeparatorLine()
{
    SetColour(ColourSeparator);
    WriteRepeated(Config.AnsiMode ? 16 : '=', ScreenWidth);
}

// (80 - len) div 2 spaces in front, none for a text of 79 characters or more.
void WriteCentredLine(const PString& text)
{
    SetColour(ColourValue);
    if (text.Len < ScreenWidth) WriteSpaces((ScreenWidth - text.Len) / 2);
    WriteStoredText(text);  // the title holds the BBS's name
    WriteLineEnd();
}

// Up to column 38, so that the right label starts at column 39; exactly one
// space when the cursor is already at column 38 or beyond.
void MoveToRightColumn()
{
    int count = RightColumn - CursorColumn();
    WriteSpaces(count < 1 ? 1 : count);
}

void PaintStatusScreen(const uint8_t* userRecord)
{
    UnpackUserRecord(userRecord, User);
    PrepareScreenTexts();
    DrawTitleBlock();
    PaintRow1(User);
    PaintRow2(User);
    PaintRow3(User);
    PaintRow4();
    PaintRow5(User);
    PaintRow6(User);
    PaintRow7();
    PaintRow8(User);
    PaintRow9(User);
    PaintRow10(User);
    PaintRow11();
    PaintRow12(User);
    PaintRow13(User);
    PaintRow14(User);
    PaintRow15();
    DrawSeparatorLine();
    PString prompt;
    PStrAssign(prompt, "Press Any Key To Continue......");
    WriteCentredLine(prompt);
    DrawSeparatorLine();
}
