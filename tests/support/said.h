// What an outcome says, for a test that compares it with the line expected:
// "" when done, else its reason ("(refused without a reason)" where that is
// empty, so that an empty refusal never passes for done).
#pragma once

#include "outcome.h"

#include <string>

namespace test {

template<typename T>
std::string said(const pc::Outcome<T>& outcome) {
    if (outcome) return "";
    return outcome.reason().empty() ? "(refused without a reason)" : outcome.reason();
}

} // namespace test
