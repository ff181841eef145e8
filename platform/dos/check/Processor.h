// The processor's class, as the flags register and CPUID tell it.
#pragma once

// "386", "486", "Pentium" or "Pentium Pro or later". The start-up code has
// already refused anything older than a 386.
const char* ProcessorClass();
