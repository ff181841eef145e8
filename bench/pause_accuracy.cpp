// The length of single PauseTicks(9) pauses on the POSIX host, by each pause
// clock, against 9 BIOS ticks (494.3 ms): minimum, mean and maximum over a
// number of pauses, in milliseconds and in ticks, and the processor time the
// pauses spent as a share of their wall time. A pause waits for the next
// edge of its clock first, so from the call it lasts 9 to 10 ticks (method
// 1: 49 hundredths after the next change of the hundredths).
//
//   pause_accuracy [COUNT]     pauses per clock (default 20)
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>
#include "multitask/Multitasker.h"
#include "multitask/Pause.h"

namespace {

const double TickMs = 65536.0 * 1000.0 / 1193182.0;

double WallMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double CpuMs()
{
    rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 +
           double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
}

}  // namespace

int main(int argc, char** argv)
{
    int count = argc > 1 ? atoi(argv[1]) : 20;
    if (count < 1) count = 1;
    DetectMultitasker();
    printf("PauseTicks(9), %d pauses per clock; 9 ticks = %.1f ms\n", count, 9 * TickMs);
    printf("%-22s %9s %9s %9s %8s %8s %8s %7s\n", "method", "min ms", "mean ms", "max ms", "min t",
           "mean t", "max t", "cpu %");
    const char* names[3] = {"0 BIOS time of day", "1 DOS time", "2 BIOS tick count"};
    for (uint8_t method = 0; method < 3; ++method) {
        DelayMethod = method;
        double lo = 1e18, hi = 0, sum = 0;
        double cpu0 = CpuMs(), wall0 = WallMs();
        for (int i = 0; i < count; ++i) {
            double t0 = WallMs();
            PauseTicks(9);
            double ms = WallMs() - t0;
            lo = ms < lo ? ms : lo;
            hi = ms > hi ? ms : hi;
            sum += ms;
        }
        double wall = WallMs() - wall0, cpu = CpuMs() - cpu0;
        double mean = sum / count;
        printf("%-22s %9.1f %9.1f %9.1f %8.2f %8.2f %8.2f %7.3f\n", names[method], lo, mean, hi, lo / TickMs,
               mean / TickMs, hi / TickMs, 100.0 * cpu / wall);
        fflush(stdout);
    }
    return 0;
}
