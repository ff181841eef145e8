// The bytes that a terminal sends for one key, after its ESC.
//
// A cursor or function key comes as a CSI sequence (ESC [ parameters,
// intermediates, a final byte; the Linux console's ESC [ [ A too) or an SS3
// sequence (ESC O, maybe parameters, a final byte); a key with Alt comes as
// ESC and that key. Each is one key: the door reads it whole, so that
// nothing of it is left queued for the BBS. Nothing here does I/O.
#pragma once
#include <stdint.h>

struct KeySequence {
    uint8_t Phase;
};

enum class KeyStep {
    More,     // part of the key, and more of it is to come
    Last,     // part of the key, which ends with it
    NotPart,  // not part of the key, which ended before it
};

// The key's ESC has been read.
void KeySequenceStart(KeySequence& s);
// What the next byte is to the key.
KeyStep KeySequenceStep(KeySequence& s, uint8_t byte);
