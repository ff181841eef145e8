// The pseudo-terminal and the emulator behind e2e::Terminal.
#include "harness/Terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <vterm.h>

// Runs a child on a pseudo-terminal, feeds what it prints into libvterm and answers questions
// about the resulting screen. Start forks the child and keeps the master descriptor. From then on
// Pump does the reading: it passes the bytes through Feed to the emulator and lets Reap record the
// exit. There is no background thread, so the screen changes only while a wait, Send or Preload
// runs. The screen readers build on CellAt, which turns an emulator cell into DOS colours through
// MakeCell. Master, Pid and HasExited tell the methods which phase the terminal is in: not
// started, running, hung up or ended.
extern char** environ;

namespace e2e {

namespace {

// The ranges follow the UTF-8 lengths of one to four bytes; the first byte carries the top bits
// and each later byte six more. U+25BA takes the three-byte branch: 0xE0|2, 0x80|0x16, 0x80|0x3A,
// giving E2 96 BA.
void AppendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The terminal numbers its colours in ANSI order (red before blue), the DOS
// attribute in IBM order (blue before red).
int AnsiToDos(int index)
{
    // Swaps the red and blue bits and keeps green; bit 3, the bright bit, passes through
    // unchanged. Bright red, 9, becomes Order[1] | 8 = 12.
    static const int Order[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return Order[index & 7] | (index & 8);
}

// The 16-colour index (ANSI order) of a colour that is not a default one.
int NearestIndex(const VTermState* state, VTermColor colour)
{
    // The first sixteen indexes are taken as they are, so the palette's RGB values cannot move
    // them to another entry. Indexes from 16 up and RGB colours go through the distance search.
    if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx < 16) return colour.indexed.idx;
    // The parameter is a copy, so converting it in place leaves the caller's colour alone.
    vterm_state_convert_color_to_rgb(state, &colour);
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < 16; ++i) {
        VTermColor p;
        vterm_state_get_palette_color(state, i, &p);
        vterm_state_convert_color_to_rgb(state, &p);
        long dr = long(p.rgb.red) - colour.rgb.red;
        long dg = long(p.rgb.green) - colour.rgb.green;
        long db = long(p.rgb.blue) - colour.rgb.blue;
        long distance = dr * dr + dg * dg + db * db;
        // The negative start value accepts entry 0 unconditionally. The strict comparison then
        // keeps the lowest index when two entries are equally near.
        if (bestDistance < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// Shared by CellAt and Pen, so a written cell and the current pen follow the same colour rules.
Cell MakeCell(const VTermState* state, uint32_t ch, const VTermColor& fg, const VTermColor& bg,
              bool bold, bool blink)
{
    Cell c;
    // Libvterm reports 0 for an empty cell and all ones for the right half of a double-width
    // character. Both become a space, so each column still yields one code point.
    c.Char = (ch == 0 || ch == 0xFFFFFFFFu) ? ' ' : ch;
    c.Text.clear();
    AppendUtf8(c.Text, c.Char);
    c.Bold = bold;
    c.Blink = blink;
    c.DefaultFg = VTERM_COLOR_IS_DEFAULT_FG(&fg);
    c.DefaultBg = VTERM_COLOR_IS_DEFAULT_BG(&bg);
    // Default colours are settled before any palette lookup: their flags are the only thing that
    // tells them from an explicit colour of the same value.
    int f = c.DefaultFg ? 7 : AnsiToDos(NearestIndex(state, fg));
    // Bold is added after the conversion to DOS order and only below 8, so a colour that is
    // already bright stays in range. SGR 1;34 gives ANSI 4, DOS 1, then 9; bold on the default
    // foreground gives 7 + 8 = 15.
    if (bold && f < 8) f += 8;
    c.Fg = f;
    c.Bg = c.DefaultBg ? 0 : (AnsiToDos(NearestIndex(state, bg)) & 7);
    return c;
}

std::string Tail(const std::string& s, size_t n)
{
    return s.size() <= n ? s : s.substr(s.size() - n);
}

// Control bytes made visible, for messages.
std::string Visible(const std::string& s)
{
    std::string out;
    char buf[8];
    // The loop variable is unsigned so that UTF-8 bytes from 0x80 up do not compare as negative
    // control codes; they pass through unchanged.
    for (unsigned char c : s) {
        if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c == 0x7F) {
            snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace

uint8_t Cell::Attribute() const
{
    // Foreground 9 on background 4 gives 0x49. Blink sets the top bit, so green on blue blinking
    // is 0x80 | 0x10 | 0x02 = 0x92.
    return static_cast<uint8_t>((Fg & 0x0F) | ((Bg & 0x07) << 4) | (Blink ? 0x80 : 0));
}

Terminal::Terminal()
{
    Vt = vterm_new(ScreenRows, ScreenCols);
    vterm_set_utf8(Vt, 1);
    vterm_output_set_callback(Vt, &Terminal::OutputCallback, this);
    // State and Screen belong to Vt and are released with it by vterm_free, so the destructor does
    // not free them separately.
    State = vterm_obtain_state(Vt);
    Screen = vterm_obtain_screen(Vt);
    // Libvterm wants the screen reset before first use; this also makes Preload and the screen
    // readers usable before Start.
    vterm_screen_reset(Screen, 1);
}

Terminal::~Terminal()
{
    if (Running()) {
        kill(Pid, SIGKILL);
        // The blocking wait ends because SIGKILL cannot be caught or ignored, and it leaves no
        // zombie behind.
        Reap(true);
    }
    if (Master >= 0) close(Master);
    if (PidFd >= 0) close(PidFd);
    vterm_free(Vt);
}

// Answers of the emulator (cursor position reports and the like) go back to
// the child, as a real terminal's would.
void Terminal::OutputCallback(const char* bytes, size_t len, void* user)
{
    Terminal* self = static_cast<Terminal*>(user);
    // Libvterm calls this from inside Feed. During a Preload ahead of Start, Master is still -1,
    // so queries in the preloaded bytes go unanswered.
    if (self->Master >= 0 && !self->HasExited) {
        ssize_t ignored = write(self->Master, bytes, len);
        (void)ignored;
    }
}

void Terminal::Preload(const std::string& bytes) { Feed(bytes.data(), bytes.size(), false); }

void Terminal::Feed(const char* bytes, size_t count, bool raw)
{
    if (raw) RawBytes.append(bytes, count);
    // The emulator keeps its parser state between calls, so an escape sequence or UTF-8 character
    // split over two reads is still understood.
    vterm_input_write(Vt, bytes, count);
}

::testing::AssertionResult Terminal::Start(const Command& command)
{
    if (Pid > 0) return ::testing::AssertionFailure() << "Start called twice";
    if (command.Argv.empty()) return ::testing::AssertionFailure() << "no command";

    // Everything the child needs is built before the fork.
    std::vector<std::string> env;
    // Sets a variable by removing its old entry and appending the new one; a null value just
    // removes it. The '=' is part of the comparison, so HOME does not match HOMEPATH.
    auto put = [&env](const std::string& name, const std::string* value) {
        for (size_t i = 0; i < env.size(); ++i) {
            if (env[i].compare(0, name.size() + 1, name + "=") == 0) {
                env.erase(env.begin() + static_cast<long>(i));
                break;
            }
        }
        if (value != nullptr) env.push_back(name + "=" + *value);
    };
    for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
    const std::string term = "xterm", locale = "C.UTF-8";
    put("TERM", &term);
    put("LC_ALL", &locale);
    // The order sets the precedence: Env can replace the TERM and LC_ALL given above, and a name
    // in Unset disappears even if Env set it.
    for (const auto& kv : command.Env) put(kv.first, &kv.second);
    for (const auto& name : command.Unset) put(name, nullptr);
    std::vector<char*> envp, argv;
    // Pointers are collected only once env is complete, since adding or erasing entries could move
    // the strings they point into.
    for (auto& s : env) envp.push_back(const_cast<char*>(s.c_str()));
    envp.push_back(nullptr);
    for (auto& s : command.Argv) argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);

    int stdinFd = -1;
    if (command.Stdin == StdinMode::Pipe) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return ::testing::AssertionFailure() << "pipe failed";
        // The input is written before a reader exists, so it has to fit in the pipe's buffer, 64
        // KiB by default on Linux; a larger write would block here for good.
        if (command.PipeInput.size() > 65536) {
            close(fds[0]);
            close(fds[1]);
            return ::testing::AssertionFailure() << "pipe input too large";
        }
        ssize_t n = command.PipeInput.empty()
                        ? 0
                        : write(fds[1], command.PipeInput.data(), command.PipeInput.size());
        // The write end is closed before the fork, so the child sees end of input right after the
        // buffered bytes.
        close(fds[1]);
        if (n != static_cast<ssize_t>(command.PipeInput.size())) {
            close(fds[0]);
            return ::testing::AssertionFailure() << "pipe write failed";
        }
        stdinFd = fds[0];
    } else if (command.Stdin == StdinMode::Null) {
        stdinFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (stdinFd < 0) return ::testing::AssertionFailure() << "cannot open /dev/null";
    }

    // The kernel's window size has to match the emulator's, or a program that asks for the size
    // would lay out its output for a different screen.
    winsize ws{};
    ws.ws_row = ScreenRows;
    ws.ws_col = ScreenCols;
    // Flushes pending stdio output first, so that the forked copy does not hold it a second time.
    fflush(nullptr);
    pid_t pid = forkpty(&Master, nullptr, nullptr, &ws);
    if (pid < 0) {
        if (stdinFd >= 0) close(stdinFd);
        return ::testing::AssertionFailure() << "forkpty failed: " << strerror(errno);
    }
    if (pid == 0) {
        // The child starts with the terminal on descriptors 0, 1 and 2, and this replaces 0 alone,
        // so output stays on the terminal. The duplicate does not inherit O_CLOEXEC and therefore
        // survives the exec.
        if (stdinFd >= 0 && dup2(stdinFd, 0) < 0) _exit(127);
        if (!command.Cwd.empty() && chdir(command.Cwd.c_str()) != 0) {
            dprintf(2, "harness: cannot change to %s: %s\r\n", command.Cwd.c_str(), strerror(errno));
            _exit(127);
        }
        // If this fails, Start has still reported success in the parent. The failure shows up as
        // exit code 127, with the message below on the emulated screen because descriptor 2 is the
        // terminal.
        execvpe(argv[0], argv.data(), envp.data());
        dprintf(2, "harness: cannot run %s: %s\r\n", argv[0], strerror(errno));
        _exit(127);
    }
    if (stdinFd >= 0) close(stdinFd);
    fcntl(Master, F_SETFD, FD_CLOEXEC);
    // Pump's final drain depends on non-blocking reads to stop when the buffer is empty, and Send
    // depends on EAGAIN to notice a full one.
    fcntl(Master, F_SETFL, fcntl(Master, F_GETFL) | O_NONBLOCK);
    Pid = pid;
    // A pidfd polls readable once the process ends, which gives Pump something to wait on after
    // HangUp has closed Master.
    PidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    return ::testing::AssertionSuccess();
}

void Terminal::HangUp()
{
    if (Master >= 0) close(Master);
    // The value -1 switches the other methods over: Send stops, the emulator's answers are dropped
    // and Pump waits for the exit alone.
    Master = -1;
}

void Terminal::Send(const std::string& bytes)
{
    size_t done = 0;
    while (Master >= 0 && done < bytes.size()) {
        ssize_t n = write(Master, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            // Without reading here, a child blocked on writing output and a harness blocked on
            // writing input would wait for each other. A partial write resumes at done.
            Pump(10);  // the child is not reading: let its output through
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
}

void Terminal::Reap(bool block)
{
    // Once the child has been waited for, its pid may be reused, so it is not waited for again.
    if (Pid <= 0 || HasExited) return;
    int status = 0;
    pid_t r;
    do {
        r = waitpid(Pid, &status, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    // With WNOHANG a result of 0 means the child is still running, and the state stays as it was.
    if (r == Pid) {
        HasExited = true;
        Status = status;
    }
}

void Terminal::Pump(int waitMs)
{
    if (Master < 0) {
        // Hung up: only the child's end is awaited.
        if (HasExited || PidFd < 0) return;
        pollfd p{PidFd, POLLIN, 0};
        // A readable pidfd means the child has ended, so the blocking wait returns at once.
        if (poll(&p, 1, waitMs) > 0) Reap(true);
        return;
    }
    char buf[4096];
    bool first = true;
    for (;;) {
        pollfd p{Master, POLLIN, 0};
        // Only the first poll may wait; later ones take what is already there. Pump thus returns
        // soon after output pauses instead of using up waitMs.
        int ready = poll(&p, 1, first ? waitMs : 0);
        first = false;
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        ssize_t n = read(Master, buf, sizeof buf);
        if (n > 0) {
            Feed(buf, static_cast<size_t>(n), true);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        break;  // EIO: every holder of the terminal's other side has gone
    }
    if (!HasExited) {
        // The exit is checked separately from end of output, because a background process of the
        // child may hold the terminal open after the child itself has gone.
        Reap(false);
        if (HasExited) {
            // Output written just before the end may still be in the
            // terminal's buffer: take it.
            for (;;) {
                ssize_t n = read(Master, buf, sizeof buf);
                if (n > 0) {
                    Feed(buf, static_cast<size_t>(n), true);
                } else if (n < 0 && errno == EINTR) {
                    continue;
                } else {
                    break;
                }
            }
        }
    }
}

::testing::AssertionResult Terminal::WaitForText(const std::string& text, int timeoutMs)
{
    if (Pid <= 0) return ::testing::AssertionFailure() << "not started";
    long long deadline = NowMs() + timeoutMs;
    for (;;) {
        // The screen is checked before any waiting, so text that is already visible succeeds at
        // once, even with a timeout of 0.
        if (Contains(text)) return ::testing::AssertionSuccess();
        if (HasExited) {
            Pump(0);
            if (Contains(text)) return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure()
                   << "the program ended (code " << ExitCode() << ", signal " << TermSignal()
                   << ") before \"" << text << "\" appeared\n"
                   << Describe();
        }
        long long left = deadline - NowMs();
        if (left <= 0) {
            return ::testing::AssertionFailure()
                   << "\"" << text << "\" did not appear within " << timeoutMs << " ms\n"
                   << Describe();
        }
        // Waits in slices of at most 100 ms, trimmed to the time left: with 30 ms to go it waits
        // 30.
        Pump(static_cast<int>(left < 100 ? left : 100));
    }
}

bool Terminal::Modes(termios& modes) const { return Master >= 0 && tcgetattr(Master, &modes) == 0; }

::testing::AssertionResult Terminal::WaitForRawInput(int timeoutMs)
{
    if (Pid <= 0) return ::testing::AssertionFailure() << "not started";
    long long deadline = NowMs() + timeoutMs;
    for (;;) {
        termios t;
        // On Linux the master side reports the modes the child set on its own side. Both flags
        // have to be off; a program that just hides its typing keeps ICANON and does not count.
        if (tcgetattr(Master, &t) == 0 && (t.c_lflag & (ICANON | ECHO)) == 0) {
            return ::testing::AssertionSuccess();
        }
        if (HasExited) {
            return ::testing::AssertionFailure()
                   << "the program ended (code " << ExitCode() << ") before it read a key\n"
                   << Describe();
        }
        if (NowMs() >= deadline) {
            return ::testing::AssertionFailure()
                   << "the terminal was not put into key-by-key mode within " << timeoutMs
                   << " ms\n"
                   << Describe();
        }
        // A mode change does not wake poll, so it is looked for every 10 ms; pumping meanwhile
        // keeps the child's output flowing.
        Pump(10);
    }
}

::testing::AssertionResult Terminal::WaitForExit(int timeoutMs)
{
    if (Pid <= 0) return ::testing::AssertionFailure() << "not started";
    long long deadline = NowMs() + timeoutMs;
    while (!HasExited) {
        long long left = deadline - NowMs();
        if (left <= 0) {
            return ::testing::AssertionFailure()
                   << "the program did not end within " << timeoutMs << " ms\n"
                   << Describe();
        }
        // While Master is open, the Pump that notices the exit also drains the terminal, so the
        // screen holds the last output when this wait succeeds.
        Pump(static_cast<int>(left < 100 ? left : 100));
    }
    return ::testing::AssertionSuccess();
}

int Terminal::ExitCode() const
{
    return HasExited && WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

int Terminal::TermSignal() const { return HasExited && WIFSIGNALED(Status) ? WTERMSIG(Status) : 0; }

Cell Terminal::CellAt(int row, int col) const
{
    VTermScreenCell sc;
    memset(&sc, 0, sizeof sc);
    // A position off the screen gives a default Cell, whose attribute is 0x07, rather than an
    // error.
    if (row < 0 || row >= ScreenRows || col < 0 || col >= ScreenCols ||
        !vterm_screen_get_cell(Screen, VTermPos{row, col}, &sc)) {
        return Cell{};
    }
    return MakeCell(State, sc.chars[0], sc.fg, sc.bg, sc.attrs.bold, sc.attrs.blink);
}

Cell Terminal::Pen() const
{
    VTermValue fg, bg, bold, blink;
    // The pen is read from the emulator's state, not from a cell, so colours set after the last
    // printed character are seen too.
    vterm_state_get_penattr(State, VTERM_ATTR_FOREGROUND, &fg);
    vterm_state_get_penattr(State, VTERM_ATTR_BACKGROUND, &bg);
    vterm_state_get_penattr(State, VTERM_ATTR_BOLD, &bold);
    vterm_state_get_penattr(State, VTERM_ATTR_BLINK, &blink);
    return MakeCell(State, ' ', fg.color, bg.color, bold.boolean != 0, blink.boolean != 0);
}

CursorPos Terminal::Cursor() const
{
    VTermPos pos;
    vterm_state_get_cursorpos(State, &pos);
    return CursorPos{pos.row, pos.col};
}

std::string Terminal::Row(int row) const
{
    std::string out;
    for (int col = 0; col < ScreenCols; ++col) out += CellAt(row, col).Text;
    return out;
}

std::string Terminal::Text() const
{
    std::string out;
    for (int row = 0; row < ScreenRows; ++row) out += Row(row) + "\n";
    return out;
}

bool Terminal::Contains(const std::string& text) const
{
    std::string all;
    // Rows are joined without a separator, so text wrapped at column 80 is found whole. Padding
    // spaces count: a line ended early is followed by blanks up to the next row.
    for (int row = 0; row < ScreenRows; ++row) all += Row(row);
    return all.find(text) != std::string::npos;
}

std::string Terminal::Dump() const
{
    std::string out = Text();
    char hex[4];
    for (int row = 0; row < ScreenRows; ++row) {
        for (int col = 0; col < ScreenCols; ++col) {
            // Two digits and the terminator fit in hex. With ASCII text, the attribute of a cell
            // starts at byte 25 * 81 + 161 * row + 2 * col.
            snprintf(hex, sizeof hex, "%02X", Attribute(row, col));
            out += hex;
        }
        out += "\n";
    }
    return out;
}

std::string Terminal::Describe() const
{
    std::string out = "screen:\n";
    for (int row = 0; row < ScreenRows; ++row) {
        char label[8];
        snprintf(label, sizeof label, "%2d |", row);
        out += label + Row(row) + "|\n";
    }
    out += "last output bytes: " + Visible(Tail(RawBytes, 240)) + "\n";
    return out;
}

::testing::AssertionResult Terminal::SaveRaw(const std::string& path) const
{
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) return ::testing::AssertionFailure() << path << ": " << strerror(errno);
    bool ok = RawBytes.empty() || fwrite(RawBytes.data(), 1, RawBytes.size(), f) == RawBytes.size();
    // Buffered data may fail to reach the disk only at the close, so its result counts. fclose
    // stands first in the expression so that the file is closed after a short write as well.
    ok = fclose(f) == 0 && ok;
    if (!ok) return ::testing::AssertionFailure() << path << ": write failed";
    return ::testing::AssertionSuccess();
}

}  // namespace e2e
