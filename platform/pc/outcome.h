// outcome.h: done, or refused with a reason. The one way a step that can
// fail says so, everywhere in the house: a setting's parser, an opener of a
// display or a recorder, a write of a file, a call across a module's edge.
//
// Declaring one:
//     pc::Outcome<> parse(std::string_view value);          // done, or why not
//     pc::Outcome<std::unique_ptr<Recorder>> open(...);     // the recorder, or why not
//
// Making one:
//     return {};                                     // done (Outcome<>)
//     return recorder;                               // done, with its value
//     return pc::Refusal{"cannot write " + path};    // refused
//
// Reading one:
//     if (auto opened = open(...); !opened) print(opened.reason());
//     else use(*opened);
//
// The reason is the whole line for a person, naming what refused (the
// variable, the file), as the caller prints it or prefixes it. A done
// outcome has no reason and a refused one no value: reading the other is a
// bug, which an assert catches in a debug build. An outcome is
// [[nodiscard]], so that one dropped unread is a warning. A done Outcome<>
// allocates nothing, which is why per-frame writes may return one.
//
// It is C++23's std::expected<T, std::string> in a C++20 house, cut to what
// is used here; the names are the house's own.
//
// Not an outcome: a step after which the run is over does not return at
// all ([[noreturn]]), because there is nobody left to read a reason. Those
// are the program's own end (end_program: Ctrl-Break, a failed graphics
// start, the end of an effect; host::end below it), a refused setting
// (the one line, then exit 78, before anything ran), a display server that
// went away, the watchdog giving up on a hung library, and the launcher
// handing over to a program (exec). A program that finishes on a stack of
// its own inside a host unwinds it by a throw (program_context.cpp), which
// no caller sees either; libpng's error callback jumps back into its
// encoder, as libpng asks (png_libpng.cpp).
#pragma once

#include <cassert>
#include <concepts>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace pc {

// Why a step was refused.
struct Refusal {
    std::string reason;
};

// What a done Outcome<T> is made from: whatever converts to a T (a
// std::unique_ptr<Derived>, nullptr, ...), never a refusal.
template<typename U, typename T>
concept makes_a = std::convertible_to<U, T> && !std::same_as<std::remove_cvref_t<U>, Refusal>;

template<typename T = void>
class [[nodiscard]] Outcome {
  public:
    template<makes_a<T> U = T>
    Outcome(U&& value) : state_(std::in_place_index<0>, std::forward<U>(value)) {}
    Outcome(Refusal refusal) : state_(std::in_place_index<1>, std::move(refusal)) {}

    // True when done.
    explicit operator bool() const noexcept { return state_.index() == 0; }

    T& operator*() {
        assert(*this);
        return *std::get_if<0>(&state_);
    }
    const T& operator*() const {
        assert(*this);
        return *std::get_if<0>(&state_);
    }
    T* operator->() { return &**this; }
    const T* operator->() const { return &**this; }

    const std::string& reason() const {
        assert(!*this);
        return std::get_if<1>(&state_)->reason;
    }

  private:
    std::variant<T, Refusal> state_;
};

template<>
class [[nodiscard]] Outcome<void> {
  public:
    Outcome() = default; // done
    Outcome(Refusal refusal) : refusal_(std::move(refusal)), refused_(true) {}

    explicit operator bool() const noexcept { return !refused_; }

    const std::string& reason() const {
        assert(refused_);
        return refusal_.reason;
    }

  private:
    Refusal refusal_;
    bool refused_ = false;
};

} // namespace pc
