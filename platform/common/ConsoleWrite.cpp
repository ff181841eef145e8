// Formatted console writes, built on WriteChar, for every platform.
#include "platform/Platform.h"
#include "platform/common/Common.h"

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
    for (uint8_t i = 0; i < text.Len; ++i) WriteChar(text.Chars[i]);
}

void WriteCStr(const char* text, uint8_t width)
{
    Pad(width, CStrLen(text));
    for (size_t i = 0; text[i] != 0; ++i) WriteChar(static_cast<uint8_t>(text[i]));
}

void WriteInt(int32_t value, uint8_t width)
{
    PString s;
    PStrClear(s);
    PStrAppendInt(s, value);
    WriteText(s, width);
}

void WriteLineEnd()
{
    WriteChar(13);
    WriteChar(10);
}

void WriteLine(const char* text)
{
    WriteCStr(text);
    WriteLineEnd();
}

void WriteStoredText(const PString& text)
{
    for (uint8_t i = 0; i < text.Len; ++i) WriteGlyph(text.Chars[i]);
}

void WriteRunError(uint16_t code, const char* where)
{
    char digits[4] = {char('0' + code / 100 % 10), char('0' + code / 10 % 10), char('0' + code % 10), 0};
    WriteCStr("Runtime error ");
    WriteCStr(digits);
    WriteCStr(" at ");
    WriteCStr(where != nullptr ? where : "?");
    WriteLine(".");
}
