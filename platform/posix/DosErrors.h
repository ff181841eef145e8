// POSIX errors as the DOS result codes the door knows.
#pragma once
#include <stdint.h>

// Where an error came from: a file operation (open, create, close, seek,
// size, transfer) or a region lock or unlock.
enum class ErrorSource : uint8_t { File, Lock };

// The DOS code for `err` (an errno value) from `source`.
uint16_t DosErrorFor(int err, ErrorSource source);
