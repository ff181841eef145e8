// The fake's run control: the call log, Reset, the run that DosExit and
// RunError return to, and memory blocks.
//
// DosExit and RunError leave the door's code by longjmp back to fake::Run.
// The core has no destructors, so nothing is skipped there; the fake's own
// frames hold no live std::string or container at the jump (every log line
// is built and stored inside a call that has returned before it).
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>
#include "platform/common/Common.h"
#include "platform/fake/FakePlatform.h"

namespace fake {
void LogCall(const std::string& line);
void ResetConsole();
void ResetFiles();
void ResetMachine();
void DropBreak();
}

namespace {
std::vector<std::string> CallLog;
std::vector<std::pair<std::string, std::function<void()>>> Actions;  // WhenCalled

std::jmp_buf* ActiveRun = nullptr;
int ExitCode = 0;

// Blocks given out by GetMem, with their sizes, so that FreeMem can check
// what it is given back and Reset can return what a run left behind.
std::map<void*, uint16_t> Blocks;
uint32_t MemLimit = 0xFFFFFFFFu;

void LogExit(uint8_t code) { fake::LogCall("exit " + std::to_string(code)); }

[[noreturn]] void EndRun(uint8_t code)
{
    LogExit(code);
    ExitCode = code;
    if (ActiveRun == nullptr) {
        std::fprintf(stderr, "fake platform: the program ended (code %d) outside fake::Run\n", code);
        std::abort();
    }
    std::longjmp(*ActiveRun, 1);
}
}  // namespace

namespace fake {

void LogCall(const std::string& line)
{
    CallLog.push_back(line);
    for (size_t i = 0; i < Actions.size(); ++i) {
        if (Actions[i].first != line) continue;
        std::function<void()> action = Actions[i].second;
        Actions.erase(Actions.begin() + long(i));
        action();
        return;
    }
}

void WhenCalled(const std::string& line, const std::function<void()>& action)
{
    Actions.emplace_back(line, action);
}

const std::vector<std::string>& Calls() { return CallLog; }

int CountCalls(const std::string& prefix)
{
    int n = 0;
    for (const std::string& line : CallLog)
        if (line.compare(0, prefix.size(), prefix) == 0) ++n;
    return n;
}

void ClearCalls() { CallLog.clear(); }

void Reset()
{
    ResetConsole();
    ResetFiles();
    ResetMachine();
    ClearExitHandlers();
    for (auto& block : Blocks) std::free(block.first);
    Blocks.clear();
    MemLimit = 0xFFFFFFFFu;
    CallLog.clear();
    Actions.clear();
    ExitCode = 0;
}

RunResult Run(const std::function<void()>& body)
{
    std::jmp_buf here;
    // Runs nest (an exit handler may start one); the outer run is restored on
    // either way out.
    std::jmp_buf* volatile outer = ActiveRun;
    ActiveRun = &here;
    if (setjmp(here) == 0) {
        body();
        ActiveRun = outer;
        return RunResult{false, 0};
    }
    ActiveRun = outer;
    return RunResult{true, ExitCode};
}

int OutstandingBlocks() { return int(Blocks.size()); }

void SetMemLimit(uint32_t bytes) { MemLimit = bytes; }

}  // namespace fake

[[noreturn]] void DosExit(uint8_t code)
{
    // A handler that ends the program again carries on with the handlers left
    // and its own code; the run then ends there.
    RunExitHandlers();
    EndRun(code);
}

[[noreturn]] void RunError(uint16_t code, const char* where)
{
    RunExitHandlers();
    // The report goes out as the run-time library writes it, past the
    // console's break check.
    fake::DropBreak();
    WriteRunError(code, where);
    // The process exit code is a byte.
    EndRun(uint8_t(code & 0xFF));
}

void* GetMem(uint16_t size)
{
    if (size > MemLimit) RunError(203, "GetMem");
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) RunError(203, "GetMem");
    Blocks[block] = size;
    return block;
}

uint16_t MaxMemBlock() { return MemLimit < 0xFFFFu ? uint16_t(MemLimit) : uint16_t(0xFFFF); }

// A block that GetMem did not give, or given back with another size, is the
// invalid pointer operation (204), so that a mismatched FreeMem shows up in
// the tests.
void FreeMem(void* block, uint16_t size)
{
    auto it = Blocks.find(block);
    if (it == Blocks.end() || it->second != size) RunError(204, "FreeMem");
    Blocks.erase(it);
    std::free(block);
}
