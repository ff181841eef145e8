// DOS paths from the BBS files as host paths: the one place they are mapped.
//
// Settings, from the environment:
//   NODEGLASS_DRIVE_A ... NODEGLASS_DRIVE_Z
//       The host directory that stands for DOS drive X:, both its root and
//       its current directory. With NODEGLASS_DRIVE_C=/srv/bbs, the DOS path
//       C:\SL\USER.SL2 is /srv/bbs/SL/USER.SL2 and C:USER.SL2 is
//       /srv/bbs/USER.SL2. A drive letter without a setting names nothing:
//       every file on it is a file that does not exist.
// A path without a drive letter is a host path: relative to the current
// directory, or from the host's root when it starts with a backslash.
//
// Backslashes become slashes. Each name of the path is matched without
// regard to case (ASCII letters) when the exact name does not exist; when
// several names match, the smallest in byte order is taken, so the choice
// does not depend on the directory's order. The directory of a drive
// setting is taken as it is written.
#pragma once
#include <stddef.h>

// The host directory of drive `letter` (either case), or null when it has none.
const char* DriveDirectory(char letter);

// Writes the host path for the DOS path `dos` to `out` (`room` bytes, the
// terminating zero included). Returns false when the path maps to nothing:
// a drive letter without a setting, or a host path longer than `room`. A
// name that matches nothing is kept as written (a file that does not
// exist yet, or one to be created under that name).
bool MapDosPath(const char* dos, char* out, size_t room);
