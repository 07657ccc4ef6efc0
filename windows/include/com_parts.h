// What the port's users of COM (the Imaging Component, Media Foundation)
// share: an interface pointer released at the end of its scope, and an
// HRESULT as the words a refusal gives.
#pragma once

#include <windows.h>

#include <array>
#include <cstdio>
#include <string>

namespace pc::windows {

template<typename T>
struct Released {
    T* p = nullptr;
    Released() = default;
    Released(const Released&) = delete;
    Released& operator=(const Released&) = delete;
    ~Released() {
        if (p != nullptr) p->Release();
    }
    T** operator&() { return &p; }
    T* operator->() const { return p; }
};

inline std::string hresult_text(HRESULT result) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "error 0x%08lX", static_cast<unsigned long>(result));
    return text.data();
}

} // namespace pc::windows
