// Mapping DOS paths to host paths, names matched without regard to case.
#include "platform/posix/PathMap.h"
#include <dirent.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

bool SameIgnoringCase(const char* a, const char* b, size_t len)
{
    for (size_t i = 0; i < len; ++i)
        if (Upper(a[i]) != Upper(b[i])) return false;
    return true;
}

bool Append(char* out, size_t room, size_t& n, const char* text, size_t len)
{
    if (n + len + 1 > room) return false;
    memcpy(out + n, text, len);
    n += len;
    out[n] = 0;
    return true;
}

// out[at, n) is a name that does not exist in the directory out[0, at).
// Replaces it by the smallest entry that matches it without regard to case;
// false when none does.
bool MatchCase(char* out, size_t at, size_t n)
{
    size_t len = n - at;
    char name[256];
    if (len >= sizeof name) return false;
    memcpy(name, out + at, len);
    name[len] = 0;

    out[at] = 0;
    DIR* dir = opendir(at == 0 ? "." : out);
    memcpy(out + at, name, len + 1);
    if (dir == nullptr) return false;
    bool found = false;
    while (const dirent* entry = readdir(dir)) {
        if (strlen(entry->d_name) != len || !SameIgnoringCase(entry->d_name, name, len)) continue;
        if (!found || strcmp(entry->d_name, out + at) < 0) memcpy(out + at, entry->d_name, len);
        found = true;
    }
    closedir(dir);
    return found;
}

}  // namespace

const char* DriveDirectory(char letter)
{
    if (!IsLetter(letter)) return nullptr;
    char name[] = "NODEGLASS_DRIVE_?";
    name[sizeof name - 2] = Upper(letter);
    const char* dir = getenv(name);
    return dir != nullptr && dir[0] != 0 ? dir : nullptr;
}

bool MapDosPath(const char* dos, char* out, size_t room)
{
    if (room == 0) return false;
    size_t n = 0;
    out[0] = 0;
    const char* rest = dos;
    if (IsLetter(dos[0]) && dos[1] == ':') {
        const char* dir = DriveDirectory(dos[0]);
        if (dir == nullptr || !Append(out, room, n, dir, strlen(dir))) return false;
        rest = dos + 2;
    } else if (IsSeparator(dos[0])) {
        if (!Append(out, room, n, "/", 1)) return false;
    }

    // Once a name matches nothing, nothing below it can exist: the rest is
    // copied as written.
    bool resolving = true;
    size_t i = 0;
    while (rest[i] != 0) {
        if (IsSeparator(rest[i])) {
            ++i;
            continue;
        }
        size_t start = i;
        while (rest[i] != 0 && !IsSeparator(rest[i])) ++i;
        if (n > 0 && out[n - 1] != '/' && !Append(out, room, n, "/", 1)) return false;
        size_t at = n;
        if (!Append(out, room, n, rest + start, i - start)) return false;
        bool dots = strcmp(out + at, ".") == 0 || strcmp(out + at, "..") == 0;
        struct stat st;
        if (resolving && !dots && lstat(out, &st) != 0) resolving = MatchCase(out, at, n);
    }
    if (i > 0 && IsSeparator(rest[i - 1]) && n > 0 && out[n - 1] != '/' &&
        !Append(out, room, n, "/", 1))
        return false;
    if (n == 0 && !Append(out, room, n, ".", 1)) return false;
    return true;
}
