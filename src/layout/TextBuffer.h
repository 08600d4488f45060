// A fixed-capacity, NUL-terminated text built by appending, for captions joined with values.
// Appends that do not fit are cut at a character boundary; the buffer never overruns.
#ifndef INVOICEPRINT_LAYOUT_TEXTBUFFER_H
#define INVOICEPRINT_LAYOUT_TEXTBUFFER_H

#include <array>
#include <cstddef>
#include <cstring>

#include "layout/TextOps.h"

namespace invoiceprint {

template <size_t N>
class CTextBuffer {
    static_assert(N >= 1, "room for the terminator");

public:
    // Only the terminator is written: the bytes past it are never read, and a page lays out
    // hundreds of these.
    CTextBuffer() { bytes_[0] = '\0'; }

    void Clear() {
        bytes_[0] = '\0';
        length_ = 0;
    }

    // Appends at most n bytes of text (stopping at a NUL), cut at a character boundary when the
    // buffer is full. Returns false when anything was cut.
    bool Append(const char *text, size_t n) {
        size_t have = strnlen(text, n);
        size_t room = N - 1 - length_;
        size_t take = have;
        if (take > room) take = static_cast<size_t>(CharBoundaryCut(text, static_cast<int>(have), static_cast<int>(room)));
        std::memcpy(bytes_.data() + length_, text, take);
        length_ += take;
        bytes_[length_] = '\0';
        return take == have;
    }
    bool Append(const char *text) { return Append(text, N); }

    const char *Text() const { return bytes_.data(); }
    int Length() const { return static_cast<int>(length_); }
    static constexpr size_t Capacity() { return N - 1; }

private:
    std::array<char, N> bytes_;
    size_t length_ = 0;
};

}  // namespace invoiceprint

#endif  // INVOICEPRINT_LAYOUT_TEXTBUFFER_H
