// Tick-counter readings that make every pause (with DelayMethod 2) take
// exactly one pass, so that each pause gives up one time slice and a count
// of the "enable" calls is a count of the pauses.
#pragma once
#include <stdint.h>
#include <vector>
#include "platform/fake/FakePlatform.h"

namespace fixture {

// Each pause: a start, the first edge, and a reading at the end.
inline void ScriptOnePassPauses(int count)
{
    std::vector<uint32_t> readings;
    for (int k = 0; k < count; ++k) {
        uint32_t base = 1000 + 100 * uint32_t(k);
        readings.insert(readings.end(), {base, base + 1, base + 10});
    }
    fake::ScriptTickCounter(readings);
}

}  // namespace fixture
