// The door's one screen.
#pragma once
#include <stdint.h>
#include "platform/Text.h"

// Paints the whole screen from the caller's record (UserBufferSize bytes),
// Config and NodeZeroBuffer; leaves the cursor at column 1 of the line below
// the last separator line.
void PaintStatusScreen(const uint8_t* userRecord);
void ResetColours();

// The pieces, for the tests.
void SetColour(uint8_t colour);
void DrawSeparatorLine();
void WriteCentredLine(const PString& text);
void MoveToRightColumn();
void TwoDigitText(uint16_t n, PString& text);
