// The few DOS services the test programs use, and a text buffer that goes
// into a file or onto the console.
#pragma once
#include <stddef.h>
#include <stdint.h>

namespace dos {

struct Regs {
    uint16_t AX, BX, CX, DX, SI, DI;
    bool Carry;
};
// INT 21h with DS = ES = this program's segment.
void Int21(Regs& r);
// INT 1Ah.
void Int1A(Regs& r);

// The command line, zero-terminated.
const char* CommandLine();

// Handles, or 0xFFFF when DOS refuses.
uint16_t Create(const char* name);
uint16_t Open(const char* name, uint8_t mode);
void Write(uint16_t handle, const void* data, uint16_t count);
void Close(uint16_t handle);

// A word of far memory.
uint16_t FarWord(uint16_t segment, uint16_t offset);

// Interrupt vectors as offset and segment.
void GetVector(uint8_t number, uint16_t vector[2]);
void SetVector(uint8_t number, void (*handler)());

[[noreturn]] void Exit(uint8_t code);
// Ends the program and keeps it resident up to `end` (the image's end: the
// PSP and the image stay, the stack above is given back); exit code 3 if
// DOS refuses.
[[noreturn]] void StayResident(const void* end);

struct Text {
    char Buffer[4096];
    uint16_t Length;
    void Add(const char* s);
    void AddChar(char c);
    void AddNumber(uint32_t n);
    void AddNumber(uint32_t n, uint8_t digits);  // zero-padded
    void Line();                                 // CR LF
    // False when the file could not be written.
    bool SaveAs(const char* name) const;
    void Show() const;  // on the standard output
};

// Command-line words: the next one, cut at a blank; false at the end.
bool NextWord(const char*& p, char* word, uint16_t room);
// A decimal number at p; p moves past it. False when there is none.
bool ParseNumber(const char*& p, uint32_t& n);
bool StartsWith(const char* s, const char* prefix);  // ignoring case

}  // namespace dos
