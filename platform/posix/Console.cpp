// The console on standard input and output, break checking and the signals
// that end the run, and the ends of the program.
//
// While the door runs, a terminal on standard input is in key mode: no
// echo, no line editing, and Ctrl-C a signal only while break checking is
// on. A key is read whole: its byte, or the escape sequence of a cursor or
// function key (Line.cpp), and nothing after it. It is in that mode from start-up to the end, so a
// key typed while the screen is painted or during the countdown neither
// appears on the screen nor is lost: it waits in the terminal's queue, as
// in the keyboard buffer, for the next read or the next program. The modes
// are changed and restored with TCSANOW, which keeps typed input.
//
// A terminal on standard output (or a socket, behind which a caller's
// terminal stands) has its own auto-wrap switched off (CSI ? 7 l) while the
// door runs, since the host wraps at column 80 itself; it is switched back
// on at every end.
//
// SIGINT (while break checking is on), SIGHUP, SIGTERM and every other
// signal whose default would end the process (SIGQUIT, SIGUSR1, SIGUSR2,
// SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSTKFLT, the
// real-time signals) only raise flags; the run ends from the main flow, at
// the next console read or write, delay, idle call or clock wait, through
// the exit handlers, with code 255. So does a SIGALRM from outside: the
// door's own alarm, which times the last flush, is told apart by its source
// (the kernel). SIGPIPE is ignored. Signals whose default is to be ignored
// or to stop the process keep their defaults: they change nothing in the
// run.
//
// The crash signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP,
// SIGSYS) cannot run the exit handlers: what the program holds is not to be
// trusted any more. They give the caller's terminal its modes and auto-wrap
// back, leave a fixed line in the sysop's log (CrashLog.h) and then take
// their default course; the files close, and their locks go, with the
// process.
//
// A caller's line that is gone (Line.h tells when) ends the run the same way,
// with 255, and nothing more is written to it. At every end the terminal is
// left in its own default colours (SGR 0), the host's form of the light grey
// on black that DOS is left in, and the sysop's log gets its line.
#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include "platform/Platform.h"
#include "platform/common/Common.h"
#include "platform/posix/CrashLog.h"
#include "platform/posix/Host.h"
#include "platform/posix/HostCalls.h"
#include "platform/posix/Line.h"
#include "platform/posix/SysopLog.h"
#include "platform/posix/Telnet.h"
#include "platform/posix/Teletype.h"

namespace {

const uint8_t SignalExitCode = 255;
const uint16_t OutputErrorCode = 101;

char OutBuf[1 << 16];
size_t OutLen = 0;
bool OutputDead = false;  // a write failed: the output is dropped from then on
bool Ending = false;      // the exit handlers run: no more signal exits

Teletype Screen = {1, 1, -1, false, -1, false, false, StartPen, false, -1, 0, {}};
bool AutoWrapOff = false;

bool KeyMode = false;  // standard input is a terminal in key mode
bool SameTerminal = false;  // standard output is that same terminal
termios SavedTermios;

bool BreakCheck = true;
volatile sig_atomic_t BreakRaised = 0;
volatile sig_atomic_t EndRaised = 0;
volatile sig_atomic_t EndSignal = 0;  // the first ending signal that came
volatile sig_atomic_t AlarmSet = 0;   // the last flush's alarm has been set
volatile sig_atomic_t TimeUp = 0;
volatile sig_atomic_t LogWritten = 0;
const unsigned LastFlushSeconds = 2;

void OnBreak(int) { BreakRaised = 1; }
void OnEnd(int sig)
{
    if (!EndRaised) EndSignal = sig;
    EndRaised = 1;
}
// The door's own alarm comes from the kernel (SI_KERNEL, which no process
// can send); the sysop log's timer only cuts a write short; a SIGALRM from
// anywhere else is an ending signal like the rest.
void OnAlarm(int sig, siginfo_t* info, void*)
{
    if (IsLogTimerSignal(info)) return;
    if (AlarmSet && info != nullptr && info->si_code == SI_KERNEL)
        TimeUp = 1;
    else
        OnEnd(sig);
}

const int EndingSignals[] = {
    SIGHUP, SIGTERM, SIGQUIT, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGPWR,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
const int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// The ending signals, for the masks that keep them out between a look at
// the flags and a wait.
void AddEndingSignals(sigset_t& set)
{
    for (int sig : EndingSignals) sigaddset(&set, sig);
    sigaddset(&set, SIGALRM);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&set, sig);
}

void SetHandler(int sig, void (*handler)(int))
{
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: a blocked read or sleep comes back with EINTR
    sigaction(sig, &sa, nullptr);
}

void SetInfoHandler(int sig, void (*handler)(int, siginfo_t*, void*))
{
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_SIGINFO;
    sigaction(sig, &sa, nullptr);
}

void PutRaw(const char* bytes, size_t n)
{
    if (OutLen + n > sizeof OutBuf) FlushOutput();
    if (OutputDead) return;
    memcpy(OutBuf + OutLen, bytes, n);
    OutLen += n;
}

// The door's own output: on a telnet line a 255 goes out as IAC IAC.
void Put(const char* bytes, size_t n)
{
    if (!LineTelnet()) {
        PutRaw(bytes, n);
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        uint8_t escaped[2];
        PutRaw(reinterpret_cast<const char*>(escaped), TelnetEscape(uint8_t(bytes[i]), escaped));
    }
}

// The caller's line is gone: nothing more is tried on it, and the run ends
// as a hang-up.
[[noreturn]] void LineGone(const char* what, int err)
{
    OutputDead = true;
    OutLen = 0;
    NoteLineGone(what, err);
    DosExit(SignalExitCode);
}

// A look at the line without waiting: true when it is gone.
bool LineLooksGone()
{
    pollfd watch[LineWatchMax];
    size_t n = LineWatch(watch);
    timespec now = {0, 0};
    return n > 0 && HostPoll(watch, nfds_t(n), &now, nullptr) > 0 && LineWatchSaysGone(watch, n);
}

void ApplyKeyMode()
{
    if (!KeyMode) return;
    termios t = SavedTermios;
    t.c_lflag &= ~tcflag_t(ICANON | ECHO | ECHONL | IEXTEN);
    if (BreakCheck)
        t.c_lflag |= ISIG;
    else
        t.c_lflag &= ~tcflag_t(ISIG);
    // Enter reads as 13, and Ctrl-S and Ctrl-Q are keys like any other.
    t.c_iflag &= ~tcflag_t(ICRNL | INLCR | IGNCR | IXON);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    // Only Ctrl-C raises a signal; Ctrl-\ and Ctrl-Z are keys.
    t.c_cc[VQUIT] = _POSIX_VDISABLE;
    t.c_cc[VSUSP] = _POSIX_VDISABLE;
    if (SameTerminal) t.c_oflag &= ~tcflag_t(ONLCR);
    Uninterrupted([&] { return HostTcsetattr(STDIN_FILENO, TCSANOW, &t); });
}

void RestoreTerminal()
{
    if (AutoWrapOff) {
        Put("\x1b[?7h", 5);
        AutoWrapOff = false;
    }
    FlushOutput();
    if (KeyMode) {
        Uninterrupted([] { return HostTcsetattr(STDIN_FILENO, TCSANOW, &SavedTermios); });
        KeyMode = false;
    }
}

// Only calls that are safe in a signal handler: what is buffered is dropped,
// and the sysop's log gets a fixed line unless the run's own is written.
void OnCrash(int sig)
{
    if (AutoWrapOff) {
        ssize_t ignored = HostWrite(STDOUT_FILENO, "\x1b[?7h", 5);
        (void)ignored;
    }
    if (KeyMode) HostTcsetattr(STDIN_FILENO, TCSANOW, &SavedTermios);
    if (!LogWritten) WriteCrashLog(sig);
    signal(sig, SIG_DFL);
    raise(sig);  // delivered, with its default action, when the handler returns
}

// The end of every exit: the terminal's own colours once the door has set
// any, the output, the terminal's modes, the sysop's line.
[[noreturn]] void Finish(uint8_t code)
{
    if (!OutputDead && LineLooksGone()) {
        OutputDead = true;
        OutLen = 0;
        NoteLineGone("hang-up", 0);
    }
    char seq[TeletypeMax];
    Put(seq, TeletypeSettle(Screen, seq));
    if (!SamePen(Screen.Shown, StartPen)) Put("\x1b[0m", 4);
    RestoreTerminal();
    if (EndRaised) NoteEndSignal(EndSignal);
    WriteSysopLog(code);
    LogWritten = 1;
    _exit(code);
}

// A break (while checking is on) or an ending signal ends the run.
void EndIfBreakOrSignalled()
{
    if (!Ending && BreakCheck && BreakRaised) {
        NoteBreak();
        DosExit(SignalExitCode);
    }
    EndIfSignalled();
}

// The first of LC_ALL, LC_CTYPE and LANG that is set names a UTF-8 locale.
bool NamesUtf8()
{
    const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char* name : names) {
        const char* value = getenv(name);
        if (value == nullptr || *value == 0) continue;
        return strcasestr(value, "utf-8") != nullptr || strcasestr(value, "utf8") != nullptr;
    }
    return false;
}

bool SameDevice(int a, int b)
{
    struct stat sa, sb;
    return Uninterrupted([&] { return HostFstat(a, &sa); }) == 0 &&
           Uninterrupted([&] { return HostFstat(b, &sb); }) == 0 && sa.st_rdev == sb.st_rdev;
}

bool IsTerminalOrSocket(int fd)
{
    if (isatty(fd)) return true;
    struct stat st;
    return Uninterrupted([&] { return HostFstat(fd, &st); }) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

// A caller's line that takes nothing more must not keep the node: while the
// output waits, an ending signal drops what is left and ends the run, and at
// the end the last output gets LastFlushSeconds before it is dropped.
void FlushOutput()
{
    char settle[TeletypeMax];
    size_t settleLen = TeletypeSettle(Screen, settle);
    if (settleLen > 0) PutRaw(settle, settleLen);
    size_t done = 0;
    bool timed = Ending && !OutputDead && OutLen > 0;
    if (timed) {
        AlarmSet = 1;
        alarm(LastFlushSeconds);
    }
    while (done < OutLen && !OutputDead) {
        // A write that the alarm cut short may have sent a part and come back
        // without EINTR: the time is up all the same.
        if (Ending && TimeUp) break;
        ssize_t n = HostWrite(STDOUT_FILENO, OutBuf + done, OutLen - done);
        if (n > 0) {
            done += size_t(n);
        } else if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            if (Ending && (EndRaised || TimeUp)) break;
            if (EndRaised || (BreakCheck && BreakRaised)) {
                OutLen = 0;
                EndIfBreakOrSignalled();
            }
            if (errno == EAGAIN) {
                // The signals that end this wait stay blocked except inside
                // ppoll, so that one coming just before it still cuts it short.
                sigset_t block, old;
                sigemptyset(&block);
                sigaddset(&block, SIGINT);
                sigaddset(&block, SIGALRM);
                AddEndingSignals(block);
                sigprocmask(SIG_BLOCK, &block, &old);
                if (!EndRaised && !(BreakCheck && BreakRaised) && !(Ending && TimeUp)) {
                    pollfd p = {STDOUT_FILENO, POLLOUT, 0};
                    timespec wait = {time_t(LastFlushSeconds), 0};
                    HostPoll(&p, 1, Ending ? &wait : nullptr, &old);
                }
                sigprocmask(SIG_SETMASK, &old, nullptr);
            }
        } else {
            int err = n < 0 ? errno : 0;
            OutputDead = true;
            if (!Ending && LineGoneOnWriteError(err)) LineGone("write", err);
            if (!Ending) NoteRunError(OutputErrorCode, "WriteChar", err);
        }
    }
    if (timed) alarm(0);
    OutLen = 0;
    if (OutputDead && !Ending) RunError(OutputErrorCode, "WriteChar");
}

void EndIfSignalled()
{
    if (!Ending && EndRaised) DosExit(SignalExitCode);
}

// The ending signals stay blocked except inside ppoll, so that one coming
// just before the sleep still cuts it short.
void SleepMicros(uint32_t micros)
{
    FlushOutput();
    sigset_t block, old;
    sigemptyset(&block);
    AddEndingSignals(block);
    sigprocmask(SIG_BLOCK, &block, &old);
    timespec end;
    clock_gettime(CLOCK_MONOTONIC, &end);
    end.tv_sec += time_t(micros / 1000000);
    end.tv_nsec += long(micros % 1000000) * 1000;
    if (end.tv_nsec >= 1000000000L) {
        end.tv_nsec -= 1000000000L;
        ++end.tv_sec;
    }
    while (!EndRaised) {
        timespec now, left;
        clock_gettime(CLOCK_MONOTONIC, &now);
        left.tv_sec = end.tv_sec - now.tv_sec;
        left.tv_nsec = end.tv_nsec - now.tv_nsec;
        if (left.tv_nsec < 0) {
            left.tv_nsec += 1000000000L;
            --left.tv_sec;
        }
        if (left.tv_sec < 0) break;
        pollfd watch[LineWatchMax];
        size_t watched = LineWatch(watch);
        int ready = HostPoll(watch, nfds_t(watched), &left, &old);
        if (ready == 0) break;
        if (ready > 0 && LineWatchSaysGone(watch, watched)) {
            sigprocmask(SIG_SETMASK, &old, nullptr);
            LineGone("hang-up", 0);
        }
        // A sleep that the host refuses is not made up by spinning on the clock.
        if (ready < 0 && errno != EINTR) break;
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
    EndIfSignalled();
}

// ------------------------------------------------------------ console

// Glyphs go out as UTF-8 when the locale's character set is UTF-8 (LC_ALL,
// LC_CTYPE, LANG), else as CP437 bytes. The cursor is taken to stand in
// column 1, where a BBS starts its doors; nothing is asked of the terminal,
// so that no answer can mix with the caller's keys.
void ConsoleStart()
{
    // A standard handle the BBS left closed would be taken by the first BBS
    // file opened, and the door's messages would land in it.
    for (int fd = 0; fd <= 2; ++fd)
        if (Uninterrupted([fd] { return HostFcntlInt(fd, F_GETFD, 0); }) < 0 && errno == EBADF &&
            Uninterrupted([] { return HostOpen("/dev/null", O_RDWR, 0); }) != fd)
            _exit(1);

    bool utf8;
    if (setlocale(LC_ALL, "") != nullptr) {
        const char* codeset = nl_langinfo(CODESET);
        utf8 = codeset != nullptr && strcmp(codeset, "UTF-8") == 0;
    } else {
        // A locale that is named but not installed: its name still tells.
        utf8 = NamesUtf8();
    }
    KeyMode = isatty(STDIN_FILENO) && Uninterrupted([] { return HostTcgetattr(STDIN_FILENO, &SavedTermios); }) == 0;
    // When the output is the same terminal, key mode also stops it turning
    // LF into CR LF: the door's own CR LF would go out as CR CR LF, one byte
    // more a line for a modem caller.
    SameTerminal = KeyMode && isatty(STDOUT_FILENO) && SameDevice(STDIN_FILENO, STDOUT_FILENO);
    termios out;
    bool lfAddsCr = !SameTerminal && isatty(STDOUT_FILENO) &&
                    Uninterrupted([&] { return HostTcgetattr(STDOUT_FILENO, &out); }) == 0 &&
                    (out.c_oflag & OPOST) != 0 && (out.c_oflag & ONLCR) != 0;
    TeletypeStart(Screen, utf8, lfAddsCr);
    OpenSysopLog();
    NoteCharacterSet(utf8);

    signal(SIGPIPE, SIG_IGN);
    for (int sig : EndingSignals) SetHandler(sig, OnEnd);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) SetHandler(sig, OnEnd);
    PrepareCrashLog(CrashSignals, sizeof CrashSignals / sizeof CrashSignals[0]);
    for (int sig : CrashSignals) SetHandler(sig, OnCrash);
    SetInfoHandler(SIGALRM, OnAlarm);
    LineStart();  // telnet's offers, when it is spoken, come first

    if (IsTerminalOrSocket(STDOUT_FILENO)) {
        Put("\x1b[?7l", 5);
        AutoWrapOff = true;
    }
    BreakCheck = true;
    BreakRaised = 0;
    SetHandler(SIGINT, OnBreak);
    ApplyKeyMode();
    StartClocks();
}

void SetForeground(uint8_t colour) { TeletypeForeground(Screen, colour); }

void SetBackground(uint8_t colour) { TeletypeBackground(Screen, colour); }

void ClearScreen()
{
    EndIfBreakOrSignalled();
    char seq[TeletypeMax];
    Put(seq, TeletypeClear(Screen, seq));
}

uint8_t CursorColumn() { return Screen.Col; }

void WriteChar(uint8_t ch)
{
    EndIfBreakOrSignalled();
    NoteConsoleChar(ch);
    char seq[TeletypeMax];
    Put(seq, TeletypeChar(Screen, ch, seq));
}

void WriteGlyph(uint8_t ch)
{
    EndIfBreakOrSignalled();
    NoteConsoleChar(ch < 32 || ch == 127 ? '?' : ch);
    char seq[TeletypeMax];
    Put(seq, TeletypeGlyph(Screen, ch, seq));
}

void WriteChars(const uint8_t* chars, size_t count)
{
    for (size_t i = 0; i < count; ++i) WriteChar(chars[i]);
}

void WriteGlyphs(const uint8_t* chars, size_t count)
{
    for (size_t i = 0; i < count; ++i) WriteGlyph(chars[i]);
}

uint8_t ReadKey()
{
    EndIfBreakOrSignalled();
    NoteKeyWait();
    FlushOutput();
    // The signals stay blocked except inside ppoll, so none can slip in
    // between the last look at the flags and the wait.
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    AddEndingSignals(block);
    sigprocmask(SIG_BLOCK, &block, &old);
    uint8_t key = 0;
    for (;;) {
        if (!Ending && (EndRaised || (BreakCheck && BreakRaised))) {
            sigprocmask(SIG_SETMASK, &old, nullptr);
            EndIfBreakOrSignalled();
            sigprocmask(SIG_BLOCK, &block, nullptr);
        }
        // The input, and the line's other side: a pipe the door writes to
        // whose reader has gone ends the wait too.
        pollfd p[1 + LineWatchMax];
        p[0] = {STDIN_FILENO, POLLIN, 0};
        size_t watched = LineWatch(p + 1);
        int ready = HostPoll(p, nfds_t(1 + watched), nullptr, &old);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || (p[0].revents & POLLNVAL) != 0) break;
        if ((p[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
            if (LineWatchSaysGone(p + 1, watched)) LineGone("hang-up", 0);
            continue;
        }
        // The read itself runs with the signals open: should another reader
        // have taken the byte, a signal still ends the wait it then makes.
        sigprocmask(SIG_SETMASK, &old, nullptr);
        LineRead got = LineReadKey(key);
        int readError = errno;
        sigprocmask(SIG_BLOCK, &block, nullptr);
        if (got == LineRead::Key) break;
        if (got == LineRead::NoKey) continue;
        if (got == LineRead::Ended && LineGoneAtEnd()) LineGone("end of input", 0);
        if (got == LineRead::Failed && LineGoneOnReadError(readError)) LineGone("read", readError);
        key = 0;
        break;  // end of input on a pipe or a file, or a failed read
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
    return key;
}

void Delay(uint16_t ms) { SleepMicros(uint32_t(ms) * 1000); }

void SetBreakCheck(bool on)
{
    if (on == BreakCheck) return;
    BreakCheck = on;
    if (on) {
        SetHandler(SIGINT, OnBreak);
    } else {
        signal(SIGINT, SIG_IGN);
        BreakRaised = 0;
    }
    ApplyKeyMode();
}

void SetDirectOutput(bool) {}

void SendLineBytes(const uint8_t* bytes, size_t count)
{
    PutRaw(reinterpret_cast<const char*>(bytes), count);
    FlushOutput();
}

// ------------------------------------------------------------- exits

void DosExit(uint8_t code)
{
    Ending = true;
    RunExitHandlers();
    Finish(code);
}

void RunError(uint16_t code, const char* where)
{
    if (code != OutputErrorCode) NoteRunError(code, where, 0);
    Ending = true;
    RunExitHandlers();
    if (OutputDead) {
        // Standard output is gone; standard error may still reach someone.
        PString text;
        MakeRunError(text, code, where);
        char line[260];
        size_t len = text.Len;
        memcpy(line, text.Chars, len);
        line[len++] = '\r';
        line[len++] = '\n';
        ssize_t ignored = Uninterrupted([&] { return HostWrite(STDERR_FILENO, line, len); });
        (void)ignored;
    } else {
        WriteRunError(code, where);
    }
    Finish(uint8_t(code & 255));
}
