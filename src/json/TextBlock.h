#pragma once

#include <cstddef>
#include <string_view>

namespace tev {

// A text that grows in one block of the C heap, so that an answer can be handed to the host as
// the very block it was written into. Running out of memory throws std::bad_alloc.
class TextBlock {
public:
    TextBlock() = default;
    ~TextBlock();
    TextBlock(TextBlock&& other) noexcept;
    TextBlock& operator=(TextBlock&& other) noexcept;
    TextBlock(const TextBlock&) = delete;
    TextBlock& operator=(const TextBlock&) = delete;

    void Append(std::string_view text);
    void AppendRepeated(char c, std::size_t count);
    void Put(char c) {
        if (size_ == capacity_) Grow(1);
        data_[size_++] = c;
    }
    // Room for `count` more characters, which PutUnsafe then writes without checks.
    void Reserve(std::size_t count) {
        if (capacity_ - size_ < count) Grow(count);
    }
    void PutUnsafe(char c) { data_[size_++] = c; }
    void Clear() { size_ = 0; }

    std::string_view View() const { return std::string_view(data_, size_); }
    bool Empty() const { return size_ == 0; }

    // The text NUL-terminated in a block of malloc, its length plus one byte; this block is left
    // empty and the caller frees the result with free.
    char* Release();

private:
    void Grow(std::size_t count);

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace tev
