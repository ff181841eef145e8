// The version banner that the DOS programs carry at the start of their images.
#pragma once

// CR, "Nodeglass version X.Y.Z", CR LF, Ctrl-Z (1Ah). The CR takes the
// cursor back over the entry jump's two or three bytes, which a TYPE shows
// before it, so that the line reads as the version alone; the Ctrl-Z ends
// the text for TYPE and for the FINDs that stop at it.
extern const char VersionRecord[];
// Where the text starts in VersionRecord; it ends at the next CR.
const unsigned VersionTextAt = 1;
