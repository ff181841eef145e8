// Telnet on the caller's line (RFC 854, 856, 857, 858): the door's side of it.
//
// The door offers to echo (WILL ECHO) and to suppress go-ahead (WILL SGA)
// at start, so that a stock client sends each key at once and shows none of
// them itself; the door then echoes nothing. From the client, every command,
// option negotiation and subnegotiation is taken up here and never reaches
// the door as a key; IAC IAC is the data byte 255; CR NUL and CR LF are the
// one key 13. Of the client's own requests, WILL SGA and WILL BINARY are
// accepted (DO), DO BINARY too (WILL BINARY: the door's output is eight
// bits, with IAC still doubled), and DO ECHO / DO SGA are what the door
// offered; any other option is
// refused (DONT or WONT), once per option, so that a client that asks again
// gets no answer and no negotiation can loop. Nothing here does I/O.
#pragma once
#include <stddef.h>
#include <stdint.h>

enum : uint8_t {
    TelnetIac = 255,
    TelnetDont = 254,
    TelnetDo = 253,
    TelnetWont = 252,
    TelnetWill = 251,
    TelnetSb = 250,
    TelnetSe = 240,
    TelnetOptBinary = 0,
    TelnetOptEcho = 1,
    TelnetOptSga = 3,
};

struct Telnet {
    uint8_t Phase;       // where in a command the bytes so far stand
    uint8_t Verb;        // WILL, WONT, DO or DONT awaiting its option
    bool AfterCr;        // the last data byte was CR: a NUL or LF after it is not a key
    uint8_t Option[256]; // per option: the flags of Telnet.cpp
};

// The most bytes one call of TelnetTake puts in `reply`.
const size_t TelnetReplyMax = 3;
// The bytes of the door's offers, sent first on the line.
const size_t TelnetOfferLength = 6;

// Starts the negotiation: writes the offers (TelnetOfferLength bytes) to `out`.
void TelnetStart(Telnet& t, uint8_t* out);
// Takes one byte from the client. True when it is a data byte (set in
// `data`); false when it belongs to a command or is the NUL or LF of a
// CR NUL or CR LF. An answer the door owes the client is written to `reply`
// and its length to `replyLen` (0: none).
bool TelnetTake(Telnet& t, uint8_t byte, uint8_t& data, uint8_t* reply, size_t& replyLen);
// True when no command is under way, so that the next byte, unless it is
// IAC, is data.
bool TelnetBetweenCommands(const Telnet& t);
// A data byte as it goes to the client: 255 doubled. Returns 1 or 2.
size_t TelnetEscape(uint8_t byte, uint8_t* out);
