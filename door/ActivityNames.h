// The words for a node's activity code.
#pragma once
#include <stdint.h>
#include "platform/Text.h"

void ActivityName(uint8_t code, PString& text);
