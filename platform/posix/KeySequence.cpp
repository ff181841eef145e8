// Where a key's escape sequence ends.
#include "platform/posix/KeySequence.h"

namespace {

// Phase alone remembers how far a key has come: KeySequenceStart sets it once the ESC is read, and
// KeySequenceStep judges one byte at a time until it answers Last or NotPart, neither of which
// resets Phase for the next key.
enum : uint8_t { AfterEsc, Csi, CsiStart, LinuxFunction, Ss3 };

bool Parameter(uint8_t b) { return b >= 0x30 && b <= 0x3F; }
bool Intermediate(uint8_t b) { return b >= 0x20 && b <= 0x2F; }
bool Final(uint8_t b) { return b >= 0x40 && b <= 0x7E; }

}  // namespace

void KeySequenceStart(KeySequence& s) { s.Phase = AfterEsc; }

KeyStep KeySequenceStep(KeySequence& s, uint8_t byte)
{
    switch (s.Phase) {
    case AfterEsc:
        if (byte == '[') {
            s.Phase = CsiStart;
            return KeyStep::More;
        }
        if (byte == 'O') {
            s.Phase = Ss3;
            return KeyStep::More;
        }
        // ESC ESC: Alt and a key that itself begins with ESC, or Alt-Esc.
        if (byte == 27) return KeyStep::More;
        return KeyStep::Last;  // Alt and a key
    case CsiStart:
        if (byte == '[') {
            s.Phase = LinuxFunction;
            return KeyStep::More;
        }
        s.Phase = Csi;
        // The byte is judged again as Csi because it may already end the key: in ESC [ A the 'A'
        // (0x41) is final and gives Last.
        return KeySequenceStep(s, byte);
    case Csi:
        if (Parameter(byte) || Intermediate(byte)) return KeyStep::More;
        return Final(byte) ? KeyStep::Last : KeyStep::NotPart;
    case LinuxFunction:
        return KeyStep::Last;
    default:  // Ss3
        if (Parameter(byte)) return KeyStep::More;
        return Final(byte) ? KeyStep::Last : KeyStep::NotPart;
    }
}
