// The version text of the DOS programs. Its section is kept by the link
// (Com.ld) although nothing in the door reads it: a sysop finds it in the
// image with FIND "version" NODEGLAS.COM.
#include "platform/dos/Version.h"
#include "NodeglassVersion.h"

__attribute__((section(".version"), used)) const char VersionRecord[] = "\r\nNodeglass version " NODEGLASS_VERSION "\r\n";
