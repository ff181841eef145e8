// Formatted console writes, built on WriteChars and WriteGlyphs, for every
// platform.
#include "platform/Platform.h"
#include "platform/common/Common.h"

// Each padded write puts out the blanks that bring its text up to the field width, then the text
// itself, so a text as long as its field gets none and a longer one is never cut. Numbers and the
// error line are first built in a PString.
static void Pad(uint8_t width, size_t len)
{
    for (size_t i = len; i < width; ++i) WriteChar(' ');
}

void WriteCharW(uint8_t ch, uint8_t width)
{
    Pad(width, 1);
    WriteChar(ch);
}

void WriteText(const PString& text, uint8_t width)
{
    Pad(width, text.Len);
    WriteChars(text.Chars, text.Len);
}

void WriteCStr(const char* text, uint8_t width)
{
    size_t len = CStrLen(text);
    Pad(width, len);
    WriteChars(reinterpret_cast<const uint8_t*>(text), len);
}

void WriteInt(int32_t value, uint8_t width)
{
    PString s;
    PStrClear(s);
    // The minus sign counts towards the width: -42 in a field of 5 gets two blanks.
    PStrAppendInt(s, value);
    WriteText(s, width);
}

void WriteLineEnd()
{
    static const uint8_t LineEnd[] = {13, 10};
    WriteChars(LineEnd, sizeof LineEnd);
}

void WriteLine(const char* text)
{
    WriteCStr(text);
    WriteLineEnd();
}

void WriteStoredText(const PString& text)
{
    WriteGlyphs(text.Chars, text.Len);
}

void MakeRunError(PString& line, uint16_t code, const char* where)
{
    PStrAssign(line, "Runtime error ");
    // Leading zeros stay and higher digits drop: 5 gives 005, 1203 gives 203.
    PStrAppendChar(line, uint8_t('0' + code / 100 % 10));
    PStrAppendChar(line, uint8_t('0' + code / 10 % 10));
    PStrAppendChar(line, uint8_t('0' + code % 10));
    PStrAppend(line, " at ");
    // PStrAppend reads its text up to the zero, so a null must be replaced first.
    PStrAppend(line, where != nullptr ? where : "?");
    PStrAppendChar(line, '.');
}

void WriteRunError(uint16_t code, const char* where)
{
    PString line;
    MakeRunError(line, code, where);
    WriteText(line);
    WriteLineEnd();
}
