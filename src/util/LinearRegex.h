#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace tev {

// An ECMAScript expression, letter case ignored, matched against whole texts in time linear in
// the text: the set of automaton states is advanced one character at a time, with no
// backtracking and no recursion per character. A text matches exactly when std::wregex with
// the same expression and flags would match all of it.
//
// The expression is refused (Compile gives none) when std::wregex refuses it, when it holds a
// back-reference or a look-ahead (no linear matcher exists for them), or when it exceeds the
// bounds below, which also keep the standard compiler's recursion and size in check.
class LinearRegex {
public:
    static constexpr std::size_t kMaxExpressionLength = 1024;
    static constexpr std::uint32_t kMaxRepeatCount = 1000;
    // Groups and quantifiers nested in one another, stacked quantifiers ("a**") included.
    static constexpr int kMaxNesting = 32;
    // Automaton states once counted repetitions are spelled out.
    static constexpr std::size_t kMaxStates = 4096;

    // With anyCharacterMatchesLineBreaks, "." also matches "\n", "\r", U+2028 and U+2029.
    static std::unique_ptr<LinearRegex> Compile(const std::wstring& expression, bool anyCharacterMatchesLineBreaks);

    bool Matches(const std::wstring& text) const;

    LinearRegex();
    ~LinearRegex();
    LinearRegex(const LinearRegex&) = delete;
    LinearRegex& operator=(const LinearRegex&) = delete;

private:
    friend class LinearRegexCompiler;
    enum class Op : std::uint8_t;
    struct Instruction;
    struct CharacterClass;

    bool ClassContains(std::size_t index, wchar_t character) const;
    bool IsWordCharacter(wchar_t character) const;

    std::regex_traits<wchar_t> traits_;
    std::vector<Instruction> program_;
    std::vector<CharacterClass> classes_;
    std::regex_traits<wchar_t>::char_class_type wordClass_{};
    wchar_t lineTerminators_[4] = {};
};

}  // namespace tev
