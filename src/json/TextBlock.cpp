#include "json/TextBlock.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace tev {

TextBlock::~TextBlock() { std::free(data_); }

TextBlock::TextBlock(TextBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

TextBlock& TextBlock::operator=(TextBlock&& other) noexcept {
    if (this != &other) {
        std::free(data_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

void TextBlock::Append(std::string_view text) {
    Reserve(text.size());
    if (!text.empty()) std::memcpy(data_ + size_, text.data(), text.size());
    size_ += text.size();
}

void TextBlock::AppendRepeated(char c, std::size_t count) {
    Reserve(count);
    std::memset(data_ + size_, c, count);
    size_ += count;
}

void TextBlock::Grow(std::size_t count) {
    // One byte more than the text for the NUL that Release adds.
    constexpr std::size_t kLimit = std::numeric_limits<std::size_t>::max() / 2;
    if (count > kLimit - size_) throw std::bad_alloc();
    // Growing by half again keeps the unused room of a large answer small.
    std::size_t capacity = capacity_ < 1024 ? 1024 : capacity_ + capacity_ / 2;
    if (capacity < size_ + count + 1) capacity = size_ + count + 1;
    auto* grown = static_cast<char*>(std::realloc(data_, capacity));
    if (!grown) throw std::bad_alloc();
    data_ = grown;
    capacity_ = capacity - 1;
}

char* TextBlock::Release() {
    if (!data_) {
        data_ = static_cast<char*>(std::malloc(1));
        if (!data_) throw std::bad_alloc();
    }
    data_[size_] = '\0';
    char* block = data_;
    // Shrinking keeps the block where it is; should it fail, the larger block serves as well.
    if (char* exact = static_cast<char*>(std::realloc(block, size_ + 1))) block = exact;
    data_ = nullptr;
    size_ = capacity_ = 0;
    return block;
}

}  // namespace tev
