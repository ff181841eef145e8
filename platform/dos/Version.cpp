// The version banner of the DOS programs, from the project's version. Com.ld
// puts it at the start of the image, right after the entry's jump over it,
// so that TYPE NODEGLAS.COM shows its line and stops at its Ctrl-Z, and
// FIND "version" NODEGLAS.COM shows the line too.
#include "platform/dos/Version.h"
#include "NodeglassVersion.h"

__attribute__((section(".version"), used)) const char VersionRecord[] =
    "\rNodeglass version " NODEGLASS_VERSION "\r\n\x1a";
