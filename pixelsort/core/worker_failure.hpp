// The first failure of any sort worker, handed to the calling thread.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <system_error>

namespace lumeq::pixelsort::detail {

// Kept for the calling thread to throw again after the joins. Taking it is
// lock-free: the first to claim writes it. std::exception_ptr would do the
// same, but copying one calls libstdc++ entry points (CXXABI_1.3.13) that the
// older C++ runtimes of many hosts lack, so the bundle would not load there.
// What the render tells apart travels as plain values instead: out of memory,
// a system error with its code, anything else with its message.
class WorkerFailure {
public:
    // Call inside a catch handler only. Never throws, never allocates.
    void recordCurrent() noexcept {
        if (claimed_.exchange(true)) return;
        try {
            throw;
        } catch (const std::bad_alloc&) {
            kind_ = Kind::outOfMemory;
        } catch (const std::system_error& e) {
            kind_ = Kind::system;
            code_ = e.code();
        } catch (const std::exception& e) {
            kind_ = Kind::other;
            keep(e.what());
        } catch (...) {
            kind_ = Kind::other;
            keep("a sort worker failed");
        }
    }

    // Only after every worker has been joined.
    void rethrowIfFailed() const {
        switch (kind_) {
            case Kind::none: return;
            case Kind::outOfMemory: throw std::bad_alloc();
            case Kind::system: throw std::system_error(code_);
            case Kind::other: throw std::runtime_error(message_.data());
        }
    }

private:
    enum class Kind { none, outOfMemory, system, other };

    void keep(const char* text) noexcept {
        const size_t length = std::min(std::strlen(text), message_.size() - 1);
        std::memcpy(message_.data(), text, length);
        message_[length] = '\0';
    }

    std::atomic<bool> claimed_{false};
    Kind kind_ = Kind::none;
    std::error_code code_;
    std::array<char, 256> message_{};
};

}  // namespace lumeq::pixelsort::detail
