// The version text that the DOS programs carry in their images.
#pragma once

// CR LF, "Nodeglass version X.Y.Z", CR LF: the line breaks around it make
// FIND "version" NODEGLAS.COM show the text as a line of its own.
extern const char VersionRecord[];
// Where the text starts in VersionRecord; it ends at the next CR.
const unsigned VersionTextAt = 2;
