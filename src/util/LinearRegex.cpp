/*
 * Compiles an expression into a small instruction program and runs it by advancing a set of
 * program positions over the text. LinearRegex::Compile prepares the locale-dependent members,
 * then LinearRegexCompiler parses the expression into a Node tree, lets std::wregex judge the same
 * text, and lays the tree out in program_. Bracket expressions and class escapes enter classes_
 * during parsing, and instructions refer to them by index. Matches only reads these members and
 * keeps its working lists local, so one compiled object serves many texts. Compiling and matching
 * must fold characters through the same traits_, or literals would no longer compare equal.
 */
#include "util/LinearRegex.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <limits>
#include <locale>
#include <utility>

namespace tev {

// Instructions fall into two groups: those that test a character wait in a state list, while
// splits, jumps and assertions are resolved at once by `follow` in Matches. A new instruction that
// takes no character needs its own case there, since the default branch puts it in the list.
enum class LinearRegex::Op : std::uint8_t {
    Character,  // the text's character, case folded, is `character`
    AnyCharacter,
    AnyButLineTerminator,
    Class,  // classes_[argument] holds the text's character
    Split,  // go on at `next` and at `argument`
    Jump,   // go on at `next`
    LineBegin,
    LineEnd,
    WordBoundary,
    NotWordBoundary,
    Match,
};

// Characters, classes and assertions go on at the next instruction.
struct LinearRegex::Instruction {
    Op op;
    // Emit stores it already folded, so Matches folds each text character once and compares
    // directly.
    wchar_t character = 0;
    // For forward targets this stays 0 until Emit has laid out the code in between and knows the
    // index.
    std::uint32_t next = 0;
    std::uint32_t argument = 0;
};

// A bracket expression or a class escape ("\d", "\x41"): the standard engine judges it one
// character at a time, which costs it no recursion, so its many rules need no copy here.
struct LinearRegex::CharacterClass {
    // Matches exactly one character of the class; it fills `ascii` once and later answers for
    // everything from 0x80 up.
    std::wregex alone;
    std::bitset<128> ascii;
};

namespace {

// Shared by the judge in Compile and by the classes, so that both read the expression under the
// same grammar and case rule.
constexpr auto kFlags = std::regex_constants::ECMAScript | std::regex_constants::icase;

// What the standard scanner treats as special outside brackets.
const char kSpecialCharacters[] = "^$\\.*+?()[]{}|";

// Escapes that stand for one character ("\b" only inside brackets).
const std::pair<char, wchar_t> kCharacterEscapes[] = {{'0', L'\0'}, {'b', L'\b'}, {'f', L'\f'}, {'n', L'\n'},
                                                      {'r', L'\r'}, {'t', L'\t'}, {'v', L'\v'}};

// Returns a pointer rather than the value because "\0" stands for L'\0', which could not be told
// from "not found".
const wchar_t* FindCharacterEscape(char escape) {
    for (const auto& [name, value] : kCharacterEscapes)
        if (name == escape) return &value;
    return nullptr;
}

bool IsAscii(wchar_t c) { return static_cast<std::uint32_t>(c) < 0x80; }

bool IsAsciiDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

}  // namespace

// Reads the expression as the standard compiler does (its scanner's states, its grammar and its
// quirks: stacked quantifiers, "\cX" as X itself, "]" and "}" as plain characters) into a tree,
// then lays the tree out as a program. Anything it cannot mirror exactly it refuses.
class LinearRegexCompiler {
public:
    // Both the expression and the target are held by reference and must outlive the compiler. The
    // ctype facet belongs to the locale inside target.traits_, so that locale must stay in place
    // too.
    LinearRegexCompiler(const std::wstring& expression, bool anyCharacterMatchesLineBreaks, LinearRegex& target)
        : text_(expression),
          anyAll_(anyCharacterMatchesLineBreaks),
          target_(target),
          ctype_(std::use_facet<std::ctype<wchar_t>>(target.traits_.getloc())) {}

    // Runs cheap checks first and writes the program last. A false result may leave classes behind
    // in the target, so the caller has to discard it.
    bool Compile() {
        if (text_.size() > LinearRegex::kMaxExpressionLength) return false;
        Node root;
        // The position test catches what no term could start with: "a)" parses "a", stops at
        // position 1 of 2 and fails here.
        if (!ParseDisjunction(root, 0) || refused_ || position_ != text_.size()) return false;
        // The extra one is the Match instruction appended after the tree.
        if (root.states + 1 > LinearRegex::kMaxStates) return false;
        try {
            // Built only for its verdict: the constructor throws on an expression the standard
            // engine refuses. It comes after the length, nesting and state checks, so it never
            // sees an expression beyond them.
            const std::wregex judge(text_, kFlags);
        } catch (...) {
            return false;
        }
        Emit(root);
        Append({LinearRegex::Op::Match});
        return true;
    }

private:
    // One parsed piece of the expression; `kind` decides which of the other fields count. A Repeat
    // has exactly one child, and an Alternation has at least one.
    struct Node {
        enum class Kind { Character, Any, Class, Assertion, Sequence, Alternation, Repeat };
        Kind kind = Kind::Sequence;
        wchar_t character = 0;
        LinearRegex::Op assertion = LinearRegex::Op::Match;
        std::uint32_t classIndex = 0;
        std::uint32_t min = 0;
        std::uint32_t max = 0;
        // When set, `max` is ignored and the body loops after its `min` copies.
        bool unbounded = false;
        std::vector<Node> children;
        std::size_t states = 1;  // instructions it lays out, counted no further than past the bound
        // Groups and quantifiers stacked up to and including this node: "a" has 0, "(a)" 1, "(a)*"
        // 2.
        int depth = 0;
    };

    // Stops counting at 4097, one past the limit, so an oversized tree still fails the test in
    // Compile while the products in ParseQuantifiers stay within a few million.
    static std::size_t Bounded(std::size_t states) { return std::min(states, LinearRegex::kMaxStates + 1); }

    bool AtEnd() const { return position_ >= text_.size(); }
    wchar_t Peek() const { return text_[position_]; }

    // The scanner looks some characters up by their narrow form, which on Windows maps
    // characters outside ASCII onto look-alikes (U+FF0A onto "*"). Such a character, where
    // the narrow form would make it act, is refused: it would act differently here.
    bool ActsByNarrowForm(wchar_t c, bool escaped) const {
        if (IsAscii(c)) return false;
        if (escaped)
            return FindCharacterEscape(ctype_.narrow(c, '\0')) != nullptr || ctype_.is(std::ctype_base::digit, c);
        // The fallback for a character without a narrow form is a space, which is not special, so
        // such a character counts as plain.
        const char narrow = ctype_.narrow(c, ' ');
        return narrow == '\0' || std::strchr(kSpecialCharacters, narrow) != nullptr;
    }

    // The special character the scanner sees at a normal position, or 0 for a plain one.
    char Special(wchar_t c) {
        // Zero has to leave early because strchr would find it as the terminator of the list. The
        // two closing brackets are in the list but are plain at this position.
        if (c == 0 || c == L']' || c == L'}') return 0;
        if (!IsAscii(c)) {
            if (ActsByNarrowForm(c, false)) refused_ = true;
            return 0;
        }
        const char narrow = static_cast<char>(c);
        return std::strchr(kSpecialCharacters, narrow) != nullptr ? narrow : '\0';
    }

    // Parses alternatives until something other than "|" follows, and leaves that character for
    // the caller: ParseGroup expects ")", Compile expects the end.
    bool ParseDisjunction(Node& out, int depth) {
        out = Node{};
        out.kind = Node::Kind::Alternation;
        out.states = 0;
        for (;;) {
            Node alternative;
            if (!ParseAlternative(alternative, depth)) return false;
            // Every alternative after the first costs a Split and a Jump, so "a|b" counts 1 + 1 +
            // 2 = 4.
            out.states = Bounded(out.states + alternative.states + (out.children.empty() ? 0 : 2));
            out.depth = std::max(out.depth, alternative.depth);
            out.children.push_back(std::move(alternative));
            if (AtEnd() || Peek() != L'|') return true;
            ++position_;
        }
    }

    // Collects terms until ParseTerm finds none. An empty alternative, as after the bar in "a|",
    // is valid: it has no children and 0 states, and matches the empty text.
    bool ParseAlternative(Node& out, int depth) {
        out.kind = Node::Kind::Sequence;
        out.states = 0;
        for (;;) {
            Node term;
            bool parsed = false;
            if (!ParseTerm(term, parsed, depth)) return false;
            if (!parsed) return true;
            out.states = Bounded(out.states + term.states);
            out.depth = std::max(out.depth, term.depth);
            out.children.push_back(std::move(term));
        }
    }

    // False means the expression is given up. True with `parsed` unset means that no term starts
    // here, which ends the alternative without consuming anything.
    bool ParseTerm(Node& out, bool& parsed, int depth) {
        parsed = false;
        if (AtEnd()) return true;
        const wchar_t c = Peek();
        const char special = Special(c);
        if (refused_) return false;
        if (special == 0) {
            out = Character(c);
            ++position_;
        } else if (special == '^' || special == '$') {
            out = Assertion(special == '^' ? LinearRegex::Op::LineBegin : LinearRegex::Op::LineEnd);
            ++position_;
            parsed = true;
            return true;  // an assertion takes no quantifier
        } else if (special == '.') {
            out = Node{};
            out.kind = Node::Kind::Any;
            ++position_;
        } else if (special == '\\') {
            bool assertion = false;
            if (!ParseEscape(out, assertion)) return false;
            if (assertion) {
                parsed = true;
                return true;
            }
        } else if (special == '(') {
            if (!ParseGroup(out, depth)) return false;
        } else if (special == '[') {
            if (!ParseBracket(out)) return false;
        } else {
            return true;  // ")", "|" end the alternative; a quantifier or "{" here is an error above
        }
        parsed = true;
        return ParseQuantifiers(out);
    }

    // Expects position_ on the backslash and, on success, leaves it behind the whole escape.
    // `assertion` tells ParseTerm to skip the quantifiers.
    bool ParseEscape(Node& out, bool& assertion) {
        const std::size_t start = position_;
        if (position_ + 1 >= text_.size()) return false;
        const wchar_t escape = text_[position_ + 1];
        if (ActsByNarrowForm(escape, true)) {
            refused_ = true;
            return false;
        }
        const wchar_t* single = IsAscii(escape) ? FindCharacterEscape(static_cast<char>(escape)) : nullptr;
        position_ += 2;
        if (single && escape != L'b') {
            out = Character(*single);
        } else if (escape == L'b' || escape == L'B') {
            out = Assertion(escape == L'b' ? LinearRegex::Op::WordBoundary : LinearRegex::Op::NotWordBoundary);
            assertion = true;
        } else if (std::wcschr(L"dDsSwW", escape) != nullptr && escape != 0) {
            // The test against 0 is needed because wcschr also finds the terminator of its list.
            return MakeClass(start, out);
        } else if (escape == L'c') {
            if (AtEnd()) return false;
            out = Character(Peek());
            ++position_;
        } else if (escape == L'x' || escape == L'u') {
            // The digits are checked here but not converted: "\x41" becomes a class of its own,
            // and the standard engine works out which character it means.
            const int digits = escape == L'x' ? 2 : 4;
            for (int i = 0; i < digits; ++i, ++position_) {
                if (AtEnd()) return false;
                if (!IsAscii(Peek())) {
                    refused_ = ctype_.is(std::ctype_base::xdigit, Peek());
                    return false;
                }
                if (!ctype_.is(std::ctype_base::xdigit, Peek())) return false;
            }
            return MakeClass(start, out);
        } else if (IsAsciiDigit(escape)) {
            refused_ = true;  // a back-reference
            return false;
        } else {
            out = Character(escape);
        }
        return true;
    }

    // Handles "(" and "(?:" alike, since matching whole texts needs no captures.
    bool ParseGroup(Node& out, int depth) {
        ++position_;
        if (!AtEnd() && Peek() == L'?') {
            if (++position_ >= text_.size()) return false;
            if (Peek() == L'=' || Peek() == L'!') {
                refused_ = true;  // a look-ahead
                return false;
            }
            if (Peek() != L':') return false;
            ++position_;
        }
        // Tested before descending, so the parser's own recursion ends at the nesting bound
        // instead of being measured afterwards.
        if (depth + 1 > LinearRegex::kMaxNesting) {
            refused_ = true;
            return false;
        }
        if (!ParseDisjunction(out, depth + 1)) return false;
        if (AtEnd() || Peek() != L')') return false;
        ++position_;
        // This second test covers quantifiers inside the group as well, which the `depth` argument
        // does not count.
        if (++out.depth > LinearRegex::kMaxNesting) refused_ = true;
        return !refused_;
    }

    // Finds the end of the bracket expression as the scanner's bracket state does; the
    // expression itself is then judged whole by the standard engine.
    bool ParseBracket(Node& out) {
        const std::size_t start = position_++;
        // A "]" right after "[" or "[^" is not skipped here, so it closes the expression at once.
        if (!AtEnd() && Peek() == L'^') ++position_;
        for (;;) {
            if (AtEnd()) return false;
            const wchar_t c = text_[position_++];
            if (c == L']') break;
            if (c == L'[') {
                if (AtEnd()) return false;
                const wchar_t kind = Peek();
                if (kind != L'.' && kind != L':' && kind != L'=') continue;
                // Skips a named element as a whole, so its own "]" does not end the bracket. In
                // "[[:digit:]]" the kind is at 2 and the next ":" at 8; position_ moves to 10,
                // where the real end stands.
                const std::size_t close = text_.find(kind, position_ + 1);
                if (close == std::wstring::npos || close + 1 >= text_.size() || text_[close + 1] != L']') return false;
                position_ = close + 2;
            } else if (c == L'\\') {
                if (AtEnd()) return false;
                const wchar_t escape = text_[position_++];
                if (ActsByNarrowForm(escape, true)) {
                    refused_ = true;
                    return false;
                }
                if (IsAscii(escape) && FindCharacterEscape(static_cast<char>(escape))) continue;
                if (escape == L'c') {
                    if (AtEnd()) return false;
                    ++position_;
                } else if (escape == L'x' || escape == L'u') {
                    // Steps over the digits unchecked, no further than the end of the text; the
                    // standard engine judges them in MakeClass.
                    position_ = std::min(position_ + (escape == L'x' ? 2 : 4), text_.size());
                } else if (IsAsciiDigit(escape)) {
                    return false;  // a back-reference has no place in brackets
                }
            }
        }
        return MakeClass(start, out);
    }

    // Compiles the text from `start` up to position_ as an expression of its own, so position_
    // must already stand behind the last character of the class.
    bool MakeClass(std::size_t start, Node& out) {
        LinearRegex::CharacterClass characterClass;
        try {
            characterClass.alone = std::wregex(text_.substr(start, position_ - start), kFlags);
            // Asks the engine once for each ASCII character, so matching can answer these from a
            // bit instead of running the engine again.
            for (std::size_t c = 0; c < 0x80; ++c)
                characterClass.ascii[c] =
                    std::regex_match(std::wstring(1, static_cast<wchar_t>(c)), characterClass.alone);
        } catch (...) {
            // Covers both an expression the engine refuses and a failure while filling the table;
            // either way no class is added.
            return false;
        }
        out = Node{};
        out.kind = Node::Kind::Class;
        // The index is taken before the push, so it names the new entry. A repeated body is
        // emitted several times, but all its copies share this one class.
        out.classIndex = static_cast<std::uint32_t>(target_.classes_.size());
        target_.classes_.push_back(std::move(characterClass));
        return true;
    }

    // Quantifiers stack: "a*+" repeats "a*".
    bool ParseQuantifiers(Node& atom) {
        while (!AtEnd()) {
            const char special = Special(Peek());
            if (refused_) return false;
            std::uint32_t min = 0;
            std::uint32_t max = 0;
            bool unbounded = false;
            if (special == '*' || special == '+' || special == '?') {
                ++position_;
                min = special == '+' ? 1 : 0;
                max = special == '?' ? 1 : 0;
                unbounded = special != '?';
            } else if (special == '{') {
                ++position_;
                // A minimum is required, so "{,3}" fails here.
                if (!ReadCount(min)) return false;
                if (AtEnd()) return false;
                // "{3}" means exactly three; only a comma can change the maximum.
                max = min;
                if (Peek() == L',') {
                    ++position_;
                    if (AtEnd()) return false;
                    if (IsDigitHere()) {
                        if (!ReadCount(max)) return false;
                    } else {
                        unbounded = true;
                    }
                }
                if (AtEnd() || Peek() != L'}') return false;
                ++position_;
                if (!unbounded && max < min) return false;
            } else {
                return true;
            }
            if (!AtEnd() && Peek() == L'?') ++position_;  // lazy: the same texts match
            Node repeat;
            repeat.kind = Node::Kind::Repeat;
            repeat.min = min;
            repeat.max = max;
            repeat.unbounded = unbounded;
            // Read before atom is moved into the new node below.
            const std::size_t body = atom.states;
            // Mirrors what Emit lays out and must change with it. "a{2,4}" gives 2 * 1 + 2 * (1 +
            // 1) = 6; "a+" gives 1 * 1 + (1 + 2) = 4.
            repeat.states =
                Bounded(min * body + (unbounded ? body + 2 : static_cast<std::size_t>(max - min) * (body + 1)));
            repeat.depth = atom.depth + 1;
            if (repeat.depth > LinearRegex::kMaxNesting) {
                refused_ = true;
                return false;
            }
            repeat.children.push_back(std::move(atom));
            // The repeat becomes the atom, so a further quantifier wraps it and adds one more
            // level of depth.
            atom = std::move(repeat);
        }
        return true;
    }

    // Must not be called at the end of the text. A digit outside ASCII marks the expression as
    // refused and reads as no digit, which also ends the loop in ReadCount.
    bool IsDigitHere() {
        if (!IsAscii(Peek()) && ctype_.is(std::ctype_base::digit, Peek())) refused_ = true;
        return IsAsciiDigit(Peek());
    }

    // A repetition count: digits only, and no larger than the bound (the standard compiler
    // would overflow an int on a long one).
    bool ReadCount(std::uint32_t& count) {
        if (AtEnd() || !IsDigitHere()) return false;
        std::uint64_t value = 0;
        while (!AtEnd() && IsDigitHere()) {
            // Clamping after every digit keeps the 64-bit value from overflowing however long the
            // number is, while it stays far above the accepted bound.
            value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(Peek() - L'0'),
                                            std::numeric_limits<std::uint32_t>::max());
            ++position_;
        }
        if (refused_ || value > LinearRegex::kMaxRepeatCount) {
            refused_ = true;
            return false;
        }
        count = static_cast<std::uint32_t>(value);
        return true;
    }

    Node Character(wchar_t c) const {
        Node node;
        node.kind = Node::Kind::Character;
        node.character = c;
        return node;
    }

    static Node Assertion(LinearRegex::Op op) {
        Node node;
        node.kind = Node::Kind::Assertion;
        node.assertion = op;
        return node;
    }

    std::uint32_t Here() const { return static_cast<std::uint32_t>(target_.program_.size()); }

    // Returns the index of the new instruction so that callers can fill in its targets later.
    std::uint32_t Append(LinearRegex::Instruction instruction) {
        target_.program_.push_back(instruction);
        return Here() - 1;
    }

    // Lays a node out so that control falls through to whatever is emitted next. Instructions are
    // patched by index, because appending may move the vector's storage and invalidate references
    // to its elements.
    void Emit(const Node& node) {
        using Op = LinearRegex::Op;
        auto& program = target_.program_;
        switch (node.kind) {
            case Node::Kind::Character:
                Append({Op::Character, target_.traits_.translate_nocase(node.character)});
                break;
            case Node::Kind::Any:
                Append({anyAll_ ? Op::AnyCharacter : Op::AnyButLineTerminator});
                break;
            case Node::Kind::Class:
                Append({Op::Class, 0, 0, node.classIndex});
                break;
            case Node::Kind::Assertion:
                Append({node.assertion});
                break;
            case Node::Kind::Sequence:
                for (const Node& child : node.children) Emit(child);
                break;
            // "a|b" becomes 0 Split(1, 3), 1 "a", 2 Jump(4), 3 "b", and 4 is whatever follows. The
            // jumps are collected because their common target is known only after the last
            // alternative.
            case Node::Kind::Alternation: {
                std::vector<std::uint32_t> jumps;
                for (std::size_t i = 0; i + 1 < node.children.size(); ++i) {
                    const std::uint32_t split = Append({Op::Split});
                    program[split].next = Here();
                    Emit(node.children[i]);
                    jumps.push_back(Append({Op::Jump}));
                    program[split].argument = Here();
                }
                Emit(node.children.back());
                for (std::uint32_t jump : jumps) program[jump].next = Here();
                break;
            }
            case Node::Kind::Repeat: {
                const Node& body = node.children.front();
                // The mandatory repetitions are spelled out as copies, so the matcher needs no
                // counters.
                for (std::uint32_t i = 0; i < node.min; ++i) Emit(body);
                if (node.unbounded) {
                    // "a*" becomes 0 Split(1, 3), 1 "a", 2 Jump(0): each round returns to the
                    // split, which either enters the body or leaves the loop.
                    const std::uint32_t loop = Append({Op::Split});
                    program[loop].next = Here();
                    Emit(body);
                    program[Append({Op::Jump})].next = loop;
                    program[loop].argument = Here();
                } else {
                    // Every optional copy has a split in front that can leave for the common end.
                    // For "a{2,4}" the copies are at 0, 1, 3 and 5, and the splits at 2 and 4 both
                    // leave to 6.
                    std::vector<std::uint32_t> splits;
                    for (std::uint32_t i = node.min; i < node.max; ++i) {
                        splits.push_back(Append({Op::Split}));
                        program[splits.back()].next = Here();
                        Emit(body);
                    }
                    for (std::uint32_t split : splits) program[split].argument = Here();
                }
                break;
            }
        }
    }

    const std::wstring& text_;
    const bool anyAll_;
    LinearRegex& target_;
    const std::ctype<wchar_t>& ctype_;
    std::size_t position_ = 0;
    bool refused_ = false;
};

// Defined here because Instruction and CharacterClass are complete only in this file, and the
// vectors holding them need complete types to be destroyed.
LinearRegex::LinearRegex() = default;
LinearRegex::~LinearRegex() = default;

// Gives a null pointer for a refused expression and drops the partly filled object with it.
std::unique_ptr<LinearRegex> LinearRegex::Compile(const std::wstring& expression, bool anyCharacterMatchesLineBreaks) {
    auto regex = std::make_unique<LinearRegex>();
    static const wchar_t kWord[] = L"w";
    // The range ends before the terminating zero, so only the name "w" is looked up.
    regex->wordClass_ = regex->traits_.lookup_classname(kWord, kWord + 1);
    const wchar_t terminators[] = {L'\n', L'\r', static_cast<wchar_t>(0x2028), static_cast<wchar_t>(0x2029)};
    // Folded because Matches compares them with the folded text character.
    for (int i = 0; i < 4; ++i) regex->lineTerminators_[i] = regex->traits_.translate_nocase(terminators[i]);
    LinearRegexCompiler compiler(expression, anyCharacterMatchesLineBreaks, *regex);
    if (!compiler.Compile()) return nullptr;
    return regex;
}

// Takes the character unfolded: the class was compiled with the ignore-case flag and folds for
// itself.
bool LinearRegex::ClassContains(std::size_t index, wchar_t character) const {
    const CharacterClass& characterClass = classes_[index];
    // A wchar_t, not a char: a negative unit (wchar_t is signed and 32 bits wide off Windows)
    // turns into a code far above 0x80, so it never reads as ASCII.
    const auto code = static_cast<std::uint32_t>(character);  // NOLINT(bugprone-signed-char-misuse)
    if (code < 0x80) return characterClass.ascii[code];
    return std::regex_match(std::wstring(1, character), characterClass.alone);
}

bool LinearRegex::IsWordCharacter(wchar_t character) const { return traits_.isctype(character, wordClass_); }

// Keeps the set of all program positions reachable after the characters read so far. Each position
// enters a list at most once per text position, which bounds the work per character by the
// program's size. It relies on a program from Compile, which ends in Match and so is never empty.
bool LinearRegex::Matches(const std::wstring& text) const {
    const std::size_t count = program_.size();
    std::vector<std::uint32_t> current;
    std::vector<std::uint32_t> next;
    std::vector<std::uint32_t> pending;
    current.reserve(count);
    next.reserve(count);
    pending.reserve(2 * count);
    // The position at which each state was last taken into a list, so that a state enters a
    // list once and empty loops end.
    std::vector<std::size_t> takenAt(count, std::numeric_limits<std::size_t>::max());
    // Positions outside the text count as non-word, so a boundary lies at either end of "ab" and
    // none in the middle.
    auto atWordBoundary = [&](std::size_t at) {
        const bool before = at > 0 && IsWordCharacter(text[at - 1]);
        const bool after = at < text.size() && IsWordCharacter(text[at]);
        return before != after;
    };
    // Takes `start` and everything reachable from it without reading a character, using an
    // explicit stack instead of recursion. One visit per position is enough, since whether an
    // assertion holds depends only on `at`.
    auto follow = [&](std::vector<std::uint32_t>& list, std::uint32_t start, std::size_t at) {
        pending.push_back(start);
        while (!pending.empty()) {
            const std::uint32_t pc = pending.back();
            pending.pop_back();
            if (takenAt[pc] == at) continue;
            // Storing the text position instead of a flag means nothing has to be cleared between
            // characters. The initial maximum equals no real position.
            takenAt[pc] = at;
            const Instruction& instruction = program_[pc];
            switch (instruction.op) {
                case Op::Jump:
                    pending.push_back(instruction.next);
                    break;
                case Op::Split:
                    // Both ways are followed, so the order changes only the order of the list, not
                    // the answer.
                    pending.push_back(instruction.argument);
                    pending.push_back(instruction.next);
                    break;
                case Op::LineBegin:
                    // A failed assertion pushes nothing, which ends this path.
                    if (at == 0) pending.push_back(pc + 1);
                    break;
                case Op::LineEnd:
                    if (at == text.size()) pending.push_back(pc + 1);
                    break;
                case Op::WordBoundary:
                case Op::NotWordBoundary:
                    if (atWordBoundary(at) == (instruction.op == Op::WordBoundary)) pending.push_back(pc + 1);
                    break;
                default:
                    // Instructions that test a character wait here for the next one; Match waits
                    // too, for the check after the last character.
                    list.push_back(pc);
                    break;
            }
        }
    };

    // Resolves everything that can happen before the first character, which is the whole run for
    // an empty text.
    follow(current, 0, 0);
    for (std::size_t at = 0; at < text.size(); ++at) {
        // With no state left, no later character can produce a match.
        if (current.empty()) return false;
        const wchar_t character = text[at];
        const wchar_t folded = traits_.translate_nocase(character);
        next.clear();
        for (std::uint32_t pc : current) {
            const Instruction& instruction = program_[pc];
            bool takes = false;
            switch (instruction.op) {
                case Op::Character:
                    takes = folded == instruction.character;
                    break;
                case Op::AnyCharacter:
                    takes = true;
                    break;
                case Op::AnyButLineTerminator:
                    takes = std::find(std::begin(lineTerminators_), std::end(lineTerminators_), folded) ==
                            std::end(lineTerminators_);
                    break;
                case Op::Class:
                    takes = ClassContains(instruction.argument, character);
                    break;
                // Match takes no character, so a match that ends before the text does is dropped
                // here.
                default:
                    break;
            }
            // The next state is entered at the position behind the character just taken, so that
            // assertions see the right neighbours.
            if (takes) follow(next, pc + 1, at + 1);
        }
        std::swap(current, next);
    }
    // Only states alive after the last character remain, so a Match among them means the whole
    // text was matched.
    return std::any_of(current.begin(), current.end(),
                       [this](std::uint32_t pc) { return program_[pc].op == Op::Match; });
}

}  // namespace tev
