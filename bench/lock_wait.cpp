// A region-lock wait on the POSIX host: another process holds bytes 0..11 of
// a file for good, and the door's LockRegion makes its 46 attempts with a
// 9-tick pause after each. Prints, for each pause clock, the wall time of
// the whole wait and the processor time it spent (user + system, from
// getrusage) as a share of the wall time.
//
//   lock_wait [METHOD...]     pause clocks to measure (default: 0 2)
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include "multitask/Multitasker.h"
#include "multitask/Pause.h"
#include "platform/Platform.h"
#include "sharefile/RetriedIo.h"

namespace {

double WallSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

double CpuSeconds()
{
    rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Another node: a child that locks [0, 12) and keeps it until `go` is closed
// or written. Returns its pid; -1 when the lock could not be taken.
pid_t HoldHeader(const char* path, int& go)
{
    int ready[2], release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        close(release[1]);
        int fd = open(path, O_RDWR);
        struct flock fl;
        memset(&fl, 0, sizeof fl);
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = 0;
        fl.l_len = 12;
        char answer = fd >= 0 && fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 'L' : 'E';
        if (write(ready[1], &answer, 1) != 1) _exit(3);
        char c;
        ssize_t ignored = read(release[0], &c, 1);
        (void)ignored;
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    char answer = 0;
    if (read(ready[0], &answer, 1) != 1 || answer != 'L') return -1;
    close(ready[0]);
    go = release[1];
    return pid;
}

}  // namespace

int main(int argc, char** argv)
{
    char dir[] = "/tmp/nodeglass-lockwait-XXXXXX";
    if (mkdtemp(dir) == nullptr) return 1;
    char path[256];
    snprintf(path, sizeof path, "%s/USER.SL2", dir);
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char zeros[64] = {};
    if (fd < 0 || write(fd, zeros, sizeof zeros) != ssize_t(sizeof zeros)) return 1;
    close(fd);

    int go = -1;
    pid_t holder = HoldHeader(path, go);
    if (holder < 0) {
        fprintf(stderr, "lock_wait: the other process could not lock the file\n");
        return 1;
    }

    DetectMultitasker();
    ReadDosVersion();
    SetFileMode(66);
    MultinodeActive = true;
    FileRec f = {};
    PString name;
    PStrAssign(name, path);
    FileAssign(f, name);
    FileReset(f, 1);
    if (IoResult() != 0) return 1;

    printf("lock wait: 46 attempts, a 9-tick pause after each (46 x 9 ticks = %.2f s)\n",
           46 * 9 * 65536.0 / 1193182.0);
    printf("multitasker kind %u\n", unsigned(MultitaskerKind));
    printf("%-8s %-8s %10s %10s %10s\n", "method", "result", "wall s", "cpu s", "cpu %");
    int methods[8] = {0, 2};
    int count = 2;
    if (argc > 1) {
        count = 0;
        for (int i = 1; i < argc && count < 8; ++i) methods[count++] = atoi(argv[i]);
    }
    for (int i = 0; i < count; ++i) {
        DelayMethod = uint8_t(methods[i]);
        double wall0 = WallSeconds(), cpu0 = CpuSeconds();
        uint16_t result = LockRegion(LockAction::Lock, f.Handle, 0, 12);
        double wall = WallSeconds() - wall0, cpu = CpuSeconds() - cpu0;
        printf("%-8d %-8u %10.3f %10.4f %10.3f\n", methods[i], unsigned(result), wall, cpu,
               wall > 0 ? 100.0 * cpu / wall : 0.0);
        fflush(stdout);
    }
    printf("virtual-machine release still taken: %u (0: every release is the idle call)\n",
           unsigned(VmReleaseAvailable));

    // The baseline: the same pauses made by polling the clock without giving
    // the processor away, as a wait loop with no time-slice release does.
    {
        const int pauses = 4;
        const double tick = 65536.0 / 1193182.0;
        double wall0 = WallSeconds(), cpu0 = CpuSeconds();
        for (int i = 0; i < pauses; ++i) {
            double end = WallSeconds() + 9 * tick;
            while (WallSeconds() < end) {
            }
        }
        double wall = WallSeconds() - wall0, cpu = CpuSeconds() - cpu0;
        printf("%-8s %-8s %10.3f %10.4f %10.3f   (baseline: %d pauses by polling, no release)\n", "poll", "-",
               wall, cpu, wall > 0 ? 100.0 * cpu / wall : 0.0, pauses);
    }

    FileClose(f);
    (void)IoResult();
    char c = 'G';
    ssize_t ignored = write(go, &c, 1);
    (void)ignored;
    close(go);
    int status;
    waitpid(holder, &status, 0);
    unlink(path);
    rmdir(dir);
    return 0;
}
