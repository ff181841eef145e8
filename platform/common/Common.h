// Pieces every platform shares: the exit-handler chain and the CP437 glyphs.
#pragma once
#include <stdint.h>
#include "platform/Text.h"

// Runs the installed exit handlers, the last installed first, each once.
// A handler that ends the program again continues with the ones left.
void RunExitHandlers();
// Forgets every handler (a fresh run on the fake platform).
void ClearExitHandlers();

// The error exit's line: "Runtime error NNN at WHERE." (the code's last three
// digits), made into `line`, or written with a line end.
void MakeRunError(PString& line, uint16_t code, const char* where);
void WriteRunError(uint16_t code, const char* where);

// The Unicode code point that code page 437 draws for `ch`, the control range
// included (16 is U+25BA).
uint16_t Cp437ToUnicode(uint8_t ch);
// Appends the UTF-8 encoding of `ch`'s glyph to `out`; returns the bytes written (1-3).
int Cp437ToUtf8(uint8_t ch, char* out);
